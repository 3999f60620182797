// Cameras, lights and fonts through the OpenGL renderer in a real window
// (Mesa under Xvfb), and the model viewer run as a program. Pictures are
// read back through the renderer's screenshots.

#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/Primitive.h>
#include <Vexo/RendSys.h>
#include <Vexo/Texture.h>
#include <Vexo/Topology.h>
#include <Vexo/VexoApp.h>
#include <Utils/SDLWindowSystem.h>
#include <Utils/WindowSystem.h>

#include "ProgramHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using programtest::Bmp;
using programtest::Rgb;
using programtest::TempDir;

// The engine's application on an 800 x 600 window with the render system
// started on it.
struct GLFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        InstallSDLWindowSystem();
        app = std::make_unique<VexoApp>();
        app->EntryPoint(0, nullptr);
        window = app->GetWindow();
        ASSERT_TRUE(window && window->IsOpen()) << "no OpenGL window (is a display there?)";
        rs = RenderSystem::instance;
        ASSERT_NE(rs, nullptr);
    }
    void TearDown() override { app.reset(); }

    Bmp Shot()
    {
        const fs::path file = dir.path / "shot.bmp";
        Bmp bmp;
        EXPECT_TRUE(rs->ScreenShot(file.c_str(), window->GetWidth(), window->GetHeight()));
        EXPECT_TRUE(bmp.Load(file));
        return bmp;
    }

    TempDir dir;
    std::unique_ptr<VexoApp> app;
    Window* window = nullptr;
    RenderSystem* rs = nullptr;
};

// ---------------------------------------------------------------------------
// Fonts

// A 128 x 128 glyph texture in the system font's layout: the cell of 'A' is
// solid white, the cell of 'B' white in its left three columns only, every
// other pixel transparent.
Texture* MakeGlyphTexture()
{
    auto* tex = new Texture("glyphs");
    EXPECT_TRUE(tex->New(TEXF_RGB8A8, 128, 128));
    unsigned char* px = tex->GetImage()->Data();
    std::fill(px, px + 128 * 128 * 4, 0);
    auto fillCell = [&](int code, int columns) {
        const int i = code - 32;
        const int cellX = 1 + 8 * (i % 14), cellY = 1 + 15 * (i / 14); // from the top-left
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < columns; ++x) {
                const int row = 127 - (cellY + y); // image rows run bottom-up
                unsigned char* p = px + (row * 128 + cellX + x) * 4;
                p[0] = p[1] = p[2] = p[3] = 255;
            }
    };
    fillCell('A', 7);
    fillCell('B', 3);
    return tex;
}

using FontGL = GLFixture;

TEST_F(FontGL, StringLandsOnTheExpectedPixels)
{
    TextureFont font;
    ASSERT_TRUE(font.Init(MakeGlyphTexture(), 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 0, FILTER_NEAREST));

    CameraVexo cam(window, 0, 0, 0, 0, 0, 0);
    rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0, 0, 0, 1));
    rs->Clear(3);
    cam.SetOrtho();
    rs->ResetViewTransform();
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_DEPTH_TEST, false);
    rs->SetStateBool(RS_CULL_FACE, false);
    rs->SetStateBool(RS_BLENDING, true);
    rs->SetStateBool(RS_TEXTURING0, true);
    rs->Color(AColorVexo(1, 1, 1, 1));
    // 'A', a byte above 127 (no glyph, one empty cell), 'B', then 'A' again.
    font.DrawString("A\xE9"
                    "BA",
                    100, 200);
    const Bmp shot = Shot();
    ASSERT_EQ(shot.width, 800);

    struct Probe {
        int x, y;
        bool lit;
        const char* what;
    } probes[] = {
        {103, 207, true, "middle of the first A"},
        {101, 202, true, "lower-left of the first A"},
        {106, 212, true, "upper-right of the first A"},
        {110, 207, false, "the cell of byte 0xE9"},
        {115, 207, true, "left columns of B"},
        {119, 207, false, "right columns of B"},
        {124, 207, true, "the second A, after three advances"},
        {103, 196, false, "below the string"},
        {103, 217, false, "above the string"},
        {95, 207, false, "left of the string"},
        {131, 207, false, "right of the string"},
    };
    for (const Probe& p : probes) {
        const Rgb c = shot.At(p.x, p.y);
        if (p.lit)
            EXPECT_TRUE(c.r > 200 && c.g > 200 && c.b > 200) << p.what << " at " << p.x << "," << p.y;
        else
            EXPECT_TRUE(c.r < 40 && c.g < 40 && c.b < 40) << p.what << " at " << p.x << "," << p.y;
    }
}

