/*
 * Measures and draws text in a fixed-width font whose characters sit in a grid on one texture. The
 * base class works out string sizes and the background quad from the cell size and spacing. Init
 * takes over the texture, stores the grid, computes each glyph's texture coordinates and records
 * one render batch per glyph. DrawString draws nothing until Init has succeeded; it then turns the
 * string into triangles from the stored coordinates and submits them in one call.
 */
#include <Vexo/Font.h>

#include <Vexo/RendSys.h>
#include <Utils/Profiler.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

bool IsPowerOfTwo(int n)
{
    // Clearing the lowest set bit leaves zero only when there was a single bit: 64 & 63 is 0, but
    // 96 & 95 is 64. The first test rejects zero and negative sizes.
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Font

Font::Font() : valid(false), charWidth(0), charHeight(0), spacing(0) {}

Font::~Font() = default;

int Font::GetStringWidth(const Str& s)
{
    // Spacing lies between characters, not after the last: three characters 8 wide with spacing 1
    // take 3 * 9 - 1 = 26.
    return s.Length() * (charWidth + spacing) - spacing;
}

int Font::GetStringHeight(const Str& s)
{
    (void)s;
    return charHeight;
}

void Font::DrawStringBackground(const Str& s, float x, float y)
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Font", __LINE__, "Font::DrawStringBackground");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    const float w = static_cast<float>(GetStringWidth(s));
    const float h = static_cast<float>(GetStringHeight(s));
    const float corners[4][2] = {
        {x - 1.0f, y - 1.0f},
        {x + w + 1.0f, y - 1.0f},
        {x + w + 1.0f, y + h + 1.0f},
        {x - 1.0f, y + h + 1.0f},
    };
    rs->BeginDraw(PRIM_TRI_FAN);
    for (const auto& c : corners)
        rs->Vertex2(c);
    rs->EndDraw();
}

// ---------------------------------------------------------------------------
// TextureFont

TextureFont::TextureFont()
    : gapX(0), gapY(0), offsetX(0), offsetY(0), columns(0), rows(0), firstChar(0), lastChar(-1), listBase(1),
      texture(nullptr)
{
}

TextureFont::~TextureFont()
{
    // The font owns the texture given to Init, so callers must not delete it themselves.
    delete texture;
    texture = nullptr;
}

bool TextureFont::Init(Texture* tex, int base, int cw, int ch, int gx, int gy, int ox, int oy, int cols,
                       int rowCount, int first, int space, FilterType filter)
{
    // Stays false until the last step, so a null texture leaves a font that draws nothing.
    valid = false;
    // Passing the current texture again must not delete it; a different one, null included,
    // replaces and frees the old.
    if (tex != texture) {
        delete texture;
        texture = tex;
    }
    if (!texture)
        return false;

    listBase = base;
    charWidth = cw;
    charHeight = ch;
    gapX = gx;
    gapY = gy;
    offsetX = ox;
    offsetY = oy;
    columns = cols;
    rows = rowCount;
    firstChar = first;
    spacing = space;
    // A grid without cells (or a negative one) holds no characters; the sum
    // is formed in 64 bits and kept inside int.
    const int64_t cells = (cols > 0 && rowCount > 0) ? int64_t(cols) * rowCount : 0;
    // Inclusive: first 32 with 16 by 6 cells gives 127. With no cells it is first - 1, an empty
    // range that no code falls into.
    lastChar = static_cast<int>(std::clamp<int64_t>(int64_t(first) + cells - 1, INT_MIN, INT_MAX));

    const int w = texture->XSize();
    const int h = texture->YSize();
    if ((w != 0 || h != 0) && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h)))
        texture->Resize(0, 0);
    texture->SetTile(false, false);
    texture->SetFilter(filter, filter);

    texture->Setup();
    if (RenderSystem* rs = RenderSystem::instance)
        rs->SetTexture(nullptr, 0, nullptr);

    // The size is read here, after any resize above, and the lists need the coordinates this
    // computes.
    LayoutGlyphs();
    CreateLists();
    valid = true;
    return true;
}

bool TextureFont::GetCell(int code, int& px, int& py) const
{
    if (code < firstChar || code > lastChar || columns <= 0)
        return false;
    // Cells run left to right, then down. With firstChar 32 and 16 columns, code 65 is index 33:
    // row 2, column 1.
    const int i = code - firstChar;
    const int r = i / columns;
    const int c = i % columns;
    px = offsetX + (charWidth + gapX) * c;
    py = offsetY + (charHeight + gapY) * r;
    return true;
}

bool TextureFont::HasGlyph(int code) const
{
    // The first two tests keep the index into glyphs within bounds; the others ask whether the
    // grid has a cell for the code.
    return code >= kFirstGlyphCode && code <= kLastGlyphCode && code >= firstChar && code <= lastChar &&
           columns > 0;
}

