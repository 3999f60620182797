#pragma once

#include <Vexo/VexoApi.h>

#include <cstdint>

// Pixel formats of images and textures. The id is one byte in texture files
// and indexes TexFormats; images use 1 to 30.
enum TexFormatID : int8_t {
    TEXF_AUTO = 0,
    TEXF_A4 = 1,
    TEXF_A8 = 2,
    TEXF_A12 = 3,
    TEXF_A16 = 4,
    TEXF_L4 = 5,
    TEXF_L8 = 6,
    TEXF_L12 = 7,
    TEXF_L16 = 8,
    TEXF_LA4 = 9,
    TEXF_LA8 = 10,
    TEXF_LA12 = 11,
    TEXF_LA16 = 12,
    TEXF_I4 = 13,
    TEXF_I8 = 14,
    TEXF_I12 = 15,
    TEXF_I16 = 16,
    TEXF_R3G3B2 = 17,
    TEXF_RGB4 = 18,
    TEXF_RGB5 = 19,
    TEXF_RGB8 = 20,
    TEXF_RGB10 = 21,
    TEXF_RGB12 = 22,
    TEXF_RGB16 = 23,
    TEXF_RGB2A2 = 24,
    TEXF_RGB4A4 = 25,
    TEXF_RGB5A1 = 26,
    TEXF_RGB8A8 = 27,
    TEXF_RGB10A2 = 28,
    TEXF_RGB12A12 = 29,
    TEXF_RGB16A16 = 30,
};

constexpr int TEXF_FIRST = TEXF_A4;
constexpr int TEXF_LAST = TEXF_RGB16A16;
constexpr int TEXF_COUNT = TEXF_LAST + 1; // entries of TexFormats, TEXF_AUTO included

// True for the formats an image can have (1 to 30).
constexpr bool IsValidTexFormat(int format)
{
    return format >= TEXF_FIRST && format <= TEXF_LAST;
}

// One row of the format table. The GL values are the OpenGL 1.1 enumerants
// (internal format, pixel format, component type), kept as numbers so that
// no GL header is needed outside the renderer.
struct VEXO_API TexFormatDesc {
    uint32_t glInternalFormat;
    uint32_t glFormat;
    uint32_t glType;
    int channels;
    int bytes;   // per pixel in memory
    int redBits; // red, luminance or intensity
    int greenBits;
    int blueBits;
    int alphaBits;
    bool exists; // the renderer can use the format as it is
    const char* name;
};

// Indexed by TexFormatID. The exists flags may be adjusted to the driver.
VEXO_API extern TexFormatDesc TexFormats[TEXF_COUNT];

// Channel numbers of the pixel readers: luminance and intensity count as red.
enum TexChannel { TEXC_RED = 0, TEXC_GREEN = 1, TEXC_BLUE = 2, TEXC_ALPHA = 3, TEXC_COUNT = 4 };

// Where a channel sits in a pixel: ((32-bit little-endian word `word` of the
// pixel) >> shift) masked to `bits`. A channel with 0 bits is absent.
struct VEXO_API TexChannelLayout {
    int word;
    int shift;
    int bits;
};

// The layout of a channel of a format; all zero for formats outside 1 to 30.
VEXO_API TexChannelLayout GetChannelLayout(int format, int channel);

// Reads / writes one channel of the pixel at `pixel` (which holds exactly
// TexFormats[format].bytes bytes: nothing beyond them is touched). Absent
// channels read as 0 and are not written; written values are masked.
VEXO_API uint32_t ReadTexChannel(const unsigned char* pixel, int format, int channel);
VEXO_API void WriteTexChannel(unsigned char* pixel, int format, int channel, uint32_t value);

// Formats with alpha bits above 0.
VEXO_API bool TexFormatHasAlpha(int format);

// The format with alpha closest to `format` (TEXF_AUTO for 0 or anything
// outside 1 to 30). The flag picks the one-bit-alpha variant where there is a
// choice: RGB5 gives RGB5A1 with it, RGB4A4 without; RGB10 and RGB12 give
// RGB10A2 with it, RGB12A12 without.
VEXO_API TexFormatID GetAlphaFormat(int format, bool oneBitAlpha);

// Follows the fallback chain from `format` to the first format whose exists
// flag is set; TEXF_AUTO when the chain runs out.
VEXO_API TexFormatID GetClosestExistingFormat(int format);

// Hook for adjusting the exists flags to what the driver offers; the table
// describes the formats OpenGL 1.1 guarantees, so it changes nothing.
VEXO_API void FindPresentTextureFormats();
