#include "Game/Core/Config.h"
#include "Game/Core/GameEnums.h"
#include <Utils/DataPath.h>
#include "Game/Core/Settings.h"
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

// Registry slots of the table in the global `cfg` that is managed now, of
// its store, and of the mark that this script state was seen.
char proxySlot;
char storeSlot;
char seenSlot;

uint64_t changeCount = 1;
uint64_t valueReads = 0;
lua_State* lastState = nullptr;

// __newindex of the managed table: the value goes into the store.
int StoreWrite(lua_State* L)
{
    lua_settop(L, 3);
    lua_rawset(L, lua_upvalueindex(1));
    ++changeCount;
    return 0;
}

int StoreNext(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1) != 0)
        return 2;
    lua_pushnil(L);
    return 1;
}

int StorePairs(lua_State* L)
{
    lua_pushcfunction(L, StoreNext);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushnil(L);
    return 3;
}

int StoreLength(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(lua_rawlen(L, lua_upvalueindex(1))));
    return 1;
}

void SetStoreMethod(lua_State* L, int meta, int store, const char* name, lua_CFunction f)
{
    lua_pushvalue(L, store);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, meta, name);
}

// Registers the table at index and the store at index store as the managed
// pair.
void Register(lua_State* L, int table, int store)
{
    lua_pushvalue(L, table);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &proxySlot);
    lua_pushvalue(L, store);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &storeSlot);
}

// A table managed before (and put back into `cfg`) keeps its store.
bool ManageAgain(lua_State* L, int table)
{
    const int top = lua_gettop(L);
    bool managed = false;
    if (lua_getmetatable(L, table)) {
        lua_getfield(L, -1, "__newindex");
        if (lua_tocfunction(L, -1) == StoreWrite) {
            lua_getfield(L, -2, "__index");
            managed = lua_istable(L, -1);
            if (managed)
                Register(L, table, lua_gettop(L));
        }
    }
    lua_settop(L, top);
    return managed;
}

// Moves the entries of the table at index into a new store and makes the
// table read and write it. A metatable the table had passes to the store,
// so that what it gave a script still reads.
void Manage(lua_State* L, int table)
{
    if (ManageAgain(L, table))
        return;
    lua_newtable(L);
    const int store = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, store);
    }
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, table); // clearing a field while traversing is allowed
    }
    if (lua_getmetatable(L, table))
        lua_setmetatable(L, store);
    lua_newtable(L);
    const int meta = lua_gettop(L);
    lua_pushvalue(L, store);
    lua_setfield(L, meta, "__index");
    SetStoreMethod(L, meta, store, "__newindex", StoreWrite);
    SetStoreMethod(L, meta, store, "__pairs", StorePairs);
    SetStoreMethod(L, meta, store, "__len", StoreLength);
    lua_setmetatable(L, table);
    Register(L, table, store);
    lua_pop(L, 1);
}

// Makes the table in the global `cfg` (raw) the managed one when it is not,
// and counts a change when it was not, when it went, or when the script
// state is another. Pushes the store, nil when there is no `cfg` table.
void PushStore(lua_State* L)
{
    bool changed = L != lastState;
    lastState = L;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &seenSlot) == LUA_TNIL) {
        lua_pushboolean(L, 1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &seenSlot);
        changed = true;
    }
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "cfg");
    lua_rawget(L, -2);
    const int table = lua_gettop(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &proxySlot);
    if (!lua_istable(L, table)) {
        if (!lua_isnil(L, -1)) {
            lua_pushnil(L);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &proxySlot);
            lua_pushnil(L);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &storeSlot);
            changed = true;
        }
    } else if (!lua_rawequal(L, table, -1)) {
        Manage(L, table);
        changed = true;
    }
    if (changed)
        ++changeCount;
    lua_settop(L, table - 2);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &storeSlot);
}

// Pushes the store, creating the table `cfg` (raw) when it is missing or
// not a table.
void PushStoreForWrite(lua_State* L)
{
    PushStore(L);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "cfg");
    lua_newtable(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    PushStore(L);
}

