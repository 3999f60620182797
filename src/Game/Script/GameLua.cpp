/*
 * Connects the game to Lua: it registers the script functions, publishes tags and enumerations as
 * globals, and checks the native handles that scripts pass back. A handle is a plain address, so
 * the push functions list it in a table of live objects, the check functions look it up there
 * before casting it, and GameLuaForget must remove it when the object goes away. GameInitLua has
 * to run before LockScriptGlobals, because afterwards new globals are refused. The argument
 * readers turn script values into C++ numbers without overflow, and InstanceGetTable answers field
 * lookups on instances.
 */
#include <Game/Script/GameLua.h>

#include "GameLuaBind.h"

#include <Game/World/GameObject.h>
#include <Game/Core/GameEnums.h>
#include <Utils/LuaReg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace gamelua {

// Filled at compile time, so it is ready before any constructor of a static object runs. Slots
// after the last entry are zero and leave room for more functions up to the capacity.
constinit luaL_Reg funcTable[luaFuncTableCapacity] = {
    {"isstatic", isstatic},
    {"InstanceGetTable", InstanceGetTable},
    {"LoadModel", LoadModel},
    {"LoadTexture", LoadTexture},
    {"LoadSound", LoadSound},
    {"quit", Quit},
    {"Time", GameGetTime},
    {"GameType", GameGetGameType},
    {"IncScore", IncScore},
    {"DecScore", DecScore},
    {"IncKills", IncKills},
    {"DecKills", DecKills},
    {"IncDeaths", IncDeaths},
    {"DecDeaths", DecDeaths},
    {"ScoreUpdate", ScoreUpdate},
    {"SetSlot", SetSlot},
    {"SetActiveSlot", SetActiveSlot},
    {"SetMessage", SetMessage},
    {"SetFlash", SetFlash},
    {"WorldNew", WorldNew},
    {"WorldDelete", WorldDelete},
    {"WorldNumObjects", WorldNumObjects},
    {"WorldGetObj", WorldGetObj},
    {"WorldAddObject", WorldAddObject},
    {"WorldDiesObject", WorldDiesObject},
    {"WorldFindObject", WorldFindObject},
    {"WorldGetStrWorldFile", WorldGetStrWorldFile},
    {"WorldLoad", WorldLoad},
    {"WorldInitSectors", WorldInitSectors},
    {"WorldSetMtlLib", WorldSetMtlLib},
    {"GameObjectNew", GameObjectNew},
    {"GameObjectDelete", GameObjectDelete},
    {"GameObjectGetIndex", GameObjectGetIndex},
    {"GameObjectGetName", GameObjectGetName},
    {"GameObjectSetName", GameObjectSetName},
    {"GameObjectGetTeam", GameObjectGetTeam},
    {"GameObjectGetTargetFlag", GameObjectGetTargetFlag},
    {"GameObjectSetTargetFlag", GameObjectSetTargetFlag},
    {"GameObjectGetVisible", GameObjectGetVisible},
    {"GameObjectSetVisible", GameObjectSetVisible},
    {"GameObjectGetMoves", GameObjectGetMoves},
    {"GameObjectSetMoves", GameObjectSetMoves},
    {"GameObjectGetRotates", GameObjectGetRotates},
    {"GameObjectSetRotates", GameObjectSetRotates},
    {"GameObjectGetCollideHits", GameObjectGetCollideHits},
    {"GameObjectSetCollideHits", GameObjectSetCollideHits},
    {"GameObjectGetCollideIsHit", GameObjectGetCollideIsHit},
    {"GameObjectSetCollideIsHit", GameObjectSetCollideIsHit},
    {"GameObjectGetNetUpdate", GameObjectGetNetUpdate},
    {"GameObjectSetNetUpdate", GameObjectSetNetUpdate},
    {"GameObjectGetColliderType", GameObjectGetColliderType},
    {"GameObjectSetColliderType", GameObjectSetColliderType},
    {"GameObjectSetParent", GameObjectSetParent},
    {"GameObjectSetXForm", GameObjectSetXForm},
    {"GameObjectSetLight", GameObjectSetLight},
    {"GameObjectSetMaterial", GameObjectSetMaterial},
    {"GameObjectLoadModel", GameObjectLoadModel},
    {"GameObjectGetModelPtr", GameObjectGetModelPtr},
    {"GameObjectLoadTexture", GameObjectLoadTexture},
    {"GameObjectLoadSound", GameObjectLoadSound},
    {"GameObjectSoundPlay", GameObjectSoundPlay},
    {"GameObjectSoundStop", GameObjectSoundStop},
    {"GameObjectGetHealth", GameObjectGetHealth},
    {"GameObjectSetHealth", GameObjectSetHealth},
    {"GameObjectGetnParticles", GameObjectGetnParticles},
    {"GameObjectSetnParticles", GameObjectSetnParticles},
    {"GameObjectSetParticleParams", GameObjectSetParticleParams},
    {"GameObjectSetV", GameObjectSetV},
    {"GameObjectSetVR", GameObjectSetVR},
    {"GameObjectSetA", GameObjectSetA},
    {"GameObjectSetAR", GameObjectSetAR},
    {"GameObjectSetVForward", GameObjectSetVForward},
    {"GameObjectSetAForward", GameObjectSetAForward},
    {"GameObjectCheckSpace", GameObjectCheckSpace},
    {"GameObjectLineOfSight", GameObjectLineOfSight},
    {"GameObjectDistance", GameObjectDistance},
    {"GameObjectDistanceSquared", GameObjectDistanceSquared},
    {"GameObjectGetNearObjects", GameObjectGetNearObjects},
    {"GameObjectGetCenter", GameObjectGetCenter},
    {"GameObjectGetAnglesTo", GameObjectGetAnglesTo},
    {"TurnToDir", TurnToDir},
    {"Event", RegisterLuaEvent},
    {"DelEvent", UnregisterLuaEvent},
    {"SetEventOnce", SetEventOnce},
    {"BillboardXFormNew", BillboardXFormNew},
    {"LineBillboardXFormNew", LineBillboardXFormNew},
    {"BitAnd", BitAnd},
    {"BitOr", BitOr},
    {"BitXor", BitXor},
    {"BitNot", BitNot},
    {"GetTeamFromType", GetTeamFromType},
    {"GetTeamByNumber", GetTeamByNumber},
    {"GetNotMask", GetNotMask},
};

