/*
 * Runs the program's windows on SDL: it starts and stops SDL's video, pumps events, picks
 * full-screen modes and owns the OpenGL contexts. An event goes from CheckMessages to
 * DispatchEvent, which calls the registered hooks first, then finds the Window stored in the SDL
 * window's data and calls its procedure, which turns it into application messages. Init has to
 * succeed before a window can open, because Open needs running video and an SDLWindowSystem as
 * WindowSystem::instance. The OpenGL window builds on the plain one's Open and Close and adds its
 * context around them. The hook list, the set of windows and the count of started systems are
 * shared by the whole process, and the last started system closes the windows before it gives up
 * video.
 */
#include <Utils/SDLWindowSystem.h>
#include <Utils/Application.h>
#include <Utils/ClassList.h>
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/OSInfo.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

// Registration, GetClassID and IsA use these same two values, so the class table and the objects
// agree.
constexpr ClassID kPlainID = MakeClassID("WIN", 1);
constexpr ClassID kOpenGLID = MakeClassID("WIN", 2);

// Key under which every SDL window made here points back at its Window.
constexpr const char* kWindowDataKey = "Zendrak.Window";

// A handler that keeps posting events must not keep the loop from its frame.
constexpr int kMaxEventsPerPass = 1024;

// The function and the user pointer together identify a hook, so one function may be registered
// several times with different user pointers.
struct HookEntry {
    SDLEventHook hook;
    void* user;
    bool operator==(const HookEntry& other) const { return hook == other.hook && user == other.user; }
};

// Never freed: hook owners in other libraries (input systems held in their
// statics) remove their hooks while the process's statics are destroyed.
std::vector<HookEntry>& Hooks()
{
    static auto* hooks = new std::vector<HookEntry>;
    return *hooks;
}

// Every SDLWindow in existence: the last window system closes them before
// SDL's video goes down, which destroys every SDL window but not the OpenGL
// contexts made on them.
std::set<SDLWindow*>& LiveWindows()
{
    // Built on first use, so a window constructed during static initialisation already finds the
    // set.
    static std::set<SDLWindow*> windows;
    return windows;
}

// SDL falls back to drivers without a screen when no display answers; those
// count only when SDL_VIDEODRIVER asks for them.
bool DisplayDriver(const char* name)
{
    // SDL gives no name when video is not running, which counts as no display.
    if (!name)
        return false;
    // Any non-empty value is enough and is not compared with the name: with SDL_VIDEODRIVER=dummy
    // the dummy driver is accepted, with the variable unset it is refused.
    if (const char* wanted = std::getenv("SDL_VIDEODRIVER"); wanted && wanted[0])
        return true;
    return std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0 &&
           std::strcmp(name, "evdev") != 0;
}

// Starts SDL's video on a display. A display connection can fail now and
// then (seen with Xvfb): a few attempts are made before giving up.
bool StartVideo()
{
    // The pauses grow by 10 ms: 10, 20, 30 and 40, so a start that fails five times waits about
    // 100 ms in total.
    constexpr int kAttempts = 5;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (DisplayDriver(SDL_GetCurrentVideoDriver()))
                return true;
            // The driver's name is read before the subsystem is released, since afterwards there
            // may be no current driver to name.
            SDL_SetError("no display (SDL chose the %s video driver)", SDL_GetCurrentVideoDriver());
            // Gives back the reference taken by the successful init, so a refused attempt leaves
            // SDL's count as it was and the next one can choose a driver anew.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        if (attempt < kAttempts)
            SDL_Delay(10 * attempt);
    }
    LogPrint("SDLWindowSystem::Init(): Could not start SDL video: %s\n", SDL_GetError());
    return false;
}

// Window systems that hold a reference on SDL's video.
int startedSystems = 0;

// Unset, empty and exactly "0" mean interactive. Any other text, even "false", turns the message
// boxes off.
bool NonInteractive()
{
    const char* value = std::getenv("ZENDRAK_NONINTERACTIVE");
    return value && value[0] && std::strcmp(value, "0") != 0;
}

// SDL reports 24 bits for the 32-bit desktop formats; what counts for a
// window is the size of a pixel.
int BitsPerPixel(uint32_t format)
{
    // SDL_PIXELFORMAT_RGB888 has 24 colour bits in 4 bytes and gives 32, while RGB565 gives 16.
    // Open and SetVideoMode compare depths for equality, so a 24 here would not match a request
    // for 32.
    if (SDL_BYTESPERPIXEL(format) == 4)
        return 32;
    return static_cast<int>(SDL_BITSPERPIXEL(format));
}

