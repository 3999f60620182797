/*
 * Drives TermConsole through a real pseudo-terminal, and once through a pipe, to check terminal
 * modes, key decoding and line editing. A test types bytes into the master side, the console built
 * on the slave side turns them into key codes or a finished line, and what it echoes is read back
 * from the master. The console changes the settings of the slave descriptor it is given, so the
 * PseudoTerminal is declared before the console and outlives it.
 */
#include <Utils/TermConsole.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// A real pseudo-terminal: the test types into the master side, the console
// reads the slave side as its terminal.
class PseudoTerminal {
public:
    // A failed step leaves slave at -1 instead of throwing, so each test asserts Ok() before it
    // uses the descriptors.
    PseudoTerminal()
    {
        // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        const char* name = ptsname(master);
        if (name)
            slave = open(name, O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal()
    {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    bool Ok() const { return master >= 0 && slave >= 0; }
    void Type(const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), (ssize_t)s.size()); }
    // What the console wrote, as far as it is there.
    std::string Screen()
    {
        std::string out;
        int flags = fcntl(master, F_GETFL);
        // Without O_NONBLOCK the last read would wait for more output instead of returning -1 once
        // the buffer is drained. The old flags are put back afterwards.
        fcntl(master, F_SETFL, flags | O_NONBLOCK);
        char buf[256];
        ssize_t n;
        while ((n = read(master, buf, sizeof(buf))) > 0)
            out.append(buf, n);
        fcntl(master, F_SETFL, flags);
        return out;
    }

    int master = -1;
    int slave = -1;
};

} // namespace

TEST(TermConsole, RawModeWhileItExistsAndRestoredAfter)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    struct termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    // Echo has to be on at the start, or finding it off later would prove nothing.
    ASSERT_TRUE(before.c_lflag & ECHO);
    {
        // The inner scope ends the console's life before the settings are read again, so the last
        // check sees what its destructor restored.
        TermConsole con(pty.slave, pty.slave);
        EXPECT_TRUE(con.IsRaw());
        struct termios now;
        ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
        EXPECT_FALSE(now.c_lflag & ECHO);
        EXPECT_FALSE(now.c_lflag & ICANON);
        EXPECT_FALSE(now.c_lflag & ISIG); // Ctrl+C arrives as a key
    }
    struct termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(TermConsole, KeysAndEscapeSequencesMapToConsoleCodes)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TermConsole con(pty.slave, pty.slave);
    // Special keys arrive as two codes, 224 and then a key number: Up is typed as ESC [ A and read
    // as 224, 72. Both CR and LF give 13, and DEL gives 8.
    struct Case {
        std::string typed;
        int first, second; // second −1 for a plain key
    } cases[] = {
        {"a", 'a', -1},
        {"\r", 13, -1},
        {"\n", 13, -1},
        {"\x7f", 8, -1},
        {"\x03", 3, -1},
        {"\x1b[A", 224, 72},
        {"\x1b[B", 224, 80},
        {"\x1b[C", 224, 77},
        {"\x1b[D", 224, 75},
        {"\x1b[H", 224, 71},
        {"\x1b[F", 224, 79},
        {"\x1bOH", 224, 71},
        {"\x1bOF", 224, 79},
        {"\x1b[1~", 224, 71},
        {"\x1b[4~", 224, 79},
        {"\x1b[2~", 224, 82},
        {"\x1b[3~", 224, 83},
        {"\x1b[1;5D", 224, 115},
        {"\x1b[1;5C", 224, 116},
        {"\x1b[Zq", 'q', -1}, // a sequence of a key the console does not use is
                              // dropped
        {"\x1b", 27, -1},     // a lone Escape, told apart by the pause after it
    };
    // One console serves all cases, so a byte left over from one sequence would show up as a wrong
    // first code in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        pty.Type(c.typed);
        // The cast lets 224 match even where it comes back as the negative char -32.
        EXPECT_EQ(static_cast<unsigned char>(con.GetChar()), c.first);
        if (c.second >= 0) {
            EXPECT_EQ(static_cast<unsigned char>(con.GetChar()), c.second);
        }
    }
}

TEST(TermConsole, ReadsALineFromTheTerminal)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TermConsole con(pty.slave, pty.slave);
    con.SetPrompt("$ ");
    // Traced: "ab", Left puts the cursor before b, c makes "acb", Delete removes the b under the
    // cursor, and Enter ends the line as "ac".
    pty.Type("ab\x1b[Dc\x1b[3~\r");
    char buffer[32];
    ASSERT_TRUE(con.GetLine(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "ac");
    std::string screen = pty.Screen();
    EXPECT_EQ(screen.rfind("$ ", 0), 0u) << screen; // the prompt comes first
    EXPECT_NE(screen.find('\n'), std::string::npos);
}

TEST(TermConsole, EndOfInputEndsTheRead)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    // With the only write end closed, the reader gets end of file after "abc" instead of blocking.
    close(ends[1]);
    int sink = open("/dev/null", O_WRONLY);
    ASSERT_GE(sink, 0);
    {
        TermConsole con(ends[0], sink);
        EXPECT_FALSE(con.IsRaw()); // a pipe is no terminal
        char buffer[8];
        // The three characters were never followed by Enter, so no line is delivered; after that
        // GetChar reports 27, the Escape code, rather than waiting.
        EXPECT_FALSE(con.GetLine(buffer, sizeof(buffer)));
        EXPECT_EQ(con.GetChar(), 27);
    }
    close(ends[0]);
    close(sink);
}
