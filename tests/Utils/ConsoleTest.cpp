#include <Utils/CommandHistory.h>
#include <Utils/Console.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Special key codes after the 224 prefix.
enum {
    Home = 71,
    Up = 72,
    Left = 75,
    Right = 77,
    End = 79,
    Down = 80,
    Ins = 82,
    Del = 83,
    CtrlLeft = 115,
    CtrlRight = 116
};

std::string Special(int code)
{
    return std::string("\xE0") + static_cast<char>(code);
}

// Marks the place in a key script where the test looks at the console.
const char checkpoint = '\x7F';

// A console whose keys come from a script and whose output drives a one-line
// screen: backspace moves the screen cursor left, a new line starts a fresh
// screen line, any other character is written at the screen cursor. At each
// checkpoint of the script it records the line, the cursor and whether the
// screen shows exactly the prompt and the line with the screen cursor on the
// editing cursor (so a wrong echo is caught, not only a wrong buffer).
class ScriptedConsole : public Console {
public:
    struct Snapshot {
        std::string line;
        int cursor;
        bool screenMatches;
    };

    std::deque<char> keys;
    std::vector<Snapshot> snapshots;
    std::string screen;
    int screenCursor = 0;
    std::vector<std::string> finishedScreenLines;

    void Type(const std::string& s) { keys.insert(keys.end(), s.begin(), s.end()); }

    char GetChar() override
    {
        while (!keys.empty() && keys.front() == checkpoint) {
            keys.pop_front();
            snapshots.push_back({std::string(line, length), cursor, ScreenMatches()});
        }
        if (keys.empty())
            return 27; // as at the end of real input
        char c = keys.front();
        keys.pop_front();
        return c;
    }

    void RawPutChar(char c) override
    {
        if (c == 8) {
            if (screenCursor > 0)
                --screenCursor;
            return;
        }
        if (c == '\n') {
            finishedScreenLines.push_back(screen);
            screen.clear();
            screenCursor = 0;
            return;
        }
        if (screenCursor < static_cast<int>(screen.size()))
            screen[screenCursor] = c;
        else
            screen += c;
        ++screenCursor;
    }

    bool ScreenMatches() const
    {
        // Erasing leaves blanks behind the end of the line.
        std::string shown = screen;
        while (static_cast<int>(shown.size()) > promptLen + length && shown.back() == ' ')
            shown.pop_back();
        return shown == std::string(prompt) + std::string(line, length) &&
               screenCursor == promptLen + cursor && static_cast<int>(std::strlen(line)) == length;
    }
};

struct Step {
    std::string keys;
    std::string line;
    int cursor;
};

// Runs the steps' keys through GetLine with a checkpoint after each step.
void RunSteps(const char* name, const std::vector<Step>& steps)
{
    SCOPED_TRACE(name);
    ScriptedConsole con;
    con.SetPrompt("> ");
    for (const Step& s : steps)
        con.Type(s.keys + checkpoint);
    char buffer[300];
    EXPECT_FALSE(con.GetLine(buffer, sizeof(buffer))); // the script ends with Escape
    ASSERT_EQ(con.snapshots.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(con.snapshots[i].line, steps[i].line);
        EXPECT_EQ(con.snapshots[i].cursor, steps[i].cursor);
        EXPECT_TRUE(con.snapshots[i].screenMatches) << "screen '" << con.screen << "'";
    }
}

class TestGfxConsole : public GfxConsole {
public:
    std::string echoed;
    void Draw() override {}
    void RawPutChar(char c) override { echoed += c; }
};

} // namespace