// A mode of 60 Hz gives about 16.67 ms per refresh. A rate of 0 gives 0 instead of a division by
// zero, so users of msPerRefresh must expect it.
void FillModeInfo(VideoModeInfo& info, const SDL_DisplayMode& mode)
{
    info.width = mode.w;
    info.height = mode.h;
    info.bpp = BitsPerPixel(mode.format);
    info.displayFlags = 0;
    info.freq = mode.refresh_rate;
    // Some displays (Xvfb) report no refresh rate.
    info.msPerRefresh = mode.refresh_rate > 0 ? 1000.0f / static_cast<float>(mode.refresh_rate) : 0.0f;
}

// Asks SDL instead of trusting videoStarted, because other code in the process can hold or release
// SDL's video too.
bool VideoRunning()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The highest bit set wins: 0x30 gives 24, not 16. With none of the three bits the answer is 0,
// which asks for no minimum depth size.
int DepthBitsOfFlags(unsigned flags)
{
    if (flags & 0x40)
        return 32;
    if (flags & 0x20)
        return 24;
    if (flags & 0x10)
        return 16;
    return 0;
}

} // namespace

// Works once per process; later calls return before touching the class table or the OpenGL lookup.
void InstallSDLWindowSystem()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const ClassReg table[] = {
        ClassRegOf<SDLOpenGLWindowSystem>(kOpenGLID, "SDLOpenGLWindowSystem", "Vexo"),
        ClassRegOf<SDLWindowSystem>(kPlainID, "SDLWindowSystem", "Vexo"),
    };
    // The 2 is the length of the table and has to change with it.
    RegisterClasses(table, 2);
    WindowSystem::SetGLProcLookup(&SDLOpenGLWindow::GetProcAddress);
}

// ---------------------------------------------------------------------------
// SDLWindowSystem

SDLWindowSystem::SDLWindowSystem() = default;

