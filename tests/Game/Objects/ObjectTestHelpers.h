#pragma once

#include "Game/GameTestFixture.h"

// The headless game and world, with a grid set up from a real script table
// and helpers for movers, walls and handlers.
class ObjectWorldTest : public HeadlessGameTest {
protected:
    // Builds the world's grid: nx x ny x nz cells of `size`.
    void InitGrid(int nx, int ny, int nz, float size);
    // A moving sphere of radius r that collides.
    GameObject* MakeMover(const char* name, const Point3Vexo& pos, float r);
    // A static box that others hit.
    GameObject* MakeWall(const char* name, const Point3Vexo& min, const Point3Vexo& max);
    // Takes the queued objects into the world.
    void AddToWorld();
    // A locked reference to the function the chunk returns.
    int HandlerRef(const char* chunk);
};
