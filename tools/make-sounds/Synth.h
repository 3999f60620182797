// Building blocks of the synthesized sounds: a buffer of float samples in
// -1..1 at one rate, noise, oscillators, envelopes and simple filters.
#pragma once

#include <cstdint>
#include <vector>

namespace synth {

constexpr int kRate = 22050;

using Buffer = std::vector<float>;

Buffer Silence(float seconds);
float TimeOf(std::size_t sample); // seconds

// Noise from a fixed seed, so every run gives the same sound.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 1u) {}
    float Next(); // -1..1

private:
    uint32_t state;
};

// An oscillator that follows a changing frequency without clicks.
class Oscillator {
public:
    // 0..1 of the period.
    float Advance(float frequency);
    float Sine(float frequency);
    float Saw(float frequency);
    float Square(float frequency, float duty = 0.5f);
    float Triangle(float frequency);

private:
    double phase = 0.0;
};

// One-pole filters; the cutoff may change every sample.
class LowPass {
public:
    float Step(float in, float cutoff);

private:
    float out = 0.0f;
};

class HighPass {
public:
    float Step(float in, float cutoff);

private:
    LowPass low;
};

// A resonant band around `centre` (state-variable filter), `q` above 0.5.
class BandPass {
public:
    float Step(float in, float centre, float q);

private:
    float low = 0.0f, band = 0.0f;
};

// Rises linearly over `attack` seconds, then falls exponentially with the
// given time constant.
float AttackDecay(float t, float attack, float decay);
// 1 inside [start, start + length], with `ramp`-second linear edges.
float Gate(float t, float start, float length, float ramp);

// The last `fade` seconds of the buffer are blended into its start and cut
// off, so that the buffer repeats without a click.
void MakeLoop(Buffer& buffer, float fade);
// Scales the buffer so that its peak is `peak` (of full scale).
void Normalize(Buffer& buffer, float peak);
std::vector<int16_t> ToPcm(const Buffer& buffer);

} // namespace synth
