#pragma once
#include "LauncherOptions.h"
#include <string>

// What the two programs share: options, the home directory and its default
// settings, the data path, and the dedicated server. LauncherMain returns
// the exit code; a run that is not a dedicated server goes to
// RunWindowedGame, which each program defines: `zendrak` opens the game's
// window, `zendrak-server` (which links no window, sound or GL) refuses.
int LauncherMain(int argc, char** argv);
int RunWindowedGame(const LauncherOptions& options, int argc, char** argv, const std::string& replay,
                    const std::string& record, const std::string& shot);
// Fatal signals end the program with one line naming the log.
void InstallCrashHandlers();
