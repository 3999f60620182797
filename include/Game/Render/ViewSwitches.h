#pragma once

// What the world view draws beside the world itself, read from the settings
// once a frame by the presentation and handed to the world's drawing.
struct ViewSwitches {
    bool drawColliders = false;
    bool drawAABBs = false;
    // The camera stands off the ship (the ship itself is drawn).
    bool externalView = false;
    int maxLOD = 0;
    int minLOD = 0;
};