// Gives back what Init took, and nothing if video was never started here. With two started systems
// the first to go merely drops its reference (2 to 1); the second reaches 0 and closes the
// windows. That must come before the quit, because Close and DestroyGLContext skip their SDL calls
// once video is down.
SDLWindowSystem::~SDLWindowSystem()
{
    if (videoStarted) {
        // SDL destroys its windows with its video, but not their OpenGL
        // contexts: the last window system closes every window properly.
        if (--startedSystems == 0)
            SDLWindow::CloseAll();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // With video gone, any SDL handle still stored in a window points to a destroyed object,
        // so the windows forget theirs. If other code keeps video running this is skipped.
        if (!VideoRunning())
            SDLWindow::LoseAllHandles();
        // With nothing else of SDL running, a full shutdown also releases
        // what SDL keeps beside its subsystems (its D-Bus connections).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
}

ClassID SDLWindowSystem::GetClassID() const
{
    return kPlainID;
}

bool SDLWindowSystem::IsA(ClassID id) const
{
    return id == kPlainID || WindowSystem::IsA(id);
}

// The result is emptied first, so each failing path leaves an empty string rather than the
// caller's old text.
bool SDLWindowSystem::GetClipboardText(Str& out)
{
    out = "";
    if (!videoStarted || !SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return false;
    char* text = SDL_GetClipboardText();
    if (!text)
        return false;
    out = text;
    // SDL allocated the text, so it goes back through SDL_free, and not before out has been
    // assigned.
    SDL_free(text);
    // SDL returns an empty string when reading fails, so empty counts as no text.
    return !out.IsEmpty();
}

// May be called again on the same object: the video part is skipped then, so one system holds at
// most one reference. If the base Init fails after video has started, videoStarted stays set and
// the destructor still releases it.
bool SDLWindowSystem::Init(Application* application)
{
    if (!videoStarted) {
        // Closing the last window is reported through its procedure; only
        // a termination signal should arrive as SDL_QUIT.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Without a session bus SDL's D-Bus client would try to launch one
        // (spawning dbus-launch, which leaks and may leave a daemon behind).
        // A desktop session always names its bus; elsewhere there is none.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        if (!StartVideo())
            return false;
        videoStarted = true;
        // Paired with the decrement in the destructor, which relies on videoStarted being set
        // along with it.
        ++startedSystems;
        LogPrint("SDLWindowSystem::Init(): SDL video driver %s\n", SDL_GetCurrentVideoDriver());
    }
    if (!WindowSystem::Init(application))
        return false;
    OS_Info info;
    GetOSInfo(info);
    canChangeDepth = info.canChangeDepth;
    // No full-screen mode chosen yet; until SetVideoMode stores an index, GetFullScreenMode
    // reports the current mode.
    fullScreenMode = -1;
    return true;
}

void SDLWindowSystem::CheckMessages(Application*)
{
    if (!VideoRunning())
        return;
    SDL_Event event;
    // The count is tested before the poll: after 1024 events the poll is not made, so no event is
    // taken off the queue and dropped. What is left waits for the next call.
    for (int i = 0; i < kMaxEventsPerPass && SDL_PollEvent(&event); ++i)
        DispatchEvent(event);
}

void SDLWindowSystem::DispatchEvent(const SDL_Event& event)
{
    // A copy: hooks may add or remove hooks while they run.
    const std::vector<HookEntry> hooks = Hooks();
    for (const HookEntry& entry : hooks) {
        // Looked up again in the live list before each call: a hook removed by an earlier one is
        // skipped, since its user pointer may be gone by then. A hook added meanwhile is not in
        // the copy and starts with the next event. What a hook returns is not looked at, so it
        // cannot hold an event back.
        const auto& live = Hooks();
        if (std::find(live.begin(), live.end(), entry) != live.end())
            entry.hook(event, entry.user);
    }
    // A quit belongs to no window, so it goes to the application directly instead of through a
    // procedure.
    if (event.type == SDL_QUIT) {
        if (Application* live = LiveApp())
            live->PostMsg(APPMSG_QUIT, this, 0, 0);
        return;
    }
    // Other events, such as keys and mouse, go no further than the hooks.
    if (event.type != SDL_WINDOWEVENT)
        return;
    // An event can outlive its window in the queue, and SDL then finds no window for the ID.
    // Windows without our data give null as well, and both cases are dropped.
    Window* window = SDLWindow::FromHandle(SDL_GetWindowFromID(event.window.windowID));
    if (!window)
        return;
    if (WindowProc proc = window->GetWindowFunc())
        proc(window, event);
}

// Makes the object only; the SDL window comes into being in Open, unless an existing handle is
// passed in.
Window* SDLWindowSystem::MakeWindow(const Str* title, WindowHandle existing, WindowProc proc,
                                    bool reqFullScreen, int width, int height, int colourBits, unsigned flags,
                                    int x, int y)
{
    return new SDLWindow(app, title, existing, proc, reqFullScreen, width, height, colourBits, flags, x, y);
}

// Chooses a mode without touching the display: it records the index, and SDLWindow::Open applies
// it later through GetFullScreenMode.
WindowError SDLWindowSystem::SetVideoMode(int width, int height, int bpp)
{
    const int id = FindVideoModeID(width, height, bpp, 0);
    if (id < 0)
        return WINERR_MODE_NOT_AVAILABLE;
    // Without a known current mode there is nothing to compare with: the
    // requested mode is taken as it is.
    if (curMode >= 0 && curMode < static_cast<int>(modes.size())) {
        const VideoModeInfo& current = modes[static_cast<size_t>(curMode)];
        if (current.bpp == bpp && current.width == width && current.height == height) {
            // The current mode is preferred to the one found. If the desktop runs mode 3 and the
            // search returned mode 0 with the same size and depth, 3 is kept, and with it the
            // desktop's refresh rate.
            fullScreenMode = curMode;
            return WINERR_NONE;
        }
        if (current.bpp != bpp && !canChangeDepth)
            return WINERR_CANNOT_CHANGE_DEPTH;
    }
    fullScreenMode = id;
    return WINERR_NONE;
}

bool SDLWindowSystem::GetFullScreenMode(VideoModeInfo& info) const
{
    // The index is checked against the list, so both -1 and an index past the end fall back to the
    // current mode.
    if (fullScreenMode >= 0 && fullScreenMode < static_cast<int>(modes.size())) {
        info = modes[static_cast<size_t>(fullScreenMode)];
        return true;
    }
    return GetCurrentMode(info);
}

MsgBoxAnswer SDLWindowSystem::MessageBoxA(const Str& caption, const Str& text, MsgBoxType type)
{
    // A box blocks until someone answers: automated runs and runs without a
    // display take the default answer instead.
    if (NonInteractive() || !VideoRunning() || SDL_GetNumVideoDisplays() < 1)
        return WindowSystem::MessageBoxA(caption, text, type);

    // The button IDs are the answer values themselves, so the ID that SDL reports can be mapped
    // back directly. Return picks the first button and Escape the second.
    SDL_MessageBoxButtonData buttons[2];
    int numButtons = 0;
    switch (type) {
    case MSGBOX_TYPE_OKCANCEL:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MSGBOXANS_OK, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MSGBOXANS_CANCEL, "Cancel"};
        numButtons = 2;
        break;
    case MSGBOX_TYPE_YESNO:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MSGBOXANS_YES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MSGBOXANS_NO, "No"};
        numButtons = 2;
        break;
    default:
        // A single button takes both keys, so Escape closes the box with OK.
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      MSGBOXANS_OK, "OK"};
        numButtons = 1;
        break;
    }
    // Stays null when there is no application or no window; SDL then shows the box without a
    // parent.
    SDL_Window* owner = nullptr;
    Application* live = LiveApp();
    if (live && live->GetWindow())
        owner = live->GetWindow()->GetWinID();
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = owner;
    data.title = caption.data();
    data.message = text.data();
    data.numbuttons = numButtons;
    data.buttons = buttons;
    int pressed = -1;
    // A box that cannot be shown counts as unanswered: the base class supplies the answer, as in a
    // non-interactive run.
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        LogPrint("SDLWindowSystem::MessageBoxA(): %s\n", SDL_GetError());
        return WindowSystem::MessageBoxA(caption, text, type);
    }
    switch (pressed) {
    case MSGBOXANS_CANCEL:
        return MSGBOXANS_CANCEL;
    case MSGBOXANS_YES:
        return MSGBOXANS_YES;
    case MSGBOXANS_NO:
        return MSGBOXANS_NO;
    case -1: // closed without a button: the escape answer
        return type == MSGBOX_TYPE_YESNO ? MSGBOXANS_NO
                                         : (type == MSGBOX_TYPE_OKCANCEL ? MSGBOXANS_CANCEL : MSGBOXANS_OK);
    default:
        return MSGBOXANS_OK;
    }
}

