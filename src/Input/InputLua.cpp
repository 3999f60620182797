#include <Input/InputLua.h>

#include <Input/InputSystem.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>

#include <cmath>

namespace {

// A key given as a code or as a key name ("w", "f1", "mouse1").
int KeyArg(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING)
        return KeyFromName(lua_tostring(L, index));
    const lua_Number n = lua_tonumber(L, index);
    if (!std::isfinite(n) || n < 0 || n >= static_cast<lua_Number>(KEY_COUNT))
        return -1;
    return static_cast<int>(n);
}

// InputKeyPressed(key): true on the frame the key went down.
int InputKeyPressed(lua_State* L)
{
    InputSystem* input = InputSystem::instance.get();
    lua_pushboolean(L, input && input->KeyPressed(KeyArg(L, 1), 0));
    return 1;
}

// InputKeyDown(key): true while the key is held.
int InputKeyDown(lua_State* L)
{
    InputSystem* input = InputSystem::instance.get();
    lua_pushboolean(L, input && input->KeyDown(KeyArg(L, 1)));
    return 1;
}

// InputGetKeyChar(key): the character the key types, "" when none.
int InputGetKeyChar(lua_State* L)
{
    InputSystem* input = InputSystem::instance.get();
    const char c = input ? input->GetKeyChar(KeyArg(L, 1)) : 0;
    lua_pushlstring(L, &c, c ? 1 : 0);
    return 1;
}

// InputStartReplay(file): starts a replay file; false when it does not load.
int InputStartReplay(lua_State* L)
{
    InputSystem* input = InputSystem::instance.get();
    const char* file = lua_tostring(L, 1);
    LuaCheckDataName(L, file, "InputStartReplay");
    lua_pushboolean(L, input && file && input->StartReplay(file));
    return 1;
}

// InputStopReplay()
int InputStopReplay(lua_State*)
{
    if (InputSystem* input = InputSystem::instance.get())
        input->StopReplay();
    return 0;
}

// InputIsReplaying(): true while a replay runs.
int InputIsReplaying(lua_State* L)
{
    InputSystem* input = InputSystem::instance.get();
    lua_pushboolean(L, input && input->IsReplaying());
    return 1;
}

luaL_Reg inputFuncTable[luaFuncTableCapacity] = {
    {"InputKeyPressed", InputKeyPressed}, {"InputKeyDown", InputKeyDown},
    {"InputGetKeyChar", InputGetKeyChar}, {"InputStartReplay", InputStartReplay},
    {"InputStopReplay", InputStopReplay}, {"InputIsReplaying", InputIsReplaying},
};
int inputFuncCount = GetLuaFuncTableSize(inputFuncTable);

} // namespace

void InputInitLua()
{
    if (lua_State* L = GetLuaState())
        LuaOpenLib(L, inputFuncTable, inputFuncCount);
}
