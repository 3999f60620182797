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

TEST(Launcher, BadCommandLinesExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},           {"--set", "novalue"}, {"--set", "=1"},        {"--set", "a b=1"},
        {"--frames", "0"},     {"--frames", "x"},    {"--seconds", "-1"},    {"--size", "800"},
        {"--size", "0x600"},   {"--home"},           {"one.lua", "two.lua"}, {"--record-input"},
        {"--record-input", ""}};
    for (const auto& args : cases) {
        const RunResult r = RunZendrak(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(r.output.find("zendrak: "), std::string::npos) << r.output;
    }
}

TEST(Launcher, WithoutADisplayItStopsAtTheWindowSystem)
{
    const std::string home = FreshDir("nodisplay");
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
    EXPECT_NE(config.find("game_maxscore = { [2] = 10"), std::string::npos) << config;
    EXPECT_NE(config.find("--"), std::string::npos);
    EXPECT_NE(ReadFile(home + "/Vexo.log").find("Fatal error: Could not create windowing system"),
              std::string::npos);
}

} // namespace
