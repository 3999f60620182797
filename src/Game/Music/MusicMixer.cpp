// The software mixer: resamples the voices with linear interpolation into a
// float stereo buffer, ramping gain changes to avoid clicks.
#include "MusicEngine.h"

#include <algorithm>

namespace {

constexpr float kFractionScale = 1.0f / 2147483648.0f; // the fraction's top 31 bits

// Blends the value at the whole part of the 32.32 position with the next one, so data must be
// readable one value past the range played. Halfway between 100 and 200 gives 150.
inline float Interpolate(const int16_t* data, int64_t position)
{
    int64_t i = position >> 32;
    float f = float(uint32_t(position) >> 1) * kFractionScale;
    float s0 = data[i];
    float s1 = data[i + 1];
    return s0 + (s1 - s0) * f;
}

// Frames that can be mixed before the position leaves [start, end).
int64_t FramesToEnd(const MusicVoice& v, int64_t start, int64_t end)
{
    // The frame at the current position counts too: forward from 0 to an end of 10 by steps of 4
    // gives 3 (0, 4, 8). start is not checked going forward, so a voice may begin before its loop
    // and play into it.
    if (v.direction == 1) {
        if (v.position >= end)
            return 0;
        return (end - v.position - 1) / v.step + 1;
    }
    if (v.position < start)
        return 0;
    return (v.position - start) / v.step + 1;
}

} // namespace

void MusicEngine::Mix(float* mix, int frames)
{
    for (int i = 0; i < kMusicMaxChannels; ++i) {
        MusicVoice& v = voices[size_t(i)];
        if (v.sample)
            MixVoice(v, mix, frames);
    }
}

void MusicEngine::MixVoice(MusicVoice& v, float* mix, int frames)
{
    const MusicSample& s = *v.sample;
    // A step of 0 would divide by zero in FramesToEnd. Clearing sample also makes Mix skip the
    // voice from now on.
    if (s.length <= 0 || v.step <= 0) {
        v.sample = nullptr;
        return;
    }
    // A new ramp starts from the gain in use, so a change in mid-ramp does not jump. Since
    // rampGainA starts at -1, a fresh voice ramps up as well.
    if (v.gainA != v.rampGainA || v.gainB != v.rampGainB) {
        v.rampGainA = v.gainA;
        v.rampGainB = v.gainB;
        v.incrementA = (v.gainA / 255.0f - v.currentA) / float(rampLength);
        v.incrementB = (v.gainB / 255.0f - v.currentB) / float(rampLength);
        v.rampLeft = rampLength;
    }

    const int16_t* data = s.data.data();
    const int64_t loopStart = int64_t(s.loopStart) << 32;
    const int64_t loopEnd = int64_t(s.loopStart + s.loopLength) << 32;
    float* out = mix;
    int left = frames;
    while (left > 0) {
        int64_t toEnd = FramesToEnd(v, loopStart, loopEnd);
        // Each pass is cut at the nearest limit, so the inner loops need no test for the end of
        // the range or of the ramp.
        int n = int(std::min<int64_t>(left, toEnd));
        if (v.rampLeft > 0)
            n = std::min(n, v.rampLeft);
        const int64_t step = v.direction == 1 ? v.step : -v.step;
        int64_t position = v.position;
        if (v.rampLeft > 0) {
            float a = v.currentA, b = v.currentB;
            for (int k = 0; k < n; ++k) {
                float x = Interpolate(data, position);
                out[0] += x * a;
                out[1] += x * b;
                out += 2;
                a += v.incrementA;
                b += v.incrementB;
                position += step;
            }
            v.currentA = a;
            v.currentB = b;
            v.rampLeft -= n;
            // Sets the exact target, since repeated float additions may miss it slightly.
            if (v.rampLeft == 0) {
                v.currentA = v.gainA / 255.0f;
                v.currentB = v.gainB / 255.0f;
            }
        } else {
            const float a = v.currentA, b = v.currentB;
            int k = 0;
            for (; k + 1 < n; k += 2) {
                float x0 = Interpolate(data, position);
                float x1 = Interpolate(data, position + step);
                out[0] += x0 * a;
                out[1] += x0 * b;
                out[2] += x1 * a;
                out[3] += x1 * b;
                out += 4;
                position += 2 * step;
            }
            if (k < n) {
                float x = Interpolate(data, position);
                out[0] += x * a;
                out[1] += x * b;
                out += 2;
                position += step;
            }
        }
        v.position = position;
        left -= n;
        // Cut short by the block or the ramp, the voice is still within its range.
        if (n < toEnd)
            continue;

        // The position has left the loop (or the sample).
        const int64_t length = loopEnd - loopStart;
        if (s.loopMode == MusicLoop_Forward) {
            // Keeps the overshoot: a loop at 10 of length 4, left at position 15, goes on at 11.
            v.position = loopStart + (v.position - loopStart) % length;
        } else if (s.loopMode == MusicLoop_PingPong) {
            // Phase over a forward and a backward pass of the loop.
            int64_t phase =
                v.direction == 1 ? v.position - loopStart : 2 * length - 1 - (v.position - loopStart);
            // With loopStart 0 and length 4, a forward position of 5 has phase 5 and becomes 2
            // going backward; a backward position of -1 has phase 8, which wraps to 0 and goes
            // forward again.
            phase %= 2 * length;
            if (phase < 0)
                phase += 2 * length;
            if (phase < length) {
                v.direction = 1;
                v.position = loopStart + phase;
            } else {
                v.direction = 2;
                v.position = loopStart + (2 * length - 1 - phase);
            }
        } else {
            v.sample = nullptr;
            return;
        }
    }
}
