#pragma once

#include <Game/Match/Game.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

// A headless game with a world on a real script state (for the settings
// table cfg); the network object the game makes is netSys.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The value of cfg[key] as the script sees it, or "nil".
    std::string CfgType(const char* key);

    lua_State* L = nullptr;
    Game* ownGame = nullptr;
    World* world = nullptr;
};
