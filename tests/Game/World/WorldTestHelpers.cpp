#include "WorldTestHelpers.h"

void WorldTest::SetUp()
{
    L = luaL_newstate();
    luaL_openlibs(L);
    SetLuaState(L);
    ownGame = new Game(nullptr, GameDisplay::Headless);
    game = ownGame;
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "w");
    const int ref = LuaRef(L, -1, false);
    lua_pop(L, 1);
    world = new World(ref);
    game->world = world;
}

void WorldTest::TearDown()
{
    delete world;
    world = nullptr;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        delete *it;
    objects.clear();
    delete ownGame;
    game = nullptr;
    models.clear();
    SetLuaState(nullptr);
    lua_close(L);
}

bool WorldTest::InitGrid(double nx, double ny, double nz, double size)
{
    lua_getglobal(L, "w");
    const double values[] = {nx, ny, nz, size};
    const char* keys[] = {"xSectors", "ySectors", "zSectors", "sectorSize"};
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, values[i]);
        lua_setfield(L, -2, keys[i]);
    }
    lua_pop(L, 1);
    return world->InitSectors();
}

GameObject* WorldTest::MakeObject(const char* name, const Point3Vexo& pos, Collider* collider, uint32_t type)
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

GameObject* WorldTest::MakeBox(const char* name, const Point3Vexo& pos, const Point3Vexo& half, uint32_t type)
{
    GameObject* box = MakeObject(name, pos, new ColliderOBB(Box3Vexo(-half, half)), type);
    box->ClearFlag(OBJF_MOVES | OBJF_ROTATES | OBJF_COLLIDE_HITS);
    return box;
}

void WorldTest::Enter(GameObject* obj)
{
    world->QueueCreatedObject(obj);
    world->AddCreatedObjects();
}

void WorldTest::Run(const char* chunk)
{
    ASSERT_EQ(luaL_dostring(L, chunk), LUA_OK) << lua_tostring(L, -1);
}

double WorldTest::GlobalNumber(const char* name)
{
    lua_getglobal(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}
