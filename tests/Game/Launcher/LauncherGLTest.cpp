#include "LauncherHelpers.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

using namespace launchertest;

namespace {

// The number after `label` in the log; -1 when the label is missing.
double ReportNumber(const std::string& log, const std::string& label)
{
    // The first match counts. atof starts right after the label and stops at the first character
    // that is no part of a number, so "Average FPS: 59.8\n" gives 59.8. The -1 for a missing label
    // lies below every bound the tests compare with, so those checks fail too.
    const size_t at = log.find(label);
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + label.size());
}

// Each line holds a time, a direction and a key. Shift held around / types ? and around = types +,
// so the console receives ?1+2. F9 comes before the console key, so the picture shows the flight
// without the console over it. Three Escapes are needed, as each one leaves a single level:
// console, game, menu.
const char kFlight[] = "# fly forward, zoom the camera out, fire, take a screenshot, use the console, quit\n"
                       "0    down w\n"
                       "50   down end\n"
                       "400  up end\n"
                       "600  down mouse1\n"
                       "700  up mouse1\n"
                       "1200 up w\n"
                       "1500 down f9\n"
                       "1550 up f9\n"
                       "2000 down `\n"
                       "2050 up `\n"
                       "2200 down lshift\n"
                       "2250 down /\n"
                       "2300 up /\n"
                       "2350 up lshift\n"
                       "2400 down 1\n"
                       "2450 up 1\n"
                       "2500 down lshift\n"
                       "2550 down =\n"
                       "2600 up =\n"
                       "2650 up lshift\n"
                       "2700 down 2\n"
                       "2750 up 2\n"
                       "2800 down enter\n"
                       "2850 up enter\n"
                       "3200 down escape\n" // closes the console
                       "3250 up escape\n"
                       "3600 down escape\n" // ends the game
                       "3650 up escape\n"
                       "4200 down escape\n" // quits from the menu
                       "4250 up escape\n";

