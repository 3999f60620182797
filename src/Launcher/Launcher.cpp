/*
 * Carries a run from the command line to the dedicated server or the game's window. LauncherMain
 * parses the options, makes the paths absolute, enters the home directory, builds the data search
 * path, checks the levels named and then hands over. The order matters: relative paths mean the
 * caller's directory and must be resolved before the chdir, and the level checks need the finished
 * search path. Failures before the hand-over are reported on stderr and end with status 1, or 2
 * for a bad command line.
 */
#include "Launcher.h"
#include <Game/Host/DedicatedServer.h>
#include "LauncherOptions.h"
#include <Game/Core/Config.h>
#include <Game/App/GameApp.h>
#include <Game/Demo/DemoSession.h>
#include <Utils/DataPath.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kCrashLine[] = "zendrak: crashed (fatal signal); see Vexo.log\n";

// Only async-signal-safe work: one write and the exit.
extern "C" void OnCrashSignal(int)
{
    // Goes straight to file descriptor 2, as stdio is not allowed in a signal handler. The length
    // leaves out the string's final zero.
    const ssize_t ignored = write(2, kCrashLine, sizeof(kCrashLine) - 1);
    (void)ignored;
    _exit(1);
}

} // namespace

// SIGABRT brings in failed asserts and uncaught exceptions, which end in abort. The process then
// exits with status 1 instead of dying by the signal.
void InstallCrashHandlers()
{
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, OnCrashSignal);
}

namespace {

// A variable that is set but empty counts as not set. The last resort is a relative name, which
// LauncherMain makes absolute.
std::string DefaultHome()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/zendrak";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/zendrak";
    return "zendrak";
}

// The player's mods: each folder of <home>/mods is a data directory, in
// name order.
std::vector<std::string> PlayerModDirs(const std::string& home)
{
    std::vector<std::string> dirs;
    std::error_code ec;
    // With the error code, a missing mods folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(home + "/mods", ec))
        if (entry.is_directory(ec))
            dirs.push_back(entry.path().string());
    // The directory iterator promises no order, and the order of the list is the order in which
    // the folders are added.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

// A level name, or (with a '/' or ".lua" in it) a level file's path.
bool LevelOnDataPath(const std::string& level)
{
    if (level.find('/') != std::string::npos || level.find(".lua") != std::string::npos)
        return DataFileExists(Str(level.c_str()));
    // "Arena" becomes "Levels/Arena.lua".
    return DataFileExists(Str(("Levels/" + level + ".lua").c_str()));
}

// Makes each parent in turn: for "/a/b" it skips the empty part before the first slash, then makes
// "/a" and "/a/b".
bool MakeDirectories(const std::string& path)
{
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        // A part that exists already is fine here even if it is a plain file; the stat at the end
        // makes sure that the whole path is a directory.
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        start = slash + 1;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" + path : path;
}

// A home without settings gets a copy of the default settings (single
// player on Solo, every key with its default).
void EnsureDefaultConfig(const std::string& name)
{
    Str defaults;
    // Settings that exist are never overwritten.
    if (access(name.c_str(), F_OK) == 0 || !CfgFindDefaults(defaults))
        return;
    std::ifstream in(defaults.data(), std::ios::binary);
    std::ofstream out(name, std::ios::binary);
    out << in.rdbuf();
}

// The dedicated server instead of the game's window: settings, level and
// match limits from the command line.
int RunDedicated(const LauncherOptions& options)
{
    setenv("ZENDRAK_NONINTERACTIVE", "1", 1);
    InstallCrashHandlers();
    DedicatedOptions server;
    server.level = options.dedicated;
    if (!options.config.empty())
        server.config = options.config;
    server.cfgOverrides = options.sets;
    // The casts lose nothing, as the parser holds these counts to 16 and 1000000.
    server.minPlayers = static_cast<int>(options.minPlayers);
    server.matches = static_cast<int>(options.matches);
    server.quitAfterSeconds = options.seconds;
    DedicatedServer dedicated(server);
    const int status = dedicated.Run();
    if (status != 0)
        std::fprintf(stderr, "zendrak: the dedicated server could not start; see Vexo.log\n");
    return status;
}

} // namespace

int LauncherMain(int argc, char** argv)
{
    LauncherOptions options;
    std::string error;
    if (!ParseLauncherOptions(argc, argv, options, error)) {
        // The program's own name: the dedicated server's values are checked here too.
        const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
        const char* name = program == "zendrak-server" ? "zendrak-server" : "zendrak";
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name, error.c_str(), name);
        return 2;
    }
    if (options.help) {
        std::fputs(LauncherUsage(), stdout);
        return 0;
    }

    std::vector<std::string> dataDirs;
    for (const std::string& dir : options.dataDirs)
        dataDirs.push_back(Absolute(dir));
    // An empty path must stay empty, as it means that the option was not given; Absolute would
    // turn it into the current directory.
    std::string replay = options.inputFile.empty() ? std::string() : Absolute(options.inputFile);
    const std::string record = options.recordFile.empty() ? std::string() : Absolute(options.recordFile);
    const std::string shot = options.shotFile.empty() ? std::string() : Absolute(options.shotFile);
    if (!options.demoFile.empty())
        options.demoFile = Absolute(options.demoFile);

    const std::string home = Absolute(options.home.empty() ? DefaultHome() : options.home);
    // From here on, relative names such as Config.lua mean the home directory.
    if (!MakeDirectories(home) || chdir(home.c_str()) != 0) {
        std::fprintf(stderr, "zendrak: cannot use the home directory '%s': %s\n", home.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Directories from --data are added first, then the player's mods, then the defaults.
    for (const std::string& dir : dataDirs)
        AddDataDir(Str(dir.c_str()));
    for (const std::string& dir : PlayerModDirs(home))
        AddDataDir(Str(dir.c_str()));
    AddDefaultDataDirs(ZENDRAK_BUILD_DATA_DIR);
    if (options.config.empty())
        EnsureDefaultConfig("Config.lua");

    // A level named on the command line must be there (under the default
    // levels folder of the data search path): never another in its place.
    for (const auto& [key, value] : options.sets)
        if (key == "game_start_level" && !LevelOnDataPath(value)) {
            std::fprintf(stderr, "zendrak: unknown level '%s': no Levels/%s.lua in the data directories\n",
                         value.c_str(), value.c_str());
            return 1;
        }
    // The --dedicated level has its own field and is not among the sets, so the loop above does
    // not see it.
    if (!options.dedicated.empty() && !LevelOnDataPath(options.dedicated)) {
        std::fprintf(stderr, "zendrak: unknown level '%s': no Levels/%s.lua in the data directories\n",
                     options.dedicated.c_str(), options.dedicated.c_str());
        return 1;
    }

    if (!options.dedicated.empty())
        return RunDedicated(options);

    return RunWindowedGame(options, argc, argv, replay, record, shot);
}
