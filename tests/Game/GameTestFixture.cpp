/*
 * Builds the Lua state, game and world that headless tests run on, and the objects they place
 * there. The state comes first because the world is made from a reference to a Lua table, and it
 * is closed last.
 */
#include "Game/GameTestFixture.h"

void HeadlessGameTest::SetUp()
{
    L = luaL_newstate();
    luaL_openlibs(L);
    SetLuaState(L);
    ownGame = new Game();
    game = ownGame;
    lua_newtable(L);
    // lua_setglobal pops what it stores, so a copy is pushed to leave the table for LuaRef.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "w");
    // Unlocked, as the game makes it: the global keeps the table alive.
    const int ref = LuaRef(L, -1, false);
    lua_pop(L, 1);
    world = new World(ref);
    game->world = world;
}

void HeadlessGameTest::TearDown()
{
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        delete *it;
    objects.clear();
    game->world = nullptr;
    delete world;
    world = nullptr;
    delete ownGame;
    game = nullptr;
    models.clear();
    SetLuaState(nullptr);
    lua_close(L);
}

GameObject* HeadlessGameTest::MakeObject(const char* name, const Point3Vexo& pos, Collider* collider,
                                         uint32_t type)
{
    auto* obj = new GameObject();
    objects.push_back(obj);
    obj->SetName(name);
    obj->nType = type;
    obj->SetXForm(new HPRXForm(pos.x, pos.y, pos.z));
    lua_newtable(L);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "name");
    lua_pushlightuserdata(L, obj);
    lua_setfield(L, -2, "cptr");
    // Locked, unlike the world's: no global names this table once it is popped.
    obj->SetLuaRef(LuaRef(L, -1, true));
    lua_pop(L, 1);
    if (collider) {
        auto model = std::make_unique<Model>();
        model->AddCollider(collider);
        obj->SetModel(model.get());
        models.push_back(std::move(model));
    }
    return obj;
}

void HeadlessGameTest::Run(const char* chunk)
{
    // A failure leaves only this function; the calling test carries on.
    ASSERT_EQ(luaL_dostring(L, chunk), LUA_OK) << lua_tostring(L, -1);
}

double HeadlessGameTest::GlobalNumber(const char* name)
{
    lua_getglobal(L, name);
    // A missing or non-numeric global reads as 0.
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}
