/*
 * Builds small collision scenes for tests: a grid sized through the script table `w`, spheres and
 * boxes made as game objects, and a step that moves them into the world.
 */
#include "ObjectTestHelpers.h"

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
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(world->InitSectors());
}

GameObject* ObjectWorldTest::MakeMover(const char* name, const Point3Vexo& pos, float r)
{
    return MakeObject(name, pos, new ColliderSphere(Point3Vexo(), r), ObjType_Player);
}

GameObject* ObjectWorldTest::MakeWall(const char* name, const Point3Vexo& min, const Point3Vexo& max)
{
    // The object itself stays at the origin, so min and max are world coordinates.
    GameObject* wall = MakeObject(name, Point3Vexo(), new ColliderOBB(Box3Vexo(min, max)), ObjType_Scenery);
    wall->ClearFlag(OBJF_MOVES | OBJF_ROTATES | OBJF_COLLIDE_HITS);
    return wall;
}

void ObjectWorldTest::AddToWorld()
{
    // Objects that are already valid are skipped, so a later call queues just the newly made ones.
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
