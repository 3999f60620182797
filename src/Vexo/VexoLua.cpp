/*
 * Ties Lua values to native engine objects through a registry keyed by object address. The push
 * functions list an object and hand the script a handle: a bare address for transforms, models and
 * materials, a tagged userdata for lights. The To functions turn a value back into a pointer only
 * after the registry, or a scan of the model or material library, confirms it; the Check functions
 * raise a script error instead of returning null. Ownership flags in the registry decide what a
 * script may delete, so native code has to forget a listed object when it frees it. VexoInitLua
 * publishes the function table and constants into a state.
 */
#include <Vexo/VexoLua.h>

#include "VexoLuaBind.h"

#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/ParticleSys.h>
#include <Vexo/TexFormat.h>
#include <Vexo/XForm.h>
#include <Utils/LuaReg.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace vexolua {

// With constinit, the build fails if the table ever needs run-time initialisation, which static
// initialisers in other files rely on when they append to it. The slots after the last entry here
// start zeroed and are the room for those additions, so the capacity has to cover both groups.
constinit luaL_Reg funcTable[luaFuncTableCapacity] = {
    {"XFormNew", XFormNew},
    {"HPRXFormNew", HPRXFormNew},
    {"XFormDelete", XFormDelete},
    {"XFormGetType", XFormGetType},
    {"XFormGetX", XFormGetX},
    {"XFormGetY", XFormGetY},
    {"XFormGetZ", XFormGetZ},
    {"XFormGetRow", XFormGetRow},
    {"HPRXFormGetAX", HPRXFormGetAX},
    {"HPRXFormGetAY", HPRXFormGetAY},
    {"HPRXFormGetAZ", HPRXFormGetAZ},
    {"LineBillboardXFormSetDir", LineBillboardXFormSetDir},
    {"LightNew", LightNew},
    {"OmniLightNew", OmniLightNew},
    {"SpotLightNew", SpotLightNew},
    {"LightDelete", LightDelete},
    {"LightGetColor", LightGetColor},
    {"LightSetColor", LightSetColor},
    {"LightSetDir", LightSetDir},
    {"LightGetDir", LightGetDir},
    {"OmniLightSetPos", OmniLightSetPos},
    {"OmniLightGetPos", OmniLightGetPos},
    {"OmniLightSetAtten", OmniLightSetAtten},
    {"OmniLightGetAtten", OmniLightGetAtten},
    {"SpotLightSetSpotDir", SpotLightSetSpotDir},
    {"SpotLightGetSpotDir", SpotLightGetSpotDir},
    {"MaterialNew", MaterialNew},
    {"MaterialDelete", MaterialDelete},
    {"MaterialSetFlags", MaterialSetFlags},
    {"MaterialGetAmbient", MaterialGetAmbient},
    {"MaterialGetDiffuse", MaterialGetDiffuse},
    {"MaterialGetSpecular", MaterialGetSpecular},
    {"MaterialGetEmitted", MaterialGetEmitted},
    {"MaterialSetAmbient", MaterialSetAmbient},
    {"MaterialSetDiffuse", MaterialSetDiffuse},
    {"MaterialSetSpecular", MaterialSetSpecular},
    {"MaterialSetEmitted", MaterialSetEmitted},
    {"ModelGetTexFileName", ModelGetTexFileName},
};

int& FuncCount()
{
    // A function-local static is initialised on the first call, whichever translation unit makes
    // it. A namespace-scope counter could still be unset when another file's initialiser appends
    // its functions.
    static int count = GetLuaFuncTableSize(funcTable);
    return count;
}

} // namespace vexolua

using namespace vexolua;

