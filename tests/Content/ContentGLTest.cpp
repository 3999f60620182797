// The props drawn by the model viewer: each shows up textured in the middle
// of the picture.
#include "ContentHelpers.h"
#include "ProgramHelpers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ContentView, PropsAreDrawnTexturedInTheViewer)
{
    if (!contenttest::DataIsBuilt())
        GTEST_SKIP() << "the generated data is not built";
    const std::string viewer = programtest::SiblingProgram("vexo-view");
    if (viewer.empty() || !fs::exists(viewer))
        GTEST_SKIP() << "vexo-view is not built next to the tests";
    for (const char* model : {"Scenery/Station.mdl", "Objects/Container.mdl", "Scenery/AsteroidMedium.mdl",
                              "Objects/DefenceGun.mdl"}) {
        SCOPED_TRACE(model);
        programtest::TempDir dir;
        const fs::path shot = dir.path / "shot.bmp";
        const fs::path data = contenttest::BuiltData();
        ASSERT_EQ(programtest::RunProgram(dir.path, {viewer, "--data", data.string(), "--screenshot",
                                                     shot.string(), (data / "Models" / model).string()}),
                  0);
        programtest::Bmp bmp;
        ASSERT_TRUE(bmp.Load(shot));
        // The background is the colour of the lower-right corner; the model
        // covers part of the middle and carries many colours (its texture
        // and its lighting), not one flat fill.
        const programtest::Rgb ground = bmp.At(bmp.width - 1, 0);
        int covered = 0, samples = 0;
        std::set<int> colours;
        for (int y = bmp.height / 4; y < bmp.height * 3 / 4; y += 2)
            for (int x = bmp.width / 4; x < bmp.width * 3 / 4; x += 2) {
                const programtest::Rgb p = bmp.At(x, y);
                ++samples;
                if (p.r != ground.r || p.g != ground.g || p.b != ground.b) {
                    ++covered;
                    colours.insert(p.r << 16 | p.g << 8 | p.b);
                }
            }
        EXPECT_GT(covered, samples / 20);
        EXPECT_GT(colours.size(), 50u);
    }
}

} // namespace
