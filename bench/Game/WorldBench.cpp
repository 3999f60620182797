// The world step and ray queries through the sector grid, each beside the
// same work without the grid (one cell holding every collider, or a loop
// over all colliders). The ratio of the two is the figure to watch.

#include "BenchWorld.h"

#include <Game/World/GameObject.h>
#include <Utils/RandomVexo.h>
#include <Vexo/Collider.h>

#include <benchmark/benchmark.h>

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
