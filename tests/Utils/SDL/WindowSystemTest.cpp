/*
 * Checks mode selection, windows, message boxes, event hooks and messages of the SDL window
 * system, mostly without a display. A table-backed subclass answers the two display queries, and
 * the inherited lookup and selection code then runs on its rows. Tests build such a system on the
 * stack or hand it to WindowSystem::instance, which owns it and deletes it when another value is
 * assigned. SDL events are passed in by hand and come out as messages in the Application queue.
 * Event hooks are shared by the whole process, so tests that register them take them out again.
 */
#include <Utils/Application.h>
#include <Utils/ClassList.h>
#include <Utils/GenericApp.h>
#include <Utils/Log.h>
#include <Utils/OSInfo.h>
#include <Utils/SDLWindowSystem.h>

#include <SDL2/SDL_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The refresh interval is derived from the rate: 60 Hz gives about 16.67 ms. A rate of 0 gives 0
// ms, which avoids a division by zero.
VideoModeInfo Mode(int w, int h, int bpp, int freq)
{
    VideoModeInfo m;
    m.width = w;
    m.height = h;
    m.bpp = bpp;
    m.freq = freq;
    m.msPerRefresh = freq > 0 ? 1000.0f / static_cast<float>(freq) : 0.0f;
    return m;
}

// A window system whose display is a table: no SDL video is started.
class TableWindowSystem : public SDLOpenGLWindowSystem {
public:
    // Leaving out the current mode is meant for knowsCurrent = false, where callers are told to
    // ignore it. In the initializers the names in parentheses are the parameters, so std::move
    // empties the argument and not the member.
    TableWindowSystem(std::vector<VideoModeInfo> list, bool knowsCurrent, VideoModeInfo now = {})
        : list(std::move(list)), knowsCurrent(knowsCurrent), now(now)
    {
    }
    // Goes straight to WindowSystem::Init and so skips the Init of the SDL classes in between. The
    // base still looks up the current mode through the two overrides below. A null application is
    // accepted, which the mode tests rely on.
    bool Init(Application* a) override { return WindowSystem::Init(a); }
    void AllowDepthChange(bool allow) { canChangeDepth = allow; }

protected:
    int CalcNumVideoModes() const override { return static_cast<int>(list.size()); }
    // A negative index asks for the current mode. In that case info is written even when the
    // answer is false, so a caller has to go by the return value. An index past the end leaves
    // info untouched.
    bool CalcModeInfo(VideoModeInfo& info, int index) const override
    {
        if (index < 0) {
            info = now;
            return knowsCurrent;
        }
        if (index >= static_cast<int>(list.size()))
            return false;
        info = list[static_cast<size_t>(index)];
        return true;
    }

private:
    std::vector<VideoModeInfo> list;
    bool knowsCurrent;
    VideoModeInfo now;
};

// The order matters, because tests refer to rows by index: 800x600 is 1 and the 16-bit mode is 3.
// 640x480 appears at both depths with different rates, so the rate or depth of a chosen mode tells
// which row was taken.
const std::vector<VideoModeInfo> kDesktopModes = {
    Mode(1024, 768, 32, 60),
    Mode(800, 600, 32, 60),
    Mode(640, 480, 32, 75),
    Mode(640, 480, 16, 60),
};

// Installs a window system as the instance for one test and removes it again.
struct InstalledSystem {
    // Ownership of the raw pointer passes to the instance first, and Init then registers the
    // system with the application. The application has to be declared before this object so that
    // it is still alive when the destructor runs.
    explicit InstalledSystem(TableWindowSystem* system, Application* app)
    {
        WindowSystem::instance = system;
        system->Init(app);
    }
    // Assigning null deletes the system. A window declared after this object is destroyed before
    // it, since locals go in reverse order.
    ~InstalledSystem() { WindowSystem::instance = nullptr; }
};

// The value-initialized event leaves the fields not set here at zero, so a test sees no leftover
// data.
SDL_Event WindowEvent(uint8_t kind, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

} // namespace

