/*
 * Paints the ship and rock pictures out of hashed noise and arithmetic, and saves an image as TGA.
 * The two Make functions allocate an RGB8 image, then fill it through Put; for a ship, three
 * painters each cover their own rectangle of the picture. Rows count down from the top: WriteTga
 * sends row 0 first and marks the file that way, which is why the hull, at v 0.25 to 1, is painted
 * from row 0. Fixed offsets added to the seed keep one noise from echoing another in the same
 * picture.
 */
#include "Textures.h"

#include <Vexo/Image.h>
#include <Vexo/TexFormat.h>
#include <Vexo/Texture.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace content {

namespace {

// The slope is zero at t = 0 and t = 1, so neighbouring noise cells join without a visible crease;
// 0.25 gives 0.156.
float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Value noise that repeats every `period` lattice cells; 0..1.
float TileNoise(float x, float y, int period, unsigned seed)
{
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float tx = Smooth(x - std::floor(x)), ty = Smooth(y - std::floor(y));
    // The second modulo keeps negative cells in range. With period 8, cell 8 wraps to 0 and cell
    // -1 to 7, so the last cell blends into the first and the noise closes on itself.
    auto at = [&](int cx, int cy) {
        const unsigned wx = static_cast<unsigned>(((cx % period) + period) % period);
        const unsigned wy = static_cast<unsigned>(((cy % period) + period) % period);
        return Hash01(wx, wy, seed);
    };
    const float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
}

// Several octaves of TileNoise over an image of `size` pixels that repeats
// across its edges; `cells` lattice cells for the first octave.
float Fractal(int x, int y, int size, int cells, int octaves, unsigned seed)
{
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        // Doubling the cells each octave keeps the period a whole number, and the scale makes
        // `size` pixels span exactly that period; any other scale would leave a step at the edge.
        const int period = cells << o;
        const float scale = static_cast<float>(period) / static_cast<float>(size);
        sum += amplitude * TileNoise(x * scale, y * scale, period, seed + static_cast<unsigned>(o));
        weight += amplitude;
        amplitude *= 0.5f;
    }
    // Dividing by the summed amplitudes (1.875 for four octaves) brings the result back to 0..1,
    // whatever the octave count.
    return sum / weight;
}

