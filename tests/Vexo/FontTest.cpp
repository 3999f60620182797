#include "Vexo/TextureHelpers.h"

#include <Vexo/Font.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what a font compiles and replays besides the transform and texture
// calls of the helpers.
class FontRenderer : public texturetest::TexRenderer {
public:
    struct Batch {
        RendBatchID name;
        std::vector<std::pair<float, float>> texCoords;
        std::vector<std::pair<float, float>> vertices;
    };

    void StartRendBatch(const RendBatchID& id) override
    {
        batches.push_back({id, {}, {}});
        inBatch = true;
        primitivesBeforeBatch = primitives.size();
    }
    void EndRendBatch() override
    {
        // What a batch records is kept in the batch, not among the drawings.
        primitives.resize(primitivesBeforeBatch);
        inBatch = false;
    }
    void ExecuteRendBatch(const RendBatchID& id) override
    {
        executed.push_back(id);
        calls.push_back("X" + std::to_string(id));
    }
    void TexCoord2(const float* t) override
    {
        if (inBatch)
            batches.back().texCoords.emplace_back(t[0], t[1]);
        SoftRenderer::TexCoord2(t);
    }
    void Vertex2(const float* v) override
    {
        if (inBatch)
            batches.back().vertices.emplace_back(v[0], v[1]);
        SoftRenderer::Vertex2(v);
    }
    void DrawTexturedArray2D(PrimTypeID type, const float* uvxy, int count) override
    {
        ++arrayDraws;
        for (int i = 0; i < count; ++i)
            arrayTexCoords.emplace_back(uvxy[4 * i], uvxy[4 * i + 1]);
        RenderSystem::DrawTexturedArray2D(type, uvxy, count);
    }

    const Batch* FindBatch(RendBatchID name) const
    {
        for (const Batch& b : batches)
            if (b.name == name)
                return &b;
        return nullptr;
    }

    std::vector<Batch> batches;
    std::vector<RendBatchID> executed;
    bool inBatch = false;
    size_t primitivesBeforeBatch = 0;
    int arrayDraws = 0;
    std::vector<std::pair<float, float>> arrayTexCoords;
};

Texture* MakeTexture(int w, int h)
{
    auto* t = new Texture("font");
    EXPECT_TRUE(t->New(TEXF_RGB8A8, w, h));
    return t;
}

// The game's system font: 7 x 14 cells with 1-pixel gaps and offsets, 14
// columns by 7 rows from character 32, list base 5.
void InitSystemFont(TextureFont& f, Texture* tex)
{
    ASSERT_TRUE(f.Init(tex, 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 0, FILTER_NEAREST));
}

// The corners of a glyph's batch in the order of its fan's two triangles.
constexpr int kFanTriangles[6] = {0, 1, 2, 0, 2, 3};

struct FontFixture : ::testing::Test {
    // Checks that the six vertices of the drawn array from `first` are the
    // glyph's batch moved to (x, y) after the current matrix: the pixels
    // the batch would draw there.
    void ExpectGlyphAt(size_t first, int code, float x, float y, float scale = 1.0f)
    {
        const FontRenderer::Batch* b = rs.FindBatch(static_cast<RendBatchID>(font.GetBase() + code));
        ASSERT_NE(b, nullptr) << code;
        ASSERT_EQ(rs.primitives.size(), 1u);
        const auto& drawn = rs.primitives[0].vertices;
        ASSERT_GE(drawn.size(), first + 6);
        for (int i = 0; i < 6; ++i) {
            const int corner = kFanTriangles[i];
            SCOPED_TRACE(testing::Message() << "code " << code << " vertex " << i);
            EXPECT_FLOAT_EQ(drawn[first + i].pos.x, scale * (x + b->vertices[corner].first));
            EXPECT_FLOAT_EQ(drawn[first + i].pos.y, scale * (y + b->vertices[corner].second));
            EXPECT_FLOAT_EQ(rs.arrayTexCoords[first + i].first, b->texCoords[corner].first);
            EXPECT_FLOAT_EQ(rs.arrayTexCoords[first + i].second, b->texCoords[corner].second);
        }
    }