TEST(History, KeepsTheLast20LinesAndCutsLongOnes)
{
    History h;
    EXPECT_EQ(h.GetLine(-1), nullptr);
    EXPECT_EQ(h.GetLine(0), nullptr);
    for (int i = 0; i < 21; ++i)
        h.AddLine(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(h.count, 20);
    EXPECT_STREQ(h.GetLine(0), "line 1"); // the oldest was dropped
    EXPECT_STREQ(h.GetLine(19), "line 20");
    EXPECT_STREQ(h.GetLine(-1), "line 20");
    EXPECT_EQ(h.GetLine(20), nullptr);
    EXPECT_EQ(h.GetLine(-2), nullptr);

    std::string longText(300, 'x');
    h.AddLine(longText.c_str());
    EXPECT_EQ(std::strlen(h.GetLine(-1)), 255u);
    EXPECT_STREQ(h.GetLine(18), "line 20"); // the neighbour is intact
    h.AddLine(nullptr);
    EXPECT_EQ(std::strlen(h.GetLine(-1)), 255u);
}

TEST(Console, LineEditingKeepsLineCursorAndEchoInStep)
{
    RunSteps("insert in the middle", {{"abd", "abd", 3}, {Special(Left) + "c", "abcd", 3}});
    RunSteps("backspace in the middle", {{"abcd" + Special(Left) + Special(Left) + "\b", "acd", 1}});
    RunSteps("delete key", {{"abcd" + Special(Home) + Special(Del), "bcd", 0}, {Special(End), "bcd", 3}});
    RunSteps("delete and backspace at the ends do nothing",
             {{"ab" + Special(Del), "ab", 2}, {Special(Home) + "\b", "ab", 0}});
    RunSteps("overwrite replaces, then extends",
             {{"abc" + Special(Left) + Special(Left) + Special(Ins) + "XYZ", "aXYZ", 4},
              {Special(Ins) + Special(Home) + "!", "!aXYZ", 1}});
    RunSteps("cursor stays inside the line",
             {{"ab" + Special(Right), "ab", 2}, {Special(Home) + Special(Left), "ab", 0}});
    RunSteps("word jumps", {{"one two  three", "one two  three", 14},
                            {Special(CtrlLeft), "one two  three", 9},
                            {Special(CtrlLeft), "one two  three", 4},
                            {Special(CtrlLeft), "one two  three", 0},
                            {Special(CtrlRight), "one two  three", 4},
                            {Special(CtrlRight), "one two  three", 9},
                            {Special(CtrlRight), "one two  three", 14}});
    RunSteps("word left from the end of two words", {{"ab cd" + Special(CtrlLeft), "ab cd", 3}});
    RunSteps("interrupt key clears the line", {{"abc" + Special(Left) + "\x03", "", 0}, {"x", "x", 1}});
    RunSteps("ignored control characters and unknown special keys",
             {{"a\t\x07\x0b\x0c" + Special(99) + "b", "ab", 2}});
    RunSteps("the 0 prefix works like 224",
             {{std::string("ab") + '\0' + static_cast<char>(Left) + "X", "aXb", 2}});
}

TEST(Console, DelimitersCanBeChanged)
{
    ScriptedConsole con;
    con.SetDelimiters(" .");
    con.Type("a.b.c" + Special(CtrlLeft) + checkpoint);
    char buffer[16];
    con.GetLine(buffer, sizeof(buffer));
    ASSERT_EQ(con.snapshots.size(), 1u);
    EXPECT_EQ(con.snapshots[0].cursor, 4);

    std::string tooLong(20, ',');
    con.SetDelimiters(tooLong.c_str());
    EXPECT_STREQ(con.delimiters, " .");
}

TEST(Console, PromptIsShownAndLimitedToNineCharacters)
{
    ScriptedConsole con;
    EXPECT_STREQ(con.prompt, "");
    con.SetPrompt("123456789");
    EXPECT_STREQ(con.prompt, "123456789");
    EXPECT_EQ(con.promptLen, 9);
    con.SetPrompt("1234567890");
    EXPECT_STREQ(con.prompt, "123456789");
    EXPECT_EQ(con.promptLen, 9);

    con.Type(std::string("hi") + checkpoint);
    char buffer[8];
    con.GetLine(buffer, sizeof(buffer));
    ASSERT_EQ(con.snapshots.size(), 1u);
    EXPECT_TRUE(con.snapshots[0].screenMatches);
}

TEST(Console, EnterCopiesIntoTheBufferAndRemembersTheLine)
{
    ScriptedConsole con;
    con.Type("0123456789abc\r");
    char buffer[10];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_TRUE(con.GetLine(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "012345678"); // size − 1 characters and the terminator
    EXPECT_STREQ(con.history.GetLine(-1), "0123456789abc");
    EXPECT_EQ(con.length, 0); // the new line empties the editor
    ASSERT_EQ(con.finishedScreenLines.size(), 1u);
    EXPECT_EQ(con.finishedScreenLines[0], "0123456789abc");

    // Escape gives up the line; nothing enters the history.
    con.Type("gone\x1b");
    EXPECT_FALSE(con.GetLine(buffer, sizeof(buffer)));
    EXPECT_EQ(con.history.count, 1);
    EXPECT_EQ(con.length, 0);

    // A zero-sized buffer is left alone.
    con.Type("x\r");
    EXPECT_TRUE(con.GetLine(buffer, 0));
    EXPECT_STREQ(buffer, "012345678");
}

TEST(Console, HistoryRecallWrapsBothWays)
{
    ScriptedConsole con;
    con.Type("zero\rone\rtwo\r");
    char buffer[32];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(con.GetLine(buffer, sizeof(buffer)));

    con.Type(Special(Up) + checkpoint + Special(Up) + checkpoint + Special(Up) + checkpoint + Special(Up) +
             checkpoint + "\r");
    ASSERT_TRUE(con.GetLine(buffer, sizeof(buffer)));
    ASSERT_EQ(con.snapshots.size(), 4u);
    const char* expectedUp[] = {"two", "one", "zero", "two"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(con.snapshots[i].line, expectedUp[i]);
        EXPECT_TRUE(con.snapshots[i].screenMatches);
    }
    EXPECT_STREQ(buffer, "two");

    // Down from a fresh prompt starts at the oldest line; history now holds
    // zero, one, two, two.
    con.snapshots.clear();
    con.Type(Special(Down) + checkpoint + Special(Down) + checkpoint + "\x1b");
    con.GetLine(buffer, sizeof(buffer));
    ASSERT_EQ(con.snapshots.size(), 2u);
    EXPECT_EQ(con.snapshots[0].line, "zero");
    EXPECT_EQ(con.snapshots[1].line, "one");

    // With no history the keys do nothing.
    ScriptedConsole empty;
    empty.Type("ab" + Special(Up) + Special(Down) + checkpoint);
    empty.GetLine(buffer, sizeof(buffer));
    ASSERT_EQ(empty.snapshots.size(), 1u);
    EXPECT_EQ(empty.snapshots[0].line, "ab");
}

TEST(Console, FullLineTakesNoMoreCharactersButEnterAndBackspaceStillWork)
{
    std::string full(255, 'a');
    for (int insertMode = 1; insertMode >= 0; --insertMode) {
        SCOPED_TRACE(insertMode ? "insert" : "overwrite");
        ScriptedConsole con;
        if (!insertMode)
            con.Type(Special(Ins));
        con.Type(full + "b" + checkpoint + Special(Home) + "c" + checkpoint + Special(End) + "\b" +
                 checkpoint + "d" + checkpoint + "\r");
        char buffer[300];
        ASSERT_TRUE(con.GetLine(buffer, sizeof(buffer)));
        ASSERT_EQ(con.snapshots.size(), 4u);
        EXPECT_EQ(con.snapshots[0].line, full); // the 256th character is refused
        EXPECT_EQ(con.snapshots[0].cursor, 255);
        // At the start, insert has no room; overwrite replaces in place.
        EXPECT_EQ(con.snapshots[1].line, insertMode ? full : "c" + full.substr(1));
        EXPECT_EQ(con.snapshots[2].line.size(), 254u);
        EXPECT_EQ(con.snapshots[3].line.size(), 255u);
        EXPECT_EQ(con.snapshots[3].line.back(), 'd');
        EXPECT_EQ(std::strlen(buffer), 255u);
        EXPECT_EQ(std::strlen(con.history.GetLine(-1)), 255u);
    }
}

TEST(Console, PutCharNewLineAndPrintf)
{
    ScriptedConsole con;
    con.printf("%d-%s", 12, "ab");
    EXPECT_EQ(std::string(con.line, con.length), "12-ab");
    con.PutChar('\n');
    EXPECT_EQ(con.length, 0);
    EXPECT_EQ(con.cursor, 0);
    ASSERT_EQ(con.finishedScreenLines.size(), 1u);
    EXPECT_EQ(con.finishedScreenLines[0], "12-ab");

    // Long output is cut to what a line holds.
    std::string longText(3000, 'z');
    con.printf("%s", longText.c_str());
    EXPECT_EQ(con.length, 255);
}

TEST(GfxConsole, CursorMovesWithoutEchoAndLoopsEnd)
{
    TestGfxConsole con;
    EXPECT_EQ(con.drawState, 0);
    con.Print("abc def");
    con.echoed.clear();
    con.Home();
    EXPECT_EQ(con.cursor, 0);
    con.WordRight();
    EXPECT_EQ(con.cursor, 4);
    con.End();
    EXPECT_EQ(con.cursor, 7);
    EXPECT_EQ(con.echoed, ""); // cursor movement draws nothing
    con.PutChar(8);
    EXPECT_EQ(std::string(con.line, con.length), "abc de");
    con.DelLine();
    EXPECT_EQ(con.length, 0);
}

TEST(Console, RandomEditingNeverBreaksTheLineOrTheEcho)
{
    // Mixed typing, deletion, cursor and mode keys, with long stretches of
    // characters so that the full-line limit is reached too. The generator is
    // seeded, so a failure repeats.
    const std::string specials[] = {Special(Home), Special(End),       Special(Left),     Special(Right),
                                    Special(Ins),  Special(Del),       Special(CtrlLeft), Special(CtrlRight),
                                    "\b",          std::string("\x03")};
    std::mt19937 random(20261218);
    for (int round = 0; round < 100; ++round) {
        ScriptedConsole con;
        con.SetPrompt("> ");
        for (int k = 0; k < 600; ++k) {
            if (random() % 3 == 0)
                con.Type(specials[random() % std::size(specials)]);
            else
                con.Type(std::string(1 + random() % 40, static_cast<char>('a' + random() % 3 * 16)) + " ");
            con.Type(std::string(1, checkpoint));
        }
        char buffer[256];
        con.GetLine(buffer, sizeof(buffer));
        for (size_t i = 0; i < con.snapshots.size(); ++i) {
            const auto& s = con.snapshots[i];
            ASSERT_LE(s.line.size(), 255u) << "round " << round << " step " << i;
            ASSERT_GE(s.cursor, 0);
            ASSERT_LE(s.cursor, static_cast<int>(s.line.size()));
            ASSERT_TRUE(s.screenMatches) << "round " << round << " step " << i;
        }
    }
}
