// The sun, the planets and their glows, and the particle sprites. All of
// them keep their alpha: they are drawn blended, most of them additively,
// so everything outside the shape is black as well as transparent.
#include "Art.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// (x, y) of a square picture to (-1..1, -1..1), y down, and the radius.
struct Polar {
    float dx, dy, r;
};

// Scales by the width alone, so the canvas has to be square. The sides lie at 1 and the corners at
// about 1.41, which is why painters fade to nothing by r = 1.
Polar Centred(const Canvas& canvas, float x, float y)
{
    const float half = canvas.Width() * 0.5f;
    const float dx = (x - half) / half, dy = (y - half) / half;
    return {dx, dy, std::sqrt(dx * dx + dy * dy)};
}

// Multiplies the colour by the same amount that becomes alpha, so a faint glow adds little light
// even where the blending ignores alpha. Amounts above 1 are cut here, which lets callers add
// several terms freely.
Rgba Glowing(Rgba colour, float amount)
{
    amount = Clamp01(amount);
    return {colour.r * amount, colour.g * amount, colour.b * amount, amount};
}

void PaintSun(Canvas& canvas)
{
    canvas.Fill([&](float x, float y) {
        const Polar p = Centred(canvas, x, y);
        if (p.r < 0.5f) {
            // This is the height of a sphere over the disc, 1 in the middle and 0 at the rim. At r
            // = 0.3 it is sqrt(1 - 0.36) = 0.8, which gives a brightness of 0.75 + 0.25 * 0.8 =
            // 0.95 before the grain.
            const float limb = std::sqrt(1.0f - (p.r / 0.5f) * (p.r / 0.5f));
            const float grain = 0.94f + 0.06f * Noise2(x * 0.15f, y * 0.15f, 5);
            // Half the width converts the distance to pixels, so the disc blends into the glow
            // over its outermost pixel.
            const float edge = Clamp01((0.5f - p.r) * canvas.Width() * 0.5f);
            const Rgba disc{1.0f, 0.93f + 0.07f * limb, 0.70f + 0.28f * limb, 1};
            // The glow of 0.9 equals the corona's value at r = 0.5, so the two branches meet
            // without a step. Change both together.
            return Mix(Glowing({1.0f, 0.75f, 0.35f, 1}, 0.9f), Scale(disc, (0.75f + 0.25f * limb) * grain),
                       edge);
        }
        // The exponential never reaches 0 by itself; the second factor starts to pull it down at r
        // = 0.8 and ends it at r = 1, before the picture's border can cut it off.
        const float corona = 0.9f * std::exp(-(p.r - 0.5f) * 9.0f) * Clamp01((1.0f - p.r) * 5.0f);
        return Glowing({1.0f, 0.75f, 0.35f, 1}, corona);
    });
}

// A wide glow with uneven rays, brightest in the middle.
void PaintSunGlow(Canvas& canvas)
{
    canvas.Fill([&](float x, float y) {
        const Polar p = Centred(canvas, x, y);
        const float angle = std::atan2(p.dy, p.dx);
        const float rays =
            0.6f + 0.4f * Noise2(angle * 5.0f + 20.0f, 0.0f, 9) * Noise2(angle * 13.0f + 40.0f, 1.0f, 10);
        // In the middle the sum is at least 0.9 + 0.35 * 0.6 = 1.11, which Glowing cuts to 1, so
        // the rays show only further out.
        const float v = (std::exp(-p.r * 4.0f) * 0.9f + 0.35f * std::exp(-p.r * 1.8f) * rays) *
                        Clamp01((1.0f - p.r) * 4.0f);
        return Glowing({1.0f, 0.85f, 0.6f, 1}, v);
    });
}

enum class Surface { Rust, Ocean, Gas };