    FontRenderer rs; // outlives the font, which hands its texture back on destruction
    TextureFont font;
};

} // namespace

TEST_F(FontFixture, SystemFontCellsFollowTheGridRowByRow)
{
    InitSystemFont(font, MakeTexture(128, 128));
    EXPECT_EQ(font.GetLastChar(), 129);

    struct Case {
        int code;
        bool inGrid;
        int px, py;
    } cases[] = {
        {32, true, 1, 1},     // row 0, column 0
        {45, true, 105, 1},   // last column of row 0
        {46, true, 1, 16},    // first column of row 1
        {'A', true, 41, 31},  // index 33: row 2, column 5
        {125, true, 73, 91},  // index 93: row 6, column 9
        {129, true, 105, 91}, // last cell of the grid
        {130, false, 0, 0},   {31, false, 0, 0}, {200, false, 0, 0},
    };
    for (const Case& c : cases) {
        int px = 0, py = 0;
        EXPECT_EQ(font.GetCell(c.code, px, py), c.inGrid) << c.code;
        if (c.inGrid) {
            EXPECT_EQ(px, c.px) << c.code;
            EXPECT_EQ(py, c.py) << c.code;
        }
    }
}

TEST_F(FontFixture, GlyphBatchesAreNamedBasePlusCodeAndStopAt125)
{
    InitSystemFont(font, MakeTexture(128, 128));
    ASSERT_EQ(rs.batches.size(), 94u); // codes 32 to 125
    EXPECT_EQ(rs.batches.front().name, 37u);
    EXPECT_EQ(rs.batches.back().name, 130u);
    EXPECT_TRUE(font.HasGlyph(125));
    EXPECT_FALSE(font.HasGlyph(126)); // in the grid, but beyond the glyph codes
    EXPECT_FALSE(font.HasGlyph(31));
}

TEST_F(FontFixture, GlyphQuadSpansTheAdvanceAndSamplesItsCell)
{
    // A spacing of 2 widens the quad but not the sampled part of the cell.
    Texture* tex = MakeTexture(128, 128);
    ASSERT_TRUE(font.Init(tex, 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 2, FILTER_NEAREST));
    const FontRenderer::Batch* b = rs.FindBatch(5 + 'A');
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->vertices.size(), 4u);
    ASSERT_EQ(b->texCoords.size(), 4u);

    const float u0 = 41.0f / 128, u1 = 48.0f / 128;
    const float vt = (128.0f - 31) / 128, vb = (128.0f - 31 - 14) / 128;
    const std::pair<float, float> tex4[] = {{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}};
    const std::pair<float, float> vert4[] = {{0, 0}, {9, 0}, {9, 14}, {0, 14}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(b->texCoords[i].first, tex4[i].first) << i;
        EXPECT_FLOAT_EQ(b->texCoords[i].second, tex4[i].second) << i;
        EXPECT_FLOAT_EQ(b->vertices[i].first, vert4[i].first) << i;
        EXPECT_FLOAT_EQ(b->vertices[i].second, vert4[i].second) << i;
    }
}

TEST_F(FontFixture, InitBringsTheTextureToPowerOfTwoSidesAndUploadsIt)
{
    struct Case {
        int w, h, expectW, expectH;
    } cases[] = {{113, 106, 128, 128}, {128, 128, 128, 128}, {256, 64, 256, 64}};
    for (const Case& c : cases) {
        FontRenderer local;
        TextureFont f;
        Texture* tex = MakeTexture(c.w, c.h);
        tex->SetTile(true, true);
        ASSERT_TRUE(f.Init(tex, 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 0, FILTER_LINEAR));
        EXPECT_EQ(tex->XSize(), c.expectW) << c.w;
        EXPECT_EQ(tex->YSize(), c.expectH) << c.h;
        EXPECT_FALSE(tex->GetTileU());
        EXPECT_FALSE(tex->GetTileV());
        EXPECT_EQ(tex->GetMinFilter(), FILTER_LINEAR);
        EXPECT_EQ(tex->GetMagFilter(), FILTER_LINEAR);
        EXPECT_TRUE(tex->IsSetup());
        EXPECT_EQ(local.setups.size(), 1u);
        EXPECT_TRUE(f.IsValid());
        // Coordinates are taken against the resized texture.
        const FontRenderer::Batch* b = local.FindBatch(5 + 32);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->texCoords[1].first, 8.0f / c.expectW);
    }
}

