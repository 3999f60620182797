#include <Utils/GenericApp.h>
#include <Utils/Log.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowSystem.h>

GenericApp::GenericApp() = default;
GenericApp::~GenericApp() = default;

void GenericApp::EntryPoint(int, char**)
{
    LogPrint("Log start\n\n");
    TimeSystem::Create();
    WindowSystem::Create(this, 0);
    if (!WindowSystem::instance)
        FatalError("Could not create windowing system");
    // Windowed at the colour depth of the current mode, double buffered with
    // a 16-bit depth buffer, centred.
    SetWindow(WindowSystem::instance->MakeWindow(&title, nullptr, nullptr, false, windowWidth, windowHeight,
                                                 0, 0x11, -1, -1));
    if (!window)
        FatalError("Could not create window");
    // The caller decides what a window that did not open means; the reason
    // goes to the log.
    const WindowError opened = window->Open(false);
    if (opened != WINERR_NONE)
        LogPrint("GenericApp::EntryPoint(): Could not open window: %s\n",
                 WindowSystem::instance->GetWinErrorMsg(opened));
}
