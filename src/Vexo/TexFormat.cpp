/*
 * Maps texture format ids to their OpenGL enumerants and bit layout, and reads or writes single
 * colour channels inside a packed pixel. Three tables indexed by the same format id work together:
 * TexFormats gives sizes and bit counts, kPlaces gives bit positions, and kFallback gives the next
 * candidate. Channel access goes from GetChannelLayout to a 32-bit word assembled by LoadWord, and
 * a write goes back through StoreWord. The rows of the three tables must stay in the same order,
 * since nothing but the index ties them together.
 */
#include <Vexo/TexFormat.h>

#include <algorithm>

namespace {

// OpenGL 1.1 enumerants used by the table.
constexpr uint32_t kAlpha4 = 0x803B, kAlpha8 = 0x803C, kAlpha12 = 0x803D, kAlpha16 = 0x803E;
constexpr uint32_t kLum4 = 0x803F, kLum8 = 0x8040, kLum12 = 0x8041, kLum16 = 0x8042;
constexpr uint32_t kLum4A4 = 0x8043, kLum8A8 = 0x8045, kLum12A12 = 0x8047, kLum16A16 = 0x8048;
constexpr uint32_t kIntensity = 0x8049;
constexpr uint32_t kInt4 = 0x804A, kInt8 = 0x804B, kInt12 = 0x804C, kInt16 = 0x804D;
constexpr uint32_t kR3G3B2 = 0x2A10, kRGB4 = 0x804F, kRGB5 = 0x8050, kRGB8 = 0x8051;
constexpr uint32_t kRGB10 = 0x8052, kRGB12 = 0x8053, kRGB16 = 0x8054;
constexpr uint32_t kRGBA2 = 0x8055, kRGBA4 = 0x8056, kRGB5A1 = 0x8057, kRGBA8 = 0x8058;
constexpr uint32_t kRGB10A2 = 0x8059, kRGBA12 = 0x805A, kRGBA16 = 0x805B;
constexpr uint32_t kAlpha = 0x1906, kRGB = 0x1907, kRGBA = 0x1908, kLum = 0x1909, kLumAlpha = 0x190A;
constexpr uint32_t kUByte = 0x1401, kUShort = 0x1403;

// (word, shift) of red, green, blue and alpha per format; the bit counts
// come from the format table.
struct Places {
    int word[TEXC_COUNT];
    int shift[TEXC_COUNT];
};

constexpr Places Single()
{
    return {{0, 0, 0, 0}, {0, 0, 0, 0}};
}
constexpr Places LumAlpha(int alphaShift)
{
    return {{0, 0, 0, 0}, {0, 0, 0, alphaShift}};
}
// Channels of equal width b lie next to each other with red lowest. Packed(5, true) puts red at
// bit 0, green at 5, blue at 10 and alpha at 15, so RGB5A1 fills 16 bits. Without alpha the shift
// of 0 is harmless, because the table gives such formats zero alpha bits.
constexpr Places Packed(int b, bool withAlpha)
{
    return {{0, 0, 0, 0}, {0, b, 2 * b, withAlpha ? 3 * b : 0}};
}
// Gives each channel its own 16-bit slot, two slots to a word: red and green in word 0, blue and
// alpha in word 1. The 12-bit formats use the same slots and leave the top four bits of each
// unused.
constexpr Places Wide()
{
    return {{0, 0, 1, 1}, {0, 16, 0, 16}};
}

// A row missing here would not stop the build: the remaining entries would become zeros and the
// channels of the later formats would be read from the wrong bits.
constexpr Places kPlaces[TEXF_COUNT] = {
    Single(), // AUTO
    Single(),
    Single(),
    Single(),
    Single(), // A4..A16
    Single(),
    Single(),
    Single(),
    Single(), // L4..L16
    LumAlpha(4),
    LumAlpha(8),
    LumAlpha(16),
    LumAlpha(16), // LA4..LA16
    Single(),
    Single(),
    Single(),
    Single(),                     // I4..I16
    {{0, 0, 0, 0}, {0, 3, 6, 0}}, // R3G3B2
    Packed(4, false),
    Packed(5, false),
    Packed(8, false),
    Packed(10, false), // RGB4..RGB10
    Wide(),
    Wide(), // RGB12, RGB16
    Packed(2, true),
    Packed(4, true),
    Packed(5, true),
    Packed(8, true),
    Packed(10, true),
    Wide(),
    Wide(), // RGB12A12, RGB16A16
};

// Next format to try when a format does not exist.
constexpr TexFormatID kFallback[TEXF_COUNT] = {
    TEXF_AUTO,                                                  // AUTO
    TEXF_LA4,      TEXF_LA8,      TEXF_LA12,     TEXF_LA16,     // A*
    TEXF_I4,       TEXF_I8,       TEXF_I12,      TEXF_I16,      // L*
    TEXF_RGB4A4,   TEXF_RGB8A8,   TEXF_RGB12A12, TEXF_RGB16A16, // LA*
    TEXF_RGB4,     TEXF_RGB8,     TEXF_RGB12,    TEXF_RGB16,    // I*
    TEXF_RGB4,                                                  // R3G3B2
    TEXF_RGB5A1,   TEXF_RGB5A1,   TEXF_RGB8A8,   TEXF_RGB10A2,  // RGB4, RGB5, RGB8, RGB10
    TEXF_RGB12A12, TEXF_RGB16A16,                               // RGB12, RGB16
    TEXF_RGB4A4,   TEXF_RGB8A8,   TEXF_RGB4A4,                  // RGB2A2, RGB4A4, RGB5A1
    TEXF_RGB12A12, TEXF_RGB12A12, TEXF_RGB16A16, TEXF_AUTO,     // RGB8A8, RGB10A2, RGB12A12, RGB16A16
};

// Assembles the bytes lowest first, so the result does not depend on the byte order of the
// machine. The count stops at the end of the pixel: for the 6-byte RGB12, word 1 starts at byte 4
// and takes only two bytes, leaving the upper half of the value zero. This keeps the last pixel of
// an image from being read past its end.
uint32_t LoadWord(const unsigned char* pixel, int bytes, int word)
{
    uint32_t value = 0;
    const int first = word * 4;
    const int count = std::min(4, bytes - first);
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(pixel[first + i]) << (8 * i);
    return value;
}

// Uses the same byte order and limit as LoadWord, so storing a loaded word changes nothing. In a
// 3-byte RGB8 pixel the top byte of the value is dropped instead of landing in the next pixel.
void StoreWord(unsigned char* pixel, int bytes, int word, uint32_t value)
{
    const int first = word * 4;
    const int count = std::min(4, bytes - first);
    for (int i = 0; i < count; ++i)
        pixel[first + i] = static_cast<unsigned char>(value >> (8 * i));
}

int BitsOf(const TexFormatDesc& d, int channel)
{
    switch (channel) {
    case TEXC_RED:
        return d.redBits;
    case TEXC_GREEN:
        return d.greenBits;
    case TEXC_BLUE:
        return d.blueBits;
    case TEXC_ALPHA:
        return d.alphaBits;
    default:
        return 0;
    }
}

} // namespace

