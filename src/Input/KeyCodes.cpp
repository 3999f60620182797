/*
 * Translates between key codes, their names in settings and pad axes. KeyFromName and KeyName
 * share one table of names, and both treat printable ASCII characters and hex numbers apart from
 * it, so a code without a name can still be written and read back. The range tests and PadAxisOf
 * work by arithmetic on the code values, so they depend on the order in which the header numbers
 * the codes. PadAxisName and PadAxisFromName use a second list, whose names stand for a whole axis
 * rather than one direction of it.
 */
#include <Input/KeyCodes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

struct NamedKey {
    const char* name;
    int key;
};

// Names of the keys without a printable character. The first name of a code
// is the one KeyName gives.
constexpr NamedKey kNamedKeys[] = {
    {"backspace", KEY_BACKSPACE},
    {"tab", KEY_TAB},
    {"enter", KEY_ENTER},
    {"return", KEY_ENTER},
    {"escape", KEY_ESCAPE},
    {"esc", KEY_ESCAPE},
    {"space", KEY_SPACE},
    {"rctrl", KEY_RCTRL},
    {"ralt", KEY_RALT},
    {"lctrl", KEY_LCTRL},
    {"ctrl", KEY_LCTRL},
    {"lalt", KEY_LALT},
    {"alt", KEY_LALT},
    {"rshift", KEY_RSHIFT},
    {"lgui", KEY_LGUI},
    {"left", KEY_LEFT},
    {"right", KEY_RIGHT},
    {"up", KEY_UP},
    {"down", KEY_DOWN},
    {"f1", KEY_F1},
    {"f2", KEY_F1 + 1},
    {"f3", KEY_F1 + 2},
    {"f4", KEY_F1 + 3},
    {"f5", KEY_F1 + 4},
    {"f6", KEY_F1 + 5},
    {"f7", KEY_F1 + 6},
    {"f8", KEY_F1 + 7},
    {"f9", KEY_F1 + 8},
    {"f10", KEY_F1 + 9},
    {"f11", KEY_F1 + 10},
    {"f12", KEY_F12},
    {"insert", KEY_INSERT},
    {"delete", KEY_DELETE},
    {"home", KEY_HOME},
    {"end", KEY_END},
    {"pageup", KEY_PAGEUP},
    {"pagedown", KEY_PAGEDOWN},
    {"pause", KEY_PAUSE},
    {"printscreen", KEY_PRINTSCREEN},
    {"scrolllock", KEY_SCROLLLOCK},
    {"numlock", KEY_NUMLOCK},
    {"kpenter", KEY_KP_ENTER},
    {"kp0", KEY_KP_0},
    {"kp1", KEY_KP_0 + 1},
    {"kp2", KEY_KP_0 + 2},
    {"kp3", KEY_KP_0 + 3},
    {"kp4", KEY_KP_0 + 4},
    {"kp5", KEY_KP_0 + 5},
    {"kp6", KEY_KP_0 + 6},
    {"kp7", KEY_KP_0 + 7},
    {"kp8", KEY_KP_0 + 8},
    {"kp9", KEY_KP_9},
    {"kpplus", KEY_KP_PLUS},
    {"kpminus", KEY_KP_MINUS},
    {"lshift", KEY_LSHIFT},
    {"shift", KEY_LSHIFT},
    {"kpmultiply", KEY_KP_MULTIPLY},
    {"kpdivide", KEY_KP_DIVIDE},
    {"kpperiod", KEY_KP_PERIOD},
    {"capslock", KEY_CAPSLOCK},
    {"rgui", KEY_RGUI},
    {"menu", KEY_MENU},
    {"mouse1", KEY_MOUSE_LEFT},
    {"mouse2", KEY_MOUSE_RIGHT},
    {"mouse3", KEY_MOUSE_MIDDLE},
    {"mouse4", KEY_MOUSE_X1},
    {"mouse5", KEY_MOUSE_X2},
    {"wheelup", KEY_WHEEL_UP},
    {"wheeldown", KEY_WHEEL_DOWN},
    // Mouse axes name only the mouse control of an action, never an event.
    {"mouseleft", MOUSE_AXIS_LEFT},
    {"mouseright", MOUSE_AXIS_RIGHT},
    {"mouseup", MOUSE_AXIS_UP},
    {"mousedown", MOUSE_AXIS_DOWN},
    {"pada", KEY_PAD_A},
    {"padb", KEY_PAD_B},
    {"padx", KEY_PAD_X},
    {"pady", KEY_PAD_Y},
    {"padback", KEY_PAD_BACK},
    {"padguide", KEY_PAD_GUIDE},
    {"padstart", KEY_PAD_START},
    {"padleftstick", KEY_PAD_LEFTSTICK},
    {"padrightstick", KEY_PAD_RIGHTSTICK},
    {"padlb", KEY_PAD_LEFTSHOULDER},
    {"padrb", KEY_PAD_RIGHTSHOULDER},
    {"padup", KEY_PAD_DPAD_UP},
    {"paddown", KEY_PAD_DPAD_DOWN},
    {"padleft", KEY_PAD_DPAD_LEFT},
    {"padright", KEY_PAD_DPAD_RIGHT},
    {"padlt", KEY_PAD_LEFTTRIGGER},
    {"padrt", KEY_PAD_RIGHTTRIGGER},
    {"joy1", KEY_JOY_1},
    {"joy2", KEY_JOY_1 + 1},
    {"joy3", KEY_JOY_1 + 2},
    {"joy4", KEY_JOY_1 + 3},
    {"joy5", KEY_JOY_1 + 4},
    {"joy6", KEY_JOY_1 + 5},
    {"joy7", KEY_JOY_1 + 6},
    {"joy8", KEY_JOY_1 + 7},
    {"joy9", KEY_JOY_1 + 8},
    {"joy10", KEY_JOY_1 + 9},
    {"joy11", KEY_JOY_1 + 10},
    {"joy12", KEY_JOY_1 + 11},
    {"joy13", KEY_JOY_1 + 12},
    {"joy14", KEY_JOY_1 + 13},
    {"joy15", KEY_JOY_1 + 14},
    {"joy16", KEY_JOY_16},
    // Pad axis directions name only an analog control, never an event.
    {"padleftx-", PAD_AXIS_LEFTX_MINUS},
    {"padleftx+", PAD_AXIS_LEFTX_PLUS},
    {"padlefty-", PAD_AXIS_LEFTY_MINUS},
    {"padlefty+", PAD_AXIS_LEFTY_PLUS},
    {"padrightx-", PAD_AXIS_RIGHTX_MINUS},
    {"padrightx+", PAD_AXIS_RIGHTX_PLUS},
    {"padrighty-", PAD_AXIS_RIGHTY_MINUS},
    {"padrighty+", PAD_AXIS_RIGHTY_PLUS},
    {"padltaxis", PAD_AXIS_LEFTTRIGGER},
    {"padrtaxis", PAD_AXIS_RIGHTTRIGGER},
};

