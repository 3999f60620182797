// The procedural textures of the game's models and the TGA files they are
// written to.
#pragma once

#include "MeshBuilder.h"

#include <Utils/Str.h>

class Image;
class Texture;

namespace content {

// A ship's texture holds three regions: the panelled hull over the top
// three quarters of the picture, the dark engine nozzle at the bottom left
// and the cockpit glass at the bottom right. One texture per ship keeps
// every part of the ship textured through a single plain material.
constexpr UVRegion kHullRegion = {0.0f, 0.25f, 1.0f, 1.0f};
constexpr UVRegion kEngineRegion = {0.0f, 0.0f, 0.5f, 0.25f};
constexpr UVRegion kGlassRegion = {0.5f, 0.0f, 1.0f, 0.25f};

constexpr int kShipTextureSize = 256;
constexpr int kRockTextureSize = 128;

struct ShipPaint {
    unsigned char base[3];   // the hull colour
    unsigned char accent[3]; // the stripe across the hull
    unsigned seed;           // panel pattern
};

// Fills `texture` (RGB8) with a ship's texture.
bool MakeShipTexture(Texture& texture, const ShipPaint& paint);
// Fills `texture` (RGB8) with a seamlessly repeating rock surface.
bool MakeRockTexture(Texture& texture, unsigned seed);

// Writes an RGB8 or RGB8A8 image as an uncompressed TGA file, top row first.
bool WriteTga(const Image& image, const Str& path);

} // namespace content
