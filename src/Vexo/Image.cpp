/*
 * Stores an image as one tightly packed pixel buffer plus a format, and loads, saves, converts and
 * resizes it. Pixel access goes through the channel layout of the format, so Convert, GetPixel and
 * the channel functions work on one channel at a time and rescale its bits. Import decodes raw and
 * TGA data into the format closest to the file's own and then calls Convert if another was
 * requested. Resize splits the image into 8-bit planes, filters each and joins them again. The
 * buffer size must agree with format, width and height, and New is where a fresh buffer and those
 * three fields are set together.
 */
#include <Vexo/Image.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>
#include <Utils/Str.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>

namespace {

const char* StreamName(const Stream* stream)
{
    return stream ? stream->GetFileName().data() : "";
}

// Kept per thread, so imports running in parallel do not overwrite each other's reason. A
// successful import does not reset it, so read it straight after a failure.
thread_local const char* lastImportError = nullptr;

// Returns false so that an import step can report and leave in one statement. The reason is stored
// as a bare pointer and must outlive the call, which string literals do.
bool ImportFailed(const Stream* stream, const char* reason)
{
    lastImportError = reason;
    LogPrint("Image::Import(): Could not import '%s': %s\n", StreamName(stream), reason);
    return false;
}

// value * (2^to - 1) / (2^from - 1) in integers; 0 when the source channel
// is absent.
uint32_t Rescale(uint32_t value, int fromBits, int toBits)
{
    if (fromBits <= 0 || toBits <= 0)
        return 0;
    if (fromBits == toBits)
        return value;
    // The division truncates, but both ends of the range map exactly: from 5 to 8 bits, 31 becomes
    // 255 and 16 becomes 16 * 255 / 31 = 131.
    const uint64_t fromMax = (uint64_t(1) << fromBits) - 1;
    const uint64_t toMax = (uint64_t(1) << toBits) - 1;
    return static_cast<uint32_t>(uint64_t(value) * toMax / fromMax);
}

int ChannelBits(int format, int channel)
{
    // A width of 0 means that the format does not have the channel; callers use this as their test
    // for absence.
    return GetChannelLayout(format, channel).bits;
}

// The channel scaled to `toBits` (0 when absent).
uint32_t ReadScaled(const unsigned char* pixel, int format, int channel, int toBits)
{
    return Rescale(ReadTexChannel(pixel, format, channel), ChannelBits(format, channel), toBits);
}

int64_t IntSqrt(int64_t n)
{
    if (n <= 0)
        return 0;
    // The floating-point root can be off by one for large values, so the two loops correct it to
    // the exact integer floor.
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

uint16_t Le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Skips n bytes by reading them (chunks may be open, so no seeking).
bool SkipBytes(Stream* stream, int64_t n)
{
    unsigned char buffer[512];
    while (n > 0) {
        const int step = static_cast<int>(std::min<int64_t>(n, sizeof(buffer)));
        if (!stream->ReadBytes(buffer, step))
            return false;
        n -= step;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TGA

enum TgaKind { TGA_MAPPED, TGA_TRUECOLOR, TGA_GREY };

// How one file pixel (or colour-map entry) becomes one image pixel.
enum TgaPixel { PIX_BGR, PIX_BGRA, PIX_ARGB1555, PIX_RGB555, PIX_GREY, PIX_GREY_ALPHA };

// Pairs the way file pixels are converted with the image format they produce. For colour-mapped
// files it describes the map entries, not the indices.
struct TgaLayout {
    TgaPixel pixel;
    TexFormatID format;
};

// The layout of true-colour pixels (or map entries) of `bits` bits; false
// for sizes the importer does not read.
bool TrueColorLayout(int bits, int attributeBits, TgaLayout& out)
{
    switch (bits) {
    case 15:
        out = {PIX_RGB555, TEXF_RGB5};
        return true;
    case 16:
        // Without attribute bits the top bit of a 16-bit pixel carries no alpha, so the pixel is
        // read like a 15-bit one and that bit is dropped.
        out = attributeBits > 0 ? TgaLayout{PIX_ARGB1555, TEXF_RGB5A1} : TgaLayout{PIX_RGB555, TEXF_RGB5};
        return true;
    case 24:
        out = {PIX_BGR, TEXF_RGB8};
        return true;
    case 32:
        out = {PIX_BGRA, TEXF_RGB8A8};
        return true;
    default:
        return false;
    }
}

template <TgaPixel kind> inline void ConvertTgaPixel(const unsigned char* s, unsigned char* d)
{
    switch (kind) { // folded at compile time
    // Every source byte is loaded before anything is stored, so a pixel
    // may be converted in place.
    case PIX_BGR: {
        const unsigned char b = s[0], r = s[2];
        d[0] = r;
        d[1] = s[1];
        d[2] = b;
        break;
    }
    case PIX_BGRA: {
        const unsigned char b = s[0], r = s[2];
        d[0] = r;
        d[1] = s[1];
        d[2] = b;
        d[3] = s[3];
        break;
    }
    case PIX_ARGB1555:
    case PIX_RGB555: {
        // File: blue in bits 0-4, green 5-9, red 10-14, alpha 15. Image:
        // red in bits 0-4, green 5-9, blue 10-14 (alpha 15 for RGB5A1).
        const unsigned v = s[0] | (s[1] << 8);
        // Swaps the red and blue fields and leaves green in place: pure red, 0x7C00 in the file,
        // becomes 0x001F.
        unsigned out = ((v >> 10) & 31u) | (v & (31u << 5)) | ((v & 31u) << 10);
        if (kind == PIX_ARGB1555)
            out |= v & 0x8000u;
        d[0] = static_cast<unsigned char>(out);
        d[1] = static_cast<unsigned char>(out >> 8);
        break;
    }
    case PIX_GREY:
        d[0] = s[0];
        break;
    case PIX_GREY_ALPHA:
        d[0] = s[0];
        d[1] = s[1];
        break;
    }
}

// One row of file pixels into image pixels `step` bytes apart.
template <TgaPixel kind>
void ConvertTgaRow(const unsigned char* src, int fileBytes, unsigned char* dst, std::ptrdiff_t step,
                   int count)
{
    for (int i = 0; i < count; ++i, src += fileBytes, dst += step)
        ConvertTgaPixel<kind>(src, dst);
}

// Picks the template instance once per run of pixels, so the choice of layout is not repeated
// inside the pixel loop. A negative step writes the pixels from right to left.
void ConvertTgaPixels(TgaPixel kind, const unsigned char* src, int fileBytes, unsigned char* dst,
                      std::ptrdiff_t step, int count)
{
    switch (kind) {
    case PIX_BGR:
        ConvertTgaRow<PIX_BGR>(src, fileBytes, dst, step, count);
        break;
    case PIX_BGRA:
        ConvertTgaRow<PIX_BGRA>(src, fileBytes, dst, step, count);
        break;
    case PIX_ARGB1555:
        ConvertTgaRow<PIX_ARGB1555>(src, fileBytes, dst, step, count);
        break;
    case PIX_RGB555:
        ConvertTgaRow<PIX_RGB555>(src, fileBytes, dst, step, count);
        break;
    case PIX_GREY:
        ConvertTgaRow<PIX_GREY>(src, fileBytes, dst, step, count);
        break;
    case PIX_GREY_ALPHA:
        ConvertTgaRow<PIX_GREY_ALPHA>(src, fileBytes, dst, step, count);
        break;
    }
}

// count copies of the N-byte value.
template <int N> void Repeat(unsigned char* dst, const unsigned char* value, int64_t count)
{
    // The value is copied out first, so the result is right even if dst overlaps it.
    unsigned char v[N];
    std::memcpy(v, value, N);
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(dst + i * N, v, N);
}

void RepeatPixel(unsigned char* dst, const unsigned char* value, int bytes, int64_t count)
{
    switch (bytes) {
    case 1:
        std::memset(dst, value[0], static_cast<size_t>(count));
        break;
    case 2:
        Repeat<2>(dst, value, count);
        break;
    case 3:
        Repeat<3>(dst, value, count);
        break;
    // Takes any other size as 4, so callers must pass 1 to 4 bytes, as the TGA pixel sizes do.
    default:
        Repeat<4>(dst, value, count);
        break;
    }
}

// Expands run-length packets into `pixels` file pixels of `bytes` bytes.
// Packets that reach past the last pixel are cut at it. False when the
// encoded data ends first.
bool UnpackRle(const unsigned char* in, size_t inSize, unsigned char* out, int64_t pixels, int bytes)
{
    size_t pos = 0;
    int64_t done = 0;
    while (done < pixels) {
        if (pos >= inSize)
            return false;
        const unsigned header = in[pos++];
        // The low seven bits hold the count minus one and the top bit selects a run: 0x82 repeats
        // the next pixel three times, while 0x02 is followed by three literal pixels. Limiting the
        // count to the pixels still missing keeps writes inside the output buffer.
        const int64_t count = std::min<int64_t>((header & 0x7F) + 1, pixels - done);
        unsigned char* dst = out + done * bytes;
        if (header & 0x80) {
            // pos never exceeds inSize here, so the unsigned subtraction cannot wrap around.
            if (inSize - pos < static_cast<size_t>(bytes))
                return false;
            RepeatPixel(dst, in + pos, bytes, count);
            pos += bytes;
        } else {
            // Uses the limited count, so a final packet that is cut short needs input just for the
            // pixels that are kept.
            const size_t literal = static_cast<size_t>(count) * bytes;
            if (inSize - pos < literal)
                return false;
            std::memcpy(dst, in + pos, literal);
            pos += literal;
        }
        done += count;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

ImageType GetImageTypeFromExt(const char* fileName)
{
    if (!fileName)
        return IMG_AUTO;
    const char* dot = std::strrchr(fileName, '.');
    const char* slash = std::strrchr(fileName, '/');
    // A dot before the last slash belongs to a directory name, as in "maps.v2/readme", and is no
    // extension.
    if (!dot || (slash && slash > dot))
        return IMG_AUTO;
    char ext[8] = {};
    const size_t len = std::strlen(dot + 1);
    // The buffer holds seven letters and the terminator; a longer extension cannot match any of
    // the names below.
    if (len == 0 || len >= sizeof(ext))
        return IMG_AUTO;
    for (size_t i = 0; i < len; ++i)
        ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(dot[1 + i])));
    if (std::strcmp(ext, "tex") == 0)
        return IMG_TEX;
    // Always reports RGB for raw files; Import decides from the data size whether the pixels are
    // RGB or single bytes.
    if (std::strcmp(ext, "raw") == 0)
        return IMG_RAW_RGB;
    if (std::strcmp(ext, "tga") == 0)
        return IMG_TGA;
    return IMG_AUTO;
}

Image::Image() : format(TEXF_AUTO), width(0), height(0), compression(0), alphaValue(ALPHA_OPAQUE) {}

Image::~Image()
{
    FreeThis();
}

// Returns the image to the empty state, in which data.empty() is true. shrink_to_fit asks for the
// memory itself to be released, since clear alone keeps the capacity. alphaValue is not reset.
void Image::FreeThis()
{
    data.clear();
    data.shrink_to_fit();
    format = TEXF_AUTO;
    width = 0;
    height = 0;
    compression = 0;
}

// A zero argument keeps the current format, width or height; on an empty image a zero size
// therefore fails the range check. The new pixels are all zero and the old ones are lost, even if
// nothing else changes. When the arguments are rejected the image stays as it was.
bool Image::New(int newFormat, int newWidth, int newHeight)
{
    if (newFormat == 0)
        newFormat = format;
    if (newWidth == 0)
        newWidth = width;
    if (newHeight == 0)
        newHeight = height;
    if (!IsValidTexFormat(newFormat) || newWidth < 1 || newWidth > kMaxSide || newHeight < 1 ||
        newHeight > kMaxSide)
        return false;
    const int64_t bytes = int64_t(TexFormats[newFormat].bytes) * newWidth * newHeight;
    // Buffer sizes are later passed to stream functions as int, so a larger image could not be
    // read or written in one call.
    if (bytes > INT_MAX)
        return false;
    data.assign(static_cast<size_t>(bytes), 0);
    format = static_cast<TexFormatID>(newFormat);
    width = static_cast<int16_t>(newWidth);
    height = static_cast<int16_t>(newHeight);
    return true;
}

bool Image::Copy(const Image& src)
{
    if (&src == this)
        return true;
    format = src.format;
    width = src.width;
    height = src.height;
    compression = src.compression;
    alphaValue = src.alphaValue;
    data = src.data;
    return true;
}

bool Image::HasAlpha() const
{
    return TexFormatHasAlpha(format);
}

unsigned char* Image::PixelAddr(int x, int y)
{
    // Rows follow each other without padding, row 0 first. x and y are not checked, and the
    // pointer becomes invalid once the buffer is replaced, for example by New, Convert or Resize.
    return data.data() + (static_cast<size_t>(y) * width + x) * TexFormats[format].bytes;
}

const unsigned char* Image::PixelAddr(int x, int y) const
{
    return data.data() + (static_cast<size_t>(y) * width + x) * TexFormats[format].bytes;
}

bool Image::Read(Stream* stream)
{
    FreeThis();
    if (!stream)
        return false;
    int8_t fileFormat;
    int16_t fileWidth, fileHeight;
    uint8_t fileCompression;
    uint32_t fileAlpha;
    // The fields must be read in the order and with the types that Write uses: format, width,
    // height, compression, alpha value, then the pixels.
    if (!stream->ReadValue(fileFormat) || !stream->ReadValue(fileWidth) || !stream->ReadValue(fileHeight) ||
        !stream->ReadValue(fileCompression) || !stream->ReadValue(fileAlpha))
        return false;
    if (fileCompression != 0) {
        Error("Image compression type not supported");
        return false;
    }
    if (!IsValidTexFormat(fileFormat) || fileWidth < 1 || fileHeight < 1)
        return false;
    const int64_t bytes = int64_t(TexFormats[fileFormat].bytes) * fileWidth * fileHeight;
    // The pixels must be in the stream before anything is allocated for them.
    if (bytes > stream->BytesLeft())
        return false;
    if (!New(fileFormat, fileWidth, fileHeight) || !stream->ReadBytes(data.data(), static_cast<int>(bytes))) {
        FreeThis();
        return false;
    }
    alphaValue = fileAlpha;
    // A stored value above ALPHA_OPAQUE asks for an alpha channel to be made from it after
    // loading. If no suitable format exists the target is TEXF_AUTO, and the pixels stay as they
    // were read.
    if (fileAlpha > ALPHA_OPAQUE) {
        const TexFormatID target =
            GetClosestExistingFormat(GetAlphaFormat(format, fileAlpha != ALPHA_FULL_BITS));
        if (target != TEXF_AUTO && !Convert(target, fileAlpha)) {
            FreeThis();
            return false;
        }
    }
    return true;
}

bool Image::Write(Stream* stream) const
{
    if (!stream || data.empty())
        return false;
    if (compression != 0) {
        Error("Image compression type not supported");
        return false;
    }
    // Stops at the first failed write, so on false the stream may already hold part of the record.
    return stream->WriteValue(static_cast<int8_t>(format)) && stream->WriteValue(width) &&
           stream->WriteValue(height) && stream->WriteValue(compression) && stream->WriteValue(alphaValue) &&
           stream->WriteBytes(data.data(), static_cast<int>(data.size()));
}

const char* Image::LastImportError()
{
    return lastImportError;
}

// Decodes a stream into this image, which is emptied first and is empty again after any failure.
// The caller chooses the type; IMG_AUTO is not detected here and is refused as unsupported.
bool Image::Import(Stream* stream, ImageType type, int wantedFormat)
{
    FreeThis();
    if (!stream)
        return false;
    if (type == IMG_RAW_RGB) {
        const int64_t size = stream->BytesLeft();
        if (size <= 0)
            return ImportFailed(stream, "empty raw image");
        // Raw data has no header, so the size alone decides: 192 bytes divide by 3 and give an 8 x
        // 8 RGB image, while 64 bytes do not and give 8 x 8 single-byte pixels.
        const bool rgb = size % 3 == 0;
        const int64_t side = IntSqrt(rgb ? size / 3 : size);
        if (side * side * (rgb ? 3 : 1) != size || side > kMaxSide)
            return ImportFailed(stream, "raw image size is not a square");
        if (side * side > kMaxImportPixels)
            return ImportFailed(stream, "raw image larger than 8192 x 8192 pixels");
        if (!New(rgb ? TEXF_RGB8 : TEXF_A8, static_cast<int>(side), static_cast<int>(side)) ||
            !stream->ReadBytes(data.data(), static_cast<int>(size))) {
            FreeThis();
            return ImportFailed(stream, "short raw image");
        }
    } else if (type == IMG_TGA) {
        unsigned char h[18];
        if (!stream->ReadBytes(h, sizeof(h)))
            return ImportFailed(stream, "short TGA header");
        const int idLength = h[0];
        const int mapType = h[1];
        const int imageType = h[2];
        const int mapFirst = Le16(h + 3);
        const int mapLength = Le16(h + 5);
        const int mapBits = h[7];
        const int w = Le16(h + 12);
        const int hgt = Le16(h + 14);
        const int bits = h[16];
        const int descriptor = h[17];
        // Types 9 to 11 are the run-length versions of types 1 to 3. Larger values are also
        // flagged here, but the switch below rejects them.
        const bool rle = imageType >= 9;
        TgaKind kind;
        switch (imageType) {
        case 1:
        case 9:
            kind = TGA_MAPPED;
            break;
        case 2:
        case 10:
            kind = TGA_TRUECOLOR;
            break;
        case 3:
        case 11:
            kind = TGA_GREY;
            break;
        default:
            return ImportFailed(stream, "unsupported TGA image type");
        }
        if (w < 1 || w > kMaxSide || hgt < 1 || hgt > kMaxSide)
            return ImportFailed(stream, "TGA width or height outside 1 to 32767");
        // This limit also keeps the later byte counts within int. 8192 x 8192 pixels at up to 4
        // bytes, plus one packet header each, come to about 336 million.
        if (int64_t(w) * hgt > kMaxImportPixels)
            return ImportFailed(stream, "TGA image larger than 8192 x 8192 pixels");
        if (mapType > 1 || (kind == TGA_MAPPED && mapType != 1))
            return ImportFailed(stream, "unsupported TGA colour map type");
        // The low four descriptor bits give the number of alpha bits per pixel. They matter for
        // 16-bit pixels, where they decide whether bit 15 is alpha.
        const int attributeBits = descriptor & 0x0F;
        TgaLayout layout{};
        int fileBytes = 0;
        switch (kind) {
        case TGA_TRUECOLOR:
            if (!TrueColorLayout(bits, attributeBits, layout))
                return ImportFailed(stream, "unsupported TGA bits per pixel");
            break;
        case TGA_GREY:
            if (bits == 8)
                layout = {PIX_GREY, TEXF_L8};
            else if (bits == 16)
                layout = {PIX_GREY_ALPHA, TEXF_LA8};
            else
                return ImportFailed(stream, "unsupported TGA bits per pixel");
            break;
        case TGA_MAPPED:
            if (bits != 8 && bits != 16)
                return ImportFailed(stream, "unsupported TGA colour index size");
            // In a mapped file, bits is the size of an index, and the colour layout comes from the
            // size of a map entry instead.
            if (mapLength < 1 || !TrueColorLayout(mapBits, attributeBits, layout))
                return ImportFailed(stream, "unsupported TGA colour map");
            break;
        }
        // Rounds up to whole bytes, so 15-bit pixels take 2 bytes.
        fileBytes = (bits + 7) / 8;
        // The id field lies between the header and the colour map, so it has to be consumed even
        // though its content is not used.
        if (!SkipBytes(stream, idLength))
            return ImportFailed(stream, "short TGA image id");

        // The colour map, converted to the image format once.
        std::vector<unsigned char> map;
        // A true-colour or grey file may carry a colour map as well. It is skipped then, because
        // the pixel data starts after it.
        if (mapType != 0) {
            const int entryBytes = (mapBits + 7) / 8;
            const int64_t mapSize = int64_t(mapLength) * entryBytes;
            if (mapSize > stream->BytesLeft())
                return ImportFailed(stream, "short TGA colour map");
            if (kind == TGA_MAPPED) {
                std::vector<unsigned char> raw(static_cast<size_t>(mapSize));
                if (!stream->ReadBytes(raw.data(), static_cast<int>(mapSize)))
                    return ImportFailed(stream, "short TGA colour map");
                const int outBytes = TexFormats[layout.format].bytes;
                map.assign(static_cast<size_t>(mapLength) * outBytes, 0);
                ConvertTgaPixels(layout.pixel, raw.data(), entryBytes, map.data(), outBytes, mapLength);
            } else if (!SkipBytes(stream, mapSize)) {
                return ImportFailed(stream, "short TGA colour map");
            }
        }

        const int64_t pixels = int64_t(w) * hgt;
        const int64_t left = stream->BytesLeft();
        // Checked before allocating: uncompressed pixels must all be there, and
        // run-length data needs at least one packet per 128 pixels.
        const int64_t minimum = rle ? (pixels + 127) / 128 * (1 + fileBytes) : pixels * fileBytes;
        // For 300 run-length pixels of 3 bytes the least possible input is 3 packets of 4 bytes,
        // 12 in all; uncompressed they need the full 900.
        if (minimum > left)
            return ImportFailed(stream, "short TGA pixel data");
        if (!New(layout.format, w, hgt))
            return ImportFailed(stream, "TGA image too large");

        // True-colour and grey file pixels have the size of image pixels:
        // they are read straight into the image and converted in place.
        // Colour indices go through a buffer of their own.
        const int outBytes = TexFormats[format].bytes;
        const bool inPlace = kind != TGA_MAPPED && fileBytes == outBytes;
        std::vector<unsigned char> indices;
        if (!inPlace)
            indices.resize(static_cast<size_t>(pixels * fileBytes));
        unsigned char* filePixels = inPlace ? data.data() : indices.data();
        if (rle) {
            // The longest encoding that can be needed has one header byte per pixel, which bounds
            // the buffer when much more data follows in the stream. The read may take in bytes
            // behind the image, so the stream position afterwards does not mark the end of the
            // pixel data.
            const int64_t encodedMax = std::min<int64_t>(left, pixels * (1 + fileBytes));
            std::vector<unsigned char> encoded(static_cast<size_t>(encodedMax));
            const int got = stream->Read(encoded.data(), static_cast<int>(encodedMax));
            // Read may deliver fewer bytes than asked for, so the decoder is given the count that
            // actually arrived.
            if (got < 0 ||
                !UnpackRle(encoded.data(), static_cast<size_t>(got), filePixels, pixels, fileBytes)) {
                FreeThis();
                return ImportFailed(stream, "run-length data ends early");
            }
        } else if (!stream->ReadBytes(filePixels, static_cast<int>(pixels * fileBytes))) {
            FreeThis();
            return ImportFailed(stream, "short TGA pixel data");
        }

        // Bit 4: pixels run right to left; bit 5: rows run top to bottom.
        const bool rightToLeft = (descriptor & 0x10) != 0;
        const bool topDown = (descriptor & 0x20) != 0;
        if (inPlace) {
            // Grey layouts are already stored as the image wants them, so converting them would
            // copy each byte onto itself.
            if (layout.pixel != PIX_GREY && layout.pixel != PIX_GREY_ALPHA)
                ConvertTgaPixels(layout.pixel, data.data(), outBytes, data.data(), outBytes,
                                 static_cast<int>(pixels));
            // Image row 0 is the top row, while a file without the top-down bit starts with the
            // bottom one.
            if (!topDown)
                Flip();
            if (rightToLeft) {
                // Mirrors each row by swapping pixels from both ends inwards; the middle pixel of
                // an odd width stays in place.
                for (int y = 0; y < hgt; ++y)
                    for (int left = 0, right = w - 1; left < right; ++left, --right)
                        std::swap_ranges(PixelAddr(left, y), PixelAddr(left, y) + outBytes,
                                         PixelAddr(right, y));
            }
        } else {
            for (int row = 0; row < hgt; ++row) {
                const int y = topDown ? row : hgt - 1 - row;
                const unsigned char* src = indices.data() + size_t(row) * w * fileBytes;
                // A right-to-left row starts at its last pixel and is filled with a negative step,
                // so no mirroring pass is needed afterwards.
                unsigned char* dst = PixelAddr(rightToLeft ? w - 1 : 0, y);
                const std::ptrdiff_t step = rightToLeft ? -outBytes : outBytes;
                for (int col = 0; col < w; ++col, src += fileBytes, dst += step) {
                    // The map stores its entries from index mapFirst onwards: with mapFirst = 16,
                    // file index 20 refers to entry 4. An index below mapFirst turns negative and
                    // is caught by the next check.
                    const int index = (fileBytes == 2 ? Le16(src) : src[0]) - mapFirst;
                    if (index < 0 || index >= mapLength) {
                        FreeThis();
                        return ImportFailed(stream, "TGA colour index outside the colour map");
                    }
                    std::memcpy(dst, map.data() + size_t(index) * outBytes, outBytes);
                }
            }
        }
    } else {
        return ImportFailed(stream, "unsupported image type");
    }

    alphaValue = ALPHA_OPAQUE;
    // TEXF_AUTO keeps the format the file led to. Otherwise a format with alpha gets it from
    // ALPHA_OPAQUE when the file had none.
    if (wantedFormat != TEXF_AUTO && wantedFormat != format && !Convert(wantedFormat, ALPHA_OPAQUE)) {
        FreeThis();
        return ImportFailed(stream, "cannot convert to the requested format");
    }
    return true;
}

bool Image::Export(Stream* stream, ImageType type) const
{
    if (!stream || data.empty())
        return false;
    TexFormatID target;
    switch (type) {
    case IMG_RAW_A8:
        target = TEXF_A8;
        break;
    case IMG_RAW_RGB:
        target = TEXF_RGB8;
        break;
    case IMG_RAW_RGBA:
        target = TEXF_RGB8A8;
        break;
    default:
        return false;
    }
    // The conversion runs on a copy, so the image itself keeps its format. The output is bare
    // pixels without a header, and a reader has to know or work out the dimensions.
    Image copy;
    copy.Copy(*this);
    if (!copy.Convert(target, ALPHA_OPAQUE))
        return false;
    return stream->WriteBytes(copy.data.data(), static_cast<int>(copy.data.size()));
}

void Image::Flip()
{
    if (data.empty())
        return;
    const size_t rowBytes = size_t(width) * TexFormats[format].bytes;
    std::vector<unsigned char> row(rowBytes);
    // Swaps rows from the outside in through a one-row buffer; with an odd height the middle row
    // stays where it is.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = data.data() + size_t(top) * rowBytes;
        unsigned char* b = data.data() + size_t(bottom) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

// Rewrites the pixels in another format, channel by channel. A colour channel the source lacks
// becomes 0, and a missing alpha is made from value. Its top byte is the mode: 0 gives zero alpha,
// 2 takes the low byte as the alpha, 3 and 4 compare the colour with the low 24 bits, and other
// modes give full alpha.
bool Image::Convert(int target, uint32_t value)
{
    if (data.empty() || !IsValidTexFormat(target))
        return false;
    // Returns before alphaValue is touched, so asking for the current format does not record the
    // new value.
    if (target == format)
        return true;
    const int source = format;
    const TexFormatDesc& to = TexFormats[target];
    const int srcBytes = TexFormats[source].bytes;
    const int64_t pixels = int64_t(width) * height;
    std::vector<unsigned char> out(static_cast<size_t>(pixels * to.bytes), 0);

    // Alpha already present in the source is rescaled like any other channel, and value then has
    // no effect on the pixels.
    const bool alphaFromValue = to.alphaBits > 0 && !TexFormatHasAlpha(source);
    const uint32_t mode = value >> 24;
    const uint32_t key = value & 0xFFFFFFu;
    const uint32_t fullAlpha = (1u << to.alphaBits) - 1u;
    uint32_t fixedAlpha = fullAlpha;
    if (mode == 0)
        fixedAlpha = 0;
    else if (mode == 2)
        fixedAlpha = Rescale(value & 0xFFu, 8, to.alphaBits);

    for (int64_t i = 0; i < pixels; ++i) {
        const unsigned char* s = data.data() + i * srcBytes;
        unsigned char* d = out.data() + i * to.bytes;
        for (int c = 0; c < TEXC_COUNT; ++c) {
            const int toBits = ChannelBits(target, c);
            if (toBits == 0)
                continue;
            uint32_t v;
            if (c == TEXC_ALPHA && alphaFromValue) {
                if (mode == 3 || mode == 4) {
                    const uint32_t rgb = ReadScaled(s, source, TEXC_RED, 8) << 16 |
                                         ReadScaled(s, source, TEXC_GREEN, 8) << 8 |
                                         ReadScaled(s, source, TEXC_BLUE, 8);
                    const bool isKey = rgb == key;
                    // Mode 3 makes pixels of the key colour transparent and the rest opaque; mode
                    // 4 does the reverse. With value 0x030000FF, pure blue pixels get alpha 0. The
                    // comparison is made at 8 bits per channel, so the key must equal the colour
                    // after it has been scaled up.
                    v = (isKey == (mode == 4)) ? fullAlpha : 0;
                } else {
                    v = fixedAlpha;
                }
            } else {
                v = ReadScaled(s, source, c, toBits);
            }
            WriteTexChannel(d, target, c, v);
        }
    }
    // The image changes only here, after the whole new buffer has been built from the old one.
    data.swap(out);
    format = static_cast<TexFormatID>(target);
    alphaValue = value;
    return true;
}

void Image::GetPixel(int x, int y, TEXS_RGB8A8& out) const
{
    // Cleared first, so an empty image or a position outside it yields the default value. A
    // channel the format lacks reads as 0, which includes alpha.
    out = TEXS_RGB8A8();
    if (data.empty() || x < 0 || y < 0 || x >= width || y >= height)
        return;
    const unsigned char* p = PixelAddr(x, y);
    out.r = static_cast<uint8_t>(ReadScaled(p, format, TEXC_RED, 8));
    out.g = static_cast<uint8_t>(ReadScaled(p, format, TEXC_GREEN, 8));
    out.b = static_cast<uint8_t>(ReadScaled(p, format, TEXC_BLUE, 8));
    out.a = static_cast<uint8_t>(ReadScaled(p, format, TEXC_ALPHA, 8));
}

void Image::GetPixel16(int x, int y, TEXS_RGB16A16& out) const
{
    out = TEXS_RGB16A16();
    if (data.empty() || x < 0 || y < 0 || x >= width || y >= height)
        return;
    const unsigned char* p = PixelAddr(x, y);
    out.r = static_cast<uint16_t>(ReadScaled(p, format, TEXC_RED, 16));
    out.g = static_cast<uint16_t>(ReadScaled(p, format, TEXC_GREEN, 16));
    out.b = static_cast<uint16_t>(ReadScaled(p, format, TEXC_BLUE, 16));
    out.a = static_cast<uint16_t>(ReadScaled(p, format, TEXC_ALPHA, 16));
}

// Writes each channel to an 8-bit plane of its own. Null entries are skipped, and a channel the
// format lacks leaves its output empty, which is how Resize recognises it. No output may be this
// image, because New would replace the pixels still being read.
bool Image::SplitChannels(Image* out[TEXC_COUNT]) const
{
    if (data.empty())
        return false;
    for (int c = 0; c < TEXC_COUNT; ++c) {
        if (!out[c])
            continue;
        if (ChannelBits(format, c) == 0) {
            out[c]->FreeThis();
            continue;
        }
        if (!out[c]->New(TEXF_L8, width, height))
            return false;
        unsigned char* d = out[c]->data.data();
        const int bytes = TexFormats[format].bytes;
        const size_t pixels = size_t(width) * height;
        for (size_t i = 0; i < pixels; ++i)
            d[i] = static_cast<unsigned char>(ReadScaled(data.data() + i * bytes, format, c, 8));
    }
    return true;
}

// The reverse of SplitChannels. This image must already have its final format and size, since the
// planes are written into the existing buffer.
bool Image::JoinChannels(const Image* const in[TEXC_COUNT])
{
    if (data.empty())
        return false;
    std::fill(data.begin(), data.end(), 0);
    const int bytes = TexFormats[format].bytes;
    const size_t pixels = size_t(width) * height;
    for (int c = 0; c < TEXC_COUNT; ++c) {
        const int bits = ChannelBits(format, c);
        const Image* src = in[c];
        // A plane that is missing, not TEXF_L8 or of a different size is passed over and its
        // channel stays 0. The result is still true, so it does not show that each channel was
        // filled.
        if (bits == 0 || !src || src->format != TEXF_L8 || src->width != width || src->height != height ||
            src->data.size() != pixels)
            continue;
        for (size_t i = 0; i < pixels; ++i)
            WriteTexChannel(data.data() + i * bytes, format, c, Rescale(src->data[i], 8, bits));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Resampling: a separable two-pass filter (rows, then columns) with the
// Mitchell-Netravali cubic, B = C = 1/3, support 2.

namespace {

// Weight of a sample at distance x. It is 8/9 at 0, both pieces meet at 1/18 for x = 1, and
// between 1 and 2 it dips slightly below zero, which sharpens edges but can push results outside 0
// to 255.
double Mitchell(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (7.0 * x * x * x - 12.0 * x * x + 16.0 / 3.0) / 6.0;
    if (x < 2.0)
        return ((-7.0 / 3.0) * x * x * x + 12.0 * x * x - 20.0 * x + 32.0 / 3.0) / 6.0;
    return 0.0;
}

struct Contribution {
    int first = 0; // source index of weights[0] (edges are clamped)
    // Runs parallel to weights. Near a border an index can occur several times, because positions
    // outside the image are moved to the edge sample.
    std::vector<int> indices;
    std::vector<float> weights;
};

// Weights of the source samples of every output sample. When shrinking the
// filter is widened by the scale, so every source sample contributes.
std::vector<Contribution> MakeContributions(int srcLen, int dstLen)
{
    std::vector<Contribution> result(static_cast<size_t>(dstLen));
    const double scale = double(dstLen) / srcLen;
    const double support = scale < 1.0 ? 2.0 / scale : 2.0;
    const double filterScale = scale < 1.0 ? scale : 1.0;
    for (int i = 0; i < dstLen; ++i) {
        // Maps the centre of output sample i back to source coordinates. Shrinking 4 samples to 2
        // gives scale 0.5 and support 4, so sample 0 is centred at 0.5 and covers positions -3 to
        // 4; those outside 0 to 3 use the edge samples.
        const double center = (i + 0.5) / scale - 0.5;
        const int left = static_cast<int>(std::ceil(center - support));
        const int right = static_cast<int>(std::floor(center + support));
        Contribution& c = result[static_cast<size_t>(i)];
        double sum = 0.0;
        for (int j = left; j <= right; ++j) {
            const double weight = Mitchell((center - j) * filterScale);
            if (weight == 0.0)
                continue;
            c.indices.push_back(std::clamp(j, 0, srcLen - 1));
            c.weights.push_back(static_cast<float>(weight));
            sum += weight;
        }
        // Scales the weights to a sum of 1, so an area of constant colour keeps its value.
        if (sum != 0.0)
            for (float& w : c.weights)
                w = static_cast<float>(w / sum);
    }
    return result;
}

void ResampleChannel(const unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH)
{
    const std::vector<Contribution> across = MakeContributions(srcW, dstW);
    const std::vector<Contribution> down = MakeContributions(srcH, dstH);
    // The intermediate image has the new width but the old height. It stays in float so that
    // rounding happens once, after the second pass.
    std::vector<float> rows(size_t(dstW) * srcH);
    for (int y = 0; y < srcH; ++y) {
        const unsigned char* line = src + size_t(y) * srcW;
        for (int x = 0; x < dstW; ++x) {
            const Contribution& c = across[size_t(x)];
            float v = 0.0f;
            for (size_t k = 0; k < c.indices.size(); ++k)
                v += c.weights[k] * line[c.indices[k]];
            rows[size_t(y) * dstW + x] = v;
        }
    }
    for (int y = 0; y < dstH; ++y) {
        const Contribution& c = down[size_t(y)];
        for (int x = 0; x < dstW; ++x) {
            float v = 0.0f;
            for (size_t k = 0; k < c.indices.size(); ++k)
                v += c.weights[k] * rows[size_t(c.indices[k]) * dstW + x];
            // Clamping is needed because the negative filter weights can overshoot next to sharp
            // edges.
            dst[size_t(y) * dstW + x] = static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
}

int NextPowerOfTwoCapped(int n)
{
    int p = 1;
    // Doubling stops at 256, so 100 gives 128 and 300 gives 256.
    while (p < n && p < 256)
        p <<= 1;
    return p;
}

} // namespace

// A negative size keeps the current one, and zero picks a power of two up to 256. The planes are
// resampled at 8 bits per channel whatever the image format is. If a step fails, the image is left
// as it was.
bool Image::Resize(int newWidth, int newHeight)
{
    if (data.empty())
        return false;
    if (newWidth < 0)
        newWidth = width;
    else if (newWidth == 0)
        newWidth = NextPowerOfTwoCapped(width);
    if (newHeight < 0)
        newHeight = height;
    else if (newHeight == 0)
        newHeight = NextPowerOfTwoCapped(height);
    if (newWidth == width && newHeight == height)
        return true;
    if (newWidth > kMaxSide || newHeight > kMaxSide)
        return false;

    Image channels[TEXC_COUNT];
    Image* split[TEXC_COUNT] = {&channels[0], &channels[1], &channels[2], &channels[3]};
    if (!SplitChannels(split))
        return false;
    Image resized[TEXC_COUNT];
    const Image* join[TEXC_COUNT] = {};
    for (int c = 0; c < TEXC_COUNT; ++c) {
        // An empty plane means that the format lacks the channel; its join entry stays null and
        // JoinChannels skips it.
        if (channels[c].IsEmpty())
            continue;
        if (!resized[c].New(TEXF_L8, newWidth, newHeight))
            return false;
        ResampleChannel(channels[c].data.data(), width, height, resized[c].data.data(), newWidth, newHeight);
        join[c] = &resized[c];
    }
    Image result;
    if (!result.New(format, newWidth, newHeight) || !result.JoinChannels(join))
        return false;
    // Copy takes these fields from result as well, so they have to be carried over first or the
    // image would lose its own values.
    result.alphaValue = alphaValue;
    result.compression = compression;
    Copy(result);
    return true;
}