void TextureFont::LayoutGlyphs()
{
    // A texture without an image has no size; its glyphs get texture
    // coordinates 0 instead of a division by zero.
    const int texW = texture ? texture->XSize() : 0;
    const int texH = texture ? texture->YSize() : 0;
    const float invW = texW > 0 ? 1.0f / static_cast<float>(texW) : 0.0f;
    const float invH = texH > 0 ? 1.0f / static_cast<float>(texH) : 0.0f;
    for (int code = kFirstGlyphCode; code <= kLastGlyphCode; ++code) {
        GlyphCell& g = glyphs[static_cast<size_t>(code - kFirstGlyphCode)];
        int px = 0;
        int py = 0;
        if (!HasGlyph(code) || !GetCell(code, px, py)) {
            // Clears coordinates left by an earlier Init with a different grid.
            g = GlyphCell{};
            continue;
        }
        g.u0 = static_cast<float>(px) * invW;
        g.u1 = static_cast<float>(px + charWidth) * invW;
        // The image's rows run bottom-up in texture space: the cell's top edge
        // counted from the bottom row.
        const float top = static_cast<float>(texH - py);
        // With a texture 128 high, py 16 and charHeight 8, top is 112, so vt is 0.875 and vb
        // 0.8125.
        g.vt = top * invH;
        g.vb = (top - static_cast<float>(charHeight)) * invH;
    }
}

int TextureFont::GlyphCorners(int code, float x, float y, float out[4][4]) const
{
    if (!HasGlyph(code))
        return 0;
    const GlyphCell& g = glyphs[static_cast<size_t>(code - kFirstGlyphCode)];
    // The quad includes the spacing, making it as wide as the unscaled pen advance.
    const float qw = static_cast<float>(spacing + charWidth);
    const float qh = static_cast<float>(charHeight);
    // Each row is u, v, x, y, going round the quad from (x, y), where the cell's bottom edge lies.
    const float corners[4][4] = {
        {g.u0, g.vb, x, y},
        {g.u1, g.vb, x + qw, y},
        {g.u1, g.vt, x + qw, y + qh},
        {g.u0, g.vt, x, y + qh},
    };
    std::copy(&corners[0][0], &corners[0][0] + 16, &out[0][0]);
    return 4;
}

void TextureFont::CreateLists()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !texture)
        return;
    rs->SetTexture(texture, 0, nullptr);
    for (int code = kFirstGlyphCode; code <= kLastGlyphCode; ++code) {
        float corners[4][4];
        if (GlyphCorners(code, 0.0f, 0.0f, corners) == 0)
            continue;
        // Ids are offset by the character code itself, so codes without a glyph leave unused ids.
        rs->StartRendBatch(static_cast<RendBatchID>(listBase + code));
        rs->BeginDraw(PRIM_TRI_FAN);
        for (const auto& corner : corners) {
            rs->TexCoord2(corner);
            rs->Vertex2(corner + 2);
        }
        rs->EndDraw();
        rs->EndRendBatch();
    }
}

void TextureFont::DrawString(const Str& s, float x, float y)
{
    DrawString(s, x, y, 0.0f, 0.0f);
}

void TextureFont::DrawString(const Str& s, float x, float y, float a, float b)
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Font", __LINE__, "Font::DrawString");
    RenderSystem* rs = RenderSystem::instance;
    if (!valid || !rs)
        return;

    float advance = static_cast<float>(spacing + charWidth);
    if (a != 0.0f || b != 0.0f) {
        const int width = GetStringWidth(s);
        // An empty string has width 0 when spacing is 0, which must not become a divisor.
        if (width != 0)
            advance = advance * a / static_cast<float>(width);
    }

    // Every glyph's quad, as the two triangles of its fan, into one array
    // drawn with one call. Bytes are character codes 0 to 255; those without
    // a glyph draw nothing and still advance the pen.
    stringVertices.clear();
    float pen = x;
    for (const char* p = s.data(); p && *p; ++p, pen += advance) {
        float c[4][4];
        // The cast keeps bytes above 127 from turning into negative codes where char is signed.
        if (GlyphCorners(static_cast<unsigned char>(*p), pen, y, c) == 0)
            continue;
        // Corners 0 and 2 are shared by both triangles, giving six vertices of four floats per
        // glyph.
        for (int corner : {0, 1, 2, 0, 2, 3})
            stringVertices.insert(stringVertices.end(), c[corner], c[corner] + 4);
    }

    rs->PushXForm(nullptr);
    if (a > 0.0f)
        rs->ScaleUniform(a);
    rs->SetTexture(texture, 0, nullptr);
    if (!stringVertices.empty())
        rs->DrawTexturedArray2D(PRIM_TRIANGLES, stringVertices.data(),
                                static_cast<int>(stringVertices.size() / 4));
    rs->PopXForm();
}

void TextureFont::SetBase(int n)
{
    // Existing batches keep their ids; CreateLists reads this value, but Init first overwrites it
    // with its own argument.
    listBase = n;
}

int TextureFont::GetBase() const
{
    return listBase;
}
