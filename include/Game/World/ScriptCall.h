#pragma once
#include <Game/GameApi.h>

struct lua_State;

// How the world reaches the scripts that own it: the instance tables held by
// references, and protected method calls on them. (The script API the
// scripts call is Script/GameLua.h.)

// Pushes the script value a reference holds (LuaGetRef); nil for a
// reference that holds nothing (-1, LUA_NOREF, LUA_REFNIL).
GAME_API void GameLuaPushRef(lua_State* L, int ref);

// Calls instance:method(...) on the instance held by ref, with the nargs
// values on top of the stack as the further arguments. The method is read
// with a normal (not raw) access, so class methods and inherited ones are
// found. The call is protected: an error is reported through _ALERT.
// Returns true when the method ran; then its nresults results are on the
// stack. Otherwise (no instance, no method, an error) the arguments are
// removed and nothing is left. A missing method is reported as a script
// error only when required.
GAME_API bool GameLuaCallMethod(lua_State* L, int ref, const char* method, int nargs, int nresults = 0,
                                bool required = false);
