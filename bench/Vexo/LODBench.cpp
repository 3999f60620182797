// Switching the level of detail of a 20,000-vertex model: each switch
// applies or undoes collapses and rebuilds the topology. Against it, a
// baseline loop that reads every index of the base topology through the
// collapse map into new primitives, the least a rebuild from the full mesh
// has to do. Each switch benchmark reports "vs_remap": its time per switch
// divided by the time of one baseline pass (1.0 would be as fast).
#include <Vexo/LOD.h>
#include <Vexo/Model.h>
#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 100; // 20,000 vertices, 39,402 faces

// A bumpy height field with one tri strip per row, reduced once.
Model& BenchModel()
{
    static std::unique_ptr<Model> model = [] {
        auto m = std::make_unique<Model>("bench.mdl");
        m->SetNumVerts(kWidth * kHeight, false, Model::CHANNEL_VERTS);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float p[3] = {static_cast<float>(x), static_cast<float>(y),
                                    0.8f * std::sin(0.37f * x) * std::cos(0.23f * y) +
                                        0.1f * ((x * 7 + y * 3) % 5)};
                m->SetVert(y * kWidth + x, p);
            }
        Topology* t = new Topology();
        for (int y = 0; y + 1 < kHeight; ++y) {
            PrimitiveVexo* strip = new PrimitiveVexo(PRIM_TRI_STRIP, FRONT_CCW, 2 * kWidth);
            for (int x = 0; x < kWidth; ++x) {
                strip->SetVert(2 * x, static_cast<unsigned short>((y + 1) * kWidth + x));
                strip->SetVert(2 * x + 1, static_cast<unsigned short>(y * kWidth + x));
            }
            t->AddPrim(strip);
        }
        t->SetTopoVerts(kWidth * kHeight);
        t->SetUsedVerts(kWidth * kHeight);
        m->SetBaseTopo(t);
        CalcLODModel calc(m.get());
        calc.InitLOD(false);
        calc.PutLOD();
        return m;
    }();
    return *model;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The baseline: every index of the base topology through the map into a
// new topology of primitives of the same sizes.
Topology* RemapBase(const Topology& base, const std::vector<unsigned short>& map)
{
    Topology* out = new Topology();
    for (int p = 0; p < base.NumPrims(); ++p) {
        const PrimitiveVexo* src = base.GetPrim(p);
        PrimitiveVexo* dst = new PrimitiveVexo(src->primType, src->frontFace, src->NumVerts());
        const unsigned short* in = src->GetVerts();
        unsigned short* to = dst->GetVerts();
        for (int i = 0; i < src->NumVerts(); ++i)
            to[i] = map[in[i]] != LODState::kNotCollapsed ? map[in[i]] : in[i];
        out->AddPrim(dst);
    }
    return out;
}

// The collapse map of a state at half the vertices.
std::vector<unsigned short> HalfMap()
{
    LODState state;
    state.SetModel(&BenchModel());
    state.SwitchToLOD(kWidth * kHeight / 2);
    return state.GetCollapseMap();
}

// Seconds per baseline pass, the best of several.
double RemapTime()
{
    static const double best = [] {
        const std::vector<unsigned short> map = HalfMap();
        double b = 1e9;
        for (int i = 0; i < 30; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::unique_ptr<Topology> t(RemapBase(*BenchModel().GetBaseTopo(), map));
            benchmark::DoNotOptimize(t.get());
            b = std::min(b, Seconds(std::chrono::steady_clock::now() - start));
        }
        return b;
    }();
    return best;
}

void BM_RemapBaseTopology(benchmark::State& state)
{
    const std::vector<unsigned short> map = HalfMap();
    for (auto _ : state) {
        std::unique_ptr<Topology> t(RemapBase(*BenchModel().GetBaseTopo(), map));
        benchmark::DoNotOptimize(t.get());
    }
    state.counters["faces"] = BenchModel().MaxFaces();
}

// Every iteration switches to the next of `levels`; each switch changes the
// vertex count and so rebuilds.
void RunSwitches(benchmark::State& state, const std::vector<int>& levels)
{
    Model& m = BenchModel();
    const double baseline = RemapTime();
    LODState lod;
    lod.SetModel(&m);
    lod.SwitchToLOD(levels.back());
    size_t next = 0;
    double switchTime = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int drawn = lod.SwitchToLOD(levels[next]);
        benchmark::DoNotOptimize(drawn);
        switchTime += Seconds(std::chrono::steady_clock::now() - start);
        if (drawn != levels[next])
            state.SkipWithError("the state drew another vertex count");
        next = (next + 1) % levels.size();
    }
    if (state.iterations() > 0 && baseline > 0.0)
        state.counters["vs_remap"] = switchTime / double(state.iterations()) / baseline;
    // Collapsed triangles split strips, so rebuilt topologies hold many more
    // (shorter) primitives than the base one.
    state.counters["prims"] = lod.GetCurTopo() ? lod.GetCurTopo()->NumPrims() : 0;
}

// Far jumps both ways, including ones that need more detail (a reset).
void BM_LODStateFarSwitch(benchmark::State& state)
{
    RunSwitches(state, {16000, 8000, 12000, 4000, 10000, 19000});
}

// Small steps down and back up, as a model moving away and nearer.
void BM_LODStateNearbySwitch(benchmark::State& state)
{
    std::vector<int> levels;
    for (int n = 12000; n > 11000; n -= 50)
        levels.push_back(n);
    for (int n = 11000; n < 12000; n += 50)
        levels.push_back(n);
    RunSwitches(state, levels);
}

BENCHMARK(BM_RemapBaseTopology)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LODStateFarSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LODStateNearbySwitch)->Unit(benchmark::kMicrosecond);

} // namespace
