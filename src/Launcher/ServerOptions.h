#pragma once
#include <string>
#include <vector>

// The dedicated server's command line: LEVEL, its own options and an
// optional settings file, turned into the launcher's arguments
// ("--dedicated LEVEL ..."), which the launcher parses and checks further.
struct ServerCommandLine {
    bool help = false;
    std::vector<std::string> launcherArgs;
};

// False with a message in `error` for an option the server does not take,
// an option without its value, no level, or more than a level and a
// settings file.
bool ParseServerArguments(int argc, char** argv, ServerCommandLine& line, std::string& error);

// The text of zendrak-server --help.
const char* ServerUsage();
