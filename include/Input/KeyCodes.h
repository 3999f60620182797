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

    // Game controller buttons behave as keys, in SDL's button order.
    KEY_PAD_A = 0x112,
    KEY_PAD_B = 0x113,
    KEY_PAD_X = 0x114,
    KEY_PAD_Y = 0x115,
    KEY_PAD_BACK = 0x116,
    KEY_PAD_GUIDE = 0x117,
    KEY_PAD_START = 0x118,
    KEY_PAD_LEFTSTICK = 0x119,
    KEY_PAD_RIGHTSTICK = 0x11A,
    KEY_PAD_LEFTSHOULDER = 0x11B,
    KEY_PAD_RIGHTSHOULDER = 0x11C,
    KEY_PAD_DPAD_UP = 0x11D,
    KEY_PAD_DPAD_DOWN = 0x11E,
    KEY_PAD_DPAD_LEFT = 0x11F,
    KEY_PAD_DPAD_RIGHT = 0x120,
    // A trigger is also a key: down while pulled past half way.
    KEY_PAD_LEFTTRIGGER = 0x121,
    KEY_PAD_RIGHTTRIGGER = 0x122,
    // The buttons of a joystick that is no game controller.
    KEY_JOY_1 = 0x123, // joystick buttons 1..16 are 0x123..0x132
    KEY_JOY_16 = 0x132,

    // Pad axes, usable only as analog controls of a held action: the
    // deflection in one direction (after the dead zone and response curve).
    // Stick y grows downwards (towards the player), as SDL reports it.
    PAD_AXIS_LEFTX_MINUS = 0x133,
    PAD_AXIS_LEFTX_PLUS = 0x134,
    PAD_AXIS_LEFTY_MINUS = 0x135,
    PAD_AXIS_LEFTY_PLUS = 0x136,
    PAD_AXIS_RIGHTX_MINUS = 0x137,
    PAD_AXIS_RIGHTX_PLUS = 0x138,
    PAD_AXIS_RIGHTY_MINUS = 0x139,
    PAD_AXIS_RIGHTY_PLUS = 0x13A,
    PAD_AXIS_LEFTTRIGGER = 0x13B,
    PAD_AXIS_RIGHTTRIGGER = 0x13C,

    KEY_COUNT = 0x13D, // size of the key-state table
};

// The axes of a pad, in SDL's game controller axis order; a joystick that is
// no game controller gives its first six axes in these places.
enum PadAxis : int {
    PAD_LEFTX = 0,
    PAD_LEFTY,
    PAD_RIGHTX,
    PAD_RIGHTY,
    PAD_LEFTTRIGGER,
    PAD_RIGHTTRIGGER,
    PAD_AXIS_COUNT
};

// True for the codes that name an axis direction (mouse or pad): these are
// analog controls, never keys that go down.
INPUT_API bool IsAxisCode(int code);
INPUT_API bool IsPadAxisCode(int code);
// True for the pad's and joystick's buttons and triggers.
INPUT_API bool IsPadKey(int code);
// The axis (PadAxis) a pad axis code reads, and its direction (-1 or +1).
INPUT_API int PadAxisOf(int code, int* sign);

// The name of an axis as the replay files write it ("leftx", "lefty",
// "rightx", "righty", "lefttrigger", "righttrigger"); "" outside the range.
INPUT_API const char* PadAxisName(int axis);
// The axis a name gives, -1 for none.
INPUT_API int PadAxisFromName(const char* name);

// Parses a key name as the replay files write it: a single printable
// character other than space ("w", "1", "/"), a name ("space", "f1",
// "mouse1", "kpenter", ... see KeyName; the mouse axes are "mouseleft",
// "mouseright", "mouseup" and "mousedown"; pad buttons "pada", "padb",
// "padx", "pady", "padback", "padguide", "padstart", "padleftstick",
// "padrightstick", "padlb", "padrb", "padup", "paddown", "padleft",
// "padright", "padlt", "padrt"; joystick buttons "joy1" ... "joy16"; pad axis
// directions "padleftx-", "padleftx+", "padlefty-", ... "padrighty+",
// "padltaxis", "padrtaxis"), or a code written "0x86". Returns
// the code, or -1 when the text names no key.
INPUT_API int KeyFromName(const char* name);

// The name of a key for the replay format and for messages: the character
// itself for printable keys, a name for the others, "0x%X" for a code without
// a name. The text is static.
INPUT_API const char* KeyName(int key);
