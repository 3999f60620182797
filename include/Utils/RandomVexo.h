#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Point.h>

// The process's one pseudo-random generator: a 15-bit linear congruential
// generator (s = s·214013 + 2531011, result (s >> 16) & 0x7FFF), so that every
// seeded sequence (the noise tables, particle effects) is the same on every
// machine. Not thread-safe: used from the main thread only.
class UTILS_API RandomVexo {
public:
    // The largest value Rand returns.
    static constexpr int nRandMax = 32767;

    // Stores the seed and seeds the generator with it.
    explicit RandomVexo(unsigned int seed);

    unsigned int GetSeed() const { return seed; }

    // Seeds the process generator.
    static void SRand(unsigned int seed);
    // The next value, 0 to nRandMax.
    static int Rand();
    // Uniform in [0, 1): Rand() / (nRandMax + 1).
    static float Uniform();
    // Uniform in [a, b).
    static float Uniform(float a, float b) { return a + (b - a) * Uniform(); }

private:
    unsigned int seed;
};

// Constructed with seed 13 when the library loads. After loading, the noise
// tables have been built and the generator has been seeded with 1.
UTILS_API extern RandomVexo randGen;

// Three-dimensional gradient noise (about −1 to 1, 0 at integer lattice points)
// over the fixed tables built at load time.
UTILS_API float Noise3(float x, float y, float z);

// Moves each coordinate of p by noise of the other two coordinates (scaled by
// frequency, offset by 0.5) and the time t, times the amplitude.
UTILS_API Point3Vexo NoiseDeformer(Point3Vexo p, float frequency, float amplitude, float t);
// p.z moved by noise of (p.x, p.y) scaled by frequency and offset by 0.5, and t.
UTILS_API float NoiseDeformerZ(Point3Vexo p, float frequency, float amplitude, float t);

// Read-only view of the noise tables (lattice of 512, each table extended by
// 514 copied entries so lookups never leave it).
struct NoiseTables {
    static constexpr int size = 512;
    static constexpr int extended = size + size + 2;
    int p[extended];
    float g1[extended];
    float g2[extended][2];
    float g3[extended][3];
    float g4[extended][4];
};
UTILS_API const NoiseTables& GetNoiseTables();
