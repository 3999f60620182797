/*
 * Builds and tears down a game with a populated world, without a window or level. The constructor
 * fills the global game pointer and registers its Lua state through SetLuaState, so only one
 * BenchWorld can exist at a time. The fixed random seed makes runs comparable.
 */
#include "BenchWorld.h"

#include <Game/Match/Game.h>
#include <Game/World/GameObject.h>
#include <Utils/LuaReg.h>
#include <Utils/RandomVexo.h>
#include <Vexo/Collider.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <cmath>

BenchWorld::BenchWorld(const BenchWorldSetup& setup)
{
    L = luaL_newstate();
    luaL_openlibs(L);
    SetLuaState(L);
    game = new Game();
    game->matchRunning = true;
    game->frameSeconds = 1.0f / 60.0f;
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "w");
    world = new World(LuaRef(L, -1, false));
    lua_pop(L, 1);
    game->world = world;
    // Scale 2 gives 64 cells and a half extent of 64 * 64 / 2 = 2048; the minimum of 1 keeps a
    // tiny scale from leaving no cells.
    const int cells = std::max(1, static_cast<int>(std::lround(32.0f * setup.scale)));
    const float half = static_cast<float>(cells) * kCell / 2.0f;
    if (setup.grid)
        world->SetSectorGrid(cells, cells, 8, kCell);
    else
        world->SetSectorGrid(1, 1, 1, static_cast<float>(cells) * kCell);
    world->worldBox = Box3Vexo(Point3Vexo(-half, -half, -4 * kCell), Point3Vexo(half, half, 4 * kCell));
    model.AddCollider(new ColliderSphere(Point3Vexo(), 4.0f));
    RandomVexo::SRand(11);
    const float xy = setup.spreadXY * static_cast<float>(cells) / 32.0f, z = setup.spreadZ;
    for (int i = 0; i < setup.objects; ++i) {
        auto* obj = new GameObject();
        obj->nType = ObjType_Powerup;
        obj->SetXForm(new HPRXForm(RandomVexo::Uniform(-xy, xy), RandomVexo::Uniform(-xy, xy),
                                   RandomVexo::Uniform(-z, z)));
        obj->SetModel(&model);
        obj->velMove = Point3Vexo(RandomVexo::Uniform(-30, 30), RandomVexo::Uniform(-30, 30),
                                  RandomVexo::Uniform(-10, 10));
        objects.push_back(obj);
        world->QueueCreatedObject(obj);
    }
    world->AddCreatedObjects();
}

BenchWorld::~BenchWorld()
{
    // The Lua state closes last because the world was built on a reference into it. The shared
    // model, a member, outlives this body and thus the objects pointing at it.
    delete world;
    for (GameObject* obj : objects)
        delete obj;
    delete game;
    game = nullptr;
    SetLuaState(nullptr);
    lua_close(L);
}