// Luminance and intensity keep their bits in the red column, so they are reached through TEXC_RED.
// The byte count is the storage size and can exceed the sum of the bits: RGB5 uses 15 bits in 2
// bytes. The table is not const, and GetClosestExistingFormat consults the exists flag at each
// call.
TexFormatDesc TexFormats[TEXF_COUNT] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, false, "TEXF_AUTO"},
    {kAlpha4, kAlpha, kUByte, 1, 1, 0, 0, 0, 4, true, "TEXF_A4"},
    {kAlpha8, kAlpha, kUByte, 1, 1, 0, 0, 0, 8, true, "TEXF_A8"},
    {kAlpha12, kAlpha, kUShort, 1, 2, 0, 0, 0, 12, true, "TEXF_A12"},
    {kAlpha16, kAlpha, kUShort, 1, 2, 0, 0, 0, 16, true, "TEXF_A16"},
    {kLum4, kLum, kUByte, 1, 1, 4, 0, 0, 0, true, "TEXF_L4"},
    {kLum8, kLum, kUByte, 1, 1, 8, 0, 0, 0, true, "TEXF_L8"},
    {kLum12, kLum, kUShort, 1, 2, 12, 0, 0, 0, true, "TEXF_L12"},
    {kLum16, kLum, kUShort, 1, 2, 16, 0, 0, 0, true, "TEXF_L16"},
    {kLum4A4, kLumAlpha, kUByte, 2, 1, 4, 0, 0, 4, true, "TEXF_LA4"},
    {kLum8A8, kLumAlpha, kUByte, 2, 2, 8, 0, 0, 8, true, "TEXF_LA8"},
    {kLum12A12, kLumAlpha, kUShort, 2, 4, 12, 0, 0, 12, true, "TEXF_LA12"},
    {kLum16A16, kLumAlpha, kUShort, 2, 4, 16, 0, 0, 16, true, "TEXF_LA16"},
    {kInt4, kIntensity, kUByte, 1, 1, 4, 0, 0, 0, false, "TEXF_I4"},
    {kInt8, kIntensity, kUByte, 1, 1, 8, 0, 0, 0, false, "TEXF_I8"},
    {kInt12, kIntensity, kUShort, 1, 2, 12, 0, 0, 0, false, "TEXF_I12"},
    {kInt16, kIntensity, kUShort, 1, 2, 16, 0, 0, 0, false, "TEXF_I16"},
    {kR3G3B2, kRGB, kUByte, 3, 1, 3, 3, 2, 0, true, "TEXF_R3G3B2"},
    {kRGB4, kRGB, kUByte, 3, 2, 4, 4, 4, 0, true, "TEXF_RGB4"},
    {kRGB5, kRGB, kUByte, 3, 2, 5, 5, 5, 0, true, "TEXF_RGB5"},
    {kRGB8, kRGB, kUByte, 3, 3, 8, 8, 8, 0, true, "TEXF_RGB8"},
    {kRGB10, kRGB, kUShort, 3, 4, 10, 10, 10, 0, true, "TEXF_RGB10"},
    {kRGB12, kRGB, kUShort, 3, 6, 12, 12, 12, 0, true, "TEXF_RGB12"},
    {kRGB16, kRGB, kUShort, 3, 6, 16, 16, 16, 0, true, "TEXF_RGB16"},
    {kRGBA2, kRGBA, kUByte, 4, 1, 2, 2, 2, 2, true, "TEXF_RGB2A2"},
    {kRGBA4, kRGBA, kUByte, 4, 2, 4, 4, 4, 4, true, "TEXF_RGB4A4"},
    {kRGB5A1, kRGBA, kUByte, 4, 2, 5, 5, 5, 1, true, "TEXF_RGB5A1"},
    {kRGBA8, kRGBA, kUByte, 4, 4, 8, 8, 8, 8, true, "TEXF_RGB8A8"},
    {kRGB10A2, kRGBA, kUShort, 4, 4, 10, 10, 10, 2, true, "TEXF_RGB10A2"},
    {kRGBA12, kRGBA, kUShort, 4, 8, 12, 12, 12, 12, true, "TEXF_RGB12A12"},
    {kRGBA16, kRGBA, kUShort, 4, 8, 16, 16, 16, 16, true, "TEXF_RGB16A16"},
};

