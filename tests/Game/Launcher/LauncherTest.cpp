/*
 * Starts the client and the server as child processes and judges them by exit code and output: 0
 * for help, 2 for a refused command line, 1 when there is no window system. The command line tests
 * need nothing but the two programs; the display test also makes a home directory and reads the
 * files the run leaves in it.
 */
#include "LauncherHelpers.h"
#include <gtest/gtest.h>
#include <unistd.h>

using namespace launchertest;

namespace {

TEST(Launcher, HelpNamesEveryOptionAndExitsZero)
{
    const RunResult r = RunZendrak({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option :
         {"--home", "--data", "--set", "--start", "--single", "--frames", "--seconds", "--input",
          "--record-input", "--fullscreen", "--windowed", "--size", "--uncapped", "CONFIG"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

// The dedicated server has a usage of its own, with its own options only,
// and refuses what it does not take.
TEST(Launcher, TheServersHelpIsItsOwnAndBadServerCommandLinesExitWithTwo)
{
    const RunResult help = RunProgram(ZENDRAK_SERVER_BIN, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed before the usage.
    EXPECT_EQ(help.output.rfind("Usage: zendrak-server LEVEL", 0), 0u) << help.output;
    for (const char* option :
         {"--home", "--data", "--set", "--bots", "--min-players", "--matches", "--seconds"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    // The blank after "zendrak" in the last entry matters: the server's own "Usage:
    // zendrak-server" does not contain it.
    for (const char* option :
         {"--single", "--fullscreen", "--size", "--shot-at", "--input", "Usage: zendrak "})
        EXPECT_EQ(help.output.find(option), std::string::npos) << option;

    // In turn: an unknown option, two client options, an option without its value, no level (with
    // and without other options), one name too many, and a count that is no number.
    const std::vector<std::vector<std::string>> cases = {{"--bogus"},
                                                         {"Arena", "--size", "800x600"},
                                                         {"Arena", "--single", "Solo"},
                                                         {"Arena", "--home"},
                                                         {},
                                                         {"--home", "/tmp"},
                                                         {"Arena", "a.lua", "b.lua"},
                                                         {"Arena", "--bots", "x"}};
    for (const auto& args : cases) {
        const RunResult r = RunProgram(ZENDRAK_SERVER_BIN, args);
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown << r.output;
        EXPECT_NE(r.output.find("zendrak"), std::string::npos) << r.output;
    }
    // --windowed is known to the client, yet the server must report it as unknown, under its own
    // program name.
    const RunResult unknown = RunProgram(ZENDRAK_SERVER_BIN, {"Arena", "--windowed"});
    EXPECT_NE(unknown.output.find("zendrak-server: unknown option '--windowed'"), std::string::npos)
        << unknown.output;
}

TEST(Launcher, BadCommandLinesExitWithTwo)
{
    // The --set cases lack the equals sign, lack a name, or have a blank in the name.
    // --record-input is refused both without a value and with an empty one.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},           {"--set", "novalue"}, {"--set", "=1"},        {"--set", "a b=1"},
        {"--frames", "0"},     {"--frames", "x"},    {"--seconds", "-1"},    {"--size", "800"},
        {"--size", "0x600"},   {"--home"},           {"one.lua", "two.lua"}, {"--record-input"},
        {"--record-input", ""}};
    for (const auto& args : cases) {
        const RunResult r = RunZendrak(args);
        // Some cases have a single argument, so the second is read only if it exists.
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(r.output.find("zendrak: "), std::string::npos) << r.output;
    }
}

TEST(Launcher, WithoutADisplayItStopsAtTheWindowSystem)
{
    const std::string home = FreshDir("nodisplay");
    // The leading minus takes both variables out of the child's environment, so the test also
    // works from within a desktop session.
    const RunResult r = RunZendrak({"--home", home, "--frames", "3"}, {"-DISPLAY", "-WAYLAND_DISPLAY"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Could not create windowing system"), std::string::npos) << r.output;
    // The home was made with the default settings: single player on Solo,
    // every key with its default (the winning scores too).
    const std::string config = ReadFile(home + "/Config.lua");
    EXPECT_NE(config.find("music = 1"), std::string::npos) << config;
    EXPECT_NE(config.find("game_type = 1,"), std::string::npos) << config;
    EXPECT_NE(config.find("game_start_level = \"Solo\","), std::string::npos) << config;
    EXPECT_NE(config.find("gfx_texturesize = 0"), std::string::npos);
    // The closing brace is left out because further modes may follow in the table.
    EXPECT_NE(config.find("game_maxscore = { [2] = 10"), std::string::npos) << config;
    EXPECT_NE(config.find("--"), std::string::npos);
    EXPECT_NE(ReadFile(home + "/Vexo.log").find("Fatal error: Could not create windowing system"),
              std::string::npos);
}

} // namespace
