/*
 * Draws particle systems into recording renderers instead of a window and compares what arrives
 * with corners, matrices, texture binds and matrix calls worked out by hand. SquareRenderer serves
 * the tests that expect flat squares, ModelMatrixRenderer the one that draws a small model for
 * each particle. Render is not handed a renderer: it finds the recorder through the global
 * RenderSystem::instance, so the recorder has to be alive during the call. The tests read its
 * lists afterwards, together with the camera's particle statistics.
 */
#include <Vexo/ParticleSys.h>

#include <Vexo/Camera.h>
#include <Vexo/Model.h>
#include <Vexo/RendSys.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>

#include "Vexo/ModelHelpers.h"
#include "Vexo/TextureHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kTol = 1e-4f;

::testing::AssertionResult Near3(const Point3Vexo& a, const Point3Vexo& b, float tol = kTol)
{
    // Each axis is held to the tolerance separately, and a NaN component fails because its
    // comparison is false.
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// The texture-recording renderer, also keeping the texture coordinates given.
class SquareRenderer : public texturetest::TexRenderer {
public:
    void TexCoord2(const float* t) override { texCoords.emplace_back(t[0], t[1]); }
    std::vector<Point2Vexo> texCoords;
};

// The model-recording renderer, also keeping the model-view matrix of each
// indexed drawing.
class ModelMatrixRenderer : public modeltest::ModelRenderer {
public:
    void DrawIndexArray(PrimTypeID type, int count, int bytesPerIndex, const void* indices) override
    {
        // The base class records the draw and the matrix is added right after it, so that
        // matrices[d] belongs to draws[d]. The model test relies on this pairing.
        ModelRenderer::DrawIndexArray(type, count, bytesPerIndex, indices);
        matrices.push_back(current);
    }
    std::vector<Matrix> matrices;
};

Point3Vexo Centre(const xformtest::SoftRenderer::Primitive& prim)
{
    // The mean of a square's corners is the particle's position, whatever its rotation and size.
    // The primitive must have vertices, since the sum is divided by their number.
    Point3Vexo sum;
    for (const auto& v : prim.vertices)
        sum += v.pos;
    return sum / float(prim.vertices.size());
}

// Particles with own positions, rotations and sizes.
void Fill(ParticleSysVexo& p, const std::vector<Point3Vexo>& pos)
{
    // Usage and count both come before SetPos, which is ignored for a channel without own values.
    // Own sizes are left at their fill of 0, so a particle has the shared size 1 until a test sets
    // more.
    p.SetPosUsage(PSYSU_VALUE);
    p.SetRotUsage(PSYSU_VALUE);
    p.SetSizeUsage(PSYSU_VALUE);
    p.SetNumParticles(int(pos.size()), true);
    for (int i = 0; i < int(pos.size()); ++i)
        p.SetPos(i, pos[i]);
}

} // namespace