// Rounds to the nearest byte. Clamping comes first because shades above 1 push bright paint past
// 255, and converting an out-of-range float to a byte is undefined; 254.7 gives 255 and -3 gives
// 0.
unsigned char ToByte(float v)
{
    return static_cast<unsigned char>(
        std::clamp(v, 0.0f, 255.0f) + 0.5f >= 255.0f ? 255.0f : std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

void Put(Image& image, int x, int y, float r, float g, float b)
{
    unsigned char* p = image.PixelAddr(x, y);
    p[0] = ToByte(r);
    p[1] = ToByte(g);
    p[2] = ToByte(b);
}

void PaintHull(Image& image, const ShipPaint& paint, int width, int height)
{
    constexpr int kPanelW = 32, kPanelH = 24;
    // With 192 hull rows the stripe covers rows 80 to 91. That is 8 to 19 within the fourth row of
    // panels, so it stays clear of the seams and rivets.
    const int stripeTop = height * 5 / 12, stripeBottom = stripeTop + 12;
    for (int y = 0; y < height; ++y) {
        const int row = y / kPanelH;
        const int shift = (row % 2) * (kPanelW / 2);
        const int ly = y % kPanelH;
        for (int x = 0; x < width; ++x) {
            // Odd rows move half a panel, like brickwork. The wrap closes the pattern at the side
            // edges as long as the width is a multiple of kPanelW: in a 256-wide picture, the
            // panel starting at x = 240 continues at x = 0.
            const int sx = (x + shift) % width;
            const int col = sx / kPanelW;
            const int lx = sx % kPanelW;
            // The hash takes the panel's column and row, not the pixel, so a whole panel shares
            // one value; the extra 1 in the shade's hash makes brightness independent of hatching.
            const float pick = Hash01(static_cast<unsigned>(col), static_cast<unsigned>(row), paint.seed);
            float shade =
                0.88f + 0.2f * Hash01(static_cast<unsigned>(col), static_cast<unsigned>(row), paint.seed, 1);
            const bool hatch = pick < 0.12f;
            if (hatch)
                shade *= (ly % 4 == 0) ? 0.45f : 0.72f;
            // Seams: a dark groove with a lit edge below and to the right of
            // it and a shadowed one on the far side of the panel.
            if (lx == 0 || ly == 0)
                shade = 0.35f;
            else if (lx == 1 || ly == 1)
                shade *= 1.22f;
            else if (lx == kPanelW - 1 || ly == kPanelH - 1)
                shade *= 0.7f;
            // Rivets along the top and bottom of every panel.
            const bool rivetRow = ly == 4 || ly == kPanelH - 4;
            // Rivets sit at lx 3, 9, 15, 21 and 27. The second branch darkens the pixel one right
            // and one down from each, as a cast shadow.
            const bool rivetCol = lx % 6 == 3;
            if (rivetRow && rivetCol && lx > 2 && lx < kPanelW - 3)
                shade *= 1.45f;
            else if ((ly == 5 || ly == kPanelH - 3) && lx % 6 == 4 && lx > 3 && lx < kPanelW - 2)
                shade *= 0.6f;
            const float grime = 0.82f + 0.3f * Fractal(x, y, width, 8, 4, paint.seed + 17);
            const unsigned char* c = (y >= stripeTop && y < stripeBottom) ? paint.accent : paint.base;
            Put(image, x, y, c[0] * shade * grime, c[1] * shade * grime, c[2] * shade * grime);
        }
    }
}

// A round nozzle: a hot core, a dark lip and a ribbed metal collar.
void PaintEngine(Image& image, int x0, int y0, int w, int h, unsigned seed)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sampling at pixel centres and scaling each axis to -1..1 makes r = 1 touch all four
            // edges, so the nozzle is an ellipse in a 128 by 64 region. The corners, beyond r = 1,
            // fall to the collar branch and no pixel is left unpainted.
            const float dx = (x + 0.5f) / w * 2.0f - 1.0f, dy = (y + 0.5f) / h * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float grain =
                0.85f + 0.3f * Hash01(static_cast<unsigned>(x), static_cast<unsigned>(y), seed);
            if (r < 0.42f) {
                // Heat runs from 1 at the centre to 0 at the lip. Green and blue fall off faster
                // than red, taking the colour from (255, 220, 110) to (200, 70, 20).
                const float heat = 1.0f - r / 0.42f;
                Put(image, x0 + x, y0 + y, 200 + 55 * heat, 70 + 150 * heat * heat,
                    20 + 90 * heat * heat * heat);
            } else if (r < 0.52f) {
                Put(image, x0 + x, y0 + y, 28 * grain, 26 * grain, 26 * grain);
            } else {
                const float angle = std::atan2(dy, dx);
                // atan2 can return nearly -3.142, so 3.2 is added to keep fmod's result positive.
                // A full turn holds sixteen steps of 0.3927, hence sixteen ribs, evenly spaced
                // even where the angle wraps.
                const bool rib = std::fmod(angle + 3.2f, 0.3927f) < 0.1f;
                const float m = (rib ? 42.0f : 68.0f) * grain;
                Put(image, x0 + x, y0 + y, m, m, m * 1.05f);
            }
        }
}

// Tinted glass with a frame and diagonal reflections.
void PaintGlass(Image& image, int x0, int y0, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = static_cast<float>(y) / h;
            float r = 22 + 40 * t, g = 44 + 60 * t, b = 86 + 70 * t;
            // Each row down moves the bands two pixels left, which makes the diagonal; they repeat
            // every 48 pixels, a bright part followed by a fainter one.
            const int streak = (x + 2 * y) % 48;
            if (streak < 5) {
                r += 90;
                g += 95;
                b += 90;
            } else if (streak < 9) {
                r += 35;
                g += 40;
                b += 40;
            }
            // The frame is decided last so that it replaces both gradient and reflections.
            if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3)
                r = g = b = 48;
            Put(image, x0 + x, y0 + y, r, g, b);
        }
}

} // namespace