// The arguments are a point on the unit sphere. Sampling 3D noise there, rather than on the flat
// picture, bunches the detail towards the rim as on a real ball and leaves no seam.
Rgba PlanetSurface(Surface kind, float sx, float sy, float sz)
{
    switch (kind) {
    case Surface::Rust: {
        const float n = Fbm3(sx * 3.0f, sy * 3.0f, sz * 3.0f, 6, 51);
        const float craters = Fbm3(sx * 9.0f, sy * 9.0f, sz * 9.0f, 2, 52);
        Rgba c = Mix({0.45f, 0.20f, 0.10f, 1}, {0.80f, 0.50f, 0.30f, 1}, n);
        return Scale(c, craters > 0.62f ? 0.7f : 1.0f);
    }
    case Surface::Ocean: {
        const float land = Fbm3(sx * 2.2f, sy * 2.2f, sz * 2.2f, 6, 61);
        const float clouds = Fbm3(sx * 4.0f + 9.0f, sy * 6.0f, sz * 4.0f, 5, 62);
        // Both colour ramps start from the shore level of 0.55: land at 0.65 is 0.3 of the way
        // from green to tan, and water at 0.44 is 0.8 of the way from deep to shallow blue.
        Rgba c = land > 0.55f ? Mix({0.15f, 0.38f, 0.14f, 1}, {0.55f, 0.50f, 0.35f, 1}, (land - 0.55f) * 3.0f)
                              : Mix({0.02f, 0.08f, 0.30f, 1}, {0.05f, 0.22f, 0.50f, 1}, land / 0.55f);
        return Mix(c, {0.95f, 0.97f, 1.0f, 1}, SmoothStep(0.55f, 0.75f, clouds));
    }
    case Surface::Gas: {
        const float swirl = Fbm3(sx * 3.0f, sy * 3.0f, sz * 3.0f, 4, 71);
        // The sine of sy alone would give straight stripes; adding the noise to its phase bends
        // them.
        const float band = 0.5f + 0.5f * std::sin(sy * 14.0f + swirl * 4.0f);
        return Mix({0.65f, 0.55f, 0.40f, 1}, {0.85f, 0.75f, 0.60f, 1}, band);
    }
    }
    return {};
}

// A lit sphere filling the picture (radius 0.96 of the half side), light
// from the upper left, the night side black.
void PaintPlanet(Canvas& canvas, Surface kind)
{
    const float lx = -0.55f, ly = -0.45f, lz = 0.70f;
    canvas.Fill([&](float x, float y) {
        const Polar p = Centred(canvas, x, y);
        const float radius = 0.96f;
        // The margin of 0.01 is 1.28 pixels at a width of 256, enough to leave room for the soft
        // edge, which ends half a pixel outside the radius.
        if (p.r >= radius + 0.01f)
            return Rgba{0, 0, 0, 0};
        const float nx = p.dx / radius, ny = p.dy / radius;
        // Within that margin nx and ny can lie just outside the unit circle, so the max keeps the
        // root from becoming NaN.
        const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
        // A tilted axis so that bands and poles do not line up with the picture.
        const float sx = nx * 0.94f - ny * 0.34f, sy = nx * 0.34f + ny * 0.94f;
        const float light = Clamp01(nx * lx + ny * ly + nz * lz);
        Rgba c = Scale(PlanetSurface(kind, sx, sy, nz), 0.03f + 0.97f * light);
        // The haze grows towards the rim, where the surface turns away from the viewer: nz = 0.5
        // gives 0.125 and nz = 0 gives 1. The light factor keeps it off the night side.
        const float rim = std::pow(1.0f - nz, 3.0f) * light;
        c.r += 0.25f * rim;
        c.g += 0.35f * rim;
        c.b += 0.45f * rim;
        // Overwrites the surface's alpha with coverage in pixels: 0.5 exactly on the radius, 1
        // from half a pixel inside.
        c.a = Clamp01((radius - p.r) * canvas.Width() * 0.5f + 0.5f);
        return c;
    });
}

// An atmosphere: a bright rim at 0.62 of the half side (the planet's edge
// when the glow is drawn 1.55 times as large as the planet), a faint inside
// and a soft fall-off outside.
void PaintPlanetGlow(Canvas& canvas)
{
    canvas.Fill([&](float x, float y) {
        const Polar p = Centred(canvas, x, y);
        const float d = p.r - 0.62f;
        // Both branches give 1 at d = 0, so the rim has no step. Towards the centre the value
        // settles near 0.2.
        const float v =
            (d < 0 ? 0.2f + 0.8f * std::exp(d * 18.0f) : std::exp(-d * 9.0f)) * Clamp01((1.0f - p.r) * 6.0f);
        return Glowing({0.55f, 0.75f, 1.0f, 1}, v * 0.8f);
    });
}

void PaintGlow(Canvas& canvas, Rgba colour, float core)
{
    canvas.Fill([&](float x, float y) {
        const Polar p = Centred(canvas, x, y);
        // A wide bell plus a narrow one weighted by core: at r = 0.2 the first is still 0.82 while
        // the second has dropped to 0.09. A core of 0 leaves a plain soft spot.
        const float v = (std::exp(-p.r * p.r * 5.0f) + core * std::exp(-p.r * p.r * 60.0f)) *
                        Clamp01((1.0f - p.r) * 5.0f);
        const Rgba hot = Mix(colour, {1, 1, 1, 1}, Clamp01(core * std::exp(-p.r * p.r * 40.0f)));
        return Glowing(hot, v);
    });
}