TEST(ParticleSysRender, SquaresFaceTheCameraWithTheirRotationAndSize)
{
    SquareRenderer rs;
    CameraVexo cam;
    cam.GetXForm()->SetPos(1, 2, 3);
    Texture tex;
    ParticleSysVexo p;
    Fill(p, {Point3Vexo(5, 10, 0), Point3Vexo(0, 20, 0)});
    p.SetSize(0, 1.0f); // plus the shared 1: size 2
    p.SetSize(1, 0.0f); // size 1: no scaling
    p.SetRot(1, 90.0f);

    // Without a transform the particles travel with the camera: a particle's
    // position is its offset from the eye.
    p.Render(nullptr, &cam, nullptr, &tex, nullptr, 0);

    ASSERT_EQ(rs.primitives.size(), 2u);
    for (const auto& prim : rs.primitives) {
        EXPECT_EQ(prim.type, PRIM_TRI_FAN);
        ASSERT_EQ(prim.vertices.size(), 4u);
    }
    // Size 2 around (5, 10, 0) reaches 1 to each side in x and z, while y stays at the particle's
    // depth. The corners run upper right, upper left, lower left, lower right.
    const Point3Vexo square0[] = {{6, 10, 1}, {4, 10, 1}, {4, 10, -1}, {6, 10, -1}};
    // Turned 90 degrees about the viewing direction.
    const Point3Vexo square1[] = {{0.5f, 20, -0.5f}, {0.5f, 20, 0.5f}, {-0.5f, 20, 0.5f}, {-0.5f, 20, -0.5f}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(Near3(rs.primitives[0].vertices[c].pos, square0[c])) << c;
        EXPECT_TRUE(Near3(rs.primitives[1].vertices[c].pos, square1[c])) << c;
    }
    // The coordinates follow the same corner order, and c % 4 repeats them for the second
    // particle.
    const Point2Vexo uv[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    ASSERT_EQ(rs.texCoords.size(), 8u);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(rs.texCoords[c], uv[c % 4]) << c;
    // One bind is expected per particle: two here, one in the single-particle cases of the next
    // test.
    ASSERT_EQ(rs.binds.size(), 2u);
    EXPECT_EQ(rs.binds[0].texture, &tex);
    EXPECT_EQ(rs.binds[0].unit, 0);

    // The second particle has no S entry because its size is exactly 1, whereas a rotation of 0 is
    // still sent. The camera's position (1, 2, 3) appears nowhere.
    const std::vector<std::string> calls = {"T(5,10,0)", "R(0,1,0,0)", "S(2)", "T(0,20,0)", "R(0,1,0,90)"};
    EXPECT_EQ(rs.calls, calls);
    EXPECT_EQ(cam.GetStats().particles, 2);
    EXPECT_EQ(rs.StackDepth(), 0) << "every push is popped";
    EXPECT_EQ(rs.XFormStackTop(), -1);
}

TEST(ParticleSysRender, CentreAndScaleFollowTheTransform)
{
    // The particle's own position is (0, 10, 0) in every case.
    struct Case {
        // With the eye at (1, 2, 3), the world case gives (0, 10, 0) - (1, 2, 3) = (-1, 8, -3).
        // Around x it is (100, 10, 0) - (1, 2, 3) = (99, 8, -3): the transform's scale of 3
        // enlarges the square but does not stretch the particle's offset.
        const char* name;
        bool withX;
        bool xHasParent;
        bool cameraTurned; // heading 90: the camera looks along world -x
        Point3Vexo expected;
        float size;
    } cases[] = {
        // A transform with a parent: positions are world positions.
        {"world", true, true, false, Point3Vexo(-1, 8, -3), 3.0f},
        // A transform without a parent: positions are around it.
        {"around x", true, false, false, Point3Vexo(99, 8, -3), 3.0f},
        // No transform: around the eye, in world axes.
        {"eye", false, false, false, Point3Vexo(0, 10, 0), 1.0f},
        // The camera's rotation is undone: world (-10, 0, 0) is straight
        // ahead of a camera turned to world -x.
        {"turned", true, true, true, Point3Vexo(0, 10, 0), 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SquareRenderer rs;
        CameraVexo cam;
        if (c.cameraTurned)
            static_cast<HPRXForm*>(cam.GetXForm())->SetRot(0.0f, 0.0f, 90.0f);
        else
            cam.GetXForm()->SetPos(1, 2, 3);
        HPRXForm parent;
        HPRXForm x(100, 0, 0);
        x.SetScale(3.0f);
        if (c.xHasParent)
            x.SetParent(&parent);

        ParticleSysVexo p;
        Fill(p, {c.cameraTurned ? Point3Vexo(-10, 0, 0) : Point3Vexo(0, 10, 0)});
        // An own size of 0 leaves the shared 1, so the expected size is the transform's scale
        // alone: 3 with x, 1 without it.
        p.SetSize(0, 0.0f);
        p.Render(nullptr, &cam, c.withX ? &x : nullptr, nullptr, nullptr, 0);

        ASSERT_EQ(rs.primitives.size(), 1u);
        EXPECT_TRUE(Near3(Centre(rs.primitives[0]), c.expected));
        // The corners span the size in the camera's x and z.
        const auto& v = rs.primitives[0].vertices;
        EXPECT_NEAR(std::fabs(v[0].pos.x - v[1].pos.x), c.size, kTol);
        EXPECT_NEAR(std::fabs(v[1].pos.z - v[2].pos.z), c.size, kTol);
        ASSERT_EQ(rs.binds.size(), 1u);
        EXPECT_EQ(rs.binds[0].texture, nullptr) << "no texture unbinds";
    }
}

TEST(ParticleSysRender, CameraWithAParentIsUndoneToo)
{
    SquareRenderer rs;
    CameraVexo cam;
    // The camera sits at its rig's origin, so its eye is at world (0, 0, 50). Undoing only the
    // camera's own transform would leave the centre at z = 50 instead of 0.
    HPRXForm rig(0, 0, 50);
    cam.GetXForm()->SetParent(&rig);
    HPRXForm parent;
    HPRXForm x;
    x.SetParent(&parent);
    ParticleSysVexo p;
    Fill(p, {Point3Vexo(0, 10, 50)});
    p.SetSize(0, 0.0f);
    p.Render(nullptr, &cam, &x, nullptr, nullptr, 0);
    ASSERT_EQ(rs.primitives.size(), 1u);
    EXPECT_TRUE(Near3(Centre(rs.primitives[0]), Point3Vexo(0, 10, 0)));
}

TEST(ParticleSysRender, CountLimitAndStatistics)
{
    // A limit of 0 or below means no limit, and one above the count draws what there is: 9 asked
    // of 5 gives 5.
    struct Case {
        int n;
        size_t drawn;
    } cases[] = {{0, 5}, {2, 2}, {5, 5}, {9, 5}, {-3, 5}};
    for (const Case& c : cases) {
        SquareRenderer rs;
        CameraVexo cam;
        ParticleSysVexo p;
        Fill(p, std::vector<Point3Vexo>(5, Point3Vexo(0, 10, 0)));
        p.Render(nullptr, &cam, nullptr, nullptr, nullptr, c.n);
        EXPECT_EQ(rs.primitives.size(), c.drawn) << c.n;
        EXPECT_EQ(cam.GetStats().particles, 5) << c.n << ": the whole system counts";
    }

    // An empty system draws nothing and still brackets its drawing.
    SquareRenderer rs;
    CameraVexo cam;
    ParticleSysVexo empty;
    empty.Render(nullptr, &cam, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(rs.primitives.empty());
    EXPECT_EQ(rs.StackDepth(), 0);
}

TEST(ParticleSysRender, NothingWithoutRenderSystemOrCamera)
{
    // Renderers of earlier tests must be gone from the global pointer by now, otherwise the first
    // two calls would draw. They cover the square path and the model path.
    ASSERT_EQ(RenderSystem::instance, nullptr);
    CameraVexo cam;
    Model cube;
    cube.MakeCube();
    ParticleSysVexo p;
    Fill(p, {Point3Vexo(0, 10, 0)});
    p.Render(nullptr, &cam, nullptr, nullptr, nullptr, 0);
    p.Render(&cube, &cam, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(cam.GetStats().particles, 0);

    // With a renderer present, only the missing camera can stop the call. Even the matrix calls
    // must stay away.
    SquareRenderer rs;
    p.Render(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(rs.primitives.empty());
    EXPECT_TRUE(rs.calls.empty());
}

TEST(ParticleSysRender, AnimatedTextureShowsEachParticlesAge)
{
    SquareRenderer rs;
    CameraVexo cam;
    Texture tex;
    // Four frames of one second make a loop of four seconds, so an age of 2.5 maps to frame
    // position 2.5 without wrapping.
    tex.SetNumFrames(4);
    tex.SetFrameTime(1.0f);
    tex.SetLoop(true);
    tex.SetAnimType(TEXANIM_FORWARD);
    ASSERT_TRUE(tex.IsAnimated());

    ParticleSysVexo p;
    Fill(p, {Point3Vexo(0, 10, 0), Point3Vexo(0, 12, 0)});
    p.Update(2.5f, nullptr);
    // The last particle moves into the gap and keeps its age of 2.5. AddParticle then appends at
    // the end, which fixes the drawing order as old first, newborn second.
    p.DeleteParticle(0);
    p.AddParticle(); // a newborn of age 0 after the one aged 2.5
    ASSERT_EQ(p.GetNumParticles(), 2);

    // Drawing sets the frame on the shared texture itself and leaves it there. Limiting the call
    // to one particle therefore exposes the older particle's frame.
    p.Render(nullptr, &cam, nullptr, &tex, nullptr, 1);
    EXPECT_FLOAT_EQ(tex.GetCurFramePos(), 2.5f);
    p.Render(nullptr, &cam, nullptr, &tex, nullptr, 0);
    EXPECT_FLOAT_EQ(tex.GetCurFramePos(), 0.0f) << "the last particle drawn was newborn";
}

TEST(ParticleSysRender, SmallModelsInsteadOfSquares)
{
    ModelMatrixRenderer rs;
    CameraVexo cam;
    cam.GetXForm()->SetPos(0, -5, 0);
    Model cube;
    cube.MakeCube();

    // One cube's drawing, for comparison.
    cube.Render(&cam, nullptr, nullptr, nullptr, nullptr);
    // The number of draws a cube takes is measured rather than assumed, and serves below to assign
    // draws to particles.
    const size_t perModel = rs.draws.size();
    ASSERT_GT(perModel, 0u);
    // Both lists are emptied together, or the matrices would no longer line up with the draws.
    rs.draws.clear();
    rs.matrices.clear();

    HPRXForm parent;
    HPRXForm x;
    x.SetParent(&parent);
    ParticleSysVexo p;
    Fill(p, {Point3Vexo(0, 10, 0), Point3Vexo(4, 0, 2)});
    p.SetSize(1, 1.0f);
    p.Render(&cube, &cam, &x, nullptr, nullptr, 0);

    EXPECT_TRUE(rs.primitives.empty()) << "no squares";
    ASSERT_EQ(rs.draws.size(), 2 * perModel);
    // The eye is at (0, -5, 0), so (0, 10, 0) lands at (0, 15, 0) and (4, 0, 2) at (4, 5, 2).
    const Point3Vexo at[] = {{0, 15, 0}, {4, 5, 2}};
    const float size[] = {1.0f, 2.0f};
    for (size_t d = 0; d < rs.draws.size(); ++d) {
        // Draws come grouped by particle: the first perModel belong to particle 0, the next to
        // particle 1. Elements 12 to 14 hold the translation, and element 0 the scale, as nothing
        // is rotated.
        const int particle = int(d / perModel);
        const Matrix& m = rs.matrices[d];
        EXPECT_TRUE(Near3(Point3Vexo(m[12], m[13], m[14]), at[particle])) << d;
        EXPECT_NEAR(m[0], size[particle], kTol) << d;
    }
    EXPECT_EQ(rs.StackDepth(), 0);
}
