/*
 * Checks the texture format table and the functions that work from it: where each channel lies in
 * a pixel, how values are written and read there, which format adds alpha, and which one stands in
 * when a format is missing. All of them share the one global TexFormats table. Only the fallback
 * test changes it, by switching exists flags off, and a guard object restores them so that the
 * order of the tests does not matter.
 */
#include <Vexo/TexFormat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Restores the exists flags a test changes.
class ExistsFlagsGuard {
public:
    ExistsFlagsGuard()
    {
        for (int f = 0; f < TEXF_COUNT; ++f)
            saved[f] = TexFormats[f].exists;
    }
    // Runs on every way out of the test, including an early return from a failed ASSERT, so
    // changed flags cannot leak into other tests.
    ~ExistsFlagsGuard()
    {
        for (int f = 0; f < TEXF_COUNT; ++f)
            TexFormats[f].exists = saved[f];
    }

private:
    std::array<bool, TEXF_COUNT> saved{};
};

TEST(TexFormat, TableRowsMatchTheirIdsAndHoldTheirChannels)
{
    EXPECT_STREQ(TexFormats[TEXF_AUTO].name, "TEXF_AUTO");
    EXPECT_STREQ(TexFormats[TEXF_RGB8].name, "TEXF_RGB8");
    EXPECT_STREQ(TexFormats[TEXF_RGB16A16].name, "TEXF_RGB16A16");
    EXPECT_EQ(TexFormats[TEXF_RGB8].glInternalFormat, 0x8051u); // GL_RGB8
    EXPECT_EQ(TexFormats[TEXF_RGB8].glFormat, 0x1907u);         // GL_RGB
    EXPECT_EQ(TexFormats[TEXF_LA12].glType, 0x1403u);           // GL_UNSIGNED_SHORT
    EXPECT_FALSE(TexFormats[TEXF_I8].exists);
    EXPECT_TRUE(TexFormats[TEXF_L8].exists);

    // Every channel of every format lies inside the pixel's bytes, and no two
    // channels share a bit.
    for (int f = TEXF_FIRST; f <= TEXF_LAST; ++f) {
        SCOPED_TRACE(TexFormats[f].name);
        const TexFormatDesc& d = TexFormats[f];
        // One flag for each bit of the pixel; a bit that is already set when a channel claims it
        // reveals an overlap.
        std::vector<bool> used(size_t(d.bytes) * 8, false);
        int present = 0;
        for (int c = 0; c < TEXC_COUNT; ++c) {
            const TexChannelLayout l = GetChannelLayout(f, c);
            // Zero bits marks a channel the format lacks. It is left out of the count that must
            // equal d.channels.
            if (l.bits == 0)
                continue;
            ++present;
            for (int b = 0; b < l.bits; ++b) {
                // Layouts are given in 32-bit words, so word 1 with shift 16 starts at bit 48 of
                // the pixel.
                const size_t bit = size_t(l.word) * 32 + l.shift + b;
                // This has to stop the test, because indexing the vector past its end is not
                // checked.
                ASSERT_LT(bit, used.size());
                EXPECT_FALSE(used[bit]);
                used[bit] = true;
            }
        }
        EXPECT_EQ(present, d.channels);
        EXPECT_EQ(TexFormatHasAlpha(f), d.alphaBits > 0);
    }
}

struct LayoutCase {
    TexFormatID format;
    // Indexed by channel number. Luminance is held in the red slot, and absent channels are listed
    // as 0 because that is what reading them returns.
    std::array<uint32_t, 4> rgba; // channel values as stored
    std::vector<uint8_t> bytes;   // the pixel in memory
};

