/*
 * Checks the world's drawing through a software renderer that records its calls and primitives
 * instead of showing them. Tests set fields of the world directly, render one frame and search the
 * recorded primitives by type and vertex count. Glow fading and the choice of detail level are
 * tested as plain functions without a world, while the settings and detail-list tests open a Lua
 * state of their own and close it at the end. Where a test renders repeatedly, the record is
 * emptied before each frame, because the searches would otherwise find older primitives.
 */
#include "Vexo/RendSysHelpers.h"
#include <Game/Render/ViewSwitches.h>
#include <Game/Core/Config.h>
#include <Game/Core/Settings.h>
#include <Game/Script/ScriptOutput.h>
#include <Utils/LuaReg.h>
#include <Game/Match/Game.h>
#include <Game/World/GameObject.h>
#include <Game/Render/WorldRenderer.h>
#include <Game/World/World.h>
#include <Vexo/Camera.h>
#include <Vexo/XForm.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

namespace {

TEST(GlowFade, FullWithinAFifteenthAndDarkWithinAQuarterOfASecond)
{
    const float frame = 1.0f / 60.0f;
    float intensity = 0.0f;
    int framesToFull = 0;
    // The cap of 100 frames ends the loop even if the intensity makes no progress. At 60 frames a
    // second a fifteenth is 4 frames, and the check grants one more for rounding up to whole
    // frames.
    while (intensity < 1.0f && framesToFull < 100) {
        intensity = GlowStep(intensity, true, frame);
        ++framesToFull;
    }
    EXPECT_EQ(intensity, 1.0f);
    EXPECT_LE(framesToFull * frame, 1.0f / 15.0f + frame);
    int framesToDark = 0;
    while (intensity > 0.0f && framesToDark < 100) {
        intensity = GlowStep(intensity, false, frame);
        ++framesToDark;
    }
    EXPECT_EQ(intensity, 0.0f);
    // Fading out must take more than 12 frames (0.2 s) and at most 16, which is a quarter of a
    // second plus one frame.
    EXPECT_GT(framesToDark * frame, 0.2f);
    EXPECT_LE(framesToDark * frame, 0.25f + frame);
    // Steps of 10 s overshoot by far, so these results show the clamping at both ends. The
    // optional fourth argument replaces 1 as the upper end.
    EXPECT_EQ(GlowStep(0.0f, false, 10.0f), 0.0f) << "never below 0";
    EXPECT_EQ(GlowStep(0.9f, true, 10.0f), 1.0f) << "never above 1";
    EXPECT_EQ(GlowStep(0.0f, true, 1.0f, 0.4f), 0.4f) << "a partly visible sun glows partly";
}

TEST(LevelOfDetail, DistancesAndLimitsChooseTheTopology)
{
    const std::vector<float> lod = {100.0f, 200.0f};
    struct Case {
        float distance;
        int maxLOD, minLOD, level;
    };
    // With both limits 0 the distance alone decides: 50 is nearer than the first entry and gives
    // -1, 150 gives 0 and 250 gives 1. A maxLOD of 3 lifts the near object from -1 to 1, and a
    // minLOD of 3 holds the far one at 0 instead of 1. The function takes the squared distance,
    // but the list holds plain ones.
    const Case cases[] = {{50, 0, 0, -1}, {150, 0, 0, 0}, {250, 0, 0, 1},
                          {250, 3, 0, 1}, {50, 3, 0, 1},  {250, 0, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GameObjectLodLevel(c.distance * c.distance, lod, 4, c.maxLOD, c.minLOD), c.level)
            << c.distance << " " << c.maxLOD << " " << c.minLOD;
}

// A world drawn through the recording renderer.
class WorldRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = new Game();
        // The camera sits at the origin and looks along +y, as the glow test relies on.
        camera = new CameraVexo(nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        camera->SetViewport(0, 0, 640, 480);
        camera->SetPersp();
    }
    void TearDown() override
    {
        delete camera;
        delete game;
        // The global must not keep pointing at the deleted game when the next test starts.
        game = nullptr;
    }
    xformtest::SoftRenderer renderer;
    // As a member it is constructed before SetUp makes the game and destroyed after TearDown has
    // deleted it.
    World world{-1};
    CameraVexo* camera = nullptr;
};

TEST_F(WorldRenderTest, WithoutAllSixSkyTexturesTheFrameIsClearedAndStatesComeBack)
{
    // Stack depth and lighting are noted first, since a frame that left a pushed state behind
    // would change how the next one is drawn.
    const int stackBefore = renderer.StateStackSize();
    const bool lightingBefore = renderer.GetStateBool(RS_LIGHTING);
    world.Render(camera, ViewSwitches{});
    ASSERT_FALSE(renderer.calls.empty());
    EXPECT_NE(std::find(renderer.calls.begin(), renderer.calls.end(), "Clear(1)"), renderer.calls.end());
    EXPECT_EQ(renderer.StateStackSize(), stackBefore);
    EXPECT_EQ(renderer.GetStateBool(RS_LIGHTING), lightingBefore);
    EXPECT_EQ(renderer.XFormStackTop(), -1);
}

TEST_F(WorldRenderTest, StarDustFadesTowardsTheEdgeOfItsCube)
{
    GameObject ship;
    ship.SetXForm(new HPRXForm(0.0f, 0.0f, 0.0f));
    world.player1 = &ship;
    world.starDustDist = 10;
    world.starDust = 3;
    world.bigDust = 1;
    // With three records and one big, two remain as points. The largest coordinate sets the fade:
    // the second record's 5 of 10 halves 0.7 to 0.35. Its straight-line distance of about 5.48
    // would give roughly 0.32 instead.
    world.starDustRecords = {{{0, 0, 0}, 0}, {{5, -2, 1}, 0}, {{1, 1, 1}, 45}};
    world.Render(camera, ViewSwitches{});
    // The ship is a local object and the world outlives it, so the pointer is cleared as soon as
    // the frame is drawn.
    world.player1 = nullptr;
    auto points = std::find_if(renderer.primitives.begin(), renderer.primitives.end(),
                               [](const auto& p) { return p.type == PRIM_POINTS; });
    ASSERT_NE(points, renderer.primitives.end());
    ASSERT_EQ(points->vertices.size(), 2u) << "the last bigDust records are drawn as shapes";
    EXPECT_FLOAT_EQ(points->vertices[0].colour.r, 0.7f);
    EXPECT_FLOAT_EQ(points->vertices[1].colour.r, 0.35f); // 5 of 10 out: half as bright
    EXPECT_FLOAT_EQ(points->vertices[1].colour.g, 0.25f);
    EXPECT_FALSE(points->lit);
    EXPECT_FALSE(points->textured);
}

TEST_F(WorldRenderTest, StarDustOfAMovingShipIsDrawnAsShortFadingStreaks)
{
    GameObject ship;
    ship.SetXForm(new HPRXForm(0.0f, 0.0f, 0.0f));
    world.player1 = &ship;
    world.starDustDist = 60;
    world.starDust = 2;
    world.bigDust = 0;
    world.starDustRecords = {{{0, 10, 0}, 0}, {{3, -5, 2}, 0}};
    struct Case {
        Point3Vexo velocity;
        float tailY; // how far the streak reaches back along y
    };
    // Slow: the way of a twentieth of a second; fast: capped at a tenth of
    // the dust cube so a streak never crosses the screen.
    const Case cases[] = {{{0, 40, 0}, 2.0f}, {{0, 2000, 0}, 6.0f}};
    for (const Case& c : cases) {
        ship.velMove = c.velocity;
        renderer.primitives.clear();
        world.Render(camera, ViewSwitches{});
        // Two records give two streaks of two vertices each; the count of 4 tells them from other
        // line primitives.
        auto lines = std::find_if(renderer.primitives.begin(), renderer.primitives.end(), [](const auto& p) {
            return p.type == PRIM_LINES && p.vertices.size() == 4;
        });
        ASSERT_NE(lines, renderer.primitives.end()) << c.velocity.y;
        const auto& head = lines->vertices[0];
        const auto& tail = lines->vertices[1];
        EXPECT_FLOAT_EQ(head.pos.y, 10.0f);
        // The slow case moves 40 / 20 = 2, so the tail lies at 12. The fast one would move 100 but
        // is held to 60 / 10 = 6, so it lies at 16.
        EXPECT_NEAR(tail.pos.y - head.pos.y, c.tailY, 1e-4f) << c.velocity.y;
        EXPECT_FLOAT_EQ(head.colour.a, 1.0f);
        EXPECT_FLOAT_EQ(tail.colour.a, 0.0f) << "the streak fades out";
        EXPECT_FLOAT_EQ(tail.colour.r, head.colour.r);
    }
    world.player1 = nullptr;
}

TEST_F(WorldRenderTest, NoStarDustWithoutALocalShip)
{
    // The dust is fully set up and only player1 is left unset, so the missing ship is what
    // suppresses the points.
    world.starDustDist = 10;
    world.starDust = 1;
    world.starDustRecords = {{{1, 1, 1}, 0}};
    world.Render(camera, ViewSwitches{});
    EXPECT_TRUE(std::none_of(renderer.primitives.begin(), renderer.primitives.end(),
                             [](const auto& p) { return p.type == PRIM_POINTS; }));
}

TEST_F(WorldRenderTest, GlowsOutsideTheViewAreNotVisible)
{
    const Point3Vexo eye(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(world.GetGlowIntens(camera, eye, Point3Vexo(0.0f, 50.0f, 0.0f)), 1.0f);
    // 500 sideways against 50 ahead is about 84 degrees off the view axis, well outside the
    // picture. The next check does the same downwards.
    EXPECT_EQ(world.GetGlowIntens(camera, eye, Point3Vexo(500.0f, 50.0f, 0.0f)), 0.0f);
    EXPECT_EQ(world.GetGlowIntens(camera, eye, Point3Vexo(0.0f, 50.0f, -500.0f)), 0.0f);
}

// The drawing takes its switches from the settings' snapshot: a frame reads
// nothing from cfg, and a change shows on the next frame.
TEST_F(WorldRenderTest, FramesDrawTheSnapshotsSwitchesAndReadNoSettings)
{
    lua_State* L = GameOpenLua();
    ASSERT_EQ(LuaDoString(L, "cfg = { dbg_grid = 1 }", "=test"), LUA_OK);
    auto frameHasGrid = [&] {
        renderer.primitives.clear();
        ViewSwitches switches;
        switches.Take(CurrentSettings());
        world.Render(camera, switches);
        // More than 50 vertices tells the grid from smaller line primitives.
        return std::any_of(renderer.primitives.begin(), renderer.primitives.end(),
                           [](const auto& p) { return p.type == PRIM_LINES && p.vertices.size() > 50; });
    };
    EXPECT_TRUE(frameHasGrid());
    // Counted after the first frame, which may still have to read cfg to fill the snapshot.
    const uint64_t reads = CfgValueReads();
    EXPECT_TRUE(frameHasGrid());
    EXPECT_TRUE(frameHasGrid());
    EXPECT_EQ(CfgValueReads(), reads) << "unchanged settings are not read again";
    ASSERT_EQ(LuaDoString(L, "cfg.dbg_grid = 0", "=test"), LUA_OK);
    EXPECT_FALSE(frameHasGrid());
    GameCloseLua();
}

TEST(LevelOfDetail, TheListIsReadOnceAndAgainAfterAModelChange)
{
    lua_State* L = GameOpenLua();
    ASSERT_EQ(LuaDoString(L, "t = { lod = { 100, 200, 0, 400 } }; bare = {}", "=test"), LUA_OK);
    GameObject obj;
    EXPECT_EQ(obj.LodDistances(), nullptr) << "no script table";
    lua_getglobal(L, "t");
    // luaL_ref pops the table and returns the registry reference that the object then holds.
    obj.SetLuaRef(luaL_ref(L, LUA_REGISTRYINDEX));
    ASSERT_NE(obj.LodDistances(), nullptr);
    EXPECT_EQ(*obj.LodDistances(), (std::vector<float>{100.0f, 200.0f})) << "up to the first 0";
    ASSERT_EQ(LuaDoString(L, "t.lod = { 300 }", "=test"), LUA_OK);
    EXPECT_EQ(*obj.LodDistances(), (std::vector<float>{100.0f, 200.0f})) << "kept between frames";
    // Setting a model, even a null one, drops the kept list, so the next call reads the replaced
    // table.
    obj.SetModel(nullptr);
    EXPECT_EQ(*obj.LodDistances(), std::vector<float>{300.0f});
    lua_getglobal(L, "bare");
    obj.SetLuaRef(luaL_ref(L, LUA_REGISTRYINDEX));
    EXPECT_EQ(obj.LodDistances(), nullptr) << "a table without a list";
    // The object lives on past the closing of the state, so it first gives up its reference into
    // it.
    obj.SetLuaRef(-1);
    GameCloseLua();
}

} // namespace
