// make-font FONT.ttf OUT.tex
//
// Rasterises the system font: a 128x128 RGB8A8 texture of 7x14 cells, 14
// columns by 7 rows starting at character 32, with a one-pixel gap between
// cells and a one-pixel border. Cell (col, row) has its top-left pixel at
// (1 + 8 col, 1 + 15 row) from the image's top-left. Glyphs are white with
// the coverage in alpha, filtered nearest and clamped.
#include <ToolArgs.h>
#include <Vexo/Texture.h>
#include <Utils/Stream.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSize = 128;
constexpr int kCellWidth = 7;
constexpr int kCellHeight = 14;
constexpr int kColumns = 14;
constexpr int kRows = 7;
constexpr int kFirstChar = 32;
constexpr int kLastChar = 125;

// Largest pixel size at which every printable glyph's advance fits a cell
// and the ascender plus descender fit its height.
int FitPixelSize(FT_Face face)
{
    for (int size = kCellHeight; size > 4; --size) {
        if (FT_Set_Pixel_Sizes(face, 0, size) != 0)
            continue;
        const long ascent = face->size->metrics.ascender >> 6;
        const long descent = -(face->size->metrics.descender >> 6);
        const long advance = face->size->metrics.max_advance >> 6;
        if (advance <= kCellWidth && ascent + descent <= kCellHeight)
            return size;
    }
    return 0;
}

void DrawGlyph(FT_Face face, int code, Image& image, int baseline)
{
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int index = code - kFirstChar;
    const int cellX = 1 + (kCellWidth + 1) * (index % kColumns);
    const int cellY = 1 + (kCellHeight + 1) * (index / kColumns);
    // Centre the glyph's advance in the cell so narrow cells stay balanced.
    const int advance = static_cast<int>(face->glyph->advance.x >> 6);
    const int left = cellX + std::max(0, (kCellWidth - advance) / 2) + face->glyph->bitmap_left;
    const int top = cellY + baseline - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = left + static_cast<int>(col);
            const int y = top + static_cast<int>(row);
            if (x < cellX || x >= cellX + kCellWidth || y < cellY || y >= cellY + kCellHeight)
                continue;
            const unsigned char coverage = bitmap.buffer[row * bitmap.pitch + col];
            // The texture keeps its bottom row first.
            unsigned char* pixel = image.PixelAddr(x, kSize - 1 - y);
            pixel[3] = std::max(pixel[3], coverage);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed = tools::ParseToolArgs(
        argc, argv, "make-font",
        "Usage: make-font FONT.ttf OUT.tex\n"
        "Rasterises the system font (7 x 14 cells) from FONT.ttf into the texture OUT.tex.\n"
        "  -h, --help  show this text\n",
        {}, 2, 2, args);
    if (parsed >= 0)
        return parsed;
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, args.files[0].c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "make-font: cannot open font '%s'\n", args.files[0].c_str());
        return 1;
    }
    const int pixelSize = FitPixelSize(face);
    if (pixelSize == 0) {
        std::fprintf(stderr, "make-font: '%s' does not fit %dx%d cells\n", args.files[0].c_str(), kCellWidth,
                     kCellHeight);
        return 1;
    }
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descent = static_cast<int>(-(face->size->metrics.descender >> 6));
    const int baseline = ascent + (kCellHeight - ascent - descent) / 2;

    Texture texture("SysFont7x14");
    if (!texture.New(TEXF_RGB8A8, kSize, kSize)) {
        std::fprintf(stderr, "make-font: cannot make the texture\n");
        return 1;
    }
    Image& image = *texture.GetImage();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            unsigned char* pixel = image.PixelAddr(x, y);
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = 0;
        }
    for (int code = kFirstChar; code <= kLastChar && code < kFirstChar + kColumns * kRows; ++code)
        DrawGlyph(face, code, image, baseline);
    texture.SetFilter(FILTER_NEAREST, FILTER_NEAREST);
    texture.SetTile(false, false);

    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!texture.Export(Str(args.files[1].c_str()), IMG_TEX)) {
        std::fprintf(stderr, "make-font: cannot write '%s'\n", args.files[1].c_str());
        return 1;
    }
    return 0;
}
