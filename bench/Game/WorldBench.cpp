// The world step and ray queries through the sector grid, each beside the
// same work without the grid (one cell holding every collider, or a loop
// over all colliders). The ratio of the two is the figure to watch.

#include "BenchWorld.h"

#include <Game/World/GameObject.h>
#include <Utils/RandomVexo.h>
#include <Vexo/Collider.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 2000;

// kObjects moving spheres spread over a 32 x 32 x 8 grid (or over one cell
// of the same extent).
BenchWorldSetup Spheres(bool grid)
{
    BenchWorldSetup setup;
    setup.objects = kObjects;
    setup.grid = grid;
    return setup;
}

void ServerStep(benchmark::State& state, bool grid)
{
    BenchWorld bench(Spheres(grid));
    for (auto _ : state)
        bench.world->ServerLive();
    state.counters["objects"] = kObjects;
}

void BM_ServerStepGrid(benchmark::State& state)
{
    ServerStep(state, true);
}
void BM_ServerStepBruteForce(benchmark::State& state)
{
    ServerStep(state, false);
}
BENCHMARK(BM_ServerStepGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerStepBruteForce)->Unit(benchmark::kMillisecond);

// The step at 2,000, 8,000 and 16,000 objects at one density (the grid
// grows with them): the time per object should stay flat.
BenchWorldSetup AtDensity(int objects)
{
    BenchWorldSetup setup;
    setup.objects = objects;
    setup.scale = std::sqrt(static_cast<float>(objects) / kObjects);
    return setup;
}

void BM_ServerStepAtDensity(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    BenchWorld bench(AtDensity(objects));
    for (auto _ : state)
        bench.world->ServerLive();
    state.SetItemsProcessed(state.iterations() * objects);
    state.counters["ns/object"] =
        benchmark::Counter(static_cast<double>(objects) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerStepAtDensity)->Arg(2000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The cost per object of a 16,000-object step against a 2,000-object one
// (aim: within 1.3 times), both worlds stepped in turns within one run so
// that a shared machine's load weighs on both alike (each after one step
// untimed, to be warm); each figure is the median over the rounds.
void BM_ServerStepCostRatio(benchmark::State& state)
{
    constexpr int kSmall = 2000, kBig = 16000;
    BenchWorld small(AtDensity(kSmall));
    BenchWorld big(AtDensity(kBig));
    // One step untimed first, so that each world's figure is a warm one.
    const auto perObject = [](BenchWorld& bench, int objects, int steps) {
        bench.world->ServerLive();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i)
            bench.world->ServerLive();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        return took.count() / (static_cast<double>(objects) * steps);
    };
    std::vector<double> smallCost, bigCost;
    for (auto _ : state) {
        smallCost.push_back(perObject(small, kSmall, 8));
        bigCost.push_back(perObject(big, kBig, 1));
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double a = median(smallCost), b = median(bigCost);
    state.counters["ns/object@2000"] = a;
    state.counters["ns/object@16000"] = b;
    state.counters["ratio"] = a > 0.0 ? b / a : 0.0;
}
BENCHMARK(BM_ServerStepCostRatio)->Iterations(200)->Unit(benchmark::kMillisecond);

// Tearing the world down: every object deleted, each of them locked on by
// the one before it. The time per object should stay flat as the count
// grows.
void BM_Teardown(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    std::unique_ptr<BenchWorld> bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.reset();
        bench = std::make_unique<BenchWorld>(AtDensity(objects));
        for (size_t i = 1; i < bench->objects.size(); ++i)
            bench->objects[i - 1]->SetLockCandidate(bench->objects[i]);
        state.ResumeTiming();
        bench->world->DeleteAllObjects();
    }
    state.counters["ns/object"] =
        benchmark::Counter(static_cast<double>(objects) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Teardown)->Arg(2000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

std::vector<Segment> Rays()
{
    RandomVexo::SRand(5);
    std::vector<Segment> rays;
    for (int i = 0; i < 1024; ++i) {
        const Point3Vexo from(RandomVexo::Uniform(-1000, 1000), RandomVexo::Uniform(-1000, 1000),
                              RandomVexo::Uniform(-250, 250));
        const Point3Vexo dir(RandomVexo::Uniform(-1, 1), RandomVexo::Uniform(-1, 1),
                             RandomVexo::Uniform(-0.3f, 0.3f));
        rays.emplace_back(from, from + dir.Normalized() * 1000.0f);
    }
    return rays;
}

void BM_IntersectSegmentGrid(benchmark::State& state)
{
    BenchWorld bench(Spheres(true));
    const std::vector<Segment> rays = Rays();
    size_t i = 0;
    for (auto _ : state) {
        CollisionResult r;
        benchmark::DoNotOptimize(bench.world->IntersectSegment(rays[i++ % rays.size()], ObjType_Any, r));
    }
    state.counters["rays/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_IntersectSegmentBruteForce(benchmark::State& state)
{
    BenchWorld bench(Spheres(true));
    const std::vector<Segment> rays = Rays();
    size_t i = 0;
    for (auto _ : state) {
        CollisionResult r;
        bool found = false;
        for (GameObject* obj : bench.world->allObjects)
            for (Collider* c : obj->colliders)
                found |= c->PointSweepTest(rays[i % rays.size()], r);
        ++i;
        benchmark::DoNotOptimize(found);
    }
    state.counters["rays/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntersectSegmentGrid);
BENCHMARK(BM_IntersectSegmentBruteForce);

} // namespace
