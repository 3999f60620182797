// The OpenGL renderer on a real context (Mesa's software renderer under
// Xvfb): states read back from OpenGL, textures, the axis conversion, lights,
// transforms, batches, screenshots and the driver report.

#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/OpenGL.h>
#include <Vexo/PointChannel.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/VexoApp.h>
#include <Vexo/XForm.h>
#include <Utils/Application.h>
#include <Utils/Log.h>
#include <Utils/SDLWindowSystem.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef GL_ACTIVE_TEXTURE_ARB
// The system gl.h may stop at an older OpenGL level without the multitexture names, so these three
// are supplied only when absent.
#define GL_ACTIVE_TEXTURE_ARB 0x84E0
#endif
#ifndef GL_TEXTURE0_ARB
// Texture units are numbered upwards from this value, so unit i is GL_TEXTURE0_ARB + i; the tests
// build the names of units 1 and 2 that way.
#define GL_TEXTURE0_ARB 0x84C0
#endif
#ifndef GL_CLIENT_ACTIVE_TEXTURE_ARB
#define GL_CLIENT_ACTIVE_TEXTURE_ARB 0x84E1
#endif

namespace {

namespace fs = std::filesystem;

// The entry points the tests inspect OpenGL with, independent of the
// renderer's own table.
struct Probe {
    // These pointers stay null until Load() has run, which SetUp() does once the window is open.
    // Reading through them shows what OpenGL really holds, not what the renderer remembers having
    // set.
    void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    GLboolean (*IsEnabled)(GLenum) = nullptr;
    void (*GetIntegerv)(GLenum, GLint*) = nullptr;
    void (*GetFloatv)(GLenum, GLfloat*) = nullptr;
    void (*GetBooleanv)(GLenum, GLboolean*) = nullptr;
    void (*GetMaterialfv)(GLenum, GLenum, GLfloat*) = nullptr;
    void (*Materialfv)(GLenum, GLenum, const GLfloat*) = nullptr;
    void (*ActiveTextureARB)(GLenum) = nullptr;
    void (*PixelStorei)(GLenum, GLint) = nullptr;
    void (*Finish)() = nullptr;
    GLenum (*GetError)() = nullptr;

    // The function type is deduced from the member passed in, so the cast always matches the
    // member's declared signature. Nothing checks that the signature fits the named function, so a
    // new entry needs both to be right.
    template <class Fn> static void Get(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(SDLOpenGLWindow::GetProcAddress(name));
    }
    bool Load()
    {
        Get(ReadPixels, "glReadPixels");
        Get(IsEnabled, "glIsEnabled");
        Get(GetIntegerv, "glGetIntegerv");
        Get(GetFloatv, "glGetFloatv");
        Get(GetBooleanv, "glGetBooleanv");
        Get(GetMaterialfv, "glGetMaterialfv");
        Get(Materialfv, "glMaterialfv");
        Get(ActiveTextureARB, "glActiveTextureARB");
        Get(PixelStorei, "glPixelStorei");
        Get(Finish, "glFinish");
        Get(GetError, "glGetError");
        // One missing entry makes the whole load fail, so SetUp() stops there and no test calls
        // through a null pointer.
        return ReadPixels && IsEnabled && GetIntegerv && GetFloatv && GetBooleanv && GetMaterialfv &&
               Materialfv && ActiveTextureARB && PixelStorei && Finish && GetError;
    }
    GLint Int(GLenum e) const
    {
        // glGetIntegerv writes as many values as the name has: GL_POLYGON_MODE gives two, for
        // front and back faces. Four slots hold what the tests ask for, and only the first is
        // returned.
        GLint v[4] = {};
        GetIntegerv(e, v);
        return v[0];
    }
};

// The channels are ints, not bytes, so that Near() can subtract them and get a negative difference
// instead of a wrapped one.
struct RGB {
    int r, g, b;
};

::testing::AssertionResult Near(const RGB& got, const RGB& want, int tolerance = 6)
{
    // The tolerance is per channel and inclusive. With the default of 6, pure black passes as the
    // clear colour (0, 1, 0); checks that must tell those two apart pass 0 instead.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b
                                         << ") wanted (" << want.r << ", " << want.g << ", " << want.b << ")";
}

// The window is square, so its centre is pixel 32 and the middles of its four quadrants lie at 16
// and 48, the positions probed in many tests.
constexpr int kSize = 64;
const RGB kClearRGB = {0, 1, 0}; // the starting clear colour, one step of green

// Each test gets its own window, OpenGL context, renderer and log folder, so states, bound
// textures and log lines do not carry over from one test to the next.
class RendererGL : public ::testing::Test {
protected:
    // The order matters: the log is opened first so that it catches start-up messages, and both
    // the probe and the renderer need the context of an open window. When an ASSERT fails here,
    // googletest skips the test body but still runs TearDown().
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zendrak-rendgl-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        SetLogFile((dir + "/test.log").c_str());

