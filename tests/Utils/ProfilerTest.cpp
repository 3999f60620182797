/*
 * Drives the profiler with a clock that is set by hand, so that tick counts can be checked
 * exactly. Pairs of CallEnter and CallExit build the call stack and the statistics, which are
 * keyed by file and line. Calls come in directly, through PROFILE_CALL scopes that exit by
 * themselves, or from a Lua hook. The profiler and the timer are both reached through static
 * instance pointers, so each test has to leave them cleared for the next one.
 */
#include <Utils/Profiler.h>
#include <Utils/FileName.h>
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// A timer whose reading the test sets by hand.
class ManualTimer : public TimeSystem {
public:
    // Does nothing, so the ticks change only where a test calls At.
    void Update() override {}
};

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        timer = new ManualTimer;
        TimeSystem::instance = timer;
    }
    void TearDown() override { TimeSystem::instance = nullptr; }

    void At(uint32_t ticks) { timer->ticks = ticks; }
    FuncCallInfo Info(const Profiler& profiler, const char* file, int line)
    {
        SrcLocTime key;
        key.file = file;
        key.line = line;
        FuncCallInfo info;
        // EXPECT is used because gtest's ASSERT macros need a function returning void. With a
        // missing key the test goes on with a default FuncCallInfo.
        EXPECT_TRUE(profiler.GetFuncCallInfo(key, info)) << file << "(" << line << ")";
        return info;
    }

    ManualTimer* timer = nullptr;
};

} // namespace

TEST_F(ProfilerTest, NestedCallsSplitSelfFromDeepTime)
{
    Profiler profiler(PROFILE_FRAME);
    EXPECT_EQ(Profiler::instance, &profiler);
    // The outer call runs from 100 to 150, so its deep time is 50. The two inner calls take 20 and
    // 5, and taking these 25 off leaves 25 as the outer self time.
    At(100);
    profiler.CallEnter("World.cpp", 10, "World::Render");
    At(110);
    profiler.CallEnter("Model.cpp", 20, "Model::Draw");
    At(130);
    profiler.CallExit();
    At(135);
    profiler.CallEnter("Model.cpp", 20, "ignored: the first name stays");
    At(140);
    profiler.CallExit();
    At(150);
    profiler.CallExit();

    FuncCallInfo outer = Info(profiler, "World.cpp", 10);
    EXPECT_EQ(outer.function, "World::Render");
    EXPECT_EQ(outer.calls, 1);
    EXPECT_EQ(outer.deepTicks, 50u);
    EXPECT_EQ(outer.selfTicks, 25u);
    FuncCallInfo inner = Info(profiler, "Model.cpp", 20);
    EXPECT_EQ(inner.function, "Model::Draw");
    EXPECT_EQ(inner.calls, 2);
    EXPECT_EQ(inner.deepTicks, 25u);
    EXPECT_EQ(inner.selfTicks, 25u);
    EXPECT_TRUE(profiler.callStack.empty());

    SrcLocTime unknown;
    unknown.file = "World.cpp";
    unknown.line = 11;
    FuncCallInfo untouched;
    EXPECT_FALSE(profiler.GetFuncCallInfo(unknown, untouched));
}

TEST_F(ProfilerTest, RecursionAddsEachIntervalAndTicksWrap)
{
    Profiler profiler(PROFILE_FRAME);
    // Unsigned subtraction survives the wrap: the inner call lasts 4 - 0xFFFFFFFA = 10 ticks and
    // the outer one 26. Deep time counts the nested interval twice and gives 36, while self time
    // is 16 + 10 = 26, the time that really passed.
    At(0xFFFFFFF0u);
    profiler.CallEnter("a.cpp", 1, "Recurse");
    At(0xFFFFFFFAu);
    profiler.CallEnter("a.cpp", 1, "Recurse");
    At(4); // the counter wrapped
    profiler.CallExit();
    At(10);
    profiler.CallExit();
    profiler.CallExit(); // nothing active: ignored

    FuncCallInfo info = Info(profiler, "a.cpp", 1);
    EXPECT_EQ(info.calls, 2);
    EXPECT_EQ(info.deepTicks, 26u + 10u);
    EXPECT_EQ(info.selfTicks, 26u);
}

