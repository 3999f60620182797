// What a kill looks like: a ship's explosion on the practice range, blown up
// from the console ahead of the camera, must read as fire (bright orange
// glow), not as solid shapes painted with the fire texture.
#include "LauncherHelpers.h"
#include <gtest/gtest.h>
#include <string>

using namespace launchertest;

namespace {

// Bright, warm pixels: the hot core and the orange body of a fireball.
int FirePixels(const Picture& shot)
{
    int fire = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            if (p[0] > 200 && p[1] > 80 && p[1] < 235 && p[2] < 150 && p[0] > p[2] + 90)
                ++fire;
        }
    return fire;
}

TEST(EndToEnd, AShipsExplosionIsDrawnAsAFireball)
{
    const std::string home = FreshDir("e2e-explosion");
    // A screenshot before, the explosion 30 units ahead, a screenshot while
    // it burns (it lasts 1.5 s of game time, however slow the frames).
    WriteFile(home + "/blast.txt", "300 down f9\n350 up f9\n"
                                   "500 down `\n550 up `\n"
                                   "900 text Explosion.ShipDestroyed({0, 30, 0})\n"
                                   "1100 down enter\n1150 up enter\n"
                                   "1300 down `\n1350 up `\n"
                                   "1500 down f9\n1550 up f9\n"
                                   "2500 down escape\n2550 up escape\n"
                                   "3200 down escape\n3250 up escape\n");
    const RunResult r = RunZendrak(
        {"--home", home, "--single", "Example", "--input", home + "/blast.txt", "--seconds", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Picture before, during;
    ASSERT_TRUE(ReadBmp(home + "/Screens/scr000000.bmp", before));
    ASSERT_TRUE(ReadBmp(home + "/Screens/scr000001.bmp", during));
    EXPECT_GT(FirePixels(during), FirePixels(before) + 5000)
        << "the fireball is bright orange where it burns";
}

} // namespace
