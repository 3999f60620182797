/*
 * Exercises four collider kinds (axis-aligned box, oriented box, sphere and triangular face) by
 * sweeping points and whole colliders against them and checking the contact reported. Most sweep
 * tests run a segment through a collider with a CollisionResult, then check the time along the
 * segment, the point, the normal, the collider and the remembered side. Later tests transform,
 * copy and clone colliders, write them to byte records and read them back, and draw them into a
 * recording renderer. Two-sidedness comes either from a collider's own flag or from a process-wide
 * switch, so a test that turns the switch on has to do so in a scope that turns it off again.
 * Tables of cases carry most of the geometry, and their expected values follow from simple ratios
 * of distances along the segment.
 */
#include <Vexo/Collider.h>
#include <Vexo/RendSys.h>
#include <Vexo/XForm.h>
#include <Utils/ClassList.h>
#include <Utils/Stream.h>

#include "RendSysHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using P = Point3Vexo;
using Bytes = std::vector<unsigned char>;

// Absolute tolerance per coordinate, not relative to size. Checks on large values or on exact
// copies pass their own.
constexpr float kEps = 1e-3f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

::testing::AssertionResult Near(const P& a, const P& b, float eps = kEps)
{
    // Each axis is compared by itself, so the distance between accepted points can be larger than
    // eps. A NaN coordinate makes its comparison false and so fails, and an eps of 0 demands equal
    // values.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Turns two-sided collisions on for one scope; the switch is process-wide.
struct Forced2Sided {
    // The destructor writes false instead of restoring an earlier value, so these scopes must not
    // be nested: the inner one would switch the outer one off.
    Forced2Sided() { Force2SidedCollisions(true); }
    ~Forced2Sided() { Force2SidedCollisions(false); }
};

ColliderOBB UnitOBB()
{
    // The first argument is a corner, not the centre, and the other three are whole edges from it,
    // so this box fills 0 to 1 on each axis.
    return ColliderOBB(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1));
}

// Right triangle in the z = 0 plane with legs of 100 along x and y; its N is
// (0, 0, 10000), so plane values are 10000 times the height above it.
ColliderFace BigFace(bool twoSided = false)
{
    return ColliderFace(P(0, 0, 0), P(100, 0, 0), P(0, 100, 0), twoSided);
}

// One sweep through a collider's own test, with a fresh result.
struct Sweep {
    bool hit;
    CollisionResult r;
};

// The collider comes in by reference because a sweep can change the side it remembers, and because
// callers compare r.collider with the address of their own object.
Sweep SweepOnce(Collider& c, const P& from, const P& to, float radius = 0.0f)
{
    Sweep s;
    s.hit = c.PointSweepTest(Segment(from, to, radius), s.r);
    return s;
}

// ---------------------------------------------------------------------------
// Base collider (its axis-aligned box)

TEST(Collider, BoxColliderCountsAStartInsideOnlyWhenTwoSided)
{
    Collider c(Box3Vexo(P(0, 0, 0), P(1, 1, 1)));
    const P inside(.5f, .5f, .5f), out(3, .5f, .5f);

    // A start inside is no contact for a one-sided box, even though the segment leaves through the
    // face at x = 1. The result must keep its initial values.
    Sweep oneSided = SweepOnce(c, inside, out);
    EXPECT_FALSE(oneSided.hit);
    EXPECT_EQ(oneSided.r.t, CollisionResult::kNone);
    EXPECT_EQ(oneSided.r.collider, nullptr);

    {
        // The collider's own flag is still off here, so this contact can only come from the
        // process-wide switch. The inner scope ends before the flag is tested by itself below.
        Forced2Sided forced;
        EXPECT_TRUE(SweepOnce(c, inside, out).hit);
    }

    c.Set2Sided(1);
    Sweep twoSided = SweepOnce(c, inside, out);
    ASSERT_TRUE(twoSided.hit);
    // The base box reports a start inside as a contact at time 0. The oriented box differs: it
    // reports the point where the segment leaves.
    EXPECT_EQ(twoSided.r.t, 0);
    EXPECT_EQ(twoSided.r.collider, &c);

    Sweep entering = SweepOnce(c, P(-2, .5f, .5f), P(4, .5f, .5f));
    ASSERT_TRUE(entering.hit);
    // The segment is 6 long and reaches the face at x = 0 after 2, so t = 2 / 6.
    EXPECT_NEAR(entering.r.t, 1.0f / 3, 1e-5f);
    EXPECT_TRUE(Near(entering.r.point, P(0, .5f, .5f)));
    EXPECT_TRUE(Near(entering.r.normal, P(-1, 0, 0)));
    EXPECT_EQ(entering.r.collider, &c);
}

TEST(Collider, EmptyBoxColliderTouchesNothing)
{
    Collider c;
    EXPECT_TRUE(c.GetAABB().IsEmpty());
    // Two-sided is the more generous setting, as it also counts starts inside. With it, a radius
    // of 1 and a segment through the origin, even a box shrunk to a point at the origin would be
    // hit, so a miss shows that emptiness itself is respected.
    c.Set2Sided(1);
    CollisionResult r;
    const Segment s(P(-1e6f, -1e6f, -1e6f), P(1e6f, 1e6f, 1e6f), 1);
    EXPECT_FALSE(c.PointSweepTest(s, r));
    EXPECT_FALSE(c.SpherePointSweepTest(s, r));
}

TEST(Collider, SpherePointSweepTestUsesTheSphereAroundTheBox)
{
    // Box (-1,-1,-1)-(1,1,1): centre 0, half diagonal sqrt(3).
    Collider c(Box3Vexo(P(-1, -1, -1), P(1, 1, 1)));
    CollisionResult r;
    ASSERT_TRUE(c.SpherePointSweepTest(Segment(P(-4, 0, 0), P(4, 0, 0)), r));
    // The sphere is entered at x = -1.732, which is 2.268 along a segment of 8, so t is about
    // 0.2835.
    EXPECT_NEAR(r.t, (4 - std::sqrt(3.0f)) / 8, 1e-5f);
    EXPECT_EQ(r.collider, &c);
    // Passes the box's corner region but inside the bounding sphere.
    CollisionResult corner;
    // The line runs at distance sqrt(1.2 * 1.2 * 2) = 1.697 from the x axis, just within the
    // sphere's 1.732, while y = 1.2 lies outside the box's limit of 1. The sphere test can
    // therefore accept what the box test refuses.
    EXPECT_TRUE(c.SpherePointSweepTest(Segment(P(-4, 1.2f, 1.2f), P(4, 1.2f, 1.2f)), corner));
    CollisionResult box;
    EXPECT_FALSE(c.AABBPointSweepTest(Segment(P(-4, 1.2f, 1.2f), P(4, 1.2f, 1.2f)), box));
}

TEST(Collider, Set2SidedTogglesOnNegativeValues)
{
    // Zero clears the flag, a positive value sets it and a negative value flips it. The negative
    // rows start from both states, since one start alone could not tell flipping from setting or
    // clearing.
    struct Case {
        bool before;
        int value;
        bool after;
    };
    const Case cases[] = {{false, 1, true},  {true, 0, false},  {false, 7, true},
                          {false, -1, true}, {true, -1, false}, {true, -5, false}};
    for (const Case& c : cases) {
        Collider col;
        col.Set2Sided(c.before ? 1 : 0);
        col.Set2Sided(c.value);
        EXPECT_EQ(col.Get2Sided(), c.after) << c.before << " then " << c.value;
    }
}

// ---------------------------------------------------------------------------
// Sphere collider

