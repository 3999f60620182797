#pragma once

#include <Utils/Message.h>
#include <Utils/Str.h>
#include <Utils/TimeSystem.h>
#include <Utils/UtilsApi.h>

#include <cstdint>
#include <vector>

class Application;
class Window;
struct SDL_Window;
union SDL_Event;

// Result of window operations: 0 success, positive an error, negative a
// warning. The texts of GetWinErrorMsg name the step that failed.
enum WindowError {
    WINERR_NONE = 0,
    WINERR_INCORRECT_CALL = 1,
    WINERR_BAD_PARAMETER = 2,
    WINERR_MODE_NOT_AVAILABLE = 3,
    WINERR_CANNOT_CHANGE_DEPTH = 4,
    WINERR_DEPTH_MISMATCH = 5,
    WINERR_MODE_CHANGE_FAILED = 6,
    WINERR_WINDOWING = 100,
    WINERR_REGISTER_CLASS = 101,
    WINERR_CREATE_WINDOW = 102,
    WINERR_SET_WINDOW_PROC = 103,
    WINERR_GET_DC = 104,
    WINERR_CHOOSE_PIXEL_FORMAT = 105,
    WINERR_SET_PIXEL_FORMAT = 106,
    WINERR_GL = 120,
    WINERR_CREATE_CONTEXT = 121,
    WINERR_MAKE_CURRENT = 122,
    WINERR_DELETE_CONTEXT = 123,
};

// One display mode.
struct UTILS_API VideoModeInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0; // bits per pixel; 32 for every mode with 4-byte pixels
    int32_t displayFlags = 0;
    int32_t freq = 0;          // refresh rate in Hz; 0 when the display does not say
    float msPerRefresh = 0.0f; // 1000 / freq, or 0 when freq is 0
};

enum ShowWindowID { SHOW_NORMAL = 0, SHOW_MAXIMIZED = 1, SHOW_MINIMIZED = 2 };
// Any other value is treated as MSGBOX_TYPE_OK.
enum MsgBoxType { MSGBOX_TYPE_OK = 0, MSGBOX_TYPE_OKCANCEL = 1, MSGBOX_TYPE_YESNO = 2 };
enum MsgBoxAnswer { MSGBOXANS_OK = 0, MSGBOXANS_CANCEL = 1, MSGBOXANS_YES = 2, MSGBOXANS_NO = 3 };

// Window handle of the display layer (null while a window is closed). The
// display layer is the platform's window system library; the core only passes
// its handles and events along.
using WindowHandle = SDL_Window*;
// A window procedure: turns one event addressed to window into application
// messages. Returns true when it handled the event.
using WindowProc = bool (*)(Window* window, const SDL_Event& event);

// The process-wide window system: lists the display's video modes, switches
// modes, shows message boxes and makes windows. Class id "WIN":0. It is a
// message generator: once per pass of the main loop it pumps the display's
// events into window procedures and application messages.
class UTILS_API WindowSystem : public MessageGenerator {
public:
    // Owning: replacing it deletes the previous window system.
    static s_ptr<WindowSystem> instance;

    // Creates the window system of class classId ("WIN":2 OpenGL, "WIN":1
    // plain, 0 tries "WIN":2 then "WIN":1) through the class list and
    // initialises it; the result is WindowSystem::instance, null when none
    // could be initialised. Both classes come from the platform's window
    // system library (InstallSDLWindowSystem in Utils/SDLWindowSystem.h):
    // without it installed there is none, as on a machine without a display.
    static void Create(Application* app, unsigned classId);

    WindowSystem();
    ~WindowSystem() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    // Stores app, registers as its message generator, builds the mode list
    // and finds the current mode (curMode -1 when it is not in the list).
    virtual bool Init(Application* app);
    // A new, closed window owned by the caller. Sizes below 1 become 800 and
    // 600. flags: bit 0 double buffering; 0x10, 0x20, 0x40 a depth buffer
    // of 16, 24, 32 bits (the highest set bit wins).
    virtual Window* MakeWindow(const Str* title, WindowHandle existing, WindowProc proc, bool reqFullScreen,
                               int width, int height, int colourBits, unsigned flags, int x, int y) = 0;
    // Chooses the display mode that full-screen windows use.
    virtual WindowError SetVideoMode(int width, int height, int bpp);
    virtual void PrintVideoModeList(Str& out) const;
    // Shows a message box and waits for the answer. Without a display, or
    // with ZENDRAK_NONINTERACTIVE=1, the text goes to stderr and the default
    // answer is taken (Yes for a Yes/No box, else OK).
    virtual MsgBoxAnswer MessageBoxA(const Str& caption, const Str& text, MsgBoxType type);
    // The text on the system clipboard. False (out empty) when there is none
    // or no video system is running.
    virtual bool GetClipboardText(Str& out);

