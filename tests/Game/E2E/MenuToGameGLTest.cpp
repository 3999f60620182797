#include "LauncherHelpers.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

using namespace launchertest;

namespace {

// Input from the first menu frame on: down to the start row, Enter (pressed
// and let go in one frame, so that no key is left held when the game's own
// input takes over).
std::string MenuSession()
{
    std::string text = "# menu: down to Start, Enter\n";
    int t = 300;
    for (int i = 0; i < 6; ++i, t += 100)
        text += std::to_string(t) + " down down\n" + std::to_string(t + 50) + " up down\n";
    return text + "1000 down enter\n1000 up enter\n";
}

// Input from the first game frame on, however long the level took to load:
// fly a moment, use the console, fire at the range's drones, Escape back
// to the menu and Escape again to quit.
std::string GameSession()
{
    std::string text = "# game: fly, console ?1+2, fire\n"
                       "500 down w\n900 up w\n"
                       "1100 down `\n1150 up `\n"
                       "1300 down lshift\n1320 down /\n1340 up /\n1360 up lshift\n"
                       "1380 down 1\n1400 up 1\n"
                       "1420 down lshift\n1440 down =\n1460 up =\n1480 up lshift\n"
                       "1490 down 2\n1495 up 2\n"
                       "1600 down enter\n1650 up enter\n"
                       "1800 down escape\n1850 up escape\n";
    for (int t = 2100; t < 7500; t += 200)
        text += std::to_string(t) + " down lctrl\n" + std::to_string(t + 60) + " up lctrl\n";
    return text + "# back to the menu, then quit from it\n"
                  "8500 down escape\n8550 up escape\n"
                  "10000 down escape\n10050 up escape\n";
}

TEST(EndToEnd, MenuStartsASinglePlayerGameThatFiresAndEscapesBackToTheMenuAndQuits)
{
    const std::string home = FreshDir("e2e-menu");
    WriteFile(home + "/menu.txt", MenuSession());
    WriteFile(home + "/game.txt", GameSession());
    const RunResult r =
        RunZendrak({"--home", home, "--set", "game_type=1", "--set", "net_machine_type=1", "--set",
                    "game_start_level=Example", "--input", home + "/game.txt", "--seconds", "150"},
                   {"ZENDRAK_INPUT_REPLAY=" + home + "/menu.txt"}, 180);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(home + "/Vexo.log");
    ExpectInOrder(log, {"Opened window 800x600x", "InputSystem::StartReplay(): playing ",
                        "\nStarting new game, level Levels/Example.lua, mode Single Player\n",
                        "InputSystem::StartReplay(): playing ", "> ?1+2\n3\n", "Player Eliminates ",
                        "Game ends\n\n", "Game exits on "});
    EXPECT_EQ(log.find("Fatal error"), std::string::npos) << log;
    // The game was started by the menu, which saves the settings it starts.
    const std::string config = ReadFile(home + "/Config.lua");
    EXPECT_NE(config.find("Example"), std::string::npos) << config;
}

// A level of a mod in the home's mods folder is on the menu's level row:
// from the mode's own (Solo) one step right is the mod's level, which the
// start plays.
TEST(EndToEnd, MenuPlaysAModsLevelChosenOnTheLevelRow)
{
    const std::string home = FreshDir("e2e-menu-level");
    std::filesystem::create_directories(home + "/mods/moon/Levels");
    WriteFile(home + "/mods/moon/Levels/Zz_Moon.lua",
              ReadFile(ZENDRAK_SOURCE_LEVELS "/Example.lua") + "\nprint(\"The moon level of the mod\")\n");
    WriteFile(home + "/menu.txt", "# down to the level row, right, down to Start, Enter\n"
                                  "300 down down\n350 up down\n400 down down\n450 up down\n"
                                  "500 down right\n550 up right\n"
                                  "600 down down\n650 up down\n700 down down\n750 up down\n"
                                  "800 down down\n850 up down\n900 down down\n950 up down\n"
                                  "1100 down enter\n1100 up enter\n");
    const RunResult r = RunZendrak({"--home", home, "--set", "game_type=1", "--set", "net_machine_type=1",
                                    "--input", home + "/menu.txt", "--seconds", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(home + "/Vexo.log");
    ExpectInOrder(log, {"InputSystem::StartReplay(): playing ",
                        "\nStarting new game, level Levels/Zz_Moon.lua, mode Single Player\n",
                        "The moon level of the mod", "Game exits on "});
    EXPECT_NE(ReadFile(home + "/Config.lua").find("Zz_Moon"), std::string::npos);
}

} // namespace
