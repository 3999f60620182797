/*
 * Tests the application's message loop and what the application keeps: handlers by message id,
 * generators, and its window. Messages are posted to a queue, and MainLoop hands them to the
 * handlers in order until it meets a quit. Idle messages and generators feed the queue while the
 * loop runs. The tests compare the strings that RecordingApp notes, the poll counts of the
 * generators and the text written to a temporary log.
 */
#include <Utils/Application.h>
#include <Utils/Log.h>
#include <Utils/WindowSystem.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The log of one test, in a directory of its own.
class LogCapture {
public:
    // Create this before the calls whose messages are to be checked, since text logged earlier
    // does not go to its file.
    LogCapture()
    {
        std::string templ = (fs::temp_directory_path() / "zendrak-app-XXXXXX").string();
        dir = mkdtemp(templ.data());
        file = dir + "/test.log";
        SetLogFile(file.c_str());
    }
    ~LogCapture()
    {
        SetLogFile("");
        // With an error code remove_all reports trouble without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Reads the file afresh on each call, so it returns what has been logged up to now, or empty
    // text when the file does not exist.
    std::string Text() const
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::string dir;
    std::string file;
};

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Records every handled message as "id:param1"; ids 100+ are test messages.
class RecordingApp : public Application {
public:
    bool Record(const Message& msg)
    {
        handled.push_back(std::to_string(msg.id) + ":" + std::to_string(msg.param1));
        return true;
    }
    bool RecordAndPostOnce(const Message& msg)
    {
        Record(msg);
        // The guard keeps message 200 from being posted again if the handler runs a second time.
        if (!posted) {
            posted = true;
            PostMsg(200, nullptr, 7, 0);
        }
        return true;
    }
    bool Idle(const Message& msg)
    {
        EXPECT_EQ(msg.sender, nullptr);
        EXPECT_EQ(NumQueuedMsgs(), 0) << "idle must never be queued";
        Record(msg);
        ++idles;
        // The first idle posts work and the second posts the quit, so a correct loop makes two
        // passes.
        if (idles == 1)
            PostMsg(100, nullptr, 1, 0);
        if (idles == 2)
            PostMsg(APPMSG_QUIT, nullptr, 0, 0);
        if (idles > 50) // safety: never spin forever in a failing test
            PostMsg(APPMSG_QUIT, nullptr, 0, 0);
        return true;
    }
    bool Other(const Message& msg)
    {
        handled.push_back("other:" + std::to_string(msg.id));
        return true;
    }

    std::vector<std::string> handled;
    bool posted = false;
    int idles = 0;
};

// Counts its polls and posts quit at the given pass.
class CountingGenerator : public MessageGenerator {
public:
    // The count is raised before it is compared, so it starts at 1 and a quitAt of 0 never
    // matches; such a generator posts a quit only past the safety limit of 50.
    explicit CountingGenerator(int quitAt) : quitAt(quitAt) {}
    void CheckMessages(Application* app) override
    {
        ++polls;
        if (polls == quitAt || polls > 50)
            app->PostMsg(APPMSG_QUIT, this, polls, 0);
        // Registering from inside a poll makes the list of generators grow while the application
        // is going through it.
        if (child && polls == 1)
            app->RegisterMsgGenerator(child);
    }
    int quitAt;
    int polls = 0;
    // Borrowed: the test owns it and must keep it alive while the loop runs.
    MessageGenerator* child = nullptr;
};

} // namespace

TEST(Application, QuitIsHandledAndEndsTheLoopLeavingLaterMessagesQueued)
{
    RecordingApp app;
    app.RegisterMsgHandler(100, MsgHandlerOf(&RecordingApp::Record));
    app.RegisterMsgHandler(APPMSG_QUIT, MsgHandlerOf(&RecordingApp::Record));
    app.RegisterMsgHandler(101, MsgHandlerOf(&RecordingApp::Record));
    app.PostMsg(100, nullptr, 1, 0);
    app.PostMsg(APPMSG_QUIT, nullptr, 0, 0);
    app.PostMsg(101, nullptr, 2, 0);

    app.MainLoop();

    // The quit has id 1 and is recorded as "1:0", so its handler runs before the loop ends.
    // Message 101 was posted behind it and stays at the front of the queue.
    EXPECT_EQ(app.handled, (std::vector<std::string>{"100:1", "1:0"}));
    ASSERT_EQ(app.NumQueuedMsgs(), 1);
    EXPECT_EQ(app.GetMsgQueue().front().id, 101u);
    EXPECT_EQ(app.GetMsgQueue().front().param1, 2);
}