TEST(ColliderSphere, ContactsAndStartsInside)
{
    ColliderSphere s(P(0, 0, 0), 1);
    // The front is the answer before a sweep has been made, so callers may ask at any time.
    EXPECT_TRUE(s.GetLastSweepTestSide());

    Sweep through = SweepOnce(s, P(-3, 0, 0), P(3, 0, 0));
    ASSERT_TRUE(through.hit);
    // From x = -3 the surface at x = -1 is 2 away on a segment of 6, giving 2 / 6. The normal
    // points from the centre to the contact, against the motion.
    EXPECT_NEAR(through.r.t, 1.0f / 3, 1e-5f);
    EXPECT_TRUE(Near(through.r.normal, P(-1, 0, 0)));
    EXPECT_EQ(through.r.collider, &s);

    EXPECT_FALSE(SweepOnce(s, P(0.5f, 0, 0), P(3, 0, 0)).hit) << "inside a one-sided sphere";
    s.Set2Sided(1);
    Sweep inside = SweepOnce(s, P(0.5f, 0, 0), P(3, 0, 0));
    ASSERT_TRUE(inside.hit);
    EXPECT_EQ(inside.r.t, 0);

    EXPECT_FALSE(SweepOnce(s, P(-3, 1.5f, 0), P(3, 1.5f, 0)).hit);
    // The line passes 1.5 from the centre. The sphere's own radius of 1 does not reach it, but 1 +
    // 0.6 = 1.6 does.
    EXPECT_TRUE(SweepOnce(s, P(-3, 1.5f, 0), P(3, 1.5f, 0), 0.6f).hit) << "the mover's radius reaches it";
    EXPECT_FALSE(SweepOnce(s, P(2, 0, 0), P(2, 0, 0)).hit) << "a point standing still outside";
}

// ---------------------------------------------------------------------------
// Oriented box

struct ObbCase {
    // The fields after hit matter only when hit is true; rows that expect a miss fill them with
    // placeholders. The last field is the side the box should remember after the sweep, true for
    // the front.
    const char* what;
    ColliderOBB box;
    bool twoSided;
    P start, end;
    float radius;
    bool hit;
    float t;
    P point, normal;
    bool front;
};

TEST(ColliderOBB, PointSweepTestCases)
{
    // Both non-zero components of a unit normal turned by 45 degrees have this size.
    const float r2 = std::sqrt(0.5f);
    // A square turned by 45 degrees with corners (0,0), (1,1), (-1,1) and (0,2) in x and y. Its
    // bounds are -1 to 1 and 0 to 2, so (0.8, 0.2) is within the bounds but outside the box,
    // because y is less than x there.
    const ColliderOBB diamond(P(0, 0, 0), P(1, 1, 0), P(-1, 1, 0), P(0, 0, 1));
    // The third edge has no length, so it gives no direction for the two large faces. Their normal
    // has to come from the other two edges.
    const ColliderOBB flat(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 0));
    // Times are distance travelled over segment length. With a radius of 0.5 the near face moves
    // out to x = -0.5, so 1.5 / 6 = 0.25. From inside a two-sided box the exit at x = 1 lies 0.5
    // along 2.5, giving 0.2, and its normal is turned back towards the mover. The line x = 0.5
    // meets the diamond's edge y = x at y = 0.5, after 3.5 of 6.
    const ObbCase cases[] = {
        {"enters the near x face", UnitOBB(), false, P(-2, .5f, .5f), P(4, .5f, .5f), 0, true, 1.0f / 3,
         P(0, .5f, .5f), P(-1, 0, 0), true},
        {"enters the far x face", UnitOBB(), false, P(3, .5f, .5f), P(0, .5f, .5f), 0, true, 2.0f / 3,
         P(1, .5f, .5f), P(1, 0, 0), true},
        {"rotated box, face through the corner", diamond, false, P(.5f, -3, .5f), P(.5f, 3, .5f), 0, true,
         3.5f / 6, P(.5f, .5f, .5f), P(r2, -r2, 0), true},
        {"grown by the mover's radius", UnitOBB(), false, P(-2, .5f, .5f), P(4, .5f, .5f), 0.5f, true, 0.25f,
         P(-0.5f, .5f, .5f), P(-1, 0, 0), true},
        {"stops short", UnitOBB(), false, P(-2, .5f, .5f), P(-0.5f, .5f, .5f), 0, false, 0, P(), P(), true},
        {"passes beside", UnitOBB(), false, P(-2, 1.5f, .5f), P(4, 1.5f, .5f), 0, false, 0, P(), P(), true},
        {"inside a one-sided box", UnitOBB(), false, P(.5f, .5f, .5f), P(3, .5f, .5f), 0, false, 0, P(), P(),
         true},
        {"inside a two-sided box: the exit", UnitOBB(), true, P(.5f, .5f, .5f), P(3, .5f, .5f), 0, true, 0.2f,
         P(1, .5f, .5f), P(-1, 0, 0), false},
        {"inside a two-sided box, exit beyond the end", UnitOBB(), true, P(.5f, .5f, .5f), P(.8f, .5f, .5f),
         0, false, 0, P(), P(), true},
        {"zero-length segment outside, inside the box's bounds", diamond, true, P(.8f, .2f, .5f),
         P(.8f, .2f, .5f), 0, false, 0, P(), P(), true},
        {"zero-length segment inside a two-sided box", UnitOBB(), true, P(.5f, .5f, .5f), P(.5f, .5f, .5f), 0,
         false, 0, P(), P(), true},
        {"flat box from above", flat, false, P(.5f, .5f, 2), P(.5f, .5f, -2), 0, true, 0.5f, P(.5f, .5f, 0),
         P(0, 0, 1), true},
        {"flat box from below", flat, false, P(.5f, .5f, -2), P(.5f, .5f, 2), 0, true, 0.5f, P(.5f, .5f, 0),
         P(0, 0, -1), true},
        {"flat box with a radius", flat, false, P(.5f, .5f, 2), P(.5f, .5f, -2), 0.5f, true, 0.375f,
         P(.5f, .5f, .5f), P(0, 0, 1), true},
        {"box flat in two axes", ColliderOBB(P(0, 0, 0), P(1, 0, 0), P(0, 0, 0), P(0, 0, 0)), true,
         P(.5f, -2, 0), P(.5f, 2, 0), 1, false, 0, P(), P(), true},
        {"made from an empty box", ColliderOBB(Box3Vexo()), true, P(-1e3f, 0, 0), P(1e3f, 0, 0), 1, false, 0,
         P(), P(), true},
        {"NaN start", UnitOBB(), true, P(kNaN, .5f, .5f), P(4, .5f, .5f), 0, false, 0, P(), P(), true},
    };
    for (const ObbCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const and a sweep changes the side a box remembers, so each case works on
        // its own copy. The copy must outlive the result, whose collider pointer refers to it.
        ColliderOBB box = c.box;
        box.Set2Sided(c.twoSided ? 1 : 0);
        const Sweep s = SweepOnce(box, c.start, c.end, c.radius);
        // A fatal check, because the values read below mean something only when the hit flag is as
        // expected.
        ASSERT_EQ(s.hit, c.hit);
        if (!c.hit) {
            // A miss must leave the time at its starting value, since later sweeps into the same
            // result compare against it.
            EXPECT_EQ(s.r.t, CollisionResult::kNone);
            continue;
        }
        EXPECT_NEAR(s.r.t, c.t, 1e-5f);
        EXPECT_TRUE(Near(s.r.point, c.point));
        EXPECT_TRUE(Near(s.r.normal, c.normal));
        EXPECT_EQ(s.r.dist, 0);
        EXPECT_EQ(s.r.collider, &box);
        EXPECT_EQ(box.GetLastSweepTestSide(), c.front);
    }
}

