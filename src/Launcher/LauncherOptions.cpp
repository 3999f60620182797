/*
 * Turns the command line into a LauncherOptions. ParseLauncherOptions walks the arguments once;
 * some options fill fields of their own, while others become settings in o.sets, a list of key and
 * value strings kept in command-line order. The small readers check each number strictly, so a
 * typing error is reported instead of being half read. The first mistake stops the walk with a
 * message in error, and what was stored up to then stays in the options, so the caller must not
 * use them after a failure.
 */
#include "LauncherOptions.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a whole decimal number above 0. On failure out keeps its value, so a default survives a
// bad argument.
bool ReadLong(const char* text, long& out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // end == text means no digits at all, and a character left at end means trailing text, so "",
    // "abc" and "12abc" are all refused.
    if (errno != 0 || end == text || *end != '\0' || value <= 0)
        return false;
    out = value;
    return true;
}

// Like ReadLong, but 0 is allowed and the upper limit keeps the count well inside an int, to which
// the launcher casts two of them.
bool ReadCount(const char* text, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 1000000)
        return false;
    out = value;
    return true;
}

bool ReadSeconds(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan", which would make no usable time limit. Fractions such
    // as "0.5" are fine.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0)
        return false;
    out = value;
    return true;
}

// A settings key: a letter or '_' first, then letters, digits and '_'.
bool ValidKey(const std::string& key)
{
    // The cast matters: isalpha and isalnum are undefined for a negative char, which a byte beyond
    // ASCII can be.
    if (key.empty() || !(std::isalpha(static_cast<unsigned char>(key[0])) || key[0] == '_'))
        return false;
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Splits at the first small 'x': "1280x720" gives "1280" and "720". A second 'x' stays in the
// height and makes it fail, as does a missing side. Each side may be 1 to 16384, and nothing is
// written unless both are good.
bool ReadSize(const char* text, std::string& width, std::string& height)
{
    const char* x = std::strchr(text, 'x');
    if (!x)
        return false;
    long w = 0, h = 0;
    const std::string first(text, static_cast<size_t>(x - text));
    if (!ReadLong(first.c_str(), w) || !ReadLong(x + 1, h) || w > 16384 || h > 16384)
        return false;
    // Written anew from the numbers, so that "0800" is stored as "800".
    width = std::to_string(w);
    height = std::to_string(h);
    return true;
}

} // namespace