// A requested rate of 0 leaves the choice to the search: of 56, 60 and 75 it takes 60. With just
// 75 and 85 there is nothing up to 60, and 75 is taken. A nonzero rate has to match exactly, so 70
// finds nothing between 60 and 75.
TEST(WindowSystem, FindVideoModeIDPrefersTheHighestRateUpTo60)
{
    struct Case {
        std::vector<int> rates;
        int freq;
        int expected;
    };
    const Case cases[] = {
        {{60, 75, 56}, 0, 0}, {{56, 60, 75}, 0, 1},   {{56, 60, 75}, 75, 2},
        {{75, 85}, 0, 0},     {{56, 60, 75}, 70, -1}, {{}, 0, -1},
    };
    for (const Case& c : cases) {
        // The leading row shifts each expected index by one: for rates {56, 60, 75} and rate 0 the
        // case says 1 and the search returns 2. A search that ignored the size would return 0
        // here.
        std::vector<VideoModeInfo> modes = {Mode(800, 600, 16, 60)}; // other size: never matches
        for (int rate : c.rates)
            modes.push_back(Mode(640, 480, 16, rate));
        TableWindowSystem system(modes, false);
        system.Init(nullptr);
        const int found = system.FindVideoModeID(640, 480, 16, c.freq);
        EXPECT_EQ(found, c.expected < 0 ? -1 : c.expected + 1) << "freq " << c.freq;
        // No row has 32 bits, so matching size alone is not enough.
        EXPECT_EQ(system.FindVideoModeID(640, 480, 32, 0), -1);
    }
}

// Init compares the display's current mode with the list and keeps the index, or -1 when no row
// matches.
TEST(WindowSystem, InitFindsTheCurrentModeInTheList)
{
    TableWindowSystem listed(kDesktopModes, true, Mode(800, 600, 32, 60));
    EXPECT_TRUE(listed.Init(nullptr));
    EXPECT_EQ(listed.NumVideoModes(), 4);
    EXPECT_EQ(listed.GetCurModeID(), 1);

    // 1280x1024 is not a row of the table, so there is no index to read it back from.
    TableWindowSystem unlisted(kDesktopModes, true, Mode(1280, 1024, 32, 60));
    EXPECT_TRUE(unlisted.Init(nullptr));
    EXPECT_EQ(unlisted.GetCurModeID(), -1);
    VideoModeInfo current;
    ASSERT_TRUE(unlisted.GetCurrentMode(current)) << "asks the display when the mode is not listed";
    EXPECT_EQ(current.width, 1280);

    VideoModeInfo info;
    EXPECT_TRUE(listed.GetModeInfo(info, 3));
    EXPECT_EQ(info.bpp, 16);
    EXPECT_FALSE(listed.GetModeInfo(info, 4));
    // Index -1 leads to the current mode, here 800x600, while 4 is one past the last row and
    // fails.
    EXPECT_TRUE(listed.GetModeInfo(info, -1));
    EXPECT_EQ(info.width, 800);
}

// SetVideoMode records a choice that GetFullScreenMode reads back. The request has to be in the
// list, and its depth has to equal the current one unless depth changes are allowed.
TEST(WindowSystem, SetVideoModeChecksSizeAndDepthAgainstTheCurrentMode)
{
    TableWindowSystem system(kDesktopModes, true, Mode(1024, 768, 32, 60));
    system.Init(nullptr);
    VideoModeInfo chosen;

    EXPECT_EQ(system.SetVideoMode(1024, 768, 32), WINERR_NONE);
    ASSERT_TRUE(system.GetFullScreenMode(chosen));
    EXPECT_EQ(chosen.width, 1024);

    // Row 2 is the one 640x480 mode with 32 bits, so its 75 Hz is accepted although it lies above
    // the preferred 60.
    EXPECT_EQ(system.SetVideoMode(640, 480, 32), WINERR_NONE);
    ASSERT_TRUE(system.GetFullScreenMode(chosen));
    EXPECT_EQ(chosen.width, 640);
    EXPECT_EQ(chosen.freq, 75);

    EXPECT_EQ(system.SetVideoMode(1600, 1200, 32), WINERR_MODE_NOT_AVAILABLE);
    // Row 3 does match this request. The refusal comes from its 16 bits against the current 32,
    // which is why the error differs from the one for 1600x1200.
    EXPECT_EQ(system.SetVideoMode(640, 480, 16), WINERR_CANNOT_CHANGE_DEPTH);
    ASSERT_TRUE(system.GetFullScreenMode(chosen));
    EXPECT_EQ(chosen.bpp, 32) << "a refused change keeps the previous choice";
    // The same request passes once the flag is set, so the depth rule was the sole obstacle.
    system.AllowDepthChange(true);
    EXPECT_EQ(system.SetVideoMode(640, 480, 16), WINERR_NONE);
}

