// Frame time of 200 lit models of 5,000 triangles each through the OpenGL
// renderer (Mesa's llvmpipe under Xvfb in CI), drawn three ways: immediate
// mode (one call per vertex), index arrays, and render batches (display
// lists recorded once and replayed). BM_BatchVsImmediate reports the ratio
// as "x_faster" (immediate frame time / batch frame time).
//
// Without a display every benchmark is skipped with a message.

#include <Vexo/Light.h>
#include <Vexo/OpenGL.h>
#include <Vexo/PointChannel.h>
#include <Utils/Application.h>
#include <Utils/SDLWindowSystem.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kModels = 200;
constexpr int kGrid = 50; // 50 x 50 quads = 5,000 triangles
constexpr int kSide = 256;

// A bumpy patch of kGrid x kGrid quads with normals, as one model would be.
struct Mesh {
    PointChannel positions{(kGrid + 1) * (kGrid + 1), 3};
    PointChannel normals{(kGrid + 1) * (kGrid + 1), 3};
    std::vector<uint16_t> indices;

    Mesh()
    {
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i) {
                const float u = float(i) / kGrid - 0.5f, v = float(j) / kGrid - 0.5f;
                const float h = 0.05f * std::sin(12.0f * u) * std::cos(9.0f * v);
                // In the engine's x-z plane, facing the viewer along -y.
                const float p[3] = {u, h, v};
                const float n[3] = {0, -1, 0};
                positions.Set(j * (kGrid + 1) + i, p);
                normals.Set(j * (kGrid + 1) + i, n);
            }
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const uint16_t a = uint16_t(j * (kGrid + 1) + i), b = uint16_t(a + 1),
                               c = uint16_t(a + kGrid + 2), d = uint16_t(a + kGrid + 1);
                for (uint16_t k : {a, b, c, a, c, d})
                    indices.push_back(k);
            }
    }
    int Triangles() const { return static_cast<int>(indices.size() / 3); }
};

// A window with the renderer started on it, torn down afterwards.
struct Scene {
    Application app;
    OpenGLRenderer* rs = nullptr;
    void (*finish)() = nullptr;
    Mesh mesh;

    bool Start()
    {
        InstallSDLWindowSystem();
        WindowSystem::Create(&app, MakeClassID("WIN", 2));
        if (!WindowSystem::instance)
            return false;
        app.SetWindow(WindowSystem::instance->MakeWindow(nullptr, nullptr, nullptr, false, kSide, kSide, 0,
                                                         0x21, -1, -1));
        if (!app.GetWindow() || app.GetWindow()->Open(false) != WINERR_NONE)
            return false;
        finish = reinterpret_cast<void (*)()>(SDLOpenGLWindow::GetProcAddress("glFinish"));
        rs = new OpenGLRenderer();
        RenderSystem::instance = rs;
        if (!finish || !rs->Init(app.GetWindow()))
            return false;
        rs->SetViewport(0, 0, kSide, kSide);
        rs->SetPerspProjection(-0.5f, 0.5f, -0.5f, 0.5f, 1, 200);
        rs->SetStateBool(RS_LIGHTING, true);
        // A directional light from above and in front.
        LightVexo sun;
        sun.dir = Point4Vexo(0, -1, 1, 0);
        rs->ResetModelTransform();
        rs->RenderLight(0, &sun, nullptr);
        return true;
    }
    ~Scene()
    {
        delete rs;
        app.SetWindow(nullptr);
        WindowSystem::instance = nullptr;
    }

    // The models stand in a 20 x 10 wall ahead of the viewer.
    template <class DrawOne> void Frame(DrawOne drawOne)
    {
        rs->Clear(3);
        rs->ResetModelTransform();
        for (int m = 0; m < kModels; ++m) {
            rs->PushXForm(nullptr);
            rs->Translate(Point3Vexo(float(m % 20) - 9.5f, 30.0f, float(m / 20) - 4.5f));
            drawOne();
            rs->PopXForm();
        }
        finish();
    }

    void Immediate()
    {
        rs->BeginDraw(PRIM_TRIANGLES);
        for (uint16_t k : mesh.indices) {
            rs->Normal3(mesh.normals.GetPoint(k));
            rs->Vertex3(mesh.positions.GetPoint(k));
        }
        rs->EndDraw();
    }
    void Arrays()
    {
        rs->DrawIndexArray(PRIM_TRIANGLES, static_cast<int>(mesh.indices.size()), 2, mesh.indices.data());
    }
    void BindArrays(bool on)
    {
        rs->SetCoordArray(COORD_VERTEX, on ? &mesh.positions : nullptr);
        rs->SetCoordArray(COORD_NORMAL, on ? &mesh.normals : nullptr);
    }
};

std::unique_ptr<Scene> StartScene(benchmark::State& state)
{
    auto scene = std::make_unique<Scene>();
    if (!scene->Start()) {
        state.SkipWithError("needs an OpenGL display (run under xvfb-run)");
        return nullptr;
    }
    return scene;
}

void Report(benchmark::State& state, const Scene& scene)
{
    state.counters["triangles_per_frame"] = double(scene.mesh.Triangles()) * kModels;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameImmediate(benchmark::State& state)
{
    auto scene = StartScene(state);
    if (!scene)
        return;
    for (auto _ : state)
        scene->Frame([&] { scene->Immediate(); });
    Report(state, *scene);
}

void BM_FrameIndexArrays(benchmark::State& state)
{
    auto scene = StartScene(state);
    if (!scene)
        return;
    scene->BindArrays(true);
    for (auto _ : state)
        scene->Frame([&] { scene->Arrays(); });
    scene->BindArrays(false);
    Report(state, *scene);
}

void BM_FrameBatches(benchmark::State& state)
{
    auto scene = StartScene(state);
    if (!scene)
        return;
    RendBatchID batch = 0;
    if (!scene->rs->CreateRendBatch(batch)) {
        state.SkipWithError("the driver makes no display lists");
        return;
    }
    // Recorded once from the index arrays, as a topology records itself.
    scene->BindArrays(true);
    scene->rs->StartRendBatch(batch);
    scene->Arrays();
    scene->rs->EndRendBatch();
    scene->BindArrays(false);
    for (auto _ : state)
        scene->Frame([&] { scene->rs->ExecuteRendBatch(batch); });
    scene->rs->FreeRendBatch(batch);
    Report(state, *scene);
}

// Both ways in one run, so the ratio compares like with like.
void BM_BatchVsImmediate(benchmark::State& state)
{
    auto scene = StartScene(state);
    if (!scene)
        return;
    RendBatchID batch = 0;
    if (!scene->rs->CreateRendBatch(batch)) {
        state.SkipWithError("the driver makes no display lists");
        return;
    }
    scene->rs->StartRendBatch(batch);
    scene->Immediate();
    scene->rs->EndRendBatch();
    using Clock = std::chrono::steady_clock;
    double immediate = 0, batched = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        scene->Frame([&] { scene->Immediate(); });
        auto t1 = Clock::now();
        scene->Frame([&] { scene->rs->ExecuteRendBatch(batch); });
        auto t2 = Clock::now();
        immediate += std::chrono::duration<double, std::milli>(t1 - t0).count();
        batched += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    scene->rs->FreeRendBatch(batch);
    const double n = double(state.iterations());
    state.counters["immediate_ms"] = immediate / n;
    state.counters["batch_ms"] = batched / n;
    state.counters["x_faster"] = batched > 0 ? immediate / batched : 0;
}

} // namespace

BENCHMARK(BM_FrameImmediate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FrameIndexArrays)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FrameBatches)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BatchVsImmediate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