TEST_F(FontFixture, NullTextureLeavesTheFontInvalidAndDrawingSilent)
{
    EXPECT_FALSE(font.Init(nullptr, 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 0, FILTER_NEAREST));
    EXPECT_FALSE(font.IsValid());
    EXPECT_EQ(font.GetCharWidth(), 0); // the other fields keep their values
    rs.calls.clear();
    font.DrawString("Hello", 10, 20);
    EXPECT_TRUE(rs.calls.empty());
    EXPECT_TRUE(rs.executed.empty());
    EXPECT_TRUE(rs.batches.empty());
}

TEST_F(FontFixture, DrawStringDrawsEveryGlyphInOneArray)
{
    InitSystemFont(font, MakeTexture(128, 128));
    rs.calls.clear();
    rs.binds.clear();
    font.DrawString("Hi!", 10, 20);
    EXPECT_EQ(rs.arrayDraws, 1);
    EXPECT_TRUE(rs.executed.empty());
    ASSERT_EQ(rs.primitives.size(), 1u);
    EXPECT_EQ(rs.primitives[0].type, PRIM_TRIANGLES);
    EXPECT_EQ(rs.primitives[0].vertices.size(), 18u);
    ExpectGlyphAt(0, 'H', 10, 20);
    ExpectGlyphAt(6, 'i', 17, 20);
    ExpectGlyphAt(12, '!', 24, 20);
    ASSERT_EQ(rs.binds.size(), 1u);
    EXPECT_EQ(rs.binds[0].texture, font.GetTexture());
    EXPECT_EQ(rs.StackDepth(), 0); // the pushed matrix is popped again

    // The next string reuses the array: only its own glyphs are drawn.
    rs.primitives.clear();
    rs.arrayTexCoords.clear();
    font.DrawString("A", 0, 0);
    ASSERT_EQ(rs.primitives.size(), 1u);
    EXPECT_EQ(rs.primitives[0].vertices.size(), 6u);
    ExpectGlyphAt(0, 'A', 0, 0);
}

TEST_F(FontFixture, BytesWithoutGlyphAdvanceWithoutDrawing)
{
    // Bytes of 128 and above are character codes 128 to 255, not negative
    // offsets from the base: none of them has a glyph, nor have control
    // codes or codes beyond 125; each still moves the pen one cell.
    InitSystemFont(font, MakeTexture(128, 128));
    const char text[] = {'A', '\x01', '~', '\x80', '\xE9', '\xFF', 'B', 0};
    font.DrawString(text, 0, 0);
    ASSERT_EQ(rs.primitives.size(), 1u);
    EXPECT_EQ(rs.primitives[0].vertices.size(), 12u);
    ExpectGlyphAt(0, 'A', 0, 0);
    ExpectGlyphAt(6, 'B', 42, 0);
    EXPECT_TRUE(rs.executed.empty());

    // A string without any glyph draws nothing at all.
    rs.primitives.clear();
    font.DrawString("\x01\x02", 0, 0);
    EXPECT_TRUE(rs.primitives.empty());
    EXPECT_EQ(rs.StackDepth(), 0);
}

