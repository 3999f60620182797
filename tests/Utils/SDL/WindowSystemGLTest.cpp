/*
 * Opens real windows through the SDL window system and checks what they report: place, size,
 * depth, OpenGL context, focus, icon and clipboard. The first test lets GenericApp start
 * everything itself and draws a few frames; the WindowGL tests build the window system in a
 * fixture and open windows by hand. Window events reach the tests as messages, which are delivered
 * only while an application's main loop runs, so a test that expects a change runs the loop until
 * it shows. The window system is one shared instance, created before a window is made and let go
 * after the app has dropped its window.
 */
#include <Utils/Application.h>
#include <Utils/GenericApp.h>
#include <Utils/SDLWindowSystem.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowDialogs.h>

#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// The few OpenGL 1.1 entry points the tests draw with, from the driver the
// window system loaded.
struct GL {
    // The signatures are spelled out with plain types, so no OpenGL header is needed. Every
    // pointer is null until Load has run.
    void (*ClearColor)(float, float, float, float) = nullptr;
    void (*Clear)(unsigned) = nullptr;
    void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
    void (*Finish)() = nullptr;
    const unsigned char* (*GetString)(unsigned) = nullptr;
    void (*GetIntegerv)(unsigned, int*) = nullptr;
    void (*Begin)(unsigned) = nullptr;
    void (*End)() = nullptr;
    void (*MatrixMode)(unsigned) = nullptr;
    void (*LoadIdentity)() = nullptr;
    unsigned (*GetError)() = nullptr;

    // Looks the functions up by name through the window system. Callers run it once a window is
    // open, and use the pointers only when it returns true: a single name that is not found makes
    // the result false, although the other pointers are filled in.
    bool Load()
    {
        GetIntegerv =
            reinterpret_cast<decltype(GetIntegerv)>(SDLOpenGLWindow::GetProcAddress("glGetIntegerv"));
        Begin = reinterpret_cast<decltype(Begin)>(SDLOpenGLWindow::GetProcAddress("glBegin"));
        End = reinterpret_cast<decltype(End)>(SDLOpenGLWindow::GetProcAddress("glEnd"));
        MatrixMode = reinterpret_cast<decltype(MatrixMode)>(SDLOpenGLWindow::GetProcAddress("glMatrixMode"));
        LoadIdentity =
            reinterpret_cast<decltype(LoadIdentity)>(SDLOpenGLWindow::GetProcAddress("glLoadIdentity"));
        GetError = reinterpret_cast<decltype(GetError)>(SDLOpenGLWindow::GetProcAddress("glGetError"));
        ClearColor = reinterpret_cast<decltype(ClearColor)>(SDLOpenGLWindow::GetProcAddress("glClearColor"));
        Clear = reinterpret_cast<decltype(Clear)>(SDLOpenGLWindow::GetProcAddress("glClear"));
        ReadPixels = reinterpret_cast<decltype(ReadPixels)>(SDLOpenGLWindow::GetProcAddress("glReadPixels"));
        Finish = reinterpret_cast<decltype(Finish)>(SDLOpenGLWindow::GetProcAddress("glFinish"));
        GetString = reinterpret_cast<decltype(GetString)>(SDLOpenGLWindow::GetProcAddress("glGetString"));
        return ClearColor && Clear && ReadPixels && Finish && GetString && GetIntegerv && Begin && End &&
               MatrixMode && LoadIdentity && GetError;
    }
};

// OpenGL's own enumerant values, written out because no OpenGL header is included.
constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kRGBA = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kVersion = 0x1F02;
constexpr unsigned kDepthBits = 0x0D56;
constexpr unsigned kQuads = 0x0007;
constexpr unsigned kModelView = 0x1700;

// Names the OpenGL window system. The plain one has the same tag with number 1, which is how the
// tests tell the two apart.
const ClassID kOpenGLID = MakeClassID("WIN", 2);