// ---------------------------------------------------------------------------
// Lights

// A 10 x 10 plane at y = 0 facing -y (towards a camera at y < 0), split into
// small quads so that per-vertex lighting shows how the light falls off.
void DrawPlane()
{
    RenderSystem* rs = RenderSystem::instance;
    const int n = 40;
    const float size = 10.0f, step = size / n;
    const float normal[3] = {0, -1, 0};
    rs->BeginDraw(PRIM_QUADS);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float x0 = -5 + i * step, z0 = -5 + j * step;
            // Counter-clockwise seen from the camera: materials cull back faces.
            const float corners[4][3] = {
                {x0, 0, z0}, {x0 + step, 0, z0}, {x0 + step, 0, z0 + step}, {x0, 0, z0 + step}};
            for (const auto& c : corners) {
                rs->Normal3(normal);
                rs->Vertex3(c);
            }
        }
    rs->EndDraw();
}

struct LitScene : GLFixture {
    // Draws the plane seen from (0, -10, 0) with the given light as light 0
    // and returns the picture.
    Bmp Render(const LightVexo* light, XForm* at = nullptr)
    {
        CameraVexo cam(window, 0, -10, 0, 0, 0, 0);
        cam.SetTexturing(0);
        rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0, 0, 0, 1));
        rs->SetStateCol(RS_AMBIENT_LIGHT, AColorVexo(0, 0, 0, 1));
        rs->Clear(3);
        cam.BeginRender();
        MaterialVexo white;
        white.SetDiffuse(AColorVexo(1, 1, 1, 1));
        white.SetAmbient(AColorVexo(0, 0, 0, 1));
        white.SetSpecular(AColorVexo(0, 0, 0, 1));
        rs->SetMaterial(&white, 255, true);
        rs->RenderLight(0, light, at);
        DrawPlane();
        Bmp shot = Shot();
        cam.EndRender();
        rs->RenderLight(0, nullptr, nullptr);
        rs->SetMaterial(nullptr, 255, true);
        return shot;
    }
};

// Screen points of world points on the plane: the camera looks along +y
// with a 60 degree vertical field of view, so at depth 10 one unit is
// 300 / (10 tan 30) = 52 pixels, and world x = -4 lies at 400 - 208.
constexpr int kLeftX = 400 - 208;  // world x = -4
constexpr int kRightX = 400 + 208; // world x = +4
constexpr int kMidY = 300;

TEST_F(LitScene, OmniLightBrightensThePlaneNearItAndTakesItsColour)
{
    // A red light just in front of the plane's left part: the surface right
    // under it faces it, the far side is hit almost edge-on.
    OmniLight light(AColorVexo(1, 0, 0, 1), Point3Vexo(-4, -1, 0));
    const Bmp shot = Render(&light);
    const Rgb nearLight = shot.At(kLeftX, kMidY);
    const Rgb farSide = shot.At(kRightX, kMidY);
    const Rgb centre = shot.At(400, kMidY);
    EXPECT_GT(nearLight.r, 200) << "under the light";
    EXPECT_LT(nearLight.g, 30) << "only the light's colour";
    EXPECT_LT(nearLight.b, 30);
    EXPECT_LT(farSide.r, 60) << "far side, lit at a grazing angle";
    EXPECT_GT(centre.r, farSide.r);
    EXPECT_LT(centre.r, nearLight.r);
    const Rgb outside = shot.At(5, 5);
    EXPECT_LT(outside.r, 10) << "nothing drawn in the corner";
}

