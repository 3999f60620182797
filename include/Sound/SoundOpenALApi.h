#pragma once

// Marks the public API of libSoundOpenAL; everything else is hidden in the .so.
#define SOUND_OPENAL_API __attribute__((visibility("default")))
