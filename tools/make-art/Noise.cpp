/*
 * Turns lattice coordinates and a seed into repeatable values from 0 to 1 and blends them into
 * smooth noise. The noise functions hash the corners of the cell around a point and interpolate
 * between them, while the Fbm functions add octaves of that noise and divide by the total weight,
 * which keeps the result in the same range. No state is kept, so equal arguments give equal
 * values.
 */
#include "Noise.h"

#include <cmath>

namespace art {

namespace {

float Smooth(float t)
{
    // The slope is 0 at both ends, so neighbouring cells join without a visible crease.
    return t * t * (3.0f - 2.0f * t);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

unsigned Cell(float v)
{
    // Rounding down keeps cells equally wide across zero (-0.3 belongs to cell -1), and the step
    // through int is needed because converting a negative float straight to unsigned is undefined.
    return static_cast<unsigned>(static_cast<int>(std::floor(v)));
}

} // namespace

namespace {

unsigned HashStep(unsigned h, unsigned v)
{
    h ^= v * 0x9E3779B1u + 0x6A09E667u + (h << 6) + (h >> 2);
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace

unsigned Hash(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return HashStep(HashStep(HashStep(HashStep(0x2545F491u, a), b), c), d);
}

float Hash01(unsigned a, unsigned b, unsigned c, unsigned d)
{
    // A float holds 24 bits exactly, so both 0 and 1 can occur.
    return static_cast<float>(Hash(a, b, c, d) & 0xFFFFFFu) / static_cast<float>(0xFFFFFF);
}

float Noise2(float x, float y, unsigned seed)
{
    // For cell -1 the unsigned ix + 1 wraps to 0, so the noise stays continuous across the axes.
    const unsigned ix = Cell(x), iy = Cell(y);
    const float tx = Smooth(x - std::floor(x)), ty = Smooth(y - std::floor(y));
    const float a = Lerp(Hash01(ix, iy, seed), Hash01(ix + 1, iy, seed), tx);
    const float b = Lerp(Hash01(ix, iy + 1, seed), Hash01(ix + 1, iy + 1, seed), tx);
    return Lerp(a, b, ty);
}

float Noise3(float x, float y, float z, unsigned seed)
{
    const unsigned ix = Cell(x), iy = Cell(y), iz = Cell(z);
    const float tx = Smooth(x - std::floor(x)), ty = Smooth(y - std::floor(y)),
                tz = Smooth(z - std::floor(z));
    auto at = [&](unsigned dx, unsigned dy, unsigned dz) { return Hash01(ix + dx, iy + dy, iz + dz, seed); };
    const float x00 = Lerp(at(0, 0, 0), at(1, 0, 0), tx);
    const float x10 = Lerp(at(0, 1, 0), at(1, 1, 0), tx);
    const float x01 = Lerp(at(0, 0, 1), at(1, 0, 1), tx);
    const float x11 = Lerp(at(0, 1, 1), at(1, 1, 1), tx);
    return Lerp(Lerp(x00, x10, ty), Lerp(x01, x11, ty), tz);
}

float TileNoise2(float x, float y, int period, unsigned seed)
{
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float tx = Smooth(x - std::floor(x)), ty = Smooth(y - std::floor(y));
    auto at = [&](int cx, int cy) {
        // The remainder of a negative number is negative in C++, so the period is added and
        // reduced again: with period 8, -1 becomes 7 and 8 becomes 0.
        const unsigned wx = static_cast<unsigned>(((cx % period) + period) % period);
        const unsigned wy = static_cast<unsigned>(((cy % period) + period) % period);
        return Hash01(wx, wy, seed);
    };
    const float a = Lerp(at(ix, iy), at(ix + 1, iy), tx);
    const float b = Lerp(at(ix, iy + 1), at(ix + 1, iy + 1), tx);
    return Lerp(a, b, ty);
}

float Fbm3(float x, float y, float z, int octaves, unsigned seed)
{
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f, scale = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed; with a shared one the octaves would repeat the same
        // lattice values at smaller scales.
        sum += amplitude * Noise3(x * scale, y * scale, z * scale, seed + static_cast<unsigned>(o) * 101u);
        weight += amplitude;
        amplitude *= 0.5f;
        scale *= 2.0f;
    }
    // At least one octave is required, as none would divide 0 by 0.
    return sum / weight;
}

float TileFbm(float px, float py, int size, int cells, int octaves, unsigned seed)
{
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        // The period doubles together with the scale, so each octave still repeats after size
        // pixels: with size 256 and 8 cells, the fifth octave has 128 cells of 2 pixels.
        const int period = cells << o;
        const float scale = static_cast<float>(period) / static_cast<float>(size);
        sum += amplitude * TileNoise2(px * scale, py * scale, period, seed + static_cast<unsigned>(o) * 101u);
        weight += amplitude;
        amplitude *= 0.5f;
    }
    return sum / weight;
}

} // namespace art
