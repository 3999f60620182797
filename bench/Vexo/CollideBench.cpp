// Sweep tests per second for each collider kind, and how many times slower a
// sweep is than a plain, branch-free loop doing the same amount of arithmetic
// on the same segments (counter "x_plain": 1.0 would mean the test costs no
// more than its bare arithmetic).

#include <Vexo/Collider.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Each benchmark builds one collider and a fixed set of segments, and TimeLoop measures whole
// passes of sweeps over them. Report then times the matching Plain function on the same segments
// and divides the two costs per segment. TimeLoop has to run first, because Report needs its
// seconds and its sweep count. Hits are summed both for the hit_rate counter and to keep the sweep
// results in use.
constexpr int kSegments = 1024;

// Segments from a shell around the origin towards points near it, so that
// most pass the box pre-check and about half make contact.
std::vector<Segment> MakeSegments(float shell, float spread, float radius)
{
    // The fixed seed restarts the same sequence on each call, so repeated runs of one build sweep
    // the same segments.
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Segment> segments;
    segments.reserve(kSegments);
    for (int i = 0; i < kSegments; ++i) {
        Point3Vexo from(unit(gen), unit(gen), unit(gen));
        // A point at the origin has no direction to stretch out to the shell, so it is replaced by
        // the x axis.
        if (from.Normalize() == 0.0f)
            from = Point3Vexo(1, 0, 0);
        from *= shell;
        const Point3Vexo to(unit(gen) * spread, unit(gen) * spread, unit(gen) * spread);
        segments.emplace_back(from, to, radius);
    }
    return segments;
}

// Plain loops: the core arithmetic of each test without its branches, summed
// so that nothing is optimised away.
float PlainOBB(const std::vector<Segment>& segs, const Point3Vexo& corner, const Point3Vexo (&axis)[3])
{
    float sum = 0.0f;
    for (const Segment& s : segs) {
        Point3Vexo n[3];
        for (int i = 0; i < 3; ++i)
            n[i] = axis[i] / std::sqrt(DotProd(axis[i], axis[i]));
        // Slab test: for each axis, t1 is where the segment meets the plane through the corner and
        // t2 the opposite plane. With axis (0,0,2), corner z -1, start z 20 and dir z -20, a is
        // -42 and b is -40, so t1 is 1.05 and t2 is 0.95. Entering at 0.95 gives z = 1, the top
        // face.
        const Point3Vexo v = corner - s.start;
        double enter = -1e30, exit = 1e30;
        for (int i = 0; i < 3; ++i) {
            const double len2 = DotProd(axis[i], axis[i]);
            const double a = DotProd(v, axis[i]);
            const double b = DotProd(axis[i], s.dir);
            // A segment parallel to the slab makes b zero. The division then yields an infinity or
            // NaN instead of needing a branch, and fmin and fmax prefer the operand that is a
            // number.
            const double t1 = a / b, t2 = (len2 + a) / b;
            enter = std::fmax(enter, std::fmin(t1, t2));
            exit = std::fmin(exit, std::fmax(t1, t2));
        }
        const Point3Vexo p = s.start + s.dir * float(enter);
        sum += p.x + p.y + p.z + float(exit) + n[0].x + n[1].y + n[2].z;
    }
    return sum;
}

float PlainSphere(const std::vector<Segment>& segs, const Sphere& sphere)
{
    float sum = 0.0f;
    for (const Segment& s : segs) {
        // Adding the radii turns a moving sphere into a moving point against a larger sphere.
        const float R = sphere.radius + s.radius;
        const Point3Vexo d = s.start - sphere.center;
        const float d2 = DotProd(d, d);
        const float dir2 = DotProd(s.dir, s.dir);
        const float u = DotProd(sphere.center - s.start, s.dir) / dir2;
        const Point3Vexo c = s.start + s.dir * u;
        const float c2 = DotProd(c - sphere.center, c - sphere.center);
        // Steps back from the closest approach u by half the chord. For a centre at the origin,
        // start (20,0,0), dir (-20,0,0) and R 4.5, u is 1 and tc is 1 - 4.5/20 = 0.775, which puts
        // p.x at 4.5. On a miss R * R - c2 is negative, and fabs keeps the square root real
        // without a branch.
        const float tc = u - std::sqrt(std::fabs(R * R - c2)) / std::sqrt(dir2);
        const Point3Vexo p = s.start + s.dir * tc;
        sum += p.x + p.y + p.z + d2;
    }
    return sum;
}

