#pragma once
#include <cstdint>

class GameObject;
class GameView;
class World;

// How a target key picks: the next hostile ship by distance after the
// current target (round to the nearest), the nearest one, or the one the
// crosshair points at.
enum class HudTargetPick { Next, Nearest, Ahead };

// The head-up display of one view, with the working values it keeps from
// frame to frame.
class Hud {
public:
    // Builds the radar's display list once, where the renderer keeps them.
    void PreRender();
    // Draws the HUD over the view's frame and counts the frame for the
    // view's screenshot.
    void Draw(GameView& view);
    // A target key: the target the marks, the lead marker and the target
    // information follow until it is destroyed or another is picked.
    void PickTarget(World* world, HudTargetPick how);
    // The picked target while it lives, else what the crosshair selects.
    GameObject* CurrentTarget(World* world);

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
        uint32_t radarBatch = 0;            // the renderer's batch id
        const GameObject* chosen = nullptr; // the picked target; compared only until found alive
        uint32_t flashNoted = 0;            // the hit flash whose direction is noted
        float flashDx = 0, flashDy = 0;     // that direction on the screen (0, 0: unknown)
    };

private:
    Memory memory;
};
