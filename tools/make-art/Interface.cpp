// The menu backdrop and its highlight and cursor, the HUD panel, the
// crosshair, the slot icons and the detail texture.
#include "Art.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace art {

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float SmoothStep(float edge0, float edge1, float v)
{
    // The edges must differ, or this divides by zero. Passing the larger edge first gives a
    // falling ramp.
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    // The curve is flat at both ends, so ramps join their surroundings without a visible crease: t
    // = 0.25 gives about 0.16 and t = 0.5 gives 0.5.
    return t * t * (3.0f - 2.0f * t);
}

namespace {

constexpr int kMenuSide = 1024; // the whole backdrop; each quarter is one texture
const Rgba kFrameColour = {0.30f, 0.62f, 0.78f, 1.0f};

// The menu backdrop at (u, v) in 0..1 (v down): deep space with a nebula and
// a planet's rim on the right, where the ship model turns, and a darkened
// panel on the left behind the rows of text and a title band at the top.
Rgba MenuBackdrop(float u, float v)
{
    // Positions in pixels of the whole backdrop, not of one quarter. The stars, the panel and the
    // title lines are placed in these units.
    const float px = u * kMenuSide, py = v * kMenuSide;
    Rgba c = Mix({0.020f, 0.030f, 0.080f, 1}, {0.045f, 0.020f, 0.070f, 1}, v);

    const float cloud = Fbm3(u * 3.0f, v * 3.0f, 0.7f, 6, 11);
    const float wisps = Fbm3(u * 7.0f + 3.0f, v * 7.0f, 1.9f, 4, 12);
    // Noise below 0.45 leaves the sky bare. The second factor grows from 0.35 at the left edge to
    // 1 at the right, which keeps the menu side calmer.
    const float nebula = SmoothStep(0.45f, 0.80f, cloud) * (0.35f + 0.65f * u);
    c.r += 0.30f * nebula * wisps;
    c.g += 0.10f * nebula;
    c.b += 0.38f * nebula * (1.1f - wisps * 0.5f);

    // Truncating to whole pixels gives each backdrop pixel its own hash, so a star is exactly one
    // pixel and lands in the same place on every run.
    const unsigned sx = static_cast<unsigned>(px), sy = static_cast<unsigned>(py);
    const float star = Hash01(sx, sy, 77);
    // If the hash spreads evenly, about one pixel in 400 passes. A second seed sets the
    // brightness, so it doesn't depend on how far the first hash cleared the threshold.
    if (star > 0.9975f) {
        const float b = 0.35f + 0.65f * Hash01(sx, sy, 78);
        c.r += b * 0.85f;
        c.g += b * 0.88f;
        c.b += b;
    }

    // A planet low on the right: a lit rim towards the top left, bands of
    // cloud, and a thin atmosphere outside it.
    const float cx = 0.93f, cy = 1.18f, radius = 0.56f;
    // The centre lies below the picture, at v = 1.18, so only the cap shows. Its top is at 1.18 -
    // 0.56 = 0.62, about row 635 of 1024.
    const float dist = std::hypot(u - cx, v - cy);
    if (dist < radius) {
        const float nx = (u - cx) / radius, ny = (v - cy) / radius;
        // Rebuilds the sphere's normal from its flat outline, with nz pointing at the viewer. The
        // max keeps rounding near the rim from handing sqrt a negative number.
        const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
        // The negative weights on nx and ny put the light at the upper left, as v grows downwards.
        const float light = Clamp01(-0.55f * nx - 0.65f * ny + 0.35f * nz);
        // The high frequency along ny against the low ones along nx and nz stretches the noise
        // into horizontal bands.
        const float bands = Fbm3(nx * 2.0f, ny * 9.0f, nz * 2.0f, 5, 13);
        const Rgba surface = Mix({0.05f, 0.10f, 0.22f, 1}, {0.22f, 0.35f, 0.55f, 1}, bands);
        // Softens the rim over the outermost 1.5 pixels. Mixing, rather than adding, lets the
        // planet hide the stars and nebula already in c.
        const float edge = Clamp01((radius - dist) * kMenuSide / 1.5f);
        c = Mix(c, Scale(surface, 0.08f + 0.9f * light * light), edge);
    }
    // The glow peaks on the rim and drops to about a third within 17 pixels on either side. The
    // second factor weakens it towards the right and the bottom, away from the light.
    const float halo =
        std::exp(-std::fabs(dist - radius) * 60.0f) * Clamp01(0.2f - (v - cy) * 0.5f + (cx - u));
    c.r += 0.10f * halo;
    c.g += 0.30f * halo;
    c.b += 0.55f * halo;

    // The panel behind the menu rows and the title band.
    const Vec2 p{px, py};
    // Corners are in whole-backdrop pixels, with the top right one cut off. The panel ends at x =
    // 498 and so stays within the two left quarters, which meet at 512.
    const float panel = SdPolygon(p, {{51, 266}, {468, 266}, {498, 296}, {498, 901}, {51, 901}});
    if (panel < 0.0f)
        c = Scale(c, 0.42f);
    // The absolute distance makes a thin line glowing to both sides of the outline. It is mixed in
    // after the darkening, so the frame itself keeps its brightness.
    const float frame = std::exp(-std::fabs(panel) * 0.9f);
    c = Mix(c, kFrameColour, 0.55f * frame);
    for (const float line : {62.0f, 184.0f}) {
        // Both title lines fade in from x = 40 to 160 and out again from 860 to 984, so they have
        // no hard ends.
        const float along = SmoothStep(40.0f, 160.0f, px) * (1.0f - SmoothStep(860.0f, 984.0f, px));
        c = Mix(c, kFrameColour, 0.6f * along * std::exp(-std::fabs(py - line) * 0.9f));
    }
    // Coming after the lines, this also dims their inner halves: the row centred at 61.5 keeps its
    // colour, while the one at 62.5 is scaled.
    if (py > 62.0f && py < 184.0f)
        c = Scale(c, 0.7f);
    c.a = 1.0f;
    return c;
}

// One quarter of the backdrop: column `col` (0 left) and row `row` (0 top).
void PaintMenuQuarter(Canvas& canvas, int col, int row)
{
    const float side = static_cast<float>(canvas.Width());
    canvas.Fill([&](float x, float y) {
        // The canvas must be square, since its width serves for both axes. With 512-pixel
        // quarters, the last column of the left one samples 511.5 / 1024 and the first of the
        // right one 512.5 / 1024, so the quarters join without a seam.
        return MenuBackdrop((x + col * side) / (2.0f * side), (y + row * side) / (2.0f * side));
    });
}

void PaintCursor(Canvas& canvas)
{
    // Transparent, but white rather than black, so that interpolating between pixels at the
    // cursor's edge doesn't pull in a dark fringe.
    canvas.Fill([](float, float) { return Rgba{1, 1, 1, 0}; });
    const std::vector<Vec2> arrow = {{2, 2},      {2, 25},     {8, 19},    {12.5f, 29},
                                     {16.5f, 27}, {12, 17.5f}, {20, 17.5f}};
    // Three passes from largest to smallest, each covering the middle of the one before: a dark
    // outline grown by 1.6 pixels, the white arrow, and a pale blue core inset by 2.5. Reversing
    // the order would hide the smaller shapes.
    canvas.Paint([&](Vec2 p) { return SdPolygon(p, arrow) - 1.6f; }, {0.02f, 0.05f, 0.1f, 0.9f});
    canvas.Paint([&](Vec2 p) { return SdPolygon(p, arrow); }, {1, 1, 1, 1});
    canvas.Paint([&](Vec2 p) { return SdPolygon(p, arrow) + 2.5f; }, {0.70f, 0.90f, 1.0f, 1});
}

// The highlight of the current menu row: a glowing bar with bright edges, a
// marker at the left and a fade towards the right.
void PaintEnabler(Canvas& canvas)
{
    const float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    canvas.Fill([&](float x, float y) {
        // Full strength over the left 55 percent of the width, then down to nothing at the right
        // border.
        const float fade = 1.0f - SmoothStep(w * 0.55f, w, x);
        const float centre = 1.0f - std::fabs(y - h * 0.5f) / (h * 0.5f);
        // Before the fade, the body runs from alpha 0.18 at the top and bottom to 0.40 along the
        // middle.
        float a = (0.18f + 0.22f * centre) * fade;
        // The bright lines sit 2.5 pixels in from the top and bottom, which is the centre of the
        // third row from each side, so each line peaks on one row.
        const float edge =
            std::max(std::exp(-std::fabs(y - 2.5f) * 1.4f), std::exp(-std::fabs(y - (h - 2.5f)) * 1.4f));
        // Taking the larger value, not the sum, keeps the lines at 0.85 at most and lets the body
        // show between them.
        a = std::max(a, 0.85f * edge * fade);
        return Rgba{0.35f + 0.4f * edge, 0.70f + 0.2f * edge, 0.90f + 0.1f * edge, a};
    });
    const float mid = h * 0.5f;
    // The marker has to follow Fill, which would overwrite it. It is centred on the bar's height
    // but has a fixed size of 10 by 14 pixels.
    canvas.Paint(
        [&](Vec2 p) {
            return SdPolygon(p, {{6, mid - 7}, {16, mid}, {6, mid + 7}});
        },
        {0.85f, 0.97f, 1, 1});
}

void PaintPanel(Canvas& canvas)
{
    const float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    // The top left and bottom right corners are cut by 18 pixels. The outline stays 2 pixels
    // inside the canvas, which leaves room for the soft edge.
    const std::vector<Vec2> outline = {{20, 2},         {w - 2, 2}, {w - 2, h - 20},
                                       {w - 20, h - 2}, {2, h - 2}, {2, 20}};
    canvas.Fill([&](float x, float y) {
        const float d = SdPolygon({x, y}, outline);
        if (d > 0.5f)
            return Rgba{0, 0, 0, 0};
        // Every fourth row is a fifth darker, like scan lines; the alpha falls from 0.62 at the
        // top to 0.50 at the bottom.
        const float scan = (static_cast<int>(y) % 4 == 0) ? 0.8f : 1.0f;
        Rgba c{0.03f * scan, 0.07f * scan, 0.13f * scan, 0.62f - 0.12f * y / h};
        const float border = std::exp(-std::fabs(d + 1.5f) * 1.1f);
        const float inner = 0.35f * std::exp(-std::fabs(d + 7.0f) * 1.5f);
        c = Mix(c, Rgba{0.32f, 0.64f, 0.82f, 0.95f}, Clamp01(border + inner));
        // The same half-pixel ramp as in Canvas::Paint, applied by hand because this shape is
        // drawn with Fill.
        c.a *= Clamp01(0.5f - d);
        return c;
    });
}

void PaintCrosshair(Canvas& canvas)
{
    canvas.Fill([](float, float) { return Rgba{1, 1, 1, 0}; });
    // The middle of a 64-pixel canvas, on the corner shared by the four central pixels, so the
    // mark comes out symmetric.
    const Vec2 c{32, 32};
    const Rgba white{1, 1, 1, 1};
    canvas.Paint([&](Vec2 p) { return SdRing(p, c, 11.0f, 1.0f); }, white);
    canvas.Paint([&](Vec2 p) { return SdCircle(p, c, 1.6f); }, white);
    for (const Vec2 dir : {Vec2{1, 0}, Vec2{-1, 0}, Vec2{0, 1}, Vec2{0, -1}})
        canvas.Paint(
            [&](Vec2 p) {
                // Each arm runs from 16 to 28 pixels from the centre. The ring ends at 12, and
                // with the round caps the arms begin at 14.9, so a gap remains between them.
                return SdSegment(p, {c.x + dir.x * 16, c.y + dir.y * 16},
                                 {c.x + dir.x * 28, c.y + dir.y * 28}, 1.1f);
            },
            white);
}

using Shape = std::function<float(Vec2)>;

// A white-on-transparent icon from the union of `shapes`.
void PaintIcon(Canvas& canvas, const std::vector<Shape>& shapes)
{
    canvas.Fill([](float, float) { return Rgba{1, 1, 1, 0}; });
    canvas.Paint(
        [&](Vec2 p) {
            // The smallest distance is the union of the shapes. Painting them in a single pass
            // matters: two overlapping soft edges of 0.5 painted separately would build up to 0.75
            // and leave bumps at the joints. An empty list paints nothing.
            float d = 1e30f;
            for (const Shape& s : shapes)
                d = std::min(d, s(p));
            return d;
        },
        {1, 1, 1, 1});
}

void PaintDefenceGunIcon(Canvas& canvas)
{
    PaintIcon(canvas, {
                          [](Vec2 p) {
                              // The larger of two distances is their intersection: the circle cut
                              // by the half-plane above y = 40 leaves the upper half.
                              return std::max(SdCircle(p, {32, 40}, 14), p.y - 40);
                          }, // dome
                          [](Vec2 p) {
                              return SdBox(p, {32, 44}, {22, 3.5f});
                          }, // base plate
                          [](Vec2 p) {
                              return SdBox(p, {32, 52}, {14, 3});
                          }, // footing
                          [](Vec2 p) {
                              // Starts about 9 pixels from the dome's centre, well within its
                              // radius of 14, so barrel and dome merge without a gap.
                              return SdSegment(p, {36, 32}, {54, 14}, 3.2f);
                          }, // barrel
                          [](Vec2 p) {
                              // Subtracting from a distance grows the shape, so the muzzle's half
                              // width is 2.5, still thinner than the barrel's 3.2.
                              return SdSegment(p, {52, 16}, {58, 10}, 2.0f) - 0.5f;
                          }, // muzzle
                      });
}

void PaintGravityIcon(Canvas& canvas)
{
    PaintIcon(canvas, {
                          [](Vec2 p) {
                              return SdCircle(p, {32, 32}, 6);
                          },
                          [](Vec2 p) {
                              return SdRing(p, {32, 32}, 14, 2.0f);
                          },
                          [](Vec2 p) {
                              return SdRing(p, {32, 32}, 23, 1.5f);
                          },
                          [](Vec2 p) {
                              // The four ticks cross the outer ring. With their caps they span
                              // 18.5 to 31.5 pixels from the centre, clear of the inner ring,
                              // which ends at 16, and just inside the canvas.
                              return SdSegment(p, {32, 2}, {32, 12}, 1.5f);
                          },
                          [](Vec2 p) {
                              return SdSegment(p, {32, 52}, {32, 62}, 1.5f);
                          },
                          [](Vec2 p) {
                              return SdSegment(p, {2, 32}, {12, 32}, 1.5f);
                          },
                          [](Vec2 p) {
                              return SdSegment(p, {52, 32}, {62, 32}, 1.5f);
                          },
                      });
}

void PaintRepairIcon(Canvas& canvas)
{
    PaintIcon(canvas, {
                          [](Vec2 p) {
                              return SdRing(p, {32, 32}, 27, 2.5f);
                          },
                          [](Vec2 p) {
                              // Subtracting 1 grows each bar by a pixel and rounds its corners.
                              // The arms end 18 pixels from the centre, short of the ring, which
                              // starts at 24.5.
                              return SdBox(p, {32, 32}, {6, 17}) - 1.0f;
                          },
                          [](Vec2 p) {
                              return SdBox(p, {32, 32}, {17, 6}) - 1.0f;
                          },
                      });
}

void PaintContainerIcon(Canvas& canvas)
{
    // A crate seen from a corner: the outline and its three visible edges.
    const std::vector<Vec2> hexagon = {{32, 5}, {56, 18}, {56, 46}, {32, 59}, {8, 46}, {8, 18}};
    // The absolute distance turns the filled hexagon into an outline 5 pixels wide. The three
    // edges meet at the centre and stop just short of the corners, inside the width of that
    // outline.
    PaintIcon(canvas, {
                          [=](Vec2 p) { return std::fabs(SdPolygon(p, hexagon)) - 2.5f; },
                          [](Vec2 p) {
                              return SdSegment(p, {32, 32}, {32, 58}, 2.2f);
                          },
                          [](Vec2 p) {
                              return SdSegment(p, {32, 32}, {9, 19}, 2.2f);
                          },
                          [](Vec2 p) {
                              return SdSegment(p, {32, 32}, {55, 19}, 2.2f);
                          },
                      });
}

void PaintTechIcon(Canvas& canvas)
{
    // A crystal: a diamond outline around a solid core, with three sparks.
    const std::vector<Vec2> outer = {{32, 3}, {52, 32}, {32, 61}, {12, 32}};
    const std::vector<Vec2> core = {{32, 17}, {42, 32}, {32, 47}, {22, 32}};
    // The outline reaches 2.2 pixels to either side of the outer diamond, leaving a clear gap
    // before the solid core. The sparks lie outside both.
    PaintIcon(canvas, {
                          [=](Vec2 p) { return std::fabs(SdPolygon(p, outer)) - 2.2f; },
                          [=](Vec2 p) { return SdPolygon(p, core); },
                          [](Vec2 p) {
                              return SdCircle(p, {55, 10}, 2.8f);
                          },
                          [](Vec2 p) {
                              return SdCircle(p, {9, 54}, 2.8f);
                          },
                          [](Vec2 p) {
                              return SdCircle(p, {56, 54}, 2.0f);
                          },
                      });
}

void PaintPowerUpIcon(Canvas& canvas)
{
    const std::vector<Vec2> bolt = {{38, 2}, {14, 36}, {30, 36}, {24, 62}, {50, 26}, {34, 26}, {42, 2}};
    PaintIcon(canvas, {[=](Vec2 p) { return SdPolygon(p, bolt); }});
}

// Grey around the middle, so that a detail pass neither darkens nor
// brightens on average; repeats across its edges.
void PaintDetail(Canvas& canvas)
{
    const int n = canvas.Width();
    canvas.Fill([&](float x, float y) {
        // The tiling noise is recentred to -1..1 and the grain adds at most 0.025 either way, so v
        // stays within about 0.255 to 0.745 and is never clipped. The grain needs no tiling, as
        // neighbouring pixels are unrelated anyway. The canvas must be square, because its width
        // is the repeat length on both axes.
        const float v = 0.5f + 0.22f * (TileFbm(x, y, n, 8, 5, 31) - 0.5f) * 2.0f +
                        0.05f * (Hash01(static_cast<unsigned>(x), static_cast<unsigned>(y), 32) - 0.5f);
        return Rgba{v, v, v, 1};
    });
}

} // namespace

