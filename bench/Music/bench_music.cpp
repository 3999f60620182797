// Offline rendering speed of a 32-channel module, reported as a multiple of
// real time ("realtime" counter: seconds of music made per second), for the
// whole replay and for the mixer alone.
#include "Game/Music/Music.h"
#include "XmBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 32000;
constexpr int kBlock = 640; // the player's 20 ms block

// Every channel plays a looped note with vibrato and a volume slide, and
// notes change every few rows, so all 32 voices are busy.
xmb::Module BusyModule()
{
    xmb::Module m;
    m.channels = 32;
    m.patterns.emplace_back(64, 32);
    xmb::Instrument ins;
    xmb::Sample s;
    for (int i = 0; i < 2000; ++i)
        s.data.push_back(int16_t(9000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31)));
    s.loop = xmb::LoopPingPong;
    s.loopStart = 500;
    s.loopLength = 1400;
    ins.samples.push_back(s);
    ins.volume = {{{0, 64}, {20, 40}, {60, 48}}, 1, 0, 0, 1 | 2};
    ins.vibDepth = 4;
    ins.vibRate = 12;
    m.instruments.push_back(ins);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 32; ++c) {
            xmb::Cell& cell = m.patterns[0].At(r, c);
            if ((r + c) % 8 == 0)
                cell = {uint8_t(30 + (c * 7 + r) % 48), 1, 0, 4, 0x34};
            else
                cell = {0, 0, 0, 10, 0x01};
        }
    return m;
}

struct Loaded {
    MusicModule* module;
    Loaded()
    {
        std::vector<uint8_t> bytes = xmb::Write(BusyModule());
        module = MusicLoadModuleMemory(bytes.data(), bytes.size());
    }
    ~Loaded() { MusicFreeModule(module); }
};

void BM_RenderWholeEngine(benchmark::State& state)
{
    Loaded song;
    MusicRenderer renderer(kRate);
    renderer.Start(song.module);
    std::vector<int16_t> out(size_t(kBlock) * 2);
    for (auto _ : state) {
        renderer.Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderWholeEngine);

void BM_MixerAlone(benchmark::State& state)
{
    Loaded song;
    MusicRenderer renderer(kRate);
    renderer.Start(song.module);
    // Play 8 rows, so that every channel has started its voice, then mix
    // without advancing the song.
    const int warmUpFrames = kBlock * 6 * 8;
    std::vector<float> warmUp(size_t(warmUpFrames) * 2);
    renderer.RenderFloat(warmUp.data(), warmUpFrames);
    std::vector<float> mix(size_t(kBlock) * 2);
    for (auto _ : state) {
        renderer.MixVoices(mix.data(), kBlock);
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixerAlone);

} // namespace

BENCHMARK_MAIN();
