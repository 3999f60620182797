// A generated ship seen through the model viewer: it fills the middle of
// the picture, lit and textured.
#include "ProgramHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZENDRAK_BUILT_DATA_DIR
#define ZENDRAK_BUILT_DATA_DIR ""
#endif

namespace {

namespace fs = std::filesystem;

using programtest::Bmp;
using programtest::Rgb;
using programtest::TempDir;

std::string ViewerPath()
{
    return programtest::SiblingProgram("vexo-view");
}

// What the middle 60 x 60 pixels of a screenshot show.
struct Centre {
    int background = 0; // pixels of the viewer's clear colour
    int colours = 0;    // distinct colours among the others
    std::vector<Rgb> pixels;
};

Centre LookAtCentre(const Bmp& shot)
{
    Centre c;
    std::set<int> distinct;
    for (int y = shot.height / 2 - 30; y < shot.height / 2 + 30; ++y)
        for (int x = shot.width / 2 - 30; x < shot.width / 2 + 30; ++x) {
            const Rgb p = shot.At(x, y);
            c.pixels.push_back(p);
            if (std::abs(p.r - 26) <= 3 && std::abs(p.g - 31) <= 3 && std::abs(p.b - 46) <= 3)
                ++c.background;
            else
                distinct.insert(p.r << 16 | p.g << 8 | p.b);
        }
    c.colours = static_cast<int>(distinct.size());
    return c;
}

TEST(GeneratedShipInTheViewer, AppearsLitAndTexturedInTheMiddle)
{
    const fs::path data = ZENDRAK_BUILT_DATA_DIR;
    const std::string viewer = ViewerPath();
    if (viewer.empty() || !fs::exists(viewer))
        GTEST_SKIP() << "vexo-view is not built next to the tests";
    if (data.empty() || !fs::exists(data / "Models/Ships/Bulldog.mdl"))
        GTEST_SKIP() << "the generated data is not built";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());

    // Through the data directory the material finds its texture.
    ASSERT_EQ(
        programtest::RunProgram(dir.path, {viewer, "--data", data.string(), "--screenshot", "textured.bmp",
                                           "--frames", "3", (data / "Models/Ships/Bulldog.mdl").string()}),
        0);
    // A copy of the model away from the data draws untextured.
    fs::copy_file(data / "Models/Ships/Bulldog.mdl", dir.path / "Bulldog.mdl");
    ASSERT_EQ(programtest::RunProgram(dir.path,
                                      {viewer, "--screenshot", "plain.bmp", "--frames", "3", "Bulldog.mdl"}),
              0);

    Bmp textured, plain;
    ASSERT_TRUE(textured.Load(dir.path / "textured.bmp"));
    ASSERT_TRUE(plain.Load(dir.path / "plain.bmp"));
    const Centre t = LookAtCentre(textured);
    const Centre p = LookAtCentre(plain);
    const int total = static_cast<int>(t.pixels.size());
    EXPECT_LT(t.background, total / 10) << "the ship fills the middle";
    EXPECT_GT(t.colours, 300) << "panels, seams and rivets, not one flat colour";

    // The texture is what makes the difference between the two pictures;
    // a lit surface is neither black nor washed out.
    ASSERT_EQ(p.pixels.size(), t.pixels.size());
    int differ = 0;
    long brightness = 0;
    for (size_t i = 0; i < t.pixels.size(); ++i) {
        const Rgb& a = t.pixels[i];
        const Rgb& b = p.pixels[i];
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24)
            ++differ;
        brightness += a.r + a.g + a.b;
    }
    EXPECT_GT(differ, total / 2);
    const long mean = brightness / (3 * total);
    EXPECT_GT(mean, 40);
    EXPECT_LT(mean, 230);
}

} // namespace
