/*
 * Checks the log file, the error boxes, fatal errors and failed assertions. Log file, message-box
 * hook and fatal-error callback are state of the whole process, so the fixture resets them before
 * and after a test. Calls that end the process run in a forked child, whose exit code and stdout
 * come back through RunInChild. The child inherits the chosen log file and the hook but works on a
 * copy of memory, so what it did is read back from files or from the pipe.
 */
#include <Utils/Log.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "zendrak-log-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

std::string ReadFile(const std::string& name)
{
    // A file that does not exist reads as an empty string, the same as an empty file.
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& name, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // function returns.
    std::ofstream(name, std::ios::binary) << text;
}

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;   // what the child wrote to stdout
};

// Runs body in a forked child with stdout captured; the child must end the
// process itself (or it exits with 0 after body returns).
ChildResult RunInChild(const std::function<void()>& body)
{
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    // The child gets a copy of the stdio buffer. Text still waiting in it would be written twice,
    // once into the captured output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[1]);
        body();
        // _exit does not flush stdio, so text from body still in the buffer would be lost.
        std::fflush(stdout);
        // exit would run the exit handlers and static destructors inherited from the test program
        // a second time.
        _exit(0);
    }
    // While the parent holds a write end open, read never reports the end of the pipe and the loop
    // below would hang.
    close(pipeEnds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t got;
    // The pipe is drained before waitpid. The other way round, a child that fills the pipe would
    // block in write while the parent waits for it to end.
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// Records what a message-box hook was shown and answers as told.
struct BoxRecord {
    std::string text;
    std::string caption;
    MessageBoxButtons buttons = MSGBOX_OK;
    int calls = 0;
    int answer = MSGBOX_ANSWER_OK;
};
// The hook is a plain function pointer without a user argument, so its record has to be a global.
BoxRecord box;

int RecordingBox(const char* text, const char* caption, MessageBoxButtons buttons)
{
    box.text = text;
    box.caption = caption;
    box.buttons = buttons;
    ++box.calls;
    return box.answer;
}

// Each test starts without a log file and without a hook.
class Log : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogFile("");
        SetMessageBoxHook(nullptr);
        OnFatalError(nullptr);
        box = BoxRecord();
    }
    // The same reset again, so that no hook, callback or log file outlives the test. It runs
    // before dir is destroyed, so the log is deselected before its folder goes.
    void TearDown() override { SetUp(); }

    TempDir dir;
};

} // namespace

TEST_F(Log, FirstWriteAfterSetLogFileTruncatesThenAppends)
{
    std::string name = dir / "Vexo.log";
    WriteFile(name, "left over from the last run\n");
    SetLogFile(name.c_str());
    EXPECT_EQ(ReadFile(name), "left over from the last run\n") << "choosing the file writes nothing";

    LogPrint("first %d\n", 1);
    LogPrint("second\n");
    EXPECT_EQ(ReadFile(name), "first 1\nsecond\n");

    // Choosing the same name once more starts over: the next write truncates again.
    SetLogFile(name.c_str());
    LogPrint("again\n");
    EXPECT_EQ(ReadFile(name), "again\n");
}

TEST_F(Log, WithoutAFileNothingIsWritten)
{
    std::string name = dir / "never.log";
    LogPrint("nowhere\n");
    SetLogFile(name.c_str());
    EXPECT_FALSE(fs::exists(name)) << "text before SetLogFile is not kept for the file";
    LogPrint("here\n");
    EXPECT_EQ(ReadFile(name), "here\n");
}

TEST_F(Log, AFileThatCannotBeOpenedIsSkippedAndStillStartsAfresh)
{
    std::string name = dir / "later/Vexo.log";
    // The folder does not exist yet, so the first write cannot open the file. The failed attempt
    // must not use up the truncation, or "stale" would survive in front of "kept".
    SetLogFile(name.c_str());
    LogPrint("lost\n");
    fs::create_directory(dir / "later");
    WriteFile(name, "stale\n");
    LogPrint("kept\n");
    EXPECT_EQ(ReadFile(name), "kept\n");
}

TEST_F(Log, PlainTextIsNeverAFormatAndFormattedTextIsCut)
{
    std::string name = dir / "Vexo.log";
    SetLogFile(name.c_str());
    // Passed as the sole argument the text is taken literally. Treated as a format, %s and %n
    // would read arguments that were not given.
    char outside[] = "100%s %n%d\n";
    LogPrint(outside);
    EXPECT_EQ(ReadFile(name), "100%s %n%d\n");

    SetLogFile(name.c_str());
    std::string longText(5000, 'x');
    LogPrint("%s", longText.c_str());
    // Formatted text is cut to 2047 characters, without a mark and without a newline.
    EXPECT_EQ(ReadFile(name), std::string(2047, 'x'));
}

