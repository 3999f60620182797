#pragma once

// Marks the public API of libUtilsSDL; everything else is hidden in the .so.
#define UTILS_SDL_API __attribute__((visibility("default")))
