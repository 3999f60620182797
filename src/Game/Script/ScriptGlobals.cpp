#include "Game/Script/ScriptGlobals.h"
#include "Game/Core/Config.h"
#include "Game/Core/GameEnums.h"
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>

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
    return lua_type(L, -1) == LUA_TSTRING ? Str(lua_tostring(L, -1)) : Str();
}

} // namespace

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
    return ScriptGlobalListString("modeLevels", gameType);
}

Str ClientLevelPath(const Str& configuredPath, int gameType)
{
    const Str wanted = ModeLevel(gameType);
    if (wanted.IsEmpty() || configuredPath == LevelPath(wanted))
        return configuredPath;
    for (int mode = GAMETYPE_SINGLE; mode <= GAMETYPE_DOWNLOAD; ++mode) {
        const Str other = ModeLevel(mode);
        if (!other.IsEmpty() && configuredPath == LevelPath(other))
            return DataFileExists(LevelPath(wanted)) ? LevelPath(wanted) : configuredPath;
    }
    return configuredPath;
}