TEST(TexFormat, ChannelsSitWhereTheLayoutPutsThem)
{
    // Multi-byte pixels are stored low byte first. For TEXF_RGB10, red fills bits 0 to 9 and blue
    // bits 20 to 29, giving 0x3FF003FF and so the bytes FF 03 F0 3F.
    const LayoutCase cases[] = {
        {TEXF_RGB8, {0x11, 0x22, 0x33, 0}, {0x11, 0x22, 0x33}},
        {TEXF_RGB8A8, {0x11, 0x22, 0x33, 0x44}, {0x11, 0x22, 0x33, 0x44}},
        {TEXF_A8, {0, 0, 0, 0x7F}, {0x7F}},
        {TEXF_L16, {0xBEEF, 0, 0, 0}, {0xEF, 0xBE}},
        {TEXF_LA4, {0x3, 0, 0, 0xC}, {0xC3}},
        {TEXF_LA8, {0x12, 0, 0, 0x34}, {0x12, 0x34}},
        {TEXF_LA12, {0x0ABC, 0, 0, 0x0123}, {0xBC, 0x0A, 0x23, 0x01}},
        {TEXF_R3G3B2, {0x5, 0x2, 0x3, 0}, {0x5 | 0x2 << 3 | 0x3 << 6}},
        {TEXF_RGB4, {0x1, 0x2, 0x3, 0}, {0x21, 0x03}},
        {TEXF_RGB5, {31, 0, 1, 0}, {0x1F, 0x04}},
        {TEXF_RGB10, {0x3FF, 0, 0x3FF, 0}, {0xFF, 0x03, 0xF0, 0x3F}},
        {TEXF_RGB12, {0x123, 0x456, 0x789, 0}, {0x23, 0x01, 0x56, 0x04, 0x89, 0x07}},
        {TEXF_RGB2A2, {1, 2, 3, 1}, {1 | 2 << 2 | 3 << 4 | 1 << 6}},
        {TEXF_RGB5A1, {0, 0, 0, 1}, {0x00, 0x80}},
        {TEXF_RGB10A2, {0, 0, 0, 3}, {0, 0, 0, 0xC0}},
        {TEXF_RGB16A16, {0x1111, 0x2222, 0x3333, 0x4444}, {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(TexFormats[c.format].name);
        ASSERT_EQ(c.bytes.size(), size_t(TexFormats[c.format].bytes));
        // A canary after the pixel shows that writes stay inside it.
        std::vector<uint8_t> pixel(c.bytes.size() + 4, 0);
        std::memset(pixel.data() + c.bytes.size(), 0xA5, 4);
        for (int ch = 0; ch < TEXC_COUNT; ++ch)
            WriteTexChannel(pixel.data(), c.format, ch, c.rgba[ch]);
        EXPECT_EQ(std::vector<uint8_t>(pixel.begin(), pixel.begin() + c.bytes.size()), c.bytes);
        for (size_t i = c.bytes.size(); i < pixel.size(); ++i)
            EXPECT_EQ(pixel[i], 0xA5);
        // Reads from the expected bytes and not from the pixel just written, so matching mistakes
        // in writing and reading cannot cancel out.
        for (int ch = 0; ch < TEXC_COUNT; ++ch)
            EXPECT_EQ(ReadTexChannel(c.bytes.data(), c.format, ch), c.rgba[ch]) << "channel " << ch;
    }
    // Absent channels read 0 whatever the bits hold; writes to them change nothing.
    uint8_t full[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadTexChannel(full, TEXF_RGB8, TEXC_ALPHA), 0u);
    // Writing 0 over set bits would show up as a change; writing ones would not.
    WriteTexChannel(full, TEXF_RGB8, TEXC_ALPHA, 0);
    EXPECT_EQ(full[2], 0xFF);
    // Values wider than the channel are masked.
    uint8_t rgb5[2] = {0, 0};
    // Red has five bits, so 0xFFFF is cut to 0x1F. The zero second byte shows that nothing spilled
    // into the higher channels.
    WriteTexChannel(rgb5, TEXF_RGB5, TEXC_RED, 0xFFFF);
    EXPECT_EQ(rgb5[0], 0x1F);
    EXPECT_EQ(rgb5[1], 0x00);
}

TEST(TexFormat, AlphaFormatOfEveryFormat)
{
    struct Case {
        // A plain int, so that the table can also hold numbers that are no format, such as 31 and
        // -1.
        int format;
        TexFormatID plain, oneBit;
    };
    // The one-bit request changes the answer only where a format with few alpha bits keeps more
    // colour or takes less room: TEXF_RGB5 gives RGB5A1 instead of RGB4A4, and RGB10 and RGB12
    // give RGB10A2 instead of RGB12A12. Rows that already have alpha map to themselves.
    const Case cases[] = {
        {TEXF_AUTO, TEXF_AUTO, TEXF_AUTO},
        {31, TEXF_AUTO, TEXF_AUTO},
        {-1, TEXF_AUTO, TEXF_AUTO},
        {TEXF_A12, TEXF_A12, TEXF_A12},
        {TEXF_L4, TEXF_LA4, TEXF_LA4},
        {TEXF_I4, TEXF_LA4, TEXF_LA4},
        {TEXF_LA4, TEXF_LA4, TEXF_LA4},
        {TEXF_L8, TEXF_LA8, TEXF_LA8},
        {TEXF_I12, TEXF_LA12, TEXF_LA12},
        {TEXF_I16, TEXF_LA16, TEXF_LA16},
        {TEXF_R3G3B2, TEXF_RGB2A2, TEXF_RGB2A2},
        {TEXF_RGB4, TEXF_RGB4A4, TEXF_RGB4A4},
        {TEXF_RGB5, TEXF_RGB4A4, TEXF_RGB5A1},
        {TEXF_RGB8, TEXF_RGB8A8, TEXF_RGB8A8},
        {TEXF_RGB10, TEXF_RGB12A12, TEXF_RGB10A2},
        {TEXF_RGB12, TEXF_RGB12A12, TEXF_RGB10A2},
        {TEXF_RGB16, TEXF_RGB16A16, TEXF_RGB16A16},
        {TEXF_RGB5A1, TEXF_RGB5A1, TEXF_RGB5A1},
        {TEXF_RGB10A2, TEXF_RGB10A2, TEXF_RGB10A2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GetAlphaFormat(c.format, false), c.plain);
        EXPECT_EQ(GetAlphaFormat(c.format, true), c.oneBit);
    }
    // Every result has alpha, except for the refused inputs.
    for (int f = TEXF_FIRST; f <= TEXF_LAST; ++f) {
        EXPECT_TRUE(TexFormatHasAlpha(GetAlphaFormat(f, false))) << TexFormats[f].name;
        EXPECT_TRUE(TexFormatHasAlpha(GetAlphaFormat(f, true))) << TexFormats[f].name;
    }
}

TEST(TexFormat, ClosestExistingFormatFollowsTheFallbackChain)
{
    ExistsFlagsGuard guard;
    // With the table as it is, only intensity formats are missing.
    EXPECT_EQ(GetClosestExistingFormat(TEXF_RGB8), TEXF_RGB8);
    EXPECT_EQ(GetClosestExistingFormat(TEXF_I4), TEXF_RGB4);
    EXPECT_EQ(GetClosestExistingFormat(TEXF_I16), TEXF_RGB16);
    EXPECT_EQ(GetClosestExistingFormat(TEXF_AUTO), TEXF_AUTO);
    // A number outside the table gives TEXF_AUTO, the same answer as when a chain finds nothing.
    EXPECT_EQ(GetClosestExistingFormat(40), TEXF_AUTO);

    // A driver without luminance: L8 -> I8 -> RGB8 -> RGB8A8 -> RGB12A12.
    TexFormats[TEXF_L8].exists = false;
    TexFormats[TEXF_RGB8].exists = false;
    TexFormats[TEXF_RGB8A8].exists = false;
    EXPECT_EQ(GetClosestExistingFormat(TEXF_L8), TEXF_RGB12A12);
    // A8 -> LA8 -> RGB8A8 -> RGB12A12.
    TexFormats[TEXF_A8].exists = false;
    TexFormats[TEXF_LA8].exists = false;
    // TEXF_RGB8A8 is still switched off from the luminance case, which is why the chain runs on to
    // RGB12A12. The flags add up through this test, so the order of its blocks matters.
    EXPECT_EQ(GetClosestExistingFormat(TEXF_A8), TEXF_RGB12A12);
    // R3G3B2 -> RGB4 -> RGB5A1 -> RGB4A4.
    TexFormats[TEXF_R3G3B2].exists = false;
    TexFormats[TEXF_RGB4].exists = false;
    TexFormats[TEXF_RGB5A1].exists = false;
    EXPECT_EQ(GetClosestExistingFormat(TEXF_R3G3B2), TEXF_RGB4A4);

    // Nothing exists: every chain ends at TEXF_AUTO.
    for (int f = 0; f < TEXF_COUNT; ++f)
        TexFormats[f].exists = false;
    // With no format left to stop at, this also shows that no chain runs in a circle.
    for (int f = TEXF_FIRST; f <= TEXF_LAST; ++f)
        EXPECT_EQ(GetClosestExistingFormat(f), TEXF_AUTO) << TexFormats[f].name;
}

} // namespace
