#pragma once
#include <cstdint>

class GameObject;
class GameView;

// The head-up display of one view, with the working values it keeps from
// frame to frame.
class Hud {
public:
    // Builds the radar's display list once, where the renderer keeps them.
    void PreRender();
    // Draws the HUD over the view's frame and counts the frame for the
    // view's screenshot.
    void Draw(GameView& view);

    // What the HUD remembers between frames.
    struct Memory {
        float markerAngle = 0.0f;
        uint32_t lastFrame = 0;
        uint32_t targetNoted = 0;
        uint32_t lastIncoming = 0;
        bool incomingShown = false;
        uint32_t trafficTime = 0;
        unsigned lastSent = 0, lastReceived = 0;
        unsigned sentPerSecond = 0, receivedPerSecond = 0;
        const GameObject* barsShip = nullptr; // compared only, never read
        int peakHealth = 100, peakAmmo = 100;
        uint32_t radarBatch = 0; // the renderer's batch id
    };

private:
    Memory memory;
};