// Returns false with a message in error at the first bad argument. Where an option with its own
// field is repeated, the last one counts, while repeated settings and data directories are all
// kept in order.
bool ParseLauncherOptions(int argc, char** argv, LauncherOptions& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It takes whatever comes next, even a word that starts with '-'.
        // Null means that the arguments ran out; an empty string is a value, and the options that
        // can't use one test for it themselves.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // The walk goes on, so a mistake after --help is still reported, and the launcher then
            // shows the error instead of the help.
            o.help = true;
        } else if (arg == "--home") {
            const char* v = value("--home");
            if (!v)
                return false;
            // An empty value is the same as leaving the option out, as the launcher then takes the
            // default home.
            o.home = v;
        } else if (arg == "--data") {
            const char* v = value("--data");
            if (!v)
                return false;
            o.dataDirs.push_back(v);
        } else if (arg == "--set") {
            const char* v = value("--set");
            if (!v)
                return false;
            // Splits at the first '=', so the value may hold more of them: "a=b=c" sets a to
            // "b=c". "a=" sets an empty value, while "=b" fails for want of a key.
            const char* eq = std::strchr(v, '=');
            const std::string key = eq ? std::string(v, static_cast<size_t>(eq - v)) : std::string();
            if (!eq || !ValidKey(key)) {
                error = std::string("--set wants KEY=VALUE, not '") + v + "'";
                return false;
            }
            o.sets.emplace_back(key, eq + 1);
        } else if (arg == "--start") {
            o.start = true;
        } else if (arg == "--bot") {
            o.sets.emplace_back("player_bot", "1");
        } else if (arg == "--bots") {
            const char* v = value("--bots");
            if (!v)
                return false;
            long count = 0;
            if (!ReadCount(v, count)) {
                error = std::string("--bots wants a number of bots, not '") + v + "'";
                return false;
            }
            // Stored from the number read, not from the text, so "007" becomes "7".
            o.sets.emplace_back("net_bots", std::to_string(count));
        } else if (arg == "--demo") {
            const char* v = value("--demo");
            if (!v)
                return false;
            // An empty name would leave demoFile looking as if no demo had been asked for.
            if (!*v) {
                error = "--demo needs a file name";
                return false;
            }
            o.demoFile = v;
            o.sets.emplace_back("net_machine_type", "2");
            o.start = true;
        } else if (arg == "--single") {
            const char* v = value("--single");
            if (!v)
                return false;
            if (!*v) {
                error = "--single needs a level name";
                return false;
            }
            o.sets.emplace_back("game_start_level", v);
            o.sets.emplace_back("net_machine_type", "1");
            o.sets.emplace_back("game_type", "1");
            o.start = true;
            // Takes back an earlier --host, so "--host A --single B" does not stay a host.
            o.host = false;
        } else if (arg == "--host" || arg == "--join" || arg == "--name" || arg == "--team" ||
                   arg == "--ship") {
            // These five share the test for an empty value, and arg itself gives the option's name
            // in the messages.
            const char* v = value(arg.c_str());
            if (!v)
                return false;
            if (!*v) {
                error = arg + " needs a value";
                return false;
            }
            if (arg == "--host") {
                // A server of the configured mode on that level; single
                // player, which no one could join, plays ELIMINATE.
                o.sets.emplace_back("game_start_level", v);
                o.sets.emplace_back("net_machine_type", "1");
                o.start = true;
                o.host = true;
            } else if (arg == "--join") {
                o.sets.emplace_back("net_server_address", v);
                o.sets.emplace_back("net_machine_type", "0");
                o.start = true;
            } else if (arg == "--name") {
                o.sets.emplace_back("player_name", v);
            } else if (arg == "--ship") {
                o.sets.emplace_back("player_ship", v);
            } else {
                long team = 0;
                // ReadLong has refused 0 and below already, so only the upper end is left to test.
                if (!ReadLong(v, team) || team > 4) {
                    error = std::string("--team wants 1 to 4, not '") + v + "'";
                    return false;
                }
                o.sets.emplace_back("player_team", std::to_string(team));
            }
        } else if (arg == "--frames") {
            const char* v = value("--frames");
            if (!v)
                return false;
            // Reads straight into the field, which ReadLong leaves alone if the text is bad.
            if (!ReadLong(v, o.frames)) {
                error = std::string("--frames wants a positive number, not '") + v + "'";
                return false;
            }
        } else if (arg == "--seconds") {
            const char* v = value("--seconds");
            if (!v)
                return false;
            if (!ReadSeconds(v, o.seconds)) {
                error = std::string("--seconds wants a positive number, not '") + v + "'";
                return false;
            }
        } else if (arg == "--shot-at") {
            // The one option with two values, so value is called twice and i moves by two:
            // "--shot-at 120 a.bmp" sets shotFrame to 120 and shotFile to "a.bmp".
            const char* frame = value("--shot-at");
            if (!frame)
                return false;
            if (!ReadLong(frame, o.shotFrame)) {
                error = std::string("--shot-at wants a positive frame number, not '") + frame + "'";
                return false;
            }
            const char* file = value("--shot-at");
            if (!file)
                return false;
            if (!*file) {
                error = "--shot-at needs a file name";
                return false;
            }
            o.shotFile = file;
        } else if (arg == "--input") {
            const char* v = value("--input");
            if (!v)
                return false;
            // An empty name is let through and means no replay, as the launcher tests the field
            // for being empty.
            o.inputFile = v;
        } else if (arg == "--record-input") {
            const char* v = value("--record-input");
            if (!v)
                return false;
            if (!*v) {
                error = "--record-input needs a file name";
                return false;
            }
            o.recordFile = v;
        } else if (arg == "--dedicated") {
            const char* v = value("--dedicated");
            if (!v)
                return false;
            if (!*v) {
                error = "--dedicated needs a level name";
                return false;
            }
            o.dedicated = v;
        } else if (arg == "--min-players" || arg == "--matches") {
            const char* v = value(arg.c_str());
            if (!v)
                return false;
            // A reference to the field of whichever option was given, so both share the reading
            // and the message. The limit of 16 holds for --min-players alone and is tested after
            // the number is stored.
            long& count = arg == "--matches" ? o.matches : o.minPlayers;
            if (!ReadCount(v, count) || (arg == "--min-players" && count > 16)) {
                error = arg + " wants a number (" + (arg == "--matches" ? "0 or more" : "0 to 16") +
                        "), not '" + v + "'";
                return false;
            }
        } else if (arg == "--fullscreen") {
            o.sets.emplace_back("window_fullscreen", "1");
        } else if (arg == "--windowed") {
            o.sets.emplace_back("window_fullscreen", "0");
        } else if (arg == "--uncapped") {
            o.sets.emplace_back("gfx_maxfps", "0");
        } else if (arg == "--size") {
            const char* v = value("--size");
            if (!v)
                return false;
            // Width and height are added together or not at all, so a bad size can't leave one of
            // them changed.
            std::string w, h;
            if (!ReadSize(v, w, h)) {
                error = std::string("--size wants WIDTHxHEIGHT, not '") + v + "'";
                return false;
            }
            o.sets.emplace_back("window_width", w);
            o.sets.emplace_back("window_height", h);
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return false;
        } else if (o.config.empty()) {
            o.config = arg;
        } else {
            // A second such word is an error rather than a replacement. It is often a stray value
            // or a name with an unquoted space.
            error = "more than one settings file given ('" + o.config + "', '" + arg + "')";
            return false;
        }
    }
    return true;
}

