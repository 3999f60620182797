#pragma once

#include <Game/Match/Game.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>
#include <Vexo/Collider.h>
#include <Vexo/Model.h>
#include <Vexo/XForm.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A headless game and its world on a real Lua state: the world's table is the
// global `w`, objects carry instance tables. Objects made here, their models
// and the world are owned by the fixture; TearDown frees the objects first
// (each takes itself out of the world), then the world and the game.
class HeadlessGameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An object at pos with a heading-pitch-roll transform, type bits and,
    // when given, a model holding the collider (in the object's local space;
    // the model is owned by the fixture). It carries an instance table
    // {name = name, cptr = obj}. Not yet in the world.
    GameObject* MakeObject(const char* name, const Point3Vexo& pos, Collider* collider, uint32_t type);
    // Runs a chunk; fails the test on an error.
    void Run(const char* chunk);
    double GlobalNumber(const char* name);

    lua_State* L = nullptr;
    Game* ownGame = nullptr;
    World* world = nullptr;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<GameObject*> objects;
};