// Counted from the table at the first call. It returns a reference, so a function added to the
// table can be counted by raising it; GameInitLua and GetGameLuaFuncCount read the same number.
int& FuncCount()
{
    static int count = GetLuaFuncTableSize(funcTable);
    return count;
}

} // namespace gamelua

using namespace gamelua;

namespace {

// The order must follow the values of GameTag, which TagName uses as an index without a range
// check. Each string is both the metatable's registry key and the name of the global that
// GameInitLua sets.
const char* const tagNames[] = {"tagClass", "tagInstance", "tagCMemberVar", "tagEnum"};

const char* TagName(GameTag tag)
{
    return tagNames[static_cast<int>(tag)];
}

struct LiveEntry {
    GameLuaKind kind = GameLuaKind::None;
    World* world = nullptr; // objects: the world WorldAddObject gave them to
};

// Never destroyed, so that owners freeing objects during static destruction
// can still take them out.
std::unordered_map<const void*, LiveEntry>& LiveObjects()
{
    static auto* objects = new std::unordered_map<const void*, LiveEntry>();
    return *objects;
}

// The pointer stays good while other objects are added, since an unordered_map does not move its
// elements, but not after this object is forgotten.
const LiveEntry* FindEntry(const void* object)
{
    auto& objects = LiveObjects();
    auto it = objects.find(object);
    return it == objects.end() ? nullptr : &it->second;
}

// The address a handle argument holds: a light userdata, or an instance
// table's raw `cptr`.
void* HandleAddress(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TTABLE) {
        // Made absolute because the push below would shift what a negative index refers to.
        index = lua_absindex(L, index);
        lua_pushliteral(L, "cptr");
        // Raw, so that a table without cptr gives nil instead of starting an __index lookup
        // through its class.
        lua_rawget(L, index);
        void* p = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
        lua_pop(L, 1);
        return p;
    }
    return lua_type(L, index) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, index) : nullptr;
}

