/*
 * Sets up grids, static boxes and live objects for the world tests.
 */
#include "WorldTestHelpers.h"

bool WorldTest::InitGrid(double nx, double ny, double nz, double size)
{
    lua_getglobal(L, "w");
    const double values[] = {nx, ny, nz, size};
    const char* keys[] = {"xSectors", "ySectors", "zSectors", "sectorSize"};
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, values[i]);
        // The pushed number is on top, so `w` sits at -2; setfield pops the number and leaves the
        // stack ready for the next key.
        lua_setfield(L, -2, keys[i]);
    }
    lua_pop(L, 1);
    return world->InitSectors();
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