TEST(Application, QuitWithoutHandlerStillEndsTheLoop)
{
    RecordingApp app;
    app.PostMsg(100, nullptr, 0, 0); // no handler: dropped
    app.PostMsg(APPMSG_QUIT, nullptr, 0, 0);
    app.MainLoop();
    EXPECT_TRUE(app.handled.empty());
    // A message without a handler still leaves the queue; otherwise 100 would remain and block the
    // quit behind it.
    EXPECT_EQ(app.NumQueuedMsgs(), 0);
}

TEST(Application, MessagePostedByHandlerIsHandledBeforeTheNextIdle)
{
    RecordingApp app;
    app.RegisterMsgHandler(APPMSG_IDLE, MsgHandlerOf(&RecordingApp::Idle));
    app.RegisterMsgHandler(100, MsgHandlerOf(&RecordingApp::RecordAndPostOnce));
    app.RegisterMsgHandler(200, MsgHandlerOf(&RecordingApp::Record));

    app.MainLoop();

    // Pass 1: idle posts 100, whose handler posts 200; both run in the same
    // drain, before pass 2's idle, which posts the quit.
    EXPECT_EQ(app.handled, (std::vector<std::string>{"2:0", "100:1", "200:7", "2:0"}));
}

TEST(Application, GeneratorsArePolledEveryPassWithoutIdleHandler)
{
    RecordingApp app;
    CountingGenerator first(3);
    CountingGenerator second(0);
    CountingGenerator late(0);
    first.child = &late; // registered during the first pass: polled in that same pass
    ASSERT_TRUE(app.RegisterMsgGenerator(&first));
    ASSERT_TRUE(app.RegisterMsgGenerator(&second));

    app.MainLoop();

    // The first generator posts the quit in pass 3, yet the other two also reach 3: a pass polls
    // every generator before the quit takes effect. Had the late one waited for the next pass, it
    // would stand at 2.
    EXPECT_EQ(first.polls, 3);
    EXPECT_EQ(second.polls, 3);
    EXPECT_EQ(late.polls, 3);
    EXPECT_TRUE(app.handled.empty());
}

TEST(Application, HandlerRegistrationKeepsTheFirstHandler)
{
    LogCapture log;
    RecordingApp app;
    EXPECT_TRUE(app.RegisterMsgHandler(100, MsgHandlerOf(&RecordingApp::Record)));
    EXPECT_FALSE(app.RegisterMsgHandler(100, MsgHandlerOf(&RecordingApp::Other)));
    // The whole text is compared, so the successful registration must log nothing and the refused
    // one a single line.
    EXPECT_EQ(log.Text(), "Message handler already registered\n");
    EXPECT_EQ(app.GetMsgHandler(100), MsgHandlerOf(&RecordingApp::Record));

    EXPECT_FALSE(app.UnregisterHandler(555));
    EXPECT_TRUE(app.UnregisterHandler(100));
    EXPECT_EQ(app.GetMsgHandler(100), nullptr);
    // Unregistering frees the id, so a different handler can now take it.
    EXPECT_TRUE(app.RegisterMsgHandler(100, MsgHandlerOf(&RecordingApp::Other)));
    EXPECT_EQ(app.GetMsgHandler(100), MsgHandlerOf(&RecordingApp::Other));

    EXPECT_FALSE(app.RegisterMsgHandler(101, nullptr));
    EXPECT_EQ(app.GetMsgHandler(101), nullptr);
}