// One string literal, joined from its lines, so the caller must not free it. The text is kept by
// hand: a new option, limit or exit status has to be changed here as well as in the code that
// handles it.
const char* LauncherUsage()
{
    return "Usage: zendrak [options] [CONFIG]\n"
           "\n"
           "Starts Zendrak. CONFIG is the settings file (default Config.lua), relative to\n"
           "the home directory; its directory becomes the working directory.\n"
           "\n"
           "Options:\n"
           "  --home DIR        the instance directory: settings, Vexo.log, Screens/, Samples/\n"
           "                    (default $XDG_DATA_HOME/zendrak or ~/.local/share/zendrak);\n"
           "                    made when missing, with a copy of the default settings\n"
           "                    (single player on Solo); keys its Config.lua leaves out\n"
           "                    take their defaults\n"
           "  --data DIR        a data directory searched after the working directory\n"
           "                    (repeatable); then the installed data (../share/zendrak beside\n"
           "                    the program), or without it the build's data directory\n"
           "  --set KEY=VALUE   sets cfg.KEY after the settings file ran (numbers as numbers,\n"
           "                    else strings); repeatable; not written back by itself\n"
           "  --start           starts the configured game at once, without the menu\n"
           "  --single LEVEL    starts a single-player game of LEVEL at once\n"
           "  --host LEVEL      starts a server of the configured mode (single player:\n"
           "                    ELIMINATE) on LEVEL at once\n"
           "  --demo FILE       plays the demo FILE at once, on the level and mode it names\n"
           "                    (a demo that names none: the configured ones)\n"
           "  --join ADDRESS    joins the server at ADDRESS (\"lan\": searches the local\n"
           "                    network for net_game_name) at once, on the configured level\n"
           "                    (another mode's own level: the level of the server's mode)\n"
           "  --name NAME       the player's name (player_name)\n"
           "  --team N          the player's alliance, 1 to 4 (player_team)\n"
           "  --ship CLASS      the player's ship class (player_ship)\n"
           "  --bot             the pilot brain flies the player's ship (player_bot)\n"
           "  --bots N          a server (--host, --dedicated) seats N bots in free client\n"
           "                    slots (net_bots); a person joining a full server takes a bot's\n"
           "  --frames N        quits cleanly after N frames\n"
           "  --seconds S       quits cleanly after S seconds\n"
           "  --shot-at N FILE  writes a screenshot (BMP) of frame N, menu or game, to FILE\n"
           "  --input FILE      replays a file of timed input; its time 0 is the menu's first\n"
           "                    frame, or the game's with a game started at once (or while\n"
           "                    the environment's ZENDRAK_INPUT_REPLAY=FILE2 replays the menu)\n"
           "  --record-input FILE\n"
           "                    writes the live input to FILE in the --input format, from the\n"
           "                    game's first frame on (for bug reports and tests)\n"
           "  --dedicated LEVEL runs a dedicated server of LEVEL: no window, no sound; the terminal\n"
           "                    takes script commands and 'start', 'status', 'quit',\n"
           "                    'bots N', 'kick NAME'\n"
           "  --min-players N   dedicated server: a match starts when N clients joined (default 1;\n"
           "                    0: only by 'start')\n"
           "  --matches N       dedicated server: ends after N matches (default 0: runs for ever)\n"
           "  --fullscreen      full-screen window (window_fullscreen = 1)\n"
           "  --windowed        window on the desktop (window_fullscreen = 0)\n"
           "  --size WxH        window size (window_width, window_height)\n"
           "  --uncapped        no frame limit (gfx_maxfps = 0), for benchmarks and fast displays\n"
           "  --help            shows this text\n"
           "\n"
           "Exit status: 0 normal end, 1 fatal error, 2 bad command line.\n";
}