        InstallSDLWindowSystem();
        WindowSystem::Create(&app, MakeClassID("WIN", 2));
        ASSERT_NE(WindowSystem::instance.get(), nullptr) << "needs a display (run under xvfb-run)";
        app.SetWindow(WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, kSize, kSize, 0,
                                                         0x21, -1, -1));
        window = app.GetWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->Open(false), WINERR_NONE);
        ASSERT_TRUE(probe.Load());

        rs = new OpenGLRenderer();
        // The textures' own Setup() takes no renderer, yet the tests find the result in rs, so the
        // shared instance has to point at this renderer before a test body runs.
        RenderSystem::instance = rs;
        ASSERT_TRUE(rs->Init(window));
        rs->SetViewport(0, 0, kSize, kSize);
    }
    void TearDown() override
    {
        // The renderer goes before the window because deleting its OpenGL objects needs the
        // context, which closes with the window. A test that deleted rs itself has set it to null,
        // and deleting null does nothing.
        delete rs;
        rs = nullptr;
        app.SetWindow(nullptr);
        WindowSystem::instance = nullptr;
        // The log is closed before its folder is removed. The error_code form of remove_all
        // reports failure without throwing, so a leftover folder cannot fail a test.
        SetLogFile(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Coordinates count from the lower-left corner. glReadPixels finishes the drawing issued
    // before it and reads the frame being drawn, so no buffer swap is needed first.
    RGB Pixel(int x, int y) const
    {
        unsigned char p[4] = {};
        probe.PixelStorei(GL_PACK_ALIGNMENT, 1);
        probe.ReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    // The file is read afresh on each call, so the text covers everything logged since SetUp(),
    // including lines from the renderer's start.
    std::string LogText() const
    {
        std::ifstream in(dir + "/test.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A unit-frustum perspective looking along engine +y (90 degrees wide),
    // model transform at the axis conversion, nothing culled or lit.
    void Perspective()
    {
        // The near plane is at distance 1 and reaches from -1 to 1, so an engine point (x, y, z)
        // lands at pixel 32 + 32x/y across and 32 + 32z/y up. For example (5, 10, 0) lands at (48,
        // 32).
        rs->SetPerspProjection(-1, 1, -1, 1, 1, 100);
        rs->ResetModelTransform();
        rs->SetStateBool(RS_CULL_FACE, false);
        rs->Clear(3);
    }
    // A square in the engine's x-z plane at (x, y, z), facing the viewer.
    void EngineSquare(float x, float y, float z, float half, const AColorVexo& colour)
    {
        // The colour is set before the corners because a vertex takes the colour current when it
        // is issued. At depth 10 a half size of 2 covers 32 * 2 / 10 = 6.4 pixels to each side of
        // the centre.
        rs->Color(colour);
        rs->BeginDraw(PRIM_QUADS);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const float v[3] = {x + c[0] * half, y, z + c[1] * half};
            rs->Vertex3(v);
        }
        rs->EndDraw();
    }
    // Window pixels 0..63 in both directions, identity model-view.
    void Flat()
    {
        // One unit is one pixel here. Culling is left as it stands, on after Init(), so what is
        // drawn flat has to wind counter-clockwise to be seen.
        rs->SetOrtoProjection(kSize, kSize, -1, 1);
        rs->ResetViewTransform();
        rs->Clear(3);
    }
    // The corners run counter-clockwise from the lower left, so the quad counts as front-facing.
    // All of it lies at one depth: to draw a second quad over the first, clear the depth buffer or
    // turn the depth test off.
    void ScreenQuad(float x0, float y0, float x1, float y1, bool textured = false)
    {
        rs->BeginDraw(PRIM_QUADS);
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            // The texture coordinate has to come before its vertex, since OpenGL takes the current
            // one when the vertex is issued; the other order would shift the coordinates by one
            // corner.
            if (textured)
                rs->TexCoord2(uv[i]);
            rs->Vertex2(corners[i]);
        }
        rs->EndDraw();
    }

    Application app;
    Window* window = nullptr;
    // The fixture owns the renderer, while the window is handed to app and only borrowed here. A
    // test that deletes rs must also null it, or TearDown() deletes it a second time.
    OpenGLRenderer* rs = nullptr;
    Probe probe;
    std::string dir;
};

// A 2x2 texture: red, green at the bottom; blue, white at the top.
void MakeQuadrantTexture(Texture& t)
{
    // Two rows of two three-byte texels make 12 bytes with no padding between rows; the size check
    // guards the copy against an image that is laid out differently.
    ASSERT_TRUE(t.New(TEXF_RGB8, 2, 2));
    const unsigned char texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    ASSERT_EQ(t.GetImage()->Size(), 12);
    std::copy(texels, texels + 12, t.GetImage()->Data());
    // Nearest filtering keeps each quadrant one flat colour. With linear filtering the probed
    // pixels would be blends of neighbouring texels and the exact colours would not hold.
    t.SetFilter(FILTER_NEAREST, FILTER_NEAREST);
    t.SetTile(false, false);
}

// Only the top byte is widened before its shift: a byte of 128 or more shifted by 24 would not fit
// a signed int. Nothing checks the range, so callers test the size of the buffer first.
uint32_t LE32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t LE16(const std::vector<unsigned char>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

} // namespace

TEST_F(RendererGL, InitLeavesOpenGLInTheStartingStates)
{
    // Some states are held back until a draw, so they are pushed out here before OpenGL is asked.
    // Without this the queries could still see the values from before.
    rs->ApplyStates();
    EXPECT_TRUE(probe.IsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(probe.IsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(probe.IsEnabled(GL_LIGHTING));
    EXPECT_FALSE(probe.IsEnabled(GL_BLEND));
    EXPECT_FALSE(probe.IsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(probe.IsEnabled(GL_FOG));
    EXPECT_TRUE(probe.IsEnabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(probe.Int(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(probe.Int(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(probe.Int(GL_POLYGON_MODE), GL_FILL);
    EXPECT_EQ(probe.Int(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(probe.Int(GL_FOG_MODE), GL_EXP2);
    EXPECT_EQ(probe.Int(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(probe.Int(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(probe.Int(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
    GLfloat v[4] = {};
    probe.GetFloatv(GL_COLOR_CLEAR_VALUE, v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    // A colour step is 1/255, about 0.0039, so this separates the starting clear colour from
    // black, which would read 0.
    EXPECT_NEAR(v[1], 1.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    probe.GetFloatv(GL_FOG_START, v);
    EXPECT_FLOAT_EQ(v[0], 800.0f);
    probe.GetFloatv(GL_FOG_END, v);
    EXPECT_FLOAT_EQ(v[0], 1000.0f);
    probe.GetFloatv(GL_POINT_SIZE, v);
    EXPECT_FLOAT_EQ(v[0], 2.0f);
    EXPECT_EQ(rs->GetStateInt(RS_ACTIVE_TEXTURE), 0);
    EXPECT_FALSE(rs->GetDetailTexturing());
    EXPECT_TRUE(rs->UseRendBatches());
    EXPECT_GT(rs->GetMaxLights(), 0);
    EXPECT_GT(rs->GetMaxModelViewDepth(), 0);
    // glGetError keeps an error until it is asked for, so one check at the end of a test covers
    // the OpenGL calls made before it.
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));

    // The clear colour really is one step of green.
    rs->Clear(1);
    // The tolerance of 0 is what makes this a test of the green step: with the default of 6 a
    // black clear would pass as well.
    EXPECT_TRUE(Near(Pixel(10, 10), kClearRGB, 0));

    // Depth writes start on, and a pushed and popped state brings them back on.
    EXPECT_TRUE(rs->GetStateBool(RS_DEPTH_WRITE));
    // PushState() saves the value of one state, here true. The change to false is then undone by
    // the pop, and ApplyStates() has to carry the restored value to OpenGL.
    rs->PushState(RS_DEPTH_WRITE);
    rs->SetStateBool(RS_DEPTH_WRITE, false);
    rs->PopStates(1);
    rs->ApplyStates();
    // The mask starts at the opposite of the wanted value, so a query that wrote nothing would
    // fail the check.
    GLboolean mask = GL_FALSE;
    probe.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
}

TEST_F(RendererGL, EveryStateReachesOpenGL)
{
    // Each row sets one state and names the one OpenGL query that must show it. `want` is compared
    // as on or off when `enabled` is true, and as an exact value otherwise.
    struct Case {
        RenderStateID id;
        int value;    // bools as 0/1
        GLenum query; // glIsEnabled capability, or a glGetIntegerv name
        bool enabled; // the query is glIsEnabled
        GLint want;   // for glGetIntegerv
    };
    // The rows run in order on one renderer, and settings carry over. Setting the source factor
    // last still expects GL_ZERO for the destination, which only the row before it set. The
    // texturing row comes before the unit is switched, because GL_TEXTURE_2D is read for the
    // active unit, and the last row returns to unit 0.
    const Case cases[] = {
        {RS_DEPTH_TEST, 0, GL_DEPTH_TEST, true, 0},
        {RS_DEPTH_TEST, 1, GL_DEPTH_TEST, true, 1},
        {RS_CULL_FACE, 0, GL_CULL_FACE, true, 0},
        {RS_LIGHTING, 1, GL_LIGHTING, true, 1},
        {RS_BLENDING, 1, GL_BLEND, true, 1},
        {RS_LINE_SMOOTH, 1, GL_LINE_SMOOTH, true, 1},
        {RS_FOG, 1, GL_FOG, true, 1},
        {RS_TEXTURING0, 1, GL_TEXTURE_2D, true, 1},
        {RS_FRONT_CCW, 0, GL_FRONT_FACE, false, GL_CW},
        {RS_FRONT_CCW, 1, GL_FRONT_FACE, false, GL_CCW},
        {RS_POLYGON_MODE, 0, GL_POLYGON_MODE, false, GL_POINT},
        {RS_POLYGON_MODE, 1, GL_POLYGON_MODE, false, GL_LINE},
        {RS_SHADE_MODEL, 0, GL_SHADE_MODEL, false, GL_FLAT},
        {RS_SHADE_MODEL, 2, GL_SHADE_MODEL, false, GL_SMOOTH},
        {RS_FOG_MODE, 0, GL_FOG_MODE, false, GL_LINEAR},
        {RS_FOG_MODE, 1, GL_FOG_MODE, false, GL_EXP},
        {RS_SRC_BLEND, 1, GL_BLEND_SRC, false, GL_ONE},
        {RS_DEST_BLEND, 0, GL_BLEND_DST, false, GL_ZERO},
        {RS_SRC_BLEND, 0, GL_BLEND_DST, false, GL_ZERO}, // the other factor is kept
        {RS_ACTIVE_TEXTURE, 2, GL_ACTIVE_TEXTURE_ARB, false, GL_TEXTURE0_ARB + 2},
        {RS_ACTIVE_TEXTURE, 0, GL_ACTIVE_TEXTURE_ARB, false, GL_TEXTURE0_ARB},
    };
    ASSERT_TRUE(rs->HasMultiTexture());
    for (const Case& c : cases) {
        // The split relies on the on/off states having ids up to RS_TEXTURING3. A bool state with
        // a higher id would be sent to the integer setter here.
        if (c.id <= RS_TEXTURING3)
            rs->SetStateBool(c.id, c.value != 0);
        else
            rs->SetStateInt(c.id, c.value);
        rs->ApplyStates();
        if (c.enabled)
            EXPECT_EQ(probe.IsEnabled(c.query) != 0, c.want != 0)
                << RenderSystem::StateLabel(c.id) << " " << c.value;
        else
            EXPECT_EQ(probe.Int(c.query), c.want) << RenderSystem::StateLabel(c.id) << " " << c.value;
    }

    // The depth mask is neither a glIsEnabled capability nor read as an integer here, so it is
    // checked outside the table. It starts at GL_TRUE so that an unanswered query fails.
    GLboolean mask = GL_TRUE;
    rs->SetStateBool(RS_DEPTH_WRITE, false);
    rs->ApplyStates();
    probe.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);

    GLfloat v[4] = {};
    // No ApplyStates() follows: the clear colour and the ambient light are expected in OpenGL as
    // soon as they are set.
    rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0.25f, 0.5f, 0.75f, 1));
    probe.GetFloatv(GL_COLOR_CLEAR_VALUE, v);
    EXPECT_FLOAT_EQ(v[2], 0.75f);
    rs->SetStateCol(RS_AMBIENT_LIGHT, AColorVexo(0.5f, 0.25f, 0.125f, 1));
    probe.GetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_FLOAT_EQ(v[2], 0.125f);

    // Texturing on another unit switches that unit and comes back.
    rs->SetStateBool(RS_TEXTURING1, true);
    EXPECT_EQ(probe.Int(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    // Whether GL_TEXTURE_2D is on is kept per unit, so unit 1 has to be active to be asked. The
    // unit is switched behind the renderer and must be put back, because the renderer still takes
    // unit 0 to be the active one.
    probe.ActiveTextureARB(GL_TEXTURE0_ARB + 1);
    EXPECT_TRUE(probe.IsEnabled(GL_TEXTURE_2D));
    probe.ActiveTextureARB(GL_TEXTURE0_ARB);

    // Stepped polygon modes reach OpenGL as stepped.
    rs->SetStateInt(RS_POLYGON_MODE, 2);
    // The value -1 asks for the next mode instead of naming one. From 2 (filled) it wraps to 0
    // (points), then goes to 1 (lines) and back to 2.
    const GLint stepped[3] = {GL_POINT, GL_LINE, GL_FILL};
    for (GLint want : stepped) {
        rs->SetStateInt(RS_POLYGON_MODE, -1);
        EXPECT_EQ(probe.Int(GL_POLYGON_MODE), want);
    }
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, PoppedStatesAreAppliedAgain)
{
    // The last state pushed is the first restored. The first pop brings back only the polygon mode
    // and leaves lighting on; the second brings back lighting.
    rs->PushState(RS_LIGHTING);
    rs->PushState(RS_POLYGON_MODE);
    rs->SetStateBool(RS_LIGHTING, true);
    rs->SetStateInt(RS_POLYGON_MODE, 0);
    rs->ApplyStates();
    ASSERT_TRUE(probe.IsEnabled(GL_LIGHTING));
    rs->PopStates(1);
    rs->ApplyStates();
    EXPECT_EQ(probe.Int(GL_POLYGON_MODE), GL_FILL);
    EXPECT_TRUE(probe.IsEnabled(GL_LIGHTING));
    rs->PopStates(1);
    rs->ApplyStates();
    EXPECT_FALSE(probe.IsEnabled(GL_LIGHTING));
    // The renderer's own copy is checked as well as OpenGL's: if only one of them were restored, a
    // later change could be skipped as already made.
    EXPECT_FALSE(rs->GetStateBool(RS_LIGHTING));
    EXPECT_EQ(rs->StateStackSize(), 0);
    // More pops than pushes stop at the empty stack.
    rs->PopStates(3);
    rs->ApplyStates();
    EXPECT_FALSE(probe.IsEnabled(GL_LIGHTING));
}

// The draw switches reach the driver by the next draw: the last value set
// counts, and a replayed batch that switched one behind the renderer's back
// does not leave it switched for the draws after it.
TEST_F(RendererGL, DrawsSeeTheLastStatesSetEvenAfterABatch)
{
    Texture t("quadrants");
    MakeQuadrantTexture(t);
    ASSERT_TRUE(t.Setup());
    Flat();
    rs->SetStateBool(RS_DEPTH_TEST, false); // each quad over the last
    rs->SetStateBool(RS_TEXTURING0, true);
    ASSERT_TRUE(rs->SetTexture(&t, 0, nullptr));
    rs->Color(AColorVexo::white);
    const RGB white{255, 255, 255}, red{255, 0, 0};

    // The texel under pixel (16, 16) is red and the colour is white, so white there means the quad
    // was drawn untextured and red means textured. No draw comes between the three calls, so only
    // the last of them may count.
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->SetStateBool(RS_TEXTURING0, true);
    rs->SetStateBool(RS_TEXTURING0, false);
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    EXPECT_TRUE(Near(Pixel(16, 16), white)) << "set on and off again: drawn untextured";
    rs->SetStateBool(RS_TEXTURING0, true);
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    EXPECT_TRUE(Near(Pixel(16, 16), red));

    // A batch that turns texturing on, replayed while it is meant to be off.
    RendBatchID batch = 0;
    // While recording, the switch to texturing goes into the batch and not to the screen. The
    // states around it are set explicitly so that the renderer wants texturing off when the batch
    // is replayed.
    ASSERT_TRUE(rs->CreateRendBatch(batch));
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->StartRendBatch(batch);
    rs->SetStateBool(RS_TEXTURING0, true);
    rs->EndRendBatch();
    rs->SetStateBool(RS_TEXTURING0, false);
    // This draw brings the "off" to OpenGL before the replay. Afterwards the wanted value and the
    // last one sent are both off, so comparing those two alone would skip the switch; the replay
    // has to make the renderer send its states again.
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    rs->ExecuteRendBatch(batch);
    EXPECT_TRUE(probe.IsEnabled(GL_TEXTURE_2D)) << "the replay switched it on";
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    EXPECT_TRUE(Near(Pixel(16, 16), white)) << "the draw after the replay is untextured again";
    rs->FreeRendBatch(batch);
}

TEST_F(RendererGL, TexturedQuadShowsEachTexel)
{
    Texture t("quadrants");
    MakeQuadrantTexture(t);
    ASSERT_TRUE(t.Setup());
    EXPECT_NE(t.GetTextureID(), 0u);
    // Setup() leaves the texture bound to unit 0 both in the renderer's record and, as the upload
    // needs, in OpenGL.
    EXPECT_EQ(rs->GetBoundTexture(0), &t);

    Flat();
    rs->SetStateBool(RS_TEXTURING0, true);
    ASSERT_TRUE(rs->SetTexture(&t, 0, nullptr));
    EXPECT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), GLint(t.GetTextureID()));
    rs->Color(AColorVexo::white);
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    // Pixel 16 lies about a quarter of the way across, below 0.5, and pixel 48 about three
    // quarters, so the four probes fall in the four texels. The bottom row of the image appears at
    // the bottom of the window.
    EXPECT_TRUE(Near(Pixel(16, 16), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(48, 16), {0, 255, 0}));
    EXPECT_TRUE(Near(Pixel(16, 48), {0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(48, 48), {255, 255, 255}));

    // The colour modulates the texture.
    rs->Color(AColorVexo(0.5f, 0.5f, 0.5f, 1));
    // The new quad lies at the same depth as the old one. Clearing depth along with colour keeps
    // the result from depending on how equal depths compare.
    rs->Clear(3);
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    // The white texel times 0.5 is 127.5 of 255, and the tolerance takes either rounding.
    EXPECT_TRUE(Near(Pixel(48, 48), {128, 128, 128}));

    // A texture matrix mirrors u.
    Matrix mirror;
    // Elements 0 and 12 scale and shift u, so u becomes 1 - u. Pixel (16, 16), at about 0.26, then
    // samples about 0.74 and shows the green texel instead of the red one.
    mirror.SetIdentity();
    mirror.m[0] = -1;
    mirror.m[12] = 1;
    rs->SetTexture(&t, 0, &mirror);
    EXPECT_TRUE(rs->IsTextureMatrixLoaded(0));
    rs->Color(AColorVexo::white);
    rs->Clear(3);
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    EXPECT_TRUE(Near(Pixel(16, 16), {0, 255, 0}));
    // Bound again without one, the identity comes back.
    rs->SetTexture(&t, 0, nullptr);
    EXPECT_FALSE(rs->IsTextureMatrixLoaded(0));
    rs->Clear(3);
    ScreenQuad(0, 0, kSize - 1, kSize - 1, true);
    EXPECT_TRUE(Near(Pixel(16, 16), {255, 0, 0}));

    ASSERT_TRUE(t.Unsetup());
    EXPECT_EQ(t.GetTextureID(), 0u);
    // A unit must not go on naming a texture that has been given back: both the renderer's record
    // and OpenGL's binding are cleared.
    EXPECT_EQ(rs->GetBoundTexture(0), nullptr);
    EXPECT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, TexturedArrayDrawsInOneCallWhateverArraysAModelLeftOn)
{
    Texture t("quadrants");
    MakeQuadrantTexture(t);
    ASSERT_TRUE(t.Setup());
    Flat();
    rs->SetStateBool(RS_TEXTURING0, true);
    ASSERT_TRUE(rs->SetTexture(&t, 0, nullptr));
    // A model's one-point colour and normal arrays, still switched on: read
    // for the array's six vertices they would tint the quad (and run past
    // their end).
    PointChannel blue(1, 4), normal(1, 3);
    // If these were read, the quad's first corner would turn blue, and the red texel there times
    // blue would come out black. The colour checks below would notice.
    const float b[4] = {0, 0, 1, 1}, n[3] = {0, 0, 1};
    blue.Set(0, b);
    normal.Set(0, n);
    rs->SetCoordArray(COORD_COLOR, &blue);
    rs->SetCoordArray(COORD_NORMAL, &normal);
    rs->Color(AColorVexo::white);

    const float e = kSize - 1;
    // Each vertex is u, v, x, y, four floats in a row. The two triangles share the diagonal from
    // the lower left to the upper right, and both wind counter-clockwise.
    const float uvxy[6][4] = {{0, 0, 0, 0}, {1, 0, e, 0}, {1, 1, e, e},
                              {0, 0, 0, 0}, {1, 1, e, e}, {0, 1, 0, e}};
    rs->DrawTexturedArray2D(PRIM_TRIANGLES, &uvxy[0][0], 6);
    EXPECT_TRUE(Near(Pixel(16, 16), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(48, 16), {0, 255, 0}));
    EXPECT_TRUE(Near(Pixel(16, 48), {0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(48, 48), {255, 255, 255}));
    // The caller's pointers are not left for a later draw to read.
    for (GLenum array : {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        EXPECT_FALSE(probe.IsEnabled(array)) << array;
    // Nothing to draw draws nothing.
    rs->Clear(3);
    // A null pointer with a count, and a valid pointer with a count of 0, must both return without
    // drawing or raising an OpenGL error.
    rs->DrawTexturedArray2D(PRIM_TRIANGLES, nullptr, 6);
    rs->DrawTexturedArray2D(PRIM_TRIANGLES, &uvxy[0][0], 0);
    EXPECT_TRUE(Near(Pixel(16, 16), kClearRGB, 0));
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(t.Unsetup());
}

TEST_F(RendererGL, ColoredArrayDrawsEachVertexInItsColourWhateverArraysAModelLeftOn)
{
    Flat();
    rs->SetStateBool(RS_DEPTH_TEST, false);
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, false);
    // A model's one-point texture coordinates and normals, still on: the
    // array's vertices must not read them.
    PointChannel uv(1, 2), normal(1, 3);
    const float u[2] = {0, 0}, n[3] = {0, 0, 1};
    uv.Set(0, u);
    normal.Set(0, n);
    rs->SetCoordArray(COORD_TEXCOORD0, &uv);
    rs->SetCoordArray(COORD_NORMAL, &normal);

    // Each vertex below is four colour values followed by x, y, z, seven floats in all. The two
    // triangles meet along the line x + y = 63.
    const float e = kSize - 1;
    // A red triangle over the lower left half; over the upper right one
    // whose corners are green (lower right) and blue (the other two).
    const float rgbaxyz[][7] = {
        {1, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 1, e, 0, 0}, {1, 0, 0, 1, 0, e, 0},
        {0, 1, 0, 1, e, 0, 0}, {0, 0, 1, 1, e, e, 0}, {0, 0, 1, 1, 0, e, 0},
    };
    rs->DrawColoredArray3D(PRIM_TRIANGLES, &rgbaxyz[0][0], 6);
    EXPECT_TRUE(Near(Pixel(8, 8), {255, 0, 0}));
    // Green fades with height as 1 - y / 63 in this triangle. At y = 60 that leaves 0.048 * 255 =
    // 12 of green and 243 of blue.
    EXPECT_TRUE(Near(Pixel(kSize - 4, kSize - 4), {0, 12, 243}, 12));
    // The same rule at y = 4 gives 0.937 * 255 = 239 of green and 16 of blue. The point is still
    // in the upper triangle because 62 + 4 is more than 63.
    EXPECT_TRUE(Near(Pixel(kSize - 2, 4), {0, 239, 16}, 16));
    for (GLenum array : {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        EXPECT_FALSE(probe.IsEnabled(array)) << array;
    // Nothing to draw draws nothing.
    rs->Clear(3);
    rs->DrawColoredArray3D(PRIM_TRIANGLES, nullptr, 6);
    rs->DrawColoredArray3D(PRIM_TRIANGLES, &rgbaxyz[0][0], 0);
    EXPECT_TRUE(Near(Pixel(8, 8), kClearRGB, 0));
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, TextureSetupRefusesWhatCannotBeUploaded)
{
    Texture empty("empty");
    TextureID id = 0;
    // This texture was never given an image, so there is nothing to upload; the call fails and
    // hands out no name.
    EXPECT_FALSE(rs->SetupTexture(empty, id));
    EXPECT_EQ(id, 0u);

    Texture t("quadrants");
    MakeQuadrantTexture(t);
    id = 5;
    EXPECT_FALSE(rs->SetupTexture(t, id)) << "an id in use is never overwritten";
    EXPECT_EQ(id, 5u);
    id = 0;
    // An id of 0 stands for no texture, so there is nothing to give back and the call says so.
    EXPECT_FALSE(rs->UnsetupTexture(t, id));

    // A texture larger than the driver takes fails with the logged reason.
    GLint maxSize = probe.Int(GL_MAX_TEXTURE_SIZE);
    // The next step needs an image one texel wider than the driver accepts, so the test cannot run
    // where the driver's limit is at or above the largest image that can be made.
    ASSERT_LT(maxSize, 32767) << "no image can exceed this driver's limit";
    Texture huge("huge");
    // One row is enough to break the limit and keeps the image small: with a limit of 16384 it is
    // 16385 * 3 = 49155 bytes.
    ASSERT_TRUE(huge.New(TEXF_RGB8, maxSize + 1, 1));
    EXPECT_FALSE(huge.Setup());
    EXPECT_NE(LogText().find("Texture::Setup(): Could not setup texture 'huge', error string: "),
              std::string::npos)
        << LogText();
    TextureID hugeID = huge.GetTextureID();
    EXPECT_NE(hugeID, 0u) << "the name stays for the caller to give back";
}

TEST_F(RendererGL, SecondUnitBindLeavesTheActiveUnit)
{
    ASSERT_TRUE(rs->HasMultiTexture());
    // Without a second unit the bind to unit 1 below would have nothing to act on.
    ASSERT_GE(rs->NumTextureUnits(), 2);
    Texture t("quadrants");
    MakeQuadrantTexture(t);
    ASSERT_TRUE(t.Setup());
    // Setup() left t bound to unit 0. Emptying that unit first is what lets the later checks prove
    // that the bind went to unit 1 and not to unit 0.
    rs->SetTexture(nullptr, 0, nullptr);

    ASSERT_TRUE(rs->SetTexture(&t, 1, nullptr));
    EXPECT_EQ(rs->GetStateInt(RS_ACTIVE_TEXTURE), 0);
    EXPECT_EQ(probe.Int(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_EQ(rs->GetBoundTexture(1), &t);
    EXPECT_EQ(rs->GetBoundTexture(0), nullptr);
    EXPECT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), 0);
    // The binding is stored per unit too, so unit 1 is made active by hand for the query and unit
    // 0 is restored for the renderer.
    probe.ActiveTextureARB(GL_TEXTURE0_ARB + 1);
    EXPECT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), GLint(t.GetTextureID()));
    probe.ActiveTextureARB(GL_TEXTURE0_ARB);
    // Without detail texturing the second unit is not switched on.
    EXPECT_FALSE(rs->GetStateBool(RS_TEXTURING1));
    // With it, a texture with a detail layer switches it on.
    Texture detailed("detailed");
    MakeQuadrantTexture(detailed);
    detailed.SetDetail(true);
    ASSERT_TRUE(detailed.Setup());
    // Two conditions have to meet before unit 1 is switched on: the renderer's detail option, and
    // the detail flag of the texture being bound. Binding no texture to unit 0 switches it off
    // again.
    rs->SetDetailTexturing(true);
    rs->SetTexture(&detailed, 0, nullptr);
    EXPECT_TRUE(rs->GetStateBool(RS_TEXTURING1));
    rs->SetTexture(nullptr, 0, nullptr);
    EXPECT_FALSE(rs->GetStateBool(RS_TEXTURING1));

    // Giving the texture back unbinds it from every unit.
    ASSERT_TRUE(t.Unsetup());
    EXPECT_EQ(rs->GetBoundTexture(1), nullptr);
    // Units beyond the four the renderer keeps are ignored.
    EXPECT_TRUE(rs->SetTexture(&t, 4, nullptr));
    // Unit numbers outside 0 to 3 count as success and touch nothing, so callers may pass them
    // without checking first.
    EXPECT_TRUE(rs->SetTexture(&t, -1, nullptr));
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, MaterialsAreSkippedUntilATextureBindForgetsThem)
{
    GLfloat v[4] = {};
    MaterialVexo glowing("glowing");
    // The emitted colour serves as a marker, since OpenGL returns it unchanged when asked and so
    // shows whether the material was applied.
    glowing.SetEmitted(AColorVexo(0.5f, 0, 0, 1));
    rs->SetMaterial(&glowing, 255, true);
    EXPECT_EQ(rs->GetCurMaterial(), &glowing);
    probe.GetMaterialfv(GL_FRONT, GL_EMISSION, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);

    // Changed behind the renderer's back: the second call skips the material.
    const GLfloat black[4] = {0, 0, 0, 1};
    // The renderer still holds `glowing` as its current material, so setting it again sends
    // nothing and the black written here stays. That shows the skip is real.
    probe.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    rs->SetMaterial(&glowing, 255, true);
    probe.GetMaterialfv(GL_FRONT, GL_EMISSION, v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);

    Texture t("quadrants");
    MakeQuadrantTexture(t);
    ASSERT_TRUE(t.Setup());
    // Binding a texture, even none, drops the remembered material. The next SetMaterial()
    // therefore applies `glowing` in full and the 0.5 returns.
    rs->SetTexture(nullptr, 0, nullptr);
    EXPECT_EQ(rs->GetCurMaterial(), nullptr);
    rs->SetMaterial(&glowing, 255, true);
    probe.GetMaterialfv(GL_FRONT, GL_EMISSION, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);

    // Wire frames stay within the polygon-mode limit.
    MaterialVexo wire("wire"), wire2("wire2");
    // A wire value of 1 asks for polygon mode 1, lines, and the limit caps it: with a limit of 0
    // the mode becomes 0, points, and with a limit of 2 it stays 1.
    wire.SetWire(1);
    wire2.SetWire(1);
    rs->SetStateInt(RS_POLYGON_LIMIT, 0);
    rs->SetMaterial(&wire, 255, true);
    EXPECT_EQ(rs->GetStateInt(RS_POLYGON_MODE), 0);
    EXPECT_EQ(probe.Int(GL_POLYGON_MODE), GL_POINT);
    rs->SetStateInt(RS_POLYGON_LIMIT, 2);
    // A second material with the same settings is needed here: `wire` is already current and would
    // be skipped, so the new limit would not show.
    rs->SetMaterial(&wire2, 255, true);
    EXPECT_EQ(probe.Int(GL_POLYGON_MODE), GL_LINE);

    // Sub-materials: one beyond the count changes nothing.
    MaterialVexo multi("multi");
    // With two sub-materials the valid numbers are 0 and 1, so asking for 3 must leave `wire2`
    // current. Once the count is 4, the same number picks the last one.
    multi.SetNumSubMtls(2);
    for (int i = 0; i < 2; ++i)
        multi.SetSubMtl(i, new MaterialVexo("sub"));
    rs->SetMaterial(&multi, 3, true);
    EXPECT_EQ(rs->GetCurMaterial(), &wire2);
    multi.SetNumSubMtls(4);
    for (int i = 2; i < 4; ++i)
        multi.SetSubMtl(i, new MaterialVexo("sub"));
    rs->SetMaterial(&multi, 3, true);
    EXPECT_EQ(rs->GetCurMaterial(), multi.GetSubMtl(3));
    rs->SetMaterial(nullptr, 255, true);
    // A null material falls back to the shared default, so the settings of the previous one do not
    // linger.
    EXPECT_EQ(rs->GetCurMaterial(), &mtlDef);
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, EngineForwardIsIntoTheScreenAndUpIsUp)
{
    Perspective();
    EngineSquare(0, 10, 0, 2, AColorVexo(1, 0, 0, 1));   // straight ahead
    EngineSquare(0, 10, 5, 2, AColorVexo(0, 1, 0, 1));   // above
    EngineSquare(5, 10, 0, 2, AColorVexo(0, 0, 1, 1));   // to the right
    EngineSquare(0, -10, 0, 20, AColorVexo(1, 1, 1, 1)); // behind: never seen
    // The green square projects to 32 + 32 * 5 / 10 = 48 up, the blue one to 48 across. The two
    // opposite places must be empty, which catches a flipped axis. The white square would cover
    // the whole window if forward were reversed, as it reaches 32 * 20 / 10 = 64 pixels each way.
    const int c = kSize / 2;
    EXPECT_TRUE(Near(Pixel(c, c), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(c, c + 16), {0, 255, 0}));
    EXPECT_TRUE(Near(Pixel(c + 16, c), {0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(c, c - 16), kClearRGB));
    EXPECT_TRUE(Near(Pixel(c - 16, c), kClearRGB));

    // The conversion is part of a set model transform too.
    Matrix shift;
    shift.SetIdentity();
    // Element 14 is the shift along engine z. It cancels the square's height of 5, so the square
    // that stood above the centre now lands on it.
    shift.m[14] = -5; // engine down
    rs->Clear(3);
    rs->SetModelTransform(shift);
    EngineSquare(0, 10, 5, 2, AColorVexo(1, 0, 0, 1));
    EXPECT_TRUE(Near(Pixel(c, c), {255, 0, 0}));
    Matrix current;
    rs->GetMatrixFromStack(current);
    // The shift is applied before the conversion. Engine z becomes OpenGL y, so the -5 given in
    // element 14 comes out in element 13, while the remaining elements stay those of the bare
    // conversion.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(current.m[i], i == 13 ? -5.0f : OpenGLRenderer::kAxisConversion[i]) << i;
}

TEST_F(RendererGL, LitSphereIsBrightTowardsTheLight)
{
    Perspective();
    // Perspective() turned culling off. It is on here so that only the near half of the sphere is
    // drawn, which also depends on the winding of the corners below.
    rs->SetStateBool(RS_CULL_FACE, true);
    rs->SetStateBool(RS_LIGHTING, true);
    OmniLight light(AColorVexo(1, 1, 1, 1), Point3Vexo(0, 8, 30)); // high above the sphere
    rs->RenderLight(0, &light, nullptr);
    EXPECT_TRUE(probe.IsEnabled(GL_LIGHT0));
    GLfloat v[4] = {};
    // Light values are read with an entry point that the shared probe does not load, so the light
    // tests fetch it themselves once the context exists.
    auto getLight =
        reinterpret_cast<void (*)(GLenum, GLenum, GLfloat*)>(SDLOpenGLWindow::GetProcAddress("glGetLightfv"));
    ASSERT_NE(getLight, nullptr);
    getLight(GL_LIGHT0, GL_POSITION, v);
    // Stored in eye space: engine (0, 8, 30) is OpenGL (0, 30, -8).
    EXPECT_FLOAT_EQ(v[1], 30.0f);
    EXPECT_FLOAT_EQ(v[2], -8.0f);
    // A fourth value of 1 marks a light at a place; a light at infinity has 0 there.
    EXPECT_FLOAT_EQ(v[3], 1.0f);

    // A sphere of radius 4 at 8 ahead, normals pointing out, corners
    // counter-clockwise seen from outside.
    auto sphere = [&] {
        // OpenGL computes light at the corners and blends between them, so the grid of 24 * 32 =
        // 768 quads is fine enough for the brightness to change smoothly across the sphere.
        const int rings = 24, segments = 32;
        const float r = 4, cy = 8;
        auto point = [&](int ring, int seg, float* p, float* n) {
            // Ring 0 is the top pole and ring 24 the bottom one. Segment 32 falls on segment 0
            // again, at a full turn, so the last column closes the sphere without wrapping the
            // index.
            const double theta = M_PI * ring / rings, phi = 2 * M_PI * seg / segments;
            n[0] = float(std::sin(theta) * std::cos(phi));
            n[1] = float(std::sin(theta) * std::sin(phi));
            n[2] = float(std::cos(theta));
            // The normal has length 1, so it serves both as the direction for lighting and, times
            // the radius, as the offset from the centre (0, 8, 0).
            p[0] = r * n[0];
            p[1] = cy + r * n[1];
            p[2] = r * n[2];
        };
        rs->Color(AColorVexo::white);
        rs->BeginDraw(PRIM_QUADS);
        for (int ring = 0; ring < rings; ++ring)
            for (int seg = 0; seg < segments; ++seg) {
                // Seen from the viewer the corners run down the left side, across, and up the
                // right side, which is counter-clockwise. At the poles two corners coincide and
                // the quad becomes a triangle.
                const int corners[4][2] = {
                    {ring, seg}, {ring + 1, seg}, {ring + 1, seg + 1}, {ring, seg + 1}};
                for (const auto& k : corners) {
                    float p[3], n[3];
                    point(k[0], k[1], p, n);
                    // The normal must be set before the vertex it belongs to, for the same reason
                    // as a texture coordinate.
                    rs->Normal3(n);
                    rs->Vertex3(p);
                }
            }
        rs->EndDraw();
    };
    sphere();
    const int c = kSize / 2;
    // The sphere's outline lies about 32 * tan 30 = 18 pixels from the centre, so an offset of 14
    // is still on it. At the top probe the surface turns towards the light with a cosine of about
    // 0.38, while at the middle it faces the viewer and slightly away from the light.
    RGB top = Pixel(c, c + 14), middle = Pixel(c, c), bottom = Pixel(c, c - 14);
    // The light grazes the visible half: brightest towards the top edge.
    EXPECT_GT(top.r, 80) << "facing the light";
    EXPECT_GT(top.r, middle.r + 40);
    EXPECT_LT(bottom.r, 20) << "facing away, no ambient light";
    EXPECT_NEAR(top.r, top.b, 2) << "white light on white";
    EXPECT_TRUE(Near(Pixel(2, 2), kClearRGB, 0)) << "outside the sphere";

    // The light placed by a transform: from below, the bottom is lit.
    XForm under;
    // The light's own height of 30 plus -60 puts it at (0, 8, -30), the mirror image of before, so
    // the bright and dark probes change places.
    under.SetPos(0, 0, -60);
    rs->Clear(3);
    rs->RenderLight(0, &light, &under);
    sphere();
    EXPECT_GT(Pixel(c, c - 14).r, 80);
    EXPECT_LT(Pixel(c, c + 14).r, 20);
    EXPECT_EQ(rs->GetCurXForm(), nullptr) << "the transform was popped again";

    // A disabled light, or none, switches the light off.
    light.enabled = false;
    // Light 0 was on from the step before, so this proves it is actively switched off and not just
    // left unset.
    rs->RenderLight(0, &light, nullptr);
    EXPECT_FALSE(probe.IsEnabled(GL_LIGHT0));
    rs->RenderLight(1, &light, nullptr);
    rs->RenderLight(0, nullptr, nullptr);
    EXPECT_FALSE(probe.IsEnabled(GL_LIGHT0));
    rs->Clear(3);
    sphere();
    // Lighting itself is still on, so with no light and no ambient colour the white sphere has to
    // come out dark.
    EXPECT_LT(Pixel(c, c + 14).r, 20);
    // Light numbers the driver does not have are ignored.
    rs->RenderLight(rs->GetMaxLights(), &light, nullptr);
    rs->RenderLight(-1, &light, nullptr);
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, DirectionalAndSpotLightsReachOpenGL)
{
    // OpenGL transforms a light's position and direction by the current matrix when they are set,
    // so the axis conversion has to be loaded before RenderLight().
    rs->ResetModelTransform();
    auto getLight =
        reinterpret_cast<void (*)(GLenum, GLenum, GLfloat*)>(SDLOpenGLWindow::GetProcAddress("glGetLightfv"));
    ASSERT_NE(getLight, nullptr);
    GLfloat v[4] = {};

    LightVexo sun;
    sun.diffuse = AColorVexo(0.25f, 0.5f, 0.75f, 1);
    // The renderer's light number maps straight to OpenGL's, here GL_LIGHT2.
    rs->RenderLight(2, &sun, nullptr);
    getLight(GL_LIGHT2, GL_POSITION, v);
    // From engine +z, that is OpenGL +y, at infinity.
    EXPECT_NEAR(v[0], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    EXPECT_NEAR(v[2], 0.0f, 1e-6);
    // The 0 makes the position a direction, so the light reaches every point at the same angle.
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    getLight(GL_LIGHT2, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[2], 0.75f);

    SpotLight spot(AColorVexo::white, Point3Vexo(1, 2, 3), Point3Vexo(0, 1, 0), 30, 2);
    // The second and third values are the linear and quadratic falloff, as the read-back below
    // confirms.
    spot.atten = Point3Vexo(1, 0.5f, 0.25f);
    rs->RenderLight(3, &spot, nullptr);
    getLight(GL_LIGHT3, GL_SPOT_DIRECTION, v);
    EXPECT_NEAR(v[2], -1.0f, 1e-6) << "engine forward is OpenGL -z";
    getLight(GL_LIGHT3, GL_SPOT_CUTOFF, v);
    EXPECT_FLOAT_EQ(v[0], 30.0f);
    getLight(GL_LIGHT3, GL_SPOT_EXPONENT, v);
    EXPECT_FLOAT_EQ(v[0], 2.0f);
    getLight(GL_LIGHT3, GL_LINEAR_ATTENUATION, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    getLight(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, v);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, TransformStackHoldsSixtyFourWhateverTheDriversDepth)
{
    // The view transform starts as the identity and each push moves by 1 along x, so element 12 of
    // the matrix counts the pushes in effect.
    rs->ResetViewTransform();
    XForm step;
    step.SetPos(1, 0, 0);
    Matrix m;
    for (int i = 0; i < RenderSystem::MAX_XFORM_STACK; ++i)
        rs->PushXForm(&step);
    rs->GetMatrixFromStack(m);
    EXPECT_FLOAT_EQ(m.m[12], 64.0f);
    EXPECT_EQ(rs->GetCurXForm(), &step);

    // One more is refused, and so is the pop that matches it.
    rs->PushXFormInv(&step);
    // The refused push must still be remembered. If it were not, the matching pop would remove the
    // 64th real transform and the count would fall to 63.
    rs->GetMatrixFromStack(m);
    EXPECT_FLOAT_EQ(m.m[12], 64.0f);
    rs->PopXForm();
    rs->GetMatrixFromStack(m);
    EXPECT_FLOAT_EQ(m.m[12], 64.0f);

    // Popping one level at a time checks each stored matrix, including those beyond the depth the
    // driver's own stack may have.
    for (int i = RenderSystem::MAX_XFORM_STACK - 1; i >= 0; --i) {
        rs->PopXForm();
        rs->GetMatrixFromStack(m);
        ASSERT_FLOAT_EQ(m.m[12], float(i)) << "after popping down to " << i;
    }
    EXPECT_EQ(rs->GetCurXForm(), nullptr);
    // Popping an empty stack changes nothing.
    rs->Translate(Point3Vexo(0, 3, 0));
    rs->PopXForm();
    // The shift was made with nothing pushed, so there is no earlier matrix to return to, and the
    // extra pop must leave it in place.
    rs->GetMatrixFromStack(m);
    EXPECT_FLOAT_EQ(m.m[13], 3.0f);
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR)) << "no driver stack overflow or underflow";
    EXPECT_NE(LogText().find("OpenGLRenderer::PushXForm(): more than 64 transforms pushed"),
              std::string::npos);

    // Inverse pushes undo the transform.
    XForm far;
    far.SetPos(2, 4, 8);
    rs->ResetViewTransform();
    rs->PushXForm(&far);
    rs->PushXFormInv(&far);
    // Multiplying by the inverse is floating-point work, so the result is compared with a small
    // tolerance and not exactly.
    rs->GetMatrixFromStack(m);
    EXPECT_NEAR(m.m[12], 0.0f, 1e-6);
    EXPECT_NEAR(m.m[14], 0.0f, 1e-6);
    rs->PopXForm();
    rs->PopXForm();
}

TEST_F(RendererGL, BatchesRecordAndReplay)
{
    Flat();
    RendBatchID batch = 0;
    ASSERT_TRUE(rs->CreateRendBatch(batch));
    // "Empty" refers to the id and not to the contents: a batch that exists counts as not empty
    // even before anything is recorded in it.
    EXPECT_FALSE(rs->RendBatchIsEmpty(batch));
    rs->StartRendBatch(batch);
    // The colour is recorded together with the quad, so the replay draws red whatever colour is
    // current at the time.
    rs->Color(AColorVexo(1, 0, 0, 1));
    ScreenQuad(0, 0, 31, 63);
    rs->EndRendBatch();
    EXPECT_TRUE(Near(Pixel(10, 10), kClearRGB, 0)) << "recording draws nothing";

    rs->ExecuteRendBatch(batch);
    EXPECT_TRUE(Near(Pixel(10, 10), {255, 0, 0}));
    // The quad ends at x = 31, so pixel 50 shows that the replay draws what was recorded and no
    // more.
    EXPECT_TRUE(Near(Pixel(50, 10), kClearRGB, 0));
    rs->Clear(3);
    rs->ExecuteRendBatch(batch);
    EXPECT_TRUE(Near(Pixel(10, 50), {255, 0, 0}));

    rs->FreeRendBatch(batch);
    EXPECT_EQ(batch, 0u);
    EXPECT_TRUE(rs->RendBatchIsEmpty(batch));
    // FreeRendBatch() has set the id to 0 through its reference, so a second call finds no batch
    // and does nothing.
    rs->FreeRendBatch(batch);
    rs->SetRendBatchOption(false);
    EXPECT_FALSE(rs->UseRendBatches());
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, BatchesDoNotLeaveTheCachesBehindOpenGL)
{
    Texture a("a"), b("b");
    MakeQuadrantTexture(a);
    MakeQuadrantTexture(b);
    ASSERT_TRUE(a.Setup());
    ASSERT_TRUE(b.Setup());
    // Both names are taken up front so that OpenGL's binding can be compared with them after each
    // step.
    const GLint nameA = GLint(a.GetTextureID()), nameB = GLint(b.GetTextureID());
    MaterialVexo lit("lit"), dark("dark");
    lit.SetEmitted(AColorVexo(0.5f, 0, 0, 1));
    GLfloat v[4] = {};

    rs->SetTexture(&a, 0, nullptr);
    RendBatchID batch = 0;
    ASSERT_TRUE(rs->CreateRendBatch(batch));
    rs->StartRendBatch(batch);
    // This bind only goes into the batch. If the renderer kept b as its bound texture after
    // recording, the bind after EndRendBatch() would be skipped and OpenGL would stay on a.
    rs->SetTexture(&b, 0, nullptr);
    rs->SetMaterial(&dark, 255, true);
    rs->EndRendBatch();
    // Recording changed nothing in OpenGL: binding b now must really bind it.
    EXPECT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), nameA);
    rs->SetTexture(&b, 0, nullptr);
    EXPECT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), nameB);

    // Replaying binds b and applies the dark material behind the caches.
    rs->SetTexture(&a, 0, nullptr);
    rs->SetMaterial(&lit, 255, true);
    rs->ExecuteRendBatch(batch);
    ASSERT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), nameB);
    // The last bind made directly was a, yet the replay has bound b. The renderer has to forget
    // what it remembers on a replay, or this call would look unnecessary and leave b in place.
    rs->SetTexture(&a, 0, nullptr);
    EXPECT_EQ(probe.Int(GL_TEXTURE_BINDING_2D), nameA);
    // The material goes through the same sequence: `lit` was the last one set directly, the replay
    // applied `dark`, and `lit` must be sent again for its 0.5 to appear.
    rs->ExecuteRendBatch(batch);
    rs->SetMaterial(&lit, 255, true);
    probe.GetMaterialfv(GL_FRONT, GL_EMISSION, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    rs->FreeRendBatch(batch);
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, IndexArraysDrawTrianglesFromSixteenBitIndices)
{
    Flat();
    // The channel holds four points of three floats. OpenGL reads the channels when drawing, so
    // they have to outlive the draws and are detached before the test ends.
    PointChannel corners(4, 3);
    const float xy[4][2] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    for (int i = 0; i < 4; ++i) {
        const float p[3] = {xy[i][0], xy[i][1], 0};
        corners.Set(i, p);
    }
    PointChannel colours(4, 4);
    const float red[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        colours.Set(i, red);
    rs->SetCoordArray(COORD_VERTEX, &corners);
    rs->SetCoordArray(COORD_COLOR, &colours);
    EXPECT_TRUE(probe.IsEnabled(GL_VERTEX_ARRAY));

    // Three-byte indices are no index type: nothing is drawn.
    const unsigned char wide[18] = {};
    // The buffer holds 6 * 3 = 18 bytes, enough for the stated size, so it is the index width
    // alone that makes the call draw nothing.
    rs->DrawIndexArray(PRIM_TRIANGLES, 6, 3, wide);
    EXPECT_TRUE(Near(Pixel(32, 32), kClearRGB, 0));

    // Two triangles share the diagonal between corners 0 and 2. The probes at the four corners and
    // the centre together show that both were drawn.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(rs->CanLockArrays());
    // The locked range of four starting at 0 covers the vertices the indices use. The arrays must
    // not change until they are unlocked.
    rs->LockVertexArrays(0, 4);
    rs->DrawIndexArray(PRIM_TRIANGLES, 6, 2, indices);
    rs->UnlockVertexArrays();
    for (auto [x, y] : {std::pair{5, 5}, {58, 5}, {58, 58}, {5, 58}, {32, 32}})
        EXPECT_TRUE(Near(Pixel(x, y), {255, 0, 0})) << x << ", " << y;

    // One triangle from byte indices covers the lower right half only.
    rs->Clear(3);
    const uint8_t half[3] = {0, 1, 2};
    rs->DrawIndexArray(PRIM_TRIANGLES, 3, 1, half);
    EXPECT_TRUE(Near(Pixel(58, 5), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(5, 58), kClearRGB, 0));

    // Texture coordinates of unit 1 switch the client unit there and back.
    PointChannel uv(4, 2);
    rs->SetCoordArray(COORD_TEXCOORD1, &uv);
    EXPECT_EQ(probe.Int(GL_CLIENT_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_FALSE(probe.IsEnabled(GL_TEXTURE_COORD_ARRAY)) << "unit 0 untouched";
    auto clientActive =
        reinterpret_cast<void (*)(GLenum)>(SDLOpenGLWindow::GetProcAddress("glClientActiveTextureARB"));
    ASSERT_NE(clientActive, nullptr);
    // Whether the coordinate array is on is kept per client unit, so unit 1 has to be selected to
    // be asked and unit 0 selected again afterwards.
    clientActive(GL_TEXTURE0_ARB + 1);
    EXPECT_TRUE(probe.IsEnabled(GL_TEXTURE_COORD_ARRAY));
    clientActive(GL_TEXTURE0_ARB);
    rs->SetCoordArray(COORD_TEXCOORD1, nullptr);
    // This slot stands for no OpenGL array; the call must be ignored, which the error check at the
    // end confirms.
    rs->SetCoordArray(COORD_RESERVED, &uv);

    // Passing null switches the array off, so that no later draw reads from these local channels.
    rs->SetCoordArray(COORD_VERTEX, nullptr);
    rs->SetCoordArray(COORD_COLOR, nullptr);
    EXPECT_FALSE(probe.IsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(probe.IsEnabled(GL_COLOR_ARRAY));
    // Normals of the wrong width are refused rather than read past.
    rs->SetCoordArray(COORD_NORMAL, &colours);
    EXPECT_FALSE(probe.IsEnabled(GL_NORMAL_ARRAY));
    EXPECT_EQ(probe.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, ClearFlagsPickTheBuffers)
{
    auto depth = [&](int x, int y) {
        // A depth lies between 0 and 1, so -1 would show that nothing was read.
        GLfloat d = -1;
        probe.ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    };
    Flat();
    rs->Color(AColorVexo(1, 0, 0, 1));
    ScreenQuad(0, 0, 63, 63);
    // The quad lies halfway between the planes at -1 and 1, near depth 0.5, so 0.9 separates it
    // clearly from the cleared value of 1.
    ASSERT_LT(depth(32, 32), 0.9f);
    // The flags are bits: 1 clears colour, 2 clears depth and 3 clears both.
    rs->Clear(2);
    EXPECT_FLOAT_EQ(depth(32, 32), 1.0f);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 0, 0})) << "depth only";
    // The step before emptied the depth buffer, so it is filled again to show that a colour clear
    // leaves it alone.
    ScreenQuad(0, 0, 63, 63);
    rs->Clear(1);
    EXPECT_TRUE(Near(Pixel(32, 32), kClearRGB, 0));
    EXPECT_LT(depth(32, 32), 0.9f) << "colour only";
    rs->Clear(3);
    EXPECT_FLOAT_EQ(depth(32, 32), 1.0f);

    // A depth clear asked for while depth writes are off still clears, and
    // the writes stay off.
    ScreenQuad(0, 0, 63, 63);
    ASSERT_LT(depth(32, 32), 0.9f);
    rs->SetStateBool(RS_DEPTH_WRITE, false);
    // glClear obeys the depth mask, so the renderer has to open the mask for the clear and put it
    // back to off afterwards.
    rs->Clear(2);
    EXPECT_FLOAT_EQ(depth(32, 32), 1.0f) << "depth writes off";
    GLboolean mask = GL_TRUE;
    probe.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    rs->SetStateBool(RS_DEPTH_WRITE, true);
}

TEST_F(RendererGL, ScreenShotWritesA24BitBitmap)
{
    // The colour sits exactly on byte steps and has three different channels, so swapped red and
    // blue in the file would be noticed.
    rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1));
    Flat();
    rs->Color(AColorVexo(0, 0, 1, 1));
    ScreenQuad(0, 0, 0.9f, 0.9f); // the bottom-left pixel only

    const std::string file = dir + "/shot.bmp";
    ASSERT_TRUE(rs->ScreenShot(file.c_str(), 10, 2));
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    // Ten pixels take 30 bytes, padded to 32, so two rows after the 54 bytes of header give 54 + 2
    // * 32 = 118. The fixed offsets read below depend on this size.
    ASSERT_EQ(b.size(), 118u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(LE32(b, 2), 118u);
    EXPECT_EQ(LE32(b, 6), 0u);
    EXPECT_EQ(LE32(b, 10), 54u);
    EXPECT_EQ(LE32(b, 14), 40u);
    EXPECT_EQ(LE32(b, 18), 10u);
    EXPECT_EQ(LE32(b, 22), 2u);
    EXPECT_EQ(LE16(b, 26), 1u);
    EXPECT_EQ(LE16(b, 28), 24u);
    for (size_t at = 30; at < 54; at += 4)
        EXPECT_EQ(LE32(b, at), 0u) << "header field at " << at;
    // Bottom row first, blue-green-red, rows of 32 bytes with two of padding.
    EXPECT_TRUE(Near({b[56], b[55], b[54]}, {0, 0, 255}, 1)) << "the bottom-left pixel";
    for (size_t row = 0; row < 2; ++row) {
        const size_t start = 54 + row * 32;
        // The first row starts at pixel 1 because pixel 0 is the blue one checked above.
        for (size_t px = row == 0 ? 1 : 0; px < 10; ++px) {
            const size_t at = start + px * 3;
            EXPECT_TRUE(Near({b[at + 2], b[at + 1], b[at]}, {200, 100, 50}, 1)) << row << ", " << px;
        }
        // The ten pixels fill bytes 0 to 29 of a row, which leaves 30 and 31 as padding; both must
        // be written as 0.
        EXPECT_EQ(b[start + 30], 0);
        EXPECT_EQ(b[start + 31], 0);
    }

    // Rows that need no padding.
    ASSERT_TRUE(rs->ScreenShot(file.c_str(), 4, 3));
    // Four pixels take 12 bytes, already a multiple of four, so the file is 54 + 36 = 90 bytes.
    EXPECT_EQ(fs::file_size(file), 54u + 12u * 3u);

    // A missing folder is made, as "Screens/" in a fresh home.
    const std::string fresh = dir + "/Screens/scr000001.bmp";
    EXPECT_TRUE(rs->ScreenShot(fresh.c_str(), 4, 3));
    EXPECT_EQ(fs::file_size(fresh), 54u + 12u * 3u);

    // A file that cannot be written (a file stands where its folder would
    // be) is reported, and nothing is left behind.
    std::ofstream(dir + "/plain") << "x";
    const std::string missing = dir + "/plain/scr000000.bmp";
    // `plain` is a file, so no folder of that name can be made and the path cannot be opened. The
    // call has to return false and log the path.
    EXPECT_FALSE(rs->ScreenShot(missing.c_str(), 10, 2));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_NE(LogText().find("Could not open '" + missing + "'"), std::string::npos);
    EXPECT_FALSE(rs->ScreenShot(file.c_str(), 0, 2));
    EXPECT_FALSE(rs->ScreenShot(nullptr, 10, 2));
}

TEST_F(RendererGL, DriverReportListsStringsExtensionsAndLimits)
{
    const GLDriver* driver = rs->GetSelectedDriver();
    ASSERT_NE(driver, nullptr);
    // No driver was chosen before Init(), and the first in the list is the one in use.
    EXPECT_EQ(driver, OpenGLRenderer::GetAvailGLDriver(0));
    EXPECT_GT(rs->GetVendor().Length(), 0);
    EXPECT_TRUE(rs->HasExtension(OpenGLRenderer::EXT_MULTITEXTURE));
    EXPECT_FALSE(rs->HasExtension(OpenGLRenderer::EXT_PALETTED_TEXTURE));
    // Swap control is reported exactly when the window system can set it.
    EXPECT_EQ(rs->SetSwapInterval(1), rs->HasExtension(OpenGLRenderer::EXT_SWAP_CONTROL));

    Str out;
    rs->PrintOpenGLInfo(out);
    const std::string text = out.data();
    const std::string head = std::string("\n---------- OpenGL info -----------\nGL_VENDOR: ") +
                             rs->GetVendor().data() + "\nGL_RENDERER: " + rs->GetRenderer().data() +
                             "\nGL_VERSION: " + rs->GetVersion().data() + "\nGL_EXTENSIONS:\n\n";
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the report begins with the expected head.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text.substr(0, 300);
    // The line break on both sides proves that the name stands alone on its line and is not part
    // of a longer one.
    EXPECT_NE(text.find("\nGL_ARB_multitexture\n"), std::string::npos) << "one extension per line";
    EXPECT_EQ(text.find("GL_ARB_multitexture GL"), std::string::npos);
    EXPECT_NE(
        text.find("\nGL_MAX_MODELVIEW_STACK_DEPTH: " + std::to_string(rs->GetMaxModelViewDepth()) + "\n"),
        std::string::npos);
    EXPECT_NE(text.find("\nGL_MAX_LIGHTS: " + std::to_string(rs->GetMaxLights()) + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nGL_LINE_WIDTH_RANGE: "), std::string::npos);
    EXPECT_NE(text.find("\nGL_SUBPIXEL_BITS: "), std::string::npos);
    const std::string tail = "----------------------------------\n\n";
    // The length is checked first because the subtraction in the next line would wrap around for a
    // shorter text.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    const std::string log = LogText();
    EXPECT_NE(log.find("Supported extension: _GL_ARB_multitexture\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Missing GL function glBegin"), std::string::npos);
}

TEST_F(RendererGL, DriverChoiceAndWindowsWithoutAHandle)
{
    // An explicit driver that does not exist fails, and nothing else is
    // tried.
    OpenGLRenderer other;
    // Driver numbers run from 0 to the count minus one, so the count itself is the first number
    // that does not exist.
    other.SelectGLDriver(OpenGLRenderer::NumAvailGLDrivers());
    EXPECT_FALSE(other.Init(window));
    EXPECT_FALSE(other.IsDriverLoaded());

    // The last available driver, chosen by index.
    other.SelectGLDriver(OpenGLRenderer::NumAvailGLDrivers() - 1);
    // The same object is started again after its failed Init(), so a failure must leave it in a
    // state from which another choice can work.
    ASSERT_TRUE(other.Init(window));
    EXPECT_EQ(other.GetSelectedDriver(),
              OpenGLRenderer::GetAvailGLDriver(OpenGLRenderer::NumAvailGLDrivers() - 1));

    // This window is made but never opened, so it has no context for a renderer to start on. It is
    // not handed to app either, which is why the test deletes it.
    Window* closed =
        WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, 32, 32, 0, 0x21, -1, -1);
    ASSERT_NE(closed, nullptr);
    OpenGLRenderer third;
    EXPECT_FALSE(third.Init(closed));
    delete closed;
}

TEST_F(RendererGL, WithoutAContextGLObjectsAreOnlyForgotten)
{
    Texture t("quadrants");
    MakeQuadrantTexture(t);
    ASSERT_TRUE(t.Setup());
    RendBatchID batch = 0;
    ASSERT_TRUE(rs->CreateRendBatch(batch));

    // Closing the window takes its context with it.
    ASSERT_EQ(window->Close(), WINERR_NONE);
    ASSERT_FALSE(OpenGLRenderer::HasCurrentContext());
    // OpenGL's objects went with the context, so there is nothing to delete; the call still
    // succeeds, and only the id and the unit's record are cleared.
    EXPECT_TRUE(t.Unsetup());
    EXPECT_EQ(t.GetTextureID(), 0u);
    EXPECT_EQ(rs->GetBoundTexture(0), nullptr);
    rs->FreeRendBatch(batch);
    EXPECT_EQ(batch, 0u);
    // The destructor has to manage without a context as well. Setting the pointer to null keeps
    // TearDown() from deleting the renderer again.
    delete rs;
    rs = nullptr;
    EXPECT_EQ(RenderSystem::instance, nullptr);
}

TEST_F(RendererGL, DestroyingTheRendererGivesBackLibraryTextures)
{
    // An uncompressed 24-bit 2 x 2 TGA, pixels blue-green-red.
    const std::string file = dir + "/quadrants.tga";
    {
        // In this header the 2 in the third byte means uncompressed colour, the later pairs give a
        // width and height of 2, and 24 is the bits per pixel. The final 0 puts the bottom row
        // first, so the picture matches MakeQuadrantTexture().
        const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
        const unsigned char pixels[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
        // The stream closes at the end of this block, so the bytes are in the file before the
        // library reads it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
    }
    // The result is an index into the library, and a negative one means that loading failed.
    const int id = texLib.LoadTexture(file.c_str());
    ASSERT_GE(id, 0);
    Texture* t = texLib[id];
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Setup());
    // The name is kept apart because giving the texture back sets its own id to 0, and OpenGL
    // still has to be asked about it afterwards.
    const GLuint name = t->GetTextureID();
    auto isTexture = reinterpret_cast<GLboolean (*)(GLuint)>(SDLOpenGLWindow::GetProcAddress("glIsTexture"));
    ASSERT_NE(isTexture, nullptr);
    // OpenGL calls a name a texture only once it has been bound, so this also shows that Setup()
    // did bind it.
    ASSERT_TRUE(isTexture(name));

    // Even with the instance already cleared by its owner.
    RenderSystem::instance = nullptr;
    // The destructor must reach the library's textures through the object itself, as the shared
    // instance is already null. The window is still open, so their OpenGL names can really be
    // deleted.
    delete rs;
    rs = nullptr;
    EXPECT_EQ(t->GetTextureID(), 0u);
    EXPECT_FALSE(isTexture(name)) << "deleted while the context was there";
    EXPECT_EQ(RenderSystem::instance, nullptr);
}

namespace {

// The window system has to be installed before the base class's EntryPoint() runs, because that
// call creates the window and starts the renderer on it.
class EngineApp : public VexoApp {
public:
    void EntryPoint(int argc, char** argv) override
    {
        SetTitle("Engine test");
        InstallSDLWindowSystem();
        VexoApp::EntryPoint(argc, argv);
    }
};

} // namespace

TEST(VexoAppGL, EntryPointStartsTheRendererOnTheWindow)
{
    {
        // The inner block ends the application's life before the checks after it, so they see what
        // its destructor leaves behind.
        EngineApp app;
        app.EntryPoint(0, nullptr);
        ASSERT_NE(app.GetWindow(), nullptr);
        // The cast yields null for any other kind of renderer, so the next check also proves that
        // the OpenGL one was started.
        auto* rs = dynamic_cast<OpenGLRenderer*>(RenderSystem::instance);
        ASSERT_NE(rs, nullptr);
        EXPECT_TRUE(rs->IsDriverLoaded());
        EXPECT_TRUE(rs->GetStateBool(RS_DEPTH_TEST));
        EXPECT_EQ(rs->GetStateInt(RS_POLYGON_MODE), 2);
        rs->Clear(1);
        Str state;
        rs->PrintState(state, RS_CULL_FACE);
        // One state prints as its label, a colon, its value and a line break; culling is on from
        // the start, hence the 1.
        EXPECT_STREQ(state.data(), "Cull Face: 1\n");
    }
    // The application takes the renderer with it, before its window.
    EXPECT_EQ(RenderSystem::instance, nullptr);
    // The window system outlives the application, so it is released here to leave nothing
    // installed for a later test.
    WindowSystem::instance = nullptr;
}
