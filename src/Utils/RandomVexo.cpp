#include <Utils/RandomVexo.h>

#include <cmath>
#include <utility>

namespace {

// Constant-initialised, so it is valid before any load-time initialiser runs.
unsigned int generatorState = 1;

} // namespace

RandomVexo::RandomVexo(unsigned int aSeed) : seed(aSeed)
{
    SRand(aSeed);
}

void RandomVexo::SRand(unsigned int aSeed)
{
    generatorState = aSeed;
}

int RandomVexo::Rand()
{
    generatorState = generatorState * 214013u + 2531011u;
    return static_cast<int>((generatorState >> 16) & 0x7FFF);
}

float RandomVexo::Uniform()
{
    return static_cast<float>(Rand()) / (nRandMax + 1);
}

// The load order below is part of the generator's contract: randGen seeds
// with 13, then the noise tables draw from seed 548485, and the generator is
// left seeded with 1. Both live in this file so that the order is fixed.
RandomVexo randGen(13);

namespace {

constexpr int latticeSize = NoiseTables::size;
constexpr int latticeMask = latticeSize - 1;

float DrawComponent()
{
    return static_cast<float>((RandomVexo::Rand() % (latticeSize + latticeSize)) - latticeSize) / latticeSize;
}

// Draws a gradient of n components inside the unit ball and scales it to unit
// length. A zero draw (possible, though not with the fixed seed) is kept as it
// is rather than divided by zero.
void DrawGradient(float* g, int n)
{
    float lengthSq;
    do {
        lengthSq = 0;
        for (int c = 0; c < n; ++c) {
            g[c] = DrawComponent();
            lengthSq += g[c] * g[c];
        }
    } while (lengthSq > 1);
    float length = std::sqrt(lengthSq);
    if (length == 0)
        return;
    for (int c = 0; c < n; ++c)
        g[c] = g[c] / length;
}

struct NoiseTableBuilder {
    NoiseTables tables;

    NoiseTableBuilder()
    {
        RandomVexo::SRand(548485);
        int i;
        for (i = 0; i < latticeSize; ++i) {
            tables.p[i] = i;
            tables.g1[i] = DrawComponent();
            DrawGradient(tables.g2[i], 2);
            DrawGradient(tables.g3[i], 3);
            DrawGradient(tables.g4[i], 4);
        }
        for (i = latticeSize - 1; i > 0; --i)
            std::swap(tables.p[i], tables.p[RandomVexo::Rand() % latticeSize]);
        for (i = 0; i < latticeSize + 2; ++i) {
            int to = latticeSize + i;
            tables.p[to] = tables.p[i];
            tables.g1[to] = tables.g1[i];
            for (int c = 0; c < 2; ++c)
                tables.g2[to][c] = tables.g2[i][c];
            for (int c = 0; c < 3; ++c)
                tables.g3[to][c] = tables.g3[i][c];
            for (int c = 0; c < 4; ++c)
                tables.g4[to][c] = tables.g4[i][c];
        }
        RandomVexo::SRand(1);
    }
};

NoiseTableBuilder noiseTables;

// Splits a lattice coordinate into its cell (masked into the table) and its
// fraction. Values far beyond the int range are first reduced modulo the
// lattice size, which fmod does exactly, so they cannot overflow the
// conversion; non-finite values are taken as 0.
void SplitCoordinate(float v, int& cell0, int& cell1, float& frac0, float& frac1)
{
    float t = v + 10000.0f;
    if (!std::isfinite(t))
        t = 0;
    if (std::fabs(t) >= 1073741824.0f)
        t = std::fmod(t, static_cast<float>(latticeSize));
    int whole = static_cast<int>(t);
    cell0 = whole & latticeMask;
    cell1 = (cell0 + 1) & latticeMask;
    frac0 = t - static_cast<float>(whole);
    frac1 = frac0 - 1.0f;
}

inline float SCurve(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

inline float Lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

inline float Dot3(const float* g, float rx, float ry, float rz)
{
    return rx * g[0] + ry * g[1] + rz * g[2];
}

} // namespace

const NoiseTables& GetNoiseTables()
{
    return noiseTables.tables;
}

float Noise3(float x, float y, float z)
{
    const NoiseTables& t = noiseTables.tables;
    int bx0, bx1, by0, by1, bz0, bz1;
    float rx0, rx1, ry0, ry1, rz0, rz1;
    SplitCoordinate(x, bx0, bx1, rx0, rx1);
    SplitCoordinate(y, by0, by1, ry0, ry1);
    SplitCoordinate(z, bz0, bz1, rz0, rz1);

    int i = t.p[bx0];
    int j = t.p[bx1];
    int b00 = t.p[i + by0];
    int b10 = t.p[j + by0];
    int b01 = t.p[i + by1];
    int b11 = t.p[j + by1];

    float sx = SCurve(rx0);
    float sy = SCurve(ry0);
    float sz = SCurve(rz0);

    float u = Dot3(t.g3[b00 + bz0], rx0, ry0, rz0);
    float v = Dot3(t.g3[b10 + bz0], rx1, ry0, rz0);
    float a = Lerp(sx, u, v);
    u = Dot3(t.g3[b01 + bz0], rx0, ry1, rz0);
    v = Dot3(t.g3[b11 + bz0], rx1, ry1, rz0);
    float b = Lerp(sx, u, v);
    float c = Lerp(sy, a, b);

    u = Dot3(t.g3[b00 + bz1], rx0, ry0, rz1);
    v = Dot3(t.g3[b10 + bz1], rx1, ry0, rz1);
    a = Lerp(sx, u, v);
    u = Dot3(t.g3[b01 + bz1], rx0, ry1, rz1);
    v = Dot3(t.g3[b11 + bz1], rx1, ry1, rz1);
    b = Lerp(sx, u, v);
    float d = Lerp(sy, a, b);

    return Lerp(sz, c, d);
}

Point3Vexo NoiseDeformer(Point3Vexo p, float frequency, float amplitude, float t)
{
    float a = p.x * frequency + 0.5f;
    float b = p.y * frequency + 0.5f;
    float c = p.z * frequency + 0.5f;
    return Point3Vexo(p.x + Noise3(b, c, t) * amplitude, p.y + Noise3(a, c, t) * amplitude,
                      p.z + Noise3(a, b, t) * amplitude);
}

float NoiseDeformerZ(Point3Vexo p, float frequency, float amplitude, float t)
{
    return p.z + Noise3(p.x * frequency + 0.5f, p.y * frequency + 0.5f, t) * amplitude;
}
