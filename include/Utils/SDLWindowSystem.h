#pragma once

#include <Utils/UtilsSDLApi.h>
#include <Utils/WindowSystem.h>

#include <cstdint>

union SDL_Event;

// The window system on SDL2, in its own library (UtilsSDL) beside the core.
// Installs it for this process: registers the window system classes "WIN":1
// and "WIN":2 that WindowSystem::Create makes, and the OpenGL loader that
// WindowSystem::GetGLProcAddress asks. Call it once at start-up, before the
// window system is created; further calls do nothing.
UTILS_SDL_API void InstallSDLWindowSystem();

// Centres wnd over parent (over the screen when parent is null), then moves
// it so that it lies on the screen. The size does not change.
UTILS_SDL_API void CenterWindow(WindowHandle wnd, WindowHandle parent);

// Receives every raw SDL event the window system pumps, before the window
// procedures see it. This is how other libraries (the input library) get key,
// text and mouse events: nothing but the window system reads SDL's event
// queue. `user` is the pointer given at registration.
using SDLEventHook = void (*)(const SDL_Event& event, void* user);

// The window system on SDL2 video, class id "WIN":1: plain windows. Init
// starts SDL's video subsystem; the destructor stops it again.
class UTILS_SDL_API SDLWindowSystem : public WindowSystem {
public:
    SDLWindowSystem();
    ~SDLWindowSystem() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    // Pumps SDL's event queue (at most a bounded number of events per pass)
    // through DispatchEvent.
    void CheckMessages(Application* app) override;

    bool Init(Application* app) override;
    Window* MakeWindow(const Str* title, WindowHandle existing, WindowProc proc, bool reqFullScreen,
                       int width, int height, int colourBits, unsigned flags, int x, int y) override;
    // Picks the mode that full-screen windows switch the display to: 3 when
    // no such mode is listed, 4 for another depth when the depth cannot
    // change, 0 otherwise (the display changes when a full-screen window
    // opens).
    WindowError SetVideoMode(int width, int height, int bpp) override;
    MsgBoxAnswer MessageBoxA(const Str& caption, const Str& text, MsgBoxType type) override;
    // SDL's clipboard; needs the video system this window system started.
    bool GetClipboardText(Str& out) override;

    // Hands one event to the registered hooks, then to the procedure of the
    // window it is addressed to; SDL_QUIT (a termination signal) posts
    // APPMSG_QUIT.
    void DispatchEvent(const SDL_Event& event);

    // The mode chosen by the last successful SetVideoMode, or the current
    // mode when there was none. False when neither is known.
    bool GetFullScreenMode(VideoModeInfo& info) const;
    bool GetCanChangeDepth() const { return canChangeDepth; }

    // Hooks are process-wide and outlive window systems. Add: false for null
    // or for a pair already added. Remove: false when the pair was not there.
    // Hooks may add or remove hooks while they run.
    static bool AddEventHook(SDLEventHook hook, void* user);
    static bool RemoveEventHook(SDLEventHook hook, void* user);

protected:
    int CalcNumVideoModes() const override;
    bool CalcModeInfo(VideoModeInfo& info, int index) const override;

    bool canChangeDepth = false;
    int fullScreenMode = -1; // index in the mode list, -1: the current mode
    bool videoStarted = false;
};

// The window system that makes OpenGL windows, class id "WIN":2.
class UTILS_SDL_API SDLOpenGLWindowSystem : public SDLWindowSystem {
public:
    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    Window* MakeWindow(const Str* title, WindowHandle existing, WindowProc proc, bool reqFullScreen,
                       int width, int height, int colourBits, unsigned flags, int x, int y) override;
};

// A top-level SDL window. The position is that of the client area (the window
// manager puts its decorations around it).
class UTILS_SDL_API SDLWindow : public Window {
public:
    // A null procedure becomes SDLWindow::WindowProcedure.
    SDLWindow(Application* app, const Str* title, WindowHandle existing, WindowProc proc, bool reqFullScreen,
              int width, int height, int colourBits, unsigned flags, int x, int y);
    ~SDLWindow() override;

    WindowError Open(bool fullScreen) override;
    WindowError Close() override;
    void Show(ShowWindowID id) const override;
    ShowWindowID GetShowState() const override;
    void SetTitle(const Str& s) override;

    // Sets the icon of an open window from a BMP file found through the data
    // search path; false when the window is closed or the image unreadable.
    bool SetIcon(const Str& bmpFile);

    // Changes the client size; an open window is resized and reports the new
    // size through its procedure. 2 for a side below 1.
    WindowError Resize(int width, int height);

    // The default procedure: move, size (both sides at least 1), close
    // (posts APPMSG_QUIT) and activation (posts APPMSG_WINDOW_ACTIVATE; the
    // process priority drops to idle while inactive where it can be restored).
    static bool WindowProcedure(Window* window, const SDL_Event& event);

    // The Window that owns an SDL window made by this library, or null.
    static Window* FromHandle(WindowHandle handle);

protected:
    friend class SDLWindowSystem;

    // Creates the SDL window into hwnd. sdlFlags are SDL_WindowFlags.
    virtual WindowError CreateHandle(int posX, int posY, int w, int h, uint32_t sdlFlags);
    // SDL's video went down and took the window (and its context) with it.
    virtual void HandleLost();
    static void LoseAllHandles();
    static void CloseAll();
    // What the default procedures do for both kinds of window. droppedFrom
    // is the procedure's own memory of the priority class it dropped from on
    // deactivation (-1: it did not drop).
    static bool HandleCommonEvent(SDLWindow* window, const SDL_Event& event, int& droppedFrom);

private:
    void ReportPlacement();
};

// An SDL window with an OpenGL context (compatibility profile, so
// fixed-function OpenGL 1.1 works).
class UTILS_SDL_API SDLOpenGLWindow : public SDLWindow {
public:
    // A null procedure, or SDLWindow::WindowProcedure, becomes
    // SDLOpenGLWindow::WindowProcedure.
    SDLOpenGLWindow(Application* app, const Str* title, WindowHandle existing, WindowProc proc,
                    bool reqFullScreen, int width, int height, int colourBits, unsigned flags, int x, int y);
    ~SDLOpenGLWindow() override;

    // Opens the window, then makes its context current (creating it first
    // when there is none).
    WindowError Open(bool fullScreen) override;
    WindowError Close() override;
    void FlipBuffers() const override;

    bool HasGLContext() const { return hglrc != nullptr; }
    // Swap interval: 0 immediate, 1 synchronised with the refresh. False when
    // the driver refuses.
    bool SetSwapInterval(int interval) const override;
    // Address of an OpenGL entry point of the loaded driver, or null.
    static void* GetProcAddress(const char* name);

    // Like SDLWindow::WindowProcedure; a full-screen window also makes its
    // context current on activation and releases it on deactivation.
    static bool WindowProcedure(Window* window, const SDL_Event& event);

protected:
    WindowError CreateHandle(int posX, int posY, int w, int h, uint32_t sdlFlags) override;
    WindowError CreateGLContext();
    WindowError DestroyGLContext();
    WindowError GLContextMakeCurrent();
    WindowError GLContextDisable();
    void HandleLost() override;

    void* hglrc = nullptr; // SDL_GLContext
};