// The smallest real program: the standard start-up, frames driven by the
// idle message, and the quit message to leave.
class SpineApp : public GenericApp {
public:
    // The title and the window system have to be in place before the base class runs, because that
    // call opens the window. The handlers can follow it: the messages about the opening wait in
    // the queue until MainLoop, so OnSize and OnMove still see them.
    void EntryPoint(int argc, char** argv) override
    {
        SetTitle("Spine test");
        InstallSDLWindowSystem();
        GenericApp::EntryPoint(argc, argv);
        RegisterMsgHandler(APPMSG_IDLE, MsgHandlerOf(&SpineApp::OnIdle));
        RegisterMsgHandler(APPMSG_WINDOW_SIZE, MsgHandlerOf(&SpineApp::OnSize));
        RegisterMsgHandler(APPMSG_WINDOW_MOVE, MsgHandlerOf(&SpineApp::OnMove));
        RegisterMsgHandler(APPMSG_QUIT, MsgHandlerOf(&SpineApp::OnQuit));
    }

    bool OnIdle(const Message&)
    {
        ++frames;
        // Drawing is tested on the first frame only. The pixel is read before FlipBuffers, since
        // the back buffer's content is undefined after a swap.
        if (frames == 1) {
            glLoaded = gl.Load();
            if (glLoaded) {
                version = reinterpret_cast<const char*>(gl.GetString(kVersion));
                gl.ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
                gl.Clear(kColorBufferBit);
                gl.Finish();
                // The middle of the 800x600 window.
                gl.ReadPixels(400, 300, 1, 1, kRGBA, kUnsignedByte, pixel);
            }
        }
        GetWindow()->FlipBuffers();
        // Frame 5 asks to quit, and the test expects no sixth frame. The second condition asks
        // again on each frame past 1000, in case the first request did not end the loop.
        if (frames == 5 || frames > 1000)
            PostMsg(APPMSG_QUIT, nullptr, 0, 0);
        return true;
    }
    // param1 is the width and param2 the height; the sender has to be the current window system.
    bool OnSize(const Message& msg)
    {
        sizes.push_back({msg.param1, msg.param2});
        EXPECT_EQ(msg.sender, WindowSystem::instance.get());
        return true;
    }
    // param1 is x and param2 is y.
    bool OnMove(const Message& msg)
    {
        moves.push_back({msg.param1, msg.param2});
        return true;
    }
    bool OnQuit(const Message&)
    {
        ++quits;
        return true;
    }

    GL gl;
    bool glLoaded = false;
    // Points at a string owned by OpenGL, so it is of use only while the context lives.
    const char* version = nullptr;
    // Starts as zeros, so a read that wrote nothing fails the colour check, alpha included.
    unsigned char pixel[4] = {0, 0, 0, 0};
    int frames = 0;
    int quits = 0;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::pair<int, int>> moves;
};

// Runs the main loop until `done` holds or two seconds pass.
class WaitingApp : public Application {
public:
    // Returns true if the condition came to hold, false if the time ran out first. The condition
    // is evaluated inside MainLoop on idle messages, so it sees whatever the other handlers have
    // recorded by then. The recorded lists are not cleared here: a test that waits for something
    // new has to clear them itself.
    bool Wait(std::function<bool()> condition, std::chrono::milliseconds limit = std::chrono::seconds(2))
    {
        timeLimit = limit;
        done = std::move(condition);
        met = false;
        start = std::chrono::steady_clock::now();
        RegisterMsgHandler(APPMSG_IDLE, MsgHandlerOf(&WaitingApp::OnIdle));
        RegisterMsgHandler(APPMSG_WINDOW_SIZE, MsgHandlerOf(&WaitingApp::OnSize));
        RegisterMsgHandler(APPMSG_WINDOW_MOVE, MsgHandlerOf(&WaitingApp::OnMove));
        RegisterMsgHandler(APPMSG_WINDOW_ACTIVATE, MsgHandlerOf(&WaitingApp::OnActivate));
        MainLoop();
        UnregisterHandler(APPMSG_IDLE);
        return met;
    }
    bool OnIdle(const Message&)
    {
        // The condition is tested before the clock, so one that becomes true just at the limit
        // still counts as met.
        if (done()) {
            met = true;
            PostMsg(APPMSG_QUIT, nullptr, 0, 0);
        } else if (std::chrono::steady_clock::now() - start > timeLimit) {
            PostMsg(APPMSG_QUIT, nullptr, 0, 0);
        }
        return true;
    }
    bool OnSize(const Message& msg)
    {
        sizes.push_back({msg.param1, msg.param2});
        return true;
    }
    bool OnMove(const Message& msg)
    {
        moves.push_back({msg.param1, msg.param2});
        return true;
    }
    // param1 is 1 when the window gains the focus and 0 when it loses it.
    bool OnActivate(const Message& msg)
    {
        activations.push_back(msg.param1);
        return true;
    }