// A ragged ball of fire: hot white-yellow inside, red at the edge.
void PaintExplosion(Canvas& canvas)
{
    canvas.Fill([&](float x, float y) {
        const Polar p = Centred(canvas, x, y);
        const float angle = std::atan2(p.dy, p.dx);
        // Sampling the noise on a circle, not by the angle itself, makes the outline close without
        // a seam where atan2 jumps from pi to -pi. The edge lies between 0.62 and 0.87.
        const float edge = 0.62f + 0.25f * Fbm3(std::cos(angle) * 2.0f, std::sin(angle) * 2.0f, 0.5f, 4, 81);
        const float turbulence = Fbm3(p.dx * 4.0f, p.dy * 4.0f, 1.5f, 5, 82);
        // Beyond the edge the first factor is 0, so heat and with it alpha vanish there.
        const float heat = Clamp01((1.0f - p.r / edge) * 1.4f) * (0.6f + 0.6f * turbulence);
        Rgba c = Mix({0.55f, 0.08f, 0.02f, 1}, {1.0f, 0.55f, 0.10f, 1}, SmoothStep(0.0f, 0.5f, heat));
        // This ramp begins at 0.5, where the one from red to orange ends, so the colours follow
        // one another as heat rises.
        c = Mix(c, {1.0f, 0.95f, 0.75f, 1}, SmoothStep(0.5f, 0.95f, heat));
        return Rgba{c.r, c.g, c.b, SmoothStep(0.0f, 0.35f, heat) * Clamp01((1.0f - p.r) * 8.0f)};
    });
}

void PaintSmoke(Canvas& canvas)
{
    canvas.Fill([&](float x, float y) {
        const Polar p = Centred(canvas, x, y);
        // One noise value drives both density and grey, so thicker parts of the puff are also
        // lighter.
        const float puff = Fbm3(p.dx * 3.0f, p.dy * 3.0f, 4.0f, 5, 91);
        const float density = Clamp01((1.0f - p.r) * 1.5f) * (0.4f + 0.8f * puff);
        const float grey = 0.35f + 0.3f * puff;
        return Rgba{grey, grey, grey * 1.05f,
                    0.75f * SmoothStep(0.05f, 0.8f, density) * Clamp01((1.0f - p.r) * 6.0f)};
    });
}

} // namespace

// Only queues the entries; nothing is drawn until a caller runs paint on a canvas. The sizes are
// all square, as Centred needs.
void AddEffectPictures(std::vector<Picture>& out)
{
    out.push_back({"Textures/Sun.tga", 256, 256, true, PaintSun});
    out.push_back({"Textures/SunGlow.tga", 256, 256, true, PaintSunGlow});
    out.push_back(
        {"Textures/PlanetRust.tga", 256, 256, true, [](Canvas& c) { PaintPlanet(c, Surface::Rust); }});
    out.push_back(
        {"Textures/PlanetOcean.tga", 256, 256, true, [](Canvas& c) { PaintPlanet(c, Surface::Ocean); }});
    out.push_back(
        {"Textures/PlanetGas.tga", 256, 256, true, [](Canvas& c) { PaintPlanet(c, Surface::Gas); }});
    out.push_back({"Textures/PlanetGlow.tga", 256, 256, true, PaintPlanetGlow});
    out.push_back({"Textures/Glow.tga", 64, 64, true, [](Canvas& c) { PaintGlow(c, {1, 1, 1, 1}, 0.0f); }});
    out.push_back({"Textures/LaserGlow.tga", 64, 64, true, [](Canvas& c) {
                       PaintGlow(c, {1.0f, 0.25f, 0.15f, 1}, 1.0f);
                   }});
    out.push_back({"Textures/EngineGlow.tga", 64, 64, true, [](Canvas& c) {
                       PaintGlow(c, {0.35f, 0.6f, 1.0f, 1}, 0.8f);
                   }});
    out.push_back({"Textures/Spark.tga", 32, 32, true, [](Canvas& c) {
                       PaintGlow(c, {1.0f, 0.8f, 0.4f, 1}, 1.0f);
                   }});
    out.push_back({"Textures/Explosion.tga", 128, 128, true, PaintExplosion});
    out.push_back({"Textures/Smoke.tga", 128, 128, true, PaintSmoke});
}

} // namespace art
