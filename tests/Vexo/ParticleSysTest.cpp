/*
 * Checks the particle simulation without a renderer: how a system stores its particles, how values
 * move over time, and how each kind starts, emits and ages them. A system keeps position, rotation
 * and size in separate channels, where a particle's value is the shared value plus its own one if
 * the channel's usage provides it. SetParams selects a kind or changes a setting, Update advances
 * motion, deaths and births, and the getters expose the result. Expected values are worked out by
 * hand from fixed time steps, many of them binary fractions such as 0.25 that add up without
 * rounding. The random generator is shared by all systems, so tests that need particular draws
 * seed it first.
 */
#include <Vexo/ParticleSys.h>

#include <Vexo/XForm.h>
#include <Utils/RandomVexo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTol = 1e-4f;

::testing::AssertionResult Near3(const Point3Vexo& a, const Point3Vexo& b, float tol = kTol)
{
    // The tolerance applies to each axis separately. A NaN in either point makes a comparison
    // false and so fails the check.
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// An owner transform hung below an emitter at (10, 20, 30) with heading 90:
// the emitter's right is world +y, its front world -x, its up world +z.
struct EmitterRig {
    // The last argument is the heading. The emitter is declared before the owner, so it is
    // destroyed after it and the owner's parent outlives the owner.
    HPRXForm emitter{10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 90.0f};
    HPRXForm owner;
    EmitterRig() { owner.SetParent(&emitter); }
};

// Expected directions are built from these axes: an offset (x, y, z) in the emitter's frame
// becomes kRight * x + kFront * y + kUp * z in the world.
const Point3Vexo kEmitterOrigin(10.0f, 20.0f, 30.0f);
const Point3Vexo kRight(0.0f, 1.0f, 0.0f);
const Point3Vexo kFront(-1.0f, 0.0f, 0.0f);
const Point3Vexo kUp(0.0f, 0.0f, 1.0f);

size_t SeqSize(const std::vector<float>& v)
{
    return v.size();
}
size_t SeqSize(const std::vector<Point3Vexo>& v)
{
    return v.size();
}

// Each usage level includes the ones below it. With usage velocity and 5 particles, values and
// velocities must hold 5 entries and accels none; a shared channel still knows the count but has
// three empty sequences.
template <class T> void ExpectSequences(const PSysChannel<T>& c, int count, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(SeqSize(c.values), c.usage >= PSYSU_VALUE ? size_t(count) : 0u);
    EXPECT_EQ(SeqSize(c.velocities), c.usage >= PSYSU_VELOCITY ? size_t(count) : 0u);
    EXPECT_EQ(SeqSize(c.accels), c.usage >= PSYSU_ACCEL ? size_t(count) : 0u);
}

// The three channels have their own sequences, so a change of count has to reach each of them. A
// channel left behind would be indexed past its end by the next particle loop.
void ExpectConsistent(const ParticleSysVexo& p)
{
    ExpectSequences(p.GetPosChannel(), p.GetNumParticles(), "positions");
    ExpectSequences(p.GetRotChannel(), p.GetNumParticles(), "rotations");
    ExpectSequences(p.GetSizeChannel(), p.GetNumParticles(), "sizes");
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, count and channel layout

TEST(ParticleSys, NewSystemIsEmptyWithUnitSharedSize)
{
    ParticleSysVexo p;
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.GetNumParticles(), 0);
    EXPECT_EQ(p.GetKind(), PSYS_NONE);
    EXPECT_EQ(p.GetEmitter(), nullptr);
    // Asking an empty system for particle 0 is allowed: it yields the shared values, and a life of
    // 0.
    EXPECT_EQ(p.GetSize(0), 1.0f);
    EXPECT_EQ(p.GetPos(0), Point3Vexo());
    EXPECT_EQ(p.GetLife(0), 0.0f);

    p.SetNumParticles(1, true);
    EXPECT_FALSE(p.IsEmpty()) << "a living particle";
    p.SetNumParticles(0, true);
    EXPECT_TRUE(p.IsEmpty());
    // A positive birth interval alone keeps a system from counting as empty, since particles can
    // still appear although none is alive.
    p.SetParams(PSYS_SETBIRTHRATE, 0.5f, Point3Vexo());
    EXPECT_FALSE(p.IsEmpty()) << "births pending";
}

TEST(ParticleSys, SequencesFollowUsageAndCount)
{
    ParticleSysVexo p;
    p.SetPosUsage(PSYSU_VELOCITY);
    p.SetRotUsage(PSYSU_VALUE);
    p.SetSizeUsage(PSYSU_ACCEL);
    p.SetNumParticles(5, true);
    ExpectConsistent(p);

    p.SetPos(3, Point3Vexo(1, 2, 3));
    // Going from velocity to acceleration adds one sequence and must not refill the existing ones,
    // or particle 3 would lose its position.
    p.SetPosUsage(PSYSU_ACCEL);
    ExpectConsistent(p);
    EXPECT_EQ(p.GetPos(3), Point3Vexo(1, 2, 3)) << "raising the usage keeps own values";

    p.SetNumParticles(2, true);
    ExpectConsistent(p);
    // Lowering to shared drops the own sizes altogether, while the rotations gain velocities and
    // accelerations for the two particles left.
    p.SetSizeUsage(PSYSU_SHARED);
    p.SetRotUsage(PSYSU_ACCEL);
    ExpectConsistent(p);
    EXPECT_EQ(p.GetLife(1), 0.0f);

    // Usages outside the four levels are refused.
    p.SetPosUsage(static_cast<PSysChannelUsage>(4));
    p.SetRotUsage(static_cast<PSysChannelUsage>(-1));
    EXPECT_EQ(p.GetPosChannel().usage, PSYSU_ACCEL);
    EXPECT_EQ(p.GetRotChannel().usage, PSYSU_ACCEL);
    ExpectConsistent(p);
}

TEST(ParticleSys, ValueIsOwnPlusSharedOrSharedAlone)
{
    ParticleSysVexo p;
    p.SetNumParticles(2, true);
    p.SetPos(Point3Vexo(100, 0, 0));
    p.SetPos(0, Point3Vexo(1, 2, 3)); // no own values yet: ignored
    EXPECT_EQ(p.GetPos(0), Point3Vexo(100, 0, 0));

    // From here on the channel has own values, starting at the fill of zero. The shared (100, 0,
    // 0) stays as an offset: particle 0 reads (100, 0, 0) + (1, 2, 3) = (101, 2, 3).
    p.SetPosUsage(PSYSU_VALUE);
    p.SetPos(0, Point3Vexo(1, 2, 3));
    EXPECT_EQ(p.GetPos(0), Point3Vexo(101, 2, 3));
    EXPECT_EQ(p.GetPos(1), Point3Vexo(100, 0, 0));

    p.SetRotUsage(PSYSU_VALUE);
    p.SetRot(10.0f);
    p.SetRot(1, 5.0f);
    EXPECT_EQ(p.GetRot(1), 15.0f);
    p.SetSizeUsage(PSYSU_VALUE);
    p.SetSize(0, 2.0f);
    EXPECT_EQ(p.GetSize(0), 3.0f) << "shared size 1 is an offset";

    // Indices outside the particles neither write nor read out of range.
    p.SetPos(2, Point3Vexo(9, 9, 9));
    p.SetPos(-1, Point3Vexo(9, 9, 9));
    p.SetSize(7, 9.0f);
    // Out of range reads fall back to the shared position, and the life to 0.
    EXPECT_EQ(p.GetPos(2), Point3Vexo(100, 0, 0));
    EXPECT_EQ(p.GetPos(-1), Point3Vexo(100, 0, 0));
    EXPECT_EQ(p.GetLife(2), 0.0f);
}

TEST(ParticleSys, NewParticlesTakeFillValuesThroughTheKind)
{
    // Smoke's fill size is 1: a grown system's new particles start at it.
    ParticleSysVexo p;
    // The kind comes first because it raises the usages; without that the grown system would have
    // no velocities to index below. Each size reads as fill 1 plus shared 0.5.
    p.SetParams(PSYS_SMOKE, 0.0f, Point3Vexo());
    p.SetNumParticles(3, true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.GetSize(i), 1.5f) << i;
        EXPECT_EQ(p.GetPosChannel().velocities[i], Point3Vexo()) << i;
        EXPECT_EQ(p.GetLife(i), 0.0f) << i;
    }
}

