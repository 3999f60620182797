#pragma once

// Shared pieces of the engine's script bindings (VexoLua*.cpp); not part of
// the library's interface.

#include <Vexo/VexoLua.h>
#include <Utils/LuaReg.h>
#include <Utils/Point.h>
#include <Utils/Profiler.h>

class XForm;

namespace vexolua {

// The registration table: the entries listed at compile time (constant
// initialised, so they are in place before any static initialiser runs), then
// the ones the binding files append with LuaRegister.
extern luaL_Reg funcTable[luaFuncTableCapacity];
// Entries in use; counted from the table on first use, so that appenders in
// any translation unit see the compile-time entries.
int& FuncCount();

// Brackets a bound function for the profiler's script category.
#define VEXOLUA_PROFILE(name) ProfileScope vexoLuaProfile_((PROFILE_SCRIPT), "Vexo/Vexo", __LINE__, (name))

// Numbers from scripts: a missing or non-numeric argument reads as 0; NaN,
// infinities and numbers beyond a float's range raise a script error
// ("bad argument #<index> to '<function>' (not a finite number)").
float ArgFloat(lua_State* L, int index);
// Truncated toward zero and saturated into int; NaN reads as 0.
int ArgInt(lua_State* L, int index);
// Entry i (1-based) of the table at `index` as a float; 0 when the entry is
// not a number or the argument is not a table; a script error as ArgFloat.
float TableFloat(lua_State* L, int index, int i);
// True when the argument is a table whose entry i is not nil.
bool TableHas(lua_State* L, int index, int i);
Point3Vexo ArgVector(lua_State* L, int index);

// A new table {x, y, z} or {x, y, z, w} on the stack.
void PushVector(lua_State* L, float x, float y, float z);
void PushVector(lua_State* L, float x, float y, float z, float w);

// Raises "<function>(): argument <index>: <what>" (never returns).
[[noreturn]] void ArgError(lua_State* L, const char* function, int index, const char* what);
// The ...Delete functions: refuses an object that native code owns.
void CheckDeletable(lua_State* L, const void* object, const char* function, int index);
// Before a transform is deleted: listed transforms hung below it or below a
// node of its tree lose their parent, listed billboards facing it face
// nothing, and it and its listed nodes are forgotten.
void ForgetTransform(XForm* x);
// Drops a deleted light from the state's userdata cache.
void DropLightHandle(lua_State* L, const LightVexo* light);
// Creates the tag `tagLight` (once per state) and leaves it on the stack.
void PushLightTag(lua_State* L);
// Lists an object that a ...New function made: it belongs to the scripts.
void TrackNew(const void* object, VexoLuaKind kind);

// Entries listed at compile time, defined in the family files.
int XFormNew(lua_State* L);
int HPRXFormNew(lua_State* L);
int XFormDelete(lua_State* L);
int XFormGetType(lua_State* L);
int XFormGetX(lua_State* L);
int XFormGetY(lua_State* L);
int XFormGetZ(lua_State* L);
int XFormGetRow(lua_State* L);
int HPRXFormGetAX(lua_State* L);
int HPRXFormGetAY(lua_State* L);
int HPRXFormGetAZ(lua_State* L);
int LineBillboardXFormSetDir(lua_State* L);

int LightNew(lua_State* L);
int OmniLightNew(lua_State* L);
int SpotLightNew(lua_State* L);
int LightDelete(lua_State* L);
int LightGetColor(lua_State* L);
int LightSetColor(lua_State* L);
int LightSetDir(lua_State* L);
int LightGetDir(lua_State* L);
int OmniLightSetPos(lua_State* L);
int OmniLightGetPos(lua_State* L);
int OmniLightSetAtten(lua_State* L);
int OmniLightGetAtten(lua_State* L);
int SpotLightSetSpotDir(lua_State* L);
int SpotLightGetSpotDir(lua_State* L);

int MaterialNew(lua_State* L);
int MaterialDelete(lua_State* L);
int MaterialSetFlags(lua_State* L);
int MaterialGetAmbient(lua_State* L);
int MaterialGetDiffuse(lua_State* L);
int MaterialGetSpecular(lua_State* L);
int MaterialGetEmitted(lua_State* L);
int MaterialSetAmbient(lua_State* L);
int MaterialSetDiffuse(lua_State* L);
int MaterialSetSpecular(lua_State* L);
int MaterialSetEmitted(lua_State* L);
int ModelGetTexFileName(lua_State* L);

} // namespace vexolua