// The address is used as a key and not followed, so an outdated handle can be tested without
// touching freed memory. An address listed under the other kind is refused as well.
void* ListedAddress(lua_State* L, int index, GameLuaKind kind)
{
    void* p = HandleAddress(L, index);
    const LiveEntry* entry = p ? FindEntry(p) : nullptr;
    return entry && entry->kind == kind ? p : nullptr;
}

// Words what the script really passed, for the error text. In the default case the string lives on
// the Lua stack, so the caller must use it before popping.
const char* Describe(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNONE:
        return "no value";
    case LUA_TNIL:
        return "nil";
    case LUA_TTABLE:
    case LUA_TLIGHTUSERDATA: {
        void* p = HandleAddress(L, index);
        if (!p)
            return lua_type(L, index) == LUA_TTABLE ? "a table without a native object" : "a null userdata";
        const LiveEntry* entry = FindEntry(p);
        if (!entry)
            return "an unknown or deleted object";
        return entry->kind == GameLuaKind::World ? "a world" : "a game object";
    }
    default:
        return lua_pushfstring(L, "a %s", luaL_typename(L, index));
    }
}

[[noreturn]] void ExpectError(lua_State* L, const char* function, int index, const char* expected)
{
    const char* got = Describe(L, index);
    ArgError(L, function, index, lua_pushfstring(L, "expected %s, got %s", expected, got));
}

// The two messages of the globals lock. The name is cut so that the message
// fits its buffer whatever a script used as a key.
[[noreturn]] void RaiseLockError(lua_State* L, const char* format, int keyIndex)
{
    // lua_tostring changes a number key on the stack into a string, so keys that are not strings
    // are named by their type instead.
    const char* name =
        lua_type(L, keyIndex) == LUA_TSTRING ? lua_tostring(L, keyIndex) : luaL_typename(L, keyIndex);
    // The longer of the two formats has 42 characters before the name; with 120 for the name and
    // the closing zero that is 163 bytes.
    char message[200];
    std::snprintf(message, sizeof message, format, name);
    // Level 1 is the code that touched the global, so the message begins with the script's own
    // position.
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    lua_error(L);
    // Not reached, as lua_error does not return; its declaration does not tell the compiler so,
    // and the function promises it.
    std::abort();
}

// Lua calls __newindex for keys that are absent from the table, so scripts can still assign to
// globals that exist.
int LockedNewIndex(lua_State* L)
{
    RaiseLockError(L, "attempt to write into a global var: %.120s", 2);
}

// Lua calls __index after its own raw lookup found nothing, so an ordinary read of a missing
// global ends in the error. A script can test for one with rawget.
int LockedIndex(lua_State* L)
{
    lua_pushvalue(L, 2);
    if (lua_rawget(L, 1) != LUA_TNIL)
        return 1;
    RaiseLockError(L, "attempt to read an unexisting global var: %.120s", 2);
}

