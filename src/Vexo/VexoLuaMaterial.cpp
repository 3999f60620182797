// Material and model functions of the engine's script library.

#include "VexoLuaBind.h"

#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Utils/LuaReg.h>

namespace {

using namespace vexolua;

void PushColor(lua_State* L, const AColorVexo& c)
{
    PushVector(L, c.r, c.g, c.b, c.a);
}

// {r, g, b[, a]}: alpha 1 when the fourth entry is nil.
AColorVexo ArgColor(lua_State* L, int index)
{
    // {1, 0, 0} gets alpha 1 and {1, 0, 0, 0} keeps alpha 0. A fourth entry that is present but
    // not a number reads as 0, and an argument that is not a table gives black with alpha 1.
    const float a = TableHas(L, index, 4) ? TableFloat(L, index, 4) : 1.0f;
    return AColorVexo(TableFloat(L, index, 1), TableFloat(L, index, 2), TableFloat(L, index, 3), a);
}

// MaterialGet2Sided(m) -> 1 or 0
int MaterialGet2Sided(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialGet2Sided");
    // The result is a number, and 0 counts as true in Lua, so scripts have to compare it with 1 or
    // 0 rather than test it directly.
    lua_pushinteger(L, VexoLuaCheckMaterial(L, 1, "MaterialGet2Sided")->Get2Sided() ? 1 : 0);
    return 1;
}

// MaterialSet2Sided(m, n): a negative n toggles.
int MaterialSet2Sided(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialSet2Sided");
    // ArgInt truncates toward zero, so -0.5 arrives as 0 and does not toggle; a toggle needs -1 or
    // lower. A missing n also arrives as 0.
    VexoLuaCheckMaterial(L, 1, "MaterialSet2Sided")->Set2Sided(ArgInt(L, 2));
    return 0;
}

// MaterialGetFlatShade(m) -> 1 or 0
int MaterialGetFlatShade(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialGetFlatShade");
    lua_pushinteger(L, VexoLuaCheckMaterial(L, 1, "MaterialGetFlatShade")->GetFlatShade() ? 1 : 0);
    return 1;
}

// MaterialSetFlatShade(m, n): a negative n toggles.
int MaterialSetFlatShade(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialSetFlatShade");
    VexoLuaCheckMaterial(L, 1, "MaterialSetFlatShade")->SetFlatShade(ArgInt(L, 2));
    return 0;
}

// MaterialGetWire(m) -> 1 or 0
int MaterialGetWire(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialGetWire");
    lua_pushinteger(L, VexoLuaCheckMaterial(L, 1, "MaterialGetWire")->GetWire() ? 1 : 0);
    return 1;
}

// MaterialSetWire(m, n): a negative n toggles.
int MaterialSetWire(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialSetWire");
    VexoLuaCheckMaterial(L, 1, "MaterialSetWire")->SetWire(ArgInt(L, 2));
    return 0;
}

// MaterialGetShininess(m) -> number
int MaterialGetShininess(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialGetShininess");
    lua_pushnumber(L, VexoLuaCheckMaterial(L, 1, "MaterialGetShininess")->GetShininess());
    return 1;
}

// MaterialSetShininess(m, v): stored as given.
int MaterialSetShininess(lua_State* L)
{
    VEXOLUA_PROFILE("MaterialSetShininess");
    // A NaN or infinite value raises a script error in ArgFloat before the setter runs, so the
    // material keeps its old shininess.
    VexoLuaCheckMaterial(L, 1, "MaterialSetShininess")->SetShininess(ArgFloat(L, 2));
    return 0;
}

// Binds to the one counter shared by all binding files. The call also makes sure the compile-time
// entries are counted before anything is appended after them.
int& count = FuncCount();
// The array exists for its initialisers, which append the functions during static initialisation.
// It has to follow count, since variables in one file are initialised in order of definition.
[[maybe_unused]] const int registered[] = {
    LuaRegister(funcTable, count, "MaterialGet2Sided", MaterialGet2Sided, "MaterialSet2Sided",
                MaterialSet2Sided),
    LuaRegister(funcTable, count, "MaterialGetFlatShade", MaterialGetFlatShade, "MaterialSetFlatShade",
                MaterialSetFlatShade),
    LuaRegister(funcTable, count, "MaterialGetWire", MaterialGetWire, "MaterialSetWire", MaterialSetWire),
    LuaRegister(funcTable, count, "MaterialGetShininess", MaterialGetShininess, "MaterialSetShininess",
                MaterialSetShininess),
};

} // namespace

