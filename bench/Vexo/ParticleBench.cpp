// One frame's ParticleSysVexo::Update of 10,000 particles, and how many times
// slower it is than a plain loop doing the same arithmetic on raw arrays
// (counter "x_plain": 1.0 would mean the channels cost nothing beyond their
// additions and multiplications).

#include <Vexo/ParticleSys.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kParticles = 10000;
constexpr float kFrame = 1.0f / 60.0f;

using Clock = std::chrono::steady_clock;

inline float Wrap(float a)
{
    if (a >= -180.0f && a <= 180.0f)
        return a;
    a = std::fmod(a, 360.0f);
    return a > 180.0f ? a - 360.0f : a < -180.0f ? a + 360.0f : a;
}

// The same particles as raw arrays: ages, positions and rotations with their
// velocities, and optionally own sizes driven by a shared growth.
struct PlainParticles {
    std::vector<float> ages;
    std::vector<Point3Vexo> pos, posVelo;
    std::vector<float> rot, rotVelo, size;
    Point3Vexo sharedAccel, sharedVelo;
    float rotAccel = 0.0f, rotSharedVelo = 0.0f;
    float sizeVelo = 0.0f;
    float maxLife = 0.0f;

    explicit PlainParticles(const ParticleSysVexo& p)
        : ages(kParticles, 0.0f), pos(p.GetPosChannel().values), posVelo(p.GetPosChannel().velocities),
          rot(p.GetRotChannel().values), rotVelo(p.GetRotChannel().velocities),
          size(p.GetSizeChannel().values), sharedAccel(p.GetPosChannel().sharedAccel),
          sharedVelo(p.GetPosChannel().sharedVelo), sizeVelo(p.GetSizeChannel().sharedVelo),
          maxLife(p.GetMaxLife())
    {
    }

    void Update(float dt)
    {
        for (int i = kParticles - 1; i >= 0; --i) {
            ages[i] += dt;
            // Never true while measuring; kept so the test is paid for.
            if (maxLife != 0.0f && ages[i] >= maxLife)
                ages[i] = 0.0f;
        }
        const Point3Vexo dv = sharedAccel * dt;
        for (int i = 0; i < kParticles; ++i) {
            posVelo[i] += dv;
            pos[i] += (posVelo[i] + sharedVelo) * dt;
        }
        if (!size.empty()) {
            const float ds = sizeVelo * dt;
            for (int i = 0; i < kParticles; ++i)
                size[i] += ds;
        }
        const float dr = rotAccel * dt;
        for (int i = 0; i < kParticles; ++i) {
            rotVelo[i] += dr;
            rot[i] += (rotVelo[i] + rotSharedVelo) * dt;
        }
        for (int i = 0; i < kParticles; ++i)
            rot[i] = Wrap(rot[i]);
    }
};

// Runs one frame of each per iteration, times each and reports the ratio.
// Every kRestart frames both start again from the prototype (outside the
// timed parts), so that a maximum age is never reached while measuring.
void RunPair(benchmark::State& state, const ParticleSysVexo& prototype)
{
    constexpr int kRestart = 30;
    ParticleSysVexo system = prototype;
    PlainParticles plain(prototype);
    double measuredSeconds = 0.0, plainSeconds = 0.0;
    int frame = 0;
    bool died = false;
    for (auto _ : state) {
        if (++frame == kRestart) {
            died = died || system.GetNumParticles() != kParticles;
            system = prototype;
            plain = PlainParticles(prototype);
            frame = 0;
        }
        auto begin = Clock::now();
        system.Update(kFrame, nullptr);
        benchmark::ClobberMemory();
        auto middle = Clock::now();
        plain.Update(kFrame);
        benchmark::DoNotOptimize(plain.pos.data());
        benchmark::DoNotOptimize(plain.rot.data());
        benchmark::ClobberMemory();
        auto end = Clock::now();
        measuredSeconds += std::chrono::duration<double>(middle - begin).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    if (died || system.GetNumParticles() != kParticles)
        state.SkipWithError("particles died during the run");
    const double particles = static_cast<double>(state.iterations()) * kParticles;
    state.counters["particles_per_s"] = measuredSeconds > 0 ? particles / measuredSeconds : 0.0;
    state.counters["x_plain"] = plainSeconds > 0 ? measuredSeconds / plainSeconds : 0.0;
}

// Debris: own positions and rotations with velocities, gravity, no ageing out.
void BM_UpdateExplode(benchmark::State& state)
{
    ParticleSysVexo p;
    p.SetNumParticles(kParticles, true);
    p.SetParams(PSYS_EXPLODE, 30.0f, Point3Vexo());
    p.SetParams(PSYS_SETACCEL, 0.0f, Point3Vexo(0, 0, -9.8f));
    RunPair(state, p);
}

// Smoke: as above plus own sizes growing and a maximum age checked every
// frame.
void BM_UpdateSmoke(benchmark::State& state)
{
    ParticleSysVexo p;
    p.SetNumParticles(kParticles, true);
    p.SetParams(PSYS_EXPLODE, 30.0f, Point3Vexo());
    p.SetParams(PSYS_SMOKE, 0.0f, Point3Vexo());
    // Smoke's own rotations have no velocities; keep them so that both
    // benchmarks integrate rotations the same way.
    p.SetRotUsage(PSYSU_VELOCITY);
    RunPair(state, p);
}

} // namespace

BENCHMARK(BM_UpdateExplode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateSmoke)->Unit(benchmark::kMicrosecond);
