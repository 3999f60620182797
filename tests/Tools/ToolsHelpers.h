#pragma once

#include <filesystem>
#include <string>

// Fixtures the importer's tests write: small models of other formats.
namespace toolstest {

// A small ship in `dir`: ship.obj (a lofted hull pointing along +z with two
// wings, 50 faces), ship.mtl naming hull.tga, and hull.tga, a 64 x 64
// checker of magenta and green. Returns the OBJ's path.
std::filesystem::path WriteShipObj(const std::filesystem::path& dir);

// A glTF 2.0 file (buffer embedded as a data URI) of a pyramid on a square
// base, its apex along -z, textured with hull.tga beside it. Returns its path.
std::filesystem::path WritePyramidGltf(const std::filesystem::path& dir);

// The 64 x 64 checker as an uncompressed TGA, bottom row first.
void WriteCheckerTga(const std::filesystem::path& file);

// Magenta pixels of the checker as drawn and lit: red and blue strong,
// green weak.
inline bool IsMagenta(int r, int g, int b)
{
    return r > 60 && b > 60 && g * 2 < r && g * 2 < b && r * 2 > b && b * 2 > r;
}

void WriteText(const std::filesystem::path& file, const std::string& text);
std::string ReadText(const std::filesystem::path& file);

} // namespace toolstest
