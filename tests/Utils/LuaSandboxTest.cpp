#include "StreamFixtures.h"

#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads a file through the check, as the game's loaders do.
int CheckedLoader(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    LuaCheckDataName(L, name, "Loader");
    lua_pushboolean(L, 1);
    return 1;
}

// A limited state that is the process's state (loaders, time limit), with
// a data directory and an _ALERT that keeps the last message.
class Sandbox : public testing::Test {
protected:
    void SetUp() override
    {
        L = LuaNewLimitedState(kLimit);
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        SetLuaState(L);
        ClearDataDirs();
        AddDataDir(Str(data.Path().c_str()));
        lua_register(L, "Loader", CheckedLoader);
        ASSERT_EQ(luaL_dostring(L, "function _ALERT(m) lastAlert = m end"), LUA_OK);
    }
    void TearDown() override
    {
        LuaSetTimeLimit(luaDefaultTimeLimitMs);
        ClearDataDirs();
        SetLuaState(nullptr);
        LuaCloseLimitedState(L);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        data.WriteFile(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // Runs a chunk as native code does; the alert text on failure, "" else.
    std::string Run(const char* text)
    {
        if (LuaDoString(L, text, "=probe") == LUA_OK)
            return "";
        LuaStackBlock block(L);
        lua_getglobal(L, "lastAlert");
        const char* alert = lua_tostring(L, -1);
        return alert ? alert : "(no alert)";
    }
    void FreeGlobal(const char* name)
    {
        lua_pushnil(L);
        lua_setglobal(L, name);
        lua_gc(L, LUA_GCCOLLECT);
    }
    std::string Global(const char* name)
    {
        LuaStackBlock block(L);
        lua_getglobal(L, name);
        const char* s = lua_tostring(L, -1);
        return s ? s : "(nil)";
    }

    static constexpr size_t kLimit = 16u << 20;
    fixtures::TempDir data;
    lua_State* L = nullptr;
};

TEST(LuaDataNames, AbsoluteAndClimbingNamesAreRefusedByNameAndCall)
{
    lua_State* L = luaL_newstate();
    lua_register(L, "Loader", CheckedLoader);
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {
        {"Levels/Solo.lua", false}, {"Models/a..b.mdl", false}, {"./Scripts/x.lua", false},
        {"/etc/passwd", true},      {"../x.lua", true},         {"Levels/../../x.lua", true},
        {"Levels\\..\\x", true},    {"C:/x.lua", true},
    };
    for (const Case& c : cases) {
        lua_getglobal(L, "Loader");
        lua_pushstring(L, c.name);
        const int status = lua_pcall(L, 1, 1, 0);
        EXPECT_EQ(status != LUA_OK, c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(std::string(lua_tostring(L, -1)), std::string("Loader: refused file name '") + c.name +
                                                            "' (absolute, or outside the data path)");
        }
        lua_pop(L, 1);
    }
    // A missing name is the loader's business.
    lua_getglobal(L, "Loader");
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
    lua_close(L);
}

TEST_F(Sandbox, ScriptLoadersRefuseNamesOffTheDataPathAndSayWhereTheScriptWas)
{
    Write("Scripts/Ok.lua", "return 7\n");
    EXPECT_EQ(Run("ok = dofile('Scripts/Ok.lua') + loadfile('Scripts/Ok.lua')()"), "");
    for (const char* probe : {"dofile('/etc/passwd')", "dofile('Scripts/../../x.lua')",
                              "loadfile('../Ok.lua')", "Loader('/etc/hostname')"}) {
        const std::string alert = Run(probe);
        EXPECT_NE(alert.find("probe:1: "), std::string::npos) << probe << ": " << alert;
        EXPECT_NE(alert.find(": refused file name '"), std::string::npos) << probe << ": " << alert;
    }
    // A missing file is no error for loadfile: nil and the message.
    EXPECT_EQ(Run("f, why = loadfile('Scripts/None.lua')"), "");
    EXPECT_NE(Global("why").find("not found on the data search path"), std::string::npos);
}

TEST_F(Sandbox, BinaryChunksAreRefusedWithAnErrorTextStillLoads)
{
    // A compiled chunk written by the standard string.dump.
    ASSERT_EQ(luaL_dostring(L, "compiled = string.dump(function() return 1 end)"), LUA_OK);
    Write("Scripts/Compiled.lua", Global("compiled"));
    Write("Scripts/Marked.lua", "\xEF\xBB\xBFmarked = 'yes'\n");
    const char* probes[] = {
        "load(compiled)",
        "load(compiled, 'c', 'b')",
        "local once = compiled load(function() local s = once once = nil return s end)",
        "loadfile('Scripts/Compiled.lua')",
        "dofile('Scripts/Compiled.lua')",
    };
    for (const char* probe : probes) {
        const std::string alert = Run(probe);
        EXPECT_NE(alert.find("binary chunks are refused"), std::string::npos) << probe << ": " << alert;
    }
    EXPECT_NE(LuaDoFile(L, "Scripts/Compiled.lua"), LUA_OK);
    // Text keeps the standard behaviour: a syntax error is nil and the
    // message, env becomes the chunk's globals, a byte order mark is skipped.
    EXPECT_EQ(Run("f, why = load('x = = 1')"), "");
    EXPECT_NE(Global("why").find("unexpected symbol"), std::string::npos) << Global("why");
    EXPECT_EQ(Run("local env = {} load('y = 5', 'c', 'bt', env)() got = tostring(env.y)"), "");
    EXPECT_EQ(Global("got"), "5");
    EXPECT_EQ(Run("dofile('Scripts/Marked.lua')"), "");
    EXPECT_EQ(Global("marked"), "yes");
}

TEST_F(Sandbox, AllocationsPastTheLimitFailAndTheStateGoesOn)
{
    const size_t before = LuaMemoryInUse(L);
    EXPECT_GT(before, 0u);
    EXPECT_EQ(LuaMemoryLimit(L), kLimit);
    const std::string alert = Run("big = string.rep('x', 32 * 1024 * 1024)");
    EXPECT_NE(alert.find("not enough memory (scripts may use at most 16 MB)"), std::string::npos) << alert;
    // Many small allocations stop the same way.
    EXPECT_NE(Run("t = {} for i = 1, 1e9 do t[i] = {i} end").find("not enough memory"), std::string::npos);
    // What the script still holds stays held (even a new chunk cannot be
    // compiled); once it is let go the state works again.
    FreeGlobal("t");
    EXPECT_EQ(Run("s = string.rep('y', 4 * 1024 * 1024)"), "");
    EXPECT_GE(LuaMemoryPeak(L), before + (4u << 20));
    EXPECT_LE(LuaMemoryInUse(L), kLimit);

    // A limit below what is in use refuses growth until memory is freed.
    LuaSetMemoryLimit(L, LuaMemoryInUse(L) - 1024);
    EXPECT_NE(Run("u = string.rep('z', 1024 * 1024)").find("not enough memory"), std::string::npos);
    FreeGlobal("s");
    EXPECT_EQ(Run("u = string.rep('z', 1024 * 1024)"), "");

    // A state that is not a limited one has no figures.
    lua_State* plain = luaL_newstate();
    EXPECT_EQ(LuaMemoryInUse(plain), 0u);
    LuaSetMemoryLimit(plain, 1);
    EXPECT_EQ(luaL_dostring(plain, "x = {1, 2, 3}"), LUA_OK);
    lua_close(plain);
}

TEST_F(Sandbox, ARunawayScriptIsStoppedAtItsLineEvenThroughPcall)
{
    LuaSetTimeLimit(200);
    const char* probes[] = {
        "local n = 0\nwhile true do n = n + 1 end",
        "while true do\n  pcall(function() while true do end end)\nend",
        "for i = 1, 1e15 do\n  local ok = xpcall(function() while true do end end, function(m) while true do "
        "end end)\nend",
    };
    for (const char* probe : probes) {
        const std::string alert = Run(probe);
        EXPECT_NE(alert.find("script stopped: it ran for more than 0.2 seconds without returning"),
                  std::string::npos)
            << probe << ": " << alert;
        EXPECT_EQ(alert.rfind("probe:", 0), 0u) << alert;
    }
    // Each entry from native code has its own time: calls that each take a
    // while pass, however many run one after the other.
    ASSERT_EQ(luaL_dostring(L, "function Busy() local t = os.clock() while os.clock() - t < 0.05 do end end"),
              LUA_OK);
    for (int i = 0; i < 8; ++i) {
        lua_getglobal(L, "Busy");
        ASSERT_EQ(LuaCall(L, 0, 0), LUA_OK) << Global("lastAlert");
    }
}

} // namespace
