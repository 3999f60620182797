/*
 * Checks how the setting rows, a script's `cfg` table and the CurrentSettings() snapshot agree
 * with each other. The tests assign `cfg` from Lua or write it through the Cfg setters, then read
 * it back from C++, where the rows supply defaults and limits. The fixture gives each of its tests
 * a script state of its own, since calls such as CfgGetInt name no state and use the open one. The
 * last test runs a whole host, saves its settings to a file and loads that file into a new state.
 */
#include <Game/Core/Config.h>
#include <Game/Host/GameHost.h>
#include <Game/Core/Settings.h>
#include <Game/Script/ScriptOutput.h>
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// A fresh script state per test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { L = GameOpenLua(); }
    void TearDown() override { GameCloseLua(); }
    void Run(const std::string& script)
    {
        ASSERT_EQ(LuaDoString(L, script.c_str(), "=test"), LUA_OK) << script;
    }
    lua_State* L = nullptr;
};

// The settings script a new home could be given: every row at its default.
std::string DefaultsScript()
{
    // Keys are written bare, so each row's key has to be a valid Lua name. Lua accepts the comma
    // after the last entry.
    std::string script = "cfg = {\n";
    for (const SettingRow& row : SettingRows())
        script += "    " + std::string(row.key) + " = " + SettingDefaultText(row) + ",\n";
    return script + "}\n";
}

TEST(SettingRows, KeysAreUniqueAndEveryDefaultIsInsideItsRange)
{
    std::set<std::string> keys;
    for (const SettingRow& row : SettingRows()) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(keys.insert(row.key).second) << "twice";
        // Compares addresses: the lookup must return this very row, not an equal one.
        EXPECT_EQ(FindSettingRow(row.key), &row);
        EXPECT_TRUE(row.what && *row.what);
        // Text and table rows keep their default in `text`, so the numeric range checks below
        // don't apply to them.
        if (row.type == SettingType::String || row.type == SettingType::Table) {
            EXPECT_NE(row.text, nullptr);
            continue;
        }
        EXPECT_LE(row.min, row.max);
        EXPECT_GE(row.number, row.min);
        EXPECT_LE(row.number, row.max);
        // A default must pass its own row's range rule unchanged, or writing it out and reading it
        // back would alter it.
        EXPECT_EQ(SettingRowNumber(row, row.number), row.number);
    }
    EXPECT_EQ(FindSettingRow("no_such_key"), nullptr);
    EXPECT_EQ(FindSettingRow(nullptr), nullptr);
}

TEST_F(SettingsTest, DefaultsWrittenAsScriptReadBackAsTheDefaults)
{
    Run(DefaultsScript());
    for (const SettingRow& row : SettingRows()) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(CfgHasKey(row.key));
        switch (row.type) {
        case SettingType::Bool:
        case SettingType::Int:
            EXPECT_EQ(CfgGetInt(row.key, -12345), static_cast<int>(row.number));
            break;
        case SettingType::Float:
            EXPECT_FLOAT_EQ(CfgGetFloat(row.key, -1.0f), static_cast<float>(row.number));
            break;
        case SettingType::String:
            EXPECT_STREQ(CfgGetStr(row.key, "?").data(), row.text);
            break;
        case SettingType::Table:
            break;
        }
    }
    // The loop skips the contents of table rows, so the winning scores are checked here by game
    // mode: 10 for mode 2, 20 for mode 3.
    EXPECT_EQ(CfgMaxScore(2), 10);
    EXPECT_EQ(CfgMaxScore(3), 20);
    Run("assert(type(cfg.keys) == 'table' and next(cfg.keys) == nil)");
    // Text that needs escapes survives the round trip.
    constexpr SettingRow quoted = {"q", SettingType::String, 0, "a\"b\\c\nd", 0, 0, OutOfRange::Clamp, "q"};
    Run("cfg = { q = " + SettingDefaultText(quoted) + " }");
    EXPECT_STREQ(CfgGetStr("q", "").data(), quoted.text);
}

TEST_F(SettingsTest, MissingKeysTakeTheRowsDefaultWhateverTheCallerGives)
{
    Run("cfg = {}");
    // The caller's 7 differs from the row's 2, so the result shows which default won.
    EXPECT_EQ(CfgGetInt("game_type", 7), 2);
    EXPECT_EQ(CfgGetInt("gfx_texturesize", 0), 1);
    EXPECT_EQ(CfgGetInt("net_port", 0), 2345);
    EXPECT_EQ(CfgGetInt("gfx_drawHUD", 0), 1);
    EXPECT_FLOAT_EQ(CfgGetFloat("net_timeout", 1.0f), 5.0f);
    EXPECT_STREQ(CfgGetStr("player_ship", "").data(), "Ship_Wasp");
    EXPECT_STREQ(CfgGetStr("net_broadcast", "").data(), "255.255.255.255");
    // Keys without a row keep the caller's default.
    EXPECT_EQ(CfgGetInt("no_such_key", 7), 7);
    EXPECT_STREQ(CfgGetStr("no_such_key", "x").data(), "x");
}