TEST(WindowSystem, SetVideoModeWithoutAListedCurrentModeTakesTheRequest)
{
    // The current mode is not in the list (curMode -1): no current mode is
    // read, and any listed mode can be chosen.
    TableWindowSystem system(kDesktopModes, false);
    system.Init(nullptr);
    ASSERT_EQ(system.GetCurModeID(), -1);
    // Depth changes were not allowed here, yet 16 bits pass: without a current mode there is no
    // depth to compare with.
    EXPECT_EQ(system.SetVideoMode(640, 480, 16), WINERR_NONE);
    VideoModeInfo chosen;
    ASSERT_TRUE(system.GetFullScreenMode(chosen));
    EXPECT_EQ(chosen.bpp, 16);
    // The list check still applies when the current mode is unknown.
    EXPECT_EQ(system.SetVideoMode(320, 200, 8), WINERR_MODE_NOT_AVAILABLE);
}

// Each mode is one line of tab-separated width, height, depth and rate, and an unknown rate is
// printed as 0.
TEST(WindowSystem, PrintVideoModeListWritesEveryMode)
{
    TableWindowSystem system({Mode(640, 480, 16, 60), Mode(800, 600, 32, 0)}, false);
    system.Init(nullptr);
    Str out;
    system.PrintVideoModeList(out);
    EXPECT_STREQ(out.data(), "\n-------- Video mode info ---------\nNumber of video modes: 2\n"
                             "640\t480\t16\t60\n800\t600\t32\t0\n"
                             "----------------------------------\n\n");

    // One of these lines has 17 characters, so 300 of them make 5100, well past 2047. The string
    // from the first listing is reused, and the checks hold whether printing replaces or extends
    // it.
    std::vector<VideoModeInfo> many(300, Mode(1920, 1080, 32, 144));
    TableWindowSystem big(many, false);
    big.Init(nullptr);
    big.PrintVideoModeList(out);
    const std::string text = out.data();
    EXPECT_GT(text.size(), 2047u) << "a long list is not cut";
    // The closing line is 34 dashes and two newlines, 36 characters together. Finding it at the
    // end shows that the listing ran to completion.
    EXPECT_EQ(text.substr(text.size() - 36), "----------------------------------\n\n");
}

// Codes on either side of the known range, 77 and -5, have to give the fallback text instead of
// indexing outside the messages. The lookup works on a system that was not initialized.
TEST(WindowSystem, ErrorMessagesByCode)
{
    TableWindowSystem system({}, false);
    EXPECT_STREQ(system.GetWinErrorMsg(WINERR_NONE), "No error");
    EXPECT_STREQ(system.GetWinErrorMsg(WINERR_GET_DC), "GetDC failed");
    EXPECT_STREQ(system.GetWinErrorMsg(WINERR_DEPTH_MISMATCH),
                 "Requested window color depth does not match the current video mode color depth");
    EXPECT_STREQ(system.GetWinErrorMsg(WINERR_DELETE_CONTEXT), "wglDeleteCurrent failed");
    EXPECT_STREQ(system.GetWinErrorMsg(static_cast<WindowError>(77)), "Unknown error");
    EXPECT_STREQ(system.GetWinErrorMsg(static_cast<WindowError>(-5)), "Unknown error");
}

// Both window system classes can be made by ID through the class list, but neither may be marked
// saveable.
TEST(WindowSystem, ClassIdsAndRegistration)
{
    InstallSDLWindowSystem();
    const ClassID plain = MakeClassID("WIN", 1);
    const ClassID gl = MakeClassID("WIN", 2);
    // CreateInstanceVexo returns an object the caller has to delete, so a unique_ptr takes it at
    // once.
    std::unique_ptr<Base> made(theClassList.CreateInstanceVexo(gl));
    auto* system = dynamic_cast<SDLOpenGLWindowSystem*>(made.get());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetClassID(), gl);
    // IsA accepts the object's own ID and those of its bases, from the OpenGL class up to the MGN
    // root. An unrelated ID is refused.
    for (ClassID id : {gl, plain, MakeClassID("WIN", 0), MakeClassID("MGN", 0)})
        EXPECT_TRUE(system->IsA(id)) << std::hex << id;
    EXPECT_FALSE(system->IsA(MakeClassID("TRE", 0)));

    std::unique_ptr<Base> plainMade(theClassList.CreateInstanceVexo(plain));
    ASSERT_NE(dynamic_cast<SDLWindowSystem*>(plainMade.get()), nullptr);
    // The relation runs one way: the OpenGL system is a plain one, but a plain one is not an
    // OpenGL one.
    EXPECT_FALSE(plainMade->IsA(gl));
    // A data file naming a window system must not be able to build one.
    EXPECT_FALSE(theClassList.IsSaveable(gl));
    EXPECT_FALSE(theClassList.IsSaveable(plain));
}