// Zero bits means that the channel is absent, and an invalid format or channel gives the same
// answer. The read and write functions below rely on this as their only validity test before they
// index TexFormats.
TexChannelLayout GetChannelLayout(int format, int channel)
{
    if (!IsValidTexFormat(format) || channel < 0 || channel >= TEXC_COUNT)
        return {0, 0, 0};
    const Places& p = kPlaces[format];
    return {p.word[channel], p.shift[channel], BitsOf(TexFormats[format], channel)};
}

uint32_t ReadTexChannel(const unsigned char* pixel, int format, int channel)
{
    const TexChannelLayout l = GetChannelLayout(format, channel);
    if (l.bits == 0)
        return 0;
    // Shifting a 32-bit value by 32 is undefined in C++, so a full-width channel gets its mask
    // directly.
    const uint32_t mask = (l.bits >= 32) ? 0xFFFFFFFFu : ((1u << l.bits) - 1u);
    return (LoadWord(pixel, TexFormats[format].bytes, l.word) >> l.shift) & mask;
}

// Reads the whole word, replaces the channel's bits and stores the word again, so neighbouring
// channels survive. A value too large for the channel loses its high bits rather than being
// clamped: writing 0x1F to a 4-bit channel stores 0xF.
void WriteTexChannel(unsigned char* pixel, int format, int channel, uint32_t value)
{
    const TexChannelLayout l = GetChannelLayout(format, channel);
    if (l.bits == 0)
        return;
    const int bytes = TexFormats[format].bytes;
    const uint32_t mask = ((1u << l.bits) - 1u) << l.shift;
    uint32_t word = LoadWord(pixel, bytes, l.word);
    word = (word & ~mask) | ((value << l.shift) & mask);
    StoreWord(pixel, bytes, l.word, word);
}