float PlainFace(const std::vector<Segment>& segs, const Point3Vexo (&p)[3])
{
    // N is not normalised, so the plane values below are distances multiplied by len, and the
    // radius has to be scaled by len to match.
    const Point3Vexo N = CrossProd(p[1] - p[0], p[2] - p[0]);
    const float len = std::sqrt(DotProd(N, N));
    const float plane = DotProd(N, p[0]);
    float sum = 0.0f;
    for (const Segment& s : segs) {
        const double a = DotProd(N, s.start), b = DotProd(N, s.end);
        const double D = s.radius * len + plane;
        // Solves for the point 10 units beyond the radius-shifted plane. With N (0,0,6400), radius
        // 0, start z 60 and end z 0, t is (64000 - 384000) / -384000, about 0.833, so q.z is 10.
        const double t = (D + 10.0 * len - a) / (b - a);
        const Point3Vexo q = s.start + s.dir * float(t);
        for (int i = 0; i < 3; ++i) {
            // Edge cross N lies in the plane and points out of the triangle, so the difference
            // added below is negative when q is inside that edge.
            Point3Vexo k = CrossProd(p[(i + 1) % 3] - p[i], N);
            k = k / std::sqrt(DotProd(k, k));
            sum += DotProd(k, q) - DotProd(k, p[i]);
        }
        sum += float(t);
    }
    return sum;
}

// Expects sweeps above zero, counted in segments rather than passes. The plain passes are
// therefore multiplied by kSegments, so that both costs are per segment.
template <class Plain> void Report(benchmark::State& state, double sweepSeconds, long sweeps, Plain plain)
{
    // Time the plain loop for at least 20 ms so the figure is stable.
    using Clock = std::chrono::steady_clock;
    long passes = 0;
    float sink = 0.0f;
    const auto begin = Clock::now();
    double plainSeconds = 0.0;
    do {
        sink += plain();
        ++passes;
        plainSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    } while (plainSeconds < 0.02);
    benchmark::DoNotOptimize(sink);
    const double perSweep = sweepSeconds / double(sweeps);
    const double perPlain = plainSeconds / double(passes * kSegments);
    state.counters["x_plain"] = perSweep / perPlain;
    state.SetItemsProcessed(sweeps);
}

// Adds to sweeps without resetting it, so callers start it at zero. The clock is read twice per
// pass of kSegments sweeps, which spreads its cost thinly.
template <class Body> double TimeLoop(benchmark::State& state, long& sweeps, Body body)
{
    using Clock = std::chrono::steady_clock;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        body();
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        sweeps += kSegments;
    }
    return seconds;
}

void BM_SweepOBB(benchmark::State& state)
{
    const Point3Vexo corner(-3, -2, -1);
    // The axes are perpendicular edge vectors of lengths 6, 4 and 2, so this is a box turned about
    // z, reaching from the corner to corner + axis[0] + axis[1] + axis[2].
    const Point3Vexo axis[3] = {Point3Vexo(4.8f, 3.6f, 0), Point3Vexo(-2.4f, 3.2f, 0), Point3Vexo(0, 0, 2)};
    ColliderOBB box(corner, axis[0], axis[1], axis[2]);
    const auto segs = MakeSegments(20, 3, 0);
    long sweeps = 0, hits = 0;
    const double seconds = TimeLoop(state, sweeps, [&] {
        for (const Segment& s : segs) {
            CollisionResult r;
            hits += box.PointSweepTest(s, r);
        }
    });
    benchmark::DoNotOptimize(hits);
    state.counters["hit_rate"] = double(hits) / double(sweeps ? sweeps : 1);
    Report(state, seconds, sweeps, [&] { return PlainOBB(segs, corner, axis); });
}

void BM_SweepSphere(benchmark::State& state)
{
    ColliderSphere sphere(Point3Vexo(0, 0, 0), 4);
    const auto segs = MakeSegments(20, 6, 0.5f);
    long sweeps = 0, hits = 0;
    const double seconds = TimeLoop(state, sweeps, [&] {
        for (const Segment& s : segs) {
            CollisionResult r;
            hits += sphere.PointSweepTest(s, r);
        }
    });
    benchmark::DoNotOptimize(hits);
    state.counters["hit_rate"] = double(hits) / double(sweeps ? sweeps : 1);
    // Takes the sphere from the collider itself, so the plain loop works with the same centre and
    // radius.
    Report(state, seconds, sweeps, [&] { return PlainSphere(segs, sphere.GetSphere()); });
}

void BM_SweepFace(benchmark::State& state)
{
    const Point3Vexo p[3] = {Point3Vexo(-40, -40, 0), Point3Vexo(40, -40, 0), Point3Vexo(0, 40, 0)};
    ColliderFace face(p[0], p[1], p[2], true);
    // End points have z evenly spread over -30 to 30 whichever side the start is on, so about half
    // the segments cross the triangle's plane at z = 0.
    const auto segs = MakeSegments(60, 30, 0);
    long sweeps = 0, hits = 0;
    const double seconds = TimeLoop(state, sweeps, [&] {
        for (const Segment& s : segs) {
            CollisionResult r;
            hits += face.PointSweepTest(s, r);
        }
    });
    benchmark::DoNotOptimize(hits);
    state.counters["hit_rate"] = double(hits) / double(sweeps ? sweeps : 1);
    Report(state, seconds, sweeps, [&] { return PlainFace(segs, p); });
}

} // namespace

BENCHMARK(BM_SweepOBB);
BENCHMARK(BM_SweepSphere);
BENCHMARK(BM_SweepFace);