// Publishes each enumeration member three ways. A member A with value 3 becomes the global A = 3,
// the field table.A = 3 and the reverse entry table[3] = "A". If two members share a value, the
// later name takes the reverse entry.
void PublishEnumerations(lua_State* L, int globals)
{
    for (const GameEnumMember& m : GetEventTypeMembers()) {
        lua_pushinteger(L, static_cast<lua_Integer>(m.value));
        lua_setfield(L, globals, m.name); // raw: the globals table has no metatable yet
    }
    for (const GameEnumTable& e : GetGameEnumTables()) {
        lua_newtable(L);
        const int table = lua_gettop(L);
        GameLuaPushTag(L, GameTag::Enum);
        lua_setmetatable(L, table);
        // lua_setfield pops the value it stores, so a copy is stored and the table stays for the
        // loop below.
        lua_pushvalue(L, table);
        lua_setfield(L, globals, e.scriptName);
        for (const GameEnumMember& m : e.members) {
            lua_pushinteger(L, static_cast<lua_Integer>(m.value));
            lua_setfield(L, globals, m.name);
            lua_pushinteger(L, static_cast<lua_Integer>(m.value));
            lua_setfield(L, table, m.name);
            lua_pushstring(L, m.name);
            lua_rawseti(L, table, static_cast<lua_Integer>(m.value));
        }
        lua_pop(L, 1);
    }
}

int32_t Signed32(uint32_t bits)
{
    return static_cast<int32_t>(bits);
}

// Scripts see bit sets as signed 32-bit numbers: with all bits set the result is -1. ArgBits turns
// -1 back into the same bits, so results can be passed on to other bit functions.
int PushBits(lua_State* L, uint32_t bits)
{
    lua_pushinteger(L, Signed32(bits));
    return 1;
}

// Shifts of 32 or more (or negative) give 0 rather than undefined results.
uint32_t ShiftLeft(uint32_t value, int64_t count)
{
    return count < 0 || count > 31 ? 0u : value << count;
}

// Pushes the class table named by the `class` field of the instance at
// index (raw reads); false when the field is not a string or names no table.
bool PushInstanceClass(lua_State* L, int instance)
{
    // The index must be absolute, as values are pushed before it is used. On failure the pushed
    // values stay on the stack; InstanceGetTable returns no results then, so Lua drops them.
    lua_pushliteral(L, "class");
    lua_rawget(L, instance);
    if (lua_type(L, -1) != LUA_TSTRING)
        return false;
    PushGlobals(L);
    // Moves the globals table below the class name, so that the name is on top as the key for the
    // lookup.
    lua_insert(L, -2);
    // A raw read, because with locked globals an unknown class name would otherwise raise an
    // error.
    return lua_rawget(L, -2) == LUA_TTABLE;
}

} // namespace