// The list belongs to the process, not to this system, so hooks can be added before Init. New ones
// go to the end and so run in order of registration. A null hook or a pair already present is
// refused with false, which keeps one removal enough to undo one addition.
bool SDLWindowSystem::AddEventHook(SDLEventHook hook, void* user)
{
    if (!hook)
        return false;
    auto& hooks = Hooks();
    const HookEntry entry{hook, user};
    if (std::find(hooks.begin(), hooks.end(), entry) != hooks.end())
        return false;
    hooks.push_back(entry);
    return true;
}

// Both values must match those given to AddEventHook. Removing a hook while an event is being
// dispatched takes effect for that same event, thanks to the lookup in DispatchEvent.
bool SDLWindowSystem::RemoveEventHook(SDLEventHook hook, void* user)
{
    auto& hooks = Hooks();
    auto it = std::find(hooks.begin(), hooks.end(), HookEntry{hook, user});
    if (it == hooks.end())
        return false;
    hooks.erase(it);
    return true;
}

int SDLWindowSystem::CalcNumVideoModes() const
{
    if (!VideoRunning())
        return 0;
    // SDL answers with a negative number on failure, which is turned into an empty list. Modes are
    // taken from display 0 here and in CalcModeInfo, so the indices of the two belong together.
    const int count = SDL_GetNumDisplayModes(0);
    return count > 0 ? count : 0;
}

// A negative index asks for the mode the display is in now; others index SDL's own mode list. On
// failure info is left untouched.
bool SDLWindowSystem::CalcModeInfo(VideoModeInfo& info, int index) const
{
    if (!VideoRunning())
        return false;
    SDL_DisplayMode mode{};
    const int result = index < 0 ? SDL_GetCurrentDisplayMode(0, &mode) : SDL_GetDisplayMode(0, index, &mode);
    if (result != 0)
        return false;
    FillModeInfo(info, mode);
    return true;
}

// ---------------------------------------------------------------------------
// SDLOpenGLWindowSystem

ClassID SDLOpenGLWindowSystem::GetClassID() const
{
    return kOpenGLID;
}

bool SDLOpenGLWindowSystem::IsA(ClassID id) const
{
    // An OpenGL system also answers to the plain system's ID, through the base class.
    return id == kOpenGLID || SDLWindowSystem::IsA(id);
}

Window* SDLOpenGLWindowSystem::MakeWindow(const Str* title, WindowHandle existing, WindowProc proc,
                                          bool reqFullScreen, int width, int height, int colourBits,
                                          unsigned flags, int x, int y)
{
    return new SDLOpenGLWindow(app, title, existing, proc, reqFullScreen, width, height, colourBits, flags, x,
                               y);
}

// ---------------------------------------------------------------------------
// SDLWindow

SDLWindow::SDLWindow(Application* application, const Str* windowTitle, WindowHandle existing, WindowProc proc,
                     bool requestFullScreen, int w, int h, int colourBits, unsigned windowFlags, int posX,
                     int posY)
    : Window(application, windowTitle, existing, proc ? proc : &SDLWindow::WindowProcedure, requestFullScreen,
             w, h, colourBits, windowFlags, posX, posY)
{
    // Entered at construction, open or not, which is why CloseAll has to test IsOpen. The set does
    // not own the windows.
    LiveWindows().insert(this);
}

SDLWindow::~SDLWindow()
{
    // Only this class's part: a derived window has closed itself already.
    if (IsOpen())
        SDLWindow::Close();
    LiveWindows().erase(this);
}

// Makes no SDL calls, because SDL has destroyed the window already.
void SDLWindow::HandleLost()
{
    hwnd = nullptr;
    fullScreen = false;
}

void SDLWindow::CloseAll()
{
    // A copy: closing must not disturb the walk.
    const std::set<SDLWindow*> windows = LiveWindows();
    for (SDLWindow* window : windows) {
        if (window->IsOpen())
            window->Close();
    }
}

