#pragma once

#include <Sound/SoundApi.h>

// Publishes the sound library's script functions as globals of the process's
// script state (see SoundLua.cpp for the list). Does nothing without a state.
SOUND_API void SoundInitLua();
