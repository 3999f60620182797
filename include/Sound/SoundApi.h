#pragma once

// Marks the public API of libSound; everything else is hidden in the .so.
#define SOUND_API __attribute__((visibility("default")))
