// A floating-point RGBA picture with the drawing the generators need:
// blending, shapes given by signed distances (anti-aliased by their
// distance to the edge) and TGA output.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace art {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

Rgba Mix(const Rgba& x, const Rgba& y, float t);
Rgba Scale(const Rgba& c, float k); // colour times k, alpha kept

struct Vec2 {
    float x = 0, y = 0;
};

// Signed distances in pixels: negative inside the shape.
float SdCircle(Vec2 p, Vec2 centre, float radius);
float SdRing(Vec2 p, Vec2 centre, float radius, float halfWidth);
float SdSegment(Vec2 p, Vec2 a, Vec2 b, float halfWidth);
float SdBox(Vec2 p, Vec2 centre, Vec2 half);
// A simple polygon (either winding).
float SdPolygon(Vec2 p, const std::vector<Vec2>& points);

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 1});

    int Width() const { return width; }
    int Height() const { return height; }
    // (x, y) from the top-left pixel; no bounds check.
    Rgba& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgba& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    // Every pixel from f(x, y) with x, y at the pixel's centre.
    void Fill(const std::function<Rgba(float x, float y)>& f);
    // Paints `colour` over the picture ("over" compositing) where the
    // distance function is negative, with a one-pixel soft edge.
    void Paint(const std::function<float(Vec2)>& distance, const Rgba& colour);
    // Adds light: the colour times `amount` is added, alpha raised to at
    // least `amount` times the colour's alpha.
    void AddLight(int x, int y, const Rgba& colour, float amount);

    // 24-bit (opaque) or 32-bit TGA, uncompressed, top row first.
    bool WriteTga(const std::string& path, bool withAlpha) const;
    // 24-bit BMP (the window icon's format), bottom row first, rows padded
    // to four bytes.
    bool WriteBmp(const std::string& path) const;

private:
    int width, height;
    std::vector<Rgba> pixels;
};

} // namespace art
