/*
 * Creates the program's window system, keeps its list of video modes and supplies default
 * behaviour for it and for windows. Create asks the class list for an object of the wanted kind,
 * publishes it as the instance and runs Init, which registers it with the application, builds the
 * mode list and installs the message box hook. The destructor undoes the registration and the
 * hook. The base versions of the mode queries report no modes, so the functions built on them fall
 * back to failure results or defaults.
 */
#include <Utils/WindowSystem.h>
#include <Utils/Application.h>
#include <Utils/ClassList.h>
#include <Utils/Log.h>
#include <Utils/OSInfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

s_ptr<WindowSystem> WindowSystem::instance;

namespace {

// One lookup shared by all window systems; null until SetGLProcLookup is called.
WindowSystem::GLProcLookup glProcLookup = nullptr;

constexpr ClassID kWindowSystemID = MakeClassID("WIN", 0);
constexpr ClassID kPlainID = MakeClassID("WIN", 1);
constexpr ClassID kOpenGLID = MakeClassID("WIN", 2);

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

struct ErrorText {
    WindowError code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {WINERR_NONE, "No error"},
    {WINERR_INCORRECT_CALL, "Incorrect function call"},
    {WINERR_BAD_PARAMETER, "Bad function parameter"},
    {WINERR_MODE_NOT_AVAILABLE, "Requested mode not available"},
    {WINERR_CANNOT_CHANGE_DEPTH, "The operating system cannot change color depth automatically.\nPlease "
                                 "change your color depth manually"},
    {WINERR_DEPTH_MISMATCH, "Requested window color depth does not match the current video mode color depth"},
    {WINERR_MODE_CHANGE_FAILED, "Could not change video mode"},
    {WINERR_WINDOWING, "General Win32 windowing error"},
    {WINERR_REGISTER_CLASS, "RegisterClassEx failed"},
    {WINERR_CREATE_WINDOW, "CreateWindowEx failed"},
    {WINERR_SET_WINDOW_PROC, "SetWindowProc failed"},
    {WINERR_GET_DC, "GetDC failed"},
    {WINERR_CHOOSE_PIXEL_FORMAT, "ChoosePixelFormat failed"},
    {WINERR_SET_PIXEL_FORMAT, "SetPixelFormat failed"},
    {WINERR_GL, "General Win32 WGL error"},
    {WINERR_CREATE_CONTEXT, "wglCreateContext failed"},
    {WINERR_MAKE_CURRENT, "wglMakeCurrent failed"},
    {WINERR_DELETE_CONTEXT, "wglDeleteCurrent failed"},
};

// Tries one kind of window system; it is the instance while it initialises.
bool TryWindowSystem(Application* app, ClassID id)
{
    Base* object = theClassList.CreateInstanceVexo(id, nullptr, nullptr);
    // A null object also gives a null cast, so a failed creation and an object of the wrong type
    // take the same path; deleting null does nothing.
    auto* system = dynamic_cast<WindowSystem*>(object);
    if (!system) {
        delete object;
        WindowSystem::instance = nullptr;
        return false;
    }
    WindowSystem::instance = system;
    if (system->Init(app)) {
        LogPrint("Using SDL OpenGL\n");
        return true;
    }
    WindowSystem::instance = nullptr;
    return false;
}

// Routes Error, FatalError and failed assertions to the window system's
// message box while one exists.
int ShowBoxThroughWindowSystem(const char* text, const char* caption, MessageBoxButtons buttons)
{
    // Translates between the hook's button and answer values and those of the window system. With
    // no window system the question is answered at once, Yes for a yes/no box and OK otherwise.
    const MsgBoxType type = buttons == MSGBOX_YESNO ? MSGBOX_TYPE_YESNO : MSGBOX_TYPE_OK;
    MsgBoxAnswer answer;
    if (WindowSystem* system = WindowSystem::instance.get())
        answer = system->MessageBoxA(Str(caption), Str(text), type);
    else
        answer = type == MSGBOX_TYPE_YESNO ? MSGBOXANS_YES : MSGBOXANS_OK;
    switch (answer) {
    case MSGBOXANS_YES:
        return MSGBOX_ANSWER_YES;
    case MSGBOXANS_NO:
        return MSGBOX_ANSWER_NO;
    default:
        return MSGBOX_ANSWER_OK;
    }
}

} // namespace

