/*
 * Builds small textured models as text, computing their geometry in code so that the tests need no
 * binary assets. Both model writers put their main file and the checker texture into the caller's
 * folder, refer to the texture by bare file name, and return the main file's path. The OBJ keeps
 * shared, numbered vertices and a separate material file, while the glTF packs unshared corners
 * into one embedded buffer. The folder must exist beforehand, since nothing here creates one.
 */
#include "ToolsHelpers.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace toolstest {

namespace fs = std::filesystem;

// Replaces what the file held. Binary mode keeps each '\n' a single byte on Windows too.
void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The 18-byte header says uncompressed true colour, 24 bits, origin at the bottom left. Width and
// height are low byte then high byte, so with the high bytes fixed at 0 the size must stay below
// 256.
void WriteCheckerTga(const fs::path& file)
{
    const int size = 64;
    std::vector<unsigned char> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, size, 0, size, 0, 24, 0};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Squares are 8 pixels wide: x = 7, y = 0 gives 0 and is magenta, x = 8, y = 0 gives 1
            // and is green.
            const bool magenta = ((x / 8) + (y / 8)) % 2 == 0;
            // Blue, green, red.
            const unsigned char pixel[3] = {static_cast<unsigned char>(magenta ? 235 : 30),
                                            static_cast<unsigned char>(magenta ? 20 : 200),
                                            static_cast<unsigned char>(magenta ? 235 : 40)};
            bytes.insert(bytes.end(), pixel, pixel + 3);
        }
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The hull has 16 + 16 + 8 triangles and the wings 4. The rear cap is one octagon, worth 6
// triangles once split, which makes 50.
fs::path WriteShipObj(const fs::path& dir)
{
    // Cross-sections along +z: rear, widest, front, the nose's point.
    const float sections[4][3] = {{-6, 1.5f, 1.0f}, {-2, 2.5f, 1.6f}, {3, 1.8f, 1.2f}, {8, 0, 0}};
    const int sides = 8;
    std::ostringstream obj;
    obj << "# a small ship, nose along +z, up +y\nmtllib ship.mtl\no Ship\n";
    // The nose also gets 8 vertices, all at one point, so that the index formula below holds for
    // every section.
    for (const auto& s : sections)
        for (int k = 0; k < sides; ++k) {
            const double a = 2.0 * 3.14159265358979 * k / sides;
            obj << "v " << s[1] * std::cos(a) << ' ' << s[2] * std::sin(a) << ' ' << s[0] << '\n';
        }
    // Wings: a triangle on each side, both faces.
    obj << "v 2.4 0 -4\nv 9 0 -5\nv 2.4 0 1\nv -2.4 0 -4\nv -9 0 -5\nv -2.4 0 1\n";
    // Nine coordinates a ring for eight vertices: the seam needs u = 1 at k = 8, where the
    // position wraps round to k = 0.
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k <= sides; ++k)
            obj << "vt " << static_cast<float>(k) / sides << ' ' << s / 3.0f << '\n';
    obj << "usemtl Hull\n";
    // OBJ indices start at 1. At the seam v(1, 8) is 9, the ring's first vertex again, while t(1,
    // 8) is 18, the ring's last coordinate.
    auto v = [&](int s, int k) { return s * sides + (k % sides) + 1; };
    auto t = [&](int s, int k) { return s * (sides + 1) + k + 1; };
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < sides; ++k) {
            obj << "f " << v(s, k) << '/' << t(s, k) << ' ' << v(s, k + 1) << '/' << t(s, k + 1) << ' '
                << v(s + 1, k + 1) << '/' << t(s + 1, k + 1) << '\n';
            // In the last band this triangle would have two corners on the nose's point and no
            // area, so it is left out.
            if (s < 2)
                obj << "f " << v(s, k) << '/' << t(s, k) << ' ' << v(s + 1, k + 1) << '/' << t(s + 1, k + 1)
                    << ' ' << v(s + 1, k) << '/' << t(s + 1, k) << '\n';
        }
    // The ring is walked backwards so that the cap faces the rear, away from the hull.
    obj << "f";
    for (int k = sides - 1; k >= 0; --k)
        obj << ' ' << v(0, k) << "/1";
    obj << '\n';
    // The four rings take vertices 1 to 32, so the wings start at 33. Each wing triangle is
    // written twice with opposite winding, to be seen from above and below.
    const int w = 4 * sides + 1;
    obj << "f " << w << "/1 " << w + 1 << "/2 " << w + 2 << "/3\nf " << w + 2 << "/1 " << w + 1 << "/2 " << w
        << "/3\n";
    obj << "f " << w + 3 << "/1 " << w + 5 << "/2 " << w + 4 << "/3\nf " << w + 4 << "/1 " << w + 5 << "/2 "
        << w + 3 << "/3\n";
    WriteText(dir / "ship.obj", obj.str());
    WriteText(dir / "ship.mtl", "newmtl Hull\nKa 1 1 1\nKd 1 1 1\nKs 0.3 0.3 0.3\nNs 20\nmap_Kd hull.tga\n");
    WriteCheckerTga(dir / "hull.tga");
    return dir / "ship.obj";
}

