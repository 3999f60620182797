/*
 * Runs short scripts and checks where their output and errors go: to the log, to the console of a
 * running game, to a file chosen with writeto, or to the menu. The script functions find the
 * running game through the global game pointer, so a test that needs one assigns it and TearDown
 * clears it. Most checks read the log file back as text, including those for scripts that are
 * expected to fail.
 */
#include <Game/Match/Game.h>
#include <Game/App/GameApp.h>
#include <Game/Core/Config.h>
#include <Game/Script/ScriptOutput.h>
#include <Game/Console/GameConsole.h>
#include <Game/Match/GameHooks.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// A presentation that is only a console, as a windowed game has one.
struct ConsoleOnly : GameHooks {
    // The console is a member of the hooks, and the hooks belong to the fixture, so both outlive
    // the game that TearDown deletes.
    GameConsole console{nullptr};
    bool visible = false;
    bool ConsoleLine(const char* text) override
    {
        console.Print(text);
        return true;
    }
    void OpenConsole() override { visible = true; }
};

class ScriptOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimeSystem::Create();
        // The process number keeps test processes running side by side from writing to one
        // another's log.
        logFile = ::testing::TempDir() + "ScriptOutputTest" + std::to_string(getpid()) + ".log";
        SetLogFile(logFile.c_str());
        L = GameOpenLua();
    }
    void TearDown() override
    {
        // Scripts go first, while the game they can reach still exists. The pointer is then
        // cleared so that the next test does not find a deleted game.
        GameCloseLua();
        delete game;
        game = nullptr;
        std::remove(logFile.c_str());
    }
    // Drops the result on purpose: many of these scripts fail by design, and the tests look for
    // the message in the log instead.
    void Run(const char* script) { LuaDoString(L, script, "=test"); }
    std::string Log() const
    {
        std::ifstream in(logFile);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A running headless game with a console, as _ALERT finds it in play.
    GameConsole* StartGameWithConsole()
    {
        game = new Game();
        game->SetHooks(&hooks);
        return &hooks.console;
    }
    ConsoleOnly hooks;
    std::string logFile;
    lua_State* L = nullptr;
};

TEST_F(ScriptOutputTest, PrintShowsOnlyItsFirstArgumentAndWriteWaitsForIt)
{
    Run("write('x')");
    // Searches the whole log, so no other message in it may contain this letter; the same goes for
    // 'b' below.
    EXPECT_EQ(Log().find("x"), std::string::npos);
    Run("print('a', 'b')");
    // The text held back by write comes out in front of the print that ends the line, and the
    // second argument is dropped.
    EXPECT_NE(Log().find("xa\n"), std::string::npos);
    EXPECT_EQ(Log().find("b"), std::string::npos);
    // An error raised while converting the value is reported as an error of print itself.
    Run("print(setmetatable({}, { __tostring = function() error('no') end }))");
    EXPECT_NE(Log().find("error in `tostring' called by `print'"), std::string::npos);
}

TEST_F(ScriptOutputTest, PrintGoesToTheConsoleInAGame)
{
    GameConsole* console = StartGameWithConsole();
    Run("print(42)");
    ASSERT_EQ(console->NumLines(), 1);
    EXPECT_STREQ(console->GetLine(0), "42");
}

TEST_F(ScriptOutputTest, OnlySafeLibrariesAreOpen)
{
    // A failed assert only reaches the log, as Run ignores it; the search for "assertion failed"
    // at the end is the real check.
    Run("assert(os == nil and debug == nil and io.read == nil and io.open == nil and package == nil)");
    Run("assert(type(io.write) == 'function' and type(fwrite) == 'function' and type(string.format) == "
        "'function' and type(math.floor) == 'function' and type(table.sort) == 'function')");
    Run("assert(default == 0 and type(NULL) == 'userdata')");
    EXPECT_EQ(Log().find("assertion failed"), std::string::npos) << Log();
}

TEST_F(ScriptOutputTest, WritetoRefusesNamesOutsideTheWorkingDirectory)
{
    Run("writeto('/tmp/zendrak-should-not-exist')");
    Run("writeto('../escape.lua')");
    EXPECT_NE(Log().find("writeto: refused file name '/tmp/zendrak-should-not-exist'"), std::string::npos);
    EXPECT_NE(Log().find("writeto: refused file name '../escape.lua'"), std::string::npos);
}

TEST_F(ScriptOutputTest, WritetoWritesAFileAndWritetoWithoutANameGoesBackToStandardOutput)
{
    // A bare name in the working directory, not in TempDir, because writeto refuses absolute
    // paths.
    const std::string name = "ScriptOutputTest" + std::to_string(getpid()) + ".lua";
    std::remove(name.c_str());
    // The call without a name ends the file, so its text can be read back below; the empty fwrite
    // after it goes to standard output.
    Run(("writeto('" + name + "') fwrite('cfg = { n = 1 }') writeto() fwrite('')").c_str());
    EXPECT_EQ(Log().find("writeto"), std::string::npos) << Log();
    std::ifstream in(name);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), "cfg = { n = 1 }");
    std::remove(name.c_str());
}

TEST_F(ScriptOutputTest, ScriptErrorsPauseTheGameAndRepeatsAreLoggedOnce)
{
    GameConsole* console = StartGameWithConsole();
    // Level 0 keeps the script position out of the message, so all five errors have the same text
    // and count as repeats.
    for (int i = 0; i < 5; ++i)
        Run("error('broken handler', 0)");
    EXPECT_TRUE(game->paused) << "an error pauses; a second one must not unpause";
    EXPECT_TRUE(hooks.visible);
    const std::string log = Log();
    const size_t first = log.find("broken handler");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("broken handler", first + 1), std::string::npos) << log;
    // The console follows the same rule as the log: five errors, one line.
    int reported = 0;
    for (int i = 0; i < console->NumLines(); ++i)
        reported += std::string(console->GetLine(i)).find("broken handler") != std::string::npos;
    EXPECT_EQ(reported, 1);
    // A different error brings out the count held back so far: five errors less the one logged
    // leaves 4.
    Run("error('another one', 0)");
    EXPECT_NE(Log().find("(the last script error was repeated 4 more times)"), std::string::npos) << Log();
}

TEST_F(ScriptOutputTest, ScriptErrorsInTheMenuAreKeptForItNotFatal)
{
    // No hooks are set, so there is no console to show the error; the game keeps the text in
    // menuMessage.
    game = new Game();
    Run("error('menu failure', 0)");
    EXPECT_EQ(game->menuMessage, "menu failure");
    EXPECT_NE(Log().find("menu failure"), std::string::npos);
}

} // namespace