void SDLWindow::LoseAllHandles()
{
    for (SDLWindow* window : LiveWindows())
        window->HandleLost();
}

// Gives null for a null handle and for SDL windows that were not tagged by Open.
Window* SDLWindow::FromHandle(WindowHandle handle)
{
    if (!handle)
        return nullptr;
    return static_cast<Window*>(SDL_GetWindowData(handle, kWindowDataKey));
}

WindowError SDLWindow::Open(bool openFullScreen)
{
    // A handle that does not point back here yet was passed to the constructor, so the call goes
    // on to adopt it further down.
    if (IsOpen() && FromHandle(hwnd) == this)
        return WINERR_NONE;
    auto* system = dynamic_cast<SDLWindowSystem*>(WindowSystem::instance.get());
    if (!system || !VideoRunning())
        return WINERR_INCORRECT_CALL;

    VideoModeInfo current;
    const bool haveCurrent = system->GetCurrentMode(current);
    // A depth of 0 means the desktop's own, or 32 if that is unknown. It is settled before the
    // checks below, so such a window always passes the depth comparison.
    if (rgbDepth == 0)
        rgbDepth = haveCurrent ? current.bpp : 32;
    const bool wantFullScreen = reqFullScreen || openFullScreen;

    // For full screen this only selects the mode; the display changes after the window exists. A
    // window on the desktop has to take the desktop's depth, so asking for 16 bits on a 32-bit
    // desktop ends here with a mismatch.
    if (wantFullScreen) {
        const WindowError error = system->SetVideoMode(width, height, rgbDepth);
        if (error != WINERR_NONE)
            return error;
    } else if (haveCurrent && current.bpp != rgbDepth) {
        return WINERR_DEPTH_MISMATCH;
    }

    if (hwnd) {
        // Adopting a window made elsewhere.
        SDL_SetWindowData(hwnd, kWindowDataKey, this);
        // The window's real place and size replace the requested ones. It is not retitled, moved
        // or shown.
        SDL_GetWindowPosition(hwnd, &x, &y);
        SDL_GetWindowSize(hwnd, &width, &height);
        // The desktop kind of full screen contains this bit too, so both kinds count.
        fullScreen = (SDL_GetWindowFlags(hwnd) & SDL_WINDOW_FULLSCREEN) != 0;
        return WINERR_NONE;
    }

    int posX = x;
    int posY = y;
    int outerW = width;
    int outerH = height;
    // Hidden until mode and title are set, so it first appears in its final form.
    uint32_t sdlFlags = SDL_WINDOW_HIDDEN;
    if (wantFullScreen) {
        posX = 0;
        posY = 0;
        sdlFlags |= SDL_WINDOW_FULLSCREEN;
    } else {
        sdlFlags |= SDL_WINDOW_RESIZABLE;
        // Without a known mode the requested size stands for the screen.
        const int screenW = haveCurrent ? current.width : width;
        const int screenH = haveCurrent ? current.height : height;
        // A negative coordinate asks for centring: 800 wide on a 1920 screen gives 960 - 400 =
        // 560.
        if (posX < 0)
            posX = screenW / 2 - outerW / 2;
        if (posY < 0)
            posY = screenH / 2 - outerH / 2;
        // Has to follow the centring: a width of 2000 on a 1920 screen was centred at -40, and is
        // now cut to 1920 and put at 0. A position the caller gave is overridden as well.
        if (outerW >= screenW) {
            outerW = screenW;
            posX = 0;
        }
        if (outerH >= screenH) {
            outerH = screenH;
            posY = 0;
        }
    }

    const WindowError created = CreateHandle(posX, posY, outerW, outerH, sdlFlags);
    if (created != WINERR_NONE)
        return created;
    // From here on FromHandle finds this object, so DispatchEvent can deliver the window's queued
    // events.
    SDL_SetWindowData(hwnd, kWindowDataKey, this);

    if (wantFullScreen) {
        VideoModeInfo modeInfo;
        SDL_DisplayMode mode{};
        bool ok = system->GetFullScreenMode(modeInfo);
        if (ok) {
            SDL_DisplayMode wanted{};
            wanted.w = modeInfo.width;
            wanted.h = modeInfo.height;
            wanted.refresh_rate = modeInfo.freq;
            // The format is left at 0, so SDL takes the desktop's. It returns null if no mode is
            // large enough.
            ok = SDL_GetClosestDisplayMode(0, &wanted, &mode) != nullptr;
        }
        // The mode is set before going full screen, because SDL switches the display to the mode
        // stored for the window.
        if (!ok || SDL_SetWindowDisplayMode(hwnd, &mode) != 0 ||
            SDL_SetWindowFullscreen(hwnd, SDL_WINDOW_FULLSCREEN) != 0) {
            LogPrint("SDLWindow::Open(): Could not change video mode: %s\n", SDL_GetError());
            SDL_DestroyWindow(hwnd);
            // Cleared so that a later Open creates a new window instead of adopting a destroyed
            // one. An OpenGL window has no context yet at this point, so none is left behind.
            hwnd = nullptr;
            return WINERR_MODE_CHANGE_FAILED;
        }
    }
    fullScreen = wantFullScreen;

    SDL_SetWindowTitle(hwnd, title.data());
    SDL_ShowWindow(hwnd);
    SDL_RaiseWindow(hwnd);
    ReportPlacement();
    return WINERR_NONE;
}

