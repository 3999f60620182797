#pragma once

#include <Input/InputReplay.h>
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>

#include <string>
#include <vector>

// Device input as a platform's input library hands it to the input system:
// what one device event becomes (a wheel step is two).
using DeviceInput = std::vector<InputEvent>;

inline DeviceInput KeyEvent(int key, bool down, bool repeat = false)
{
    InputEvent e;
    e.type = repeat ? InputEvent::KeyRepeat : (down ? InputEvent::KeyDown : InputEvent::KeyUp);
    e.key = key;
    return {e};
}

// Mouse buttons are keys (KEY_MOUSE_LEFT ...).
inline DeviceInput ButtonEvent(int key, bool down)
{
    return KeyEvent(key, down);
}

inline DeviceInput MotionEvent(int dx, int dy)
{
    InputEvent e;
    e.type = InputEvent::MouseMove;
    e.dx = dx;
    e.dy = dy;
    return {e};
}

// Wheel steps away from the user are positive.
inline DeviceInput WheelEvent(int steps)
{
    const int key = steps > 0 ? KEY_WHEEL_UP : KEY_WHEEL_DOWN;
    return {KeyEvent(key, true)[0], KeyEvent(key, false)[0]};
}

inline DeviceInput TextEvent(const char* text)
{
    InputEvent e;
    e.type = InputEvent::Text;
    e.text = text;
    return {e};
}

inline void Send(InputSystem& input, const DeviceInput& events)
{
    for (const InputEvent& e : events)
        input.TakeDeviceEvent(e);
}
