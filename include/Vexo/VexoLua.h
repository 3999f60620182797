#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/LuaInc.h>

class LightVexo;
class MaterialVexo;
class Model;
class XForm;

// The engine's script library: transforms, lights, materials, one model query
// and the engine's numeric constants.
//
// Transforms, materials and models cross to scripts as light userdata holding
// the object's address. Lights cross as full userdata whose metatable is the
// tag `tagLight`; one light is always the same userdata value while a script
// holds it.
//
// Every object a script may name is listed in a process-wide registry of live
// native objects by kind. A function that expects a transform, light, material
// or model refuses, with a script error naming the function, anything that is
// not a live object of that kind: nil, numbers, foreign userdata, objects of
// another kind and objects already deleted. Native code that hands an engine
// object to scripts must therefore push it through VexoLuaPush*, and must call
// VexoLuaForget before it deletes an object it handed out. Models and
// materials owned by `modelLib` and `mtlLib` are recognised without being
// listed.

// Publishes the registration table as global functions of the process's
// script state (GetLuaState), creates the tag `tagLight` (global `tagLight`)
// and sets the constant globals. Does nothing without a state.
VEXO_API void VexoInitLua();
// The same on a given state.
VEXO_API void VexoInitLua(lua_State* L);

// The engine's registration table and the number of entries in use.
VEXO_API const luaL_Reg* GetVexoLuaFuncTable();
VEXO_API int GetVexoLuaFuncCount();

// Kinds of the live-object registry.
enum class VexoLuaKind : unsigned char {
    None = 0,
    Transform,
    Light,
    Material,
    Model,
};

// Lists an object as live under its kind. With scriptOwned the scripts own it
// and may delete it (as objects made by the ...New functions); otherwise
// native code owns it and the ...Delete functions refuse it. An object listed
// again under the same kind keeps its handles and takes the new ownership;
// under another kind its old handles go stale. A null object or
// VexoLuaKind::None is ignored. The VexoLuaPush* functions list what they push
// as owned by native code unless it is listed already.
VEXO_API void VexoLuaTrack(const void* object, VexoLuaKind kind, bool scriptOwned = false);
// Marks a listed object as owned by native code (an owner took it from the
// scripts): scripts may still use it but the ...Delete functions refuse it.
// Returns false when it is not listed.
VEXO_API bool VexoLuaMarkOwned(const void* object);
// Takes an object out of the registry; its handles are refused from then on.
VEXO_API void VexoLuaForget(const void* object);
// The kind an object is listed under (None when it is not listed).
VEXO_API VexoLuaKind VexoLuaKindOf(const void* object);
// True when the object is listed and native code owns it (an owner took it,
// or it was pushed by native code).
VEXO_API bool VexoLuaIsNativeOwned(const void* object);

// Push the object (listing it when needed), or nil for null.
VEXO_API void VexoLuaPushXForm(lua_State* L, XForm* x);
VEXO_API void VexoLuaPushLight(lua_State* L, LightVexo* l);
VEXO_API void VexoLuaPushMaterial(lua_State* L, MaterialVexo* m);
VEXO_API void VexoLuaPushModel(lua_State* L, Model* m);

// The live object at a stack index, or null for anything else.
VEXO_API XForm* VexoLuaToXForm(lua_State* L, int index);
VEXO_API LightVexo* VexoLuaToLight(lua_State* L, int index);
VEXO_API MaterialVexo* VexoLuaToMaterial(lua_State* L, int index);
VEXO_API Model* VexoLuaToModel(lua_State* L, int index);

// The live object at a stack index; anything else raises a script error that
// names `function` and the argument.
VEXO_API XForm* VexoLuaCheckXForm(lua_State* L, int index, const char* function);
VEXO_API LightVexo* VexoLuaCheckLight(lua_State* L, int index, const char* function);
VEXO_API MaterialVexo* VexoLuaCheckMaterial(lua_State* L, int index, const char* function);
VEXO_API Model* VexoLuaCheckModel(lua_State* L, int index, const char* function);
