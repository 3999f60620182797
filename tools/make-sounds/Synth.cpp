/*
 * Makes and finishes sound one sample at a time at kRate. Oscillators, filters and noise keep
 * state between calls, so each voice needs its own object, stepped once per sample, while the
 * envelopes depend only on the time passed in. The finished buffer may be looped and normalised
 * before ToPcm, which clips whatever lies beyond -1 to 1.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {

constexpr float kTwoPi = 6.2831853f;

// The one-pole coefficient for a cutoff in Hz.
float Coefficient(float cutoff)
{
    const float c = std::clamp(cutoff, 1.0f, kRate * 0.45f);
    // A cutoff at a tenth of kRate gives 1 - exp(-0.628), about 0.47.
    return 1.0f - std::exp(-kTwoPi * c / kRate);
}

} // namespace

Buffer Silence(float seconds)
{
    return Buffer(static_cast<std::size_t>(seconds * kRate), 0.0f);
}

float TimeOf(std::size_t sample)
{
    return static_cast<float>(sample) / kRate;
}

float Noise::Next()
{
    // The state must not start at 0, as the shifts would keep it there and each sample would be
    // -1.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state & 0xFFFFFFu) / static_cast<float>(0x7FFFFF) - 1.0f;
}

float Oscillator::Advance(float frequency)
{
    phase += static_cast<double>(frequency) / kRate;
    // The phase accumulates, so the frequency may change between samples without a jump; floor
    // keeps it in 0 to 1.
    phase -= std::floor(phase);
    return static_cast<float>(phase);
}

float Oscillator::Sine(float frequency)
{
    return std::sin(kTwoPi * Advance(frequency));
}

float Oscillator::Saw(float frequency)
{
    return 2.0f * Advance(frequency) - 1.0f;
}

float Oscillator::Square(float frequency, float duty)
{
    return Advance(frequency) < duty ? 1.0f : -1.0f;
}

float Oscillator::Triangle(float frequency)
{
    const float p = Advance(frequency);
    return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
}

float LowPass::Step(float in, float cutoff)
{
    out += (in - out) * Coefficient(cutoff);
    return out;
}

float HighPass::Step(float in, float cutoff)
{
    return in - low.Step(in, cutoff);
}

float BandPass::Step(float in, float centre, float q)
{
    const float f = 2.0f * std::sin(3.14159265f * std::clamp(centre, 10.0f, kRate * 0.2f) / kRate);
    const float damping = 1.0f / std::max(q, 0.5f);
    const float high = in - low - damping * band;
    // band moves first, as low takes in its new value.
    band += f * high;
    low += f * band;
    return band;
}

float AttackDecay(float t, float attack, float decay)
{
    if (t < 0.0f)
        return 0.0f;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

float Gate(float t, float start, float length, float ramp)
{
    const float in = std::clamp((t - start) / ramp, 0.0f, 1.0f);
    const float out = std::clamp((start + length - t) / ramp, 0.0f, 1.0f);
    // A length shorter than two ramps never reaches 1: length and ramp of 0.1 peak at 0.5.
    return std::min(in, out);
}

void MakeLoop(Buffer& buffer, float fade)
{
    const std::size_t n = std::min(buffer.size() / 2, static_cast<std::size_t>(fade * kRate));
    const std::size_t keep = buffer.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        // Sample 0 becomes buffer[keep], which followed the last sample kept, so the wrap is
        // continuous.
        buffer[i] = buffer[i] * t + buffer[keep + i] * (1.0f - t);
    }
    buffer.resize(keep);
}

void Normalize(Buffer& buffer, float peak)
{
    float most = 0.0f;
    for (float s : buffer)
        most = std::max(most, std::fabs(s));
    // Silence has no peak to scale by.
    if (most <= 0.0f)
        return;
    for (float& s : buffer)
        s *= peak / most;
}

std::vector<int16_t> ToPcm(const Buffer& buffer)
{
    std::vector<int16_t> pcm(buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(buffer[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

} // namespace synth