namespace gamelua {

// Converting a double outside float's range is undefined, so large values and infinities stop at
// the largest float: 1e300 becomes about 3.4e38. NaN gives 0, and so does an argument that is not
// a number.
float ArgFloat(lua_State* L, int index)
{
    const lua_Number d = lua_tonumber(L, index);
    if (std::isnan(d))
        return 0.0f;
    if (d > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::max();
    if (d < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::max();
    return static_cast<float>(d);
}

// Lua integers are taken directly, because a double cannot hold each value above 2^53. Other
// numbers lose their fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
int64_t ArgInt64(lua_State* L, int index)
{
    if (lua_isinteger(L, index))
        return lua_tointeger(L, index);
    const lua_Number d = lua_tonumber(L, index);
    if (std::isnan(d))
        return 0;
    // The limit lies a little below 2^63, about 9.223e18, so the cast at the end cannot overflow.
    if (d >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Accepts bit sets written signed or unsigned: -1 and 4294967295 both give 0xFFFFFFFF. Values
// outside both ranges are held at the nearest end and do not wrap round.
uint32_t ArgBits(lua_State* L, int index)
{
    const int64_t v = ArgInt64(L, index);
    if (v < INT32_MIN)
        return static_cast<uint32_t>(INT32_MIN);
    if (v > static_cast<int64_t>(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// Unlike in Lua's own conditions, the number 0 counts as false here. So do nil and strings that
// are not numbers, which convert to 0.
bool ArgFlag(lua_State* L, int index)
{
    if (lua_isboolean(L, index))
        return lua_toboolean(L, index);
    return lua_tonumber(L, index) != 0.0;
}

float TableFloat(lua_State* L, int index, int i)
{
    if (!lua_istable(L, index))
        return 0.0f;
    index = lua_absindex(L, index);
    // Not a raw read, so a metatable on the script's table can supply the component.
    lua_geti(L, index, i);
    const float v = ArgFloat(L, -1);
    lua_pop(L, 1);
    return v;
}

// Missing components become 0, as does the whole vector when the argument is no table: {1, 2}
// gives (1, 2, 0).
Point3Vexo ArgVector(lua_State* L, int index)
{
    return Point3Vexo(TableFloat(L, index, 1), TableFloat(L, index, 2), TableFloat(L, index, 3));
}

// Takes real strings only; a number gives null and is not converted in place. The text belongs to
// Lua and must not be kept after the value leaves the stack.
const char* ArgString(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

void PushVector(lua_State* L, const Point3Vexo& v)
{
    lua_createtable(L, 3, 0);
    lua_pushnumber(L, v.x);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, v.y);
    lua_rawseti(L, -2, 2);
    lua_pushnumber(L, v.z);
    lua_rawseti(L, -2, 3);
}

// Does not return, and callers rely on that: GameLuaCheckWorld goes on as if its pointer were
// valid. If Lua is built as C, the error jumps out without running destructors, so callers should
// hold no object that needs one.
void ArgError(lua_State* L, const char* function, int index, const char* what)
{
    luaL_error(L, "%s(): argument %d: %s", function, index, what);
    std::abort();
}

void CallError(lua_State* L, const char* function, const char* what)
{
    luaL_error(L, "%s(): %s", function, what);
    std::abort();
}

// Takes the globals table from the registry, which works the same whether or not the globals are
// locked.
void PushGlobals(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
}

World* WorldOf(const GameObject* o)
{
    const LiveEntry* entry = FindEntry(o);
    if (!entry || entry->kind != GameLuaKind::Object || !entry->world)
        return nullptr;
    // The object's entry may still hold the address of a world that has since been forgotten, so
    // the world is looked up too and null is returned if it is gone.
    const LiveEntry* worldEntry = FindEntry(entry->world);
    return worldEntry && worldEntry->kind == GameLuaKind::World ? entry->world : nullptr;
}

// Does nothing for an object that is not listed, so the object has to be tracked first. A null
// world clears the link.
void SetWorldOf(const GameObject* o, World* w)
{
    auto& objects = LiveObjects();
    auto it = objects.find(o);
    if (it != objects.end() && it->second.kind == GameLuaKind::Object)
        it->second.world = w;
}

// isstatic(name)
int isstatic(lua_State* L)
{
    GAMELUA_PROFILE("isstatic");
    const char* name = ArgString(L, 1);
    // Answers 1 or nil and not 1 or 0, because 0 counts as true in Lua.
    if (name && name[0] == '_')
        lua_pushinteger(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

// InstanceGetTable(instance, key): the instance's __index. Plain fields live
// raw in the instance; methods, member descriptors and statics live in the
// class table named by the instance's `class` (whose own lookup may follow
// the class system's inheritance).
int InstanceGetTable(lua_State* L)
{
    GAMELUA_PROFILE("InstanceGetTable");
    if (!lua_istable(L, 1))
        return 0;
    lua_settop(L, 2);
    const char* key = ArgString(L, 2);
    // A key that begins with an underscore is static: it is read raw from the class, even if the
    // instance has a field of that name.
    const bool isStatic = key && key[0] == '_';

    lua_pushvalue(L, 2);
    if (lua_rawget(L, 1) == LUA_TNIL && !isStatic) {
        lua_pop(L, 1);
        // Not raw in the instance: ask its class.
        if (!PushInstanceClass(L, 1))
            return 0;
        lua_pushvalue(L, 2);
        // Not raw, unlike the static case below, so the class's own __index can search further.
        lua_gettable(L, -2);
    } else if (isStatic) {
        lua_pop(L, 1);
        if (!PushInstanceClass(L, 1))
            return 0;
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        return 1;
    }

    const int v = lua_gettop(L);
    // An ordinary value is returned as it is. A table tagged as a member descriptor is resolved
    // instead: its get function is called with the instance's cptr, or, without one, its def value
    // is returned.
    if (!GameLuaHasTag(L, v, GameTag::CMemberVar))
        return 1;
    lua_pushliteral(L, "get");
    if (lua_rawget(L, v) == LUA_TFUNCTION) {
        lua_pushliteral(L, "cptr");
        lua_rawget(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pushliteral(L, "def");
    lua_rawget(L, v);
    return 1;
}

// BitAnd(a, b)
int BitAnd(lua_State* L)
{
    GAMELUA_PROFILE("BitAnd");
    return PushBits(L, ArgBits(L, 1) & ArgBits(L, 2));
}

// BitOr(a, b)
int BitOr(lua_State* L)
{
    GAMELUA_PROFILE("BitOr");
    return PushBits(L, ArgBits(L, 1) | ArgBits(L, 2));
}

// BitXor(a, b)
int BitXor(lua_State* L)
{
    GAMELUA_PROFILE("BitXor");
    return PushBits(L, ArgBits(L, 1) ^ ArgBits(L, 2));
}

// BitNot(a)
int BitNot(lua_State* L)
{
    GAMELUA_PROFILE("BitNot");
    // BitNot(5) gives -6, and BitNot(0) gives -1.
    return PushBits(L, ~ArgBits(L, 1));
}

// GetTeamFromType(type)
int GetTeamFromType(lua_State* L)
{
    GAMELUA_PROFILE("GetTeamFromType");
    return PushBits(L, ArgBits(L, 1) & ObjType_AnyTeam);
}

// GetTeamByNumber(k): team k's bit.
int GetTeamByNumber(lua_State* L)
{
    GAMELUA_PROFILE("GetTeamByNumber");
    // Team 1 gives 2, team 2 gives 4, and team 31 gives the top bit, which a script sees as
    // -2147483648. Team numbers below 1 or above 31 give 0.
    return PushBits(L, ShiftLeft(2u, ArgInt64(L, 1) - 1));
}

// GetNotMask(n): every bit but bit n.
int GetNotMask(lua_State* L)
{
    GAMELUA_PROFILE("GetNotMask");
    // GetNotMask(0) gives -2. For a bit number outside 0 to 31 there is nothing to clear, so the
    // result is -1.
    return PushBits(L, ~ShiftLeft(1u, ArgInt64(L, 1)));
}

} // namespace gamelua

void GameInitLua()
{
    if (lua_State* L = GetLuaState())
        GameInitLua(L);
}

void GameInitLua(lua_State* L)
{
    // Makes sure of the stack slots needed here and in PublishEnumerations before anything is
    // registered.
    if (!L || !lua_checkstack(L, 8))
        return;
    LuaOpenLib(L, funcTable, FuncCount());
    LuaStackBlock block(L);
    PushGlobals(L);
    const int globals = lua_gettop(L);
    // Makes the tag metatables visible to scripts under the names that GameLuaHasTag checks by, so
    // scripts can put them on their own tables.
    for (GameTag tag : {GameTag::Class, GameTag::Instance, GameTag::CMemberVar, GameTag::Enum}) {
        GameLuaPushTag(L, tag);
        lua_setfield(L, globals, TagName(tag));
    }
    PublishEnumerations(L, globals);
}

void LockScriptGlobals(bool unlock)
{
    if (lua_State* L = GetLuaState())
        LockScriptGlobals(L, unlock);
}

// Locking twice does no harm, as the second metatable replaces the first. Unlocking removes the
// globals' metatable altogether, whoever set it.
void LockScriptGlobals(lua_State* L, bool unlock)
{
    if (!L)
        return;
    LuaStackBlock block(L);
    PushGlobals(L);
    if (unlock) {
        lua_pushnil(L);
        lua_setmetatable(L, -2);
        return;
    }
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, LockedNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, LockedIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
}

// luaL_newmetatable creates the table at the first call and pushes the same one from the registry
// later, so a tag keeps one identity in a Lua state.
void GameLuaPushTag(lua_State* L, GameTag tag)
{
    luaL_newmetatable(L, TagName(tag));
}

bool GameLuaHasTag(lua_State* L, int index, GameTag tag)
{
    // lua_getmetatable pushes nothing when there is no metatable, so this return leaves the stack
    // balanced.
    if (!lua_istable(L, index) || !lua_getmetatable(L, index))
        return false;
    luaL_getmetatable(L, TagName(tag));
    // Compares identity, not content: a copy of the tag's metatable does not count.
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

const luaL_Reg* GetGameLuaFuncTable()
{
    return funcTable;
}

int GetGameLuaFuncCount()
{
    return FuncCount();
}

// Can be called again for a listed object, and the push functions do so each time. The same kind
// keeps the entry and with it the object's world; another kind starts a fresh entry without a
// world.
void GameLuaTrack(const void* object, GameLuaKind kind)
{
    if (!object || kind == GameLuaKind::None)
        return;
    LiveEntry& entry = LiveObjects()[object];
    if (entry.kind != kind)
        entry = LiveEntry{kind, nullptr};
}

// To be called before the memory can be used for something else, or an old handle would still pass
// the checks. Forgetting an address that is not listed does nothing.
void GameLuaForget(const void* object)
{
    LiveObjects().erase(object);
}

GameLuaKind GameLuaKindOf(const void* object)
{
    const LiveEntry* entry = FindEntry(object);
    return entry ? entry->kind : GameLuaKind::None;
}

void GameLuaPushWorld(lua_State* L, World* w)
{
    if (!w) {
        lua_pushnil(L);
        return;
    }
    GameLuaTrack(w, GameLuaKind::World);
    lua_pushlightuserdata(L, w);
}

// The light userdata does not own the object: Lua's collector neither frees it nor keeps it alive.
void GameLuaPushObject(lua_State* L, GameObject* o)
{
    if (!o) {
        lua_pushnil(L);
        return;
    }
    GameLuaTrack(o, GameLuaKind::Object);
    lua_pushlightuserdata(L, o);
}

World* GameLuaToWorld(lua_State* L, int index)
{
    return static_cast<World*>(ListedAddress(L, index, GameLuaKind::World));
}

// The cast back from void* must name the type that was pushed, so GameLuaPushObject takes a
// GameObject* and not a pointer to some other class.
GameObject* GameLuaToObject(lua_State* L, int index)
{
    return static_cast<GameObject*>(ListedAddress(L, index, GameLuaKind::Object));
}

// Either returns a listed world or leaves through a Lua error that names the calling function and
// the argument, so callers need no null test.
World* GameLuaCheckWorld(lua_State* L, int index, const char* function)
{
    World* w = GameLuaToWorld(L, index);
    if (!w)
        ExpectError(L, function, index, "a world");
    return w;
}

GameObject* GameLuaCheckObject(lua_State* L, int index, const char* function)
{
    GameObject* o = GameLuaToObject(L, index);
    if (!o)
        ExpectError(L, function, index, "a game object");
    return o;
}

// Pushes the script's instance table through its stored reference, where GameLuaPushObject pushes
// the bare address. The object is not listed by this call.
void GameLuaPushInstance(lua_State* L, const GameObject* o)
{
    if (o)
        GameLuaPushRef(L, o->GetLuaRef());
    else
        lua_pushnil(L);
}

// One set of counters for the whole program, shared by all Lua states; callers change it through
// the reference.
GameLuaStats& GameLuaGetStats()
{
    static GameLuaStats stats;
    return stats;
}
