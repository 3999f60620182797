/*
 * Compares the box, segment and sphere types of the geometry header with results worked out by
 * hand. The box tests cover growing, clipping, overlap and transforms; the sweep tests move a
 * point or a small sphere along a Segment and expect the first contact in a CollisionResult. Both
 * sweep tables go through CheckSweep, which compares a hit in full but asks of a miss only that
 * the result is still fresh. A CollisionResult is input as well as output: a contact already
 * stored in it can make a sweep refuse, so the tables take a new one for each row.
 */
#include <Vexo/Geometry.h>
#include <Vexo/XForm.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kEps = 1e-4f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult Near(const Point3Vexo& a, const Point3Vexo& b, float eps = kEps)
{
    // Three <= tests that must all hold, so a NaN in either point makes Near fail instead of
    // slipping through.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

const Box3Vexo kUnitBox(Point3Vexo(0, 0, 0), Point3Vexo(1, 1, 1));

// ---------------------------------------------------------------------------
// Box basics

TEST(Box3Vexo, DefaultIsEmptyAndGrowingItGivesTheGrownThing)
{
    Box3Vexo b;
    EXPECT_TRUE(b.IsEmpty());
    b += Box3Vexo(); // an empty box adds nothing
    EXPECT_TRUE(b.IsEmpty());
    b += Point3Vexo(1, -2, 3);
    EXPECT_FALSE(b.IsEmpty());
    EXPECT_TRUE(Near(b.min, Point3Vexo(1, -2, 3)));
    EXPECT_TRUE(Near(b.max, Point3Vexo(1, -2, 3)));
    // Bounds merge axis by axis: min (1, -2, 3) with (-1, 0, 0) gives (-1, -2, 0), and max (1, -2,
    // 3) with (0, 5, 1) gives (1, 5, 3).
    b += Box3Vexo(Point3Vexo(-1, 0, 0), Point3Vexo(0, 5, 1));
    EXPECT_TRUE(Near(b.min, Point3Vexo(-1, -2, 0)));
    EXPECT_TRUE(Near(b.max, Point3Vexo(1, 5, 3)));

    // Empty on one axis is enough.
    EXPECT_TRUE(Box3Vexo(Point3Vexo(0, 2, 0), Point3Vexo(1, 1, 1)).IsEmpty());
    b.Init();
    EXPECT_TRUE(b.IsEmpty());
}

TEST(Box3Vexo, ExpandOfAnEmptyBoxStartsFromTheOrigin)
{
    Box3Vexo b;
    b.Expand(2);
    EXPECT_TRUE(Near(b.min, Point3Vexo(-2, -2, -2)));
    EXPECT_TRUE(Near(b.max, Point3Vexo(2, 2, 2)));
    // Each side moves in by 3: min goes from -2 to 1 and max from 2 to -1, so min ends up above
    // max.
    b.Expand(-3); // shrinking past zero size empties it
    EXPECT_TRUE(b.IsEmpty());
}

TEST(Box3Vexo, CentreRadiusCornersAndClip)
{
    const Box3Vexo b(Point3Vexo(0, 0, 0), Point3Vexo(2, 4, 4));
    EXPECT_TRUE(Near(b.GetCenter(), Point3Vexo(1, 2, 2)));
    // Half the diagonal: half sides 1, 2 and 2 give sqrt(1 + 4 + 4) = 3.
    EXPECT_NEAR(b.GetRadius(), 3.0f, kEps);
    // The index is a bit mask: bit 0 takes x from max instead of min, bit 1 does so for y and bit
    // 2 for z.
    EXPECT_TRUE(Near(b.GetPoint(0), Point3Vexo(0, 0, 0)));
    EXPECT_TRUE(Near(b.GetPoint(1), Point3Vexo(2, 0, 0)));
    EXPECT_TRUE(Near(b.GetPoint(2), Point3Vexo(0, 4, 0)));
    EXPECT_TRUE(Near(b.GetPoint(4), Point3Vexo(0, 0, 4)));
    EXPECT_TRUE(Near(b.GetPoint(7), Point3Vexo(2, 4, 4)));

    Point3Vexo p(-1, 5, 1);
    b.Clip(p);
    EXPECT_TRUE(Near(p, Point3Vexo(0, 4, 1)));

    Point3Vexo q(-7, 7, 7);
    Box3Vexo().Clip(q); // nothing to clamp into
    EXPECT_TRUE(Near(q, Point3Vexo(-7, 7, 7)));
}

TEST(Box3Vexo, IntersectsNeedsOverlapOnEveryAxis)
{
    struct Case {
        const char* what;
        Box3Vexo other;
        bool expect;
    };
    // Touching does not count, so the bounds must be compared strictly. The flat box still passes:
    // its min equals its max, yet 0 < 0.5 and 0.5 < 1 both hold.
    const Case cases[] = {
        {"overlapping", Box3Vexo(Point3Vexo(0.5f, 0.5f, 0.5f), Point3Vexo(2, 2, 2)), true},
        {"contained", Box3Vexo(Point3Vexo(0.2f, 0.2f, 0.2f), Point3Vexo(0.8f, 0.8f, 0.8f)), true},
        {"shared face", Box3Vexo(Point3Vexo(1, 0, 0), Point3Vexo(2, 1, 1)), false},
        {"shared edge", Box3Vexo(Point3Vexo(1, 1, 0), Point3Vexo(2, 2, 1)), false},
        {"apart on z only", Box3Vexo(Point3Vexo(0, 0, 1.5f), Point3Vexo(1, 1, 2)), false},
        {"flat box inside", Box3Vexo(Point3Vexo(0.5f, 0, 0), Point3Vexo(0.5f, 1, 1)), true},
        {"empty", Box3Vexo(), false},
        {"NaN", Box3Vexo(Point3Vexo(kNaN, 0, 0), Point3Vexo(1, 1, 1)), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnitBox.Intersects(c.other), c.expect) << c.what;
        // Asked both ways round, because the empty and NaN boxes must be refused as the caller of
        // the method as well as its argument.
        EXPECT_EQ(c.other.Intersects(kUnitBox), c.expect) << c.what << " (swapped)";
    }
}

TEST(Box3Vexo, TransformBoundsTheMappedCornersAndKeepsEmptyBoxesEmpty)
{
    // Heading 90 turns x into y and y into -x; scale 2; then moved by (10, 0, 0).
    HPRXForm x(10, 0, 0, 0, 0, 90);
    x.SetScale(2);
    // Corner (1, 1, 1) turns into (-1, 1, 1), scales to (-2, 2, 2) and moves to (8, 2, 2), while
    // the origin lands on (10, 0, 0). The mapped min therefore has the x of one corner and the y
    // and z of another.
    const Box3Vexo mapped = kUnitBox * x;
    EXPECT_TRUE(Near(mapped.min, Point3Vexo(8, 0, 0)));
    EXPECT_TRUE(Near(mapped.max, Point3Vexo(10, 2, 2)));

    Box3Vexo inPlace = kUnitBox;
    inPlace.Transform(x);
    EXPECT_TRUE(Near(inPlace.min, mapped.min));
    EXPECT_TRUE(Near(inPlace.max, mapped.max));

    Box3Vexo from;
    from.FromOBB(kUnitBox, x);
    EXPECT_TRUE(Near(from.max, mapped.max));

    // An empty box needs its own path: bounding the mapped corners of a box whose min lies above
    // its max would yield an ordinary, non-empty box.
    EXPECT_TRUE((Box3Vexo() * x).IsEmpty());
}

// ---------------------------------------------------------------------------
// Segment

TEST(Segment, SetFillsDirectionAndTheBoxGrownByTheRadius)
{
    // The direction is end minus start and keeps its length. The box sorts the end points per axis
    // before growing: y runs from 5 down to 2, which gives 1.5 to 5.5.
    const Segment s(Point3Vexo(1, 5, 0), Point3Vexo(3, 2, 0), 0.5f);
    EXPECT_TRUE(Near(s.dir, Point3Vexo(2, -3, 0)));
    EXPECT_TRUE(Near(s.box.min, Point3Vexo(0.5f, 1.5f, -0.5f)));
    EXPECT_TRUE(Near(s.box.max, Point3Vexo(3.5f, 5.5f, 0.5f)));
    const Segment still(Point3Vexo(1, 1, 1), Point3Vexo(1, 1, 1));
    EXPECT_TRUE(Near(still.box.min, still.box.max));
}

// ---------------------------------------------------------------------------
// Box sweep

struct SweepCase {
    const char* what;
    Point3Vexo start, end;
    float radius;
    bool hit;
    // Fraction of the way from start to end, so 0 is the start and 1 the end. In rows with hit
    // false, this and the fields below are fillers that nothing compares.
    float t;
    Point3Vexo point, normal;
    // In the box rows with t above 0 this is minus the largest distance from the contact to a side
    // plane of the other two axes, taken on the ungrown box. At (.5, .25, 1) x gives .5 and y
    // gives .75, hence -0.75.
    float dist;
};

void CheckSweep(const SweepCase& c, bool hit, const CollisionResult& r)
{
    SCOPED_TRACE(c.what);
    // A failed ASSERT returns from this helper only, so the calling loop still goes on to its next
    // row.
    ASSERT_EQ(hit, c.hit);
    if (!c.hit) {
        EXPECT_EQ(r.t, CollisionResult::kNone) << "a refused contact must not touch the result";
        return;
    }
    EXPECT_NEAR(r.t, c.t, kEps);
    EXPECT_TRUE(Near(r.point, c.point));
    EXPECT_TRUE(Near(r.normal, c.normal));
    EXPECT_NEAR(r.dist, c.dist, kEps);
}

TEST(Box3Vexo, PointSweepTestCases)
{
    using P = Point3Vexo;
    // The entry time is the latest of the per-axis entry times. In the diagonal row x reaches 0 at
    // 1/3 and y reaches 0 at 3/6, so y names the normal. A radius moves the faces outwards and
    // keeps the edges square: from -2 the grown face at -0.5 is met after 1.5 of 6 units, t 0.25,
    // and the point is the mover's centre there.
    const SweepCase cases[] = {
        {"enters the near x face", P(-2, .5f, .5f), P(4, .5f, .5f), 0, true, 1.0f / 3, P(0, .5f, .5f),
         P(-1, 0, 0), -0.5f},
        {"enters the far x face", P(3, .5f, .5f), P(0, .5f, .5f), 0, true, 2.0f / 3, P(1, .5f, .5f),
         P(1, 0, 0), -0.5f},
        {"enters the top from above", P(.5f, .25f, 5), P(.5f, .25f, -1), 0, true, 4.0f / 6, P(.5f, .25f, 1),
         P(0, 0, 1), -0.75f},
        {"diagonal start picks the plane reached last", P(-1, -3, .5f), P(2, 3, .5f), 0, true, 0.5f,
         P(0.5f, 0, .5f), P(0, -1, 0), -0.5f},
        {"meets an edge exactly: the lower axis names the face", P(-1, -1, .5f), P(1, 1, .5f), 0, true, 0.5f,
         P(0, 0, .5f), P(-1, 0, 0), -1},
        {"reaches the face exactly at its end", P(-2, .5f, .5f), P(0, .5f, .5f), 0, true, 1, P(0, .5f, .5f),
         P(-1, 0, 0), -0.5f},
        {"stops short of the face", P(-2, .5f, .5f), P(-0.5f, .5f, .5f), 0, false, 0, P(), P(), 0},
        {"moves away", P(-2, .5f, .5f), P(-4, .5f, .5f), 0, false, 0, P(), P(), 0},
        {"passes beside", P(-2, 2, .5f), P(4, 2, .5f), 0, false, 0, P(), P(), 0},
        {"grazes the top edge", P(-2, 1, .5f), P(4, 1, .5f), 0, true, 1.0f / 3, P(0, 1, .5f), P(-1, 0, 0),
         -1},
        {"starts inside", P(.5f, .5f, .5f), P(3, .5f, .5f), 0, true, 0, P(.5f, .5f, .5f), P(0, 0, 0), 0},
        {"sphere hits the grown face", P(-2, .5f, .5f), P(4, .5f, .5f), 0.5f, true, 0.25f, P(-0.5f, .5f, .5f),
         P(-1, 0, 0), -0.5f},
        {"sphere passes within its radius of an edge", P(-2, 1.3f, .5f), P(4, 1.3f, .5f), 0.5f, true, 0.25f,
         P(-0.5f, 1.3f, .5f), P(-1, 0, 0), -1.3f},
        {"sphere starts in the margin", P(-0.2f, .5f, .5f), P(4, .5f, .5f), 0.5f, true, 0, P(-0.2f, .5f, .5f),
         P(0, 0, 0), 0.2f},
        {"zero-length segment outside", P(-2, .5f, .5f), P(-2, .5f, .5f), 0, false, 0, P(), P(), 0},
        {"zero-length segment inside", P(.5f, .5f, .5f), P(.5f, .5f, .5f), 0, true, 0, P(.5f, .5f, .5f),
         P(0, 0, 0), 0},
    };
    for (const SweepCase& c : cases) {
        CollisionResult r;
        const bool hit = kUnitBox.PointSweepTest(Segment(c.start, c.end, c.radius), r);
        CheckSweep(c, hit, r);
    }
}

TEST(Box3Vexo, PointSweepTestKeepsAnEarlierContactAndAnUnwantedNormal)
{
    const Segment s(Point3Vexo(-2, .5f, .5f), Point3Vexo(4, .5f, .5f));
    CollisionResult r;
    // The segment meets the box at t 1/3, later than the 0.2 already stored, so the sweep must
    // refuse and write nothing.
    r.t = 0.2f;
    r.dist = 7;
    EXPECT_FALSE(kUnitBox.PointSweepTest(s, r));
    EXPECT_EQ(r.t, 0.2f);
    EXPECT_EQ(r.dist, 7);

    CollisionResult noNormal;
    noNormal.NoNormal();
    // After NoNormal the x component holds kNone as a mark. The 5 in y would reveal a sweep that
    // wrote the normal in spite of it.
    noNormal.normal.y = 5;
    ASSERT_TRUE(kUnitBox.PointSweepTest(s, noNormal));
    EXPECT_EQ(noNormal.normal.x, CollisionResult::kNone);
    EXPECT_EQ(noNormal.normal.y, 5);
}

TEST(Box3Vexo, PointSweepTestRefusesDegenerateInput)
{
    CollisionResult r;
    EXPECT_FALSE(Box3Vexo().PointSweepTest(Segment(Point3Vexo(), Point3Vexo(1, 1, 1)), r));
    EXPECT_FALSE(kUnitBox.PointSweepTest(Segment(Point3Vexo(kNaN, .5f, .5f), Point3Vexo(4, .5f, .5f)), r));
    // The start lies inside the box, which alone would count as a hit at t 0, so the end has to be
    // checked before that shortcut.
    EXPECT_FALSE(kUnitBox.PointSweepTest(Segment(Point3Vexo(.5f, .5f, .5f), Point3Vexo(kNaN, 0, 0)), r));
    EXPECT_EQ(r.t, CollisionResult::kNone);
}

// ---------------------------------------------------------------------------
// Sphere sweep

TEST(Sphere, PointSweepTestCases)
{
    using P = Point3Vexo;
    const Sphere unit(P(0, 0, 0), 1);
    // Here dist is the summed radii minus the distance at which the line passes the centre: 1.5
    // for the widened sphere, 0 for the tangent. It counts the whole line, so a segment ending at
    // -0.5 still gives 1. Starts inside expect the mover's radius instead. At the centre the
    // normal has no direction of its own and is +x.
    const SweepCase cases[] = {
        {"through the centre", P(-3, 0, 0), P(3, 0, 0), 0, true, 1.0f / 3, P(-1, 0, 0), P(-1, 0, 0), 1},
        {"passes at exactly the radius", P(-3, 1, 0), P(3, 1, 0), 0, true, 0.5f, P(0, 1, 0), P(0, 1, 0), 0},
        {"passes just outside", P(-3, 1.001f, 0), P(3, 1.001f, 0), 0, false, 0, P(), P(), 0},
        {"closest point beyond the end, end outside", P(-5, 0, 0), P(-2, 0, 0), 0, false, 0, P(), P(), 0},
        {"closest point beyond the end, end inside", P(-5, 0, 0), P(-0.5f, 0, 0), 0, true, 4.0f / 4.5f,
         P(-1, 0, 0), P(-1, 0, 0), 1},
        {"moves away", P(-3, 0, 0), P(-6, 0, 0), 0, false, 0, P(), P(), 0},
        {"mover radius widens the sphere", P(0, -4, 0), P(0, 4, 0), 0.5f, true, 2.5f / 8, P(0, -1.5f, 0),
         P(0, -1, 0), 1.5f},
        {"starts inside", P(0.5f, 0, 0), P(3, 0, 0), 0.25f, true, 0, P(0.5f, 0, 0), P(1, 0, 0), 0.25f},
        {"starts at the centre", P(0, 0, 0), P(0, 3, 0), 0, true, 0, P(0, 0, 0), P(1, 0, 0), 0},
        {"zero-length segment outside", P(2, 0, 0), P(2, 0, 0), 0, false, 0, P(), P(), 0},
        {"zero-length segment inside", P(0, 0.5f, 0), P(0, 0.5f, 0), 0, true, 0, P(0, 0.5f, 0), P(0, 1, 0),
         0},
    };
    for (const SweepCase& c : cases) {
        CollisionResult r;
        const bool hit = unit.PointSweepTest(Segment(c.start, c.end, c.radius), r);
        CheckSweep(c, hit, r);
    }
}

TEST(Sphere, PointSweepTestHonoursTheBestContactSoFar)
{
    const Sphere unit(Point3Vexo(0, 0, 0), 1);
    const Segment s(Point3Vexo(-3, 0, 0), Point3Vexo(3, 0, 0));
    CollisionResult r;
    r.t = 0.2f;
    EXPECT_FALSE(unit.PointSweepTest(s, r));
    EXPECT_EQ(r.t, 0.2f);

    // dist only ever shrinks: it keeps the smaller of the old value and the
    // depth of this pass.
    CollisionResult close;
    close.dist = 0.25f;
    ASSERT_TRUE(unit.PointSweepTest(s, close));
    EXPECT_EQ(close.dist, 0.25f);
}

TEST(Sphere, PointSweepTestRefusesNonFiniteInput)
{
    CollisionResult r;
    EXPECT_FALSE(
        Sphere(Point3Vexo(), 1).PointSweepTest(Segment(Point3Vexo(kNaN, 0, 0), Point3Vexo(3, 0, 0)), r));
    EXPECT_FALSE(
        Sphere(Point3Vexo(kNaN, 0, 0), 1).PointSweepTest(Segment(Point3Vexo(-3, 0, 0), Point3Vexo()), r));
    // The square of -2 is a valid 4, so the sign must be tested on the radius itself.
    EXPECT_FALSE(Sphere(Point3Vexo(), -2).PointSweepTest(Segment(Point3Vexo(-3, 0, 0), Point3Vexo()), r));
    EXPECT_EQ(r.t, CollisionResult::kNone);
}

TEST(Sphere, RadiusAndSquaredRadiusStayInStep)
{
    Sphere s(Point3Vexo(1, 2, 3), 3);
    EXPECT_EQ(s.sqRadius, 9);
    s.SetRadius(0.5f);
    EXPECT_EQ(s.sqRadius, 0.25f);
    // Unlike a box, a sphere does not grow around an added point: centre and radius stay as they
    // were.
    s += Point3Vexo(100, 100, 100);
    EXPECT_EQ(s.radius, 0.5f);
    EXPECT_TRUE(Near(s.center, Point3Vexo(1, 2, 3)));
}

} // namespace
