/*
 * Builds one SDL event per call for the tests. SDL_Event is a union, so each builder clears all of
 * it first and then fills the member that belongs to its type; fields it does not set read as
 * zero.
 */
#pragma once

#include <Input/InputSystem.h>

#include <SDL.h>

#include <cstring>

// Synthetic SDL events, as the window system's pump would hand them over.
inline SDL_Event KeyEvent(SDL_Keycode sym, bool down, bool repeat = false)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // SDL has no separate type for auto-repeat: it is a key-down event with this field set.
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    return e;
}

inline SDL_Event ButtonEvent(uint8_t button, bool down)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

inline SDL_Event MotionEvent(int dx, int dy)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

inline SDL_Event WheelEvent(int y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return e;
}

inline SDL_Event TextEvent(const char* text)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer holds. The last byte stays zero from the
    // memset, so longer text is cut but still terminated.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}