bool TexFormatHasAlpha(int format)
{
    return IsValidTexFormat(format) && TexFormats[format].alphaBits > 0;
}

// Picks the format that can hold an image of the given format once alpha is added. Formats that
// already carry alpha come back unchanged, while luminance and intensity both lead to the
// luminance-alpha format of the same depth. An unknown format gives TEXF_AUTO.
TexFormatID GetAlphaFormat(int format, bool oneBitAlpha)
{
    switch (format) {
    case TEXF_A4:
    case TEXF_A8:
    case TEXF_A12:
    case TEXF_A16:
        return static_cast<TexFormatID>(format);
    case TEXF_L4:
    case TEXF_I4:
    case TEXF_LA4:
        return TEXF_LA4;
    case TEXF_L8:
    case TEXF_I8:
    case TEXF_LA8:
        return TEXF_LA8;
    case TEXF_L12:
    case TEXF_I12:
    case TEXF_LA12:
        return TEXF_LA12;
    case TEXF_L16:
    case TEXF_I16:
    case TEXF_LA16:
        return TEXF_LA16;
    case TEXF_R3G3B2:
        return TEXF_RGB2A2;
    case TEXF_RGB4:
        return TEXF_RGB4A4;
    case TEXF_RGB5:
        // With one alpha bit the 5-bit colours are kept; otherwise colour drops to 4 bits to make
        // room for 4 bits of alpha in the same 2 bytes.
        return oneBitAlpha ? TEXF_RGB5A1 : TEXF_RGB4A4;
    case TEXF_RGB8:
        return TEXF_RGB8A8;
    case TEXF_RGB10:
    case TEXF_RGB12:
        return oneBitAlpha ? TEXF_RGB10A2 : TEXF_RGB12A12;
    case TEXF_RGB16:
        return TEXF_RGB16A16;
    case TEXF_RGB2A2:
    case TEXF_RGB4A4:
    case TEXF_RGB5A1:
    case TEXF_RGB8A8:
    case TEXF_RGB10A2:
    case TEXF_RGB12A12:
    case TEXF_RGB16A16:
        return static_cast<TexFormatID>(format);
    default:
        return TEXF_AUTO;
    }
}

// Follows kFallback until a row is marked as existing. With the flags in the table, TEXF_I8 does
// not exist and leads to TEXF_RGB8, which does. Reaching TEXF_AUTO means that no candidate was
// left.
TexFormatID GetClosestExistingFormat(int format)
{
    // The chain has no cycles; the bound keeps it finite even if it is ever
    // edited into one.
    for (int steps = 0; steps < TEXF_COUNT && IsValidTexFormat(format); ++steps) {
        if (TexFormats[format].exists)
            return static_cast<TexFormatID>(format);
        format = kFallback[format];
    }
    return TEXF_AUTO;
}

void FindPresentTextureFormats() {}
