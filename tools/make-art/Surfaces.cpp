// The textures of the props. Most repeat across their edges, since the
// models lay them out by their size in world units.
#include "Art.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Metal plates of `cell` pixels in rows shifted by half a plate, each a
// little lighter or darker, with grooves between them and grime over all.
Rgba Plating(float x, float y, int size, int cell, Rgba base, unsigned seed)
{
    // Plates tile only when `size` is a multiple of `cell` and holds an even number of rows. Sizes
    // 256 and 128 with cells of 32 or 64 meet both conditions.
    const int row = static_cast<int>(y) / cell;
    // The wrap joins the half plate cut off at the right edge to the one at the left. With size
    // 256 and cell 32, in an odd row x = 240 gives 256 % 256 = 0 and x = 0 gives 16, so both
    // halves belong to column 0 and share one shade.
    const int shifted = (static_cast<int>(x) + (row % 2) * cell / 2) % size;
    const int col = shifted / cell;
    const int lx = shifted % cell, ly = static_cast<int>(y) % cell;
    float shade = 0.85f + 0.25f * Hash01(static_cast<unsigned>(col), static_cast<unsigned>(row), seed);
    // The order matters at the corners: a groove wins over the light edge, and the light edge over
    // the dark one. The groove replaces the plate's random shade instead of scaling it, so all
    // grooves start equally dark.
    if (lx == 0 || ly == 0)
        shade = 0.4f;
    else if (lx == 1 || ly == 1)
        shade *= 1.2f;
    else if (lx == cell - 1 || ly == cell - 1)
        shade *= 0.75f;
    // Grime comes last so that it also covers the grooves. It scales by 0.8 to 1.15.
    shade *= 0.8f + 0.35f * TileFbm(x, y, size, 8, 4, seed + 5);
    return Scale(base, shade);
}

// Returns 1 in the first half of each period of 2 * width and 0 in the second. Callers pass x + y
// for diagonal stripes. The periods, 32 pixels on a 256 picture and 16 on a 128 one, divide the
// width, so the stripes continue across the side edges.
float Stripe(float along, float width)
{
    return std::fmod(along, 2.0f * width) < width ? 1.0f : 0.0f;
}

// Uses `seed`, `seed + 1` and `seed + 2`, so seeds of different rocks should lie at least three
// apart to avoid sharing a noise field.
Rgba Rock(float x, float y, int size, Rgba dark, Rgba light, unsigned seed)
{
    const float body = TileFbm(x, y, size, 4, 6, seed);
    const float cracks = TileFbm(x, y, size, 8, 3, seed + 1);
    Rgba c = Mix(dark, light, body);
    // A narrow band around the middle value of smooth noise follows its contour lines, which read
    // as thin cracks. Values from 0.485 to 0.515 are darkened, and a wider tolerance thickens the
    // cracks.
    if (std::fabs(cracks - 0.5f) < 0.015f)
        c = Scale(c, 0.5f);
    // About one pixel in a hundred is brightened. The hash is taken per pixel without
    // interpolation, so the specks stay sharp.
    if (Hash01(static_cast<unsigned>(x), static_cast<unsigned>(y), seed + 2) > 0.99f)
        c = Scale(c, 1.25f);
    return c;
}

void PaintStation(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        Rgba c = Plating(x, y, n, 32, {0.62f, 0.64f, 0.68f, 1}, 401);
        // Every fourth row of plates carries a row of lit windows.
        const int row = static_cast<int>(y) / 32, ly = static_cast<int>(y) % 32;
        // On 256 pixels there are eight plate rows, so this picks rows 1 and 5, and the windows
        // fill y 44 to 49 and 172 to 177.
        if (row % 4 == 1 && ly >= 12 && ly < 18) {
            const int lx = static_cast<int>(x) % 8;
            if (lx >= 2 && lx < 6) {
                // Dividing x by 8 gives all four pixel columns of a window the same hash, so a
                // window is lit or dark as a whole. About 70 percent are lit.
                const bool lit = Hash01(static_cast<unsigned>(x) / 8, static_cast<unsigned>(row), 402) > 0.3f;
                c = lit ? Rgba{1.0f, 0.88f, 0.55f, 1} : Rgba{0.08f, 0.09f, 0.12f, 1};
            }
        }
        if (row % 4 == 3 && ly >= 10 && ly < 22)
            c = Mix(c, {0.20f, 0.35f, 0.60f, 1}, 0.6f); // a blue band
        return c;
    });
}