// Init adds the system to the application's generators and deletion takes it out. The message box
// hook follows the existence of a window system instead of the registration.
TEST(WindowSystem, GoesOutOfTheGeneratorListAndTakesItsBoxHookWhenDeleted)
{
    Application app;
    auto* system = new TableWindowSystem(kDesktopModes, true, Mode(1024, 768, 32, 60));
    WindowSystem::instance = system;
    ASSERT_TRUE(system->Init(&app));
    EXPECT_EQ(app.NumMsgGenerators(), 1);
    EXPECT_NE(GetMessageBoxHook(), nullptr);

    // Replacing the instance deletes the old system.
    auto* next = new TableWindowSystem(kDesktopModes, true, Mode(1024, 768, 32, 60));
    // At this point the new system exists but has not run Init. The generator count therefore
    // drops to 0 while the hook stays set.
    WindowSystem::instance = next;
    EXPECT_EQ(app.NumMsgGenerators(), 0);
    EXPECT_NE(GetMessageBoxHook(), nullptr) << "the hook stays while a window system exists";
    next->Init(&app);
    EXPECT_EQ(app.NumMsgGenerators(), 1);

    WindowSystem::instance = nullptr;
    EXPECT_EQ(app.NumMsgGenerators(), 0);
    EXPECT_EQ(GetMessageBoxHook(), nullptr);
    // The quit message has to be queued first, since MainLoop runs until it meets one.
    app.PostMsg(APPMSG_QUIT, nullptr, 0, 0);
    app.MainLoop(); // polls nothing deleted
}

// The application is destroyed while the system registered with it lives on. Both a message box
// and the later deletion of the system have to work without it.
TEST(WindowSystem, OutlivingTheApplicationIsSafe)
{
    auto app = std::make_unique<Application>();
    WindowSystem::instance = new TableWindowSystem({}, false);
    ASSERT_TRUE(WindowSystem::instance->Init(app.get()));
    app.reset(); // the host ends its application first; the system goes at unload
    // The captured text is dropped, because the test is about the call completing and not about
    // its output.
    testing::internal::CaptureStderr();
    WindowSystem::instance->MessageBoxA("After", "the application", MSGBOX_TYPE_OK);
    testing::internal::GetCapturedStderr();
    WindowSystem::instance = nullptr; // must not touch the deleted application
}

// MakeWindow builds a window object without opening it. Depth 0 means "take the current mode's
// depth", and width -5 with height 0 becomes 800x600.
TEST(WindowSystem, WindowTakesItsDepthFromTheCurrentModeAndDefaultsBadSizes)
{
    Application app;
    {
        InstalledSystem installed(new TableWindowSystem(kDesktopModes, true, Mode(1024, 768, 32, 60)), &app);
        std::unique_ptr<Window> window(
            WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, -5, 0, 0, 0x11, -1, -1));
        EXPECT_EQ(window->GetRGBDepth(), 32);
        EXPECT_EQ(window->GetWidth(), 800);
        EXPECT_EQ(window->GetHeight(), 600);
        EXPECT_FALSE(window->IsOpen());
        EXPECT_EQ(window->GetWindowFunc(), &SDLOpenGLWindow::WindowProcedure);
        // Closing a window that was not opened is reported as an incorrect call.
        EXPECT_EQ(window->Close(), WINERR_INCORRECT_CALL);

        const Str title("Title");
        // A nonzero depth is kept as given, 16 here, although the current mode has 32.
        std::unique_ptr<Window> explicitDepth(
            WindowSystem::instance->MakeWindow(&title, nullptr, nullptr, true, 640, 480, 16, 0, 3, 4));
        EXPECT_EQ(explicitDepth->GetRGBDepth(), 16);
        EXPECT_STREQ(explicitDepth->GetTitle().data(), "Title");
        EXPECT_TRUE(explicitDepth->GetReqFullScreen());
    }
    {
        // Nothing known about the display: 16 bits.
        InstalledSystem installed(new TableWindowSystem({}, false), &app);
        std::unique_ptr<Window> window(
            WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, 800, 600, 0, 0x11, -1, -1));
        EXPECT_EQ(window->GetRGBDepth(), 16);
    }
}