namespace {

// Used both as the registry name of the light metatable and as the name of the global that exposes
// that metatable to scripts.
const char* const lightTagName = "tagLight";

// Registry key (its address) of the per-state table that maps a light's
// address to its userdata. Its values are weak: a light nobody holds gets a
// new userdata the next time it is pushed.
const char lightCacheKey = 0;

// What a light userdata holds. The serial ties the handle to one listing of
// the light, so a handle survives neither the light's deletion nor a new
// light at the same address.
struct LightHandle {
    LightVexo* light;
    uint64_t serial;
};

// The kind None marks an entry that operator[] has just created, which is how List tells a new
// listing from an existing one. Serial 0 is not handed out, since the counter is incremented
// before use.
struct LiveEntry {
    VexoLuaKind kind = VexoLuaKind::None;
    bool nativeOwned = false;
    uint64_t serial = 0;
};

// Never destroyed, so that owners freeing objects during static destruction
// can still take them out.
std::unordered_map<const void*, LiveEntry>& LiveObjects()
{
    static auto* objects = new std::unordered_map<const void*, LiveEntry>();
    return *objects;
}

// Shared by all kinds and all Lua states, and only counts up, so two listings at one address get
// different serials.
uint64_t nextSerial = 0;

// The pointer refers into the map: it stays good while other entries are added, but not once this
// entry is erased.
const LiveEntry* FindEntry(const void* object)
{
    auto& objects = LiveObjects();
    auto it = objects.find(object);
    return it == objects.end() ? nullptr : &it->second;
}

// Lists an object or returns its existing entry. An entry of the same kind keeps its owner and
// serial: a light that TrackNew listed as script-owned stays so when VexoLuaPushLight lists it
// again with nativeOwned true. A change of kind counts as a new listing, with a fresh serial that
// invalidates older light handles.
LiveEntry& List(const void* object, VexoLuaKind kind, bool nativeOwned)
{
    LiveEntry& entry = LiveObjects()[object];
    if (entry.kind != kind) {
        entry.kind = kind;
        entry.nativeOwned = nativeOwned;
        entry.serial = ++nextSerial;
    }
    return entry;
}

const char* KindName(VexoLuaKind kind)
{
    switch (kind) {
    case VexoLuaKind::Transform:
        return "a transform";
    case VexoLuaKind::Light:
        return "a light";
    case VexoLuaKind::Material:
        return "a material";
    case VexoLuaKind::Model:
        return "a model";
    case VexoLuaKind::None:
        break;
    }
    return "an unknown object";
}

// Compares addresses while walking the library and never dereferences p, so p may be any value a
// script supplied. The cost grows with the number of library files.
Model* LibraryModel(const void* p)
{
    for (int id = 0; id < modelLib.NumFiles(); ++id) {
        Model* m = dynamic_cast<Model*>(modelLib.GetObject(id));
        if (m && m == p)
            return m;
    }
    return nullptr;
}

// Materials that live as long as the process or belong to the material
// library; scripts may use them but never delete them.
MaterialVexo* LibraryMaterial(const void* p)
{
    if (p == &mtlDef)
        return &mtlDef;
    if (p == &mtlSpec)
        return &mtlSpec;
    // The null test matters because dynamic_cast yields null for an object of another type as well
    // as for an empty slot.
    for (int id = 0; id < mtlLib.NumFiles(); ++id) {
        MaterialVexo* m = dynamic_cast<MaterialVexo*>(mtlLib.GetObject(id));
        if (m && m == p)
            return m;
    }
    return nullptr;
}

// The listed object whose address a light userdata holds, if it is of that
// kind.
void* ListedAddress(lua_State* L, int index, VexoLuaKind kind)
{
    // lua_touserdata also returns the block address of a full userdata, so the type has to be
    // tested first.
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    void* p = lua_touserdata(L, index);
    const LiveEntry* entry = p ? FindEntry(p) : nullptr;
    return entry && entry->kind == kind ? p : nullptr;
}

// A userdata given the light tag by other means (the debug library) may hold
// anything: only its size is trusted before the registry confirms the light.
LightHandle* ToLightHandle(lua_State* L, int index)
{
    void* p = luaL_testudata(L, index, lightTagName);
    if (!p || lua_rawlen(L, index) < sizeof(LightHandle))
        return nullptr;
    return static_cast<LightHandle*>(p);
}

// Describes what a script passed instead of the expected object.
const char* Describe(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNONE:
        return "no value";
    case LUA_TNIL:
        return "nil";
    case LUA_TLIGHTUSERDATA: {
        void* p = lua_touserdata(L, index);
        if (!p)
            return "a null userdata";
        // Library objects are looked up before the registry because the push functions do not list
        // them; the registry alone would report them as unknown.
        if (LibraryModel(p))
            return "a model";
        if (LibraryMaterial(p))
            return "a material";
        const LiveEntry* entry = FindEntry(p);
        if (!entry)
            return "an unknown or deleted object";
        // Lights travel as tagged userdata, so a bare light address is not accepted as a light.
        // The separate wording avoids a message such as "expected a light, got a light".
        if (entry->kind == VexoLuaKind::Light)
            return "a light's address";
        return KindName(entry->kind);
    }
    case LUA_TUSERDATA: {
        LightHandle* h = ToLightHandle(L, index);
        if (!h)
            return "a foreign userdata";
        // The stored light pointer serves only as a map key here, because the light may already be
        // gone. A missing entry, another kind or another serial means the handle outlived its
        // light.
        const LiveEntry* entry = FindEntry(h->light);
        if (entry && entry->kind == VexoLuaKind::Light && entry->serial == h->serial)
            return "a light";
        return "a deleted light";
    }
    default:
        // The formatted string stays on the Lua stack, which keeps it alive until ExpectError has
        // built its message.
        return lua_pushfstring(L, "a %s", luaL_typename(L, index));
    }
}

