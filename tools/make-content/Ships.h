// The game's ship and debris models, built from simple parts. Every ship
// points its nose along +y with +z up.
#pragma once

#include "MeshBuilder.h"
#include "Textures.h"

namespace content {

struct ShipDesign {
    const char* name;    // the model is Models/Ships/<name>.mdl
    const char* texture; // under Textures/
    ShipPaint paint;
    void (*build)(MeshBuilder&);
};

// The five ships, in a fixed order.
const ShipDesign* ShipDesigns(int& count);

// A few rough rock chunks for Models/Debris.mdl.
void BuildDebris(MeshBuilder& mesh);

constexpr const char* kRockTexture = "Rock.tga";

} // namespace content
