#pragma once

// Marks the public API of libGame; everything else is hidden in the .so.
#define GAME_API __attribute__((visibility("default")))