TEST_F(LitScene, OmniLightPositionFollowsTheTransformItIsGiven)
{
    // The same light at the origin of a transform that stands at (4, 0, 0):
    // the bright spot moves to the right side.
    OmniLight light(AColorVexo(1, 1, 1, 1), Point3Vexo(0, -1, 0));
    HPRXForm at(4, 0, 0);
    const Bmp shot = Render(&light, &at);
    EXPECT_GT(shot.At(kRightX, kMidY).g, 200);
    EXPECT_LT(shot.At(kLeftX, kMidY).g, 60);
}

TEST_F(LitScene, DisabledLightAndDirectionalLight)
{
    OmniLight off(AColorVexo(1, 1, 1, 1), Point3Vexo(0, -1, 0));
    off.enabled = false;
    const Bmp dark = Render(&off);
    EXPECT_LT(dark.At(400, kMidY).r, 10);

    // A directional light from the camera's side lights the plane evenly.
    LightVexo sun;
    sun.dir = Point4Vexo(0, -1, 0, 0);
    sun.diffuse = AColorVexo(0, 0, 1, 1);
    const Bmp even = Render(&sun);
    const Rgb left = even.At(kLeftX, kMidY), right = even.At(kRightX, kMidY);
    EXPECT_GT(left.b, 200);
    EXPECT_NEAR(left.b, right.b, 3);
    EXPECT_LT(left.r, 10);
}

// ---------------------------------------------------------------------------
// The model viewer

// A cube from -1 to 1 with one normal per face, counter-clockwise outside.
bool WriteCube(const fs::path& file)
{
    struct Face {
        float n[3], r[3], u[3];
    } faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    Model model(file.c_str());
    model.SetNumVerts(24, false, Model::CHANNEL_VERTS | Model::CHANNEL_NORMALS);
    auto* prim = new PrimitiveVexo(PRIM_TRIANGLES, FRONT_CCW, 36);
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            float p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = faces[f].n[k] + corner[c][0] * faces[f].r[k] + corner[c][1] * faces[f].u[k];
            model.SetVert(4 * f + c, p);
            model.SetNormal(4 * f + c, faces[f].n);
        }
        const int tri[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            prim->SetVert(6 * f + i, static_cast<unsigned short>(4 * f + tri[i]));
    }
    auto* topo = new Topology();
    topo->AddPrim(prim);
    topo->SetTopoVerts(24);
    topo->SetUsedVerts(24);
    model.SetBaseTopo(topo);
    return model.Save();
}

using programtest::RunProgram;

std::string ViewerPath()
{
    return programtest::SiblingProgram("vexo-view");
}

TEST(ViewerProgram, WritesAScreenshotOfTheLitModelAndQuits)
{
    const std::string viewer = ViewerPath();
    if (viewer.empty() || !fs::exists(viewer))
        GTEST_SKIP() << "vexo-view is not built next to the tests";
    TempDir dir;
    ASSERT_TRUE(WriteCube(dir.path / "cube.mdl"));

    ASSERT_EQ(RunProgram(dir.path, {viewer, "--screenshot", "shot.bmp", "--frames", "3", "cube.mdl"}), 0);
    Bmp shot;
    ASSERT_TRUE(shot.Load(dir.path / "shot.bmp"));
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    const Rgb corner = shot.At(5, 5);
    const Rgb centre = shot.At(400, 300);
    EXPECT_NEAR(corner.r, 26, 2) << "background";
    EXPECT_NEAR(corner.b, 46, 2) << "background";
    EXPECT_GT(centre.r, 80) << "the lit cube fills the middle";
    EXPECT_GT(centre.g, 80);
    // Without a font texture there is no statistics line.
    const Rgb textArea = shot.At(8, 600 - 10);
    EXPECT_NEAR(textArea.r, 26, 2);
}