void PaintRepairBase(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        Rgba c = Plating(x, y, n, 64, {0.70f, 0.70f, 0.66f, 1}, 501);
        // At 256 pixels the hazard band covers y 192 to 223, the first half of the last plate row.
        if (y >= n * 0.75f && y < n * 0.875f)
            c = Stripe(x + y, 16.0f) ? Rgba{0.85f, 0.65f, 0.05f, 1} : Rgba{0.08f, 0.08f, 0.08f, 1};
        // Distances from the nearest cross centre. At 256 pixels the centres are x = 64 and 192 at
        // y = 96, each the middle of a 64 pixel plate in the shifted row 1. The arms reach 26
        // pixels out and are 16 wide.
        const float cx = std::fabs(std::fmod(x, 128.0f) - 64.0f), cy = std::fabs(y - n * 0.375f);
        if ((cx < 8 && cy < 26) || (cx < 26 && cy < 8))
            c = {0.15f, 0.85f, 0.30f, 1}; // repair cross
        return c;
    });
}

// Around the body (u) and along it (v, 0 at the tail): a dark nozzle end,
// a white body with markings, a red warhead band before the nose.
void PaintMissile(Canvas& canvas)
{
    const float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    canvas.Fill([&](float x, float y) {
        const float along = 1.0f - y / h; // file rows run from the nose down to the tail
        const float grime = 0.88f + 0.12f * Noise2(x * 0.2f, y * 0.2f, 601);
        if (along < 0.1f)
            return Scale({0.18f, 0.18f, 0.2f, 1}, grime);
        if (along > 0.72f && along < 0.8f)
            return Scale({0.80f, 0.10f, 0.08f, 1}, grime);
        // Four dark dashes around the body: at width 64 the period is 16 pixels with 8 of them
        // dark. A whole number of periods lets the pattern close where the texture wraps round.
        if (along > 0.3f && along < 0.34f && std::fmod(x, w / 4.0f) < w / 8.0f)
            return Scale({0.1f, 0.1f, 0.1f, 1}, grime);
        return Scale({0.90f, 0.90f, 0.88f, 1}, grime);
    });
}

// Across the bolt (u) and along it (v): a white-hot core in a red glow,
// fading towards both ends.
void PaintLaser(Canvas& canvas)
{
    const float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    canvas.Fill([&](float x, float y) {
        // Both distances are 0 on the centre lines and 1 at the borders.
        const float across = std::fabs(x / w * 2.0f - 1.0f), along = std::fabs(y / h * 2.0f - 1.0f);
        const float ends = 1.0f - SmoothStep(0.6f, 1.0f, along);
        // The glow falls to half at about 0.34 of the half width and the core at about 0.11, so
        // the core stays a thin line within it.
        const float glow = std::exp(-across * across * 6.0f) * ends;
        const float core = std::exp(-across * across * 60.0f) * ends;
        const Rgba c = Mix({1.0f, 0.2f, 0.1f, 1}, {1.0f, 0.95f, 0.85f, 1}, Clamp01(core * 1.3f));
        // In the middle the sum is 0.9 + 1 = 1.9, hence the clamp. The colour stays red where
        // alpha reaches 0.
        return Rgba{c.r, c.g, c.b, Clamp01(glow * 0.9f + core)};
    });
}