// Random segments from outside a box of 4 x 2 x 1 at (1, 2, 3), some with a
// radius: an axis-aligned oriented box and the plain box test must agree, and
// turning box and segments together must turn the contact with them.
TEST(ColliderOBB, AgreesWithTheBoxTestAndTurnsWithItsTransform)
{
    const Box3Vexo aligned(P(1, 2, 3), P(5, 4, 4));
    const ColliderOBB obb(aligned);
    // The first three numbers are the translation and the last three the angles. All are non-zero,
    // so a mix-up of axes or a forgotten translation shows in the comparison.
    HPRXForm turn(7, -3, 2, 25, -40, 130);
    ColliderOBB turned = obb;
    turned.Transform(turn);

    // The fixed seed repeats the same segments on each run with a given standard library, so the
    // index in a failure message leads back to the same segment.
    std::mt19937 gen(2024);
    std::uniform_real_distribution<float> coord(-6, 12);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const float radius = (i % 3 == 0) ? 0.5f : 0.0f;
        const P from(coord(gen), coord(gen), coord(gen));
        const P to(coord(gen), coord(gen), coord(gen));
        // Clip pulls a point into the box and leaves it alone when it is already inside, so an
        // unchanged point means a start inside. The box is first grown by the radius, because the
        // sweep sees it grown too, and by 0.01 more so that rounding at the surface cannot decide
        // the case.
        Box3Vexo grown = aligned;
        grown.Expand(radius + 0.01f);
        Point3Vexo clipped = from;
        grown.Clip(clipped);
        if (clipped == from)
            continue; // starts inside: the two tests treat that differently
        const Segment seg(from, to, radius);

        CollisionResult boxResult;
        const bool boxHit = aligned.PointSweepTest(seg, boxResult);
        // The sweep needs a collider it can change and obb is const, so each segment runs against
        // a copy.
        ColliderOBB probe = obb;
        CollisionResult obbResult;
        const bool obbHit = probe.PointSweepTest(seg, obbResult);
        ASSERT_EQ(obbHit, boxHit) << "segment " << i;
        if (!boxHit)
            continue;
        ++hits;
        EXPECT_NEAR(obbResult.t, boxResult.t, 1e-4f) << "segment " << i;
        EXPECT_TRUE(Near(obbResult.normal, boxResult.normal, 1e-4f)) << "segment " << i;

        CollisionResult turnedResult;
        // Turning and moving keep lengths, so the contact falls at the same fraction of the
        // segment and the radius can be passed on unchanged. With a scale in the transform the
        // radius would have to be scaled as well.
        ASSERT_TRUE(turned.PointSweepTest(Segment(turn * from, turn * to, radius), turnedResult))
            << "segment " << i;
        EXPECT_NEAR(turnedResult.t, obbResult.t, 1e-3f) << "segment " << i;
        EXPECT_TRUE(Near(turnedResult.point, turn * obbResult.point, 2e-3f)) << "segment " << i;
        // The normal goes through VectorTransform because it is a direction: applying the whole
        // transform would add the translation to it.
        EXPECT_TRUE(Near(turnedResult.normal, turn.VectorTransform(obbResult.normal), 1e-3f))
            << "segment " << i;
    }
    // Random segments might nearly all miss, and the loop would then pass without comparing
    // contacts. This keeps the comparison from being empty.
    EXPECT_GT(hits, 100);
}

TEST(ColliderOBB, ExitFromInsideWhenTwoSidedIsForced)
{
    ColliderOBB box = UnitOBB();
    Forced2Sided forced;
    // The box's own flag is off. The top face at z = 1 is 0.5 along a path of 2.5, so the exit
    // comes at 0.2, and since it is met from within, the remembered side is the back.
    const Sweep s = SweepOnce(box, P(.5f, .5f, .5f), P(.5f, .5f, 3));
    ASSERT_TRUE(s.hit);
    EXPECT_NEAR(s.r.t, 0.5f / 2.5f, 1e-5f);
    EXPECT_FALSE(box.GetLastSweepTestSide());
}

TEST(Collider, AnEarlierContactInTheResultWinsForEveryKind)
{
    Collider box(Box3Vexo(P(0, 0, 0), P(1, 1, 1)));
    ColliderSphere sphere(P(.5f, .5f, .5f), .5f);
    ColliderOBB obb = UnitOBB();
    ColliderFace face = BigFace();
    struct Case {
        Collider* collider;
        Segment segment; // each makes contact between t = 0.3 and 0.4
    };
    const Case cases[] = {
        {&box, Segment(P(-2, .5f, .5f), P(4, .5f, .5f))},
        {&sphere, Segment(P(-2, .5f, .5f), P(4, .5f, .5f))},
        {&obb, Segment(P(-2, .5f, .5f), P(4, .5f, .5f))},
        {&face, Segment(P(20, 20, 50), P(20, 20, -50))},
    };
    for (const Case& c : cases) {
        CollisionResult fresh;
        // The segment is first shown to make contact with a fresh result. Otherwise the refusal
        // below could simply be a miss.
        ASSERT_TRUE(c.collider->PointSweepTest(c.segment, fresh)) << std::hex << c.collider->GetClassID();
        EXPECT_GT(fresh.t, 0.2f);

        CollisionResult r;
        // Earlier than the contacts in the table, which come at 1 / 3 for the first three and at
        // 0.399 for the face. The other values are markers that a collider would overwrite if it
        // stored a contact before comparing times.
        r.t = 0.2f;
        r.dist = 7;
        r.point = P(1, 2, 3);
        EXPECT_FALSE(c.collider->PointSweepTest(c.segment, r)) << std::hex << c.collider->GetClassID();
        EXPECT_EQ(r.t, 0.2f);
        EXPECT_EQ(r.dist, 7);
        EXPECT_TRUE(Near(r.point, P(1, 2, 3), 0));
        // No collider was put in above, so a pointer here would show that the refused contact was
        // partly written.
        EXPECT_EQ(r.collider, nullptr);
    }
}

TEST(ColliderOBB, FromBoxPointsAndAxes)
{
    // The edges become the sides of the box: 2 - 1 = 1, 4 - 2 = 2 and 6 - 3 = 3, each along its
    // own axis.
    const ColliderOBB box(Box3Vexo(P(1, 2, 3), P(2, 4, 6)));
    EXPECT_TRUE(Near(box.GetCorner(), P(1, 2, 3)));
    EXPECT_TRUE(Near(box.GetAxis(0), P(1, 0, 0)));
    EXPECT_TRUE(Near(box.GetAxis(1), P(0, 2, 0)));
    EXPECT_TRUE(Near(box.GetAxis(2), P(0, 0, 3)));
    EXPECT_EQ(box.NumPoints(), 8);
    EXPECT_TRUE(Near(box.GetPoint(0), P(1, 2, 3)));
    // The bits of the index choose which edges are added to the corner. Index 5 is binary 101, so
    // edges 0 and 2 are added: (1 + 1, 2, 3 + 3) = (2, 2, 6). Sweeps pair points by index, so this
    // order has to be the same for both placements of a mover.
    EXPECT_TRUE(Near(box.GetPoint(5), P(2, 2, 6)));
    EXPECT_TRUE(Near(box.GetPoint(7), P(2, 4, 6)));
    EXPECT_TRUE(Near(box.GetAABB().min, P(1, 2, 3)));
    EXPECT_TRUE(Near(box.GetAABB().max, P(2, 4, 6)));
    EXPECT_EQ(box.GetRadius(), 0);
}

// ---------------------------------------------------------------------------
// Face

struct FaceCase {
    // As in the oriented box table, the fields after hit count only for a contact. Here dist is
    // how far outside the triangle the contact lies when only the mover's radius reaches it, and 0
    // when it lies above the triangle.
    const char* what;
    ColliderFace face;
    P start, end;
    float radius;
    bool hit;
    float t;
    P point, normal;
    float dist;
    bool front;
};