// Without interaction the box writes "caption: text" to stderr and returns the default button's
// answer: Yes for a yes/no box, OK for the others, including the unknown type 0x1234.
TEST(WindowSystem, MessageBoxWithoutInteractionTakesTheDefaultAnswer)
{
    // The variable stays set for tests that run later in this process. The death test that needs
    // the interactive path unsets it in its child.
    setenv("ZENDRAK_NONINTERACTIVE", "1", 1);
    TableWindowSystem system({}, false);
    struct Case {
        int type;
        MsgBoxAnswer expected;
    };
    const Case cases[] = {{MSGBOX_TYPE_OK, MSGBOXANS_OK},
                          {MSGBOX_TYPE_OKCANCEL, MSGBOXANS_OK},
                          {MSGBOX_TYPE_YESNO, MSGBOXANS_YES},
                          {0x1234, MSGBOXANS_OK}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const MsgBoxAnswer answer =
            system.MessageBoxA("Caption", "Some text", static_cast<MsgBoxType>(c.type));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.expected) << c.type;
        EXPECT_NE(err.find("Caption: Some text"), std::string::npos) << err;
    }
}

// Both calls reach the window system through the message box hook, so their text arrives in the
// box's "caption: text" form on stderr. A Yes to the assertion comes back as 1, which means
// continue.
TEST(WindowSystem, ErrorsAndAssertsGoThroughTheWindowSystemsBox)
{
    setenv("ZENDRAK_NONINTERACTIVE", "1", 1);
    Application app;
    InstalledSystem installed(new TableWindowSystem({}, false), &app);
    testing::internal::CaptureStderr();
    Error("disk %d is full", 3);
    // With a window system the assertion asks "Continue?", and the default
    // answer of an unattended run is Yes.
    const int continued = assert1Vexo(12, "file.cpp");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(continued, 1);
    EXPECT_NE(err.find("Error: disk 3 is full"), std::string::npos) << err;
    EXPECT_NE(err.find("Continue?"), std::string::npos) << err;
}

TEST(WindowSystemDeathTest, FatalErrorShowsItsTextThroughTheBoxAndExits)
{
    // FatalError ends the process, so it runs in a child. The pattern is matched against the
    // child's stderr, and the exit code has to be 1.
    EXPECT_EXIT(
        {
            setenv("ZENDRAK_NONINTERACTIVE", "1", 1);
            Application app;
            WindowSystem::instance = new TableWindowSystem({}, false);
            WindowSystem::instance->Init(&app);
            FatalError("Reactor %s", "breach");
        },
        ::testing::ExitedWithCode(1), "Fatal Error: Reactor breach");
}

TEST(WindowSystemDeathTest, MessageBoxWithoutADisplayFallsBackEvenWhenInteractive)
{
    // The real SDLWindowSystem is used here, so its Init tries SDL and has to fail. The exit code
    // tells the outcomes apart: 0 for the default Yes, 2 if Init succeeded, 3 for another answer.
    // _Exit leaves without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            alarm(30); // a box that waits for someone would end the child here
            unsetenv("ZENDRAK_NONINTERACTIVE");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
            Application app;
            SDLWindowSystem system;
            if (system.Init(&app))
                std::_Exit(2);
            const MsgBoxAnswer answer = system.MessageBoxA("Assert Failed", "Continue?", MSGBOX_TYPE_YESNO);
            std::_Exit(answer == MSGBOXANS_YES ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "Assert Failed: Continue\\?");
}