void WindowSystem::Create(Application* app, unsigned classId)
{
    OS_Info info;
    GetOSInfo(info);
    if (info.platform != 3)
        return;
    // A classId of 0 tries OpenGL first and the plain kind if that fails. Naming a kind tries that
    // one alone, and any other id creates nothing.
    if (classId == kOpenGLID || classId == 0) {
        if (TryWindowSystem(app, kOpenGLID) || classId == kOpenGLID)
            return;
    }
    if (classId == kPlainID || classId == 0)
        TryWindowSystem(app, kPlainID);
}

WindowSystem::WindowSystem() = default;

// The hook is compared with this file's own function before it is cleared, so a hook installed by
// other code stays in place.
WindowSystem::~WindowSystem()
{
    if (Application* live = LiveApp())
        live->UnregisterMsgGenerator(this);
    // The hook goes with the last window system: while a replacement is being
    // installed the instance already points at the new one.
    if ((!instance || instance.get() == this) && GetMessageBoxHook() == &ShowBoxThroughWindowSystem)
        SetMessageBoxHook(nullptr);
}

ClassID WindowSystem::GetClassID() const
{
    return kWindowSystemID;
}

bool WindowSystem::IsA(ClassID id) const
{
    return id == kWindowSystemID || MessageGenerator::IsA(id);
}

bool WindowSystem::Init(Application* application)
{
    Application* live = LiveApp();
    // When Init runs again for a different application, the old one must drop its registration
    // first.
    if (live && live != application)
        live->UnregisterMsgGenerator(this);
    app = application;
    if (app)
        app->RegisterMsgGenerator(this);
    // The list has to exist before the current mode is looked up, because FindVideoModeID searches
    // it and returns an index into it.
    BuildModeList();
    curMode = -1;
    VideoModeInfo now;
    // Index -1 asks for the mode now in use. curMode stays -1 if that query fails or the mode is
    // not in the list.
    if (CalcModeInfo(now, -1))
        curMode = FindVideoModeID(now.width, now.height, now.bpp, now.freq);
    SetMessageBoxHook(&ShowBoxThroughWindowSystem);
    return true;
}

// The stored pointer is only compared here, not followed, so the check works even after the
// application has been destroyed.
Application* WindowSystem::LiveApp() const
{
    // The host usually destroys its application before the libraries unload
    // and take this object with them.
    return app && app == Application::instance ? app : nullptr;
}

WindowError WindowSystem::SetVideoMode(int, int, int)
{
    return WINERR_INCORRECT_CALL;
}

void WindowSystem::PrintVideoModeList(Str& out) const
{
    out.printf("\n-------- Video mode info ---------\nNumber of video modes: %d\n", numModes);
    for (const VideoModeInfo& mode : modes) {
        // Four ints of at most 11 characters, four separators and the terminator need 49 bytes, so
        // a line fits in 64.
        char line[64];
        std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\n", mode.width, mode.height, mode.bpp, mode.freq);
        out += line;
    }
    out += "----------------------------------\n\n";
}

bool WindowSystem::GetClipboardText(Str& out)
{
    // Clears the caller's string so that old text is not taken for clipboard content.
    out = "";
    return false;
}

void* WindowSystem::GetGLProcAddress(const char* name)
{
    return glProcLookup && name ? glProcLookup(name) : nullptr;
}

void WindowSystem::SetGLProcLookup(GLProcLookup lookup)
{
    glProcLookup = lookup;
}

// Does not wait for the user: the text goes to stderr and the answer is Yes for a yes/no box, OK
// for the rest.
MsgBoxAnswer WindowSystem::MessageBoxA(const Str& caption, const Str& text, MsgBoxType type)
{
    const MsgBoxAnswer answer = type == MSGBOX_TYPE_YESNO ? MSGBOXANS_YES : MSGBOXANS_OK;
    std::fprintf(stderr, "%s: %s\n", caption.data(), text.data());
    std::fprintf(stderr, "(no message box shown; answered %s)\n", answer == MSGBOXANS_YES ? "Yes" : "OK");
    std::fflush(stderr);
    return answer;
}

