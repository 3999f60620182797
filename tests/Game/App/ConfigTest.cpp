/*
 * Checks how the game reads, corrects and writes its settings, which live in the Lua global table
 * `cfg`. Each test opens a new Lua state, runs a short script that sets the table, and then calls
 * the Cfg functions, which take no state and so work on the one GameOpenLua set up. Results are
 * read back through those functions or by Lua asserts in a further script. The test of defaults
 * also changes the working directory and the data directories, which belong to the whole process,
 * and puts them back at the end.
 */
#include <Game/Core/Config.h>
#include <Game/App/GameApp.h>
#include <Game/Script/ScriptOutput.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace {

// A fresh script state per test, with the settings script given.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { L = GameOpenLua(); }
    void TearDown() override { GameCloseLua(); }
    // A Lua error, a failed assert in the script included, fails the test. The ASSERT only returns
    // from Run itself, so the calling test carries on after it.
    void Run(const char* script) { ASSERT_EQ(LuaDoString(L, script, "=test"), LUA_OK) << script; }
    lua_State* L = nullptr;
};

TEST_F(ConfigTest, MissingTableOrKeyGivesTheDefaults)
{
    // No script has run yet, so the `cfg` table itself is missing; after the Run below the table
    // exists and just the key is missing.
    EXPECT_EQ(CfgGetInt("window_depth", 0), 0);
    EXPECT_EQ(CfgWindowWidth(), 800);
    EXPECT_EQ(CfgWindowHeight(), 600);
    EXPECT_EQ(CfgGetStr("sys_dir_levels", "Levels"), "Levels");
    EXPECT_FALSE(CfgHasKey("music"));
    Run("cfg = { music = 1 }");
    EXPECT_EQ(CfgGetInt("game_type", 2), 2);
    EXPECT_TRUE(CfgHasKey("music"));
}

TEST_F(ConfigTest, NumbersTruncateTowardZeroAndSaturate)
{
    // Values beyond the range of int stop at its limits. NaN is still a number, so it gives 0 and
    // not the caller's default of 7.
    Run("cfg = { a = 2.9, b = -2.9, c = 1e300, d = -1e300, e = 0/0 }");
    EXPECT_EQ(CfgGetInt("a", 0), 2);
    EXPECT_EQ(CfgGetInt("b", 0), -2);
    EXPECT_EQ(CfgGetInt("c", 0), std::numeric_limits<int>::max());
    EXPECT_EQ(CfgGetInt("d", 0), std::numeric_limits<int>::min());
    EXPECT_EQ(CfgGetInt("e", 7), 0);
}

TEST_F(ConfigTest, WrongTypesGiveTheDefault)
{
    // Lua would turn the number 5 into a string on request, but the reader doesn't accept it as
    // one and falls back.
    Run("cfg = { window_width = 'wide', sys_dir_levels = 5, music = {} }");
    EXPECT_EQ(CfgWindowWidth(), 800);
    EXPECT_EQ(CfgGetStr("sys_dir_levels", "Levels"), "Levels");
    EXPECT_EQ(CfgGetInt("music", 0), 0);
}

TEST_F(ConfigTest, WindowSizesOfZeroOrLessUseTheDefaults)
{
    struct Case {
        const char* script;
        int width, height;
    };
    const Case cases[] = {{"cfg = { window_width = 0, window_height = 0 }", 800, 600},
                          {"cfg = { window_width = -1, window_height = -600 }", 800, 600},
                          {"cfg = { window_width = 1024.7, window_height = 768 }", 1024, 768}};
    for (const Case& c : cases) {
        // Every script assigns a whole new table, so nothing carries over from the case before.
        Run(c.script);
        EXPECT_EQ(CfgWindowWidth(), c.width) << c.script;
        EXPECT_EQ(CfgWindowHeight(), c.height) << c.script;
    }
}

TEST_F(ConfigTest, NetTimeoutStaysAFloatAndIgnoresBadValues)
{
    struct Case {
        const char* script;
        float expected;
    };
    // Zero, negative numbers, NaN and infinity all fall back to 5 seconds, as does a missing key.
    const Case cases[] = {{"cfg = { net_timeout = 2.5 }", 2.5f}, {"cfg = { net_timeout = 0 }", 5.0f},
                          {"cfg = { net_timeout = -3 }", 5.0f},  {"cfg = { net_timeout = 0/0 }", 5.0f},
                          {"cfg = { net_timeout = 1/0 }", 5.0f}, {"cfg = {}", 5.0f}};
    for (const Case& c : cases) {
        Run(c.script);
        EXPECT_FLOAT_EQ(CfgNetTimeout(), c.expected) << c.script;
    }
}

TEST_F(ConfigTest, MaxScoreOfTheModeIsClampedAndMissingGivesTheModesDefault)
{
    // Nothing set: the defaults the settings file ships with.
    EXPECT_EQ(CfgMaxScore(2), 10);
    EXPECT_EQ(CfgMaxScore(3), 20);
    EXPECT_EQ(CfgMaxScore(5), 5);
    // The table is indexed by game mode. Scores are held between 1 and 32767, so 0 becomes 1 and
    // 99999 becomes 32767, while the string for mode 5 counts as not set.
    Run("cfg = { game_maxscore = { [2] = 12, [3] = 0, [4] = 99999, [5] = 'x' } }");
    EXPECT_EQ(CfgMaxScore(2), 12);
    EXPECT_EQ(CfgMaxScore(3), 1);
    EXPECT_EQ(CfgMaxScore(4), 32767);
    EXPECT_EQ(CfgMaxScore(5), 5);
    // Mode 1 has no entry in the table, so this is its default.
    EXPECT_EQ(CfgMaxScore(1), 1);
    // A plain number holds for every mode, clamped alike; another type gives
    // the mode's default.
    Run("cfg = { game_maxscore = 7 }");
    EXPECT_EQ(CfgMaxScore(2), 7);
    EXPECT_EQ(CfgMaxScore(5), 7);
    Run("cfg = { game_maxscore = 0 }");
    EXPECT_EQ(CfgMaxScore(3), 1);
    Run("cfg = { game_maxscore = '7' }");
    // Text isn't converted even when it reads as a number: the result is the default of 20, not 7.
    EXPECT_EQ(CfgMaxScore(3), 20);
}

