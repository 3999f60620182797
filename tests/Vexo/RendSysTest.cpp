/*
 * Tests the render system's state and transform stacks and the debug drawing functions, using
 * SoftRenderer in place of a display. Each test builds its own renderer, which registers itself as
 * RenderSystem::instance; the free drawing functions take no renderer argument, and their output
 * is read back from its `primitives`. The renderer's destructor unregisters it at the end of the
 * scope, which the null checks in the first test rely on.
 */
#include <Vexo/RendSys.h>

#include <Vexo/XForm.h>

#include "Vexo/RendSysHelpers.h"
#include "Vexo/XFormHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace xformtest;

// Prints both points on failure, which a bare EXPECT_TRUE would not.
#define EXPECT_NEAR3(a, b) EXPECT_TRUE(Near((a), (b))) << ToString(a) << " vs " << ToString(b)

TEST(RenderSystem, InstanceIsNullUntilOneIsMade)
{
    // Holds only if no renderer from an earlier test in the same process is still registered.
    EXPECT_EQ(RenderSystem::instance, nullptr);
    {
        SoftRenderer rs;
        EXPECT_EQ(RenderSystem::instance, &rs);
        EXPECT_TRUE(rs.IsA(MakeClassID("RND", 0)));
        EXPECT_FALSE(rs.IsA(MakeClassID("RND", 2)));
    }
    EXPECT_EQ(RenderSystem::instance, nullptr);
    // Without one the debug drawings do nothing.
    DrawCoordAxes(1, 0, 0);
    DrawGrid(10, 1);
    DrawCube(1);
    DrawColorCube(1, 1);
    DrawPyramid(1, Point3Vexo(0, 0, 1));
    DrawWireSphere(1);
}

