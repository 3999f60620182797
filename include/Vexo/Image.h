#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/TexFormat.h>

#include <cstdint>
#include <vector>

class Stream;

// Image file kinds. IMG_AUTO picks the kind from the file extension.
enum ImageType : int {
    IMG_AUTO = 0,
    IMG_TEX = 1,      // the engine's texture file
    IMG_RAW_A8 = 3,   // raw single-channel bytes
    IMG_RAW_RGB = 4,  // raw RGB bytes (read as a square RGB8 or A8 image)
    IMG_RAW_RGBA = 5, // raw RGBA bytes
    IMG_TGA = 6,      // Truevision TGA (read only)
};

// The kind for a file name's extension ("tex", "raw", "tga", any case);
// IMG_AUTO for anything else.
VEXO_API ImageType GetImageTypeFromExt(const char* fileName);

// A pixel as four unsigned bytes / four unsigned 16-bit values, each channel
// scaled to the full range.
struct VEXO_API TEXS_RGB8A8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};
struct VEXO_API TEXS_RGB16A16 {
    uint16_t r = 0, g = 0, b = 0, a = 0;
};

// Alpha conversion values (see Image::Convert): the top byte is the mode,
// the low 24 bits its argument.
constexpr uint32_t ALPHA_ZERO = 0x0000000;         // alpha 0
constexpr uint32_t ALPHA_OPAQUE = 0x1000000;       // full alpha
constexpr uint32_t ALPHA_ONE_BIT = 0x1000001;      // opaque; on reading, pick a one-bit-alpha format
constexpr uint32_t ALPHA_FULL_BITS = 0x1000002;    // opaque; on reading, pick a full-alpha format
constexpr uint32_t ALPHA_CONSTANT = 0x2000000;     // | alpha in the low byte
constexpr uint32_t ALPHA_COLORKEY = 0x3000000;     // | 0xRRGGBB: the key colour is transparent
constexpr uint32_t ALPHA_COLORKEY_INV = 0x4000000; // | 0xRRGGBB: only the key colour is opaque

// One bitmap in one format. Rows follow each other without padding; pixels
// occupy TexFormats[format].bytes bytes each.
//
// Image records (inside texture files): format (1 byte), width and height (2
// bytes each), compression (1 byte, 0), alpha conversion value (4 bytes), then
// the pixel data.
class VEXO_API Image {
public:
    // Sides of an image: 1 to kMaxSide.
    static constexpr int kMaxSide = 32767;
    // Imported images (TGA, raw) of more pixels than 8192 x 8192 are refused
    // before anything is decoded, so a small run-length file cannot expand
    // into gigabytes.
    static constexpr int64_t kMaxImportPixels = int64_t(8192) * 8192;

    Image();
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Frees the pixels; format and sizes become 0.
    void FreeThis();

    // Allocates a zeroed buffer. 0 keeps the current value of an argument.
    // False (image unchanged) unless the format is 1 to 30, both sides are 1
    // to kMaxSide and the buffer fits in an int.
    bool New(int format, int width, int height);
    // A deep copy of src (an empty src empties this image).
    bool Copy(const Image& src);

    // The image record. Read fails on a short record, a format outside 1 to
    // 30, a side outside 1 to kMaxSide, pixel data longer than the bytes left
    // in the stream's chunk, and a compressed record ("Image compression type
    // not supported"); the image is empty then. A stored alpha value above
    // ALPHA_OPAQUE converts the image to a format with alpha after reading.
    bool Read(Stream* stream);
    // False for an image without data (nothing is written) and at a short
    // write.
    bool Write(Stream* stream) const;

    // Reads an image file of the given kind (IMG_RAW_RGB or IMG_TGA) from the
    // stream. Rows are stored top row first. When `format` is not TEXF_AUTO
    // the result is converted to it with opaque alpha. False (image empty,
    // one log line naming the stream's file) for anything unreadable.
    bool Import(Stream* stream, ImageType type, int format = TEXF_AUTO);
    // Why the last Import on this thread failed (the text of its log line),
    // null when none has failed yet.
    static const char* LastImportError();
    // Writes the raw pixels of a copy converted to A8 (IMG_RAW_A8), RGB8
    // (IMG_RAW_RGB) or RGB8A8 (IMG_RAW_RGBA); false for any other kind and
    // for an image without data.
    bool Export(Stream* stream, ImageType type) const;

    // Swaps the rows top to bottom.
    void Flip();
    // Converts every pixel to `format`, rescaling channels to the target's
    // bits; alpha the source lacks comes from `alphaValue` (see the ALPHA_*
    // values). Converting to the current format changes nothing.
    bool Convert(int format, uint32_t alphaValue);
    // Resamples every channel to the new size. A negative side keeps the
    // current one; 0 means the next power of two at or above it, at most 256.
    bool Resize(int width, int height);
    // One L8 image per channel the format has (red, green, blue, alpha);
    // the outputs of absent channels are emptied. Null outputs are skipped.
    bool SplitChannels(Image* out[TEXC_COUNT]) const;
    // Clears the pixels and fills each channel of the format from the L8
    // input of the same size; a missing or unsuitable input leaves it 0.
    bool JoinChannels(const Image* const in[TEXC_COUNT]);

    // Pixel (x, y) with every channel scaled to 0..255 / 0..65535; absent
    // channels and positions outside the image read as 0.
    void GetPixel(int x, int y, TEXS_RGB8A8& out) const;
    void GetPixel16(int x, int y, TEXS_RGB16A16& out) const;

    TexFormatID Format() const { return format; }
    int XSize() const { return width; }
    int YSize() const { return height; }
    // Bytes of pixel data.
    int Size() const { return static_cast<int>(data.size()); }
    bool HasAlpha() const;
    bool IsEmpty() const { return data.empty(); }
    uint32_t GetAlphaValue() const { return alphaValue; }
    uint8_t GetCompression() const { return compression; }

    unsigned char* Data() { return data.data(); }
    const unsigned char* Data() const { return data.data(); }
    // The first byte of pixel (x, y); no bounds check.
    unsigned char* PixelAddr(int x, int y);
    const unsigned char* PixelAddr(int x, int y) const;

private:
    TexFormatID format;
    int16_t width;
    int16_t height;
    uint8_t compression;
    uint32_t alphaValue;
    std::vector<unsigned char> data;
};