TEST_F(SettingsTest, NumbersOutOfRangeAreClampedOrGiveTheDefault)
{
    struct Case {
        const char* key;
        const char* value;
        double expected;
    };
    // Rows differ in how they treat a number out of range: gfx_polymode = 9 is clamped to 2, while
    // net_port = 70000 falls back to 2345. For dbg_cols whatever is not zero counts as 1, so 0.5
    // is not cut down to 0. The values are Lua expressions: 0/0 yields NaN and 1/0 infinity, and
    // converting either to int is undefined in C++, so they must be replaced before that.
    const Case cases[] = {
        {"gfx_polymode", "9", 2},     {"gfx_polymode", "-1", 0},  {"gfx_maxlod", "250", 100},
        {"gfx_fog", "2.7", 2},        {"window_depth", "99", 32}, {"dbg_cols", "-1", 1},
        {"dbg_cols", "0.5", 1},       {"gfx_lighting", "0", 0},   {"gfx_polymode", "0/0", 2},
        {"net_port", "70000", 2345},  {"net_port", "0", 2345},    {"net_lan_port", "-5", 22345},
        {"game_type", "9", 2},        {"game_type", "0", 2},      {"game_type", "5", 5},
        {"player_team", "0", 1},      {"player_team", "4", 4},    {"window_width", "-1", 800},
        {"net_machine_type", "7", 7}, {"net_timeout", "1e9", 5},  {"net_timeout", "0.5", 0.5},
        {"net_timeout", "1/0", 5},    {"net_timeout", "-1/0", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        Run(std::string("cfg = { ") + c.key + " = " + c.value + " }");
        EXPECT_FLOAT_EQ(CfgGetFloat(c.key, -1.0f), static_cast<float>(c.expected));
        // The integer read is the float result truncated: net_timeout = 0.5 reads as 0.
        EXPECT_EQ(CfgGetInt(c.key, -1), static_cast<int>(c.expected));
    }
}

TEST_F(SettingsTest, AValueOfTheWrongTypeGivesTheDefaultAndIsLoggedOnce)
{
    // The process id keeps test processes running side by side from sharing a log.
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("SettingsTest" + std::to_string(getpid()) + ".log");
    SetLogFile(log.c_str());
    Run("cfg = { gfx_maxlod = 'many', player_name = 5, gfx_drawHUD = {} }");
    EXPECT_EQ(CfgGetInt("gfx_maxlod", 9), 0);
    // Read twice on purpose: the second read must give the same default without adding another
    // warning to the log.
    EXPECT_EQ(CfgGetInt("gfx_maxlod", 9), 0);
    EXPECT_STREQ(CfgGetStr("player_name", "x").data(), "Player");
    EXPECT_TRUE(CurrentSettings().drawHUD);
    SetLogFile("");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(log);
    const std::string logged = text.str();
    const std::string warning = "Config: cfg.gfx_maxlod should be a number; using the default\n";
    ASSERT_NE(logged.find(warning), std::string::npos) << logged;
    // Searches again from one character past the first hit; finding nothing means the warning was
    // written once.
    EXPECT_EQ(logged.find(warning, logged.find(warning) + 1), std::string::npos) << "once per key";
    EXPECT_NE(logged.find("Config: cfg.player_name should be a string"), std::string::npos) << logged;
}

TEST_F(SettingsTest, TheSnapshotSeesEveryKindOfChange)
{
    // This first read takes a snapshot, so each later check shows that a change made after it was
    // noticed.
    Run("cfg = { music = 1 }");
    EXPECT_FALSE(CurrentSettings().drawColliders);
    Run("cfg.dbg_cols = 1");
    EXPECT_TRUE(CurrentSettings().drawColliders) << "a script's assignment";
    CfgSetInt("dbg_aabb", 1);
    EXPECT_TRUE(CurrentSettings().drawAABBs) << "CfgSetInt";
    CfgSetFromText("gfx_maxlod", "3");
    CfgSetFromText("gfx_minlod", "1");
    EXPECT_EQ(CurrentSettings().maxLOD, 3);
    EXPECT_EQ(CurrentSettings().minLOD, 3) << "never below maxLOD";
    Run("cfg.dbg_cols = nil");
    EXPECT_FALSE(CurrentSettings().drawColliders) << "a key removed";
    Run("cfg = { dbg_grid = 1 }");
    EXPECT_TRUE(CurrentSettings().drawGrid) << "another table";
    // The 1 written to dbg_aabb belonged to the table just replaced and must go with it.
    EXPECT_FALSE(CurrentSettings().drawAABBs);
    Run("cfg = nil");
    EXPECT_FALSE(CurrentSettings().drawGrid) << "no table";
    // There is no table at this point, so the write has to make one. Text is the wrong type for
    // this setting, which therefore stays off until the number is written.
    CfgSetStr("dbg_status", Str("x"));
    EXPECT_FALSE(CurrentSettings().showStatus);
    CfgSetInt("dbg_status", 1);
    EXPECT_TRUE(CurrentSettings().showStatus) << "a table made by a write";
    // Another script state starts from its own settings.
    GameCloseLua();
    // Kept in `L` so that the fixture goes on with the new state, which TearDown then closes. The
    // dbg_status of the old state must not carry over.
    L = GameOpenLua();
    EXPECT_FALSE(CurrentSettings().showStatus);
}

TEST_F(SettingsTest, AnUnchangedSnapshotReadsNothing)
{
    Run("cfg = { dbg_lights = 1 }");
    EXPECT_TRUE(CurrentSettings().drawLights);
    // Counted after the snapshot is built, so the three reads that follow must not raise it.
    const uint64_t reads = CfgValueReads();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(CurrentSettings().drawLights);
    EXPECT_EQ(CfgValueReads(), reads);
    // Writes through a local alias, so the global `cfg` is never assigned; the change has to be
    // noticed on the table itself.
    Run("local c = cfg; c.gfx_fog = 1");
    EXPECT_EQ(CurrentSettings().fog, 1);
    EXPECT_GT(CfgValueReads(), reads);
}

TEST_F(SettingsTest, ScriptsStillReadWriteAndIterateTheTable)
{
    Run("cfg = { b = 2, a = 1, keys = { Fire = 'x' } }");
    EXPECT_EQ(CfgGetInt("a", 0), 1) << "the first read takes the table over";
    // Taking the table over must not swap it for another: a reference a script holds is still the
    // same table and sees new values.
    Run("local held = rawget(_G, 'cfg'); cfg.c = 3; assert(held.c == 3 and held == cfg)");
    // Four keys are expected: b, a and keys from the constructor, and c added since.
    Run("local n = 0; for k, v in pairs(cfg) do n = n + 1 end; assert(n == 4, n)");
    Run("cfg.list = nil; cfg[1] = 'one'; cfg[2] = 'two'; assert(#cfg == 2)");
    Run("cfg.keys.Fire = 'y'");
    ASSERT_EQ(CfgPushValue(L, "keys"), LUA_TTABLE);
    lua_getfield(L, -1, "Fire");
    EXPECT_STREQ(lua_tostring(L, -1), "y");
    // Drops both the field and the table that CfgPushValue left on the stack.
    lua_pop(L, 2);
    // A table with defaults of its own behind it still gives them to scripts.
    Run("cfg = setmetatable({}, { __index = { fallback = 9 } }); cfg.x = 1");
    EXPECT_EQ(CfgGetInt("x", 0), 1);
    // The raw lookup finds nothing because a table that was taken over no longer holds its values
    // itself; scripts reach them through its metatable, which must still pass unknown keys on to
    // the original __index.
    Run("assert(cfg.fallback == 9 and cfg.x == 1 and rawget(cfg, 'x') == nil)");
    // A table taken over before and put back keeps its values.
    Run("old = cfg; cfg = { y = 1 }");
    EXPECT_EQ(CfgGetInt("y", 0), 1);
    Run("cfg = old");
    EXPECT_EQ(CfgGetInt("x", 0), 1);
    // `y` was set in the other table, so the caller's default comes back.
    EXPECT_EQ(CfgGetInt("y", 0), 0);
}

// SaveConfig of the game's scripts writes the settings a script changed
// and the file rebuilds them.
TEST(SettingsSave, SaveConfigWritesWhatScriptsAndTheGameSet)
{
    // The instance is shared by the whole process, and an earlier test may have made it already.
    if (!TimeSystem::instance)
        TimeSystem::Create();
    AddDataDir(Str(ZENDRAK_BUILT_DATA_DIR));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("SettingsSave" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        GameHost host;
        ASSERT_TRUE(host.OpenScripts());
        // Makes this host the current one, so that the CfgSetInt below reaches its script state.
        // Declared after the host, it is also destroyed before it.
        HostScope scope(host);
        // Set before the game is made and the start-up script runs, so finding these two values in
        // the saved file also shows that start-up kept them.
        ASSERT_EQ(LuaDoString(host.Script(), "cfg = { music = 0, player_name = 'Ann' }", "=test"), LUA_OK);
        host.MakeGame();
        ASSERT_TRUE(host.RunStartupScript());
        // One setting is changed from C++ and the next from a script; the file must contain both.
        CfgSetInt("dbg_cols", 1);
        ASSERT_EQ(LuaDoString(host.Script(), "cfg.gfx_fog = 2; SaveConfig('Saved.lua')", "=test"), LUA_OK);
        host.Shutdown();
    }
    std::ifstream in(dir / "Saved.lua");
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    const std::string saved = text.str();
    for (const char* line :
         {"[\"dbg_cols\"] = 1,", "[\"gfx_fog\"] = 2,", "[\"music\"] = 0,", "[\"player_name\"] = \"Ann\","})
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;

    // The saved text is itself a Lua script, so running it in a new state has to rebuild `cfg`
    // with no help from the host that wrote it.
    lua_State* L = GameOpenLua();
    ASSERT_EQ(LuaDoString(L, saved.c_str(), "=saved"), LUA_OK) << saved;
    EXPECT_TRUE(CurrentSettings().drawColliders);
    EXPECT_EQ(CurrentSettings().fog, 2);
    EXPECT_STREQ(CfgGetStr("player_name", "").data(), "Ann");
    GameCloseLua();
}

} // namespace
