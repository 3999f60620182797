/*
 * Draws into a float RGBA picture and packs the result into image files. Shapes are plain distance
 * functions that combine freely before Paint turns the distance at a pixel's centre into coverage
 * and blends the colour in. Fill overwrites the whole picture, so it has to come before Paint and
 * AddLight, which build on the pixels already there. Colour stays unpremultiplied and may rise
 * above 1 while drawing; it is clamped and rounded only when a writer converts it to bytes. Both
 * writers assemble the complete file in memory and then write it in one go.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace art {

Rgba Mix(const Rgba& x, const Rgba& y, float t)
{
    // Linear in all four channels, alpha included. t is not clamped, so a value outside 0..1
    // extrapolates past x or y.
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba Scale(const Rgba& c, float k)
{
    return {c.r * k, c.g * k, c.b * k, c.a};
}

float SdCircle(Vec2 p, Vec2 c, float radius)
{
    return std::hypot(p.x - c.x, p.y - c.y) - radius;
}

float SdRing(Vec2 p, Vec2 c, float radius, float halfWidth)
{
    // Taking the absolute distance to the circle's line and subtracting halfWidth gives a band 2 *
    // halfWidth wide, centred on the radius.
    return std::fabs(SdCircle(p, c, radius)) - halfWidth;
}

float SdSegment(Vec2 p, Vec2 a, Vec2 b, float halfWidth)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSq = dx * dx + dy * dy;
    // t is the position of the nearest point along the line, 0 at a and 1 at b. A segment of zero
    // length keeps t at 0, which avoids the division and leaves the distance to a point.
    float t = lengthSq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0f;
    // Clamping keeps the nearest point between the ends, which gives the segment round caps.
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - a.x - dx * t, p.y - a.y - dy * t) - halfWidth;
}

float SdBox(Vec2 p, Vec2 c, Vec2 half)
{
    // half holds half the width and half the height; qx and qy are negative while p lies within
    // the box on that axis.
    const float qx = std::fabs(p.x - c.x) - half.x, qy = std::fabs(p.y - c.y) - half.y;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    // Only one term is nonzero at a time: the distance to the nearest edge or corner outside, or
    // the negative distance to the nearest side inside.
    return outside + std::min(std::max(qx, qy), 0.0f);
}

float SdPolygon(Vec2 p, const std::vector<Vec2>& v)
{
    // With no points the loop does not run and this huge distance is returned, so nothing gets
    // painted.
    float best = 1e30f;
    bool inside = false;
    // j trails i by one and starts at the last point, so the outline closes by itself and callers
    // don't repeat the first point.
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        best = std::min(best, SdSegment(p, v[j], v[i], 0.0f));
        // Even-odd test: each edge crossed by a ray from p towards +x flips the flag, which also
        // works for concave outlines. The first condition rules out horizontal edges, so the
        // division never meets a zero height.
        if ((v[i].y > p.y) != (v[j].y > p.y) &&
            p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside ? -best : best;
}

Canvas::Canvas(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill)
{
}

void Canvas::Fill(const std::function<Rgba(float, float)>& f)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            At(x, y) = f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
}

void Canvas::Paint(const std::function<float(Vec2)>& distance, const Rgba& colour)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float d = distance({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
            // Half a pixel either side of the edge is blended: d = -0.5 covers fully, d = 0 covers
            // half and d = 0.5 not at all.
            const float cover = std::clamp(0.5f - d, 0.0f, 1.0f) * colour.a;
            if (cover <= 0.0f)
                continue;
            Rgba& p = At(x, y);
            const float a = cover + p.a * (1.0f - cover);
            if (a > 0.0f) {
                // Dividing by the new alpha keeps the colour unpremultiplied. Half coverage over a
                // pixel of alpha 0 gives alpha 0.5 and exactly the painted colour, so the hidden
                // background colour doesn't leak in.
                p.r = (colour.r * cover + p.r * p.a * (1.0f - cover)) / a;
                p.g = (colour.g * cover + p.g * p.a * (1.0f - cover)) / a;
                p.b = (colour.b * cover + p.b * p.a * (1.0f - cover)) / a;
            }
            p.a = a;
        }
}

void Canvas::AddLight(int x, int y, const Rgba& c, float amount)
{
    // Callers may splat a spot that hangs over the border; the part outside is dropped here
    // because At does not check.
    if (x < 0 || y < 0 || x >= width || y >= height || amount <= 0.0f)
        return;
    Rgba& p = At(x, y);
    p.r += c.r * amount;
    p.g += c.g * amount;
    p.b += c.b * amount;
    p.a = std::max(p.a, std::min(1.0f, c.a * amount));
}

namespace {

unsigned char ToByte(float v)
{
    // Rounds to nearest, so 0.5 becomes 128 rather than 127.
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

bool Canvas::WriteTga(const std::string& path, bool withAlpha) const
{
    const int bytes = withAlpha ? 4 : 3;
    unsigned char header[18] = {};
    header[2] = 2; // uncompressed true colour
    // Width and height are 16-bit little-endian fields, so neither side may exceed 65535.
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = static_cast<unsigned char>(bytes * 8);
    header[17] = static_cast<unsigned char>(0x20 | (withAlpha ? 8 : 0)); // top row first, alpha bits
    std::vector<unsigned char> out(sizeof header);
    std::copy(header, header + sizeof header, out.begin());
    out.reserve(out.size() + pixels.size() * bytes);
    for (const Rgba& p : pixels) {
        // TGA stores blue, green, red (, alpha).
        out.push_back(ToByte(p.b));
        out.push_back(ToByte(p.g));
        out.push_back(ToByte(p.r));
        if (withAlpha)
            out.push_back(ToByte(p.a));
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the test so that the file is closed even after a short write, and a
    // failure while flushing is reported too.
    return std::fclose(f) == 0 && written;
}

namespace {

void PutLe(std::vector<unsigned char>& out, size_t at, uint32_t value, int bytes)
{
    // Lowest byte first. The buffer must already reach at + bytes, since nothing is appended.
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

bool Canvas::WriteBmp(const std::string& path) const
{
    // Rounds the row up to a multiple of four: 32 pixels take 96 bytes, 33 pixels take 99 and are
    // padded to 100.
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    const size_t headers = 14 + 40;
    // The zero fill supplies the row padding and the header fields not set below, such as
    // compression, where 0 means none.
    std::vector<unsigned char> out(headers + row * static_cast<size_t>(height), 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, static_cast<uint32_t>(out.size()), 4);
    PutLe(out, 10, static_cast<uint32_t>(headers), 4);
    PutLe(out, 14, 40, 4); // the info header's size
    PutLe(out, 18, static_cast<uint32_t>(width), 4);
    PutLe(out, 22, static_cast<uint32_t>(height), 4);
    PutLe(out, 26, 1, 2);  // planes
    PutLe(out, 28, 24, 2); // bits per pixel
    PutLe(out, 34, static_cast<uint32_t>(row * static_cast<size_t>(height)), 4);
    for (int y = 0; y < height; ++y) {
        // A positive height in the header means bottom row first, so picture row 0 goes to the
        // last row of the file.
        unsigned char* line = out.data() + headers + row * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const Rgba& p = At(x, y);
            line[3 * x] = ToByte(p.b);
            line[3 * x + 1] = ToByte(p.g);
            line[3 * x + 2] = ToByte(p.r);
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

} // namespace art