// The window's icon: a light arrowhead of a ship on a dark blue disc, on
// black (the icon has no alpha).
void PaintWindowIcon(Canvas& canvas)
{
    canvas.Fill([](float, float) { return Rgba{0, 0, 0, 1}; });
    canvas.Paint([](Vec2 p) { return SdCircle(p, {16, 16}, 15); }, {0.08f, 0.12f, 0.35f, 1});
    canvas.Paint(
        [](Vec2 p) {
            return SdPolygon(p, {{16, 4}, {27, 26}, {16, 21}, {5, 26}});
        },
        {0.85f, 0.9f, 1.0f, 1});
    // The orange dot comes last, so that it lies over the notch in the ship's tail.
    canvas.Paint([](Vec2 p) { return SdCircle(p, {16, 24}, 2.5f); }, {1.0f, 0.6f, 0.2f, 1});
}

// Only queues the pictures; the painters run later, when a caller invokes them. Most painters use
// fixed pixel coordinates, so a size given here can't change without reworking the matching
// painter.
void AddInterfacePictures(std::vector<Picture>& out)
{
    out.push_back({"Icon107.bmp", 32, 32, false, PaintWindowIcon});
    const int quarter = kMenuSide / 2;
    // The name carries the column before the row, so Menu_10 is the top right quarter. The painter
    // copies col and row, since the loop is over by the time it runs.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            out.push_back({"Textures/Menu_" + std::to_string(col) + std::to_string(row) + ".tga", quarter,
                           quarter, false, [=](Canvas& c) { PaintMenuQuarter(c, col, row); }});
    out.push_back({"Textures/Cursor.tga", 32, 32, true, PaintCursor});
    out.push_back({"Textures/Enabler.tga", 256, 32, true, PaintEnabler});
    out.push_back({"Textures/panel.tga", 512, 128, true, PaintPanel});
    out.push_back({"Textures/crosshair.tga", 64, 64, true, PaintCrosshair});
    out.push_back({"Textures/icon_defgun.tga", 64, 64, true, PaintDefenceGunIcon});
    out.push_back({"Textures/icon_grav.tga", 64, 64, true, PaintGravityIcon});
    out.push_back({"Textures/icon_repair.tga", 64, 64, true, PaintRepairIcon});
    out.push_back({"Textures/icon_container.tga", 64, 64, true, PaintContainerIcon});
    out.push_back({"Textures/icon_tech.tga", 64, 64, true, PaintTechIcon});
    out.push_back({"Textures/icon_powerup.tga", 64, 64, true, PaintPowerUpIcon});
    // At 256 pixels the first of the five octaves has cells 32 pixels wide and the last has cells
    // of 2.
    out.push_back({"Textures/detail.tga", 256, 256, false, PaintDetail});
}

} // namespace art
