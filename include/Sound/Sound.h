#pragma once

// The whole public API of libSound.
#include <Sound/SoundApi.h>
#include <Sound/SoundLib.h>
#include <Sound/SoundLua.h>
#include <Sound/SoundSystem.h>
#include <Sound/WavFile.h>