int WindowSystem::NumVideoModes()
{
    // A negative numModes means not counted yet; zero is a valid count and is not computed again.
    if (numModes < 0)
        numModes = CalcNumVideoModes();
    return numModes;
}

bool WindowSystem::GetModeInfo(VideoModeInfo& info, int i) const
{
    // Once a list exists, an index past its end fails. Negative indexes, and every index while the
    // list is empty, go to CalcModeInfo.
    if (!modes.empty() && i >= 0) {
        if (i >= static_cast<int>(modes.size()))
            return false;
        info = modes[static_cast<size_t>(i)];
        return true;
    }
    return CalcModeInfo(info, i);
}

bool WindowSystem::GetCurrentMode(VideoModeInfo& info) const
{
    if (curMode >= 0 && curMode < static_cast<int>(modes.size())) {
        info = modes[static_cast<size_t>(curMode)];
        return true;
    }
    // Reached when the current mode was not found in the list, so it is queried directly.
    return CalcModeInfo(info, -1);
}

// The returned text is a string constant and must not be freed.
const char* WindowSystem::GetWinErrorMsg(WindowError code) const
{
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return "Unknown error";
}

// Size and depth must match exactly, while a freq of 0 accepts any rate. The first match stands
// until a later one is faster and not above 60: rates 50, 75, 60 in list order choose the last.
// Returns -1 without a match.
int WindowSystem::FindVideoModeID(int width, int height, int bpp, int freq) const
{
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        const VideoModeInfo& mode = modes[static_cast<size_t>(i)];
        if (mode.width != width || mode.height != height || mode.bpp != bpp)
            continue;
        if (freq != 0 && mode.freq != freq)
            continue;
        if (chosen < 0)
            chosen = i;
        else if (mode.freq > modes[static_cast<size_t>(chosen)].freq && mode.freq <= 60)
            chosen = i;
    }
    return chosen;
}

int WindowSystem::CalcNumVideoModes() const
{
    return 0;
}

bool WindowSystem::CalcModeInfo(VideoModeInfo&, int) const
{
    return false;
}

int WindowSystem::BuildModeList()
{
    // Stops at the first mode that cannot be read, so positions in the list equal the indexes
    // passed to CalcModeInfo. numModes is then the number stored, which may be lower than the
    // count announced.
    const int count = CalcNumVideoModes();
    modes.clear();
    for (int i = 0; i < count; ++i) {
        VideoModeInfo info;
        if (!CalcModeInfo(info, i))
            break;
        modes.push_back(info);
    }
    numModes = static_cast<int>(modes.size());
    return numModes;
}

// Width and height below 1 are replaced separately, so 0 by 480 becomes 800 by 480.
Window::Window(Application* application, const Str* windowTitle, WindowHandle existing, WindowProc proc,
               bool requestFullScreen, int w, int h, int colourBits, unsigned windowFlags, int posX, int posY)
    : app(application), hwnd(existing), wndProc(proc), reqFullScreen(requestFullScreen), x(posX), y(posY),
      width(w >= 1 ? w : kDefaultWidth), height(h >= 1 ? h : kDefaultHeight), flags(windowFlags)
{
    if (windowTitle)
        title = *windowTitle;
    rgbDepth = colourBits;
    // A depth of 0 means that of the current video mode, or 16 when there is no window system or
    // it cannot tell.
    if (rgbDepth == 0) {
        VideoModeInfo current;
        if (WindowSystem::instance && WindowSystem::instance->GetCurrentMode(current) && current.bpp > 0)
            rgbDepth = current.bpp;
        else
            rgbDepth = 16;
    }
}

Window::~Window() = default;

void* Window::GetAppID() const
{
    return app ? app->GetInstanceHandle() : nullptr;
}

void Window::SetTitle(const Str& s)
{
    title = s;
}

WindowProc Window::GetWindowFunc()
{
    return wndProc;
}

WindowError Window::SetWindowFunc(WindowProc proc)
{
    // Only stores the procedure for GetWindowFunc to return; the native window handle is not
    // touched.
    wndProc = proc;
    return WINERR_NONE;
}

void Window::FlipBuffers() const {}

// The base window has no swap control, so every interval is refused.
bool Window::SetSwapInterval(int) const
{
    return false;
}