    std::vector<int> activations;
    std::function<bool()> done;
    std::chrono::milliseconds timeLimit{0};
    bool met = false;
    std::chrono::steady_clock::time_point start;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::pair<int, int>> moves;
};

// Gives each test an OpenGL window system attached to its own app, and the current display mode to
// measure windows against.
class WindowGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSDLWindowSystem();
        WindowSystem::Create(&app, kOpenGLID);
        // Without a display there is no instance. A fatal failure in SetUp keeps the test body
        // from running, so the tests may use the instance unchecked.
        ASSERT_NE(WindowSystem::instance.get(), nullptr) << "needs a display (run under xvfb-run)";
        ASSERT_TRUE(WindowSystem::instance->GetCurrentMode(screen));
    }
    // The window goes before the system whose video it uses. The system has to go here too, since
    // the shared instance would otherwise outlast the app it was created for.
    void TearDown() override
    {
        app.SetWindow(nullptr);
        WindowSystem::instance = nullptr;
    }
    // Makes a window and hands it to the app in place of the one before, so a pointer from an
    // earlier call should not be used afterwards. The window is not open yet; tests call Open
    // themselves to check its result. Most pass 0 for bits, which asks for no particular depth.
    Window* Make(bool fullScreen, int w, int h, int bits, int x = -1, int y = -1)
    {
        app.SetWindow(WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, fullScreen, w, h, bits,
                                                         0x11, x, y));
        return app.GetWindow();
    }

    WaitingApp app;
    VideoModeInfo screen;
};

} // namespace

// Uses no fixture, because creating the window system is part of the start-up under test.
TEST(SpineGL, GenericAppOpensAWindowDrawsFramesAndQuits)
{
    SpineApp app;
    app.EntryPoint(0, nullptr);
    ASSERT_NE(WindowSystem::instance.get(), nullptr);
    EXPECT_TRUE(WindowSystem::instance->IsA(kOpenGLID));
    ASSERT_NE(TimeSystem::instance.get(), nullptr);
    Window* window = app.GetWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->IsOpen());
    EXPECT_STREQ(window->GetTitle().data(), "Spine test");

    app.MainLoop();

    EXPECT_EQ(app.frames, 5);
    EXPECT_EQ(app.quits, 1);
    ASSERT_TRUE(app.glLoaded);
    ASSERT_NE(app.version, nullptr) << "no current OpenGL context";
    // The clear colour scaled to bytes: 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 =
    // 191.25. The tolerance of 1 allows for either rounding.
    EXPECT_NEAR(app.pixel[0], 64, 1);
    EXPECT_NEAR(app.pixel[1], 128, 1);
    EXPECT_NEAR(app.pixel[2], 191, 1);
    EXPECT_EQ(app.pixel[3], 255);

    ASSERT_FALSE(app.sizes.empty());
    EXPECT_EQ(app.sizes.front(), std::make_pair(800, 600));
    VideoModeInfo screen;
    ASSERT_TRUE(WindowSystem::instance->GetCurrentMode(screen));
    ASSERT_FALSE(app.moves.empty());
    // On a 1280x1024 screen this is 640 - 400 = 240 and 512 - 300 = 212.
    EXPECT_EQ(app.moves.front(), std::make_pair(screen.width / 2 - 400, screen.height / 2 - 300))
        << "centred";

    // The same order as in the fixture, and before the local app is destroyed.
    app.SetWindow(nullptr);
    WindowSystem::instance = nullptr;
}

TEST_F(WindowGL, DisplayModesReportFourBytePixelsAsThirtyTwoBits)
{
    EXPECT_GE(WindowSystem::instance->NumVideoModes(), 1);
    EXPECT_GE(WindowSystem::instance->GetCurModeID(), 0);
    EXPECT_EQ(screen.bpp, 32) << "Xvfb's 24-bit screen keeps 4 bytes per pixel";
    EXPECT_TRUE(std::isfinite(screen.msPerRefresh));
    // A display may report no refresh rate. The time per refresh must then be 0, not the infinity
    // a division by zero would give.
    EXPECT_EQ(screen.msPerRefresh == 0.0f, screen.freq == 0);
    Str list;
    WindowSystem::instance->PrintVideoModeList(list);
    EXPECT_NE(std::string(list.data()).find("Number of video modes: "), std::string::npos);
}

