// The pictures make-art writes: each has a path under the data directory,
// a size, whether it keeps an alpha channel, and the painter that draws it.
#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

namespace art {

struct Picture {
    std::string path; // relative to the data directory
    int width;
    int height;
    bool alpha;
    std::function<void(Canvas&)> paint;
};

// Adds the pictures of each group to `out`.
void AddInterfacePictures(std::vector<Picture>& out); // menu, cursor, HUD, icons
void AddSkyPictures(std::vector<Picture>& out);       // sky boxes and stars
void AddEffectPictures(std::vector<Picture>& out);    // sun, planets, glows, particles
void AddSurfacePictures(std::vector<Picture>& out);   // the props' textures

// Shared painting helpers.
float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);

} // namespace art