TEST(RenderSystem, StatePushAndPopRestoreValues)
{
    SoftRenderer rs;
    rs.SetStateBool(RS_LIGHTING, true);
    rs.SetStateInt(RS_POLYGON_MODE, 2);
    rs.SetStateCol(RS_CLEAR_COLOR, AColorVexo(0.5f, 0.25f, 0, 1));
    rs.PushState(RS_LIGHTING);
    rs.PushState(RS_POLYGON_MODE);
    rs.PushState(RS_CLEAR_COLOR);
    rs.SetStateBool(RS_LIGHTING, false);
    rs.SetStateInt(RS_POLYGON_MODE, 0);
    rs.SetStateCol(RS_CLEAR_COLOR, AColorVexo::white);
    // Pops run newest first, so these two restore the clear colour and the polygon mode. The
    // lighting entry stays on the stack, which is why lighting still reads false below.
    rs.PopStates(2);
    EXPECT_EQ(rs.GetStateCol(RS_CLEAR_COLOR), AColorVexo(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(rs.GetStateInt(RS_POLYGON_MODE), 2);
    EXPECT_FALSE(rs.GetStateBool(RS_LIGHTING));
    // Popping more than was pushed stops at the empty stack.
    rs.PopStates(5);
    EXPECT_TRUE(rs.GetStateBool(RS_LIGHTING));
    rs.PopStates(1);
    EXPECT_TRUE(rs.GetStateBool(RS_LIGHTING));

    // Ids outside the table are ignored and read as nothing.
    rs.SetStateBool(RenderStateID(0), true);
    rs.SetStateInt(RenderStateID(99), 7);
    rs.PushState(RenderStateID(-3));
    EXPECT_FALSE(rs.GetStateBool(RenderStateID(0)));
    EXPECT_EQ(rs.GetStateInt(RenderStateID(99)), 0);
    EXPECT_EQ(rs.GetStateFloat(RenderStateID(22)), 0.0f);
    EXPECT_EQ(rs.GetStateCol(RenderStateID(1000)), AColorVexo());
}

TEST(RenderSystem, TransformStackHoldsSixtyFourEntries)
{
    SoftRenderer rs;
    // Sized once and never grown, since GetCurXForm is compared with the addresses of its
    // elements. The extra element is for the push that gets refused.
    std::vector<XForm> xs(RenderSystem::MAX_XFORM_STACK + 1);
    for (int i = 0; i < RenderSystem::MAX_XFORM_STACK; ++i) {
        xs[i].SetPos(1, 0, 0);
        rs.PushXForm(&xs[i]);
    }
    EXPECT_EQ(rs.GetCurXForm(), &xs[RenderSystem::MAX_XFORM_STACK - 1]);
    rs.PushXForm(&xs.back()); // refused
    EXPECT_EQ(rs.pushesRefused, 1);
    EXPECT_EQ(rs.GetCurXForm(), &xs[RenderSystem::MAX_XFORM_STACK - 1]);
    // 64 accepted pushes, each moving by 1 along x, add up to 64; the refused one adds nothing.
    EXPECT_EQ(rs.current.GetTranslation(), Point3Vexo(64, 0, 0));
    // Runs 65 times, once per attempted push. The first pop cancels the refused push and the other
    // 64 unwind the real entries.
    for (int i = 0; i <= RenderSystem::MAX_XFORM_STACK; ++i)
        rs.PopXForm();
    EXPECT_EQ(rs.GetCurXForm(), nullptr);
    EXPECT_TRUE(rs.current.IsIdentity());
    rs.PushXForm(nullptr); // a null push is recorded too
    // The top is an index, so one entry gives 0 and an empty stack gives -1.
    EXPECT_EQ(rs.XFormStackTop(), 0);
    EXPECT_EQ(rs.GetCurXForm(), nullptr);
    rs.PopXForm();
    rs.PopXForm(); // one too many: ignored
    EXPECT_EQ(rs.XFormStackTop(), -1);
}

TEST(DebugDraw, CoordAxesAreUnlitColouredArrows)
{
    SoftRenderer rs;
    // Both states are switched on so that the test can tell drawing with them off, seen in the
    // recorded primitive, from restoring them afterwards.
    rs.SetStateBool(RS_LIGHTING, true);
    rs.SetStateBool(RS_TEXTURING0, true);
    DrawCoordAxes(10, 0, 0);
    EXPECT_TRUE(rs.GetStateBool(RS_LIGHTING));
    EXPECT_TRUE(rs.GetStateBool(RS_TEXTURING0));
    ASSERT_EQ(rs.primitives.size(), 1u);
    const auto& p = rs.primitives[0];
    EXPECT_EQ(p.type, PRIM_LINES);
    EXPECT_FALSE(p.lit);
    EXPECT_FALSE(p.textured);
    // Five lines of two vertices for each of three axes: 3 * 5 * 2 = 30, with each axis taking a
    // block of ten.
    ASSERT_EQ(p.vertices.size(), 30u); // per axis: the axis and four barbs
    const AColorVexo colours[3] = {AColorVexo::red, AColorVexo::green, AColorVexo::blue};
    for (int axis = 0; axis < 3; ++axis) {
        const auto* v = &p.vertices[axis * 10];
        Point3Vexo end;
        end[axis] = 10;
        EXPECT_NEAR3(v[0].pos, -end);
        EXPECT_NEAR3(v[1].pos, end);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(v[i].colour, colours[axis]);
        for (int barb = 0; barb < 4; ++barb) {
            EXPECT_NEAR3(v[2 + 2 * barb].pos, end); // the tip at b = a
            const Point3Vexo& tail = v[3 + 2 * barb].pos;
            EXPECT_NEAR(tail[axis], 9.0f, 1e-5f); // b - c with c = 0.1 b
            // The two sideways offsets together come to the head size, 0.1 * 10 = 1, whichever
            // side the barb lies on.
            EXPECT_NEAR(std::fabs(tail[(axis + 1) % 3]) + std::fabs(tail[(axis + 2) % 3]), 1.0f, 1e-5f);
        }
    }
    // An explicit head position and size.
    rs.primitives.clear();
    DrawCoordAxes(20, 5, 2);
    EXPECT_NEAR3(rs.primitives[0].vertices[2].pos, Point3Vexo(5, 0, 0));
    // The head sits at 5 with size 2, so the barb's tail is at 5 - 2 = 3 even though the axis
    // reaches 20.
    EXPECT_NEAR(rs.primitives[0].vertices[3].pos.x, 3.0f, 1e-5f);
}

TEST(DebugDraw, GridLeavesOutTheLinesThroughTheOrigin)
{
    SoftRenderer rs;
    // With a spacing of 0 the lines come out one unit apart, as the offsets below show.
    DrawGrid(10, 0);
    ASSERT_EQ(rs.primitives.size(), 1u);
    const auto& v = rs.primitives[0].vertices;
    ASSERT_EQ(v.size(), 80u); // 20 pairs of lines at -10 ... 10 without 0
    std::set<int> offsets;
    // Vertices are taken in fours, one pair of lines per offset. The first line of a pair keeps a
    // constant x, and that x is the offset collected.
    for (size_t i = 0; i < v.size(); i += 4) {
        EXPECT_EQ(v[i].pos.x, v[i + 1].pos.x);
        EXPECT_EQ(v[i].colour, AColorVexo(0.1f, 0.1f, 0.1f, 1));
        // Rounded to whole numbers so that small float errors can't split one offset into two set
        // entries.
        offsets.insert(static_cast<int>(std::lround(v[i].pos.x)));
        for (size_t k = i; k < i + 4; ++k)
            EXPECT_EQ(v[k].pos.z, 0.0f);
    }
    EXPECT_EQ(offsets.size(), 20u);
    EXPECT_EQ(offsets.count(0), 0u);
    EXPECT_EQ(*offsets.begin(), -10);
    EXPECT_EQ(*offsets.rbegin(), 10);

    // A grid that would need millions of lines is not drawn.
    rs.primitives.clear();
    // 1e9 / 1e-3 would be 1e12 steps on each side of the origin. The zero-sized grid after it must
    // draw nothing either.
    DrawGrid(1e9f, 1e-3f);
    DrawGrid(0, 0);
    EXPECT_TRUE(rs.primitives.empty());
}

TEST(DebugDraw, SolidsAndSpheresHaveTheirSize)
{
    SoftRenderer rs;
    // Moves everything off the origin, so the checks below also prove that the drawings go through
    // the current matrix.
    rs.Translate(Point3Vexo(100, 0, 0));
    DrawCube(2);
    DrawColorCube(3, 0.5f);
    DrawPyramid(4, Point3Vexo(0, 0, 1));
    DrawWireSphere(5);
    // One primitive each for the cube, the colour cube and the pyramid, then three circles for the
    // sphere.
    ASSERT_EQ(rs.primitives.size(), 6u);
    EXPECT_EQ(rs.primitives[0].vertices.size(), 24u);
    // The argument is half the edge length: after taking off the shift of 100 in x, every
    // coordinate is 2 or -2.
    for (const auto& v : rs.primitives[0].vertices)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::fabs(v.pos[i] - (i == 0 ? 100 : 0)), 2.0f, 1e-5f);
    for (const auto& v : rs.primitives[1].vertices) {
        EXPECT_EQ(v.colour.a, 0.5f);
        EXPECT_NEAR(std::fabs(v.pos.z), 3.0f, 1e-5f);
    }
    EXPECT_EQ(rs.primitives[1].vertices[1].colour, AColorVexo(1, 0, 0, 0.5f));
    ASSERT_EQ(rs.primitives[2].vertices.size(), 2u);
    // The second point lies 4 along the given direction from the shifted origin.
    EXPECT_NEAR3(rs.primitives[2].vertices[1].pos, Point3Vexo(100, 0, 4));
    for (int c = 3; c < 6; ++c) {
        EXPECT_EQ(rs.primitives[c].type, PRIM_LINE_LOOP);
        ASSERT_EQ(rs.primitives[c].vertices.size(), 24u);
        // Distance from the shifted centre is the same in any plane, so one check covers all three
        // circles.
        for (const auto& v : rs.primitives[c].vertices)
            EXPECT_NEAR(Distance(v.pos, Point3Vexo(100, 0, 0)), 5.0f, 1e-4f);
    }
}
