// The world step and ray queries through the sector grid, each beside the
// same work without the grid (one cell holding every collider, or a loop
// over all colliders). The ratio of the two is the figure to watch.

#include <Game/App/Game.h>
#include <Game/Objects/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>
#include <Utils/RandomVexo.h>
#include <Vexo/Collider.h>
#include <Vexo/Model.h>
#include <Vexo/XForm.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 2000;
constexpr float kCell = 64.0f;

// A headless game whose world holds kObjects moving spheres spread over a
// 32 x 32 x 8 grid (or over one cell of the same extent).
class BenchWorld {
public:
    explicit BenchWorld(bool grid)
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        SetLuaState(L);
        game = new Game(nullptr, GameDisplay::Headless);
        game->matchRunning = true;
        game->frameSeconds = 1.0f / 60.0f;
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "w");
        world = new World(LuaRef(L, -1, false));
        lua_pop(L, 1);
        game->world = world;
        if (grid)
            world->SetSectorGrid(32, 32, 8, kCell);
        else
            world->SetSectorGrid(1, 1, 1, 32 * kCell);
        // The grid's own box, so both worlds clip moves the same way.
        world->worldBox = Box3Vexo(Point3Vexo(-16 * kCell, -16 * kCell, -4 * kCell),
                                   Point3Vexo(16 * kCell, 16 * kCell, 4 * kCell));
        model.AddCollider(new ColliderSphere(Point3Vexo(), 4.0f));
        RandomVexo::SRand(11);
        for (int i = 0; i < kObjects; ++i) {
            auto* obj = new GameObject();
            obj->nType = ObjType_Powerup;
            obj->SetXForm(new HPRXForm(RandomVexo::Uniform(-1000, 1000), RandomVexo::Uniform(-1000, 1000),
                                       RandomVexo::Uniform(-250, 250)));
            obj->SetModel(&model);
            obj->velMove = Point3Vexo(RandomVexo::Uniform(-30, 30), RandomVexo::Uniform(-30, 30),
                                      RandomVexo::Uniform(-10, 10));
            objects.push_back(obj);
            world->QueueCreatedObject(obj);
        }
        world->AddCreatedObjects();
    }
    ~BenchWorld()
    {
        delete world;
        for (GameObject* obj : objects)
            delete obj;
        delete game;
        game = nullptr;
        SetLuaState(nullptr);
        lua_close(L);
    }

    lua_State* L;
    World* world;
    Model model;
    std::vector<GameObject*> objects;
};

void ServerStep(benchmark::State& state, bool grid)
{
    BenchWorld bench(grid);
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
    BenchWorld bench(true);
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
    BenchWorld bench(true);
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
