// Which texture a model is drawn with, through the OpenGL renderer in a real
// window (Mesa under Xvfb): the texture its caller gives, its material's own
// texture, or none.

#include <Vexo/Camera.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/RendSys.h>
#include <Vexo/Texture.h>
#include <Vexo/VexoApp.h>
#include <Vexo/XForm.h>
#include <Utils/SDLWindowSystem.h>
#include <Utils/WindowSystem.h>

#include "Vexo/TextureHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct RGB {
    int r, g, b;
    bool operator==(const RGB&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RGB& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const RGB kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// A 2 x 2 texture of one colour, so that filtering cannot change it.
void Fill(Texture& t, const RGB& c)
{
    ASSERT_TRUE(t.New(TEXF_RGB8, 2, 2));
    unsigned char* p = t.GetImage()->Data();
    for (int i = 0; i < 4; ++i) {
        p[3 * i] = static_cast<unsigned char>(c.r);
        p[3 * i + 1] = static_cast<unsigned char>(c.g);
        p[3 * i + 2] = static_cast<unsigned char>(c.b);
    }
    t.SetFilter(FILTER_NEAREST, FILTER_NEAREST);
}

// The centre pixel of a 24-bit BMP as the renderer writes it.
RGB Centre(const std::vector<uint8_t>& bmp)
{
    if (bmp.size() < 54)
        return {-1, -1, -1};
    const int width = bmp[18] | bmp[19] << 8;
    const int height = bmp[22] | bmp[23] << 8;
    const size_t row = size_t(3 * width + 3) & ~size_t(3);
    const size_t at = 54 + size_t(height / 2) * row + size_t(width / 2) * 3;
    if (at + 2 >= bmp.size())
        return {-1, -1, -1};
    return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

class ModelTextureGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSDLWindowSystem();
        app.EntryPoint(0, nullptr);
        Window* window = app.GetWindow();
        ASSERT_TRUE(window && window->IsOpen()) << "no OpenGL window (is a display there?)";
        rs = RenderSystem::instance;
        ASSERT_NE(rs, nullptr);
        camera = std::make_unique<CameraVexo>(window, 0, 0, 0, 0, 0, 0);
        camera->SetLighting(0);
        camera->SetTexturing(1);

        // A square facing the camera with every texture coordinate in the
        // middle of the texture: it shows the bound texture's colour, or the
        // plain colour when nothing is bound.
        quad.MakeQuad();
        quad.SetNumVerts(quad.NumVerts(), true, Model::CHANNEL_VERTS | Model::CHANNEL_TEX0);
        const float uv[2] = {0.5f, 0.5f};
        for (int i = 0; i < quad.NumVerts(); ++i)
            quad.SetTexCoord(0, i, uv);

        Fill(given, kRed);
        ASSERT_TRUE(given.Setup());
        Fill(stale, kBlack);
        ASSERT_TRUE(stale.Setup());

        // A material whose own texture is a blue image file.
        texturetest::TgaFile tga;
        tga.width = tga.height = 2;
        for (int i = 0; i < 4; ++i)
            tga.pixels.insert(tga.pixels.end(), {255, 0, 0}); // BGR
        dir.Write("blue.tga", texturetest::BuildTga(tga));
        ownTextured.SetTexLib(nullptr);
        ownTextured.SetTexFileName(dir.At("blue.tga"));
    }

    // Draws the square through Model::Render ten units ahead, after binding a
    // stale texture the way an earlier object would leave it, and returns the
    // colour it shows.
    RGB Draw(const Texture* texture, MaterialVexo* material)
    {
        rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0, 0.5f, 0, 1));
        rs->Clear(3);
        camera->BeginRender();
        rs->SetStateBool(RS_CULL_FACE, false);
        rs->Color(AColorVexo(1, 1, 1, 1));
        rs->SetTexture(&stale, 0, nullptr);
        HPRXForm at(0, 10, 0);
        quad.Render(camera.get(), nullptr, &at, texture, material);
        rs->SetStateBool(RS_CULL_FACE, false);
        const std::string file = dir.File("model.bmp");
        const bool shot = rs->ScreenShot(file.c_str(), 800, 600);
        camera->EndRender();
        return shot ? Centre(texturetest::ReadFile(file)) : RGB{-1, -1, -1};
    }

    texturetest::TempDir dir;
    VexoApp app;
    RenderSystem* rs = nullptr;
    std::unique_ptr<CameraVexo> camera;
    Model quad;
    Texture given{Str("given")};
    Texture stale{Str("stale")};
    MaterialVexo plain{Str("plain")};
    MaterialVexo ownTextured{Str("own")};
};

} // namespace

TEST_F(ModelTextureGL, GivenTextureDressesAPlainMaterialAndOwnTexturesWin)
{
    struct Case {
        const char* what;
        bool withTexture;
        bool ownMaterial;
        RGB shows;
    };
    const Case cases[] = {
        {"plain material, no texture", false, false, kWhite},
        {"plain material, a given texture", true, false, kRed},
        {"textured material, no texture", false, true, kBlue},
        {"textured material, a given texture", true, true, kBlue},
    };
    // Twice over: the second round draws with the materials already known
    // to the renderer and their textures already loaded.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (round ? " (again)" : ""));
            EXPECT_EQ(Draw(c.withTexture ? &given : nullptr, c.ownMaterial ? &ownTextured : &plain), c.shows);
        }
    }
}