TEST_F(ProfilerTest, ReportIsOrderedByFileThenLineWithScriptNamesResolved)
{
    Profiler profiler(PROFILE_SCRIPT);
    struct Call {
        const char* file;
        int line;
        const char* name;
        uint32_t ticks;
    };
    // The expected order follows the stored names byte by byte, with the leading @ included, so
    // "@other.lua" comes before "B.cpp" although its printed name would not. Lines sort as
    // numbers: 20 comes before 100.
    const Call calls[] = {
        {"a.cpp", 100, "Late", 3},     {"a.cpp", 20, "Early", 4},
        {"B.cpp", 5, "Upper", 1},      {"@Scripts/Level.lua", 7, nullptr, 2},
        {"@other.lua", 3, nullptr, 6},
    };
    uint32_t now = 0;
    for (const Call& c : calls) {
        At(now);
        profiler.CallEnter(c.file, c.line, c.name);
        now += c.ticks;
        At(now);
        profiler.CallExit();
    }
    // A second call at the same place joins the first entry: 4 + 3 = 7 ticks over 2 calls gives
    // 3.500 per call.
    profiler.CallEnter("a.cpp", 20, "Early");
    At(now + 3);
    profiler.CallExit();

    // The report replaces the old text, whereas DumpCallStack appends to it.
    Str report("replaced");
    profiler.PrintProfileInfo(report);
    std::string expected = "File(Line):\tfunction\tcalls\tdeep ticks\tself ticks\tticks/call\n";
    expected += std::string(GetStartDir()) + "/Scripts/Level.lua(7):\t\t1\t2\t2\t2.000\n";
    expected += "other.lua(3):\t\t1\t6\t6\t6.000\n";
    expected += "B.cpp(5):\tUpper\t1\t1\t1\t1.000\n";
    expected += "a.cpp(20):\tEarly\t2\t7\t7\t3.500\n";
    expected += "a.cpp(100):\tLate\t1\t3\t3\t3.000\n";
    EXPECT_EQ(std::string(report.data()), expected);
}

TEST_F(ProfilerTest, CallStackIsDumpedInnermostFirst)
{
    Profiler profiler(PROFILE_FRAME);
    Str out("before\n");
    profiler.DumpCallStack(out);
    EXPECT_STREQ(out.data(), "before\n");

    // The dump shows the stored file names, so the @ stays and no start directory is added.
    profiler.CallEnter("Game.cpp", 1, "Game::OnIdle");
    profiler.CallEnter("World.cpp", 2, "World::ServerLive");
    profiler.CallEnter("@Scripts/Ship.lua", 3, nullptr);
    profiler.DumpCallStack(out);
    EXPECT_STREQ(out.data(), "before\n@Scripts/Ship.lua(3):\nWorld.cpp(2):\nGame.cpp(1):\n");
}

