#include "Game/Core/KeyTables.h"
#include "Game/Core/Config.h"
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each row: kind, script name, label, key, second key, mouse control, pad
// control, and the three values the input library interprets. The pad flies
// six ways: the left stick turns and pitches (pulled back: nose up), the
// right stick slides, the right trigger thrusts and the left one brakes, the
// shoulders roll; A fires, B the missile, X uses, Y switches the target, the
// pad's arrows pick the slots. A joystick's buttons are "joy1" ... "joy16".
const ActionDesc kGeneralKeyDefaults[GENKEY_COUNT] = {
    {3, "", "Camera Pitch Up", 0x9A, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Pitch Down", 0x9B, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Zoom In", 0x98, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Zoom Out", 0x99, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Rotate Left", 0x96, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Rotate Right", 0x97, 0, 0, 0, 3, 0, 0.0f},
    {1, "TargetNext", "Target Next Hostile", 't', 0, 0, 0, 0, 0, 0.0f},
    {1, "TargetNearest", "Target Nearest", 'g', 0, 0, 0, 0, 0, 0.0f},
    {1, "TargetAhead", "Target At Crosshair", 'y', 0, 0, 0, 0, 0, 0.0f},
};

const ActionDesc kPlayer1KeyDefaults[P1KEY_COUNT] = {
    {3, "Forward", "Forward", 'w', 0, 0, PAD_AXIS_RIGHTTRIGGER, 1, 0, 0.0f},
    {3, "Back", "Back", 's', 0, 0, PAD_AXIS_LEFTTRIGGER, 1, 0, 0.0f},
    {3, "SlideLeft", "Slide Left", 'a', 0, 0, PAD_AXIS_RIGHTX_MINUS, 1, 0, 0.0f},
    {3, "SlideRight", "Slide Right", 'd', 0, 0, PAD_AXIS_RIGHTX_PLUS, 1, 0, 0.0f},
    {3, "SlideUp", "Slide Up", 'r', 0, 0, PAD_AXIS_RIGHTY_MINUS, 1, 0, 0.0f},
    {3, "SlideDown", "Slide Down", 'c', 0, 0, PAD_AXIS_RIGHTY_PLUS, 1, 0, 0.0f},
    {3, "TurnLeft", "Turn Left", 0x86, 0, 0x10E, PAD_AXIS_LEFTX_MINUS, 16, 10, 0.5f},
    {3, "TurnRight", "Turn Right", 0x87, 0, 0x10F, PAD_AXIS_LEFTX_PLUS, 16, 10, 0.5f},
    {3, "PitchUp", "Pitch Up", 0x88, 0, 0x111, PAD_AXIS_LEFTY_PLUS, 16, 10, 0.5f},
    {3, "PitchDown", "Pitch Down", 0x89, 0, 0x110, PAD_AXIS_LEFTY_MINUS, 16, 10, 0.5f},
    {3, "RollLeft", "Roll Left", 'q', 0, 0, KEY_PAD_LEFTSHOULDER, 40, 0, 0.0f},
    {3, "RollRight", "Roll Right", 'e', 0, 0, KEY_PAD_RIGHTSHOULDER, 40, 0, 0.0f},
    {1, "Fire", "Fire", 0x82, 0, 0x100, KEY_PAD_A, 0, 0, 0.0f},
    {1, "AltFire", "AltFire", 0x83, 0, 0x101, KEY_PAD_B, 0, 0, 0.0f},
    {1, "Slot1", "Slot 1", '1', 0, 0, KEY_PAD_DPAD_UP, 0, 0, 0.0f},
    {1, "Slot2", "Slot 2", '2', 0, 0, KEY_PAD_DPAD_RIGHT, 0, 0, 0.0f},
    {1, "Slot3", "Slot 3", '3', 0, 0, KEY_PAD_DPAD_DOWN, 0, 0, 0.0f},
    {1, "Slot4", "Slot 4", '4', 0, 0, KEY_PAD_DPAD_LEFT, 0, 0, 0.0f},
    {1, "Use", "Use", ' ', 0, 0, KEY_PAD_X, 0, 0, 0.0f},
    {1, "Switch", "Switch", '\t', 0, 0, KEY_PAD_Y, 0, 0, 0.0f},
    {1, "BackSwitch", "BackSwitch", 0xAD, 0, 0, KEY_PAD_BACK, 0, 0, 0.0f},
};

} // namespace