TEST(Application, SetStateReplacesTheTableAndKeepsTheFirstOfARepeatedId)
{
    LogCapture log;
    RecordingApp app;
    app.RegisterMsgHandler(300, MsgHandlerOf(&RecordingApp::Record));
    // The third entry repeats id 100 with another handler. The first one must stay, with one line
    // logged for the repeat.
    const StateEntry table[] = {
        {100, MsgHandlerOf(&RecordingApp::Record)},
        {101, MsgHandlerOf(&RecordingApp::Other)},
        {100, MsgHandlerOf(&RecordingApp::Other)},
    };
    app.SetState(table, 3);

    EXPECT_EQ(app.GetMsgHandler(300), nullptr) << "the old table is gone";
    EXPECT_EQ(app.GetMsgHandler(100), MsgHandlerOf(&RecordingApp::Record));
    EXPECT_EQ(app.GetMsgHandler(101), MsgHandlerOf(&RecordingApp::Other));
    EXPECT_EQ(CountOf(log.Text(), "Message handler already registered\n"), 1);

    // The same filled table is passed with a count of zero and then a negative one: no entry may
    // be taken from it, and a count of zero must also clear the handlers set before.
    for (int count : {0, -3}) {
        app.SetState(table, count);
        EXPECT_EQ(app.GetMsgHandler(100), nullptr) << count;
        EXPECT_EQ(app.GetMsgHandler(101), nullptr) << count;
    }
}

TEST(Application, GeneratorRegisteredTwiceIsRefusedAndLogged)
{
    LogCapture log;
    Application app;
    MessageGenerator generator;
    EXPECT_TRUE(app.RegisterMsgGenerator(&generator));
    EXPECT_FALSE(app.RegisterMsgGenerator(&generator));
    EXPECT_FALSE(app.RegisterMsgGenerator(nullptr));
    EXPECT_EQ(app.NumMsgGenerators(), 1);
    // One line for two refusals: the repeated generator is logged, the null one is refused
    // silently.
    EXPECT_EQ(log.Text(), "Message generator MGN:0 already registered\n");

    EXPECT_TRUE(app.UnregisterMsgGenerator(&generator));
    EXPECT_FALSE(app.UnregisterMsgGenerator(&generator));
    EXPECT_EQ(app.NumMsgGenerators(), 0);
}

TEST(Application, InstanceFollowsTheObjectsLifetime)
{
    {
        Application app;
        EXPECT_EQ(Application::instance, &app);
    }
    // The destructor has to reset the pointer, or it would still hold the address of an object
    // that is gone.
    EXPECT_EQ(Application::instance, nullptr);
}

namespace {

// A window with empty operations, so nothing appears on screen. It counts its own destruction
// through a pointer, and the counter must therefore outlive it.
class CountedWindow : public Window {
public:
    CountedWindow(int* deaths)
        : Window(nullptr, nullptr, nullptr, nullptr, false, 10, 10, 32, 0, 0, 0), deaths(deaths)
    {
    }
    ~CountedWindow() override { ++*deaths; }
    WindowError Open(bool) override { return WINERR_NONE; }
    WindowError Close() override { return WINERR_NONE; }
    void Show(ShowWindowID) const override {}
    ShowWindowID GetShowState() const override { return SHOW_NORMAL; }
    int* deaths;
};

} // namespace

TEST(Application, OwnedWindowIsDeletedWhenReplacedAndWithTheApplication)
{
    // Declared outside the block because the application's destructor deletes the last window and
    // so still writes to it.
    int deaths = 0;
    {
        Application app;
        auto* first = new CountedWindow(&deaths);
        app.SetWindow(first);
        app.SetCurWindow(first);
        // Deleting the old window without comparing first would destroy the one being set, and the
        // count would already be 1.
        app.SetWindow(first); // the same window again: kept
        EXPECT_EQ(deaths, 0);
        // Replacing the window deletes the first one, which was also the current window, so that
        // pointer has to be cleared with it.
        app.SetWindow(new CountedWindow(&deaths));
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(app.GetCurWindow(), nullptr) << "no borrowed pointer to the deleted window";
    }
    // The second window was never replaced, so its deletion comes from the application's
    // destructor.
    EXPECT_EQ(deaths, 2);
}