TEST_F(ProfilerTest, ScopeReportsOnlyItsCategoryAndExitsOnEveryWayOut)
{
    {
        PROFILE_CALL(PROFILE_ENGINE, "NoProfiler");
    }
    Profiler profiler(PROFILE_ENGINE);
    {
        // The category does not match the profiler's flags, so this scope must neither push an
        // entry nor pop one when it ends.
        PROFILE_CALL(PROFILE_FRAME, "Off");
        PROFILE_CALL(PROFILE_ENGINE, "On");
        EXPECT_EQ(profiler.callStack.size(), 1u);
    }
    EXPECT_TRUE(profiler.callStack.empty());
    EXPECT_EQ(profiler.statistics.size(), 1u);
    EXPECT_EQ(profiler.statistics.begin()->second.function, "On");

    try {
        PROFILE_CALL(PROFILE_ENGINE, "Throws");
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(profiler.callStack.empty());
}

TEST_F(ProfilerTest, InstanceLivesWithTheProfilerAndToleratesNoTimer)
{
    {
        // Flags of 0 do not stop direct calls: CallEnter still records an entry, and without a
        // timer its time is 0.
        Profiler profiler(0);
        EXPECT_EQ(Profiler::instance, &profiler);
        TimeSystem::instance = nullptr;
        profiler.CallEnter("x.cpp", 1, "NoTimer");
        profiler.CallExit();
        EXPECT_EQ(profiler.statistics.begin()->second.deepTicks, 0u);
    }
    EXPECT_EQ(Profiler::instance, nullptr);
}

TEST_F(ProfilerTest, ScriptHookTimesLuaCallsAndStaysBalancedOverTailCalls)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    // leaf runs three times: twice from run and once through tail. A Lua tail call replaces the
    // running frame, so run, tail and the last leaf produce three entries but only one return. The
    // hook has to close the replaced entry itself, or the stack would keep growing.
    const char* script = "local function leaf() return 1 end\n" // line 1
                         "local function tail() return leaf() end\n"
                         "function run()\n"
                         "  leaf()\n"
                         "  leaf()\n"
                         "  return tail()\n"
                         "end\n";
    ASSERT_EQ(luaL_loadbuffer(L, script, std::strlen(script), "@Scripts/Test.lua"), LUA_OK);
    // Runs the chunk once to define run; the hook is not installed yet, so this call is not
    // counted.
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);

    {
        Profiler profiler(PROFILE_SCRIPT);
        Profiler::InstallScriptHook(L);
        // This entry lies below the Lua calls, so one exit too many from the hook would remove it
        // and be noticed.
        profiler.CallEnter("Native.cpp", 1, "Outer");
        lua_getglobal(L, "run");
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
        lua_pop(L, 1);
        Profiler::RemoveScriptHook(L);

        ASSERT_EQ(profiler.callStack.size(), 1u) << "every Lua entry was matched by an exit";
        EXPECT_EQ(profiler.callStack.back().file, "Native.cpp");
        EXPECT_EQ(Info(profiler, "@Scripts/Test.lua", 1).calls, 3);
        EXPECT_EQ(Info(profiler, "@Scripts/Test.lua", 2).calls, 1);
        EXPECT_EQ(Info(profiler, "@Scripts/Test.lua", 3).calls, 1);
        EXPECT_EQ(Info(profiler, "@Scripts/Test.lua", 1).function, "");
        profiler.CallExit();
    }

    // Without a profiler the hook does nothing.
    Profiler::InstallScriptHook(L);
    lua_getglobal(L, "run");
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
    lua_close(L);
}

TEST_F(ProfilerTest, ScriptFlagHooksTheProcessStateAndScopesCloseFramesAScriptErrorUnwound)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    // Must come before the profiler is built, because its constructor hooks the state that is
    // registered at that time.
    SetLuaState(L);
    const char* script = "function inner() error('boom') end\n"
                         "function outer() inner() end\n";
    ASSERT_EQ(luaL_loadbuffer(L, script, std::strlen(script), "@Scripts/Err.lua"), LUA_OK);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
    {
        Profiler profiler(PROFILE_SCRIPT | PROFILE_FRAME);
        EXPECT_EQ(lua_gethook(L), &Profiler::ScriptHook);
        {
            // A Lua error jumps out of inner and outer without return events, so their entries
            // stay above this one. When the scope ends it has to close them as well as its own
            // entry.
            PROFILE_CALL(PROFILE_FRAME, "Game::OnIdle");
            lua_getglobal(L, "outer");
            EXPECT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
            lua_pop(L, 1);
            EXPECT_GT(profiler.callStack.size(), 1u) << "the error skipped the return hooks";
        }
        EXPECT_TRUE(profiler.callStack.empty());
        EXPECT_EQ(Info(profiler, "@Scripts/Err.lua", 2).calls, 1);
        int frameCalls = 0;
        // Searches by function name because PROFILE_CALL is given no file or line to look up.
        // Closing the leftover entries must not count the scope twice.
        for (const auto& [key, info] : profiler.statistics) {
            if (info.function == "Game::OnIdle")
                frameCalls += info.calls;
        }
        EXPECT_EQ(frameCalls, 1);
    }
    EXPECT_EQ(lua_gethook(L), nullptr) << "the profiler removes its hook";
    SetLuaState(nullptr);
    lua_close(L);
}
