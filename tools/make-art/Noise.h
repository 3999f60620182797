// Deterministic hashing and value noise shared by the content generators:
// the same inputs give the same numbers on every machine and every build.
#pragma once

namespace art {

unsigned Hash(unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0);
// A hash to 0..1.
float Hash01(unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0);

// Smoothly interpolated value noise on the integer lattice, 0..1.
float Noise2(float x, float y, unsigned seed);
float Noise3(float x, float y, float z, unsigned seed);
// Value noise whose lattice repeats every `period` cells on both axes.
float TileNoise2(float x, float y, int period, unsigned seed);

// Sums of octaves (each twice the frequency and half the weight of the
// previous), normalised to 0..1.
float Fbm3(float x, float y, float z, int octaves, unsigned seed);
// Repeats across the edges of a picture of `size` pixels; `cells` lattice
// cells across the picture for the first octave.
float TileFbm(float px, float py, int size, int cells, int octaves, unsigned seed);

} // namespace art