TEST(ParticleSys, CountIsClampedToTheCap)
{
    // Negative requests end at 0 and large ones at the cap. The two int extremes would expose
    // arithmetic that overflows before the clamp.
    struct Case {
        int requested;
        int expected;
    } cases[] = {
        {-5, 0},
        {0, 0},
        {7, 7},
        {ParticleSysVexo::MAX_PARTICLES, ParticleSysVexo::MAX_PARTICLES},
        {ParticleSysVexo::MAX_PARTICLES + 1, ParticleSysVexo::MAX_PARTICLES},
        {std::numeric_limits<int>::max(), ParticleSysVexo::MAX_PARTICLES},
        {std::numeric_limits<int>::min(), 0},
    };
    for (const Case& c : cases) {
        ParticleSysVexo p;
        p.SetPosUsage(PSYSU_ACCEL);
        p.SetNumParticles(c.requested, true);
        EXPECT_EQ(p.GetNumParticles(), c.expected) << c.requested;
        ExpectConsistent(p);
    }

    ParticleSysVexo full;
    full.SetNumParticles(ParticleSysVexo::MAX_PARTICLES, true);
    // A full system ignores the request instead of replacing a particle.
    full.AddParticle();
    EXPECT_EQ(full.GetNumParticles(), ParticleSysVexo::MAX_PARTICLES);
}

TEST(ParticleSys, DeleteMovesTheLastParticleIntoTheGap)
{
    ParticleSysVexo p;
    p.SetPosUsage(PSYSU_VALUE);
    p.SetRotUsage(PSYSU_VALUE);
    p.SetSizeUsage(PSYSU_VALUE);
    p.SetNumParticles(3, true);
    for (int i = 0; i < 3; ++i) {
        p.SetPos(i, Point3Vexo(float(i), 0, 0));
        p.SetRot(i, float(10 * i));
        p.SetSize(i, float(i));
    }
    p.Update(0.5f, nullptr); // ages 0.5 each, positions unchanged
    // Particle 2 takes index 0 with all its values: position (2, 0, 0), rotation 20 and size 2 + 1
    // = 3. Indices are therefore not stable, and a loop that deletes at i has to look at i again.
    p.DeleteParticle(0);
    ASSERT_EQ(p.GetNumParticles(), 2);
    ExpectConsistent(p);
    EXPECT_EQ(p.GetPos(0), Point3Vexo(2, 0, 0));
    EXPECT_EQ(p.GetRot(0), 20.0f);
    EXPECT_EQ(p.GetSize(0), 3.0f);
    EXPECT_EQ(p.GetPos(1), Point3Vexo(1, 0, 0));

    p.DeleteParticle(1); // the last one: nothing moves
    EXPECT_EQ(p.GetNumParticles(), 1);
    EXPECT_EQ(p.GetPos(0), Point3Vexo(2, 0, 0));

    // Only index 0 is left, so 1 is now outside as well.
    p.DeleteParticle(1);
    p.DeleteParticle(-1);
    EXPECT_EQ(p.GetNumParticles(), 1) << "indices outside the particles are ignored";
}