// A new window tells its procedure where it is and how big it came out, so
// the application hears the same messages as after a later move or resize.
void SDLWindow::ReportPlacement()
{
    // Calls the procedure directly, so event hooks do not see these two events and they are
    // handled before Open returns. With the default procedure this is also what writes the centred
    // or cut-down placement back into x, y, width and height. An OpenGL window has no context yet
    // when it is first called.
    WindowProc proc = GetWindowFunc();
    if (!proc || !hwnd)
        return;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(hwnd);
    event.window.event = SDL_WINDOWEVENT_MOVED;
    SDL_GetWindowPosition(hwnd, &event.window.data1, &event.window.data2);
    proc(this, event);
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_GetWindowSize(hwnd, &event.window.data1, &event.window.data2);
    proc(this, event);
}

// Sets hwnd and leaves it null on failure; the OpenGL window has its own version that picks a
// pixel format first.
WindowError SDLWindow::CreateHandle(int posX, int posY, int w, int h, uint32_t sdlFlags)
{
    hwnd = SDL_CreateWindow(title.data(), posX, posY, w, h, sdlFlags);
    if (!hwnd) {
        LogPrint("SDLWindow::Open(): Could not create window: %s\n", SDL_GetError());
        return WINERR_CREATE_WINDOW;
    }
    return WINERR_NONE;
}

// An adopted window is destroyed like one made here, so its maker must not use the handle
// afterwards. If video is down the SDL window is already gone and only the fields are cleared.
// Position and size stay, so a later Open uses them again.
WindowError SDLWindow::Close()
{
    if (!IsOpen())
        return WINERR_INCORRECT_CALL;
    // SDL puts the display mode back when a full-screen window goes away.
    if (VideoRunning()) {
        if (FromHandle(hwnd) == this)
            SDL_SetWindowData(hwnd, kWindowDataKey, nullptr);
        SDL_DestroyWindow(hwnd);
    }
    hwnd = nullptr;
    fullScreen = false;
    return WINERR_NONE;
}

void SDLWindow::Show(ShowWindowID id) const
{
    if (!hwnd)
        return;
    switch (id) {
    case SHOW_NORMAL:
        SDL_RestoreWindow(hwnd);
        break;
    case SHOW_MAXIMIZED:
        SDL_MaximizeWindow(hwnd);
        break;
    case SHOW_MINIMIZED:
        SDL_MinimizeWindow(hwnd);
        break;
    }
}

// Maximised is tested first and wins if both flags are set. A window that is not open counts as
// normal.
ShowWindowID SDLWindow::GetShowState() const
{
    if (!hwnd)
        return SHOW_NORMAL;
    const uint32_t state = SDL_GetWindowFlags(hwnd);
    if (state & SDL_WINDOW_MAXIMIZED)
        return SHOW_MAXIMIZED;
    if (state & SDL_WINDOW_MINIMIZED)
        return SHOW_MINIMIZED;
    return SHOW_NORMAL;
}

void SDLWindow::SetTitle(const Str& s)
{
    // The base goes first, because the line below reads title. A closed window gets its title when
    // Open creates it.
    Window::SetTitle(s);
    if (hwnd)
        SDL_SetWindowTitle(hwnd, title.data());
}