    // The address of an OpenGL entry point through the platform's GL loader,
    // or null: without a platform window system installed there is none.
    static void* GetGLProcAddress(const char* name);
    // Installed by the platform window system library; null removes it.
    using GLProcLookup = void* (*)(const char* name);
    static void SetGLProcLookup(GLProcLookup lookup);

    int NumVideoModes();
    // Entry i of the mode list; without a list or for i < 0 (-1: the mode in
    // use now) the display is asked.
    bool GetModeInfo(VideoModeInfo& info, int i) const;
    // The mode that was current at Init: modes[curMode], or, when it is not
    // in the list, the mode the display reports now. False when neither.
    bool GetCurrentMode(VideoModeInfo& info) const;
    int GetCurModeID() const { return curMode; }
    Application* GetApp() const { return app; }

    const char* GetWinErrorMsg(WindowError code) const;
    // Index of the best mode of that size and depth: with freq 0 the highest
    // refresh rate up to 60 Hz (else the first listed), otherwise the one with
    // exactly freq. -1 when none.
    int FindVideoModeID(int width, int height, int bpp, int freq) const;

protected:
    virtual int CalcNumVideoModes() const;
    virtual bool CalcModeInfo(VideoModeInfo& info, int index) const;
    int BuildModeList();
    // app while it is still the application object; null once it is gone.
    Application* LiveApp() const;

    Application* app = nullptr;
    int numModes = -1;
    int curMode = -1;
    std::vector<VideoModeInfo> modes;
};

// A top-level window, constructed closed. The destructor closes it.
class UTILS_API Window {
public:
    Window(Application* app, const Str* title, WindowHandle existing, WindowProc proc, bool reqFullScreen,
           int width, int height, int colourBits, unsigned flags, int x, int y);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    virtual WindowError Open(bool fullScreen) = 0;
    virtual WindowError Close() = 0;
    virtual void Show(ShowWindowID id) const = 0;
    virtual ShowWindowID GetShowState() const = 0;
    virtual Application* GetApp() const { return app; }
    virtual void* GetAppID() const;
    virtual WindowHandle GetWinID() const { return hwnd; }
    virtual const Str& GetTitle() const { return title; }
    virtual void SetTitle(const Str& s);
    virtual int GetWidth() const { return width; }
    virtual void SetWidth(int w) { width = w; }
    virtual int GetHeight() const { return height; }
    virtual void SetHeight(int h) { height = h; }
    virtual int GetRGBDepth() const { return rgbDepth; }
    virtual void SetRGBDepth(int bits) { rgbDepth = bits; }
    virtual WindowProc GetWindowFunc();
    virtual WindowError SetWindowFunc(WindowProc proc);
    virtual bool GetFullScreen() const { return fullScreen; }
    virtual bool GetReqFullScreen() const { return reqFullScreen; }
    virtual void SetReqFullScreen(bool on) { reqFullScreen = on; }
    virtual void FlipBuffers() const;
    // Swap interval of an OpenGL window: 0 immediate, 1 synchronised with the
    // refresh. False when the window has no OpenGL context or the driver
    // refuses; always false here.
    virtual bool SetSwapInterval(int interval) const;

    bool IsOpen() const { return hwnd != nullptr; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    unsigned GetFlags() const { return flags; }

protected:
    Application* app = nullptr;
    WindowHandle hwnd = nullptr;
    WindowProc wndProc = nullptr;
    Str title;
    bool reqFullScreen = false;
    bool fullScreen = false;
    int x = -1;
    int y = -1;
    int width = 800;
    int height = 600;
    int rgbDepth = 16;
    unsigned flags = 0;
};
