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
#include <vector>

// A headless game and its world on a real Lua state: `w` is a script table
// (also the global `w`), objects carry instance tables. Objects, models and
// the world are freed in TearDown.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the grid fields of `w` and runs InitSectors.
    bool InitGrid(double nx, double ny, double nz, double size);
    // An object at pos with an HPR transform, type bits and, when given, a
    // model holding the collider (in the object's local space). It carries an
    // instance table {name = name, cptr = obj}. Not yet in the world.
    GameObject* MakeObject(const char* name, const Point3Vexo& pos, Collider* collider, uint32_t type);
    // A box collider from min to max around pos that others hit.
    GameObject* MakeBox(const char* name, const Point3Vexo& pos, const Point3Vexo& half, uint32_t type);
    // Queues obj and takes it in at once.
    void Enter(GameObject* obj);
    void Run(const char* chunk);
    double GlobalNumber(const char* name);

    lua_State* L = nullptr;
    Game* ownGame = nullptr;
    World* world = nullptr;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<GameObject*> objects;
};