// Needs an open window and keeps no record of the file, so the icon has to be set again after a
// Close and a new Open.
bool SDLWindow::SetIcon(const Str& bmpFile)
{
    Str path;
    if (!hwnd || !ResolveDataFile(bmpFile, path))
        return false;
    SDL_Surface* image = SDL_LoadBMP(path.data());
    if (!image) {
        LogPrint("SDLWindow::SetIcon(): %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowIcon(hwnd, image);
    // SDL copies the pixels for the window, so the image can be freed at once.
    SDL_FreeSurface(image);
    return true;
}

WindowError SDLWindow::Resize(int w, int h)
{
    if (w < 1 || h < 1)
        return WINERR_BAD_PARAMETER;
    // Without a window the size is stored for the next Open.
    if (!hwnd) {
        width = w;
        height = h;
        return WINERR_NONE;
    }
    // The fields are not changed here: SDL may grant another size, and the size event that follows
    // brings the real one.
    SDL_SetWindowSize(hwnd, w, h);
    return WINERR_NONE;
}

// Returns true for the window events it knows. droppedFrom belongs to the calling procedure and
// keeps the priority to go back to, with -1 for not lowered; it is shared by the windows using
// that procedure, as priority is a matter of the process.
bool SDLWindow::HandleCommonEvent(SDLWindow* window, const SDL_Event& event, int& droppedFrom)
{
    if (event.type != SDL_WINDOWEVENT)
        return false;
    Application* application = window->GetApp();
    void* sender = WindowSystem::instance.get();
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MOVED:
        window->x = event.window.data1;
        window->y = event.window.data2;
        if (application)
            application->PostMsg(APPMSG_WINDOW_MOVE, sender, window->x, window->y);
        return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // A minimised window may report an empty client area: not a size.
        if (event.window.data1 >= 1 && event.window.data2 >= 1) {
            window->width = event.window.data1;
            window->height = event.window.data2;
            if (application)
                application->PostMsg(APPMSG_WINDOW_SIZE, sender, window->width, window->height);
        }
        return true;
    // Only asks the application to quit; the window stays open until someone calls Close.
    case SDL_WINDOWEVENT_CLOSE:
        if (application)
            application->PostMsg(APPMSG_QUIT, sender, 0, 0);
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        // An unprivileged process cannot raise its priority again, so it
        // only drops when it will be able to come back.
        const PriorityClass before = GetPriority();
        // The test on droppedFrom keeps a second loss of focus from replacing the saved priority
        // with the idle one. It is stored only once the drop has succeeded, so a refused change
        // leaves nothing to restore.
        if (droppedFrom < 0 && before != PRIORITY_IDLE && CanRestorePriority(before) &&
            SetPriority(PRIORITY_IDLE))
            droppedFrom = before;
        if (application)
            application->PostMsg(APPMSG_WINDOW_ACTIVATE, sender, 0, 0);
        return true;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Restores only what an earlier loss of focus lowered, so a priority set elsewhere is left
        // alone. Clearing it arms the next drop.
        if (droppedFrom >= 0) {
            SetPriority(static_cast<PriorityClass>(droppedFrom));
            droppedFrom = -1;
        }
        if (application)
            application->PostMsg(APPMSG_WINDOW_ACTIVATE, sender, 1, 0);
        return true;
    default:
        return false;
    }
}

bool SDLWindow::WindowProcedure(Window* window, const SDL_Event& event)
{
    static int droppedFrom = -1;
    auto* sdlWindow = dynamic_cast<SDLWindow*>(window);
    // A window of another class is left unhandled.
    if (!sdlWindow)
        return false;
    return HandleCommonEvent(sdlWindow, event, droppedFrom);
}

// ---------------------------------------------------------------------------
// SDLOpenGLWindow

SDLOpenGLWindow::SDLOpenGLWindow(Application* application, const Str* windowTitle, WindowHandle existing,
                                 WindowProc proc, bool requestFullScreen, int w, int h, int colourBits,
                                 unsigned windowFlags, int posX, int posY)
    : SDLWindow(application, windowTitle, existing,
                (!proc || proc == &SDLWindow::WindowProcedure) ? &SDLOpenGLWindow::WindowProcedure : proc,
                requestFullScreen, w, h, colourBits, windowFlags, posX, posY)
{
}

void SDLOpenGLWindow::HandleLost()
{
    // Forgotten without a delete, since this runs when SDL's video, which the delete would need,
    // is gone.
    hglrc = nullptr;
    SDLWindow::HandleLost();
}

SDLOpenGLWindow::~SDLOpenGLWindow()
{
    // Has to happen here: when the base destructor runs, the OpenGL part no longer exists and
    // SDLWindow::Close would leave the context behind.
    if (IsOpen())
        SDLOpenGLWindow::Close();
}

WindowError SDLOpenGLWindow::CreateHandle(int posX, int posY, int w, int h, uint32_t sdlFlags)
{
    // Below 24 bits the request is 5-6-5, which adds up to 16; from 24 upwards it is 8 bits per
    // colour.
    const int colourBits = rgbDepth >= 24 ? 8 : 5;
    // SDL keeps these attributes for the whole process, so values from an earlier window are
    // cleared first. They must be set before the window is created, because its pixel format is
    // chosen then.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, colourBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, rgbDepth >= 24 ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, colourBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (flags & 1) ? 1 : 0);
    // The renderer uses fixed-function OpenGL 1.1.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    int depthBits = DepthBitsOfFlags(flags);
    // Makes at most two attempts: a request for 32 depth bits is repeated with 24, and any other
    // request ends after its first failure.
    for (;;) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
        hwnd = SDL_CreateWindow(title.data(), posX, posY, w, h, sdlFlags | SDL_WINDOW_OPENGL);
        if (hwnd)
            return WINERR_NONE;
        // Many drivers offer no 32-bit depth buffer.
        if (depthBits != 32)
            break;
        depthBits = 24;
    }
    LogPrint("SDLOpenGLWindow::Open(): No matching OpenGL pixel format: %s\n", SDL_GetError());
    return WINERR_CHOOSE_PIXEL_FORMAT;
}

