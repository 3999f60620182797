// Sky boxes and star sprites.
//
// A sky is a function of the direction of view, so the six faces meet
// without seams: each face pixel is the colour of the direction through it.
// Axes: x right, y front, z up. Face pixel (s, t), s from -1 (left column)
// to 1 (right), t from -1 (top row of the file) to 1 (bottom), looks along
// centre + s * right - t * up, seen from inside the cube.
#include "Art.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

struct Dir {
    float x, y, z;
};

Dir Add(Dir a, Dir b, float k)
{
    return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k};
}
float Dot(Dir a, Dir b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Dir Normalized(Dir d)
{
    const float l = std::sqrt(Dot(d, d));
    return {d.x / l, d.y / l, d.z / l};
}

struct Face {
    const char* suffix;
    Dir centre, right, up;
};

constexpr Face kFaces[6] = {
    {"ft", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {"bk", {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},
    {"lf", {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {"rt", {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {"up", {0, 0, 1}, {1, 0, 0}, {0, -1, 0}}, {"dn", {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
};

struct SkyStyle {
    const char* name;
    Rgba deep;   // the darkest sky
    Rgba cloudA; // nebula colours, mixed by a second noise
    Rgba cloudB;
    float density; // how much of the sky the nebula covers, 0..1
    Dir band;      // normal of the plane the nebula gathers around
    int stars;
    unsigned seed;
};

const SkyStyle kSkies[] = {
    {"Nebula",
     {0.010f, 0.012f, 0.035f, 1},
     {0.30f, 0.16f, 0.55f, 1},
     {0.10f, 0.35f, 0.70f, 1},
     0.60f,
     {0.3f, 0.2f, 0.93f},
     2600,
     101},
    {"Ember",
     {0.025f, 0.008f, 0.010f, 1},
     {0.70f, 0.22f, 0.08f, 1},
     {0.55f, 0.40f, 0.12f, 1},
     0.55f,
     {-0.4f, 0.5f, 0.77f},
     2200,
     202},
    {"Verdant",
     {0.006f, 0.020f, 0.022f, 1},
     {0.08f, 0.45f, 0.40f, 1},
     {0.25f, 0.50f, 0.15f, 1},
     0.50f,
     {0.7f, -0.2f, 0.68f},
     2400,
     303},
    {"Void",
     {0.004f, 0.004f, 0.008f, 1},
     {0.18f, 0.20f, 0.28f, 1},
     {0.25f, 0.16f, 0.22f, 1},
     0.25f,
     {0.0f, 0.3f, 0.95f},
     4200,
     404},
};

Rgba SkyColour(const SkyStyle& sky, Dir d)
{
    const float s = 2.4f;
    const float body = Fbm3(d.x * s + 5.1f, d.y * s + 1.3f, d.z * s + 8.7f, 6, sky.seed);
    const float hue = Fbm3(d.x * 1.3f + 2.0f, d.y * 1.3f, d.z * 1.3f + 4.0f, 3, sky.seed + 1);
    const float lanes = Fbm3(d.x * 6.0f, d.y * 6.0f + 3.0f, d.z * 6.0f, 4, sky.seed + 2);
    const float across = Dot(d, Normalized(sky.band));
    const float inBand = std::exp(-across * across * 5.0f);
    const float threshold = 0.62f - 0.25f * sky.density;
    float cloud = SmoothStep(threshold, threshold + 0.35f, body) * (0.35f + 0.65f * inBand);
    cloud *= 1.0f - 0.7f * SmoothStep(0.52f, 0.68f, lanes) * inBand;
    const Rgba tint = Mix(sky.cloudA, sky.cloudB, SmoothStep(0.3f, 0.7f, hue));
    Rgba c = sky.deep;
    c.r += tint.r * cloud * 0.75f + 0.02f * inBand;
    c.g += tint.g * cloud * 0.75f + 0.02f * inBand;
    c.b += tint.b * cloud * 0.75f + 0.03f * inBand;
    return c;
}

// Star specks are spread over the whole sphere and splatted on every face
// they project onto, so a star on an edge shows on both faces.
void AddStars(Canvas& canvas, const SkyStyle& sky, const Face& face)
{
    const float n = static_cast<float>(canvas.Width());
    for (int i = 0; i < sky.stars; ++i) {
        const unsigned k = static_cast<unsigned>(i);
        const float z = 2.0f * Hash01(k, sky.seed, 1) - 1.0f;
        const float phi = 6.2831853f * Hash01(k, sky.seed, 2);
        const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const Dir d{ring * std::cos(phi), ring * std::sin(phi), z};
        const float facing = Dot(d, face.centre);
        if (facing <= 0.05f)
            continue;
        const float sx = Dot(d, face.right) / facing, sy = -Dot(d, face.up) / facing;
        const float px = (sx + 1.0f) * 0.5f * n - 0.5f, py = (sy + 1.0f) * 0.5f * n - 0.5f;
        if (px < -3 || py < -3 || px > n + 2 || py > n + 2)
            continue;
        const float bright = 0.15f + 0.85f * std::pow(Hash01(k, sky.seed, 3), 5.0f);
        const float warm = Hash01(k, sky.seed, 4);
        const Rgba colour{0.80f + 0.2f * warm, 0.85f, 1.0f - 0.25f * warm, 1};
        const float sigma = 0.45f + 0.7f * bright;
        for (int y = static_cast<int>(py) - 2; y <= static_cast<int>(py) + 3; ++y)
            for (int x = static_cast<int>(px) - 2; x <= static_cast<int>(px) + 3; ++x) {
                const float dx = x - px, dy = y - py;
                canvas.AddLight(x, y, colour, bright * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));
            }
    }
}

void PaintSkyFace(Canvas& canvas, const SkyStyle& sky, const Face& face)
{
    const float n = static_cast<float>(canvas.Width());
    canvas.Fill([&](float x, float y) {
        const float s = x / n * 2.0f - 1.0f, t = y / n * 2.0f - 1.0f;
        Dir d = Add(Add(face.centre, face.right, s), face.up, -t);
        return SkyColour(sky, Normalized(d));
    });
    AddStars(canvas, sky, face);
}

// A round sprite: alpha and brightness fall off from the middle.
void PaintSoftDot(Canvas& canvas, float sharpness, float spikes)
{
    const float half = canvas.Width() * 0.5f;
    canvas.Fill([&](float x, float y) {
        const float dx = (x - half) / half, dy = (y - half) / half;
        const float r2 = dx * dx + dy * dy;
        float v = std::exp(-r2 * sharpness);
        if (spikes > 0.0f) {
            const float straight = std::exp(-std::fabs(dx) * 40.0f) + std::exp(-std::fabs(dy) * 40.0f);
            const float diagonal =
                std::exp(-std::fabs(dx - dy) * 50.0f) + std::exp(-std::fabs(dx + dy) * 50.0f);
            v += spikes * (straight + 0.35f * diagonal) * std::max(0.0f, 1.0f - std::sqrt(r2));
        }
        v *= Clamp01((1.0f - std::sqrt(r2)) * 6.0f); // nothing at the border
        v = Clamp01(v);
        return Rgba{1, 1, 1, v};
    });
}

} // namespace

void AddSkyPictures(std::vector<Picture>& out)
{
    for (const SkyStyle& sky : kSkies)
        for (const Face& face : kFaces)
            out.push_back({std::string("Textures/Sky/") + sky.name + "_" + face.suffix + ".tga", 512, 512,
                           false, [&sky, &face](Canvas& c) { PaintSkyFace(c, sky, face); }});
    out.push_back({"Textures/Star.tga", 32, 32, true, [](Canvas& c) { PaintSoftDot(c, 9.0f, 0.25f); }});
    out.push_back({"Textures/BigStar.tga", 64, 64, true, [](Canvas& c) { PaintSoftDot(c, 14.0f, 0.8f); }});
    out.push_back({"Textures/Dust.tga", 16, 16, true, [](Canvas& c) { PaintSoftDot(c, 4.0f, 0.0f); }});
}

} // namespace art
