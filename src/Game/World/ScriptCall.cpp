#include <Game/World/ScriptCall.h>
#include <Utils/LuaReg.h>

namespace {

// Runs inside the protected call of GameLuaCallMethod, so that the method's
// look-up (which may run script code through __index) cannot raise an error
// outside a protected call. Results: whether the method ran, then its own.
int CallMethodTrampoline(lua_State* L)
{
    const char* method = lua_tostring(L, lua_upvalueindex(1));
    lua_getfield(L, 1, method);
    if (!lua_isfunction(L, -1)) {
        if (lua_toboolean(L, lua_upvalueindex(2)))
            return luaL_error(L, "missing method %s", method);
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_insert(L, 1);
    const int before = lua_gettop(L) - 1; // f excluded
    lua_call(L, before, LUA_MULTRET);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    return lua_gettop(L);
}

} // namespace

void GameLuaPushRef(lua_State* L, int ref)
{
    if (ref == -1 || ref == LUA_NOREF || ref == LUA_REFNIL)
        lua_pushnil(L);
    else
        LuaGetRef(L, ref);
}

bool GameLuaCallMethod(lua_State* L, int ref, const char* method, int nargs, int nresults, bool required)
{
    if (!L || !method || nargs < 0 || nresults < 0 || !lua_checkstack(L, nargs + 6))
        return false;
    const int firstArg = lua_gettop(L) - nargs + 1;
    GameLuaPushRef(L, ref);
    if (!lua_istable(L, -1)) {
        lua_settop(L, firstArg - 1);
        return false;
    }
    // Stack: args..., self  ->  trampoline, self, args...
    lua_pushstring(L, method);
    lua_pushboolean(L, required);
    lua_pushcclosure(L, CallMethodTrampoline, 2);
    lua_insert(L, firstArg);
    lua_insert(L, firstArg + 1);
    if (LuaCall(L, nargs + 1, nresults + 1) != LUA_OK) {
        lua_settop(L, firstArg - 1);
        return false;
    }
    const bool ran = lua_toboolean(L, firstArg);
    if (!ran) {
        lua_settop(L, firstArg - 1);
        return false;
    }
    lua_remove(L, firstArg);
    return true;
}
