// Particle squares through the OpenGL renderer in a real window (Mesa under
// Xvfb), read back through a screenshot.

#include <Vexo/Camera.h>
#include <Vexo/ParticleSys.h>
#include <Vexo/RendSys.h>
#include <Vexo/VexoApp.h>
#include <Utils/SDLWindowSystem.h>
#include <Utils/WindowSystem.h>

#include "Vexo/TextureHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A pixel of a 24-bit BMP as the renderer writes it (bottom row first, rows
// padded to four bytes); (x, y) from the lower-left corner. -1 outside.
int Brightness(const std::vector<uint8_t>& bmp, int x, int y)
{
    if (bmp.size() < 54)
        return -1;
    const int width = bmp[18] | bmp[19] << 8;
    const int height = bmp[22] | bmp[23] << 8;
    const size_t row = size_t(3 * width + 3) & ~size_t(3);
    const size_t at = 54 + size_t(y) * row + size_t(x) * 3;
    if (x < 0 || y < 0 || x >= width || y >= height || at + 2 >= bmp.size())
        return -1;
    return (bmp[at] + bmp[at + 1] + bmp[at + 2]) / 3;
}

} // namespace

TEST(ParticleSysGL, SquaresLandWhereTheCameraSeesThem)
{
    texturetest::TempDir dir;
    InstallSDLWindowSystem();
    VexoApp app;
    app.EntryPoint(0, nullptr);
    Window* window = app.GetWindow();
    ASSERT_TRUE(window && window->IsOpen()) << "no OpenGL window (is a display there?)";
    RenderSystem* rs = RenderSystem::instance;
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(window->GetWidth(), 800);
    ASSERT_EQ(window->GetHeight(), 600);

    // The camera looks along +y with a vertical field of view of 60 degrees:
    // at depth 10 one unit is 300 / (10 tan 30) = 52 pixels.
    CameraVexo cam(window, 0, 0, 0, 0, 0, 0);
    cam.SetLighting(0);
    cam.SetTexturing(0);
    rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0, 0, 0, 1));
    rs->Clear(3);
    cam.BeginRender();
    rs->SetStateBool(RS_CULL_FACE, false);
    rs->Color(AColorVexo(1, 1, 1, 1));

    // A square of size 2 straight ahead, and one turned 45 degrees (a
    // diamond) four units to the right.
    ParticleSysVexo p;
    p.SetPosUsage(PSYSU_VALUE);
    p.SetRotUsage(PSYSU_VALUE);
    p.SetNumParticles(2, true);
    p.SetSize(2.0f);
    p.SetPos(0, Point3Vexo(0, 10, 0));
    p.SetPos(1, Point3Vexo(4, 10, 0));
    p.SetRot(1, 45.0f);
    p.Render(nullptr, &cam, nullptr, nullptr, nullptr, 0);

    const std::string file = dir.File("particles.bmp");
    ASSERT_TRUE(rs->ScreenShot(file.c_str(), 800, 600));
    cam.EndRender();
    EXPECT_EQ(cam.GetStats().particles, 2);
    const std::vector<uint8_t> shot = texturetest::ReadFile(file);

    struct Probe {
        int x, y;
        bool lit;
        const char* what;
    } probes[] = {
        {400, 300, true, "centre of the square"},
        {440, 340, true, "near the square's upper-right corner"},
        {360, 262, true, "near the square's lower-left corner"},
        {462, 300, false, "right of the square"},
        {400, 238, false, "below the square"},
        {608, 300, true, "centre of the diamond"},
        {672, 300, true, "the diamond's right tip"},
        {608, 236, true, "the diamond's bottom tip"},
        {653, 345, false, "where an unturned square's corner would be"},
        {5, 5, false, "the corner of the window"},
    };
    for (const Probe& pr : probes) {
        const int b = Brightness(shot, pr.x, pr.y);
        ASSERT_GE(b, 0) << pr.what;
        if (pr.lit)
            EXPECT_GT(b, 200) << pr.what << " at " << pr.x << "," << pr.y;
        else
            EXPECT_LT(b, 40) << pr.what << " at " << pr.x << "," << pr.y;
    }
}
