/*
 * Gives each UI test its own Lua state, with a game and a world built on it, and takes them down
 * afterwards.
 */
#include "UiTestHelpers.h"

void UiTest::SetUp()
{
    L = luaL_newstate();
    luaL_openlibs(L);
    SetLuaState(L);
    ownGame = new Game();
    game = ownGame;
    lua_newtable(L);
    const int ref = LuaRef(L, -1, false);
    lua_pop(L, 1);
    world = new World(ref);
    game->world = world;
}

void UiTest::TearDown()
{
    // The game lets go of the world before it is deleted, and the Lua state closes after both.
    game->world = nullptr;
    delete world;
    delete ownGame;
    game = nullptr;
    SetLuaState(nullptr);
    lua_close(L);
}

std::string UiTest::CfgType(const char* key)
{
    lua_getglobal(L, "cfg");
    std::string type = "nil";
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, key);
        type = lua_typename(L, lua_type(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return type;
}