// Calling LightSetDir(nil) ends here and raises "LightSetDir(): argument 1: expected a light, got
// nil".
[[noreturn]] void ExpectError(lua_State* L, const char* function, int index, const char* expected)
{
    const char* got = Describe(L, index);
    ArgError(L, function, index, lua_pushfstring(L, "expected %s, got %s", expected, got));
}

// Leaves exactly one value, the cache table, on the stack, creating it the first time a state
// needs it.
void PushCache(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &lightCacheKey) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    // The "__mode" value "v" makes the table's values weak. Strong values would keep every pushed
    // light userdata alive for the life of the state.
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    // lua_rawsetp pops the value it stores, so a copy is stored and the table itself remains for
    // the caller.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &lightCacheKey);
}

} // namespace

namespace vexolua {

namespace {

// A NaN or an infinity set from a script would spread through positions,
// collisions and the sector grid: it is a script error instead, as is a
// number beyond the range of a float.
float FiniteFloat(lua_State* L, int argument, lua_Number d)
{
    // The range test has to come before the cast, since converting a double outside float's range
    // is undefined. For example, 1e39 is finite as a double but exceeds FLT_MAX, about 3.4e38, and
    // is refused.
    if (!std::isfinite(d) || d > FLT_MAX || d < -FLT_MAX)
        luaL_argerror(L, argument, "not a finite number");
    return static_cast<float>(d);
}

} // namespace

float ArgFloat(lua_State* L, int index)
{
    return FiniteFloat(L, index, lua_tonumber(L, index));
}

int ArgInt(lua_State* L, int index)
{
    const lua_Number d = lua_tonumber(L, index);
    if (std::isnan(d))
        return 0;
    // Both limits are compared as doubles before the cast, because converting an out-of-range
    // double to int is undefined. So 1e12 gives INT_MAX, while -2.7 reaches the cast and gives -2.
    if (d >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (d <= static_cast<lua_Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(d);
}

float TableFloat(lua_State* L, int index, int i)
{
    if (!lua_istable(L, index))
        return 0.0f;
    // An absolute index is needed for the error text too: FiniteFloat reports it as the argument
    // number, and a negative index would name no argument.
    index = lua_absindex(L, index);
    // lua_geti honours an __index metamethod, so reading an entry can run script code or raise an
    // error.
    lua_geti(L, index, i);
    const lua_Number d = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return FiniteFloat(L, index, d);
}

bool TableHas(lua_State* L, int index, int i)
{
    if (!lua_istable(L, index))
        return false;
    index = lua_absindex(L, index);
    // Only nil counts as absent; false and 0 are present. ArgColor uses this to tell an omitted
    // alpha from an alpha of 0.
    const bool has = lua_geti(L, index, i) != LUA_TNIL;
    lua_pop(L, 1);
    return has;
}

// A missing or non-table argument gives (0, 0, 0), and {5} gives (5, 0, 0), since each absent
// entry reads as 0.
Point3Vexo ArgVector(lua_State* L, int index)
{
    return Point3Vexo(TableFloat(L, index, 1), TableFloat(L, index, 2), TableFloat(L, index, 3));
}

void PushVector(lua_State* L, float x, float y, float z)
{
    lua_createtable(L, 3, 0);
    lua_pushnumber(L, x);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, y);
    lua_rawseti(L, -2, 2);
    lua_pushnumber(L, z);
    lua_rawseti(L, -2, 3);
}

void PushVector(lua_State* L, float x, float y, float z, float w)
{
    // The three-component version leaves its table on top, so after the push of w the table is
    // again at -2.
    PushVector(L, x, y, z);
    lua_pushnumber(L, w);
    lua_rawseti(L, -2, 4);
}

void ArgError(lua_State* L, const char* function, int index, const char* what)
{
    luaL_error(L, "%s(): argument %d: %s", function, index, what);
    // luaL_error does not return; this keeps the compiler's view in line.
    std::abort();
}

void CheckDeletable(lua_State* L, const void* object, const char* function, int index)
{
    const LiveEntry* entry = FindEntry(object);
    // An unlisted object is refused as well. That covers the default and library materials, which
    // pass VexoLuaCheckMaterial without having an entry.
    if (!entry || entry->nativeOwned)
        ArgError(L, function, index, "the object belongs to the engine or the game and cannot be deleted");
}

// Must run while x and its tree still exist, because it asks the tree for node IDs. Outside the
// doomed set it also calls into every listed transform, so native code has to forget a transform
// it frees, or this loop would touch freed memory.
void ForgetTransform(XForm* x)
{
    const XFormTree* tree = x->GetSubXForms();
    // Doomed means x itself or a node for which x's tree gives an ID below kRootID. A null parent
    // or look-at target is not doomed.
    auto inDoomed = [&](const XForm* p) { return p && (p == x || (tree && tree->GetID(p) < Tree::kRootID)); };
    auto& objects = LiveObjects();
    for (auto it = objects.begin(); it != objects.end();) {
        // The cast is only pointer arithmetic at this point; the object is not used until its kind
        // is confirmed on the next line.
        auto* t = static_cast<XForm*>(const_cast<void*>(it->first));
        if (it->second.kind != VexoLuaKind::Transform || t == x) {
            ++it;
            continue;
        }
        if (inDoomed(t)) {
            // Erasing invalidates the iterator, so the loop continues from the one that erase
            // returns.
            it = objects.erase(it);
            continue;
        }
        if (inDoomed(t->GetParent()))
            t->SetParent(nullptr);
        if (auto* billboard = t->IsA(ID_BILLBOARDXFORM) ? dynamic_cast<BillboardXForm*>(t) : nullptr)
            if (inDoomed(billboard->GetLookat()))
                billboard->SetLookat(nullptr);
        ++it;
    }
    objects.erase(x);
}

// Assigning nil removes the cache entry. A script may still hold the userdata, but it stops
// resolving once VexoLuaForget has removed the registry entry, so LightDelete does both before
// freeing the light.
void DropLightHandle(lua_State* L, const LightVexo* light)
{
    LuaStackBlock block(L);
    PushCache(L);
    lua_pushnil(L);
    lua_rawsetp(L, -2, light);
}

void PushLightTag(lua_State* L)
{
    luaL_newmetatable(L, lightTagName);
}

void TrackNew(const void* object, VexoLuaKind kind)
{
    if (!object)
        return;
    // A new object at the address of one that was deleted without being
    // forgotten must not inherit its handles.
    LiveObjects().erase(object);
    // If the address was last listed with serial 5, the erase above forces a new entry with a
    // later serial, and handles carrying 5 fail the comparison in VexoLuaToLight.
    List(object, kind, false);
}

} // namespace vexolua

void VexoInitLua()
{
    if (lua_State* L = GetLuaState())
        VexoInitLua(L);
}

void VexoInitLua(lua_State* L)
{
    // Four slots cover the globals table plus a key and a value, with one to spare. Without a
    // state or the stack room, nothing is published.
    if (!L || !lua_checkstack(L, 4))
        return;
    LuaStackBlock block(L);
    // Globals are written raw so that a lock on the globals does not stop
    // the library from being published.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    // Recorded as an absolute index, so it still names the globals table while keys and values are
    // pushed above it.
    const int globals = lua_gettop(L);
    lua_pushstring(L, lightTagName);
    PushLightTag(L);
    lua_rawset(L, globals);

    // The count is read at this moment, so a function registered later is not part of what this
    // state receives. Static registration in the binding files has to be finished first.
    LuaOpenLib(L, funcTable, FuncCount());

    struct Constant {
        const char* name;
        lua_Integer value;
    };
    // The engine's own enumerants under their own names, so that scripts and
    // native code can never disagree on a value.
#define VEXO_CONSTANT(name)                                                                                  \
    {                                                                                                        \
#name, name                                                                                          \
    }
    // The macro turns one token into both the string and the value: VEXO_CONSTANT(TEXF_A4) becomes
    // {"TEXF_A4", TEXF_A4}. Entries whose script name differs from the native expression are
    // written out by hand.
    static const Constant constants[] = {
        {"RGBDEPTH_AUTO", 0},
        VEXO_CONSTANT(TEXF_AUTO),
        VEXO_CONSTANT(TEXF_A4),
        VEXO_CONSTANT(TEXF_A8),
        VEXO_CONSTANT(TEXF_A12),
        VEXO_CONSTANT(TEXF_A16),
        VEXO_CONSTANT(TEXF_L4),
        VEXO_CONSTANT(TEXF_L8),
        VEXO_CONSTANT(TEXF_L12),
        VEXO_CONSTANT(TEXF_L16),
        VEXO_CONSTANT(TEXF_LA4),
        VEXO_CONSTANT(TEXF_LA8),
        VEXO_CONSTANT(TEXF_LA12),
        VEXO_CONSTANT(TEXF_LA16),
        VEXO_CONSTANT(TEXF_I4),
        VEXO_CONSTANT(TEXF_I8),
        VEXO_CONSTANT(TEXF_I12),
        VEXO_CONSTANT(TEXF_I16),
        VEXO_CONSTANT(TEXF_R3G3B2),
        VEXO_CONSTANT(TEXF_RGB4),
        VEXO_CONSTANT(TEXF_RGB5),
        VEXO_CONSTANT(TEXF_RGB8),
        VEXO_CONSTANT(TEXF_RGB10),
        VEXO_CONSTANT(TEXF_RGB12),
        VEXO_CONSTANT(TEXF_RGB16),
        VEXO_CONSTANT(TEXF_RGB2A2),
        VEXO_CONSTANT(TEXF_RGB4A4),
        VEXO_CONSTANT(TEXF_RGB5A1),
        VEXO_CONSTANT(TEXF_RGB8A8),
        VEXO_CONSTANT(TEXF_RGB10A2),
        VEXO_CONSTANT(TEXF_RGB12A12),
        VEXO_CONSTANT(TEXF_RGB16A16),
        {"XFORMTYPE_BASE", ClassIDNumber(ID_XFORM)},
        {"XFORMTYPE_HPR", ClassIDNumber(ID_HPRXFORM)},
        {"XFORMTYPE_BILLBOARD", ClassIDNumber(ID_BILLBOARDXFORM)},
        {"XFORMTYPE_LINEBILLBOARD", ClassIDNumber(ID_LINEBILLBOARDXFORM)},
        {"LIGHT_DIRECT", ClassIDNumber(ID_LIGHT)},
        {"LIGHT_OMNI", ClassIDNumber(ID_OMNILIGHT)},
        {"LIGHT_SPOT", ClassIDNumber(ID_SPOTLIGHT)},
        VEXO_CONSTANT(PSYS_NONE),
        VEXO_CONSTANT(PSYS_EXPLODE),
        VEXO_CONSTANT(PSYS_SMOKE),
        VEXO_CONSTANT(PSYS_STARS),
        VEXO_CONSTANT(PSYS_EXPLOSION),
        VEXO_CONSTANT(PSYS_RAIL),
        VEXO_CONSTANT(PSYS_FIRE),
        VEXO_CONSTANT(PSYS_SETPOS),
        VEXO_CONSTANT(PSYS_SETVELO),
        VEXO_CONSTANT(PSYS_SETACCEL),
        VEXO_CONSTANT(PSYS_SETBIRTHRATE),
    };
#undef VEXO_CONSTANT
    for (const Constant& c : constants) {
        lua_pushstring(L, c.name);
        lua_pushinteger(L, c.value);
        lua_rawset(L, globals);
    }
}

const luaL_Reg* GetVexoLuaFuncTable()
{
    return funcTable;
}

int GetVexoLuaFuncCount()
{
    return FuncCount();
}

void VexoLuaTrack(const void* object, VexoLuaKind kind, bool scriptOwned)
{
    // List sets the owner only for a new listing, so the assignment is what changes it on an
    // existing one. The serial is kept, and handles already given to scripts go on working.
    if (object && kind != VexoLuaKind::None)
        List(object, kind, !scriptOwned).nativeOwned = !scriptOwned;
}

// Takes ownership away from the scripts: handles still resolve, but CheckDeletable now refuses the
// object. An unlisted object is not added, and the result is false.
bool VexoLuaMarkOwned(const void* object)
{
    auto& objects = LiveObjects();
    auto it = objects.find(object);
    if (it == objects.end())
        return false;
    it->second.nativeOwned = true;
    return true;
}

// Uses the address only as a key. After this, handles to the object no longer resolve through the
// registry; an address that was not listed is ignored.
void VexoLuaForget(const void* object)
{
    LiveObjects().erase(object);
}

bool VexoLuaIsNativeOwned(const void* object)
{
    const LiveEntry* entry = FindEntry(object);
    // False also covers objects that are not listed, so it does not prove that a script owns the
    // object.
    return entry && entry->nativeOwned;
}

VexoLuaKind VexoLuaKindOf(const void* object)
{
    const LiveEntry* entry = FindEntry(object);
    return entry ? entry->kind : VexoLuaKind::None;
}

void VexoLuaPushXForm(lua_State* L, XForm* x)
{
    if (!x) {
        lua_pushnil(L);
        return;
    }
    // A transform not yet listed is recorded as native-owned, so pushing it does not give scripts
    // the right to delete it.
    List(x, VexoLuaKind::Transform, true);
    lua_pushlightuserdata(L, x);
}

void VexoLuaPushModel(lua_State* L, Model* m)
{
    if (!m) {
        lua_pushnil(L);
        return;
    }
    // Library models are recognised by LibraryModel on each use, so they need no entry that would
    // have to be forgotten later.
    if (!LibraryModel(m))
        List(m, VexoLuaKind::Model, true);
    lua_pushlightuserdata(L, m);
}

void VexoLuaPushMaterial(lua_State* L, MaterialVexo* m)
{
    if (!m) {
        lua_pushnil(L);
        return;
    }
    if (!LibraryMaterial(m))
        List(m, VexoLuaKind::Material, true);
    lua_pushlightuserdata(L, m);
}

void VexoLuaPushLight(lua_State* L, LightVexo* l)
{
    if (!l) {
        lua_pushnil(L);
        return;
    }
    // Listing comes first because the serial is needed both to judge a cached userdata and to fill
    // a new one.
    const uint64_t serial = List(l, VexoLuaKind::Light, true).serial;
    PushCache(L);
    const int cache = lua_gettop(L);
    if (lua_rawgetp(L, cache, l) == LUA_TUSERDATA) {
        LightHandle* h = ToLightHandle(L, -1);
        // Reusing the userdata makes two pushes of one light compare equal in Lua and act as the
        // same table key. The serial test rejects a userdata left from an earlier light at this
        // address.
        if (h && h->light == l && h->serial == serial) {
            lua_remove(L, cache);
            return;
        }
    }
    // Drops whatever the lookup pushed, either nil or an outdated userdata.
    lua_pop(L, 1);
    auto* h = static_cast<LightHandle*>(lua_newuserdatauv(L, sizeof(LightHandle), 0));
    h->light = l;
    h->serial = serial;
    PushLightTag(L);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, cache, l);
    lua_remove(L, cache);
}