TEST(ColliderFace, PointSweepTestCases)
{
    // The gap is 10 world units for every face.
    const ColliderFace oneSided(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), false);
    // The same three points as the one-sided face, so the rows that start behind differ only in
    // the flag.
    const ColliderFace twoSided(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), true);
    // From z = 50 to -50 the gap is reached at 40 / 100 = 0.4, and one step back gives 0.399 and z
    // = 10.1. A radius of 5 raises the gap to 15, so 0.349 and z = 15.1. At x = -3 the edge is 3
    // away, within that radius; (4.5, 4.5) is 8 / sqrt(2) = 5.66 from the long edge, beyond it.
    // Contacts from behind are not backed off: -50 to -10 is exactly 0.4.
    const FaceCase cases[] = {
        // The contact stays 10 units in front, backed off by one 0.001 step.
        {"front, stops 10 units before the plane", oneSided, P(.2f, .2f, 50), P(.2f, .2f, -50), 0, true,
         0.399f, P(.2f, .2f, 10.1f), P(0, 0, 1), 0, true},
        {"front, a face with |N| = 4 keeps the same gap", ColliderFace(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0)),
         P(.5f, .5f, 50), P(.5f, .5f, -50), 0, true, 0.399f, P(.5f, .5f, 10.1f), P(0, 0, 1), 0, true},
        {"front, the gap is reached outside the face's box", oneSided, P(.2f, .2f, 14), P(.2f, .2f, 6), 0,
         true, 0.499f, P(.2f, .2f, 10.008f), P(0, 0, 1), 0, true},
        {"front, misses past the long edge", oneSided, P(.8f, .8f, 50), P(.8f, .8f, -50), 0, false, 0, P(),
         P(), 0, true},
        {"front, the radius adds to the gap", oneSided, P(.2f, .2f, 50), P(.2f, .2f, -50), 5, true, 0.349f,
         P(.2f, .2f, 15.1f), P(0, 0, 1), 0, true},
        {"front, within the radius of an edge", oneSided, P(-3, .2f, 50), P(-3, .2f, -50), 5, true, 0.349f,
         P(-3, .2f, 15.1f), P(0, 0, 1), 3, true},
        {"front, beyond the radius of the long edge", oneSided, P(4.5f, 4.5f, 50), P(4.5f, 4.5f, -50), 5,
         false, 0, P(), P(), 0, true},
        {"front, starts inside the gap", oneSided, P(.2f, .2f, 5), P(.2f, .2f, -5), 0, true, 0,
         P(.2f, .2f, 5), P(0, 0, 1), 0, true},
        {"behind a one-sided face", oneSided, P(.2f, .2f, -50), P(.2f, .2f, 50), 0, false, 0, P(), P(), 0,
         true},
        {"behind a two-sided face", twoSided, P(.2f, .2f, -50), P(.2f, .2f, 50), 0, true, 0.4f,
         P(.2f, .2f, -10), P(0, 0, -1), 0, false},
        {"behind, the radius grows the plane backwards", twoSided, P(.2f, .2f, -100), P(.2f, .2f, 0), 15,
         true, 0.75f, P(.2f, .2f, -25), P(0, 0, -1), 0, false},
        {"behind, moving away inside the gap", twoSided, P(.2f, .2f, 4), P(.2f, .2f, -4), 0, false, 0, P(),
         P(), 0, true},
        {"zero-length segment in the gap", twoSided, P(.2f, .2f, 5), P(.2f, .2f, 5), 6, false, 0, P(), P(), 0,
         true},
        {"three points on a line", ColliderFace(P(0, 0, 0), P(1, 1, 1), P(2, 2, 2), true), P(1, 0, 1),
         P(0, 1, 1), 1, false, 0, P(), P(), 0, true},
        {"one point three times", ColliderFace(P(1, 1, 1), P(1, 1, 1), P(1, 1, 1), true), P(1, 1, -5),
         P(1, 1, 5), 1, false, 0, P(), P(), 0, true},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        ColliderFace face = c.face;
        const Sweep s = SweepOnce(face, c.start, c.end, c.radius);
        ASSERT_EQ(s.hit, c.hit);
        if (!c.hit) {
            EXPECT_EQ(s.r.t, CollisionResult::kNone);
            continue;
        }
        EXPECT_NEAR(s.r.t, c.t, 1e-5f);
        EXPECT_TRUE(Near(s.r.point, c.point));
        EXPECT_TRUE(Near(s.r.normal, c.normal, 1e-5f));
        // The distance to the edge is measured within the plane, so the height of the stop above
        // the plane does not enter into it.
        EXPECT_NEAR(s.r.dist, c.dist, 1e-4f);
        EXPECT_EQ(s.r.collider, &face);
        EXPECT_EQ(face.GetLastSweepTestSide(), c.front);
    }
}

TEST(ColliderFace, TheGapIsTenUnitsForAWallOfAnySizeAndAModelOfAnyScale)
{
    // A wall 1000 units across (|N| of a million) and a small face of a
    // model, that model scaled by 4 as its object's transform would.
    const ColliderFace wall(P(0, 0, 0), P(1000, 0, 0), P(0, 1000, 0));
    ColliderFace scaled(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
    HPRXForm grow(0, 0, 0);
    grow.SetScale(4);
    scaled.Transform(grow);
    // A scale of 4 makes both legs 4 long, and their cross product 4 * 4 = 16. The length of the
    // normal grows with the square of the scale, so a gap measured in its units would grow too.
    EXPECT_NEAR(scaled.GetNormalLength(), 16, 1e-4f);
    struct Case {
        const char* what;
        ColliderFace face;
        P start, end;
        float radius;
    };
    // All of the movers go down along z, so start.z - end.z is the positive length of the step.
    const Case cases[] = {
        {"wall, from afar", wall, P(20, 20, 50), P(20, 20, -50), 0},
        {"wall, a step that ends inside the gap", wall, P(500, 500, 12), P(500, 500, 5), 0},
        {"wall, with a radius", wall, P(20, 20, 50), P(20, 20, -50), 3},
        {"scaled model", scaled, P(1, 1, 50), P(1, 1, -50), 0},
        {"scaled model, with a radius", scaled, P(1, 1, 50), P(1, 1, -50), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColliderFace face = c.face;
        const Sweep s = SweepOnce(face, c.start, c.end, c.radius);
        ASSERT_TRUE(s.hit);
        // Backed off from the gap by at most a thousandth of the step.
        const float slack = 0.0011f * (c.start.z - c.end.z);
        // The stop may fall short of the gap but must not go into it. For the step from 12 to 5
        // the gap is reached at 2 / 7, and one thousandth back leaves z = 10.007, under the limit
        // of 10.0077.
        EXPECT_GE(s.r.point.z, 10.0f + c.radius);
        EXPECT_LT(s.r.point.z, 10.0f + c.radius + slack);
        EXPECT_TRUE(Near(s.r.normal, P(0, 0, 1), 1e-5f));
        EXPECT_TRUE(face.GetLastSweepTestSide());
    }
}

TEST(ColliderFace, ForcedTwoSidedCountsTheBackOfAOneSidedFace)
{
    ColliderFace face = BigFace(false);
    Forced2Sided forced;
    // Coming from below, this segment meets the back, which the face's own flag would ignore. The
    // remembered side then has to be false.
    const Sweep s = SweepOnce(face, P(20, 20, -50), P(20, 20, 50));
    ASSERT_TRUE(s.hit);
    EXPECT_FALSE(face.GetLastSweepTestSide());
}

TEST(ColliderFace, ThePlaneIsKeptWithThePoints)
{
    const ColliderFace face(P(1, 0, 0), P(3, 0, 0), P(1, 0, 2));
    EXPECT_TRUE(Near(face.GetNormal(), P(0, -1, 0))); // (2,0,0) x (0,0,2), normalised
    EXPECT_NEAR(face.GetNormalLength(), 4, 1e-6f);
    EXPECT_NEAR(face.GetPlaneValue(), 0, 1e-6f);
    EXPECT_EQ(face.NumPoints(), 3);
    // The index after the last corner gives the unit normal, although NumPoints counts only the
    // three corners.
    EXPECT_TRUE(Near(face.GetPoint(3), P(0, -1, 0)));
    const ColliderFace off(P(0, 0, 3), P(5, 0, 3), P(0, 5, 3));
    EXPECT_NEAR(off.GetPlaneValue(), 3, 1e-6f); // a distance, not scaled by |N| = 25
    EXPECT_TRUE(Near(face.GetPoint(4), P(0, 0, 0)));
    // The box of a face in a plane still has thickness.
    EXPECT_TRUE(Near(face.GetAABB().min, P(0.9f, -0.1f, -0.1f), 1e-5f));
    // The points span x from 1 to 3, y only 0, and z from 0 to 2. Each side is moved out by 0.1,
    // so even the flat direction has an extent of 0.2.
    EXPECT_TRUE(Near(face.GetAABB().max, P(3.1f, 0.1f, 2.1f), 1e-5f));
}

// ---------------------------------------------------------------------------
// Sweeping one collider against another

TEST(Collider, SweepTestKeepsTheEarliestPointAndSkipsItsOwnObject)
{
    // Only the addresses of these two are used, as identities of the owning objects. Their values
    // are not read.
    int target = 0, mover = 0;
    ColliderSphere sphere(P(0, 0, 0), 1);
    sphere.SetObj(&target);
    // The two placements differ by 10 along x. Each point of the mover is swept from its place in
    // the earlier one to the point of the same index in the later one.
    ColliderOBB before(P(-5, -.5f, -.5f), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1));
    ColliderOBB after(P(5, -.5f, -.5f), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1));
    after.SetObj(&mover);
    before.SetObj(&mover);

    CollisionResult r;
    // The trailing corners start at x = -5 and would meet the sphere at about 0.429. The leading
    // ones meet it at about 0.329, so the result shows that the earliest of the eight sweeps is
    // kept.
    ASSERT_TRUE(sphere.SweepTest(&after, &before, r));
    // The leading corners start at x = -4 and meet the sphere at x = -sqrt(0.5).
    EXPECT_NEAR(r.t, (4 - std::sqrt(0.5f)) / 10, 1e-5f);
    EXPECT_EQ(r.collider, &sphere);

    // Changing the owner of the later placement is enough to make both colliders parts of one
    // object, and the sweep that made contact above is now skipped.
    after.SetObj(&target);
    CollisionResult own;
    EXPECT_FALSE(sphere.SweepTest(&after, &before, own));
    EXPECT_EQ(own.t, CollisionResult::kNone);

    // Colliders without owners still meet each other.
    sphere.SetObj(nullptr);
    // Two null owners compare equal, so the own-object rule must ask for an owner first. Without
    // that, colliders with no owner would pass through each other.
    after.SetObj(nullptr);
    CollisionResult unowned;
    EXPECT_TRUE(sphere.SweepTest(&after, &before, unowned));

    // A previous placement of another kind has other points: nothing to sweep.
    ColliderSphere notBefore(P(-5, 0, 0), 1);
    CollisionResult mismatched;
    EXPECT_FALSE(sphere.SweepTest(&after, &notBefore, mismatched));
    // A missing mover is a plain miss. It takes the earlier placement as given, so only the first
    // argument is at fault here.
    EXPECT_FALSE(sphere.SweepTest(nullptr, &before, mismatched));
}

