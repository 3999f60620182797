#pragma once
// A headless game on its own script state whose server world holds moving
// spheres at seeded random places, for the benchmarks of the world step and
// of the server's send pass.

#include <Game/World/World.h>
#include <Vexo/Model.h>

#include <vector>

class GameObject;
struct lua_State;

struct BenchWorldSetup {
    int objects = 2000;
    // The objects stand within +-spreadXY on x and y and +-spreadZ on z.
    float spreadXY = 1000.0f;
    float spreadZ = 250.0f;
    // false: one cell of the grid's extent holds every collider.
    bool grid = true;
    // The grid and the spread on x and y times this many: 2 holds four
    // times the objects at the same density.
    float scale = 1.0f;
};

class BenchWorld {
public:
    // The grid is 32 x 32 x 8 cells of kCell units (x and y times the
    // setup's scale); the world's box is the grid's extent either way, so
    // both kinds clip moves alike.
    static constexpr float kCell = 64.0f;

    explicit BenchWorld(const BenchWorldSetup& setup);
    ~BenchWorld();
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    lua_State* L = nullptr;
    World* world = nullptr;
    Model model;
    std::vector<GameObject*> objects;
};
