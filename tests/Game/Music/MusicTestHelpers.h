#pragma once

#include "Game/Music/Music.h"
#include "XmBuilder.h"

#include <memory>
#include <vector>

namespace musictest {

constexpr int kRate = 32000;
constexpr int kSamplesPerTick = 640; // 125 BPM at 32000 Hz
constexpr int kC4 = 49;              // the note that plays a sample at 8363 Hz
constexpr int16_t kDcLevel = 16384;

struct ModuleDeleter {
    void operator()(MusicModule* m) const { MusicFreeModule(m); }
};
using ModulePtr = std::unique_ptr<MusicModule, ModuleDeleter>;

// A looped sine of the given period in samples (32: C-4 sounds at 261 Hz).
xmb::Sample SineSample(int period = 32, int cycles = 8);
// A looped constant, so that the output shows the gains directly.
xmb::Sample DcSample(int length = 64);
// An instrument playing one sample over all notes.
xmb::Instrument InstrumentOf(const xmb::Sample& sample);
// A module of the given channels and rows, one pattern, instrument 1 = sample.
xmb::Module OnePattern(const xmb::Sample& sample, int rows = 16, int channels = 1);

ModulePtr Load(const xmb::Module& m);
ModulePtr LoadBytes(const std::vector<uint8_t>& bytes);

// Renders frames of stereo floats from the start of the module.
std::vector<float> Render(MusicModule* m, int frames, int rate = kRate);

// Frequency of the tone in one channel between two frames, from the count of
// rising zero crossings.
double ToneFrequency(const std::vector<float>& out, int channel, int from, int to, int rate = kRate);
// Root mean square of one channel between two frames.
double Rms(const std::vector<float>& out, int channel, int from, int to);
// The output value of one channel at the last frame of a tick (the gain ramp
// has settled by then).
double LevelAtTickEnd(const std::vector<float>& out, int channel, int tick);

} // namespace musictest
