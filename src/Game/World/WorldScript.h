#pragma once

// Reads of the world's script table shared by the world's sources.

#include <Utils/LuaInc.h>
#include <Utils/Point.h>
#include <Utils/Str.h>

namespace worldscript {

// Whether a script reference can hold a value (references of tables held
// weakly are negative too; only the two "no reference" values hold none).
inline bool HasRef(int ref)
{
    return ref != LUA_REFNIL && ref != LUA_NOREF;
}
// Pushes the value a script reference holds (nil for none).
void PushRef(lua_State* L, int ref);
// Pushes table[key] at tableIndex, metamethods included, in protected mode:
// a failing __index gives nil instead of unwinding native code.
void GetField(lua_State* L, int tableIndex, const char* key);
// The number at table[key]; false (value untouched) when it is not a number.
bool GetNumber(lua_State* L, int tableIndex, const char* key, double& value);
// Truncated towards zero and saturated; def when missing.
int GetInt(lua_State* L, int tableIndex, const char* key, int def);
float GetFloat(lua_State* L, int tableIndex, const char* key, float def);
// The string at table[key]; false when it is not a string.
bool GetString(lua_State* L, int tableIndex, const char* key, Str& value);
// A table {x, y, z} (or fields x, y, z) at the stack index into p.
bool ToPoint(lua_State* L, int index, Point3Vexo& p);
// Raw write of a field of the table at tableIndex to the value on top (popped).
void SetRawField(lua_State* L, int tableIndex, const char* key);

} // namespace worldscript