// Sets store[key] to the value on top of the stack (popped).
void WriteValue(lua_State* L, const char* key)
{
    PushStoreForWrite(L);
    lua_pushstring(L, key);
    lua_rotate(L, -3, -1); // store, key, value
    lua_rawset(L, -3);
    lua_pop(L, 1);
    ++changeCount;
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
    int type = CfgPushValue(L, key);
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

// The row of a key read as a number, nullptr for keys without one (or
// with a row of text).
const SettingRow* NumberRow(const char* key)
{
    const SettingRow* row = FindSettingRow(key);
    return row && (row->type == SettingType::Bool || row->type == SettingType::Int ||
                   row->type == SettingType::Float)
               ? row
               : nullptr;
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
    PushStoreForWrite(L);
    FillMissing(L, defaults, lua_gettop(L), true);
    ++changeCount;
}

int CfgPushValue(lua_State* L, const char* key)
{
    ++valueReads;
    PushStore(L);
    if (!lua_istable(L, -1) || !key)
        return lua_type(L, -1);
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return lua_type(L, -1);
}

uint64_t CfgChangeCount()
{
    if (lua_State* L = GetLuaState()) {
        LuaStackBlock block(L);
        PushStore(L);
    } else if (lastState) {
        lastState = nullptr;
        ++changeCount;
    }
    return changeCount;
}

uint64_t CfgValueReads()
{
    return valueReads;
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
    return CfgPushValue(L, key) != LUA_TNIL;
}

int CfgGetInt(const char* key, int def)
{
    const SettingRow* row = NumberRow(key);
    double value = 0.0;
    if (!ReadNumber(key, value))
        return row ? CfgNumberToInt(row->number) : def;
    return CfgNumberToInt(row ? SettingRowNumber(*row, value) : value);
}

float CfgGetFloat(const char* key, float def)
{
    const SettingRow* row = NumberRow(key);
    double value = 0.0;
    if (!ReadNumber(key, value))
        return row ? static_cast<float>(row->number) : def;
    return static_cast<float>(row ? SettingRowNumber(*row, value) : value);
}

Str CfgGetStr(const char* key, const char* def)
{
    if (const SettingRow* row = FindSettingRow(key); row && row->type == SettingType::String)
        def = row->text;
    lua_State* L = GetLuaState();
    if (!L)
        return Str(def);
    LuaStackBlock block(L);
    int type = CfgPushValue(L, key);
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
    lua_pushinteger(L, value);
    WriteValue(L, key);
}

void CfgSetStr(const char* key, const Str& text)
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    lua_pushlstring(L, text.data(), static_cast<size_t>(text.Length()));
    WriteValue(L, key);
}

void CfgSetFromText(const char* key, const char* value)
{
    lua_State* L = GetLuaState();
    if (!L || !key || !value)
        return;
    LuaStackBlock block(L);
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
    WriteValue(L, key);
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
    return CfgGetFloat("net_timeout", kDefaultNetTimeout);
}

void CfgEnsureTeamMode()
{
    const int mode = CfgGetInt("game_type", GAMETYPE_ELIMINATE);
    if (mode <= GAMETYPE_SINGLE || mode > GAMETYPE_DOWNLOAD)
        CfgSetInt("game_type", GAMETYPE_ELIMINATE);
}

int CfgMaxScore(int gameType)
{
    // The winning score of each mode when the settings name none (the
    // defaults the settings file ships with).
    constexpr int kDefaultMaxScore[] = {1, 1, 10, 20, 10, 5};
    const int fallback = gameType >= 0 && gameType < 6 ? kDefaultMaxScore[gameType] : 1;
    lua_State* L = GetLuaState();
    if (!L)
        return fallback;
    LuaStackBlock block(L);
    // A plain number (--set game_maxscore=N) is the target of every mode.
    const int type = CfgPushValue(L, "game_maxscore");
    if (type != LUA_TTABLE && type != LUA_TNUMBER)
        return fallback;
    if (type == LUA_TTABLE)
        lua_rawgeti(L, -1, gameType);
    if (lua_type(L, -1) != LUA_TNUMBER)
        return fallback;
    int score = CfgNumberToInt(lua_tonumber(L, -1));
    if (score < 1)
        return 1;
    return score > 32767 ? 32767 : score;
}