TEST(Collider, SweepTestMovesASphereWithItsRadius)
{
    ColliderFace face(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)); // |N| = 1
    // A sphere is swept as its centre with its radius. The gap becomes 10 + 1 = 11, reached at 39
    // / 100 = 0.39; one step back gives 0.389 and z = 50 - 38.9 = 11.1.
    const ColliderSphere before(P(.2f, .2f, 50), 1);
    const ColliderSphere after(P(.2f, .2f, -50), 1);
    CollisionResult r;
    ASSERT_TRUE(face.SweepTest(&after, &before, r));
    EXPECT_NEAR(r.t, 0.389f, 1e-5f);
    EXPECT_TRUE(Near(r.point, P(.2f, .2f, 11.1f)));
    // The later placement is 50 below the plane with a radius of 1, so looking at the end position
    // alone would miss the contact that the sweep found.
    EXPECT_FALSE(face.Intersects(&after));
}

// ---------------------------------------------------------------------------
// Transforms

TEST(Collider, TransformMapsEveryKind)
{
    // Heading 90 (x -> y, y -> -x), scale 2, moved by (10, 0, 0).
    HPRXForm x(10, 0, 0, 0, 0, 90);
    // Together this maps (x, y, z) to (10 - 2y, 2x, 2z), from which the numbers below follow.
    x.SetScale(2);

    Collider box(Box3Vexo(P(0, 0, 0), P(1, 1, 1)));
    box.Transform(x);
    // y from 0 to 1 gives x from 10 down to 8, so minimum and maximum swap roles on that axis. The
    // bounds have to be sorted again after the turn.
    EXPECT_TRUE(Near(box.GetAABB().min, P(8, 0, 0)));
    EXPECT_TRUE(Near(box.GetAABB().max, P(10, 2, 2)));

    ColliderSphere sphere(P(1, 0, 0), 2);
    sphere.Transform(x);
    EXPECT_TRUE(Near(sphere.GetPoint(0), P(10, 2, 0)));
    EXPECT_NEAR(sphere.GetRadius(), 4, 1e-5f);
    // The squared radius is stored beside the radius and has to follow it: 4 * 4 = 16. The bounds
    // below are the new centre (10, 2, 0) plus and minus 4.
    EXPECT_NEAR(sphere.GetSphere().sqRadius, 16, 1e-4f);
    EXPECT_TRUE(Near(sphere.GetAABB().min, P(6, -2, -4)));
    EXPECT_TRUE(Near(sphere.GetAABB().max, P(14, 6, 4)));

    ColliderOBB obb(P(1, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1));
    obb.Transform(x);
    EXPECT_TRUE(Near(obb.GetCorner(), P(10, 2, 0)));
    EXPECT_TRUE(Near(obb.GetAxis(0), P(0, 2, 0))); // directions are not moved
    EXPECT_TRUE(Near(obb.GetAxis(1), P(-2, 0, 0)));
    EXPECT_TRUE(Near(obb.GetAxis(2), P(0, 0, 2)));
    // Edge 1 now points along negative x, so the corner is no longer the minimum: x runs from 10 -
    // 2 = 8 to 10. The bounds have to take in all the corners.
    EXPECT_TRUE(Near(obb.GetAABB().min, P(8, 2, 0)));
    EXPECT_TRUE(Near(obb.GetAABB().max, P(10, 4, 2)));

    ColliderFace face(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
    face.Transform(x);
    EXPECT_TRUE(Near(face.GetPoint(1), P(10, 2, 0)));
    EXPECT_TRUE(Near(face.GetPoint(2), P(8, 0, 0)));
    EXPECT_TRUE(Near(face.GetNormal(), P(0, 0, 1)));
    // The legs double, so the cross product goes from 1 to 2 * 2 = 4 while the normal stays a unit
    // vector.
    EXPECT_NEAR(face.GetNormalLength(), 4, 1e-4f);
    EXPECT_NEAR(face.GetPlaneValue(), 0, 1e-4f);
    // The margin is still 0.1 and not 0.2: the bounds are made anew from the moved points instead
    // of being scaled with their margin.
    EXPECT_TRUE(Near(face.GetAABB().max, P(10.1f, 2.1f, 0.1f)));

    Collider empty;
    empty.Transform(x);
    // An empty box has to stay empty when moved. If it became a real box, a collider without
    // volume would begin to catch sweeps.
    EXPECT_TRUE(empty.GetAABB().IsEmpty());
}

TEST(Collider, ATransformedCopyCollidesWhereTheObjectIs)
{
    // A model's box placed at x = 100 by its object's transform.
    const ColliderOBB model = UnitOBB();
    HPRXForm place(100, 0, 0);
    ColliderOBB placed;
    // The order matters: Copy overwrites the placed collider, so a transform applied before it
    // would be lost. The model itself is const and can be placed again for another object.
    placed.Copy(&model);
    placed.Transform(place);

    CollisionResult r;
    // The place where the model was defined no longer counts. The miss leaves the result unused,
    // so the next sweep can go into it.
    EXPECT_FALSE(placed.PointSweepTest(Segment(P(-2, .5f, .5f), P(4, .5f, .5f)), r));
    EXPECT_TRUE(placed.PointSweepTest(Segment(P(98, .5f, .5f), P(104, .5f, .5f)), r));
    EXPECT_NEAR(r.t, 1.0f / 3, 1e-5f);
}

// Two objects of one model side by side, the mover sliding along x into the
// other: with both at the same height every corner of the mover runs along
// an edge of the other's box (only rounding tells on which side), and still
// the face meets the face. A mover clearly beside the box passes.
TEST(Collider, EqualBoxesMeetFaceToFaceWhenTheirEdgesLineUp)
{
    const ColliderOBB model(P(-4.17f, -4.13f, -4.21f), P(8.34f, 0, 0), P(0, 8.26f, 0), P(0, 0, 8.42f));
    auto placedAt = [&](float x, float y, float z) {
        HPRXForm place(x, y, z);
        // The scale doubles the model's offset from its origin as well as its edges, so a placed
        // box reaches 8.34, 8.26 and 8.42 from its position along x, y and z.
        place.SetScale(2.0f);
        ColliderOBB c;
        c.Copy(&model);
        c.Transform(place);
        return c;
    };
    const struct {
        const char* what;
        float dy, dz; // of the mover against the other box
        bool hit;
    } cases[] = {
        {"edges lined up", 0, 0, true},
        {"lined up in y, overlapping in z", 0, 3, true},
        {"overlapping in both", 2, 3, true},
        {"beside the box", 17, 0, false},
    };
    // Heights and depths spread over a range, so that rounding falls both
    // ways.
    for (int i = 0; i < 64; ++i) {
        // With a step such as 1.37 the coordinates are mostly not exact in float, so the sums that
        // place the corners round up in some rounds and down in others.
        const float y = -50.0f + 1.37f * static_cast<float>(i);
        const float z = 39.924f - 0.71f * static_cast<float>(i);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << " at y " << y << ", z " << z);
            // The near face of this box is at 9.657 - 8.34 = 1.317. The mover's leading face goes
            // from 0.44 to 1.44, so they meet after about 0.877 of the step. A shift of 17 in y
            // exceeds the two half heights, 2 * 8.26 = 16.52, and leaves a gap of 0.48.
            ColliderOBB other = placedAt(9.657f, y, z);
            const ColliderOBB before = placedAt(-7.9f, y + c.dy, z + c.dz);
            const ColliderOBB after = placedAt(-6.9f, y + c.dy, z + c.dz);
            CollisionResult r;
            ASSERT_EQ(other.SweepTest(&after, &before, r), c.hit);
            if (c.hit) {
                // The contact must be with the face across the path. A corner running along an
                // edge could otherwise report the side face there, with a normal along y or z that
                // does not stop the motion.
                EXPECT_NEAR(r.normal.x, -1.0f, 1e-4f);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Copy, clone, class ids

TEST(Collider, CopyTakesEverythingFromItsOwnClassAndOnlyTheBaseOtherwise)
{
    int owner = 0;
    ColliderOBB source(P(1, 2, 3), P(1, 0, 0), P(0, 2, 0), P(0, 0, 3));
    source.SetObj(&owner);
    source.Set2Sided(1);

    ColliderOBB same;
    // Between equal classes the volume, the bounds, the owner and the flag all come across. The
    // owner is copied as a pointer, so both colliders then name the same object.
    same.Copy(&source);
    EXPECT_TRUE(Near(same.GetCorner(), P(1, 2, 3)));
    EXPECT_TRUE(Near(same.GetAxis(2), P(0, 0, 3)));
    EXPECT_TRUE(Near(same.GetAABB().max, P(2, 4, 6)));
    EXPECT_EQ(same.GetObj(), &owner);
    EXPECT_TRUE(same.Get2Sided());

    ColliderSphere other(P(9, 9, 9), 1);
    // A sphere cannot take an oriented box's volume, so afterwards its bounds and its sphere
    // describe different places. A caller that copies between kinds has to set the volume itself.
    other.Copy(&source);
    EXPECT_TRUE(Near(other.GetSphere().center, P(9, 9, 9))) << "the sphere is not the box's";
    EXPECT_TRUE(Near(other.GetAABB().max, P(2, 4, 6))) << "the base fields are copied";
    EXPECT_EQ(other.GetObj(), &owner);

    // Not a collider, or nothing: ignored.
    HPRXForm notCollider;
    // Copy accepts other classes, so it has to check what it was given before reading collider
    // fields. Both calls must leave the box as it was.
    same.Copy(&notCollider);
    same.Copy(nullptr);
    EXPECT_TRUE(Near(same.GetCorner(), P(1, 2, 3)));
}

TEST(Collider, CloneMakesTheSameClassAndASphereCloneIsFrontSided)
{
    ColliderFace face = BigFace(true);
    // Clone hands over an object the caller has to delete, hence the unique_ptr.
    std::unique_ptr<Base> faceClone(face.Clone());
    ASSERT_TRUE(faceClone);
    // A fatal check, since the static_cast below is valid only if the clone really is a face.
    ASSERT_EQ(faceClone->GetClassID(), ID_COLLIDERFACE);
    const auto* f = static_cast<const ColliderFace*>(faceClone.get());
    EXPECT_TRUE(f->Get2Sided());
    EXPECT_TRUE(Near(f->GetNormal(), P(0, 0, 1)));

    ColliderSphere sphere(P(1, 1, 1), 2);
    std::unique_ptr<Base> sphereClone(sphere.Clone());
    ASSERT_EQ(sphereClone->GetClassID(), ID_COLLIDERSPHERE);
    const auto* s = static_cast<const ColliderSphere*>(sphereClone.get());
    EXPECT_EQ(s->GetRadius(), 2);
    EXPECT_TRUE(s->GetLastSweepTestSide());

    // The original is a temporary that is gone after this statement, so the clone must hold
    // everything it needs itself.
    std::unique_ptr<Base> base(Collider(Box3Vexo(P(0, 0, 0), P(1, 1, 1))).Clone());
    ASSERT_EQ(base->GetClassID(), ID_COLLIDER);
}

TEST(Collider, ClassIdsKindOfTestsAndRegistration)
{
    // The four ids share their low three bytes and differ in the top byte, which numbers the kind.
    // They are stored in records, so changing one would make existing records unreadable.
    EXPECT_EQ(ID_COLLIDER, 0x004C4F43u);
    EXPECT_EQ(ID_COLLIDEROBB, 0x014C4F43u);
    EXPECT_EQ(ID_COLLIDERSPHERE, 0x024C4F43u);
    EXPECT_EQ(ID_COLLIDERFACE, 0x034C4F43u);
    const ClassID ids[] = {ID_COLLIDER, ID_COLLIDEROBB, ID_COLLIDERSPHERE, ID_COLLIDERFACE};
    for (ClassID id : ids) {
        // The list creates an object from the id alone, which is what loading a record depends on:
        // a class not registered there could not be read back.
        std::unique_ptr<Base> made(theClassList.CreateInstanceVexo(id));
        ASSERT_TRUE(made) << std::hex << id;
        EXPECT_EQ(made->GetClassID(), id);
        EXPECT_TRUE(theClassList.IsSaveable(id));
        // Each object answers to its own id and to that of the base collider, but not to those of
        // its siblings. For the base collider the two conditions are the same one.
        for (ClassID other : ids)
            EXPECT_EQ(made->IsA(other), other == id || other == ID_COLLIDER)
                << std::hex << id << " " << other;
    }
    EXPECT_EQ(Collider().FileSize(), 25);
    EXPECT_EQ(ColliderSphere().FileSize(), 41);
    EXPECT_EQ(ColliderOBB().FileSize(), 73);
    EXPECT_EQ(ColliderFace().FileSize(), 61);
}

// ---------------------------------------------------------------------------
// Records

Bytes WriteRecord(const Saveable& s)
{
    MemStream out;
    // These are non-fatal checks because the fatal ones return without a value, which a function
    // with a return type does not allow.
    EXPECT_TRUE(out.Create());
    EXPECT_TRUE(s.Write(&out));
    // The bytes are copied before the stream is closed, so the returned record does not depend on
    // the stream's memory.
    Bytes bytes(out.Addr(), out.Addr() + out.Size());
    out.Close();
    return bytes;
}

// The record is taken by value because the stream wants a pointer to bytes that are not const, and
// this copy stays alive until reading is done. A record that cannot be read gives a null pointer.
std::unique_ptr<Saveable> LoadRecord(Bytes bytes)
{
    MemStream in(int(bytes.size()), bytes.data());
    EXPECT_TRUE(in.Open());
    std::unique_ptr<Saveable> s(in.LoadClass());
    in.Close();
    return s;
}

// Hand-made records: class id, then chunks.
struct RecordBuilder {
    // Holds the record so far. The id is written first by the constructor, chunks follow in the
    // order of the calls, and the record is complete only after End.
    Bytes bytes;
    explicit RecordBuilder(ClassID id) { U32(id); }
    void U32(uint32_t v)
    {
        // The lowest byte goes first on any machine: 0x024C4F43 becomes 43 4F 4C 02.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void F(float f)
    {
        uint32_t v;
        // Copies the bit pattern, so NaN and infinity reach the record unchanged. Converting the
        // value to an integer would lose fractions and is undefined for those two.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    RecordBuilder& Chunk(unsigned char id, std::initializer_list<float> floats)
    {
        // A chunk is one byte of id, four bytes of payload length and the payload. Three floats
        // thus make 1 + 4 + 12 = 17 bytes, and an empty list gives just the five bytes of header.
        bytes.push_back(id);
        U32(uint32_t(floats.size() * 4));
        for (float f : floats)
            F(f);
        return *this;
    }
    RecordBuilder& Raw(std::initializer_list<unsigned char> raw)
    {
        // Writes no header of its own, so a case can give a length that does not fit its payload,
        // or a payload that is not made of floats.
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    Bytes End()
    {
        // A zero where a chunk id would stand ends the record. Each call adds another zero, so End
        // belongs last and is called once.
        bytes.push_back(0);
        return bytes;
    }
};

TEST(ColliderRecord, ExactBytesOfTheBaseAndTheSphere)
{
    // Only the id and the closing zero are written. The box is left out, so a base collider read
    // back does not have it.
    EXPECT_EQ(WriteRecord(Collider(Box3Vexo(P(0, 0, 0), P(1, 1, 1)))), (Bytes{0x43, 0x4F, 0x4C, 0x00, 0x00}));

    // The builder is a temporary, but End returns the bytes by value, so they remain valid after
    // it is gone.
    const Bytes expected = RecordBuilder(ID_COLLIDERSPHERE).Chunk(1, {1, 2, 3}).Chunk(2, {4}).End();
    EXPECT_EQ(WriteRecord(ColliderSphere(P(1, 2, 3), 4)), expected);

    // The last coordinate is 10 because 9 would put the three points on one line, leaving the face
    // without a normal.
    ColliderFace face(P(1, 2, 3), P(4, 5, 6), P(7, 8, 10), true);
    // The flag comes first, as chunk 6 with a single byte of payload. The points follow as chunks
    // 3 to 5 in their own order.
    const Bytes faceBytes = RecordBuilder(ID_COLLIDERFACE)
                                .Raw({6, 1, 0, 0, 0, 1})
                                .Chunk(3, {1, 2, 3})
                                .Chunk(4, {4, 5, 6})
                                .Chunk(5, {7, 8, 10})
                                .End();
    EXPECT_EQ(WriteRecord(face), faceBytes);

    // The corner is chunk 1 and the edges are chunks 3 to 5; id 2 is not used here. With the id
    // and the closing zero this makes 4 + 4 * 17 + 1 = 73 bytes.
    const Bytes obbBytes = RecordBuilder(ID_COLLIDEROBB)
                               .Chunk(1, {1, 2, 3})
                               .Chunk(3, {1, 0, 0})
                               .Chunk(4, {0, 2, 0})
                               .Chunk(5, {0, 0, 3})
                               .End();
    EXPECT_EQ(WriteRecord(ColliderOBB(P(1, 2, 3), P(1, 0, 0), P(0, 2, 0), P(0, 0, 3))), obbBytes);
}

TEST(ColliderRecord, EveryClassRoundTripsBitExactByClassId)
{
    std::vector<std::unique_ptr<Collider>> originals;
    originals.emplace_back(new Collider(Box3Vexo(P(0, 0, 0), P(1, 1, 1))));
    // Values such as 0.1 have no exact float form and 1e6 is large beside them, so a detour
    // through text or another number format would be likely to change bits.
    originals.emplace_back(new ColliderSphere(P(0.1f, -2.5f, 1e6f), 3.25f));
    originals.emplace_back(
        new ColliderOBB(P(-1, 0.3f, 7), P(0.6f, 0.8f, 0), P(-0.8f, 0.6f, 0), P(0, 0, 2.5f)));
    originals.emplace_back(new ColliderFace(P(0, 0, 0), P(1e-3f, 0, 0), P(0, 1, 1e5f), true));
    originals.emplace_back(new ColliderFace(P(0, 0, 0), P(3, 0, 0), P(0, 3, 0), false));
    for (const auto& original : originals) {
        SCOPED_TRACE(std::to_string(original->GetClassID() >> 24));
        const Bytes first = WriteRecord(*original);
        std::unique_ptr<Saveable> loaded = LoadRecord(first);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->GetClassID(), original->GetClassID());
        // Comparing the second record with the first byte by byte covers all that is stored,
        // whatever the class.
        EXPECT_EQ(WriteRecord(*loaded), first);

        const auto* c = static_cast<const Collider*>(loaded.get());
        EXPECT_EQ(c->Get2Sided(), original->Get2Sided());
        if (original->GetClassID() != ID_COLLIDER) {
            // The box is rebuilt from the volume after reading.
            EXPECT_TRUE(Near(c->GetAABB().min, original->GetAABB().min, 0));
            EXPECT_TRUE(Near(c->GetAABB().max, original->GetAABB().max, 0));
        }
        // The base collider's box is not part of its record.
        if (original->GetClassID() == ID_COLLIDER)
            continue;
        // The bound is inclusive on purpose: for a face the index after the last corner is the
        // normal, so the rebuilt plane is compared too.
        for (int i = 0; i <= original->NumPoints(); ++i)
            EXPECT_TRUE(Near(c->GetPoint(i), original->GetPoint(i), 0)) << "point " << i;
    }
}

TEST(ColliderRecord, FaceRebuildsItsPlaneWhateverTheChunkOrder)
{
    // The points arrive last to first, so the plane can be computed only once all chunks are in.
    // Doing it at a particular chunk would use points not yet read.
    const Bytes bytes =
        RecordBuilder(ID_COLLIDERFACE).Chunk(5, {0, 2, 0}).Chunk(4, {2, 0, 0}).Chunk(3, {0, 0, 1}).End();
    std::unique_ptr<Saveable> loaded = LoadRecord(bytes);
    ASSERT_TRUE(loaded);
    const auto* face = static_cast<const ColliderFace*>(loaded.get());
    // The points are (0,0,1), (2,0,0) and (0,2,0), so the edges from the first are (2,0,-1) and
    // (0,2,-1). Their cross product (2,2,4) normalises to about (0.408, 0.408, 0.816).
    EXPECT_TRUE(Near(face->GetNormal(), CrossProd(P(2, 0, -1), P(0, 2, -1)).Normalized(), 1e-6f));
    EXPECT_FALSE(face->Get2Sided()) << "no chunk 6";
}

TEST(ColliderRecord, UnknownChunksAreSkipped)
{
    // One unknown chunk stands before the known ones and one without payload after them. The
    // reader has to use the stored length to step over them, here 16 bytes and 0, or the following
    // chunks would be read from the wrong place.
    const Bytes bytes = RecordBuilder(ID_COLLIDERSPHERE)
                            .Chunk(9, {1, 2, 3, 4})
                            .Chunk(1, {5, 6, 7})
                            .Chunk(2, {2})
                            .Chunk(200, {})
                            .End();
    std::unique_ptr<Saveable> loaded = LoadRecord(bytes);
    ASSERT_TRUE(loaded);
    const auto* s = static_cast<const ColliderSphere*>(loaded.get());
    EXPECT_TRUE(Near(s->GetSphere().center, P(5, 6, 7), 0));
    // The square and the bounds are not stored but derived from the radius after reading: 2 * 2 =
    // 4, and 5 + 2, 6 + 2, 7 + 2.
    EXPECT_EQ(s->GetSphere().sqRadius, 4);
    EXPECT_TRUE(Near(s->GetAABB().max, P(7, 8, 9), 0));
}

TEST(ColliderRecord, HostileRecordsFailCleanly)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The rows fall into three groups: numbers that are not finite or are negative, payloads too
    // short for their field, and lengths that run past the end. The short radius chunk announces 2
    // bytes where a float needs 4; the long one announces 200 and has only 3 before the closing
    // zero.
    const Case cases[] = {
        {"NaN centre", RecordBuilder(ID_COLLIDERSPHERE).Chunk(1, {0, kNaN, 0}).Chunk(2, {1}).End()},
        {"negative radius", RecordBuilder(ID_COLLIDERSPHERE).Chunk(1, {0, 0, 0}).Chunk(2, {-1}).End()},
        {"infinite radius", RecordBuilder(ID_COLLIDERSPHERE).Chunk(2, {kInf}).End()},
        {"radius chunk too short", RecordBuilder(ID_COLLIDERSPHERE).Raw({2, 2, 0, 0, 0, 0, 0}).End()},
        {"infinite axis", RecordBuilder(ID_COLLIDEROBB).Chunk(1, {0, 0, 0}).Chunk(4, {0, -kInf, 0}).End()},
        {"corner of two floats", RecordBuilder(ID_COLLIDEROBB).Chunk(1, {1, 2}).End()},
        {"NaN face point", RecordBuilder(ID_COLLIDERFACE).Chunk(3, {0, 0, 0}).Chunk(4, {kNaN, 0, 0}).End()},
        {"empty two-sided chunk", RecordBuilder(ID_COLLIDERFACE).Raw({6, 0, 0, 0, 0}).End()},
        {"chunk longer than the data", RecordBuilder(ID_COLLIDEROBB).Raw({1, 200, 0, 0, 0, 1, 2, 3}).End()},
        {"record cut inside a chunk",
         [] {
             Bytes b = RecordBuilder(ID_COLLIDERFACE).Chunk(3, {1, 2, 3}).End();
             // The whole record is 4 + 17 + 1 = 22 bytes. Taking 6 away removes the closing zero
             // and 5 bytes of payload, so the chunk still announces 12 bytes but only 7 are there.
             b.erase(b.end() - 6, b.end());
             return b;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(LoadRecord(c.bytes)) << c.what;
}

TEST(ColliderRecord, AFailedReadLeavesTheColliderAsItWas)
{
    int owner = 0;
    ColliderOBB box(P(1, 2, 3), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1));
    box.SetObj(&owner);
    // Chunk 1 is valid and comes before the bad axis. The corner must still not become (9, 9, 9),
    // so values may be taken over only after the whole record has been read.
    Bytes bytes = RecordBuilder(ID_COLLIDEROBB).Chunk(1, {9, 9, 9}).Chunk(3, {kNaN, 0, 0}).End();
    MemStream in(int(bytes.size()), bytes.data());
    ASSERT_TRUE(in.Open());
    EXPECT_FALSE(box.Read(&in));
    EXPECT_TRUE(Near(box.GetCorner(), P(1, 2, 3), 0));
    EXPECT_TRUE(Near(box.GetAxis(0), P(1, 0, 0), 0));
    // The bounds and the owner are checked as well, because resetting them before reading would
    // change the collider even when its corner and edges survive.
    EXPECT_TRUE(Near(box.GetAABB().max, P(2, 3, 4), 0));
    EXPECT_EQ(box.GetObj(), &owner);

    // A record of another family is refused before any chunk.
    Bytes notCollider = RecordBuilder(MakeClassID("XFM", 0)).Chunk(1, {9, 9, 9}).End();
    MemStream other(int(notCollider.size()), notCollider.data());
    ASSERT_TRUE(other.Open());
    // The chunk inside would be a valid corner for this box, so only the check of the class id can
    // keep it out.
    EXPECT_FALSE(box.Read(&other));
    EXPECT_TRUE(Near(box.GetCorner(), P(1, 2, 3), 0));
}

// ---------------------------------------------------------------------------
// Drawing

TEST(Collider, DrawOutlinesEachKindAndNeedsNoRenderSystem)
{
    const Collider box(Box3Vexo(P(0, 0, 0), P(1, 2, 3)));
    const ColliderSphere sphere(P(5, 0, 0), 2);
    const ColliderOBB obb = UnitOBB();
    const ColliderFace face = BigFace();

    // These calls have to come before the renderer is created below. Without a render system,
    // drawing must simply return.
    ASSERT_EQ(RenderSystem::instance, nullptr);
    box.Draw();
    sphere.Draw();
    obb.Draw();
    face.Draw();

    xformtest::SoftRenderer renderer; // installs itself as the render system
    // A reference to the renderer's own list, so it shows each new batch. Clearing it between
    // colliders keeps the counts separate.
    auto& batches = renderer.primitives;

    box.Draw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].type, PRIM_LINES);
    // A box has 12 edges, and separate lines need two vertices for each.
    ASSERT_EQ(batches[0].vertices.size(), 24u);
    // Every edge runs along one axis of the box.
    for (size_t i = 0; i < 24; i += 2) {
        const P d = batches[0].vertices[i + 1].pos - batches[0].vertices[i].pos;
        // Each comparison counts as 0 or 1, so a sum of 1 rules out both diagonals and edges of no
        // length. The box's sides differ, 1, 2 and 3, but the count does not depend on them.
        EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1);
    }

    batches.clear();
    face.Draw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].type, PRIM_LINE_LOOP);
    // A line loop joins the last vertex to the first by itself, so three vertices are enough for
    // the three edges.
    ASSERT_EQ(batches[0].vertices.size(), 3u);
    EXPECT_TRUE(Near(batches[0].vertices[1].pos, P(100, 0, 0), 0));

    batches.clear();
    sphere.Draw();
    // Three separate outlines are expected, and each of their vertices must lie at distance 2 from
    // the centre (5, 0, 0). Circles drawn around the origin would fail this.
    ASSERT_EQ(batches.size(), 3u);
    for (const auto& b : batches)
        for (const auto& v : b.vertices)
            EXPECT_NEAR((v.pos - P(5, 0, 0)).Length(), 2, 1e-4f);

    batches.clear();
    obb.Draw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices.size(), 24u);

    batches.clear();
    Collider().Draw();
    EXPECT_TRUE(batches.empty()) << "an empty box has nothing to draw";
}

} // namespace