ActionDesc generalKeyDescs[GENKEY_COUNT];
ActionDesc player1KeyDescs[P1KEY_COUNT];

namespace {

void RestoreDefaultRows()
{
    std::copy(std::begin(kGeneralKeyDefaults), std::end(kGeneralKeyDefaults), generalKeyDescs);
    std::copy(std::begin(kPlayer1KeyDefaults), std::end(kPlayer1KeyDefaults), player1KeyDescs);
}

// The rows in force hold the defaults before the tables below are made from
// them (objects of one file are initialised in the order they are defined).
[[maybe_unused]] const bool defaultRowsSet = (RestoreDefaultRows(), true);

} // namespace

ActionTableVexo generalKeys("General Keys", GENKEY_COUNT, generalKeyDescs);
ActionTableVexo player1Keys("Player 1 Keys", P1KEY_COUNT, player1KeyDescs);

namespace {

// Keys one action can have: two key places and the mouse control.
constexpr int kKeysPerAction = 3;

std::string ActionKey(const char* text)
{
    std::string key;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != ' ' && *p != '_')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return key;
}

bool NamesAction(const ActionDesc& row, const std::string& wanted)
{
    return !wanted.empty() && (ActionKey(row.name) == wanted || ActionKey(row.label) == wanted);
}

bool IsMouseCode(int code)
{
    return code >= KEY_MOUSE_LEFT && code <= MOUSE_AXIS_DOWN;
}

bool IsMouseAxisCode(int code)
{
    return code >= MOUSE_AXIS_LEFT && code <= MOUSE_AXIS_DOWN;
}

bool IsPadCode(int code)
{
    return IsPadKey(code) || IsPadAxisCode(code);
}

// Puts one key into the first free place it may take; false when none is
// left. A pad's button or axis takes the pad control first; an axis may
// also take a key place.
bool PlaceKey(ActionDesc& row, int code)
{
    if (IsMouseCode(code) && row.mouse == 0) {
        row.mouse = code;
        return true;
    }
    if (IsPadCode(code) && row.pad == 0) {
        row.pad = code;
        return true;
    }
    if (IsMouseAxisCode(code))
        return false;
    for (int32_t* place : {&row.key, &row.key2})
        if (*place == 0) {
            *place = code;
            return true;
        }
    return false;
}

// The key names of a binding value: a string, a digit, or a list of them.
std::vector<std::string> BindingNames(lua_State* L, int index, const std::string& action)
{
    std::vector<std::string> names;
    auto take = [&](int at) {
        if (lua_type(L, at) == LUA_TSTRING)
            names.emplace_back(lua_tostring(L, at));
        else if (lua_isinteger(L, at) && lua_tointeger(L, at) >= 0 && lua_tointeger(L, at) <= 9)
            names.emplace_back(1, static_cast<char>('0' + lua_tointeger(L, at)));
        else
            LogPrint("Key bindings: %s: a key is named by a string; a %s is ignored\n", action.c_str(),
                     luaL_typename(L, at));
    };
    if (!lua_istable(L, index)) {
        take(index);
        return names;
    }
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, index));
    for (lua_Integer i = 1; i <= count && i <= kKeysPerAction + 1; ++i) {
        lua_rawgeti(L, index, i);
        take(lua_gettop(L));
        lua_pop(L, 1);
    }
    if (count > kKeysPerAction + 1)
        LogPrint("Key bindings: %s: only the first keys are read\n", action.c_str());
    return names;
}

