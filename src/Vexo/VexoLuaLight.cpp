// Light functions of the engine's script library.

#include "VexoLuaBind.h"

#include <Vexo/Light.h>
#include <Utils/LuaReg.h>

namespace {

using namespace vexolua;

OmniLight* CheckOmniLight(lua_State* L, int index, const char* function)
{
    LightVexo* l = VexoLuaCheckLight(L, index, function);
    auto* omni = l->IsA(ID_OMNILIGHT) ? dynamic_cast<OmniLight*>(l) : nullptr;
    if (!omni)
        ArgError(L, function, index, "expected an omni or spot light, got a directional light");
    return omni;
}

SpotLight* CheckSpotLight(lua_State* L, int index, const char* function)
{
    LightVexo* l = VexoLuaCheckLight(L, index, function);
    auto* spot = l->IsA(ID_SPOTLIGHT) ? dynamic_cast<SpotLight*>(l) : nullptr;
    if (!spot)
        ArgError(L, function, index, "expected a spot light, got another kind of light");
    return spot;
}

int PushNewLight(lua_State* L, LightVexo* l)
{
    // Listed as made by a script first, so that the push keeps that.
    TrackNew(l, VexoLuaKind::Light);
    VexoLuaPushLight(L, l);
    return 1;
}

// A switch value: a negative number toggles, any other sets (value != 0).
void ApplySwitch(bool& flag, int value)
{
    flag = value < 0 ? !flag : value != 0;
}

// LightGetEnabled(l) -> 1 or 0
int LightGetEnabled(lua_State* L)
{
    VEXOLUA_PROFILE("LightGetEnabled");
    lua_pushinteger(L, VexoLuaCheckLight(L, 1, "LightGetEnabled")->enabled ? 1 : 0);
    return 1;
}

// LightSetEnabled(l, n)
int LightSetEnabled(lua_State* L)
{
    VEXOLUA_PROFILE("LightSetEnabled");
    LightVexo* l = VexoLuaCheckLight(L, 1, "LightSetEnabled");
    ApplySwitch(l->enabled, ArgInt(L, 2));
    return 0;
}

// SpotLightGetSpotCutoff(l) -> degrees
int SpotLightGetSpotCutoff(lua_State* L)
{
    VEXOLUA_PROFILE("SpotLightGetSpotCutoff");
    lua_pushnumber(L, CheckSpotLight(L, 1, "SpotLightGetSpotCutoff")->spotCutoff);
    return 1;
}

// SpotLightSetSpotCutoff(l, degrees): stored as given.
int SpotLightSetSpotCutoff(lua_State* L)
{
    VEXOLUA_PROFILE("SpotLightSetSpotCutoff");
    CheckSpotLight(L, 1, "SpotLightSetSpotCutoff")->spotCutoff = ArgFloat(L, 2);
    return 0;
}

// SpotLightGetSpotExp(l) -> exponent
int SpotLightGetSpotExp(lua_State* L)
{
    VEXOLUA_PROFILE("SpotLightGetSpotExp");
    lua_pushnumber(L, CheckSpotLight(L, 1, "SpotLightGetSpotExp")->spotExp);
    return 1;
}

// SpotLightSetSpotExp(l, exponent): stored as given.
int SpotLightSetSpotExp(lua_State* L)
{
    VEXOLUA_PROFILE("SpotLightSetSpotExp");
    CheckSpotLight(L, 1, "SpotLightSetSpotExp")->spotExp = ArgFloat(L, 2);
    return 0;
}

int& count = FuncCount();
[[maybe_unused]] const int registered[] = {
    LuaRegister(funcTable, count, "LightGetEnabled", LightGetEnabled, "LightSetEnabled", LightSetEnabled),
    LuaRegister(funcTable, count, "SpotLightGetSpotCutoff", SpotLightGetSpotCutoff, "SpotLightSetSpotCutoff",
                SpotLightSetSpotCutoff),
    LuaRegister(funcTable, count, "SpotLightGetSpotExp", SpotLightGetSpotExp, "SpotLightSetSpotExp",
                SpotLightSetSpotExp),
};

} // namespace

