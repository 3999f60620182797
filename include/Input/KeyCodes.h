#pragma once

#include <Input/InputApi.h>

// Key codes of the input library. Printable keys are their (unshifted)
// character codes: letters are lower case ('a'..'z'), digits '0'..'9', Space
// 32, Tab 9, Escape 27, Enter 13, Backspace 8, backquote 96 and the other
// punctuation keys their ASCII character. Keys without a character and the
// mouse have the codes below.
enum KeyCode : int {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_BACKQUOTE = 96,

    KEY_RCTRL = 0x80,
    KEY_RALT = 0x81,
    KEY_LCTRL = 0x82,
    KEY_LALT = 0x83,
    KEY_RSHIFT = 0x84,
    KEY_LGUI = 0x85,
    KEY_LEFT = 0x86,
    KEY_RIGHT = 0x87,
    KEY_UP = 0x88,
    KEY_DOWN = 0x89,
    KEY_F1 = 0x8A, // F1..F12 are 0x8A..0x95
    KEY_F12 = 0x95,
    KEY_INSERT = 0x96,
    KEY_DELETE = 0x97,
    KEY_HOME = 0x98,
    KEY_END = 0x99,
    KEY_PAGEUP = 0x9A,
    KEY_PAGEDOWN = 0x9B,
    KEY_PAUSE = 0x9C,
    KEY_PRINTSCREEN = 0x9D,
    KEY_SCROLLLOCK = 0x9E,
    KEY_NUMLOCK = 0x9F,
    KEY_KP_ENTER = 0xA0,
    KEY_KP_0 = 0xA1, // keypad 0..9 are 0xA1..0xAA
    KEY_KP_9 = 0xAA,
    KEY_KP_PLUS = 0xAB,
    KEY_KP_MINUS = 0xAC,
    KEY_LSHIFT = 0xAD,
    KEY_KP_MULTIPLY = 0xAE,
    KEY_KP_DIVIDE = 0xAF,
    KEY_KP_PERIOD = 0xB0,
    KEY_CAPSLOCK = 0xB1,
    KEY_RGUI = 0xB2,
    KEY_MENU = 0xB3,

    // Mouse buttons and the wheel behave as keys. A wheel step is a key that
    // goes down and up within one frame.
    KEY_MOUSE_LEFT = 0x100,
    KEY_MOUSE_RIGHT = 0x101,
    KEY_MOUSE_MIDDLE = 0x102,
    KEY_MOUSE_X1 = 0x103,
    KEY_MOUSE_X2 = 0x104,
    KEY_WHEEL_UP = 0x105,
    KEY_WHEEL_DOWN = 0x106,

    // Mouse axes, usable only as the mouse control of an action: movement
    // this frame in one direction (screen coordinates, y grows downwards).
    MOUSE_AXIS_LEFT = 0x10E,  // x decreasing
    MOUSE_AXIS_RIGHT = 0x10F, // x increasing
    MOUSE_AXIS_UP = 0x110,    // y decreasing
    MOUSE_AXIS_DOWN = 0x111,  // y increasing

    KEY_COUNT = 0x112, // size of the key-state table
};

// Parses a key name as the replay files write it: a single printable
// character other than space ("w", "1", "/"), a name ("space", "f1",
// "mouse1", "kpenter", ... see KeyName; the mouse axes are "mouseleft",
// "mouseright", "mouseup" and "mousedown"), or a code written "0x86". Returns
// the code, or -1 when the text names no key.
INPUT_API int KeyFromName(const char* name);

// The name of a key for the replay format and for messages: the character
// itself for printable keys, a name for the others, "0x%X" for a code without
// a name. The text is static.
INPUT_API const char* KeyName(int key);