XForm* VexoLuaToXForm(lua_State* L, int index)
{
    return static_cast<XForm*>(ListedAddress(L, index, VexoLuaKind::Transform));
}

Model* VexoLuaToModel(lua_State* L, int index)
{
    if (void* p = ListedAddress(L, index, VexoLuaKind::Model))
        return static_cast<Model*>(p);
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    void* p = lua_touserdata(L, index);
    return p ? LibraryModel(p) : nullptr;
}

MaterialVexo* VexoLuaToMaterial(lua_State* L, int index)
{
    // The registry is tried first because it is one hash lookup, while the library check walks a
    // list.
    if (void* p = ListedAddress(L, index, VexoLuaKind::Material))
        return static_cast<MaterialVexo*>(p);
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    void* p = lua_touserdata(L, index);
    return p ? LibraryMaterial(p) : nullptr;
}

LightVexo* VexoLuaToLight(lua_State* L, int index)
{
    LightHandle* h = ToLightHandle(L, index);
    if (!h)
        return nullptr;
    // The light is not dereferenced until its entry matches. If a light with serial 3 is deleted
    // and a new one at the same address gets serial 4, the old handle still holds 3 and yields
    // null.
    const LiveEntry* entry = FindEntry(h->light);
    if (!entry || entry->kind != VexoLuaKind::Light || entry->serial != h->serial)
        return nullptr;
    return h->light;
}

XForm* VexoLuaCheckXForm(lua_State* L, int index, const char* function)
{
    XForm* x = VexoLuaToXForm(L, index);
    // ExpectError does not return, so callers of the Check functions can use the result without a
    // null test.
    if (!x)
        ExpectError(L, function, index, "a transform");
    return x;
}

Model* VexoLuaCheckModel(lua_State* L, int index, const char* function)
{
    Model* m = VexoLuaToModel(L, index);
    if (!m)
        ExpectError(L, function, index, "a model");
    return m;
}

MaterialVexo* VexoLuaCheckMaterial(lua_State* L, int index, const char* function)
{
    MaterialVexo* m = VexoLuaToMaterial(L, index);
    if (!m)
        ExpectError(L, function, index, "a material");
    return m;
}

LightVexo* VexoLuaCheckLight(lua_State* L, int index, const char* function)
{
    LightVexo* l = VexoLuaToLight(L, index);
    if (!l)
        ExpectError(L, function, index, "a light");
    return l;
}
