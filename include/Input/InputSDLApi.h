#pragma once

// Marks the public API of libInputSDL; everything else is hidden in the .so.
#define INPUT_SDL_API __attribute__((visibility("default")))
