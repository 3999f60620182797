// zendrak: the game in its window, or (--dedicated) a dedicated server.
#include "Launcher.h"
#include <Game/App/GameApp.h>
#include <cstdio>
#include <cstdlib>
#include <exception>

// Copies the parsed options into a GameApp and runs its three phases in order. Returns 0 after a
// normal end and 1 when an exception came out of one of them.
int RunWindowedGame(const LauncherOptions& options, int argc, char** argv, const std::string& replay,
                    const std::string& record, const std::string& shot)
{
    // Automated runs never wait for a message box.
    if (options.start || options.frames > 0 || options.seconds > 0.0 || !replay.empty())
        setenv("ZENDRAK_NONINTERACTIVE", "1", 1);

    InstallCrashHandlers();

    GameApp app;
    app.options.cfgOverrides = options.sets;
    app.options.startAtOnce = options.start;
    app.options.hostForOthers = options.host;
    app.options.inputReplay = replay;
    app.options.inputRecord = record;
    app.options.quitAfterFrames = options.frames;
    app.options.shotFrame = options.shotFrame;
    app.options.shotFile = shot;
    app.options.demoFile = options.demoFile;
    app.options.quitAfterSeconds = options.seconds;

    // EntryPoint takes writable char pointers, so the strings are copied into locals that live
    // until this function returns.
    std::string program = argc > 0 ? argv[0] : "zendrak";
    std::string config = options.config;
    // Null-terminated like a real argv: without a settings file the count is 1 and slot 1 is
    // already the terminator.
    char* appArgv[3] = {program.data(), config.empty() ? nullptr : config.data(), nullptr};
    const int appArgc = options.config.empty() ? 1 : 2;
    try {
        app.EntryPoint(appArgc, appArgv);
        app.MainLoop();
        app.ExitPoint(false);
    } catch (const std::exception& e) {
        // ExitPoint(false) is inside the try as well, so if it throws, ExitPoint runs again with
        // true.
        std::fprintf(stderr, "zendrak: %s\n", e.what());
        app.ExitPoint(true);
        return 1;
    } catch (...) {
        app.ExitPoint(true);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    return LauncherMain(argc, argv);
}