TEST(WindowSystemDeathTest, NoDisplayMeansNoWindowingSystem)
{
    // Without a display SDL would settle for a driver without a screen
    // ("offscreen"); that is no window system either. A named driver that
    // does not exist fails the same way.
    for (const char* driver : {static_cast<const char*>(nullptr), "no-such-video-driver"}) {
        // Exit code 1 with the message shows that startup stopped in FatalError. Code 5 would mean
        // that EntryPoint returned. The environment changes stay in the child, so the second
        // driver starts from the parent's environment again.
        EXPECT_EXIT(
            {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                if (driver)
                    setenv("SDL_VIDEODRIVER", driver, 1);
                else
                    unsetenv("SDL_VIDEODRIVER");
                dup2(2, 1); // FatalError writes to stdout; the death test reads stderr
                InstallSDLWindowSystem();
                GenericApp app;
                app.EntryPoint(0, nullptr);
                std::_Exit(5);
            },
            ::testing::ExitedWithCode(1), "Could not create windowing system")
            << (driver ? driver : "no driver named");
    }
}

// A hook is identified by its function together with its user pointer. One function can thus serve
// both a and b, but adding the same pair twice is refused, as is a null function.
TEST(WindowSystem, DispatchHandsEventsToHooksAndQuitToTheApplication)
{
    struct Seen {
        std::vector<uint32_t> types;
    };
    Seen a, b;
    auto hook = [](const SDL_Event& event, void* user) {
        static_cast<Seen*>(user)->types.push_back(event.type);
    };
    // Hooks are registered through static calls, before a system exists. They hold pointers to the
    // locals a and b, so they have to be removed before this test returns.
    ASSERT_TRUE(SDLWindowSystem::AddEventHook(hook, &a));
    ASSERT_TRUE(SDLWindowSystem::AddEventHook(hook, &b));
    EXPECT_FALSE(SDLWindowSystem::AddEventHook(hook, &a)) << "the same pair twice";
    EXPECT_FALSE(SDLWindowSystem::AddEventHook(nullptr, &a));

    Application app;
    TableWindowSystem system({}, false);
    system.Init(&app);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    system.DispatchEvent(key);
    EXPECT_TRUE(SDLWindowSystem::RemoveEventHook(hook, &b));
    EXPECT_FALSE(SDLWindowSystem::RemoveEventHook(hook, &b));
    // Hook b is gone by now, so just a sees the quit event. Seeing it does not consume it: the
    // application still gets its message.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    system.DispatchEvent(quit);
    EXPECT_TRUE(SDLWindowSystem::RemoveEventHook(hook, &a));

    EXPECT_EQ(a.types, (std::vector<uint32_t>{SDL_KEYDOWN, SDL_QUIT}));
    EXPECT_EQ(b.types, (std::vector<uint32_t>{SDL_KEYDOWN}));
    // The key event went to the hooks without posting a message, which leaves the quit as the
    // single entry.
    ASSERT_EQ(app.NumQueuedMsgs(), 1);
    EXPECT_EQ(app.GetMsgQueue().front().id, APPMSG_QUIT);
    EXPECT_EQ(app.GetMsgQueue().front().sender, &system);
}

TEST(WindowSystem, HookMayRemoveItselfAndOthersWhileRunning)
{
    // Static, because a lambda that is used as a plain function pointer cannot capture a local.
    // The reset below is needed when the test is repeated within one process.
    static int calls;
    calls = 0;
    auto remover = [](const SDL_Event&, void* user) {
        ++calls;
        SDLWindowSystem::RemoveEventHook(reinterpret_cast<SDLEventHook>(user), nullptr);
    };
    // The step of 100 shows who ran: 1 means the remover alone, 101 would mean that the removed
    // hook was still called.
    auto other = [](const SDL_Event&, void*) { calls += 100; };
    SDLEventHook otherHook = other;
    // The remover is added first so that it runs before its target. The target's function pointer
    // travels in the user argument, and the same value is needed again to remove the pair at the
    // end.
    ASSERT_TRUE(SDLWindowSystem::AddEventHook(remover, reinterpret_cast<void*>(otherHook)));
    ASSERT_TRUE(SDLWindowSystem::AddEventHook(otherHook, nullptr));
    TableWindowSystem system({}, false);
    SDL_Event key{};
    key.type = SDL_KEYUP;
    system.DispatchEvent(key);
    EXPECT_EQ(calls, 1) << "a hook removed during dispatch is not called";
    EXPECT_TRUE(SDLWindowSystem::RemoveEventHook(remover, reinterpret_cast<void*>(otherHook)));
}

