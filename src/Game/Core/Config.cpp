#include "Game/Core/Config.h"
#include "Game/Core/GameEnums.h"
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

Str configFile("Config.lua");
Str strGameName("Zendrak");
int nVersionMajor = 0;
int nVersionMinor = 10;

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;
constexpr float kDefaultNetTimeout = 5.0f;

// Pushes cfg[key] (raw reads of the globals and of cfg); returns its type,
// LUA_TNIL when cfg or the key is missing. Leaves exactly one value pushed.
int PushCfgValue(lua_State* L, const char* key)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "cfg");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return LUA_TNIL;
    }
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return lua_type(L, -1);
}

// Pushes the table cfg (raw reads and writes of the globals), creating it
// when it is missing or not a table.
void PushCfgTableForWrite(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "cfg");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, "cfg");
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
}

// A key of the wrong type is reported once, not on every frame's read.
void WarnWrongType(const char* key, const char* wanted)
{
    static std::set<std::string> warned;
    if (warned.insert(key).second)
        LogPrint("Config: cfg.%s should be a %s; using the default\n", key, wanted);
}

bool ReadNumber(const char* key, double& out)
{
    lua_State* L = GetLuaState();
    if (!L)
        return false;
    LuaStackBlock block(L);
    int type = PushCfgValue(L, key);
    if (type == LUA_TNIL)
        return false;
    if (type != LUA_TNUMBER) {
        WarnWrongType(key, "number");
        return false;
    }
    out = lua_tonumber(L, -1);
    return true;
}

// Copies every entry of the table at `from` whose key the table at `to` lacks;
// a table both hold is filled the same way, one level down (the winning
// scores per mode).
void FillMissing(lua_State* L, int from, int to, bool descend)
{
    lua_pushnil(L);
    while (lua_next(L, from) != 0) {
        lua_pushvalue(L, -2);
        lua_rawget(L, to);
        if (lua_isnil(L, -1)) {
            lua_pushvalue(L, -3);
            lua_pushvalue(L, -3);
            lua_rawset(L, to);
        } else if (descend && lua_istable(L, -1) && lua_istable(L, -2)) {
            FillMissing(L, lua_absindex(L, -2), lua_absindex(L, -1), false);
        }
        lua_pop(L, 2);
    }
}

// Runs the defaults file in an environment of its own and leaves its table
// cfg pushed; false (nothing pushed) when it fails or leaves none.
bool PushDefaultsTable(lua_State* L, const Str& file)
{
    if (luaL_loadfile(L, file.data()) != LUA_OK) {
        LogPrint("Config: the default settings %s do not load: %s\n", file.data(), lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setupvalue(L, -3, 1);
    lua_insert(L, -2);
    if (LuaCall(L, 0, 0) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushstring(L, "cfg");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_istable(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

} // namespace

bool CfgFindDefaults(Str& found)
{
    return ResolveDataDirFile(Str("Config.lua"), found);
}

void CfgFillDefaults()
{
    lua_State* L = GetLuaState();
    Str file;
    if (!L || !CfgFindDefaults(file))
        return;
    LuaStackBlock block(L);
    if (!PushDefaultsTable(L, file))
        return;
    const int defaults = lua_gettop(L);
    PushCfgTableForWrite(L);
    FillMissing(L, defaults, lua_gettop(L), true);
}

int CfgNumberToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value); // truncates toward zero
}

bool CfgHasKey(const char* key)
{
    lua_State* L = GetLuaState();
    if (!L)
        return false;
    LuaStackBlock block(L);
    return PushCfgValue(L, key) != LUA_TNIL;
}

int CfgGetInt(const char* key, int def)
{
    double value = 0.0;
    return ReadNumber(key, value) ? CfgNumberToInt(value) : def;
}

float CfgGetFloat(const char* key, float def)
{
    double value = 0.0;
    return ReadNumber(key, value) ? static_cast<float>(value) : def;
}

Str CfgGetStr(const char* key, const char* def)
{
    lua_State* L = GetLuaState();
    if (!L)
        return Str(def);
    LuaStackBlock block(L);
    int type = PushCfgValue(L, key);
    if (type == LUA_TNIL)
        return Str(def);
    if (type != LUA_TSTRING) {
        WarnWrongType(key, "string");
        return Str(def);
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return Str(std::string(text, length).c_str());
}

void CfgSetInt(const char* key, int value)
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    PushCfgTableForWrite(L);
    lua_pushstring(L, key);
    lua_pushinteger(L, value);
    lua_rawset(L, -3);
}

void CfgSetStr(const char* key, const Str& text)
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    PushCfgTableForWrite(L);
    lua_pushstring(L, key);
    lua_pushlstring(L, text.data(), static_cast<size_t>(text.Length()));
    lua_rawset(L, -3);
}

void CfgSetFromText(const char* key, const char* value)
{
    lua_State* L = GetLuaState();
    if (!L || !key || !value)
        return;
    LuaStackBlock block(L);
    PushCfgTableForWrite(L);
    lua_pushstring(L, key);
    char* end = nullptr;
    errno = 0;
    double number = std::strtod(value, &end);
    bool isNumber = *value != '\0' && end && *end == '\0' && errno == 0 && std::isfinite(number);
    if (isNumber && number == std::floor(number) && std::fabs(number) < 1e15)
        lua_pushinteger(L, static_cast<lua_Integer>(number));
    else if (isNumber)
        lua_pushnumber(L, number);
    else
        lua_pushstring(L, value);
    lua_rawset(L, -3);
}

int CfgWindowWidth()
{
    int width = CfgGetInt("window_width", kDefaultWidth);
    return width > 0 ? width : kDefaultWidth;
}

int CfgWindowHeight()
{
    int height = CfgGetInt("window_height", kDefaultHeight);
    return height > 0 ? height : kDefaultHeight;
}

float CfgNetTimeout()
{
    double value = 0.0;
    if (!ReadNumber("net_timeout", value) || !std::isfinite(value) || value <= 0.0)
        return kDefaultNetTimeout;
    return static_cast<float>(value);
}

void CfgEnsureTeamMode()
{
    const int mode = CfgGetInt("game_type", GAMETYPE_ELIMINATE);
    if (mode <= GAMETYPE_SINGLE || mode > GAMETYPE_DOWNLOAD)
        CfgSetInt("game_type", GAMETYPE_ELIMINATE);
}

int CfgMaxScore(int gameType)
{
    lua_State* L = GetLuaState();
    if (!L)
        return 1;
    LuaStackBlock block(L);
    // A plain number (--set game_maxscore=N) is the target of every mode.
    const int type = PushCfgValue(L, "game_maxscore");
    if (type != LUA_TTABLE && type != LUA_TNUMBER)
        return 1;
    if (type == LUA_TTABLE)
        lua_rawgeti(L, -1, gameType);
    if (lua_type(L, -1) != LUA_TNUMBER)
        return 1;
    int score = CfgNumberToInt(lua_tonumber(L, -1));
    if (score < 1)
        return 1;
    return score > 32767 ? 32767 : score;
}