namespace {

// Three bytes become four 6-bit digits, and '=' fills the places of missing bytes: the single byte
// 77 gives "TQ==".
std::string Base64(const std::vector<unsigned char>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Copies the value's bytes as they lie in memory, which is the little-endian order glTF requires
// on a little-endian machine.
template <typename T> void Append(std::vector<unsigned char>& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

} // namespace

fs::path WritePyramidGltf(const fs::path& dir)
{
    // Four base corners at z = 0, the apex at z = -10 (glTF's forward is -z
    // here), each of the six triangles with corners of its own.
    const float base[4][3] = {{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {-3, 3, 0}};
    const float apex[3] = {0, 0, -10};
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 2>> uvs;
    // Adds to both lists at once, so one count serves both accessors.
    auto corner = [&](const float* p, float u, float v) {
        points.push_back({p[0], p[1], p[2]});
        uvs.push_back({u, v});
    };
    // b comes before a because the apex lies towards -z; this order makes the sides face outwards.
    for (int k = 0; k < 4; ++k) {
        const float* a = base[k];
        const float* b = base[(k + 1) % 4];
        corner(b, 0, 0);
        corner(a, 1, 0);
        corner(apex, 0.5f, 1);
    }
    corner(base[0], 0, 0);
    corner(base[1], 1, 0);
    corner(base[2], 1, 1);
    corner(base[0], 0, 0);
    corner(base[2], 1, 1);
    corner(base[3], 0, 1);
    std::vector<unsigned char> buffer;
    for (const auto& p : points)
        for (float c : p)
            Append(buffer, c);
    // Positions come first: 18 corners of 12 bytes put the texture coordinates at 216, and their
    // 144 bytes end the buffer at 360.
    const std::size_t uvOffset = buffer.size();
    for (const auto& t : uvs)
        for (float c : t)
            Append(buffer, c);
    const std::size_t n = points.size();
    std::ostringstream json;
    // There are no indices, so each three corners in order form a triangle. The min and max of the
    // positions are written by hand and must follow any change to base or apex.
    json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],)"
         << R"("materials":[{"name":"Stone","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
         << R"("textures":[{"source":0}],"images":[{"uri":"hull.tga"}],)"
         << R"("buffers":[{"byteLength":)" << buffer.size()
         << R"(,"uri":"data:application/octet-stream;base64,)" << Base64(buffer) << R"("}],)"
         << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" << uvOffset
         << R"(},{"buffer":0,"byteOffset":)" << uvOffset << R"(,"byteLength":)" << buffer.size() - uvOffset
         << R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" << n
         << R"(,"type":"VEC3","min":[-3,-3,-10],"max":[3,3,0]},{"bufferView":1,"componentType":5126,"count":)"
         << n << R"(,"type":"VEC2"}]})";
    WriteText(dir / "pyramid.gltf", json.str());
    WriteCheckerTga(dir / "hull.tga");
    return dir / "pyramid.gltf";
}

} // namespace toolstest