namespace vexolua {

// MaterialNew() -> a material with an empty name and every default
int MaterialNew(lua_State* L)
{
    auto* m = new MaterialVexo();
    // Without this listing VexoLuaToMaterial would reject the pointer. It also marks the material
    // as script-owned, which is what lets MaterialDelete accept it.
    TrackNew(m, VexoLuaKind::Material);
    // A light userdata is a plain address that Lua does not collect, so the material lives until
    // MaterialDelete or native code frees it.
    lua_pushlightuserdata(L, m);
    return 1;
}

// MaterialDelete(m or nil)
int MaterialDelete(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return 0;
    MaterialVexo* m = VexoLuaCheckMaterial(L, 1, "MaterialDelete");
    // Raises an error for library materials and for those native code has taken over, so neither
    // reaches the delete below.
    CheckDeletable(L, m, "MaterialDelete", 1);
    // Removing the entry makes a second MaterialDelete on the same address fail with "expected a
    // material, got an unknown or deleted object", as long as no new material has been listed
    // there.
    VexoLuaForget(m);
    delete m;
    return 0;
}

// MaterialSetFlags(m or nil, twoSided, flat, wire): negative values toggle.
int MaterialSetFlags(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return 0;
    // Omitted switches read as 0, so MaterialSetFlags(m, 1) passes 1, 0, 0 and not just the first
    // switch.
    VexoLuaCheckMaterial(L, 1, "MaterialSetFlags")->SetFlags(ArgInt(L, 2), ArgInt(L, 3), ArgInt(L, 4));
    return 0;
}

int MaterialGetAmbient(lua_State* L)
{
    // The script receives a new table {r, g, b, a}; changing it has no effect on the material
    // until it is passed to MaterialSetAmbient.
    PushColor(L, VexoLuaCheckMaterial(L, 1, "MaterialGetAmbient")->GetAmbient());
    return 1;
}

int MaterialGetDiffuse(lua_State* L)
{
    PushColor(L, VexoLuaCheckMaterial(L, 1, "MaterialGetDiffuse")->GetDiffuse());
    return 1;
}

int MaterialGetSpecular(lua_State* L)
{
    PushColor(L, VexoLuaCheckMaterial(L, 1, "MaterialGetSpecular")->GetSpecular());
    return 1;
}

int MaterialGetEmitted(lua_State* L)
{
    PushColor(L, VexoLuaCheckMaterial(L, 1, "MaterialGetEmitted")->GetEmitted());
    return 1;
}

int MaterialSetAmbient(lua_State* L)
{
    MaterialVexo* m = VexoLuaCheckMaterial(L, 1, "MaterialSetAmbient");
    // ArgColor may raise an error for a non-finite component, which happens before the setter is
    // called, so no partly read colour is stored.
    m->SetAmbient(ArgColor(L, 2));
    return 0;
}

int MaterialSetDiffuse(lua_State* L)
{
    MaterialVexo* m = VexoLuaCheckMaterial(L, 1, "MaterialSetDiffuse");
    // All four components are passed on, so changing one means reading the colour with
    // MaterialGetDiffuse first; entries left out do not keep their old values.
    m->SetDiffuse(ArgColor(L, 2));
    return 0;
}

int MaterialSetSpecular(lua_State* L)
{
    MaterialVexo* m = VexoLuaCheckMaterial(L, 1, "MaterialSetSpecular");
    // Components are not clamped on the way: a 2.0 from the script reaches the setter as 2.0.
    m->SetSpecular(ArgColor(L, 2));
    return 0;
}

int MaterialSetEmitted(lua_State* L)
{
    MaterialVexo* m = VexoLuaCheckMaterial(L, 1, "MaterialSetEmitted");
    m->SetEmitted(ArgColor(L, 2));
    return 0;
}

// ModelGetTexFileName(model or nil) -> the texture file name; nothing for nil
int ModelGetTexFileName(lua_State* L)
{
    // Returning 0 gives the script no value at all, whereas a wrong or deleted model raises an
    // error in VexoLuaCheckModel.
    if (lua_isnoneornil(L, 1))
        return 0;
    const Str& name = VexoLuaCheckModel(L, 1, "ModelGetTexFileName")->GetTexFileName();
    // Lua makes its own copy of the characters, so the script's string does not depend on the
    // model staying alive.
    lua_pushstring(L, name.data());
    return 1;
}

} // namespace vexolua
