#include "LauncherHelpers.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace launchertest;

namespace {

void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = log.find(t, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t << "\n" << log;
        at = found + t.size();
    }
}

// Input from the first menu frame on: down to the start row, Enter; in the
// game fly a moment, use the console, fire at the range's drones, Escape
// back to the menu and Escape again to quit. The game's part waits long
// enough for the level to load; input that comes due while it loads arrives
// on the first game frame.
std::string MenuSession()
{
    std::string text = "# menu: down to Start, Enter\n";
    int t = 300;
    for (int i = 0; i < 5; ++i, t += 100)
        text += std::to_string(t) + " down down\n" + std::to_string(t + 50) + " up down\n";
    text += "1000 down enter\n1050 up enter\n"
            "# game: fly, console ?1+2, fire\n"
            "7000 down w\n7400 up w\n"
            "7600 down `\n7650 up `\n"
            "7800 down lshift\n7820 down /\n7840 up /\n7860 up lshift\n"
            "7880 down 1\n7900 up 1\n"
            "7920 down lshift\n7940 down =\n7960 up =\n7980 up lshift\n"
            "7990 down 2\n7995 up 2\n"
            "8100 down enter\n8150 up enter\n"
            "8300 down escape\n8350 up escape\n";
    for (t = 8600; t < 14000; t += 200)
        text += std::to_string(t) + " down lctrl\n" + std::to_string(t + 60) + " up lctrl\n";
    text += "# back to the menu, then quit from it\n"
            "15000 down escape\n15050 up escape\n"
            "16500 down escape\n16550 up escape\n";
    return text;
}

TEST(EndToEnd, MenuStartsASinglePlayerGameThatFiresAndEscapesBackToTheMenuAndQuits)
{
    const std::string home = FreshDir("e2e-menu");
    WriteFile(home + "/session.txt", MenuSession());
    const RunResult r = RunZendrak({"--home", home, "--set", "game_type=1", "--set", "net_machine_type=1",
                                    "--set", "game_start_level=Example", "--seconds", "90"},
                                   {"ZENDRAK_INPUT_REPLAY=" + home + "/session.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(home + "/Vexo.log");
    ExpectInOrder(log, {"Opened window 800x600x", "InputSystem::StartReplay(): playing ",
                        "\nStarting new game, level Levels/Example.lua, mode Single Player\n", "> ?1+2\n3\n",
                        "Player Eliminates ", "Game ends\n\n", "Game exits on "});
    EXPECT_EQ(log.find("Fatal error"), std::string::npos) << log;
    // The game was started by the menu, which saves the settings it starts.
    const std::string config = ReadFile(home + "/Config.lua");
    EXPECT_NE(config.find("Example"), std::string::npos) << config;
}

} // namespace
