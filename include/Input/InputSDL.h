#pragma once

#include <Input/InputSDLApi.h>

class InputSystem;
union SDL_Event;

// Keyboard, mouse, game controllers and joysticks from SDL, in their own library (InputSDL) beside the
// input library. Events come from the SDL window system's pump
// (SDLWindowSystem::AddEventHook); this library never reads SDL's queue
// itself.

// Installs SDL as the input systems' platform: every input system made
// afterwards takes the key, text and mouse events the window system pumps,
// and captures the pointer in relative mouse mode while the mouse steers.
// Call it once at start-up, before the input system is created; further
// calls do nothing.
INPUT_SDL_API void InstallSDLInput();

// Hands one SDL event to input as device events: keys and mouse buttons by
// the game's key codes (KeyCodes.h), text, relative motion, and a wheel step
// as a press and release of KEY_WHEEL_UP or KEY_WHEEL_DOWN; pads: a device
// that comes is opened (through SDL's game controller interface when SDL
// has a mapping for it, else as a joystick), its buttons are keys
// (KEY_PAD_*, KEY_JOY_*) and its axes PadAxis events, and one that goes lets
// go of every pad key and centres the axes. True when the
// event is an input event (even one the system ignores now, or a key without
// a code); false for other events.
INPUT_SDL_API bool HandleSDLInputEvent(InputSystem& input, const SDL_Event& event);