TEST_F(WindowGL, WindowedOpenWithAnotherDepthCreatesNothing)
{
    // 16 bits cannot match the 32-bit screen. The failed Open leaves nothing behind, so Close is
    // refused as on a window never opened.
    Window* window = Make(false, 320, 200, 16);
    EXPECT_EQ(window->Open(false), WINERR_DEPTH_MISMATCH);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(window->Close(), WINERR_INCORRECT_CALL);
}

TEST_F(WindowGL, WindowAsLargeAsTheScreenSitsAtTheOrigin)
{
    Window* window = Make(false, screen.width, screen.height, 0);
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    EXPECT_EQ(window->GetX(), 0);
    EXPECT_EQ(window->GetY(), 0);
    EXPECT_LE(window->GetWidth(), screen.width);
    EXPECT_LE(window->GetHeight(), screen.height);

    // The size is cut and the requested place dropped: on a 1280x1024 screen, 1580x1224 at (50,
    // 60) becomes 1280x1024 at (0, 0).
    Window* larger = Make(false, screen.width + 300, screen.height + 200, 0, 50, 60);
    ASSERT_EQ(larger->Open(false), WINERR_NONE);
    EXPECT_EQ(larger->GetX(), 0);
    EXPECT_EQ(larger->GetY(), 0);
    EXPECT_EQ(larger->GetWidth(), screen.width) << "cut to the screen";
    EXPECT_EQ(larger->GetHeight(), screen.height);
}

TEST_F(WindowGL, ExplicitPositionIsKept)
{
    Window* window = Make(false, 200, 100, 0, 30, 40);
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    EXPECT_EQ(window->GetX(), 30);
    EXPECT_EQ(window->GetY(), 40);
    // No loop has run since Open, so both messages are still queued.
    EXPECT_EQ(app.NumQueuedMsgs(), 2) << "a new window reports its place and size";
}

TEST_F(WindowGL, ResizeArrivesAsASizeMessage)
{
    auto* window = dynamic_cast<SDLWindow*>(Make(false, 400, 300, 0));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    app.Wait([] { return false; }, std::chrono::milliseconds(300)); // lets the opening settle
    // Forgets the size reported on opening, which would otherwise satisfy the wait below before
    // the resize had arrived.
    app.sizes.clear();

    EXPECT_EQ(window->Resize(0, 50), WINERR_BAD_PARAMETER);
    ASSERT_EQ(window->Resize(520, 260), WINERR_NONE);
    EXPECT_TRUE(app.Wait([&] { return !app.sizes.empty(); }));
    ASSERT_FALSE(app.sizes.empty());
    // The last entry is compared, as intermediate sizes may come before the final one.
    EXPECT_EQ(app.sizes.back(), std::make_pair(520, 260));
    EXPECT_EQ(window->GetWidth(), 520);
    EXPECT_EQ(window->GetHeight(), 260);
}

TEST_F(WindowGL, ContextIsCurrentAfterOpenAndGoesWithClose)
{
    auto* window = dynamic_cast<SDLOpenGLWindow*>(Make(false, 64, 64, 0));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->HasGLContext());
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    EXPECT_TRUE(window->HasGLContext());
    GL gl;
    ASSERT_TRUE(gl.Load());
    EXPECT_NE(gl.GetString(kVersion), nullptr);
    int depthBits = 0;
    gl.GetIntegerv(kDepthBits, &depthBits);
    EXPECT_GE(depthBits, 16) << "flags 0x10 ask for a depth buffer";

    // Fixed-function state and immediate mode are there: the context is not a
    // core profile. (No vertices: drawing through Mesa's fixed-function
    // emulation leaves allocations that leak checkers report at exit.)
    while (gl.GetError() != 0) {
    }
    gl.MatrixMode(kModelView);
    gl.LoadIdentity();
    gl.Begin(kQuads);
    gl.End();
    // The loop above emptied the error flags, so an error here comes from these four calls. It is
    // read after End because glGetError is not allowed between Begin and End.
    EXPECT_EQ(gl.GetError(), 0u);

    EXPECT_EQ(window->Close(), WINERR_NONE);
    EXPECT_FALSE(window->HasGLContext());
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(window->Close(), WINERR_INCORRECT_CALL);

    // Opened again: a fresh window and context.
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    EXPECT_TRUE(window->HasGLContext());
    // The pointers loaded under the first context are used again with the second.
    EXPECT_NE(gl.GetString(kVersion), nullptr);
}