TEST_F(FontFixture, CellsAboveCode127AreLaidOutAsUnsignedCodes)
{
    // A full 8-bit grid: 16 columns by 14 rows from 32 ends at 255.
    ASSERT_TRUE(font.Init(MakeTexture(256, 256), 1, 8, 8, 0, 0, 0, 0, 16, 14, 32, 0, FILTER_NEAREST));
    EXPECT_EQ(font.GetLastChar(), 255);
    int px = -1, py = -1;
    ASSERT_TRUE(font.GetCell(0xE9, px, py)); // index 201: row 12, column 9
    EXPECT_EQ(px, 72);
    EXPECT_EQ(py, 96);
    EXPECT_FALSE(font.HasGlyph(0xE9));
}

TEST_F(FontFixture, SetBaseOnlyRenamesTheBatchesOfTheNextCreateLists)
{
    InitSystemFont(font, MakeTexture(128, 128));
    font.SetBase(300);
    EXPECT_EQ(font.GetBase(), 300);
    EXPECT_EQ(rs.batches.size(), 94u);
    ASSERT_EQ(rs.FindBatch(300 + 'A'), nullptr);
    // Drawing does not call batches, so it does not depend on their names.
    font.DrawString("A", 0, 0);
    EXPECT_TRUE(rs.executed.empty());
    EXPECT_EQ(rs.primitives.size(), 1u);
    font.CreateLists();
    EXPECT_NE(rs.FindBatch(300 + 'A'), nullptr);
}

TEST_F(FontFixture, StringSizeAndBackgroundBox)
{
    struct Case {
        const char* text;
        int spacing;
        int width;
    } cases[] = {{"Hello", 0, 35}, {"", 0, 0}, {"abc", 2, 25}, {"", 2, -2}, {"\xE9\xE9", 0, 14}};
    for (const Case& c : cases) {
        TextureFont f;
        ASSERT_TRUE(
            f.Init(MakeTexture(128, 128), 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, c.spacing, FILTER_NEAREST));
        EXPECT_EQ(f.GetStringWidth(c.text), c.width) << c.text;
        EXPECT_EQ(f.GetStringHeight(c.text), 14) << c.text;
    }

    InitSystemFont(font, MakeTexture(128, 128));
    rs.primitives.clear();
    font.DrawStringBackground("Hello", 10, 20);
    ASSERT_EQ(rs.primitives.size(), 1u);
    const auto& box = rs.primitives[0];
    EXPECT_EQ(box.type, PRIM_TRI_FAN);
    const float corners[4][2] = {{9, 19}, {46, 19}, {46, 35}, {9, 35}};
    ASSERT_EQ(box.vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(box.vertices[i].pos.x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(box.vertices[i].pos.y, corners[i][1]) << i;
    }
}

TEST_F(FontFixture, FittedStringScalesAndSpreadsItsAdvance)
{
    InitSystemFont(font, MakeTexture(128, 128));
    rs.calls.clear();
    // Five characters (35 units) fitted with a = 2: scaled by 2, each step
    // 7 * 2 / 35 units before the scale.
    font.DrawString("Hello", 3, 4, 2.0f, 0.0f);
    ASSERT_FALSE(rs.calls.empty());
    EXPECT_EQ(rs.calls[0], "S(2)");
    ExpectGlyphAt(0, 'H', 3, 4, 2.0f);
    ExpectGlyphAt(6, 'e', 3.4f, 4, 2.0f);
    ExpectGlyphAt(24, 'o', 3 + 4 * 0.4f, 4, 2.0f);
}

TEST_F(FontFixture, GridWithoutCellsHasNoCharacters)
{
    // Zero columns must not divide by zero while the glyphs are laid out.
    ASSERT_TRUE(font.Init(MakeTexture(64, 64), 5, 7, 14, 1, 1, 1, 1, 0, 7, 32, 0, FILTER_NEAREST));
    EXPECT_TRUE(rs.batches.empty());
    int px, py;
    EXPECT_FALSE(font.GetCell(32, px, py));
    font.DrawString("ab", 0, 0);
    EXPECT_TRUE(rs.executed.empty());
    EXPECT_TRUE(rs.primitives.empty());
}