TEST(ParticleSys, ChangingTheCountRestartsParticlesOnlyWithAKind)
{
    ParticleSysVexo plain;
    plain.SetPosUsage(PSYSU_VALUE);
    plain.SetNumParticles(1, true);
    plain.SetPos(0, Point3Vexo(5, 5, 5));
    // Without a kind there is no start routine to run, so the surviving particle keeps what was
    // set by hand.
    plain.SetNumParticles(2, true);
    EXPECT_EQ(plain.GetPos(0), Point3Vexo(5, 5, 5));

    ParticleSysVexo boom;
    boom.SetNumParticles(2, true);
    // Choosing the kind starts the particles already present, which is where the first velocities
    // come from.
    boom.SetParams(PSYS_EXPLODE, 10.0f, Point3Vexo());
    const Point3Vexo before = boom.GetPosChannel().velocities[0];
    boom.SetNumParticles(2, true); // same count: nothing happens
    EXPECT_EQ(boom.GetPosChannel().velocities[0], before);
    // Growing by one restarts the whole range, not just the newcomer. Particle 0 is checked
    // because it existed before.
    boom.AddParticle();
    EXPECT_NE(boom.GetPosChannel().velocities[0], before) << "all particles get new velocities";
}

// ---------------------------------------------------------------------------
// Channel integration

TEST(ParticleSys, ChannelIntegratesByUsage)
{
    // Four steps of 0.25 s from value (1, 0, 0), own velocity (2, 0, 0), own
    // acceleration (4, 0, 0), shared velocity (0, 1, 0), shared acceleration
    // (0, 0, 8), shared value (0, 0, 100).
    struct Case {
        // Velocity is updated before the value in each step. For the shared case z runs through
        // velocities 2, 4, 6, 8, giving (2 + 4 + 6 + 8) * 0.25 = 5 on top of 100; moving the value
        // first would give 3.
        PSysChannelUsage usage;
        Point3Vexo particle; // own value (zero when there is none)
        Point3Vexo shared;
        Point3Vexo sharedVelo;
    } cases[] = {
        // Shared only: the shared value moves (velocity ramps 2, 4, 6, 8).
        {PSYSU_SHARED, Point3Vexo(0, 0, 0), Point3Vexo(0, 1, 105), Point3Vexo(0, 1, 8)},
        // Own values move by the ramping shared velocity.
        {PSYSU_VALUE, Point3Vexo(1, 1, 5), Point3Vexo(0, 0, 100), Point3Vexo(0, 1, 8)},
        // Own velocity takes the shared acceleration; the shared velocity is
        // added when moving and stays as it is.
        {PSYSU_VELOCITY, Point3Vexo(3, 1, 5), Point3Vexo(0, 0, 100), Point3Vexo(0, 1, 0)},
        // Own acceleration too: own velocity 2 -> 3, 4, 5, 6.
        {PSYSU_ACCEL, Point3Vexo(5.5f, 1, 5), Point3Vexo(0, 0, 100), Point3Vexo(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.usage));
        PSysChannel<Point3Vexo> ch;
        // The fills have to be in place before Resize, which copies them into the new entries.
        // Setting them later would leave the particles at zero.
        ch.fill = Point3Vexo(1, 0, 0);
        ch.fillVelo = Point3Vexo(2, 0, 0);
        ch.fillAccel = Point3Vexo(4, 0, 0);
        ch.shared = Point3Vexo(0, 0, 100);
        ch.sharedVelo = Point3Vexo(0, 1, 0);
        ch.sharedAccel = Point3Vexo(0, 0, 8);
        ch.SetUsage(c.usage);
        ch.Resize(2);
        for (int step = 0; step < 4; ++step)
            ch.Integrate(0.25f);
        EXPECT_TRUE(Near3(ch.shared, c.shared));
        EXPECT_TRUE(Near3(ch.sharedVelo, c.sharedVelo));
        // A shared channel has no own values to index. For the others Get adds the shared value,
        // for example (1, 1, 5) + (0, 0, 100) = (1, 1, 105).
        if (c.usage >= PSYSU_VALUE) {
            EXPECT_TRUE(Near3(ch.values[0], c.particle));
            EXPECT_TRUE(Near3(ch.values[1], c.particle));
            EXPECT_TRUE(Near3(ch.Get(1), c.particle + ch.shared));
        }
    }
}

TEST(ParticleSys, RotationsWrapIntoHalfTurns)
{
    // A shared rotation (usage 0) of 190 is stored as -170.
    ParticleSysVexo p;
    p.SetNumParticles(1, true);
    // Setting stores the angle, and the following Update brings it into range: 190 - 360 = -170.
    p.SetRot(190.0f);
    p.Update(0.1f, nullptr);
    EXPECT_FLOAT_EQ(p.GetRot(0), -170.0f);

    // Own rotations turned by a shared spin wrap one by one.
    ParticleSysVexo spin;
    spin.SetRotUsage(PSYSU_VALUE);
    spin.SetNumParticles(2, true);
    // On a fresh system this kind uses only a shared rotation, but the usage raised above must
    // survive it, or the two SetRot calls would be ignored. In 0.1 s the spin adds 30 degrees: 170
    // + 30 = 200 becomes -160, and -175 + 30 = -145 needs no wrap.
    spin.SetParams(PSYS_EXPLOSION, 1.0f, Point3Vexo()); // shared spin 300 deg/s
    spin.SetRot(0, 170.0f);
    spin.SetRot(1, -175.0f);
    spin.Update(0.1f, nullptr);
    EXPECT_NEAR(spin.GetRot(0), -160.0f, kTol);
    EXPECT_NEAR(spin.GetRot(1), -145.0f, kTol);

    // Huge and non-finite angles do not hang the wrap.
    struct Case {
        // Both ends of the range stay as they are, 540 - 360 gives 180 and -890 + 720 gives -170.
        // Angles that are not finite become 0. At 1e30 neighbouring floats lie far more than a
        // turn apart, so the remainder carries no meaning.
        float angle;
        float expected;
    } cases[] = {{1e30f, 999.0f},    {kInf, 0.0f},     {kNaN, 0.0f},      {180.0f, 180.0f},
                 {-180.0f, -180.0f}, {540.0f, 180.0f}, {-890.0f, -170.0f}};
    for (const Case& c : cases) {
        ParticleSysVexo w;
        w.SetNumParticles(1, true);
        w.SetRot(c.angle);
        // A step of 0 moves nothing, yet the wrap still runs.
        w.Update(0.0f, nullptr);
        const float r = w.GetRot(0);
        EXPECT_GE(r, -180.0f) << c.angle;
        EXPECT_LE(r, 180.0f) << c.angle;
        if (c.expected != 999.0f) { // 999: only the range is known
            EXPECT_NEAR(r, c.expected, 1e-3f) << c.angle;
        }
    }
}