TEST_F(WindowGL, ThirtyTwoBitDepthBufferFallsBackWhenRefused)
{
    // Built without Make because the flags differ. Only a successful Open is required, whatever
    // depth the driver grants.
    app.SetWindow(
        WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, 64, 64, 0, 0x41, 0, 0));
    EXPECT_EQ(app.GetWindow()->Open(false), WINERR_NONE);
}

TEST_F(WindowGL, FullScreenAtTheCurrentModeOpensAndCloses)
{
    Window* window = Make(true, screen.width, screen.height, 0);
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    EXPECT_TRUE(window->GetFullScreen());
    EXPECT_EQ(window->Close(), WINERR_NONE);
    EXPECT_FALSE(window->GetFullScreen());

    // A size no display is expected to offer. Full screen must fail here instead of choosing a
    // nearby mode.
    Window* missing = Make(true, 123, 45, 0);
    EXPECT_EQ(missing->Open(false), WINERR_MODE_NOT_AVAILABLE);
    EXPECT_FALSE(missing->IsOpen());
}

TEST_F(WindowGL, CreatingAgainReplacesTheWindowSystem)
{
    WindowSystem* first = WindowSystem::instance.get();
    Window* old = Make(false, 100, 100, 0);
    ASSERT_EQ(old->Open(false), WINERR_NONE);
    // The app still holds the old window at this point, so the window has to cope with its system
    // vanishing.
    WindowSystem::Create(&app, 0);
    // The old system's video went down with the window: it reads as closed.
    EXPECT_FALSE(old->IsOpen());
    EXPECT_EQ(old->Close(), WINERR_INCORRECT_CALL);
    ASSERT_NE(WindowSystem::instance.get(), nullptr);
    EXPECT_NE(WindowSystem::instance.get(), first);
    EXPECT_EQ(app.NumMsgGenerators(), 1) << "the old system left the generator list";
    Window* window = Make(false, 100, 100, 0);
    EXPECT_EQ(window->Open(false), WINERR_NONE);
}

TEST_F(WindowGL, PlainWindowSystemMakesWindowsWithoutOpenGL)
{
    app.SetWindow(nullptr);
    WindowSystem::Create(&app, MakeClassID("WIN", 1));
    ASSERT_NE(WindowSystem::instance.get(), nullptr);
    EXPECT_FALSE(WindowSystem::instance->IsA(kOpenGLID));
    Window* window = Make(false, 100, 80, 0);
    EXPECT_EQ(dynamic_cast<SDLOpenGLWindow*>(window), nullptr);
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    EXPECT_EQ(window->GetWindowFunc(), &SDLWindow::WindowProcedure);
    // The native handle leads back to the same window object.
    EXPECT_EQ(SDLWindow::FromHandle(window->GetWinID()), window);
    window->SetTitle("Renamed");
    EXPECT_STREQ(window->GetTitle().data(), "Renamed");
}

TEST_F(WindowGL, FocusMovesAreReportedAsActivation)
{
    // Other test processes may open windows on the same display, so this
    // only relies on the order of this process's own focus changes.
    Window* first = Make(false, 200, 100, 0, 30, 40);
    ASSERT_EQ(first->Open(false), WINERR_NONE);
    ASSERT_TRUE(app.Wait([&] { return !app.activations.empty(); }));
    EXPECT_EQ(app.activations.front(), 1);

    // A second window takes the focus: the first reports deactivation.
    std::unique_ptr<Window> second(
        WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, 200, 100, 0, 0x11, 300, 40));
    // Held outside the app, so the first window stays open. Being a local, it is destroyed before
    // TearDown takes the window system away.
    ASSERT_EQ(second->Open(false), WINERR_NONE);
    EXPECT_TRUE(app.Wait([&] {
        // The first entry is already known to be 1, so the search starts after it. Any later 0
        // will do, since other focus changes may come in between.
        return std::find(app.activations.begin() + 1, app.activations.end(), 0) != app.activations.end();
    }));
}

