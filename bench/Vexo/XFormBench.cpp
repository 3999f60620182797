// Points transformed per second by XForm::Transform and TransformToWorld, and
// how many times slower they are than a plain loop doing the same arithmetic
// on raw floats (counter "x_plain": 1.0 would mean the transform call costs
// nothing beyond its multiplications and additions).

#include <Vexo/XForm.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 1024;

std::vector<Point3Vexo> MakePoints()
{
    std::mt19937 gen(4711);
    std::uniform_real_distribution<float> unit(-100.0f, 100.0f);
    std::vector<Point3Vexo> points(kPoints);
    for (Point3Vexo& p : points)
        p = Point3Vexo(unit(gen), unit(gen), unit(gen));
    return points;
}

// The arithmetic of one Transform: R p s + pos on the raw matrix elements.
inline void PlainTransform(const float* m, float s, const float* t, const Point3Vexo& p, Point3Vexo& out)
{
    out.x = (m[0] * p.x + m[4] * p.y + m[8] * p.z) * s + t[0];
    out.y = (m[1] * p.x + m[5] * p.y + m[9] * p.z) * s + t[1];
    out.z = (m[2] * p.x + m[6] * p.y + m[10] * p.z) * s + t[2];
}

using Clock = std::chrono::steady_clock;

// Runs both loops once per iteration, times each and reports the ratio.
template <class Measured, class Plain> void RunPair(benchmark::State& state, Measured measured, Plain plain)
{
    std::vector<Point3Vexo> in = MakePoints(), out(kPoints);
    double measuredSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        auto begin = Clock::now();
        for (int i = 0; i < kPoints; ++i)
            measured(in[i], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        auto middle = Clock::now();
        for (int i = 0; i < kPoints; ++i)
            plain(in[i], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        auto end = Clock::now();
        measuredSeconds += std::chrono::duration<double>(middle - begin).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    double points = static_cast<double>(state.iterations()) * kPoints;
    state.counters["points_per_s"] = measuredSeconds > 0 ? points / measuredSeconds : 0.0;
    state.counters["x_plain"] = plainSeconds > 0 ? measuredSeconds / plainSeconds : 0.0;
}

void BM_Transform(benchmark::State& state)
{
    HPRXForm x(1, 2, 3, 30, 40, 50);
    x.SetScale(1.5f);
    const Matrix rot = x.GetRotMatrix();
    const float s = x.GetScale();
    const float t[3] = {x.pos.x, x.pos.y, x.pos.z};
    RunPair(
        state, [&](const Point3Vexo& p, Point3Vexo& o) { o = x.Transform(p); },
        [&](const Point3Vexo& p, Point3Vexo& o) { PlainTransform(rot.m, s, t, p, o); });
}

void BM_TransformToWorld(benchmark::State& state)
{
    // Three levels: the point passes through three transforms.
    HPRXForm a(10, 0, 0, 0, 0, 90), b(0, 5, 0, 30, 0, 0), c(1, 1, 1, 0, 45, 0);
    b.SetScale(2);
    b.SetParent(&a);
    c.SetParent(&b);
    const XForm* chain[3] = {&c, &b, &a};
    RunPair(
        state, [&](const Point3Vexo& p, Point3Vexo& o) { o = c.TransformToWorld(p); },
        [&](const Point3Vexo& p, Point3Vexo& o) {
            Point3Vexo q = p;
            for (const XForm* x : chain) {
                const float t[3] = {x->pos.x, x->pos.y, x->pos.z};
                PlainTransform(x->GetRotMatrix().m, x->scale, t, q, o);
                q = o;
            }
        });
}

} // namespace

BENCHMARK(BM_Transform);
BENCHMARK(BM_TransformToWorld);
