// The world step and ray queries through the sector grid, each beside the
// same work without the grid (one cell holding every collider, or a loop
// over all colliders). The ratio of the two is the figure to watch.

#include "BenchWorld.h"

#include <Game/World/GameObject.h>
#include <Utils/RandomVexo.h>
#include <Vexo/Collider.h>

#include <benchmark/benchmark.h>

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
