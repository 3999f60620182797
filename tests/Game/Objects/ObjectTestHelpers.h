#pragma once

#include <Game/App/Game.h>
#include <Game/Objects/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>
#include <Vexo/Collider.h>
#include <Vexo/Model.h>
#include <Vexo/XForm.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A headless game with a world whose grid is set up from a real script
// table, and a real Lua state for instance tables and handlers. Objects made
// here are owned by the fixture and freed before the world.
class ObjectWorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the world's grid: nx x ny x nz cells of `size`.
    void InitGrid(int nx, int ny, int nz, float size);
    // An object with a heading-pitch-roll transform at pos and a model of
    // the given collider (owned by the fixture), with an instance table
    // {name = name}. Not yet in the world.
    GameObject* MakeObject(const char* name, const Point3Vexo& pos, Collider* collider, uint32_t type);
    // A moving sphere of radius r that collides.
    GameObject* MakeMover(const char* name, const Point3Vexo& pos, float r);
    // A static box that others hit.
    GameObject* MakeWall(const char* name, const Point3Vexo& min, const Point3Vexo& max);
    // Takes the queued objects into the world.
    void AddToWorld();
    // A locked reference to the function the chunk returns.
    int HandlerRef(const char* chunk);
    // Runs a chunk; fails the test on an error.
    void Run(const char* chunk);
    double GlobalNumber(const char* name);

    lua_State* L = nullptr;
    Game* ownGame = nullptr;
    World* world = nullptr;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<GameObject*> objects;
};
