/*
 * Gives the world code access to Lua tables that scripts may have filled with anything. GetField
 * reads under a protected call, and the typed getters build on it, checking the value's type and
 * leaving the stack as they found it. PushRef and GetField each leave exactly one value for the
 * caller to pop.
 */
#include "World/WorldScript.h"

#include <Game/Core/Config.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>

#include <cmath>

namespace worldscript {

void PushRef(lua_State* L, int ref)
{
    if (HasRef(ref))
        LuaGetRef(L, ref);
    else
        lua_pushnil(L);
}

namespace {

int GetTableField(lua_State* L)
{
    // Runs inside the protected call because the lookup may invoke an __index metamethod, which
    // can raise an error.
    lua_gettable(L, 1);
    return 1;
}

} // namespace

void GetField(lua_State* L, int tableIndex, const char* key)
{
    // Made absolute before the pushes below shift relative indices.
    tableIndex = lua_absindex(L, tableIndex);
    if (!lua_istable(L, tableIndex)) {
        lua_pushnil(L);
        return;
    }
    lua_pushcfunction(L, GetTableField);
    lua_pushvalue(L, tableIndex);
    lua_pushstring(L, key);
    if (LuaProtectedCall(L, 2, 1, 0) != LUA_OK) {
        // The error value is replaced by nil, so a failed lookup looks like a missing field.
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

bool GetNumber(lua_State* L, int tableIndex, const char* key, double& value)
{
    GetField(L, tableIndex, key);
    // The exact type is tested, so a numeric string such as "5" does not count as a number.
    const bool isNumber = lua_type(L, -1) == LUA_TNUMBER;
    if (isNumber)
        value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return isNumber;
}

int GetInt(lua_State* L, int tableIndex, const char* key, int def)
{
    double value = 0.0;
    if (!GetNumber(L, tableIndex, key, value))
        return def;
    return CfgNumberToInt(value);
}

float GetFloat(lua_State* L, int tableIndex, const char* key, float def)
{
    double value = 0.0;
    if (!GetNumber(L, tableIndex, key, value))
        return def;
    return static_cast<float>(value);
}

bool GetString(lua_State* L, int tableIndex, const char* key, Str& value)
{
    GetField(L, tableIndex, key);
    const bool isString = lua_type(L, -1) == LUA_TSTRING;
    if (isString)
        value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return isString;
}

// Takes each coordinate by position or else by name, so {1, 2, z = 3} gives (1, 2, 3). Unless all
// three are numbers, p stays unchanged.
bool ToPoint(lua_State* L, int index, Point3Vexo& p)
{
    index = lua_absindex(L, index);
    if (!lua_istable(L, index))
        return false;
    float v[3] = {0.0f, 0.0f, 0.0f};
    static const char* const names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(L, index, i + 1);
        if (lua_type(L, -1) != LUA_TNUMBER) {
            lua_pop(L, 1);
            lua_pushstring(L, names[i]);
            lua_rawget(L, index);
            if (lua_type(L, -1) != LUA_TNUMBER) {
                lua_pop(L, 1);
                return false;
            }
        }
        v[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    p = Point3Vexo(v[0], v[1], v[2]);
    return true;
}

void SetRawField(lua_State* L, int tableIndex, const char* key)
{
    tableIndex = lua_absindex(L, tableIndex);
    if (!lua_istable(L, tableIndex)) {
        // The value is popped here too, so the caller's stack ends the same either way.
        lua_pop(L, 1);
        return;
    }
    lua_pushstring(L, key);
    // lua_rawset expects the key below the value.
    lua_insert(L, -2);
    lua_rawset(L, tableIndex);
}

} // namespace worldscript
