#pragma once

#include "Game/GameTestFixture.h"

// The headless game and world, with helpers for the grid and for boxes.
class WorldTest : public HeadlessGameTest {
protected:
    // Sets the grid fields of `w` and runs InitSectors.
    bool InitGrid(double nx, double ny, double nz, double size);
    // A box collider from -half to half around pos that others hit.
    GameObject* MakeBox(const char* name, const Point3Vexo& pos, const Point3Vexo& half, uint32_t type);
    // Queues obj and takes it in at once.
    void Enter(GameObject* obj);
};
