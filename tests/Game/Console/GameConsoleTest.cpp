/*
 * Drives a GameConsole key by key on a Lua state from GameOpenLua and checks its command line,
 * history, cursor, scrollback and script output. The fixture replaces the script function prt with
 * one that collects its values in the Lua global __printed, so an answer shows up there and not in
 * the console's lines. A test types text, sends '\n' to run it, and then reads either the
 * console's getters or that global. Cursor positions and lengths count the two characters of the
 * default prompt "> ".
 */
#include <Game/App/GameApp.h>
#include <Game/Core/Config.h>
#include <Game/Script/ScriptOutput.h>
#include <Game/Console/GameConsole.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// A console on a real script state whose prt prints "= <value>".
class GameConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = GameOpenLua();
        // The global calls counts runs of f, so a test can tell a command that ran silently from
        // one that did not run.
        LuaDoString(L,
                    "calls = 0 function f() calls = calls + 1 end "
                    "function prt(v) print('= ' .. tostring(v)) end",
                    "=setup");
        LuaDoString(L, "print = function(s) __printed = s end", "=setup");
        // Replaces the prt defined just above. Values are appended in brackets, so printing 3
        // gives "[3]" and a second print in the same command would show as a second bracket
        // instead of hiding the first.
        LuaDoString(L, "function prt(v) __printed = (__printed or '') .. '[' .. tostring(v) .. ']' end",
                    "=setup");
    }
    void TearDown() override { GameCloseLua(); }
    // Does not send Enter, so the text stays on the command line until the caller presses '\n'.
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p)
            console.KeyPressed(*p);
    }
    // Reading also clears the global, so a call returns only what was printed since the previous
    // call, and "" when nothing was.
    std::string Printed()
    {
        LuaStackBlock block(L);
        lua_getglobal(L, "__printed");
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        LuaDoString(L, "__printed = nil", "=reset");
        return s;
    }
    // lua_tonumber gives 0 for a global that is missing or not a number, so expect a nonzero value
    // where that matters.
    double Number(const char* global)
    {
        LuaStackBlock block(L);
        lua_getglobal(L, global);
        return lua_tonumber(L, -1);
    }
    lua_State* L = nullptr;
    GameConsole console{nullptr};
};

TEST_F(GameConsoleTest, CommandRunnerPrintsExpressionsAndRunsTheRestSilently)
{
    struct Case {
        const char* command;
        const char* printed;
    };
    // The cases share one console and one state, so their order matters: x=3 sets the global that
    // ?x and "  ?x*2" read, giving 3 and 6. Leading blanks before the question mark are accepted.
    const Case cases[] = {{"1+2", "[3]"}, {"x=3", ""},       {"?x", "[3]"},
                          {"f()", ""},    {"  ?x*2", "[6]"}, {"", ""}};
    for (const Case& c : cases) {
        Type(c.command);
        console.KeyPressed('\n');
        EXPECT_EQ(Printed(), c.printed) << c.command;
    }
    // Exactly 1 shows that f() was not run twice, for instance once as an expression and again as
    // a statement.
    EXPECT_EQ(Number("calls"), 1.0);
    // The last case was the empty line, and it too replaces the last command.
    EXPECT_STREQ(console.GetLastCommand(), "");
    EXPECT_STREQ(console.GetLine(0), "> 1+2");
}

TEST_F(GameConsoleTest, ShortAndRepeatedCommandsStayOutOfTheHistory)
{
    // "ab" has two characters and is left out, while the three of "x=1" are enough. The second
    // "x=1" equals the entry before it and adds nothing, so two entries remain.
    for (const char* command : {"ab", "x=1", "x=1", "y=2"}) {
        Type(command);
        console.KeyPressed('\n');
    }
    const History& h = console.GetHistory();
    ASSERT_EQ(h.count, 2);
    EXPECT_STREQ(h.GetLine(0), "x=1");
    EXPECT_STREQ(h.GetLine(1), "y=2");
    console.HistoryUp();
    EXPECT_STREQ(console.GetCommandLine(), "> y=2");
    console.HistoryUp();
    EXPECT_STREQ(console.GetCommandLine(), "> x=1");
    console.HistoryUp(); // wraps round to the newest
    EXPECT_STREQ(console.GetCommandLine(), "> y=2");
    // Down wraps the other way, from the newest entry to the oldest.
    console.HistoryDown();
    EXPECT_STREQ(console.GetCommandLine(), "> x=1");
    // Recalling an entry puts the cursor at its end: 2 for the prompt plus 3 for "x=1".
    EXPECT_EQ(console.GetCursor(), 5);
}

TEST_F(GameConsoleTest, HistoryKeepsTheLastTwenty)
{
    for (int i = 0; i < 25; ++i) {
        Type(("v=" + std::to_string(100 + i)).c_str());
        console.KeyPressed('\n');
    }
    EXPECT_EQ(console.GetHistory().count, 20);
    // The commands run from v=100 to v=124. Twenty fit, so the five oldest are gone and v=105
    // comes first.
    EXPECT_STREQ(console.GetHistory().GetLine(0), "v=105");
}

TEST_F(GameConsoleTest, PasteTypesUpToTheFirstLineBreakAndNeverRuns)
{
    console.SetClipboardReader([](Str& text) {
        text = "x=99\r\ny=1\n";
        return true;
    });
    console.Paste();
    EXPECT_STREQ(console.GetCommandLine(), "> x=99");
    EXPECT_EQ(console.NumLines(), 0) << "pasting must not run anything";
    // The control bytes 0x01 and 0x1b are dropped, but the printable rest of the escape sequence
    // is typed after what is already on the line.
    console.PasteText("\x01\x1b[A+1");
    EXPECT_STREQ(console.GetCommandLine(), "> x=99[A+1");
}

