#include "ObjectTestHelpers.h"

#include <Utils/Log.h>

void ObjectWorldTest::SetUp()
{
    L = luaL_newstate();
    luaL_openlibs(L);
    SetLuaState(L);
    ownGame = new Game(nullptr, GameDisplay::Headless);
    game = ownGame;
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "w");
    // Unlocked, as the game makes it: the global keeps the table alive.
    const int ref = LuaRef(L, -1, false);
    lua_pop(L, 1);
    world = new World(ref);
    game->world = world;
}

void ObjectWorldTest::TearDown()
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

void ObjectWorldTest::InitGrid(int nx, int ny, int nz, float size)
{
    lua_getglobal(L, "w");
    lua_pushinteger(L, 1);
    lua_setfield(L, -2, "collisions");
    lua_pushinteger(L, nx);
    lua_setfield(L, -2, "xSectors");
    lua_pushinteger(L, ny);
    lua_setfield(L, -2, "ySectors");
    lua_pushinteger(L, nz);
    lua_setfield(L, -2, "zSectors");
    lua_pushnumber(L, size);
    lua_setfield(L, -2, "sectorSize");
    lua_pop(L, 1);
    ASSERT_TRUE(world->InitSectors());
}

GameObject* ObjectWorldTest::MakeObject(const char* name, const Point3Vexo& pos, Collider* collider,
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

GameObject* ObjectWorldTest::MakeMover(const char* name, const Point3Vexo& pos, float r)
{
    return MakeObject(name, pos, new ColliderSphere(Point3Vexo(), r), ObjType_Player);
}

GameObject* ObjectWorldTest::MakeWall(const char* name, const Point3Vexo& min, const Point3Vexo& max)
{
    GameObject* wall = MakeObject(name, Point3Vexo(), new ColliderOBB(Box3Vexo(min, max)), ObjType_Scenery);
    wall->ClearFlag(OBJF_MOVES | OBJF_ROTATES | OBJF_COLLIDE_HITS);
    return wall;
}

void ObjectWorldTest::AddToWorld()
{
    for (GameObject* obj : objects)
        if (!obj->IsValid())
            world->QueueCreatedObject(obj);
    world->AddCreatedObjects();
}

int ObjectWorldTest::HandlerRef(const char* chunk)
{
    EXPECT_EQ(luaL_dostring(L, chunk), LUA_OK) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_isfunction(L, -1));
    const int ref = LuaRef(L, -1, true);
    lua_pop(L, 1);
    return ref;
}

void ObjectWorldTest::Run(const char* chunk)
{
    ASSERT_EQ(luaL_dostring(L, chunk), LUA_OK) << lua_tostring(L, -1);
}

double ObjectWorldTest::GlobalNumber(const char* name)
{
    lua_getglobal(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}