void PaintTech(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        // Folding the noise about 0.5 makes a ridge that peaks at 1 wherever the noise crosses its
        // middle value, giving connected lines instead of blobs.
        const float ridge = 1.0f - std::fabs(TileFbm(x, y, n, 4, 5, 701) * 2.0f - 1.0f);
        // The power thins the ridge: 0.9 becomes 0.43 but 0.7 only 0.06. After the factor 1.5
        // below, the vein colour is full from a ridge of about 0.95.
        const float vein = std::pow(ridge, 8.0f);
        Rgba c = Mix({0.30f, 0.14f, 0.42f, 1}, {0.55f, 0.30f, 0.65f, 1}, TileFbm(x, y, n, 8, 3, 702));
        return Mix(c, {0.45f, 1.0f, 0.60f, 1}, Clamp01(vein * 1.5f));
    });
}

void PaintPowerUp(Canvas& canvas)
{
    const int n = canvas.Width();
    const float cell = n / 8.0f;
    canvas.Fill([&](float x, float y) {
        // Honeycomb: distance to the nearest cell centre of two offset grids.
        const float gx = x / cell, gy = y / (cell * 0.866f);
        const int row = static_cast<int>(std::floor(gy));
        const float ox = (row % 2) ? 0.5f : 0.0f;
        // Offsets from the centre of the cell, each from -0.5 to 0.5. In an odd row gx = 3.2 gives
        // 3.2 - 2 - 0.5 - 0.5 = 0.2, since that cell runs from 2.5 to 3.5.
        const float fx = gx - std::floor(gx - ox) - ox - 0.5f, fy = gy - row - 0.5f;
        // The first term makes the slanted sides of the hexagon and the second its flat top and
        // bottom. At fy = 0 the outline starts at |fx| = 0.35, and near the top at |fy| = 0.4
        // already at 0.17.
        const float d = std::max(std::fabs(fx) * 1.15f + std::fabs(fy) * 0.5f, std::fabs(fy));
        const float line = SmoothStep(0.40f, 0.46f, d);
        const Rgba fill = Mix({0.85f, 0.55f, 0.05f, 1}, {1.0f, 0.85f, 0.30f, 1}, TileFbm(x, y, n, 4, 3, 801));
        return Mix(fill, {1.0f, 1.0f, 0.85f, 1}, line);
    });
}

// Corrugated orange cargo metal with worn edges.
void PaintContainer(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        // Sixteen full waves fit across the picture, so the ribs meet at the side edges. A
        // fractional count would leave a seam.
        const float ribs = 0.8f + 0.2f * std::sin(x / n * 6.2831853f * 16.0f);
        const float wear = TileFbm(x, y, n, 8, 5, 901);
        Rgba c = Scale({0.85f, 0.42f, 0.10f, 1}, ribs * (0.85f + 0.25f * wear));
        // Bare metal keeps the rib shading so worn patches still look corrugated. The frame is
        // tested afterwards and therefore covers wear too.
        if (wear > 0.68f)
            c = Scale({0.45f, 0.42f, 0.40f, 1}, ribs); // paint worn to bare metal
        if (static_cast<int>(y) % 128 < 4)
            c = {0.15f, 0.15f, 0.15f, 1}; // frame
        return c;
    });
}

void PaintDataPort(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        Rgba c = Plating(x, y, n, 64, {0.36f, 0.40f, 0.46f, 1}, 1001);
        // Circuit traces: cell-wise horizontal or vertical runs with pads.
        const int cx = static_cast<int>(x) / 16, cy = static_cast<int>(y) / 16;
        const float lx = std::fmod(x, 16.0f), ly = std::fmod(y, 16.0f);
        // One hash per 16 pixel cell decides its content: below 0.4 a horizontal run, above 0.6 a
        // vertical one, between them nothing. Runs pass through the cell's middle, so neighbours
        // of the same direction join up.
        const float pick = Hash01(static_cast<unsigned>(cx), static_cast<unsigned>(cy), 1002);
        const bool trace =
            (pick < 0.4f && std::fabs(ly - 8) < 1.2f) || (pick > 0.6f && std::fabs(lx - 8) < 1.2f);
        // Values above 0.9 also satisfy the vertical test, so a pad sits on a vertical run.
        const bool pad = pick > 0.9f && std::hypot(lx - 8, ly - 8) < 3.0f;
        if (trace || pad)
            c = {0.25f, 0.90f, 1.0f, 1};
        return c;
    });
}