TEST(ViewerProgram, DrawsItsStatisticsLineInTheSystemFont)
{
    const std::string viewer = ViewerPath();
    if (viewer.empty() || !fs::exists(viewer))
        GTEST_SKIP() << "vexo-view is not built next to the tests";
    TempDir dir;
    ASSERT_TRUE(WriteCube(dir.path / "cube.mdl"));
    // Every glyph a solid block, so the line shows as a bar of text colour.
    fs::create_directories(dir.path / "Textures");
    {
        std::unique_ptr<Texture> font(new Texture((dir.path / "Textures/SysFont7x14.tex").c_str()));
        ASSERT_TRUE(font->New(TEXF_RGB8A8, 128, 128));
        std::fill(font->GetImage()->Data(), font->GetImage()->Data() + 128 * 128 * 4, 255);
        ASSERT_TRUE(font->Save());
    }
    ASSERT_EQ(RunProgram(dir.path, {viewer, "--screenshot", "shot.bmp", "cube.mdl"}), 0);
    Bmp shot;
    ASSERT_TRUE(shot.Load(dir.path / "shot.bmp"));
    // The line starts 4 pixels in from the top-left corner, 14 pixels high,
    // in a pale yellow.
    const Rgb text = shot.At(8, 600 - 4 - 7);
    EXPECT_GT(text.r, 230);
    EXPECT_GT(text.g, 230);
    EXPECT_LT(text.b, 180);
    EXPECT_GT(text.b, 120);
    const Rgb belowLine = shot.At(8, 600 - 4 - 14 - 6);
    EXPECT_NEAR(belowLine.r, 26, 2) << "background below the line";
}

TEST(ViewerProgram, RefusesBadCommandLinesAndMissingModels)
{
    const std::string viewer = ViewerPath();
    if (viewer.empty() || !fs::exists(viewer))
        GTEST_SKIP() << "vexo-view is not built next to the tests";
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{}, 2},
        {{"--frames", "0", "cube.mdl"}, 2},
        {{"--frames", "3x", "cube.mdl"}, 2},
        {{"--screenshot"}, 2},
        {{"--bogus", "cube.mdl"}, 2},
        {{"a.mdl", "b.mdl"}, 2},
        {{"--lod", "0", "cube.mdl"}, 2},
        {{"--lod", "many", "cube.mdl"}, 2},
        {{"--help"}, 0},
        {{"--screenshot", "missing.bmp", "missing.mdl"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {viewer};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunProgram(dir.path, args), c.code) << (c.args.empty() ? "(no arguments)" : c.args[0]);
    }
    EXPECT_FALSE(fs::exists(dir.path / "missing.bmp")) << "no picture for a model that did not load";
}

TEST(ViewerProgram, MouseDragOrbitsAndEscapeQuits)
{
    const std::string viewer = ViewerPath();
    if (viewer.empty() || !fs::exists(viewer))
        GTEST_SKIP() << "vexo-view is not built next to the tests";
    TempDir dir;
    ASSERT_TRUE(WriteCube(dir.path / "cube.mdl"));
    {
        std::ofstream drag(dir.path / "drag.txt");
        drag << "0 down mouse1\n0 move 225 0\n"; // 225 pixels at 0.4 degrees each
        std::ofstream quit(dir.path / "quit.txt");
        quit << "0 down escape\n";
    }
    // Dragging turns the heading from 30 to 120 degrees: the same picture as
    // starting there, and not the one of the starting view.
    ASSERT_EQ(
        RunProgram(dir.path, {viewer, "--screenshot", "drag.bmp", "--frames", "3", "cube.mdl"}, "drag.txt"),
        0);
    ASSERT_EQ(RunProgram(dir.path, {viewer, "--screenshot", "h120.bmp", "--frames", "3", "--heading", "120",
                                    "cube.mdl"}),
              0);
    ASSERT_EQ(RunProgram(dir.path, {viewer, "--screenshot", "h30.bmp", "--frames", "3", "cube.mdl"}), 0);
    Bmp dragged, turned, start;
    ASSERT_TRUE(dragged.Load(dir.path / "drag.bmp"));
    ASSERT_TRUE(turned.Load(dir.path / "h120.bmp"));
    ASSERT_TRUE(start.Load(dir.path / "h30.bmp"));
    EXPECT_TRUE(dragged.bytes == turned.bytes);
    EXPECT_FALSE(dragged.bytes == start.bytes);

    // Without a frame limit only Escape ends the viewer.
    EXPECT_EQ(RunProgram(dir.path, {viewer, "cube.mdl"}, "quit.txt"), 0);
}

} // namespace