TEST_F(GameConsoleTest, ALongPasteKeepsTheLineWithinItsLimitAndEnterStillWorks)
{
    console.PasteText(std::string(300, 'a').c_str());
    // The limit includes the prompt: 2 characters of "> " and 263 of the 300 pasted.
    EXPECT_EQ(console.CommandLength(), 265);
    console.KeyPressed(8);
    EXPECT_EQ(console.CommandLength(), 264);
    console.KeyPressed('b');
    // The b filled the place freed by the backspace, so this c finds the line full and is ignored.
    console.KeyPressed('c');
    EXPECT_EQ(console.CommandLength(), 265);
    console.KeyPressed('\n');
    EXPECT_STREQ(console.GetCommandLine(), "> ");
    EXPECT_EQ(std::string(console.GetLastCommand()).size(), 263u);
}

TEST_F(GameConsoleTest, EditingKeepsTheCursorRightOfThePrompt)
{
    // Key 8 is backspace; on an empty line it must not eat into the prompt.
    console.KeyPressed(8);
    EXPECT_STREQ(console.GetCommandLine(), "> ");
    Type("print(a.b, c)");
    console.CursorHome();
    EXPECT_EQ(console.GetCursor(), 2);
    console.CursorLeft();
    EXPECT_EQ(console.GetCursor(), 2);
    console.SetDelimiters(Str(" ().,;:="));
    console.WordRight();
    // With the prompt at 0 and 1, "print" takes 2 to 6 and the bracket 7, so the next word begins
    // at 8.
    EXPECT_EQ(console.GetCursor(), 8); // onto "a"
    console.WordRight();
    EXPECT_EQ(console.GetCursor(), 10); // onto "b"
    console.CursorEnd();
    console.WordLeft();
    EXPECT_EQ(console.GetCursor(), 13); // back onto "c"
    // The four steps go from 13 to 10, 8 and 2, and the last one stays at 2.
    console.WordLeft();
    console.WordLeft();
    console.WordLeft();
    console.WordLeft();
    EXPECT_EQ(console.GetCursor(), 2) << "the first word starts at the prompt's end";
    // Mode 0 overwrites, so P takes the place of p and the cursor moves to 3.
    console.SetInsertMode(0);
    console.KeyPressed('P');
    EXPECT_STREQ(console.GetCommandLine(), "> Print(a.b, c)");
    // Passing -1 after 0 brings inserting back, so the underscore pushes the rest of the line to
    // the right.
    console.SetInsertMode(-1);
    console.KeyPressed('_');
    EXPECT_STREQ(console.GetCommandLine(), "> P_rint(a.b, c)");
    // The cursor is at 4 after the underscore, and -1 deletes the character there, the r.
    console.DelChar(-1);
    EXPECT_STREQ(console.GetCommandLine(), "> P_int(a.b, c)");
}

TEST_F(GameConsoleTest, ScrollBackKeeps150LinesAndPrintSplitsAtLineBreaks)
{
    console.Print("one\ntwo\n");
    // The text ends in a line break, which opens a third, empty line.
    ASSERT_EQ(console.NumLines(), 3);
    EXPECT_STREQ(console.GetLine(2), "");
    for (int i = 0; i < 150; ++i)
        console.printf("line %d", i);
    EXPECT_EQ(console.NumLines(), 150);
    EXPECT_STREQ(console.GetLine(0), "line 0");
    console.printf("%s", "line 150");
    EXPECT_STREQ(console.GetLine(0), "line 1");
}

TEST_F(GameConsoleTest, PromptsOfTenCharactersAreRefusedAndSizesStayPositive)
{
    console.SetPrompt("0123456789");
    // A refused prompt leaves the old one in force.
    EXPECT_EQ(console.GetPrompt(), "> ");
    console.SetPrompt("$ ");
    EXPECT_STREQ(console.GetCommandLine(), "$ ");
    // Sizes too small for a single character still give one row and one column, so later code
    // never sees zero or a negative count.
    console.SetSize(-50, 3, true);
    EXPECT_EQ(console.GetRows(), 1);
    EXPECT_EQ(console.GetColumns(), 1);
    console.SetSize(700, 450, true);
    // 700 across 100 columns is 7 per character, and 450 over 30 rows is 15.
    EXPECT_EQ(console.GetColumns(), 100);
    EXPECT_EQ(console.GetRows(), 30);
}

} // namespace

// A line that loops for ever is stopped by the script time limit with an
// error naming where it ran; the console and its state go on.
TEST_F(GameConsoleTest, ALoopTypedOnTheConsoleIsStoppedAndTheConsoleGoesOn)
{
    // The limit outlives this test's console, so the old value is saved here and put back before
    // the first check.
    const int limit = LuaTimeLimit();
    LuaSetTimeLimit(200);
    // Error messages from scripts reach the global _ALERT, which is replaced to collect them where
    // the test can read them.
    LuaDoString(L, "alerts = '' _ALERT = function(m) alerts = alerts .. tostring(m) end", "=setup");
    Type("n = 0 while true do n = n + 1 end");
    console.KeyPressed('\n');
    LuaSetTimeLimit(limit);
    LuaStackBlock block(L);
    lua_getglobal(L, "alerts");
    const std::string alerts = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    // "console:1" is the chunk name and line number given to a typed command.
    EXPECT_NE(alerts.find("console:1"), std::string::npos) << alerts;
    EXPECT_NE(alerts.find("script stopped"), std::string::npos) << alerts;
    Type("?1+1");
    console.KeyPressed('\n');
    EXPECT_EQ(Printed(), "[2]") << "the console runs the next line";
}