// Each event is given directly to the window's procedure, which updates the window and may post
// one message. Empty sizes, even when just the height is 0, and expose events post nothing.
TEST(WindowSystem, WindowProcedureTurnsEventsIntoMessages)
{
    Application app;
    InstalledSystem installed(new TableWindowSystem(kDesktopModes, true, Mode(1024, 768, 32, 60)), &app);
    std::unique_ptr<Window> window(
        WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, 800, 600, 0, 0x11, -1, -1));
    WindowProc proc = window->GetWindowFunc();
    // Messages name the window system as their sender, not the window.
    void* sender = WindowSystem::instance.get();

    struct Case {
        SDL_Event event;
        bool posts;
        uint32_t id;
        int param1, param2;
    };
    const Case cases[] = {
        {WindowEvent(SDL_WINDOWEVENT_MOVED, -20, 35), true, APPMSG_WINDOW_MOVE, -20, 35},
        {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480), true, APPMSG_WINDOW_SIZE, 640, 480},
        {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0), false, 0, 0, 0},
        {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 0), false, 0, 0, 0},
        {WindowEvent(SDL_WINDOWEVENT_CLOSE), true, APPMSG_QUIT, 0, 0},
        {WindowEvent(SDL_WINDOWEVENT_EXPOSED), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        proc(window.get(), c.event);
        if (!c.posts) {
            EXPECT_EQ(app.NumQueuedMsgs(), 0) << int(c.event.window.event);
            continue;
        }
        ASSERT_EQ(app.NumQueuedMsgs(), 1) << int(c.event.window.event);
        // Copied, since a reference into the queue would not survive the post and the drain below.
        const Message msg = app.GetMsgQueue().front();
        EXPECT_EQ(msg.id, c.id);
        EXPECT_EQ(msg.param1, c.param1);
        EXPECT_EQ(msg.param2, c.param2);
        EXPECT_EQ(msg.sender, sender);
        // MainLoop needs a quit message to return. The close event has already posted one, so the
        // other cases add their own.
        if (msg.id != APPMSG_QUIT)
            app.PostMsg(APPMSG_QUIT, nullptr, 0, 0);
        app.MainLoop(); // drains the queue
    }
    // The position comes from the move event, with its negative x kept. The size is still that of
    // the first size event, although 0x0 and 300x0 came after it.
    EXPECT_EQ(window->GetX(), -20);
    EXPECT_EQ(window->GetY(), 35);
    EXPECT_EQ(window->GetWidth(), 640) << "an empty client area is not a size";
    EXPECT_EQ(window->GetHeight(), 480);
}

// Losing focus lowers the process to idle priority just when the old priority can be restored
// later. Otherwise it would stay idle after focus returns, so it is left alone.
TEST(WindowSystem, ActivationPostsMessagesAndDropsPriorityOnlyWhenItCanComeBack)
{
    Application app;
    InstalledSystem installed(new TableWindowSystem(kDesktopModes, true, Mode(1024, 768, 32, 60)), &app);
    std::unique_ptr<Window> window(
        WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, 800, 600, 0, 0x11, -1, -1));
    const PriorityClass before = GetPriority();
    ASSERT_NE(before, PRIORITY_IDLE) << "the test needs a process that is not idle already";

    window->GetWindowFunc()(window.get(), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(GetPriority(), CanRestorePriority(before) ? PRIORITY_IDLE : before);
    window->GetWindowFunc()(window.get(), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(GetPriority(), before);

    // Both changes post the same message, and param1 tells them apart: 0 for focus lost, 1 for
    // focus gained.
    ASSERT_EQ(app.NumQueuedMsgs(), 2);
    EXPECT_EQ(app.GetMsgQueue()[0].id, APPMSG_WINDOW_ACTIVATE);
    EXPECT_EQ(app.GetMsgQueue()[0].param1, 0);
    EXPECT_EQ(app.GetMsgQueue()[1].id, APPMSG_WINDOW_ACTIVATE);
    EXPECT_EQ(app.GetMsgQueue()[1].param1, 1);
}

// The output string is cleared on failure, so a caller that ignores the return value does not read
// old text.
TEST(WindowSystem, ClipboardWithoutVideoIsEmpty)
{
    TableWindowSystem system({Mode(640, 480, 32, 60)}, true, Mode(640, 480, 32, 60));
    system.Init(nullptr);
    Str text("stale");
    EXPECT_FALSE(system.GetClipboardText(text));
    EXPECT_STREQ(text.data(), "");
}
