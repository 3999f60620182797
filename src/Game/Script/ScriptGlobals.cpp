/*
 * Reads strings, numbers and ship classes out of the global tables of the current Lua state, and
 * builds level paths from them. The readers fetch the state from GetLuaState() and work inside a
 * stack block, so a missing state, table or entry gives an empty result or the caller's default.
 * Their reads are raw, so metamethods on the globals or the tables do not run. The level functions
 * at the end rest on the list reader and the configured level directory.
 */
#include "Game/Script/ScriptGlobals.h"
#include "Game/Core/Config.h"
#include "Game/Core/GameEnums.h"
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <algorithm>
#include <cstring>

namespace {

// Pushes the global table `table`; false (with the stack as it was within
// the caller's block) when there is none.
bool PushGlobalTable(lua_State* L, const char* table)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, table);
    lua_rawget(L, -2);
    return lua_istable(L, -1);
}

Str TopString(lua_State* L)
{
    // Only real strings count: a number gives the empty string, although lua_tostring would
    // convert it.
    return lua_type(L, -1) == LUA_TSTRING ? Str(lua_tostring(L, -1)) : Str();
}

// True when the table on top of the stack is the class `Ship` or derives
// from it (the parent chain read raw, bounded against a loop).
bool TopDerivesFromShip(lua_State* L)
{
    LuaStackBlock block(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "Ship");
    lua_rawget(L, -2);
    const int ship = lua_gettop(L);
    if (!lua_istable(L, ship))
        return false;
    // The stack now holds the class, the globals and Ship, so -3 is the class under test. The loop
    // replaces this copy by its parent at each step.
    lua_pushvalue(L, -3);
    for (int depth = 0; depth < 64 && lua_istable(L, -1); ++depth) {
        if (lua_rawequal(L, -1, ship))
            return true;
        lua_pushstring(L, "__parent");
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    return false;
}

} // namespace

bool ScriptIsShipClass(const Str& name)
{
    lua_State* L = GetLuaState();
    if (!L || name.IsEmpty())
        return false;
    LuaStackBlock block(L);
    return PushGlobalTable(L, name.data()) && TopDerivesFromShip(L);
}

std::vector<Str> ScriptShipClasses()
{
    std::vector<Str> names;
    lua_State* L = GetLuaState();
    if (!L)
        return names;
    LuaStackBlock block(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The key's type is checked before lua_tostring, which would turn a number key into a
        // string in place and confuse lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            const char* key = lua_tostring(L, -2);
            if (std::strncmp(key, "Ship_", 5) == 0 && key[5] && TopDerivesFromShip(L))
                names.emplace_back(key);
        }
        // Pops the value only; lua_next needs the key to go on.
        lua_pop(L, 1);
    }
    std::sort(names.begin(), names.end(),
              [](const Str& a, const Str& b) { return std::strcmp(a.data(), b.data()) < 0; });
    return names;
}

Str ScriptGlobalString(const char* table, const char* key)
{
    lua_State* L = GetLuaState();
    if (!L)
        return Str();
    LuaStackBlock block(L);
    if (!PushGlobalTable(L, table))
        return Str();
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    return TopString(L);
}

Str ScriptGlobalListString(const char* table, int index)
{
    lua_State* L = GetLuaState();
    if (!L)
        return Str();
    LuaStackBlock block(L);
    if (!PushGlobalTable(L, table))
        return Str();
    lua_rawgeti(L, -1, index);
    return TopString(L);
}

float ScriptGlobalNumber(const char* table, const char* key, float def)
{
    lua_State* L = GetLuaState();
    if (!L)
        return def;
    LuaStackBlock block(L);
    if (!PushGlobalTable(L, table))
        return def;
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    return lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : def;
}

Str LevelPath(const Str& level)
{
    Str path;
    path.printf("%s/%s.lua", CfgGetStr("sys_dir_levels", "Levels").data(), level.data());
    return path;
}

Str ModeLevel(int gameType)
{
    // The game type is used as the list index unchanged.
    return ScriptGlobalListString("modeLevels", gameType);
}

Str ClientLevelPath(const Str& configuredPath, int gameType)
{
    const Str wanted = ModeLevel(gameType);
    if (wanted.IsEmpty() || configuredPath == LevelPath(wanted))
        return configuredPath;
    // A path that is another mode's level gives way to this mode's level if that file exists; a
    // path no mode lists is kept.
    for (int mode = GAMETYPE_SINGLE; mode <= GAMETYPE_DOWNLOAD; ++mode) {
        const Str other = ModeLevel(mode);
        if (!other.IsEmpty() && configuredPath == LevelPath(other))
            return DataFileExists(LevelPath(wanted)) ? LevelPath(wanted) : configuredPath;
    }
    return configuredPath;
}