namespace {

// A 2x2 24-bit BMP.
std::string TinyBMP()
{
    // Least significant byte first, as BMP requires: 70 becomes 46 00 00 00 in hex.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string pixels(16, '\x7f'); // 2 rows of 6 bytes, padded to 8
    // A 14-byte file header and a 40-byte info header put the pixels at offset 54, for 70 bytes in
    // all. The info header gives 2 by 2 pixels, one plane, 24 bits, no compression, 16 bytes of
    // pixels, 2835 pixels per metre (about 72 dpi) and no palette.
    return "BM" + u32(54 + 16) + u32(0) + u32(54) + u32(40) + u32(2) + u32(2) + u16(1) + u16(24) + u32(0) +
           u32(16) + u32(2835) + u32(2835) + u32(0) + u32(0) + pixels;
}

} // namespace

TEST_F(WindowGL, IconFromABitmapFile)
{
    // mkdtemp writes the unique name over the X characters, so the string must be modifiable.
    std::string templ = (std::filesystem::temp_directory_path() / "zendrak-icon-XXXXXX").string();
    const std::string dir = mkdtemp(templ.data());
    const std::string file = dir + "/icon.bmp";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // SetIcon reads it.
    std::ofstream(file, std::ios::binary) << TinyBMP();

    auto* window = dynamic_cast<SDLWindow*>(Make(false, 100, 100, 0));
    ASSERT_NE(window, nullptr);
    // The file is valid; it is the closed window that makes this fail.
    EXPECT_FALSE(window->SetIcon(file.c_str())) << "closed";
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    EXPECT_TRUE(window->SetIcon(file.c_str()));
    EXPECT_FALSE(window->SetIcon((dir + "/missing.bmp").c_str()));
    std::ofstream(dir + "/bad.bmp") << "not a bitmap";
    EXPECT_FALSE(window->SetIcon((dir + "/bad.bmp").c_str()));
    std::filesystem::remove_all(dir);
}

TEST_F(WindowGL, CenterWindowCentresOverTheScreenOrAParentAndStaysOnScreen)
{
    Window* window = Make(false, 200, 100, 0, 0, 0);
    ASSERT_EQ(window->Open(false), WINERR_NONE);
    // A move shows in GetX and GetY only after the loop has handled its event, so the place is
    // waited for.
    const auto placedAt = [&](int x, int y) {
        return app.Wait([&] { return window->GetX() == x && window->GetY() == y; });
    };

    CenterWindow(window->GetWinID(), nullptr);
    EXPECT_TRUE(placedAt((screen.width - 200) / 2, (screen.height - 100) / 2));

    std::unique_ptr<Window> parent(
        WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, 400, 300, 0, 0x11, 10, 20));
    ASSERT_EQ(parent->Open(false), WINERR_NONE);
    CenterWindow(window->GetWinID(), parent->GetWinID());
    // The parent's place plus half the difference in size: (400 - 200) / 2 = 100 across and (300 -
    // 100) / 2 = 100 down.
    EXPECT_TRUE(placedAt(10 + 100, 20 + 100));

    // Over a parent near the bottom-right corner: pushed back onto the screen.
    std::unique_ptr<Window> corner(WindowSystem::instance->MakeWindow(
        nullptr, nullptr, nullptr, false, 100, 50, 0, 0x11, screen.width - 100, screen.height - 50));
    ASSERT_EQ(corner->Open(false), WINERR_NONE);
    CenterWindow(window->GetWinID(), corner->GetWinID());
    // Centring alone would give x = width - 100 - 50 = width - 150, leaving 50 pixels past the
    // right edge, and y = height - 75, leaving 25 below the bottom.
    EXPECT_TRUE(placedAt(screen.width - 200, screen.height - 100));
}

TEST_F(WindowGL, ClipboardTextComesBackThroughTheWindowSystem)
{
    // Starts with text in it to show that a failed read also empties the string.
    Str text("left over");
    ASSERT_EQ(SDL_SetClipboardText(""), 0) << SDL_GetError();
    EXPECT_FALSE(WindowSystem::instance->GetClipboardText(text));
    EXPECT_STREQ(text.data(), "");

    // Set through SDL directly, so only the reading side is under test. The quotes and the
    // non-ASCII letter must come back byte for byte.
    ASSERT_EQ(SDL_SetClipboardText("w:Spawn(\"Wasp\") -- ünïcode"), 0) << SDL_GetError();
    ASSERT_TRUE(WindowSystem::instance->GetClipboardText(text));
    EXPECT_STREQ(text.data(), "w:Spawn(\"Wasp\") -- ünïcode");
}
