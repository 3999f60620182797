#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/Texture.h>
#include <Utils/Str.h>

#include <array>
#include <vector>

// A fixed-pitch font drawing one-line strings of 8-bit characters into the
// current transform of RenderSystem::instance, one cell per character.
class VEXO_API Font {
public:
    Font();
    virtual ~Font();

    // Lower-left corner of the first character at (x, y).
    virtual void DrawString(const Str& s, float x, float y) = 0;
    // A filled box one unit larger than the string on every side, drawn with
    // the caller's colour, texture and states.
    virtual void DrawStringBackground(const Str& s, float x, float y);
    // Characters x (width + spacing) - spacing.
    virtual int GetStringWidth(const Str& s);
    // The character height: strings are one line.
    virtual int GetStringHeight(const Str& s);

    bool IsValid() const { return valid; }
    int GetCharWidth() const { return charWidth; }
    int GetCharHeight() const { return charHeight; }
    int GetSpacing() const { return spacing; }

protected:
    bool valid;
    int charWidth;
    int charHeight;
    int spacing;
};

// A bitmap font cut from a texture holding a grid of equal cells, read row by
// row from the image's top-left. A string is drawn as one array of the glyphs'
// quads in one call. Each glyph is also compiled into a render batch named
// list base + character code, for drawings that replay single glyphs.
//
// Only the codes 32 to 125 that lie between the first and the last character
// have a glyph; every other byte (including those of 128 and above, which are
// character codes 128 to 255) draws nothing and still advances the pen.
class VEXO_API TextureFont : public Font {
public:
    // The batch names of a font are fixed numbers; these are the codes that
    // get one.
    static constexpr int kFirstGlyphCode = 32;
    static constexpr int kLastGlyphCode = 125;

    TextureFont();
    ~TextureFont() override;
    TextureFont(const TextureFont&) = delete;
    TextureFont& operator=(const TextureFont&) = delete;

    using Font::DrawString;
    void DrawString(const Str& s, float x, float y) override;

    // Takes the texture over (also when it is null, which leaves the font
    // invalid), brings it to power-of-two sides, sets clamping and the
    // filter, uploads it and compiles the glyphs.
    bool Init(Texture* tex, int base, int charWidth, int charHeight, int gapX, int gapY, int offsetX,
              int offsetY, int columns, int rows, int firstChar, int spacing, FilterType filter);

    // Compiles the glyph batches with the current base.
    virtual void CreateLists();
    // With a > 0 the string is scaled by a and fitted so that its advance
    // spans a units in total; b is reserved and only tested for 0.
    virtual void DrawString(const Str& s, float x, float y, float a, float b);
    // Only stores n: batches compiled earlier keep their names.
    virtual void SetBase(int n);
    virtual int GetBase() const;

    // True when the character code (0 to 255) has a glyph batch.
    bool HasGlyph(int code) const;
    // The cell of a character code in the texture, in pixels from the
    // image's top-left; false for codes outside first..last.
    bool GetCell(int code, int& px, int& py) const;

    int GetFirstChar() const { return firstChar; }
    int GetLastChar() const { return lastChar; }
    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    const Texture* GetTexture() const { return texture; }

protected:
    // A glyph's cell in texture coordinates: left, right, bottom and top.
    struct GlyphCell {
        float u0 = 0.0f, u1 = 0.0f, vb = 0.0f, vt = 0.0f;
    };
    // Computes the texture coordinates of every glyph from the grid.
    void LayoutGlyphs();
    // The four corners (u, v, x, y) of a glyph's quad with its lower-left at
    // (x, y), counter-clockwise from there; 0 for a code without a glyph.
    int GlyphCorners(int code, float x, float y, float out[4][4]) const;

    int gapX;
    int gapY;
    int offsetX;
    int offsetY;
    int columns;
    int rows;
    int firstChar;
    int lastChar;
    int listBase;
    Texture* texture; // owned
    std::array<GlyphCell, kLastGlyphCode - kFirstGlyphCode + 1> glyphs{};
    // The last string's vertices, kept so that drawing allocates nothing once
    // the longest string has been seen.
    std::vector<float> stringVertices;
};