// The row's keys from the names; false (the row unchanged) when no name
// gave a key.
bool BindRow(ActionDesc& row, const std::string& action, const std::vector<std::string>& names)
{
    ActionDesc bound = row;
    bound.key = bound.key2 = bound.mouse = 0;
    // The pad keeps its default unless the list names a pad control.
    const bool namesPad = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return IsPadCode(KeyFromName(name.c_str()));
    });
    if (namesPad)
        bound.pad = 0;
    int placed = 0;
    for (const std::string& name : names) {
        const int code = KeyFromName(name.c_str());
        if (code <= 0) {
            LogPrint("Key bindings: %s: unknown key '%s' ignored\n", action.c_str(), name.c_str());
            continue;
        }
        if (IsAxisCode(code) && row.kind != ACTION_HOLD) {
            LogPrint("Key bindings: %s: a %s axis only steers a held action; '%s' ignored\n", action.c_str(),
                     IsPadAxisCode(code) ? "pad" : "mouse", name.c_str());
            continue;
        }
        if (!PlaceKey(bound, code)) {
            LogPrint("Key bindings: %s: no place left for '%s'; ignored\n", action.c_str(), name.c_str());
            continue;
        }
        ++placed;
    }
    if (placed == 0) {
        LogPrint("Key bindings: %s: no key given; the default keys stay\n", action.c_str());
        return false;
    }
    row.key = bound.key;
    row.key2 = bound.key2;
    row.mouse = bound.mouse;
    row.pad = bound.pad;
    return true;
}

ActionDesc* FindRow(const std::string& wanted)
{
    for (ActionDesc& row : player1KeyDescs)
        if (NamesAction(row, wanted))
            return &row;
    for (ActionDesc& row : generalKeyDescs)
        if (NamesAction(row, wanted))
            return &row;
    return nullptr;
}

void CopyKeysToTable(ActionTableVexo& table, const ActionDesc* rows, int count)
{
    for (int i = 0; i < count && i < table.NumActions(); ++i) {
        ActionDesc& desc = table.actions[static_cast<size_t>(i)].desc;
        desc.key = rows[i].key;
        desc.key2 = rows[i].key2;
        desc.mouse = rows[i].mouse;
        desc.pad = rows[i].pad;
    }
}

} // namespace

int ApplyKeyBindings()
{
    RestoreDefaultRows();
    int bound = 0;
    if (lua_State* L = GetLuaState()) {
        LuaStackBlock block(L);
        CfgPushValue(L, "keys");
        const int keys = lua_gettop(L);
        if (lua_istable(L, keys)) {
            lua_pushnil(L);
            while (lua_next(L, keys) != 0) {
                const int value = lua_gettop(L);
                if (lua_type(L, value - 1) != LUA_TSTRING) {
                    LogPrint("Key bindings: an action is named by a string; a %s is ignored\n",
                             luaL_typename(L, value - 1));
                } else {
                    const std::string action = lua_tostring(L, value - 1);
                    ActionDesc* row = FindRow(ActionKey(action.c_str()));
                    if (!row)
                        LogPrint("Key bindings: unknown action '%s' ignored\n", action.c_str());
                    else if (BindRow(*row, action, BindingNames(L, value, action)))
                        ++bound;
                }
                lua_settop(L, value - 1);
            }
        } else if (!lua_isnil(L, keys)) {
            LogPrint("Key bindings: cfg.keys should be a table; the default keys stay\n");
        }
    }
    // An inverted mouse pitches the other way.
    if (CfgGetInt("input_mouse_invert", 0) != 0)
        std::swap(player1KeyDescs[P1KEY_PITCH_UP].mouse, player1KeyDescs[P1KEY_PITCH_DOWN].mouse);
    CopyKeysToTable(generalKeys, generalKeyDescs, GENKEY_COUNT);
    CopyKeysToTable(player1Keys, player1KeyDescs, P1KEY_COUNT);
    ApplyPadResponse();
    return bound;
}

void ApplyPadResponse()
{
    if (InputSystem* input = InputSystem::instance.get())
        input->SetPadResponse(CfgGetFloat("input_pad_deadzone", 0.15f), CfgGetFloat("input_pad_curve", 1.5f));
}

ShipCommand LocalShipCommand()
{
    return ShipCommand::FromTable(&player1Keys);
}

bool StartKeyPressed()
{
    constexpr int kKeyEnter = 13;
    constexpr int kKeyEnterAlt = 0xA0;
    const InputSystem* input = InputSystem::instance.get();
    return input && (input->KeyPressed(kKeyEnter, 0) || input->KeyPressed(kKeyEnterAlt, 0) ||
                     input->KeyPressed(KEY_PAD_START, 0));
}