bool MakeShipTexture(Texture& texture, const ShipPaint& paint)
{
    constexpr int n = kShipTextureSize;
    if (!texture.New(TEXF_RGB8, n, n))
        return false;
    Image& image = *texture.GetImage();
    // 0.75 of 256 gives 192 rows, leaving 64 for nozzle and glass. The split follows kHullRegion,
    // but the halves below are fixed at n / 2 and must agree with kEngineRegion and kGlassRegion.
    const int hullHeight = static_cast<int>((kHullRegion.v1 - kHullRegion.v0) * n);
    PaintHull(image, paint, n, hullHeight);
    PaintEngine(image, 0, hullHeight, n / 2, n - hullHeight, paint.seed + 3);
    PaintGlass(image, n / 2, hullHeight, n / 2, n - hullHeight);
    return true;
}

bool MakeRockTexture(Texture& texture, unsigned seed)
{
    constexpr int n = kRockTextureSize;
    if (!texture.New(TEXF_RGB8, n, n))
        return false;
    Image& image = *texture.GetImage();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Both noises get the full picture size, which is what lets the surface tile in both
            // directions.
            const float body = Fractal(x, y, n, 4, 5, seed);
            const float vein = Fractal(x, y, n, 8, 3, seed + 40);
            float shade = 0.55f + 0.75f * body;
            // Cracks where the second noise crosses its middle.
            if (std::fabs(vein - 0.5f) < 0.018f)
                shade *= 0.45f;
            const float speck = Hash01(static_cast<unsigned>(x), static_cast<unsigned>(y), seed + 99);
            if (speck > 0.985f)
                shade *= 1.3f;
            Put(image, x, y, 92 * shade, 82 * shade, 70 * shade);
        }
    return true;
}

bool WriteTga(const Image& image, const Str& path)
{
    // Other formats yield 0 and are refused below, before the file is created. The 65535 limit is
    // what the header's two-byte sizes can hold.
    const int bytes = image.Format() == TEXF_RGB8A8 ? 4 : image.Format() == TEXF_RGB8 ? 3 : 0;
    const int w = image.XSize(), h = image.YSize();
    if (bytes == 0 || w < 1 || h < 1 || w > 65535 || h > 65535)
        return false;
    unsigned char header[18] = {};
    header[2] = 2; // uncompressed true colour
    // Sizes are stored low byte first: 256 becomes 0, 1.
    header[12] = static_cast<unsigned char>(w & 0xFF);
    header[13] = static_cast<unsigned char>(w >> 8);
    header[14] = static_cast<unsigned char>(h & 0xFF);
    header[15] = static_cast<unsigned char>(h >> 8);
    header[16] = static_cast<unsigned char>(bytes * 8);
    header[17] = static_cast<unsigned char>(0x20 | (bytes == 4 ? 8 : 0)); // top row first, alpha bits
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * bytes);
    std::size_t k = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = image.PixelAddr(x, y);
            // TGA stores blue, green, red (, alpha).
            pixels[k++] = p[2];
            pixels[k++] = p[1];
            pixels[k++] = p[0];
            if (bytes == 4)
                pixels[k++] = p[3];
        }
    FileStreamVexo stream(path);
    if (!stream.Create())
        return false;
    const bool ok =
        stream.Write(header, sizeof header) == static_cast<int>(sizeof header) &&
        stream.Write(pixels.data(), static_cast<int>(pixels.size())) == static_cast<int>(pixels.size());
    // Close stands first so that it runs even after a failed write, and its own failure counts
    // too.
    return stream.Close() && ok;
}

} // namespace content
