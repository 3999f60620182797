#pragma once

#include <Sound/SoundOpenALApi.h>

// The sound device on OpenAL Soft, in its own library (SoundOpenAL) beside
// the sound library.

// Installs OpenAL as the sound systems' device: every sound system
// initialised afterwards opens the default OpenAL device (at the wished-for
// rate when one is given), or runs as the null sound when none opens. At exit
// the devices close before the libraries' statics go. Call it once at
// start-up, before the sound system is created; further calls do nothing.
SOUND_OPENAL_API void InstallOpenALSound();
