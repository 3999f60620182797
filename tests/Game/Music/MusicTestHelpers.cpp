/*
 * Builds small music modules in memory and measures what the game's renderer makes of them. A
 * sample is wrapped into a one-pattern module, written out as file bytes, read back by the real
 * loader and rendered to interleaved stereo floats. The measuring functions then read one channel
 * of that buffer, where frame f of channel c sits at f * 2 + c.
 */
#include "MusicTestHelpers.h"

#include <algorithm>
#include <cmath>

namespace musictest {

xmb::Sample SineSample(int period, int cycles)
{
    xmb::Sample s;
    // Only whole cycles are written, so the end of the loop leads smoothly into its start; the
    // defaults give 32 * 8 = 256 values.
    for (int i = 0; i < period * cycles; ++i)
        s.data.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * i / period))));
    s.loop = xmb::LoopForward;
    s.loopStart = 0;
    s.loopLength = int(s.data.size());
    return s;
}

xmb::Sample DcSample(int length)
{
    xmb::Sample s;
    s.data.assign(size_t(length), kDcLevel);
    s.loop = xmb::LoopForward;
    s.loopStart = 0;
    s.loopLength = length;
    return s;
}

xmb::Instrument InstrumentOf(const xmb::Sample& sample)
{
    xmb::Instrument ins;
    ins.name = "test";
    ins.samples.push_back(sample);
    return ins;
}

xmb::Module OnePattern(const xmb::Sample& sample, int rows, int channels)
{
    xmb::Module m;
    m.channels = channels;
    m.patterns.emplace_back(rows, channels);
    m.instruments.push_back(InstrumentOf(sample));
    return m;
}

ModulePtr LoadBytes(const std::vector<uint8_t>& bytes)
{
    return ModulePtr(MusicLoadModuleMemory(bytes.data(), bytes.size()));
}

ModulePtr Load(const xmb::Module& m)
{
    return LoadBytes(xmb::Write(m));
}

std::vector<float> Render(MusicModule* m, int frames, int rate)
{
    std::vector<float> out(size_t(frames) * 2);
    MusicRenderer renderer(rate);
    // When Start refuses the module the buffer keeps its zeros, so a failed start reads as
    // silence.
    if (renderer.Start(m))
        renderer.RenderFloat(out.data(), frames);
    return out;
}

double ToneFrequency(const std::vector<float>& out, int channel, int from, int to, int rate)
{
    // Crossing times are interpolated between frames, so a few cycles suffice.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = std::max(from, 0) + 1; i < to; ++i) {
        double a = out[size_t(i - 1) * 2 + channel], b = out[size_t(i) * 2 + channel];
        if (a < 0.0 && b >= 0.0) {
            // With a = -1 and b = 3 the fraction is 0.25, a quarter of the way from frame i - 1 to
            // frame i.
            double t = (i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2 || last <= first)
        return 0.0;
    // N crossings enclose N - 1 periods.
    return double(crossings - 1) * rate / (last - first);
}

double Rms(const std::vector<float>& out, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i) {
        double v = out[size_t(i) * 2 + channel];
        sum += v * v;
    }
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

double LevelAtTickEnd(const std::vector<float>& out, int channel, int tick)
{
    // Tick 0 is read at frame 639, tick 1 at frame 1279.
    return out[(size_t(tick + 1) * kSamplesPerTick - 1) * 2 + channel];
}

} // namespace musictest
