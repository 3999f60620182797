#include <Utils/RandomVexo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Taken when the test program starts, after the library has loaded and
// before any test draws a number.
const int firstDrawAfterLoad = RandomVexo::Rand();

} // namespace

TEST(RandomVexo, GeneratorProducesTheFixed15BitSequences)
{
    // The sequences every machine must agree on (particles, noise tables).
    struct Case {
        unsigned int seed;
        int first[5];
    } cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {13, {81, 16376, 24096, 20348, 11872}},
    };
    for (const Case& c : cases) {
        RandomVexo::SRand(c.seed);
        for (int expected : c.first)
            EXPECT_EQ(RandomVexo::Rand(), expected) << "seed " << c.seed;
    }
    RandomVexo generator(13);
    EXPECT_EQ(generator.GetSeed(), 13u);
    EXPECT_EQ(RandomVexo::Rand(), 81); // constructing seeds the process generator
    EXPECT_EQ(randGen.GetSeed(), 13u);
}

TEST(RandomVexo, LoadingLeavesTheGeneratorSeededWithOne)
{
    EXPECT_EQ(firstDrawAfterLoad, 41);
}

TEST(RandomVexo, ValuesStayInRangeAndUniformIsBelowOne)
{
    RandomVexo::SRand(12345);
    int maxSeen = 0;
    for (int i = 0; i < 100000; ++i) {
        int r = RandomVexo::Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RandomVexo::nRandMax);
        maxSeen = std::max(maxSeen, r);
        float u = RandomVexo::Uniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    EXPECT_GT(maxSeen, 32000); // all 15 bits are in use
    float v = RandomVexo::Uniform(-2, 3);
    EXPECT_TRUE(v >= -2 && v < 3);
}

TEST(Noise, TablesBuiltFromTheFixedSeed)
{
    const NoiseTables& t = GetNoiseTables();
    // First entries and an extended entry of the permutation and gradients
    // drawn from seed 548485.
    const int p0[8] = {213, 211, 455, 62, 102, 39, 388, 308};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.p[i], p0[i]) << i;
    EXPECT_EQ(t.p[511], 65);
    EXPECT_FLOAT_EQ(t.g1[0], -0.642578125f);
    EXPECT_FLOAT_EQ(t.g1[3], -0.525390625f);
    EXPECT_NEAR(t.g3[0][0], -0.41370568f, 1e-6f);
    EXPECT_NEAR(t.g3[0][1], 0.87887714f, 1e-6f);
    EXPECT_NEAR(t.g3[0][2], -0.23753436f, 1e-6f);
    EXPECT_NEAR(t.g2[5][0], -0.52231208f, 1e-6f);
    EXPECT_NEAR(t.g4[7][3], -0.40987959f, 1e-6f);

    // The first 512 entries are a permutation; the next 514 repeat the start.
    std::set<int> seen(t.p, t.p + NoiseTables::size);
    EXPECT_EQ(seen.size(), 512u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 511);
    for (int i = 0; i < NoiseTables::size + 2; ++i) {
        ASSERT_EQ(t.p[NoiseTables::size + i], t.p[i]);
        ASSERT_EQ(t.g3[NoiseTables::size + i][2], t.g3[i][2]);
        ASSERT_EQ(t.g4[NoiseTables::size + i][0], t.g4[i][0]);
    }
    // Gradients are unit length.
    for (int i = 0; i < NoiseTables::size; ++i) {
        const float* g = t.g3[i];
        ASSERT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1, 1e-5f) << i;
        const float* g4 = t.g4[i];
        ASSERT_NEAR(g4[0] * g4[0] + g4[1] * g4[1] + g4[2] * g4[2] + g4[3] * g4[3], 1, 1e-5f) << i;
    }
}

TEST(Noise, ValuesAtFixedPoints)
{
    // Reference values worked out independently from the table construction.
    struct Case {
        float x, y, z, value;
    } cases[] = {
        {0.25f, 0.5f, 0.75f, 0.08454172f},      {10.5f, 3.25f, -7.125f, -0.04919141f},
        {0.5f, 0.5f, 0.5f, 0.21467967f},        {-3.375f, 7.625f, 250.0625f, 0.28487961f},
        {511.875f, 0.125f, 1.0f, -0.08180457f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Noise3(c.x, c.y, c.z), c.value, 1e-5f) << c.x << "," << c.y << "," << c.z;

    // Gradient noise vanishes at lattice points.
    EXPECT_NEAR(Noise3(3, -7, 12), 0, 1e-6f);
    // Out-of-range input gives a finite value instead of an overflowing
    // conversion.
    EXPECT_TRUE(std::isfinite(Noise3(1e30f, -1e30f, std::nanf(""))));
    EXPECT_TRUE(std::isfinite(Noise3(INFINITY, 0, 0)));
}

TEST(Noise, Deformers)
{
    Point3Vexo p(1.5f, -2.25f, 0.75f);
    // Zero amplitude leaves the point as it is.
    EXPECT_EQ(NoiseDeformer(p, 0.3f, 0, 1.5f), p);
    EXPECT_EQ(NoiseDeformerZ(p, 0.3f, 0, 1.5f), p.z);

    float f = 0.5f, amp = 2, t = 0.25f;
    float a = p.x * f + 0.5f, b = p.y * f + 0.5f, c = p.z * f + 0.5f;
    Point3Vexo d = NoiseDeformer(p, f, amp, t);
    EXPECT_FLOAT_EQ(d.x, p.x + Noise3(b, c, t) * amp);
    EXPECT_FLOAT_EQ(d.y, p.y + Noise3(a, c, t) * amp);
    EXPECT_FLOAT_EQ(d.z, p.z + Noise3(a, b, t) * amp);
    EXPECT_FLOAT_EQ(NoiseDeformerZ(p, f, amp, t), p.z + Noise3(a, b, t) * amp);
    EXPECT_NE(d, p);
}
