#pragma once

#include <Game/GameApi.h>
#include <Game/World/ScriptCall.h>
#include <Utils/LuaInc.h>

#include <cstdint>

class GameObject;
class World;

// The game's script library: the world, game objects, events, game services
// (time, mode, scores, slots, messages), bit helpers, the tags of the
// script-side class system and the game's enumerations.
//
// Worlds and game objects cross to scripts as light userdata holding the
// object's address. Scripts wrap them in instance tables whose raw field
// `cptr` holds that userdata. Every world and object a script may name is
// listed in a registry of live game objects by kind; a function that expects
// a world or an object refuses, with a script error naming the function,
// anything else: nil, numbers, foreign userdata, the other kind, objects
// already deleted. Functions that take an object also accept its instance
// table (its `cptr` is used).
//
// Native code that creates or deletes worlds and objects outside the script
// functions must keep the registry right: GameLuaPush* lists what it pushes,
// GameLuaForget must be called before the object is freed.

// Publishes the registration table as global functions of the process's
// script state (GetLuaState), creates the four tags and publishes the
// enumerations. Does nothing without a state.
GAME_API void GameInitLua();
// The same on a given state.
GAME_API void GameInitLua(lua_State* L);

// With unlock false, reading an undefined global or creating a new global
// raises a script error ("attempt to read an unexisting global var: %s",
// "attempt to write into a global var: %s"); with unlock true both are
// allowed again. Native code reads optional globals raw.
GAME_API void LockScriptGlobals(bool unlock);
GAME_API void LockScriptGlobals(lua_State* L, bool unlock);

// The tags of the class system. Each is a metatable kept in the registry
// under its name and published as the script global of that name.
enum class GameTag { Class, Instance, CMemberVar, Enum };

// Pushes the tag's metatable (creating it on first use).
GAME_API void GameLuaPushTag(lua_State* L, GameTag tag);
// True when the value at index is a table whose metatable is the tag.
GAME_API bool GameLuaHasTag(lua_State* L, int index, GameTag tag);

// The registration table and the number of entries in use.
GAME_API const luaL_Reg* GetGameLuaFuncTable();
GAME_API int GetGameLuaFuncCount();

// Registry of live worlds and objects.
enum class GameLuaKind : unsigned char { None = 0, World, Object };

// Lists an object as live under its kind (a null object is ignored).
GAME_API void GameLuaTrack(const void* object, GameLuaKind kind);
// Takes an object out of the registry; its handles are refused from then on.
GAME_API void GameLuaForget(const void* object);
GAME_API GameLuaKind GameLuaKindOf(const void* object);

// Push the object's userdata (listing it when needed), or nil for null.
GAME_API void GameLuaPushWorld(lua_State* L, World* w);
GAME_API void GameLuaPushObject(lua_State* L, GameObject* o);

// The live world or object at a stack index (its userdata, or an instance
// table whose raw `cptr` is one), or null for anything else.
GAME_API World* GameLuaToWorld(lua_State* L, int index);
GAME_API GameObject* GameLuaToObject(lua_State* L, int index);
// The same, raising a script error naming `function` and the argument for
// anything that is not a live world or object.
GAME_API World* GameLuaCheckWorld(lua_State* L, int index, const char* function);
GAME_API GameObject* GameLuaCheckObject(lua_State* L, int index, const char* function);

// Pushes the instance table of an object through its reference, or nil.
GAME_API void GameLuaPushInstance(lua_State* L, const GameObject* o);

// What the script library counted since the process started (or the last
// reset): hosts such as the headless runner report it.
struct GameLuaStats {
    uint64_t handlerCalls = 0; // event handlers called
};
GAME_API GameLuaStats& GameLuaGetStats();