// Swirling translucent bands; the game tints the well by its state.
void PaintGravityWell(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        const float u = x / n, v = y / n;
        const float swirl = TileFbm(x, y, n, 4, 4, 1101);
        // The whole factors 3 and 2 advance the sine by full turns across the picture, and the
        // swirl itself tiles, so the bands meet at all edges.
        const float band = 0.5f + 0.5f * std::sin((u * 3.0f + v * 2.0f + swirl * 1.5f) * 6.2831853f);
        // Alpha runs from 0.25 to 0.8. Squaring narrows the opaque part of each band.
        const float a = 0.25f + 0.55f * band * band;
        return Rgba{0.75f + 0.25f * band, 0.85f + 0.15f * band, 1.0f, a};
    });
}

void PaintDefenceGun(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        Rgba c = Plating(x, y, n, 32, {0.30f, 0.32f, 0.30f, 1}, 1201);
        if (y >= n * 0.45f && y < n * 0.55f)
            c = Stripe(x + y, 8.0f) ? Rgba{0.85f, 0.70f, 0.05f, 1} : Rgba{0.06f, 0.06f, 0.06f, 1};
        return c;
    });
}

} // namespace

// The painters capture nothing from this call, so they can run after it returns. The flag before
// each painter is passed to WriteTga as its alpha argument and is true for the two pictures whose
// painters compute an alpha.
void AddSurfacePictures(std::vector<Picture>& out)
{
    out.push_back(
        {"Textures/Asteroid.tga", 256, 256, false, [](Canvas& c) {
             c.Fill([&](float x, float y) {
                 return Rock(x, y, c.Width(), {0.22f, 0.20f, 0.18f, 1}, {0.58f, 0.54f, 0.48f, 1}, 301);
             });
         }});
    out.push_back(
        {"Textures/AsteroidOre.tga", 256, 256, false, [](Canvas& c) {
             c.Fill([&](float x, float y) {
                 Rgba r = Rock(x, y, c.Width(), {0.14f, 0.10f, 0.08f, 1}, {0.38f, 0.28f, 0.20f, 1}, 311);
                 // The same fold about 0.5 as in PaintTech. Ore begins where the noise is within
                 // 0.04 of 0.5 and is full within 0.01.
                 const float vein = 1.0f - std::fabs(TileFbm(x, y, c.Width(), 4, 4, 312) * 2.0f - 1.0f);
                 return Mix(r, {0.95f, 0.60f, 0.25f, 1}, SmoothStep(0.92f, 0.98f, vein));
             });
         }});
    out.push_back(
        {"Textures/AsteroidIce.tga", 256, 256, false, [](Canvas& c) {
             c.Fill([&](float x, float y) {
                 return Rock(x, y, c.Width(), {0.45f, 0.55f, 0.65f, 1}, {0.88f, 0.93f, 1.0f, 1}, 321);
             });
         }});
    out.push_back({"Textures/Station.tga", 256, 256, false, PaintStation});
    out.push_back({"Textures/RepairBase.tga", 256, 256, false, PaintRepairBase});
    out.push_back({"Textures/Missile.tga", 64, 128, false, PaintMissile});
    out.push_back({"Textures/Laser.tga", 32, 128, true, PaintLaser});
    out.push_back({"Textures/Tech.tga", 128, 128, false, PaintTech});
    out.push_back({"Textures/PowerUp.tga", 128, 128, false, PaintPowerUp});
    out.push_back({"Textures/Container.tga", 256, 256, false, PaintContainer});
    out.push_back({"Textures/DataPort.tga", 256, 256, false, PaintDataPort});
    out.push_back({"Textures/GravityWell.tga", 256, 256, true, PaintGravityWell});
    out.push_back({"Textures/DefenceGun.tga", 128, 128, false, PaintDefenceGun});
}

} // namespace art
