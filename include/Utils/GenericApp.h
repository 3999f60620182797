#pragma once

#include <Utils/Application.h>
#include <Utils/UtilsApi.h>

// The standard application: its entry point starts the log, the timer and
// the window system and opens a window (800x600 unless the program sets
// another size first) titled with the application's title. Programs derive
// from it and add their own systems.
class UTILS_API GenericApp : public Application {
public:
    GenericApp();
    ~GenericApp() override;

    // Ends the process through FatalError when there is no window system
    // ("Could not create windowing system") or no window.
    void EntryPoint(int argc, char** argv) override;

protected:
    int windowWidth = 800;
    int windowHeight = 600;
};
