/*
 * Loads the built font image and checks that its glyph cells hold visible pixels while the lines
 * between them stay fully transparent. The import and the size checks come first because the
 * helpers read pixels by position without testing bounds. Nothing is compiled unless
 * ZENDRAK_SYSFONT_FILE is defined.
 */
#include <Vexo/Texture.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#ifdef ZENDRAK_SYSFONT_FILE

namespace {

// Alpha of a pixel counted from the image's top-left (the texture keeps its
// bottom row first).
int AlphaFromTop(const Texture& font, int x, int y)
{
    return font.GetImage()->PixelAddr(x, font.YSize() - 1 - y)[3];
}

int CoverageOfCell(const Texture& font, int code)
{
    // Cells repeat every 8 pixels across and 15 down, 14 to a row, after a one-pixel border. 'A'
    // is 65, so index 33 falls in column 5 of row 2, with its corner at (41, 31).
    const int index = code - 32;
    const int cellX = 1 + 8 * (index % 14);
    const int cellY = 1 + 15 * (index / 14);
    int sum = 0;
    for (int y = cellY; y < cellY + 14; ++y)
        for (int x = cellX; x < cellX + 7; ++x)
            sum += AlphaFromTop(font, x, y);
    return sum;
}

} // namespace

TEST(SysFont, BuiltFontHasTheGridTheGameCutsGlyphsFrom)
{
    FileStreamVexo file(ZENDRAK_SYSFONT_FILE);
    ASSERT_TRUE(file.Open());
    Texture font;
    ASSERT_TRUE(font.Import(&file, IMG_TEX));
    ASSERT_EQ(font.XSize(), 128);
    ASSERT_EQ(font.YSize(), 128);
    EXPECT_EQ(font.Format(), TEXF_RGB8A8);
    EXPECT_EQ(font.GetMinFilter(), FILTER_NEAREST);
    EXPECT_FALSE(font.GetTileU());

    EXPECT_EQ(CoverageOfCell(font, ' '), 0);
    // A sum above 255 needs more than one pixel, even if that pixel is fully opaque.
    for (int code : {'!', '0', 'A', 'W', 'g', '|', '}'})
        EXPECT_GT(CoverageOfCell(font, code), 255) << static_cast<char>(code);

    // Gaps between cells stay clear so that nearest sampling never bleeds.
    for (int y = 0; y < 128; ++y)
        for (int col = 0; col <= 14; ++col)
            ASSERT_EQ(AlphaFromTop(font, 8 * col, y), 0) << "column gap " << col << " row " << y;
    for (int row = 0; row <= 7; ++row)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(AlphaFromTop(font, x, 15 * row), 0) << "row gap " << row;
}

#endif
