// The menu and the HUD as the player sees them: the game runs with
// --shot-at, and the picture of a chosen frame is checked at known places.
#include "ProgramHelpers.h"

#include <Game/Ui/MainMenuModel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using programtest::Bmp;
using programtest::Rgb;

constexpr int kWidth = 800, kHeight = 600;

class HudShot : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = programtest::SiblingProgram("zendrak");
        if (program.empty() || !fs::exists(program))
            GTEST_SKIP() << "zendrak is not built next to the tests";
        if (!fs::exists(fs::path(ZENDRAK_BUILT_DATA_DIR) / "Textures" / "Menu_00.tga"))
            GTEST_SKIP() << "the generated data is not built";
    }

    // Runs the game for frame+1 frames, the picture of `frame` read into shot.
    void Run(long frame, std::vector<std::string> extra, const std::string& replay = "")
    {
        std::vector<std::string> args = {program,
                                         "--home",
                                         (dir.path / "home").string(),
                                         "--size",
                                         "800x600",
                                         "--shot-at",
                                         std::to_string(frame),
                                         "shot.bmp",
                                         "--frames",
                                         std::to_string(frame + 1)};
        if (!replay.empty()) {
            std::ofstream(dir.path / "input.txt") << replay;
            args.insert(args.end(), {"--input", (dir.path / "input.txt").string()});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(programtest::RunProgram(dir.path, args), 0) << Output();
        ASSERT_TRUE(shot.Load(dir.path / "shot.bmp")) << Output();
        ASSERT_EQ(shot.width, kWidth);
        ASSERT_EQ(shot.height, kHeight);
    }

    // Pixels of the rectangle (lower-left origin) that pass the test.
    int Count(int x0, int y0, int w, int h, const std::function<bool(const Rgb&)>& test) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(shot.height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(shot.width, x0 + w); ++x)
                n += test(shot.At(x, y)) ? 1 : 0;
        return n;
    }

    std::string Output() const
    {
        std::ifstream in(dir.path / "output.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string program;
    programtest::TempDir dir;
    Bmp shot;
};

bool Bright(const Rgb& p)
{
    return p.r > 150 && p.g > 150 && p.b > 150;
}

bool ValueBlue(const Rgb& p)
{
    return p.b > 200 && p.g > 160 && p.r < 190;
}

bool Yellowish(const Rgb& p)
{
    return p.r > 200 && p.g > 200 && p.b < 170;
}

TEST_F(HudShot, MenuRowsStandAtTheirPlaces)
{
    Run(5, {});
    const MenuLayout l =
        ComputeMenuLayout(kWidth, kHeight, MENUROW_COUNT, MENUROW_ROLE, MainMenuModel().PageShape());
    ASSERT_EQ(l.rows.size(), static_cast<size_t>(MENUROW_COUNT));
    for (int r = 0; r < MENUROW_COUNT; ++r) {
        SCOPED_TRACE(r);
        const MenuRect& row = l.rows[static_cast<size_t>(r)];
        const int x = static_cast<int>(row.x), y = static_cast<int>(row.y), h = static_cast<int>(row.h);
        const int label = static_cast<int>(l.labelWidth);
        // The label in light text in the left column.
        EXPECT_GT(Count(x, y, label, h, Bright), 15);
        // Choice rows show their value in the value colour; start and quit
        // show none.
        const int values = Count(x + label, y, static_cast<int>(row.w) - label, h, ValueBlue);
        if (r <= MENUROW_SHIP)
            EXPECT_GT(values, 15);
        else
            EXPECT_EQ(values, 0);
    }
    // The version in the title band, the page tabs along the bottom.
    EXPECT_GT(Count(static_cast<int>(l.version.x), static_cast<int>(l.version.y),
                    static_cast<int>(l.version.w), static_cast<int>(l.version.h), Bright),
              10);
    const MenuRect& tab = l.tabs[MENUPAGE_CONTROLS];
    EXPECT_GT(Count(static_cast<int>(tab.x), static_cast<int>(tab.y), static_cast<int>(tab.w),
                    static_cast<int>(tab.h), Bright),
              10);
    // The chosen ship (the yellow Wasp) turns in its box: the model is the
    // class's own, whatever the ship's place in the list of classes.
    const MenuRect& ship = l.shipArea;
    EXPECT_GT(Count(static_cast<int>(ship.x), static_cast<int>(ship.y), static_cast<int>(ship.w),
                    static_cast<int>(ship.h), Yellowish),
              50);
}

TEST_F(HudShot, GameHudShowsTheCrosshairInTheTeamColourAndThePanel)
{
    Run(40, {"--single", "Solo", "--set", "player_team=2", "--set", "dbg_status=1"});
    // The crosshair around the centre in Green's colour.
    const int green = Count(kWidth / 2 - 40, kHeight / 2 - 40, 80, 80,
                            [](const Rgb& p) { return p.g > 180 && p.r < 90 && p.b < 90; });
    EXPECT_GT(green, 30);
    EXPECT_EQ(Count(kWidth / 2 - 40, kHeight / 2 - 40, 80, 80,
                    [](const Rgb& p) { return p.r > 180 && p.g < 90 && p.b < 90; }),
              0)
        << "no red: the crosshair takes the ship's team colour";
    // The panel at the bottom centre: its health line and bar (green) and
    // the white text of health, ammunition and kills.
    EXPECT_GT(Count(144, 4, 512, 128, Bright), 100);
    EXPECT_GT(Count(160, 80, 160, 8, [](const Rgb& p) { return p.g > 180 && p.r < 120; }), 300)
        << "a full health bar";
    // The status line in pale yellow below the message lines.
    EXPECT_GT(Count(0, kHeight - 16 * 7 - 8, 500, 16, Yellowish), 100);
}

TEST_F(HudShot, ScoreTableOnF1)
{
    Run(40, {"--single", "Solo"}, "50 down f1\n90 up f1\n");
    // The table's box in the middle, framed and holding lines of text, the
    // local player's row highlighted.
    const int frame = Count(0, 0, kWidth, kHeight, [](const Rgb& p) {
        return p.b > 230 && p.g > 130 && p.g < 170 && p.r > 90 && p.r < 115;
    });
    EXPECT_GT(frame, 300);
    EXPECT_GT(Count(220, 240, 360, 120, Bright), 200);
    EXPECT_GT(Count(220, 240, 360, 120, Yellowish), 50);
}

TEST_F(HudShot, ConsoleWithOutput)
{
    Run(40, {"--single", "Solo"}, "50 down `\n80 up `\n150 text print(4321)\n200 down enter\n230 up enter\n");
    // Console text (pale green) inside the console's area (64 pixels in
    // from every edge).
    const int text = Count(64, 64, kWidth - 128, kHeight - 128, [](const Rgb& p) {
        return p.g > 200 && p.r > 150 && p.r < 235 && p.b > 150 && p.b < 235;
    });
    EXPECT_GT(text, 150);
}

TEST_F(HudShot, PausedBanner)
{
    Run(40, {"--single", "Solo"}, "50 down f4\n80 up f4\n");
    const int y = static_cast<int>(kHeight * 0.68f);
    // "Game paused. Press F4 to continue" centred, in the banner colour.
    EXPECT_GT(Count(kWidth / 2 - 120, y, 240, 14, Yellowish), 150);
}

// The fixture levels of these pictures, over the built data.
std::vector<std::string> FixtureLevel(const char* level, int playerTeam)
{
    return {"--data",   ZENDRAK_UI_FIXTURES,
            "--data",   ZENDRAK_BUILT_DATA_DIR,
            "--single", level,
            "--set",    "player_team=" + std::to_string(playerTeam)};
}

bool TeamGreen(const Rgb& p)
{
    return p.g > 180 && p.r < 90 && p.b < 90;
}

bool FlashRed(const Rgb& p)
{
    return p.r > 100 && p.g < 60 && p.b < 60;
}

// A fight at 300 units: the enemy, held straight ahead and sliding to the
// right, is too small to see; its bracket and its name and distance stand
// in its team's colour (green) round and under the centre, and the lead
// marker (white) stands to the right of it, where its motion takes it
// while a bolt flies, with none to the left.
TEST_F(HudShot, AFightAt300UnitsShowsTheEnemysMarkerAndTheLeadMarker)
{
    Run(60, FixtureLevel("HudFight", 1));
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_GT(Count(cx - 60, cy - 45, 120, 30, TeamGreen), 40) << "the marker's label under the enemy";
    EXPECT_GT(Count(cx - 25, cy - 25, 50, 50, TeamGreen), 20) << "the marker's bracket round the enemy";
    const int leadRight = Count(cx + 25, cy - 15, 150, 30, Bright);
    const int leadLeft = Count(cx - 175, cy - 15, 150, 30, Bright);
    EXPECT_GT(leadRight, 12) << "the lead marker ahead of the enemy's motion";
    EXPECT_EQ(leadLeft, 0) << "no lead marker behind it";
}

// A hostile ship behind and to the left, picked with the target key (T):
// an arrow in its team's colour at the left edge, with its name and
// distance; before the key nothing marks it.
TEST_F(HudShot, ATargetOffScreenGetsAnArrowAtTheEdge)
{
    Run(60, FixtureLevel("HudBehind", 1), "300 down t\n340 up t\n");
    EXPECT_GT(Count(0, kHeight / 2 - 40, 120, 80, TeamGreen), 40)
        << "the arrow and its label at the left edge";
    Run(60, FixtureLevel("HudBehind", 1));
    EXPECT_EQ(Count(0, kHeight / 2 - 40, 120, 80, TeamGreen), 0) << "nothing without a target";
}

// Hits on every server step from the 10th to the 60th from an enemy off
// to the left: the picture of frame 40 has the red flash along the edges,
// strongest on the left, and none in the middle; the picture of frame 150
// (at most 60 frames a second: more than a second after the last hit) has
// none.
TEST_F(HudShot, AHitFlashesTheEdgeTowardsTheAttackerAndIsGoneASecondLater)
{
    Run(40, FixtureLevel("HudHit", 3));
    const int left = Count(0, 150, 20, 300, FlashRed);
    const int right = Count(kWidth - 20, 150, 20, 300, FlashRed);
    EXPECT_GT(left, 3000) << "the flash on the side of the attacker";
    EXPECT_LT(right, left / 4) << "weaker on the other side";
    EXPECT_EQ(Count(kWidth / 2 - 150, kHeight / 2 - 100, 300, 200, FlashRed), 0) << "the centre stays clear";

    Run(150, FixtureLevel("HudHit", 3));
    EXPECT_EQ(Count(0, 150, 20, 300, FlashRed), 0) << "the flash is over";
}

} // namespace