TEST(LauncherGL, SoloFliesByAReplayTakesAScreenshotAndQuitsByEscape)
{
    const std::string home = FreshDir("solo");
    WriteFile(home + "/fly.txt", kFlight);
    const RunResult r =
        RunZendrak({"--home", home, "--single", "Solo", "--input", home + "/fly.txt", "--seconds", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(home + "/Vexo.log");
    ExpectInOrder(log,
                  {"Game1 starts on ", "Operating system: ", "Opened window 800x600x", "Hz non-fullscreen\n",
                   "Using ", "\nStarting new game, level Levels/Solo.lua, mode Single Player\n",
                   "Zendrak console", "Total texture memory used: ", "> ?1+2\n3\n", "Game ends\n\n",
                   "Game exits on ", "Total frames rendered: ", "Average FPS: "});
    EXPECT_EQ(log.find("Fatal error"), std::string::npos);
    // Single player used no network: no traffic table, and the player's
    // ship, cleared with the world at the end, did not die.
    EXPECT_EQ(log.find("Total packets transfer"), std::string::npos) << log;
    EXPECT_EQ(log.find("Player dies"), std::string::npos) << log;
    // The frames of the game and of the menu after it count, though the
    // game (and its camera) ended before the program did.
    EXPECT_GT(ReportNumber(log, "Total frames rendered: "), 60.0) << log;
    EXPECT_GT(ReportNumber(log, "Average FPS: "), 0.0) << log;

    Picture shot;
    ASSERT_TRUE(ReadBmp(home + "/Screens/scr000000.bmp", shot));
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    // The sky: no corner region is the plain clear colour.
    int skyPixels = 0, brightPixels = 0, shipPixels = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            if (y > 500 && x < 200 && (p[0] > 8 || p[1] > 8 || p[2] > 20))
                ++skyPixels;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                ++brightPixels; // stars (and the sun)
            // The ship: warm, lit pixels in the middle of the picture, where
            // the camera looks at it from behind.
            if (std::abs(x - 400) < 60 && std::abs(y - 300) < 60 && p[0] > 90 && p[0] > p[2] + 30)
                ++shipPixels;
        }
    EXPECT_GT(skyPixels, 2000) << "the sky box is drawn";
    EXPECT_GT(brightPixels, 20) << "stars are drawn";
    EXPECT_GT(shipPixels, 30) << "the ship is drawn in the middle";
}

// Without a game started at once --input drives the menu: down to Start,
// Enter starts the home's Solo, and the same file goes on into the game.
TEST(LauncherGL, InputReplaysOnTheMenuAndOnIntoTheGame)
{
    const std::string home = FreshDir("menuinput");
    WriteFile(home + "/menu.txt", "# down to Start, Enter\n"
                                  "300 down down\n350 up down\n400 down down\n450 up down\n"
                                  "500 down down\n550 up down\n600 down down\n650 up down\n"
                                  "700 down down\n750 up down\n800 down down\n850 up down\n"
                                  "1000 down enter\n1000 up enter\n");
    const RunResult r = RunZendrak({"--home", home, "--input", home + "/menu.txt", "--seconds", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(home + "/Vexo.log");
    ExpectInOrder(log,
                  {"Opened window ", "InputSystem::StartReplay(): playing ",
                   "\nStarting new game, level Levels/Solo.lua, mode Single Player\n", "Game exits on "});
    const size_t first = log.find("InputSystem::StartReplay(): playing ");
    EXPECT_EQ(log.find("InputSystem::StartReplay(): playing ", first + 1), std::string::npos)
        << "the replay was started again by the game";
}

TEST(LauncherGL, ASettingsFileInASubDirectoryMakesItTheWorkingDirectory)
{
    const std::string home = FreshDir("subdir");
    // Opening a file for writing makes no directories, so sub must exist before WriteFile.
    std::system(("mkdir -p '" + home + "/sub'").c_str());
    WriteFile(home + "/sub/Mine.lua", "cfg = { window_width = 640, window_height = 480 }\n");
    WriteFile(home + "/shot.txt", "300 down f9\n350 up f9\n");
    // The replay has no Escape, so the limit of 4 seconds ends this run.
    const RunResult r = RunZendrak({"--home", home, "sub/Mine.lua", "--single", "Solo", "--input",
                                    home + "/shot.txt", "--seconds", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The log stays in the home; the settings are read through the name
    // given; files the game writes go to the settings' directory.
    const std::string log = ReadFile(home + "/Vexo.log");
    ExpectInOrder(log, {"Game1 starts on ", "Opened window 640x480x", "Starting new game", "Game exits on "});
    EXPECT_EQ(log.find("Warning: could not open config file"), std::string::npos);
    Picture shot;
    ASSERT_TRUE(ReadBmp(home + "/sub/Screens/scr000000.bmp", shot));
    EXPECT_EQ(shot.width, 640);
    // The file must come back byte for byte: the run may not save its settings over it.
    EXPECT_EQ(ReadFile(home + "/sub/Mine.lua"), "cfg = { window_width = 640, window_height = 480 }\n");
}

TEST(LauncherGL, AMissingSettingsFileIsAWarningAndBadValuesAreDefaults)
{
    const std::string home = FreshDir("missing");
    // The width of -1 must give way to the default, which shows as 800 in the log. No input is
    // replayed, so the limit of 5 frames ends the run.
    const RunResult r = RunZendrak({"--home", home, "nothere.lua", "--set", "window_width=-1", "--set",
                                    "net_timeout=0", "--frames", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(home + "/Vexo.log");
    ExpectInOrder(log, {"Warning: could not open config file ", "nothere.lua\n", "Opened window 800x600x",
                        "Total frames rendered: "});
    EXPECT_GE(ReportNumber(log, "Total frames rendered: "), 5.0) << "the menu's frames count";
}

} // namespace
