/*
 * Turns the dedicated server's argv into the argument list the launcher parses, and holds the
 * server's help text. One walk over argv keeps the options and their values apart from the bare
 * words; only after it succeeds is the result put together as "--dedicated", the level, the
 * options in their given order and the settings file last. Values are passed on as they are: here
 * only their presence is tested.
 */
#include "ServerOptions.h"
#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The options a dedicated server takes, each with a value; --help has none.
constexpr std::array<std::string_view, 8> kValueOptions = {
    "--home", "--data", "--set", "--bots", "--min-players", "--matches", "--seconds", "--dedicated"};

} // namespace

// For the arguments "Arena --bots 4 My.lua" launcherArgs becomes "--dedicated", "Arena", "--bots",
// "4", "My.lua". It is assigned only at the end, so a failed parse leaves it as it was.
bool ParseServerArguments(int argc, char** argv, ServerCommandLine& line, std::string& error)
{
    std::vector<std::string> options;
    std::string level, config;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help ends the walk before the level is checked, so launcherArgs is not filled and the
        // caller must test help first. A bad option further left is still reported instead.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            return true;
        }
        if (std::find(kValueOptions.begin(), kValueOptions.end(), arg) != kValueOptions.end()) {
            // The next word is the value even when it begins with a dash, so a negative number
            // gets through.
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // Sets the level as a bare word would, replacing one already given, and is kept out of
            // options because the result puts it in front. After it, the first bare word is the
            // settings file.
            if (arg == "--dedicated") {
                level = argv[++i];
                continue;
            }
            options.push_back(arg);
            options.emplace_back(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return false;
        } else if (level.empty()) {
            level = arg;
        } else if (config.empty()) {
            config = arg;
        } else {
            error = "more than a level and a settings file given ('" + arg + "')";
            return false;
        }
    }
    if (level.empty()) {
        error = "no level given";
        return false;
    }
    line.launcherArgs = {"--dedicated", level};
    line.launcherArgs.insert(line.launcherArgs.end(), options.begin(), options.end());
    if (!config.empty())
        line.launcherArgs.push_back(config);
    return true;
}

const char* ServerUsage()
{
    return "Usage: zendrak-server LEVEL [options] [CONFIG]\n"
           "\n"
           "Runs a dedicated Zendrak server of LEVEL (a name under Levels/ of the data\n"
           "directories): no window, no sound. The terminal takes script commands and\n"
           "'start', 'status', 'quit', 'bots N', 'kick NAME'; SIGTERM stops it cleanly.\n"
           "CONFIG is the settings file (default Config.lua), relative to the home\n"
           "directory.\n"
           "\n"
           "Options:\n"
           "  --home DIR        the instance directory: settings, Vexo.log (default\n"
           "                    $XDG_DATA_HOME/zendrak or ~/.local/share/zendrak)\n"
           "  --data DIR        a data directory searched after the working directory\n"
           "                    (repeatable)\n"
           "  --set KEY=VALUE   sets cfg.KEY after the settings file ran (repeatable), e.g.\n"
           "                    net_port=PORT, game_type=N, net_game_name=NAME\n"
           "  --bots N          seats N bots in free client slots (net_bots)\n"
           "  --min-players N   a match starts when N clients joined (default 1; 0: only by\n"
           "                    'start')\n"
           "  --matches N       ends after N matches (default 0: runs for ever)\n"
           "  --seconds S       quits cleanly after S seconds\n"
           "  --help            shows this text\n"
           "\n"
           "Exit status: 0 normal end, 1 fatal error, 2 bad command line.\n";
}