// ---------------------------------------------------------------------------
// SetParams

TEST(ParticleSys, SetParamsPresetsEachKind)
{
    struct Case {
        // The parameter 7 lands in the birth interval for smoke, rail and fire, and in the kind
        // parameter for the other three. Shrink rates fit the lifetimes: rail goes from 1 to 1 -
        // 0.6 * 5/3 = 0 and fire from 3 to 3 - 0.6 * 10/3 = 1.
        int code;
        PSysChannelUsage pos, rot, size;
        float sharedSize, sharedSizeVelo, fillSize, sharedRotVelo;
        float maxLife, birthInterval, kindParam;
    } cases[] = {
        {PSYS_EXPLODE, PSYSU_VELOCITY, PSYSU_VELOCITY, PSYSU_SHARED, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
         7.0f},
        {PSYS_SMOKE, PSYSU_VELOCITY, PSYSU_VALUE, PSYSU_VALUE, 0.5f, 4.0f, 1.0f, 0.0f, 1.0f, 7.0f, 0.0f},
        {PSYS_STARS, PSYSU_VALUE, PSYSU_SHARED, PSYSU_ACCEL, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 7.0f},
        {PSYS_EXPLOSION, PSYSU_VELOCITY, PSYSU_SHARED, PSYSU_SHARED, 3.5f, -7.0f / 3.0f, 0.0f, 300.0f, 0.0f,
         0.0f, 7.0f},
        {PSYS_RAIL, PSYSU_VELOCITY, PSYSU_VELOCITY, PSYSU_VALUE, 0.0f, -5.0f / 3.0f, 1.0f, 0.0f, 0.6f, 7.0f,
         0.0f},
        {PSYS_FIRE, PSYSU_VELOCITY, PSYSU_VELOCITY, PSYSU_VALUE, 0.0f, -10.0f / 3.0f, 3.0f, 0.0f, 0.6f, 7.0f,
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ParticleSysVexo p;
        // The vector has length 2 so that a normalised copy can be told from a stored one.
        p.SetParams(c.code, 7.0f, Point3Vexo(0, 0, 2));
        EXPECT_EQ(p.GetKind(), c.code);
        EXPECT_EQ(p.GetPosChannel().usage, c.pos);
        EXPECT_EQ(p.GetRotChannel().usage, c.rot);
        EXPECT_EQ(p.GetSizeChannel().usage, c.size);
        EXPECT_EQ(p.GetSizeChannel().shared, c.sharedSize);
        EXPECT_EQ(p.GetSizeChannel().sharedVelo, c.sharedSizeVelo);
        EXPECT_EQ(p.GetSizeChannel().fill, c.fillSize);
        EXPECT_EQ(p.GetRotChannel().sharedVelo, c.sharedRotVelo);
        EXPECT_EQ(p.GetMaxLife(), c.maxLife);
        EXPECT_EQ(p.GetBirthInterval(), c.birthInterval);
        EXPECT_EQ(p.GetKindParam(), c.kindParam);
        // The explosion keeps its ring axis normalised; stars keep no vector.
        const Point3Vexo vec = c.code == PSYS_EXPLOSION ? Point3Vexo(0, 0, 1)
                               : c.code == PSYS_STARS   ? Point3Vexo()
                                                        : Point3Vexo(0, 0, 2);
        EXPECT_EQ(p.GetKindVector(), vec);
    }
}

TEST(ParticleSys, SetParamsSettingsAndRefusals)
{
    ParticleSysVexo p;
    p.SetParams(PSYS_SETPOS, 0.0f, Point3Vexo(1, 2, 3));
    p.SetParams(PSYS_SETVELO, 0.0f, Point3Vexo(4, 5, 6));
    p.SetParams(PSYS_SETACCEL, 0.0f, Point3Vexo(7, 8, 9));
    // Despite the name of the code, the value is the time between births in seconds. The vector
    // passed along is ignored.
    p.SetParams(PSYS_SETBIRTHRATE, 0.25f, Point3Vexo(1, 1, 1));
    EXPECT_EQ(p.GetPosChannel().shared, Point3Vexo(1, 2, 3));
    EXPECT_EQ(p.GetPosChannel().sharedVelo, Point3Vexo(4, 5, 6));
    EXPECT_EQ(p.GetPosChannel().sharedAccel, Point3Vexo(7, 8, 9));
    EXPECT_EQ(p.GetBirthInterval(), 0.25f);
    EXPECT_EQ(p.GetKind(), PSYS_NONE);

    // Kind none clears only the kind.
    p.SetParams(PSYS_SMOKE, 0.5f, Point3Vexo());
    // Interval and maximum age survive, so the system keeps giving birth and ageing its particles
    // without a kind.
    p.SetParams(PSYS_NONE, 9.0f, Point3Vexo(9, 9, 9));
    EXPECT_EQ(p.GetKind(), PSYS_NONE);
    EXPECT_EQ(p.GetBirthInterval(), 0.5f);
    EXPECT_EQ(p.GetMaxLife(), 1.0f);

    // Unknown codes and values that are not finite change nothing.
    p.SetParams(PSYS_EXPLODE, 3.0f, Point3Vexo(1, 0, 0));
    struct Case {
        // Both arguments are tested for being finite even when the code does not use them:
        // PSYS_NONE with a NaN parameter is refused and leaves the kind alone. The interval of 0.5
        // checked below still comes from the smoke preset, since explode does not touch it.
        int code;
        float f;
        Point3Vexo v;
    } refused[] = {
        {11, 1.0f, Point3Vexo(1, 1, 1)},
        {-1, 1.0f, Point3Vexo(1, 1, 1)},
        {1000, 1.0f, Point3Vexo(1, 1, 1)},
        {PSYS_SETBIRTHRATE, kNaN, Point3Vexo()},
        {PSYS_SETBIRTHRATE, kInf, Point3Vexo()},
        {PSYS_SETPOS, 0.0f, Point3Vexo(kNaN, 0, 0)},
        {PSYS_EXPLOSION, 1.0f, Point3Vexo(0, -kInf, 0)},
        {PSYS_NONE, kNaN, Point3Vexo()},
    };
    for (const Case& c : refused) {
        p.SetParams(c.code, c.f, c.v);
        EXPECT_EQ(p.GetKind(), PSYS_EXPLODE) << c.code;
        EXPECT_EQ(p.GetKindParam(), 3.0f) << c.code;
        EXPECT_EQ(p.GetBirthInterval(), 0.5f) << c.code;
        EXPECT_EQ(p.GetPosChannel().shared, Point3Vexo(1, 2, 3)) << c.code;
    }
}

// ---------------------------------------------------------------------------
// Kinds: start of new particles and their motion

TEST(ParticleSys, ExplodeInAllDirectionsMovesAtItsVelocity)
{
    // A fixed seed keeps the ranges and the search for a negative component repeatable.
    RandomVexo::SRand(1);
    ParticleSysVexo p;
    p.SetNumParticles(50, true);
    p.SetParams(PSYS_EXPLODE, 20.0f, Point3Vexo());
    // A copy is taken to compare the positions with after the updates.
    std::vector<Point3Vexo> velocity = p.GetPosChannel().velocities;
    bool anyNegative = false;
    for (int i = 0; i < 50; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(velocity[i][c], -20.0f);
            EXPECT_LT(velocity[i][c], 20.0f);
            anyNegative = anyNegative || velocity[i][c] < 0.0f;
        }
        EXPECT_GE(p.GetRotChannel().velocities[i], -200.0f);
        EXPECT_LT(p.GetRotChannel().velocities[i], 200.0f);
    }
    // The bounds alone would also accept draws that are never negative, which would throw the
    // particles into one octant.
    EXPECT_TRUE(anyNegative);

    // Four steps of 0.25 s: each particle is at its velocity times 1 s, is
    // one second old and never dies (no maximum age).
    for (int step = 0; step < 4; ++step)
        p.Update(0.25f, nullptr);
    ASSERT_EQ(p.GetNumParticles(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(Near3(p.GetPos(i), velocity[i]));
        EXPECT_FLOAT_EQ(p.GetLife(i), 1.0f);
    }
}

TEST(ParticleSys, ExplodeWithADirectionThrowsForwardAroundIt)
{
    struct Case {
        // The across bound treats the two sideways parts as perpendicular: for (0, 0, 2) it is 10
        // * sqrt(1 + 4), about 22.4.
        Point3Vexo dir;
    } cases[] = {{Point3Vexo(0, 0, 2)}, {Point3Vexo(3, 4, 0)}, {Point3Vexo(1, -1, 1)}};
    for (const Case& c : cases) {
        // Packs the direction into one number for the failure message, such as 340 for (3, 4, 0).
        SCOPED_TRACE(c.dir.x * 100 + c.dir.y * 10 + c.dir.z);
        ParticleSysVexo p;
        p.SetNumParticles(40, true);
        p.SetParams(PSYS_EXPLODE, 10.0f, c.dir);
        const float lenSq = c.dir.LengthSq();
        for (int i = 0; i < 40; ++i) {
            const Point3Vexo v = p.GetPosChannel().velocities[i];
            // The part along the direction is c * |d|^2 with c in [2.5, 10).
            const float along = DotProd(v, c.dir) / lenSq;
            EXPECT_GE(along, 2.5f - kTol);
            EXPECT_LT(along, 10.0f + kTol);
            // Across it: a unit vector and one of length |d|, each times at
            // most 10.
            const Point3Vexo across = v - c.dir * along;
            EXPECT_LE(across.Length(), 10.0f * std::sqrt(1.0f + lenSq) + kTol);
        }
    }
}

TEST(ParticleSys, ExplosionIsAFastDiscAndASlowCloud)
{
    ParticleSysVexo p;
    p.SetNumParticles(10, true);
    p.SetParams(PSYS_EXPLOSION, 10.0f, Point3Vexo());
    // A zero vector cannot be normalised, so the x axis stands in for it.
    EXPECT_EQ(p.GetKindVector(), Point3Vexo(1, 0, 0));
    std::vector<Point3Vexo> velocity = p.GetPosChannel().velocities;
    for (int i = 0; i < 10; ++i) {
        const float speed = velocity[i].Length();
        // The first half forms the disc at three times the parameter, 3 * 10 = 30; the rest moves
        // at the parameter itself.
        if (i < 5) {
            EXPECT_NEAR(speed, 30.0f, kTol) << i;
            EXPECT_EQ(velocity[i].z, 0.0f) << i << ": in the x-y plane";
        } else {
            EXPECT_NEAR(speed, 10.0f, kTol) << i;
        }
    }

    p.Update(0.5f, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Near3(p.GetPos(i), velocity[i] * 0.5f)) << i;
    EXPECT_NEAR(p.GetSize(0), 3.5f - 7.0f / 6.0f, kTol) << "the shared size shrinks";
    EXPECT_NEAR(p.GetRot(0), 150.0f, kTol) << "the shared rotation spins";

    // Restarting part of the system keeps the split of the whole range: below
    // half of its end the particles join the disc.
    p.InitParticles(2, 10);
    for (int i = 2; i < 10; ++i)
        EXPECT_NEAR(p.GetPosChannel().velocities[i].Length(), i < 5 ? 30.0f : 10.0f, kTol) << i;

    // A vertical ring axis: u is the x axis and the disc is the x-z plane.
    ParticleSysVexo axis;
    axis.SetNumParticles(4, true);
    axis.SetParams(PSYS_EXPLOSION, 2.0f, Point3Vexo(0, 0, 5));
    EXPECT_EQ(axis.GetKindVector(), Point3Vexo(0, 0, 1));
    for (int i = 0; i < 2; ++i) {
        // Two of four particles belong to the disc and move at 3 * 2 = 6.
        const Point3Vexo v = axis.GetPosChannel().velocities[i];
        EXPECT_NEAR(v.Length(), 6.0f, kTol);
        EXPECT_EQ(v.y, 0.0f);
    }
}

TEST(ParticleSys, SmokeIsBornAtTheEmitterGrowsAndDies)
{
    EmitterRig rig;
    ParticleSysVexo p;
    p.SetParams(PSYS_SMOKE, 0.125f, Point3Vexo(1, 2, 3));
    p.SetParams(PSYS_SETVELO, 0.0f, Point3Vexo(0, 0, 4)); // the smoke rises

    // The timer reaches 0.25, one birth takes 0.125 and the remaining 0.125 does not exceed the
    // interval. Births follow motion within an update, so the newborn is still at its starting
    // point with a life of 0.
    p.Update(0.25f, &rig.owner);
    ASSERT_EQ(p.GetNumParticles(), 1);
    EXPECT_EQ(p.GetEmitter(), &rig.emitter);
    // Born at the emitter's origin, moved by the offset in the emitter's frame.
    const Point3Vexo born = kEmitterOrigin + kRight * 1.0f + kFront * 2.0f + kUp * 3.0f;
    EXPECT_TRUE(Near3(p.GetPos(0), born));
    EXPECT_GE(p.GetRot(0), -200.0f);
    EXPECT_LT(p.GetRot(0), 200.0f);
    EXPECT_FLOAT_EQ(p.GetSize(0), 1.5f);
    EXPECT_FLOAT_EQ(p.GetBirthTimer(), 0.125f);

    // The timer stands at 0.375, enough for two births. The older particle rises 4 * 0.25 = 1 and
    // grows 4 * 0.25 = 1, from 1.5 to 2.5. The emitter offset must be applied to newcomers only.
    p.Update(0.25f, &rig.owner);
    ASSERT_EQ(p.GetNumParticles(), 3);
    EXPECT_TRUE(Near3(p.GetPos(0), born + Point3Vexo(0, 0, 1)))
        << "the first particle rose and was not moved again";
    EXPECT_FLOAT_EQ(p.GetSize(0), 2.5f);
    EXPECT_FLOAT_EQ(p.GetLife(0), 0.25f);
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE(Near3(p.GetPos(i), born)) << i;
}

TEST(ParticleSys, StarsTwinkle)
{
    // With a longest pause of 0 each star starts its twinkle at once: it fades
    // to 30 % at 3 units per second, returns, and waits again.
    ParticleSysVexo p;
    p.SetNumParticles(2, true);
    p.SetParams(PSYS_STARS, 0.0f, Point3Vexo());
    p.SetPos(0, Point3Vexo(0, 25, 0));
    p.SetSize(0, 1.0f);
    p.SetSize(1, 0.5f);
    // The restart takes each star's present size as its full size, so it has to follow the SetSize
    // calls.
    p.InitParticles(-1, -1);
    // For stars this slot remembers the full size and is not a speed. Integrated as one, it would
    // already add 0.125 in the first step, where 1.0 is expected.
    EXPECT_EQ(p.GetSizeChannel().velocities[0], 1.0f) << "full size";

    const float dt = 0.125f;
    // A step changes the size by 3 * 0.125 = 0.375 and stops at the limits: 1, 0.625, then 0.25
    // held at 0.3, 0.675, then 1.05 held at 1. One step at full size follows before the next fade.
    const float expected[] = {1.0f, 0.625f, 0.3f, 0.675f, 1.0f, 1.0f, 0.625f};
    for (float size : expected) {
        p.Update(dt, nullptr);
        EXPECT_NEAR(p.GetSize(0), size, kTol);
    }
    EXPECT_EQ(p.GetPos(0), Point3Vexo(0, 25, 0)) << "stars do not move";
    EXPECT_EQ(p.GetNumParticles(), 2);

    // A long pause keeps the star at full size.
    ParticleSysVexo calm;
    calm.SetNumParticles(1, true);
    calm.SetParams(PSYS_STARS, 100.0f, Point3Vexo());
    calm.SetSize(0, 1.0f);
    RandomVexo::SRand(1); // first draw 41 / 32768: a wait of 0.125 s
    calm.InitParticles(-1, -1);
    // Here the acceleration slot holds the moment of the next twinkle. Updating by half of it must
    // leave the number alone, so it is compared with elapsed time and not counted down.
    const float next = calm.GetSizeChannel().accels[0];
    ASSERT_GT(next, 0.0f);
    ASSERT_LT(next, 100.0f);
    calm.Update(next * 0.5f, nullptr);
    EXPECT_EQ(calm.GetSizeChannel().accels[0], next) << "still waiting";
    EXPECT_EQ(calm.GetSize(0), 1.0f);
}

TEST(ParticleSys, RailSpiralsAroundTheEmitterFront)
{
    EmitterRig rig;
    ParticleSysVexo p;
    // The vector is given in the emitter's frame, so it points 5 units along the front. It serves
    // both as the birth offset and as a part of the velocity.
    const Point3Vexo d(0, 5, 0);
    p.SetParams(PSYS_RAIL, 0.125f, d);
    p.Update(0.25f, &rig.owner); // one birth at phase 0
    p.Update(0.25f, &rig.owner); // two more at phases 0.05 and 0.1
    ASSERT_EQ(p.GetNumParticles(), 3);
    // Every birth advances the phase by 0.05, and the kind parameter holds the phase of the next
    // one: 3 * 0.05 = 0.15.
    EXPECT_NEAR(p.GetKindParam(), 0.15f, kTol);
    const float phases[] = {0.0f, 0.05f, 0.1f};
    for (int i = 0; i < 3; ++i) {
        const float phi = phases[i];
        const Point3Vexo v = kRight * (50.0f * std::cos(phi)) + kFront * 5.0f + kUp * (50.0f * std::sin(phi));
        EXPECT_TRUE(Near3(p.GetPosChannel().velocities[i], v)) << i;
    }
    // The first particle moved a quarter second at its own velocity from
    // where it was born.
    const Point3Vexo born = kEmitterOrigin + kFront * 5.0f;
    // Only the first particle has lived through a motion step, and it uses its own velocity. The
    // third was born in the second update and is still in place.
    EXPECT_TRUE(Near3(p.GetPos(0), born + p.GetPosChannel().velocities[0] * 0.25f));
    EXPECT_TRUE(Near3(p.GetPos(2), born));
    EXPECT_FLOAT_EQ(p.GetSize(2), 1.0f);
    EXPECT_NEAR(p.GetSize(0), 1.0f - 0.25f * 5.0f / 3.0f, kTol);
}

TEST(ParticleSys, RailPhaseWrapsAtOneTurn)
{
    EmitterRig rig;
    ParticleSysVexo p;
    p.SetParams(PSYS_RAIL, 0.001f, Point3Vexo());
    // The extra 0.0005 keeps the count of 125 clear of rounding at the interval's edge. 125 * 0.05
    // = 6.25 is still short of a turn.
    p.Update(0.1255f, &rig.owner); // 125 births: phase 6.25
    EXPECT_EQ(p.GetNumParticles(), 125);
    EXPECT_NEAR(p.GetKindParam(), 6.25f, 1e-3f);
    // The leftover 0.0005 plus 0.001 allows one more birth, which takes the phase to 6.30 and over
    // the wrap at 6.28.
    p.Update(0.001f, &rig.owner);
    EXPECT_NEAR(p.GetKindParam(), 6.30f - 6.28f, 1e-3f);
}

TEST(ParticleSys, FireShootsAlongTheEmitterFront)
{
    EmitterRig rig;
    ParticleSysVexo p;
    // The sideways and upward parts pass into the velocity unchanged. The negative front part does
    // not turn the flame around: the speed along the front stays between 5 and 45.
    const Point3Vexo d(2, -5, 3);
    p.SetParams(PSYS_FIRE, 0.01f, d);
    p.Update(0.2f, &rig.owner);
    // A lower bound is enough, because the exact number of births depends on how repeated
    // subtraction of 0.01 rounds.
    ASSERT_GE(p.GetNumParticles(), 15);
    for (int i = 0; i < p.GetNumParticles(); ++i) {
        const Point3Vexo v = p.GetPosChannel().velocities[i];
        const float speed = DotProd(v, kFront);
        EXPECT_GE(speed, 5.0f - kTol) << i;
        EXPECT_LT(speed, 45.0f + kTol) << i;
        EXPECT_NEAR(DotProd(v, kRight), 2.0f, kTol) << i;
        EXPECT_NEAR(DotProd(v, kUp), 3.0f, kTol) << i;
        EXPECT_TRUE(Near3(p.GetPos(i), kEmitterOrigin)) << i << ": fire is born at the emitter";
        EXPECT_FLOAT_EQ(p.GetSize(i), 3.0f);
    }
}

TEST(ParticleSys, TrailsWithoutAParentStopEmitting)
{
    // These three kinds take their birth place from the owner's parent, which the orphan below
    // lacks.
    for (int code : {PSYS_RAIL, PSYS_FIRE, PSYS_SMOKE}) {
        SCOPED_TRACE(code);
        EmitterRig rig;
        ParticleSysVexo p;
        p.SetParams(code, 0.125f, Point3Vexo(0, 1, 0));
        p.Update(0.25f, &rig.owner);
        ASSERT_EQ(p.GetNumParticles(), 1);

        HPRXForm orphan;
        p.Update(0.25f, &orphan);
        // The timer would have allowed two births in this update. Setting the interval to 0
        // cancels them and is also what lets IsEmpty become true later.
        EXPECT_EQ(p.GetBirthInterval(), 0.0f);
        EXPECT_EQ(p.GetEmitter(), nullptr);
        EXPECT_EQ(p.GetNumParticles(), 1);
        // The rest of the trail dies of age and the effect ends.
        for (int step = 0; step < 8; ++step)
            p.Update(0.25f, &orphan);
        // Eight more steps cover 2 s, longer than the 1 s of smoke, the longest life here.
        EXPECT_TRUE(p.IsEmpty());
    }
}

// ---------------------------------------------------------------------------
// Births and deaths over fixed steps

TEST(ParticleSys, BirthsAndDeathsOverFixedSteps)
{
    // Interval 0.125 s and steps of 0.25 s: the timer must exceed the interval,
    // so the first step gives one birth and every later step two. Smoke lives
    // 1 s, rail and fire 0.6 s; a particle dies once its age reaches the
    // maximum.
    struct Case {
        // Smoke's first particle reaches 1 s in the fifth step: 7 + 2 births - 1 death = 8, and
        // from then on two arrive and two leave. Rail and fire particles go at 0.75 s, the first
        // step past 0.6, so the fourth step gives 5 + 2 - 1 = 6.
        int code;
        std::vector<int> counts; // after each step
    } cases[] = {
        {PSYS_SMOKE, {1, 3, 5, 7, 8, 8, 8}},
        {PSYS_RAIL, {1, 3, 5, 6, 6, 6}},
        {PSYS_FIRE, {1, 3, 5, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EmitterRig rig;
        ParticleSysVexo p;
        p.SetParams(c.code, 0.125f, Point3Vexo());
        for (size_t step = 0; step < c.counts.size(); ++step) {
            p.Update(0.25f, &rig.owner);
            EXPECT_EQ(p.GetNumParticles(), c.counts[step]) << "step " << step;
            ExpectConsistent(p);
            for (int i = 0; i < p.GetNumParticles(); ++i)
                EXPECT_LT(p.GetLife(i), p.GetMaxLife()) << "step " << step << " particle " << i;
        }
    }
}

TEST(ParticleSys, BirthTimerMustExceedTheInterval)
{
    struct Case {
        // From 0.25 the timer falls to 0.15 and 0.05, which makes two births. A timer of exactly
        // 0.1 gives none and is kept for the next update.
        float dt;
        int births;
        float timerLeft;
    } cases[] = {{0.25f, 2, 0.05f}, {0.1f, 0, 0.1f}};
    for (const Case& c : cases) {
        EmitterRig rig;
        ParticleSysVexo p;
        p.SetParams(PSYS_SMOKE, 0.1f, Point3Vexo());
        p.Update(c.dt, &rig.owner);
        EXPECT_EQ(p.GetNumParticles(), c.births) << c.dt;
        EXPECT_NEAR(p.GetBirthTimer(), c.timerLeft, 1e-6f) << c.dt;
    }
}

TEST(ParticleSys, BirthsPerUpdateAreCapped)
{
    EmitterRig rig;
    ParticleSysVexo p;
    p.SetParams(PSYS_SMOKE, 1e-6f, Point3Vexo());
    p.Update(0.5f, &rig.owner); // half a million births asked for
    EXPECT_EQ(p.GetNumParticles(), ParticleSysVexo::MAX_BIRTHS_PER_UPDATE);
    // Were the remaining time kept, each later update would hit the cap again until it was used
    // up.
    EXPECT_LE(p.GetBirthTimer(), p.GetBirthInterval()) << "the backlog is dropped";

    // An interval too small to change the timer still ends.
    ParticleSysVexo tiny;
    // Subtracting 1e-30 from 1000 leaves the float as it was, so only the cap on births can end
    // the loop. Without a kind, births need no emitter and the owner may be null.
    tiny.SetParams(PSYS_SETBIRTHRATE, 1e-30f, Point3Vexo());
    tiny.Update(1000.0f, nullptr);
    EXPECT_EQ(tiny.GetNumParticles(), ParticleSysVexo::MAX_BIRTHS_PER_UPDATE);
    EXPECT_TRUE(std::isfinite(tiny.GetBirthTimer()));

    // Births stop at the particle cap.
    ParticleSysVexo full;
    // Room is left for two, far fewer than the second of births at 0.01 s asks for.
    full.SetNumParticles(ParticleSysVexo::MAX_PARTICLES - 2, true);
    full.SetParams(PSYS_SETBIRTHRATE, 0.01f, Point3Vexo());
    full.Update(1.0f, nullptr);
    EXPECT_EQ(full.GetNumParticles(), ParticleSysVexo::MAX_PARTICLES);
}

TEST(ParticleSys, NonFiniteFrameTimeChangesNothing)
{
    EmitterRig rig;
    ParticleSysVexo p;
    p.SetParams(PSYS_SMOKE, 0.125f, Point3Vexo());
    p.Update(0.25f, &rig.owner);
    const Point3Vexo pos = p.GetPos(0);
    // The time must be refused before anything is added: a NaN in the timer or in an age would
    // stay there through every later update.
    for (float dt : {kNaN, kInf, -kInf}) {
        p.Update(dt, &rig.owner);
        EXPECT_EQ(p.GetNumParticles(), 1);
        EXPECT_EQ(p.GetPos(0), pos);
        EXPECT_EQ(p.GetLife(0), 0.0f);
        EXPECT_EQ(p.GetBirthTimer(), 0.125f);
    }
}

TEST(ParticleSys, KindsNeverWriteChannelsTheSystemLacks)
{
    // Every kind with all channels lowered to shared values afterwards: its
    // starts, births and updates must leave the missing sequences alone (the
    // sanitizer build checks the writes).
    for (int code = PSYS_EXPLODE; code <= PSYS_FIRE; ++code) {
        // The loop runs over the codes as consecutive integers from PSYS_EXPLODE to PSYS_FIRE.
        SCOPED_TRACE(code);
        EmitterRig rig;
        ParticleSysVexo p;
        p.SetNumParticles(4, true);
        p.SetParams(code, 0.05f, Point3Vexo(1, 2, 3));
        // Lowering has to come after SetParams, which raises the usages its kind needs.
        p.SetPosUsage(PSYSU_SHARED);
        p.SetRotUsage(PSYSU_SHARED);
        p.SetSizeUsage(PSYSU_SHARED);
        // This gives births to the kinds that have none by themselves, so their start code also
        // runs from Update.
        p.SetParams(PSYS_SETBIRTHRATE, 0.05f, Point3Vexo());
        p.InitParticles(-1, -1);
        p.SetNumParticles(6, true);
        // The ranges cover an end past the count, an open end, a negative start and both int
        // extremes, where start and end must be limited before use as indices.
        p.InitParticles(2, 100);
        p.InitParticles(5, -1);
        p.InitParticles(-7, 3);
        p.InitParticles(std::numeric_limits<int>::max(), -1);
        p.InitParticles(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        for (int step = 0; step < 4; ++step)
            p.Update(0.25f, &rig.owner);
        ExpectConsistent(p);
        EXPECT_GT(p.GetNumParticles(), 6);
        // Without own positions each particle sits at the shared value, whatever the kind tried to
        // do.
        EXPECT_EQ(p.GetPos(0), p.GetPosChannel().shared);
    }
}

TEST(ParticleSys, StartsAreRepeatableFromASeed)
{
    // Effects must match on every machine: the same seed gives the same start.
    auto start = [] {
        // Seeding inside the lambda gives both runs the same sequence; seeded once outside, the
        // second run would continue where the first stopped.
        RandomVexo::SRand(548485);
        ParticleSysVexo p;
        p.SetNumParticles(8, true);
        p.SetParams(PSYS_EXPLODE, 5.0f, Point3Vexo());
        return p.GetPosChannel().velocities;
    };
    const std::vector<Point3Vexo> a = start();
    const std::vector<Point3Vexo> b = start();
    EXPECT_EQ(a, b);
    // The first draw of the 15-bit generator after seeding.
    RandomVexo::SRand(548485);
    // This pins the order of draws: particle 0's x must use the very first one, mapped from 0 to
    // 32767 onto -5 up to just below 5. An additional draw ahead of it would change every seeded
    // effect.
    const float first = -5.0f + 10.0f * (float(RandomVexo::Rand()) / 32768.0f);
    EXPECT_FLOAT_EQ(a[0].x, first);
}