TEST_F(Log, LastSystemErrorNamesTheCode)
{
    std::string name = dir / "Vexo.log";
    SetLogFile(name.c_str());
    errno = 0;
    LogPrintLastSysErrorMsg();
    // ENOENT is 2, shown in hexadecimal and decimal and followed by the system's text for it.
    errno = ENOENT;
    LogPrintLastSysErrorMsg();
    EXPECT_EQ(ReadFile(name), "GetLastError returned no error\n"
                              "GetLastError returned: 0x2=2, No such file or directory\n");
}

TEST_F(Log, ErrorShowsLogsAndReturns)
{
    std::string name = dir / "Vexo.log";
    SetLogFile(name.c_str());
    Error("no %s", "texture");
    EXPECT_EQ(ReadFile(name), "Error: no texture\n") << "without a window system it goes to stderr";

    SetMessageBoxHook(&RecordingBox);
    char outside[] = "odd %s text";
    Error(outside);
    EXPECT_EQ(box.calls, 1);
    EXPECT_EQ(box.text, "odd %s text");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.buttons, MSGBOX_OK);

    SetLogFile(name.c_str());
    Error("%s", std::string(600, 'e').c_str());
    // The limit of 511 applies to the message alone: 7 characters of prefix and the newline come
    // on top, which makes 519.
    EXPECT_EQ(ReadFile(name), "Error: " + std::string(511, 'e') + "\n");
}

TEST_F(Log, FatalErrorPrintsToStdoutAndExitsWithOne)
{
    std::string name = dir / "Vexo.log";
    SetLogFile(name.c_str());
    ChildResult result = RunInChild([] {
        // Runs before the message is printed, so "restored" comes first in the captured output.
        OnFatalError([] { std::fputs("restored\n", stdout); });
        FatalError("Could not create %s", "window");
    });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "restored\nFatal error: \nCould not create window\n\n\n");
    EXPECT_EQ(ReadFile(name), "Fatal error: Could not create window\n");
}

TEST_F(Log, FatalErrorUsesTheBoxWhenAWindowSystemIsThere)
{
    std::string marker = dir / "box";
    ChildResult result = RunInChild([marker] {
        // A lambda with captures does not convert to a function pointer. The hook reaches a static
        // variable without capturing it.
        static std::string markerName = marker;
        SetMessageBoxHook([](const char* text, const char* caption, MessageBoxButtons) {
            // A file carries the result to the parent, because a record in the child's memory
            // would be lost with it.
            std::ofstream(markerName) << caption << "|" << text;
            return static_cast<int>(MSGBOX_ANSWER_OK);
        });
        FatalError("Could not create window");
    });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(marker), "Fatal Error|Could not create window");
}

TEST_F(Log, FatalErrorInsideTheCallbackDoesNotRecurse)
{
    ChildResult result = RunInChild([] {
        // The inner call ends the process with its own message and does not enter the callback
        // again, so "first" is not printed.
        OnFatalError([] { FatalError("while restoring"); });
        FatalError("first");
    });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Fatal error: \nwhile restoring\n\n\n");
}

TEST_F(Log, FailedAssertAsksAndEndsOnNo)
{
    std::string name = dir / "Vexo.log";
    SetLogFile(name.c_str());
    SetMessageBoxHook(&RecordingBox);
    // Yes means carry on: the call returns 1, and the test can make it in its own process.
    box.answer = MSGBOX_ANSWER_YES;
    EXPECT_EQ(assert1Vexo(12, "src/x.cpp"), 1);
    EXPECT_EQ(box.text, "File:'src/x.cpp' line:12\nContinue?");
    EXPECT_EQ(box.caption, "Assert Failed");
    EXPECT_EQ(box.buttons, MSGBOX_YESNO);
    EXPECT_EQ(ReadFile(name), "src/x.cpp(12): assert failed\n");

    assertVexo(1 + 1 == 2);
    EXPECT_EQ(box.calls, 1) << "a holding assertion asks nothing";

    // No ends the process with exit code 1, so this has to happen in a child.
    ChildResult no = RunInChild([] {
        SetMessageBoxHook(
            [](const char*, const char*, MessageBoxButtons) { return static_cast<int>(MSGBOX_ANSWER_NO); });
        assertVexo(1 + 1 == 3);
    });
    EXPECT_EQ(no.exitCode, 1);

    // With nobody to ask, a failed assertion ends the process as if the answer were no.
    ChildResult noWindowSystem = RunInChild([] {
        SetMessageBoxHook(nullptr);
        assert1Vexo(5, "y.cpp");
    });
    EXPECT_EQ(noWindowSystem.exitCode, 1);
}

TEST_F(Log, DebuggerOutputIsStderrOnlyWhenAskedFor)
{
    ChildResult result = RunInChild([] {
        // Sends stderr into the captured pipe too. The environment changes below stay in the
        // child.
        dup2(STDOUT_FILENO, STDERR_FILENO);
        unsetenv("ZENDRAK_DEBUG_LOG");
        LogPrint("quiet\n");
        setenv("ZENDRAK_DEBUG_LOG", "1", 1);
        LogPrint("to the debugger %d\n", 2);
    });
    // Neither call ends the process, so this is the 0 from RunInChild.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "to the debugger 2\n");
}