namespace vexolua {

// LightNew() -> a directional light with its defaults
int LightNew(lua_State* L)
{
    return PushNewLight(L, new LightVexo());
}

// OmniLightNew() -> an omni light with its defaults
int OmniLightNew(lua_State* L)
{
    return PushNewLight(L, new OmniLight());
}

// SpotLightNew() -> a spot light with its defaults
int SpotLightNew(lua_State* L)
{
    return PushNewLight(L, new SpotLight());
}

// LightDelete(l or nil)
int LightDelete(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return 0;
    LightVexo* l = VexoLuaCheckLight(L, 1, "LightDelete");
    CheckDeletable(L, l, "LightDelete", 1);
    DropLightHandle(L, l);
    VexoLuaForget(l);
    delete l;
    return 0;
}

// LightGetColor(l) -> {r, g, b} of the diffuse colour
int LightGetColor(lua_State* L)
{
    const AColorVexo& c = VexoLuaCheckLight(L, 1, "LightGetColor")->diffuse;
    PushVector(L, c.r, c.g, c.b);
    return 1;
}

// LightSetColor(l, {r, g, b}): diffuse and specular become (r, g, b, 0).
int LightSetColor(lua_State* L)
{
    LightVexo* l = VexoLuaCheckLight(L, 1, "LightSetColor");
    const Point3Vexo c = ArgVector(L, 2);
    l->diffuse = AColorVexo(c.x, c.y, c.z, 0.0f);
    l->specular = l->diffuse;
    return 0;
}

// LightSetDir(l, {x, y, z}): the direction becomes (x, y, z, 0).
int LightSetDir(lua_State* L)
{
    LightVexo* l = VexoLuaCheckLight(L, 1, "LightSetDir");
    l->dir = Point4Vexo(ArgVector(L, 2), 0.0f);
    return 0;
}

// LightGetDir(l) -> {x, y, z}
int LightGetDir(lua_State* L)
{
    const Point4Vexo& d = VexoLuaCheckLight(L, 1, "LightGetDir")->dir;
    PushVector(L, d.x, d.y, d.z);
    return 1;
}

// OmniLightSetPos(l, {x, y, z}): the position becomes (x, y, z, 1).
int OmniLightSetPos(lua_State* L)
{
    OmniLight* l = CheckOmniLight(L, 1, "OmniLightSetPos");
    l->pos = Point4Vexo(ArgVector(L, 2), 1.0f);
    return 0;
}

// OmniLightGetPos(l) -> {x, y, z}
int OmniLightGetPos(lua_State* L)
{
    const Point4Vexo& p = CheckOmniLight(L, 1, "OmniLightGetPos")->pos;
    PushVector(L, p.x, p.y, p.z);
    return 1;
}

// OmniLightSetAtten(l, {constant, linear, quadratic})
int OmniLightSetAtten(lua_State* L)
{
    OmniLight* l = CheckOmniLight(L, 1, "OmniLightSetAtten");
    l->atten = ArgVector(L, 2);
    return 0;
}

// OmniLightGetAtten(l) -> {constant, linear, quadratic}
int OmniLightGetAtten(lua_State* L)
{
    const Point3Vexo& a = CheckOmniLight(L, 1, "OmniLightGetAtten")->atten;
    PushVector(L, a.x, a.y, a.z);
    return 1;
}

// SpotLightSetSpotDir(l, {x, y, z})
int SpotLightSetSpotDir(lua_State* L)
{
    SpotLight* l = CheckSpotLight(L, 1, "SpotLightSetSpotDir");
    l->spotDir = ArgVector(L, 2);
    return 0;
}

// SpotLightGetSpotDir(l) -> {x, y, z}
int SpotLightGetSpotDir(lua_State* L)
{
    const Point3Vexo& d = CheckSpotLight(L, 1, "SpotLightGetSpotDir")->spotDir;
    PushVector(L, d.x, d.y, d.z);
    return 1;
}

} // namespace vexolua