// A server others can join never plays single player (it opens no sockets)
// nor a mode that does not exist; the team modes stay as they are.
TEST_F(ConfigTest, JoinableServerTurnsSinglePlayerAndUnknownModesIntoEliminate)
{
    struct Case {
        const char* script;
        int mode;
    };
    const Case cases[] = {
        {"cfg = { game_type = 1 }", 2}, {"cfg = { game_type = 0 }", 2}, {"cfg = { game_type = -4 }", 2},
        {"cfg = { game_type = 6 }", 2}, {"cfg = { game_type = 2 }", 2}, {"cfg = { game_type = 3 }", 3},
        {"cfg = { game_type = 4 }", 4}, {"cfg = { game_type = 5 }", 5},
    };
    for (const Case& c : cases) {
        Run(c.script);
        // Corrects `game_type` in the table itself, so the read that follows sees the new mode.
        // Its default of -1 would show up if the key were gone.
        CfgEnsureTeamMode();
        EXPECT_EQ(CfgGetInt("game_type", -1), c.mode) << c.script;
    }
}

// The defaults come from the data directory's Config.lua, never from the
// one in the working directory (a home's own settings).
TEST_F(ConfigTest, KeysTheSettingsLeaveOutTakeTheDataDirectorysDefaults)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's directories.
    const fs::path root = fs::temp_directory_path() / ("cfgdefaults" + std::to_string(getpid()));
    fs::create_directories(root / "data");
    fs::create_directories(root / "home");
    std::ofstream(root / "data" / "Config.lua")
        << "cfg = { music = 1, game_type = 1, game_maxscore = { [2] = 10, [3] = 20 } }\n";
    // These values differ from the data directory's, so reading the wrong file would show as 9 or
    // as a `player_team` key.
    std::ofstream(root / "home" / "Config.lua") << "cfg = { game_type = 9, player_team = 3 }\n";
    const fs::path before = fs::current_path();
    fs::current_path(root / "home");
    ClearDataDirs();
    AddDataDir(Str((root / "data").c_str()));

    Run("cfg = { music = 0, game_maxscore = { [3] = 5 } }");
    // Fills gaps inside nested tables too: mode 2 takes its score from the defaults while mode 3
    // keeps the 5 set above. A value of 0 counts as set, so `music` stays 0.
    CfgFillDefaults();
    EXPECT_EQ(CfgGetInt("music", 7), 0);
    EXPECT_EQ(CfgGetInt("game_type", 7), 1);
    EXPECT_FALSE(CfgHasKey("player_team"));
    EXPECT_EQ(CfgMaxScore(2), 10);
    EXPECT_EQ(CfgMaxScore(3), 5);
    // No settings at all: every default.
    Run("cfg = nil");
    CfgFillDefaults();
    EXPECT_EQ(CfgMaxScore(3), 20);

    // The working directory is restored before the tree is deleted, since it still lies inside
    // that tree.
    ClearDataDirs();
    fs::current_path(before);
    fs::remove_all(root);
}

TEST_F(ConfigTest, WriteBackCreatesTheTableAndTheNextReadSeesIt)
{
    // No script has made `cfg`, so this write has to create it. The Lua check below also asks for
    // the integer subtype, which a plain comparison with 0 wouldn't tell from 0.0.
    CfgSetInt("gfx_drawHUD", 0);
    EXPECT_EQ(CfgGetInt("gfx_drawHUD", 1), 0);
    Run("assert(cfg.gfx_drawHUD == 0 and math.type(cfg.gfx_drawHUD) == 'integer')");
    Run("cfg.dbg_status = 1");
    EXPECT_EQ(CfgGetInt("dbg_status", 0), 1);
}

TEST_F(ConfigTest, TextOverridesBecomeNumbersOrStrings)
{
    CfgSetFromText("window_width", "1024");
    CfgSetFromText("net_timeout", "2.5");
    CfgSetFromText("player_name", "Ace");
    // The whole text has to be a number; leading digits aren't enough, so this stays a string.
    CfgSetFromText("game_start_level", "12abc");
    Run("assert(math.type(cfg.window_width) == 'integer' and cfg.window_width == 1024)");
    Run("assert(cfg.net_timeout == 2.5)");
    Run("assert(cfg.player_name == 'Ace' and cfg.game_start_level == '12abc')");
}

TEST_F(ConfigTest, ReadsIgnoreALockOnTheGlobals)
{
    // The table has to be set before the lock, since `__newindex` raises an error for any new
    // global afterwards. The lock goes away with the Lua state in TearDown.
    Run("cfg = { music = 1 }");
    Run("setmetatable(_G, { __index = function(_, k) error('read ' .. k) end, "
        "__newindex = function(_, k) error('write ' .. k) end })");
    EXPECT_EQ(CfgGetInt("music", 0), 1);
    EXPECT_EQ(CfgGetInt("missing", 3), 3);
}

} // namespace