// Indexed by axis number, so the order must be that of the axis constants. A larger PAD_AXIS_COUNT
// without a new name would leave a null entry, which strcasecmp in PadAxisFromName can't take.
constexpr const char* kPadAxisNames[PAD_AXIS_COUNT] = {"leftx",  "lefty",       "rightx",
                                                       "righty", "lefttrigger", "righttrigger"};

} // namespace

// Gives -1 for a null, empty or unknown name. A single character is its own code, with capitals
// folded to small letters: "A" and "a" both give 97. Longer names match the table without regard
// to case, and hex numbers come last.
int KeyFromName(const char* name)
{
    if (!name || !*name)
        return -1;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (name[1] == '\0') {
        // Leaves out the space (32) and the control characters; the space bar has to be written as
        // "space".
        if (first > 32 && first < 127)
            return (first >= 'A' && first <= 'Z') ? first - 'A' + 'a' : first;
        return -1;
    }
    for (const NamedKey& k : kNamedKeys)
        if (strcasecmp(k.name, name) == 0)
            return k.key;
    if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && name[2] != '\0') {
        char* end = nullptr;
        // An overflowing number comes back as ULONG_MAX and so fails the KEY_COUNT test below.
        const unsigned long value = std::strtoul(name + 2, &end, 16);
        // Only whole hex numbers inside the table; strtoul would also take a sign.
        if (*end == '\0' && name[2] != '-' && name[2] != '+' && value > 0 && value < KEY_COUNT)
            return static_cast<int>(value);
    }
    return -1;
}

const char* KeyName(int key)
{
    // Each character has its own slot, so the pointer stays valid and several printable names can
    // be used in one expression.
    static char printable[128][2];
    if (key > 32 && key < 127) {
        printable[key][0] = static_cast<char>(key);
        printable[key][1] = '\0';
        return printable[key];
    }
    for (const NamedKey& k : kNamedKeys)
        if (k.key == key)
            return k.name;
    // Holds "0x", eight hex digits and the final zero with room to spare. The next unnamed code on
    // the same thread overwrites it, so copy the text to keep it. Code -1 prints as 0xFFFFFFFF.
    static thread_local char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(key));
    return buffer;
}

bool IsPadAxisCode(int code)
{
    // Works only while the pad axis codes stay in one unbroken run between these two.
    return code >= PAD_AXIS_LEFTX_MINUS && code <= PAD_AXIS_RIGHTTRIGGER;
}

bool IsAxisCode(int code)
{
    return (code >= MOUSE_AXIS_LEFT && code <= MOUSE_AXIS_DOWN) || IsPadAxisCode(code);
}

bool IsPadKey(int code)
{
    // Covers pad buttons and joystick buttons alike. CloseDevice in the SDL input walks the same
    // range to release them.
    return code >= KEY_PAD_A && code <= KEY_JOY_16;
}

// Gives the axis of a pad axis code, or -1 for any other code. The direction goes to sign, which
// may be null; it is 1 for triggers and for codes that are no axis.
int PadAxisOf(int code, int* sign)
{
    int axis = -1, direction = 1;
    if (code >= PAD_AXIS_LEFTX_MINUS && code <= PAD_AXIS_RIGHTY_PLUS) {
        // Two codes per axis, minus first: offset 0 gives axis 0 and -1, offset 3 gives axis 1 and
        // +1.
        axis = (code - PAD_AXIS_LEFTX_MINUS) / 2;
        direction = (code - PAD_AXIS_LEFTX_MINUS) % 2 == 0 ? -1 : 1;
    } else if (code == PAD_AXIS_LEFTTRIGGER || code == PAD_AXIS_RIGHTTRIGGER) {
        axis = code == PAD_AXIS_LEFTTRIGGER ? PAD_LEFTTRIGGER : PAD_RIGHTTRIGGER;
    }
    if (sign)
        *sign = direction;
    return axis;
}

const char* PadAxisName(int axis)
{
    // An axis out of range gives an empty string, never null, so the result can be printed or
    // compared directly.
    return axis >= 0 && axis < PAD_AXIS_COUNT ? kPadAxisNames[axis] : "";
}

int PadAxisFromName(const char* name)
{
    for (int axis = 0; name && axis < PAD_AXIS_COUNT; ++axis)
        if (strcasecmp(kPadAxisNames[axis], name) == 0)
            return axis;
    return -1;
}