WindowError SDLOpenGLWindow::Open(bool openFullScreen)
{
    const WindowError error = SDLWindow::Open(openFullScreen);
    if (error > 0)
        return error;
    // A repeated Open makes the existing context current instead of creating a second one. If
    // creating it fails, the window stays open and another call to Open tries the context again.
    return hglrc ? GLContextMakeCurrent() : CreateGLContext();
}

WindowError SDLOpenGLWindow::Close()
{
    if (!IsOpen())
        return WINERR_INCORRECT_CALL;
    // The context goes before its window, since DestroyGLContext needs hwnd to make it current.
    // Its result is ignored, so a failure there does not keep the window open.
    if (hglrc)
        DestroyGLContext();
    hglrc = nullptr;
    return SDLWindow::Close();
}

void SDLOpenGLWindow::FlipBuffers() const
{
    if (hwnd && hglrc)
        SDL_GL_SwapWindow(hwnd);
}

// SDL applies the interval to the context that is current, so this window's should be. False means
// no context, or an interval the driver refuses.
bool SDLOpenGLWindow::SetSwapInterval(int interval) const
{
    return hglrc && SDL_GL_SetSwapInterval(interval) == 0;
}

// InstallSDLWindowSystem hands this to WindowSystem as the lookup for OpenGL functions. On some
// platforms unknown names give a non-null pointer too, so the result does not prove that a
// function is supported.
void* SDLOpenGLWindow::GetProcAddress(const char* name)
{
    if (!name || !VideoRunning())
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}

WindowError SDLOpenGLWindow::CreateGLContext()
{
    if (!hwnd)
        return WINERR_INCORRECT_CALL;
    SDL_GLContext context = SDL_GL_CreateContext(hwnd);
    if (!context) {
        LogPrint("SDLOpenGLWindow::CreateGLContext(): %s\n", SDL_GetError());
        return WINERR_CREATE_CONTEXT;
    }
    if (SDL_GL_MakeCurrent(hwnd, context) != 0) {
        LogPrint("SDLOpenGLWindow::CreateGLContext(): %s\n", SDL_GetError());
        SDL_GL_DeleteContext(context);
        return WINERR_MAKE_CURRENT;
    }
    // Stored only after it could be made current; on the failing paths hglrc stays as it was and
    // the new context is deleted.
    hglrc = context;
    return WINERR_NONE;
}

WindowError SDLOpenGLWindow::GLContextMakeCurrent()
{
    if (!hwnd || !hglrc || SDL_GL_MakeCurrent(hwnd, hglrc) != 0)
        return WINERR_MAKE_CURRENT;
    return WINERR_NONE;
}

// Releases whatever context is current but keeps hglrc, so GLContextMakeCurrent can take it up
// again.
WindowError SDLOpenGLWindow::GLContextDisable()
{
    if (!hwnd || SDL_GL_MakeCurrent(hwnd, nullptr) != 0)
        return WINERR_MAKE_CURRENT;
    return WINERR_NONE;
}

WindowError SDLOpenGLWindow::DestroyGLContext()
{
    if (!hglrc)
        return WINERR_INCORRECT_CALL;
    // Current while it goes, so that whatever the driver releases with it is
    // released in the right context.
    WindowError result = WINERR_NONE;
    if (VideoRunning()) {
        // A context that cannot be made current is still deleted; the failure shows only in the
        // result.
        if (!hwnd || SDL_GL_MakeCurrent(hwnd, hglrc) != 0)
            result = WINERR_MAKE_CURRENT;
        SDL_GL_DeleteContext(hglrc);
    }
    hglrc = nullptr;
    return result;
}

bool SDLOpenGLWindow::WindowProcedure(Window* window, const SDL_Event& event)
{
    // Separate from the plain window procedure's variable, so the two kinds of window remember a
    // lowered priority independently.
    static int droppedFrom = -1;
    auto* glWindow = dynamic_cast<SDLOpenGLWindow*>(window);
    if (!glWindow)
        return SDLWindow::WindowProcedure(window, event);
    // In full screen the context is given up with the focus and taken back with it. This comes
    // before the common handling, so the context has been switched by the time the activation
    // message is posted.
    if (event.type == SDL_WINDOWEVENT && glWindow->GetFullScreen()) {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            glWindow->GLContextMakeCurrent();
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            glWindow->GLContextDisable();
    }
    return HandleCommonEvent(glWindow, event, droppedFrom);
}
