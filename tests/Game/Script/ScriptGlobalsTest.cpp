// The data tables scripts define as globals, read from the game's side, and
// the level a client plays once it knows its server's mode.

#include <Game/Core/Config.h>
#include <Game/App/GameApp.h>
#include <Game/Script/ScriptOutput.h>
#include <Game/Script/ScriptGlobals.h>
#include <Game/Core/GameEnums.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

namespace {

class ScriptGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddDataDir(Str(ZENDRAK_SOURCE_DATA));
        L = GameOpenLua();
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(luaL_dostring(L, "cfg = {}\n"
                                   "ShipTool = { distancePickup = 40, name = 'tool' }\n"
                                   "modeLevels = { 'Solo', 'Arena', 'Capture', 'Collect', 'Download' }"),
                  LUA_OK);
    }
    void TearDown() override
    {
        GameCloseLua();
        ClearDataDirs();
    }
    lua_State* L = nullptr;
};

TEST_F(ScriptGlobalsTest, ValuesOfTheWrongKindOrMissingGiveTheDefaults)
{
    EXPECT_FLOAT_EQ(ScriptGlobalNumber("ShipTool", "distancePickup", 0.0f), 40.0f);
    EXPECT_FLOAT_EQ(ScriptGlobalNumber("ShipTool", "name", 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(ScriptGlobalNumber("NoSuchTable", "distancePickup", 7.0f), 7.0f);
    EXPECT_STREQ(ScriptGlobalString("ShipTool", "name").data(), "tool");
    EXPECT_STREQ(ScriptGlobalString("ShipTool", "distancePickup").data(), "");
    EXPECT_STREQ(ScriptGlobalListString("modeLevels", 2).data(), "Arena");
    EXPECT_STREQ(ScriptGlobalListString("modeLevels", 9).data(), "");
    EXPECT_STREQ(ScriptGlobalListString("cfg", 1).data(), "");
    EXPECT_STREQ(ModeLevel(GAMETYPE_CAPTURE).data(), "Capture");
    EXPECT_STREQ(LevelPath(Str("Arena")).data(), "Levels/Arena.lua");
}

TEST_F(ScriptGlobalsTest, AClientOnAServerOfAnotherModeLoadsThatModesLevel)
{
    struct Case {
        const char* configured;
        int serverMode;
        const char* played;
    } cases[] = {
        // A fresh home's Solo, on servers of every team mode.
        {"Levels/Solo.lua", GAMETYPE_ELIMINATE, "Levels/Arena.lua"},
        {"Levels/Solo.lua", GAMETYPE_CAPTURE, "Levels/Capture.lua"},
        {"Levels/Arena.lua", GAMETYPE_DOWNLOAD, "Levels/Download.lua"},
        // Already the mode's level.
        {"Levels/Capture.lua", GAMETYPE_CAPTURE, "Levels/Capture.lua"},
        // A level of its own (the host set it, and so did the player) stays.
        {"Levels/Example.lua", GAMETYPE_ELIMINATE, "Levels/Example.lua"},
        {"Levels/Duel.lua", GAMETYPE_COLLECT, "Levels/Duel.lua"},
        // A mode without a level of its own, and an unknown mode.
        {"Levels/Solo.lua", 0, "Levels/Solo.lua"},
        {"Levels/Solo.lua", 99, "Levels/Solo.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.configured) + " on mode " + std::to_string(c.serverMode));
        EXPECT_STREQ(ClientLevelPath(Str(c.configured), c.serverMode).data(), c.played);
    }
}

TEST_F(ScriptGlobalsTest, AModeLevelThatIsNotThereLeavesTheConfiguredLevel)
{
    ASSERT_EQ(luaL_dostring(L, "modeLevels = { 'Solo', 'NoSuchArena' }"), LUA_OK);
    EXPECT_STREQ(ClientLevelPath(Str("Levels/Solo.lua"), GAMETYPE_ELIMINATE).data(), "Levels/Solo.lua");
    // Without the list every level stays.
    ASSERT_EQ(luaL_dostring(L, "modeLevels = nil"), LUA_OK);
    EXPECT_STREQ(ClientLevelPath(Str("Levels/Solo.lua"), GAMETYPE_CAPTURE).data(), "Levels/Solo.lua");
}

} // namespace
