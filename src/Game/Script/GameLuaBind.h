#pragma once

// Shared pieces of the game's script bindings (GameLua*.cpp); not part of the
// library's interface.

#include <Game/Script/GameLua.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/Point.h>
#include <Utils/Profiler.h>

#include <cstdint>
#include <limits>

namespace gamelua {

// The registration table: the entries listed at compile time (constant
// initialised, so they are in place before any static initialiser runs), then
// the motion functions and member accessors appended with LuaRegister.
extern luaL_Reg funcTable[luaFuncTableCapacity];
// Entries in use; counted from the table on first use, so that appenders see
// the compile-time entries.
int& FuncCount();

// Brackets a bound function for the profiler's script category.
#define GAMELUA_PROFILE(name) ProfileScope gameLuaProfile_((PROFILE_SCRIPT), "Game/GameLua", __LINE__, (name))

// Numbers from scripts: a missing or non-numeric argument reads as 0.
float ArgFloat(lua_State* L, int index);
// Truncated toward zero and saturated into int64; NaN reads as 0.
int64_t ArgInt64(lua_State* L, int index);
// Truncated toward zero and saturated into T's range.
template <typename T> T ArgInt(lua_State* L, int index)
{
    const int64_t v = ArgInt64(L, index);
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()) && v > 0)
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}
// A 32-bit bit pattern: values from -2^31 to 2^32-1 keep their low 32 bits
// (so -1 is every bit), values outside saturate.
uint32_t ArgBits(lua_State* L, int index);
// Flags and switches: any non-zero number (or true) is on.
bool ArgFlag(lua_State* L, int index);
// Entry i (1-based) of the table at index as a float; 0 when absent.
float TableFloat(lua_State* L, int index, int i);
Point3Vexo ArgVector(lua_State* L, int index);
// A string argument, or null when it is not a string (numbers are not
// converted).
const char* ArgString(lua_State* L, int index);

// A new table {x, y, z} on the stack.
void PushVector(lua_State* L, const Point3Vexo& v);

// Raises "<function>(): argument <index>: <what>" (never returns).
[[noreturn]] void ArgError(lua_State* L, const char* function, int index, const char* what);
// Raises "<function>(): <what>" (never returns).
[[noreturn]] void CallError(lua_State* L, const char* function, const char* what);

// Pushes the raw globals table.
void PushGlobals(lua_State* L);

// The world an object was added to by WorldAddObject, while both are live.
World* WorldOf(const GameObject* o);
void SetWorldOf(const GameObject* o, World* w);

// Entries listed at compile time, defined in the family files.
int isstatic(lua_State* L);
int InstanceGetTable(lua_State* L);
int LoadModel(lua_State* L);
int LoadTexture(lua_State* L);
int LoadSound(lua_State* L);
int Quit(lua_State* L);
int GameGetTime(lua_State* L);
int GameGetGameType(lua_State* L);
int IncScore(lua_State* L);
int DecScore(lua_State* L);
int IncKills(lua_State* L);
int DecKills(lua_State* L);
int IncDeaths(lua_State* L);
int DecDeaths(lua_State* L);
int ScoreUpdate(lua_State* L);
int SetSlot(lua_State* L);
int SetActiveSlot(lua_State* L);
int SetMessage(lua_State* L);
int SetFlash(lua_State* L);
int SetMessageText(lua_State* L);
int SetBanner(lua_State* L);
int SetObjective(lua_State* L);
int WorldNew(lua_State* L);
int WorldDelete(lua_State* L);
int WorldNumObjects(lua_State* L);
int WorldGetObj(lua_State* L);
int WorldAddObject(lua_State* L);
int WorldDiesObject(lua_State* L);
int WorldFindObject(lua_State* L);
int WorldGetStrWorldFile(lua_State* L);
int WorldLoad(lua_State* L);
int WorldInitSectors(lua_State* L);
int WorldSetMtlLib(lua_State* L);
int GameObjectNew(lua_State* L);
int GameObjectDelete(lua_State* L);
int GameObjectGetIndex(lua_State* L);
int GameObjectGetName(lua_State* L);
int GameObjectSetName(lua_State* L);
int GameObjectGetTeam(lua_State* L);
int GameObjectGetTargetFlag(lua_State* L);
int GameObjectSetTargetFlag(lua_State* L);
int GameObjectGetVisible(lua_State* L);
int GameObjectSetVisible(lua_State* L);
int GameObjectGetMoves(lua_State* L);
int GameObjectSetMoves(lua_State* L);
int GameObjectGetRotates(lua_State* L);
int GameObjectSetRotates(lua_State* L);
int GameObjectGetCollideHits(lua_State* L);
int GameObjectSetCollideHits(lua_State* L);
int GameObjectGetCollideIsHit(lua_State* L);
int GameObjectSetCollideIsHit(lua_State* L);
int GameObjectGetNetUpdate(lua_State* L);
int GameObjectSetNetUpdate(lua_State* L);
int GameObjectGetColliderType(lua_State* L);
int GameObjectSetColliderType(lua_State* L);
int GameObjectSetParent(lua_State* L);
int GameObjectSetXForm(lua_State* L);
int GameObjectSetLight(lua_State* L);
int GameObjectSetMaterial(lua_State* L);
int GameObjectLoadModel(lua_State* L);
int GameObjectGetModelPtr(lua_State* L);
int GameObjectLoadTexture(lua_State* L);
int GameObjectSetSkin(lua_State* L);
int GameObjectLoadSound(lua_State* L);
int GameObjectSoundPlay(lua_State* L);
int GameObjectSoundStop(lua_State* L);
int GameObjectGetHealth(lua_State* L);
int GameObjectSetHealth(lua_State* L);
int GameObjectGetnParticles(lua_State* L);
int GameObjectSetnParticles(lua_State* L);
int GameObjectSetParticleParams(lua_State* L);
int GameObjectSetV(lua_State* L);
int GameObjectSetVR(lua_State* L);
int GameObjectSetA(lua_State* L);
int GameObjectSetAR(lua_State* L);
int GameObjectSetVForward(lua_State* L);
int GameObjectSetAForward(lua_State* L);
int GameObjectCheckSpace(lua_State* L);
int GameObjectLineOfSight(lua_State* L);
int GameObjectDistance(lua_State* L);
int GameObjectDistanceSquared(lua_State* L);
int GameObjectGetNearObjects(lua_State* L);
int GameObjectGetCenter(lua_State* L);
int GameObjectGetAnglesTo(lua_State* L);
int TurnToDir(lua_State* L);
int RegisterLuaEvent(lua_State* L);
int UnregisterLuaEvent(lua_State* L);
int SetEventOnce(lua_State* L);
int BillboardXFormNew(lua_State* L);
int LineBillboardXFormNew(lua_State* L);
int BitAnd(lua_State* L);
int BitOr(lua_State* L);
int BitXor(lua_State* L);
int BitNot(lua_State* L);
int GetTeamFromType(lua_State* L);
int GetTeamByNumber(lua_State* L);
int GetNotMask(lua_State* L);

} // namespace gamelua
