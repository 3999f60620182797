#pragma once
#include "Game/Core/Settings.h"

// What the world view draws beside the world itself, taken from the
// settings' snapshot by the presentation and handed to the world's drawing,
// which reads no settings itself.
struct ViewSwitches {
    bool drawColliders = false;
    bool drawAABBs = false;
    bool drawGrid = false;
    bool drawAxes = false;
    bool drawSectors = false;
    bool drawSectorColliders = false;
    bool drawLights = false;
    // The camera stands off the ship (the ship itself is drawn).
    bool externalView = false;
    int maxLOD = 0;
    int minLOD = 0;

    // Takes every switch the settings give (all but externalView).
    void Take(const Settings& s)
    {
        drawColliders = s.drawColliders;
        drawAABBs = s.drawAABBs;
        drawGrid = s.drawGrid;
        drawAxes = s.drawAxes;
        drawSectors = s.drawSectors;
        drawSectorColliders = s.drawSectorColliders;
        drawLights = s.drawLights;
        maxLOD = s.maxLOD;
        minLOD = s.minLOD;
    }
};
