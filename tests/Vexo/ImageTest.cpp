/*
 * Checks loading, converting, resizing and saving of Image with files built in memory. For the
 * colour TGA tests kPicture is the reference: FileOrder lists its pixels in stored order,
 * TrueColorPixels or MappedPicture encodes them, BuildTga wraps them in a file, ImportTga reads
 * that through a MemStream and ExpectPicture compares the result pixel by pixel. The raw and
 * record tests build their bytes directly, and the pixel tests fill an Image through its data
 * pointer or WriteTexChannel. Many tests feed damaged or oversized input and require a refusal
 * that leaves the image empty or unchanged.
 */
#include "Vexo/TextureHelpers.h"

#include <Vexo/Image.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using texturetest::BuildTga;
using texturetest::EncodeRle;
using texturetest::ImageRecord;
using texturetest::LogCapture;
using texturetest::StreamBytes;
using texturetest::TgaFile;

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// Colours use only 0 and 255, which survive the trip through 5 bits exactly. The alphas 0, 128 and
// 255 tell full alpha from one-bit alpha, and 128 is the lowest value stored as a set bit.
constexpr Rgba R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 0}, K{0, 0, 0, 255}, W{255, 255, 255, 128};

// Top row first. Runs of K cross row ends in either row order.
constexpr int kW = 4, kH = 3;
const Rgba kPicture[kH][kW] = {
    {R, R, R, K},
    {K, G, B, B},
    {W, K, K, K},
};

// The picture's pixels in the order a TGA with this descriptor stores them.
std::vector<Rgba> FileOrder(int descriptor)
{
    std::vector<Rgba> out;
    // Bit 0x10 means pixels run right to left, bit 0x20 that the top row comes first. With
    // descriptor 0 the first stored pixel is W, the bottom left; with 0x10 it is the K at the
    // bottom right; with 0x20 it is the R at the top left.
    const bool rightToLeft = descriptor & 0x10, topDown = descriptor & 0x20;
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col)
            out.push_back(kPicture[topDown ? row : kH - 1 - row][rightToLeft ? kW - 1 - col : col]);
    return out;
}

std::vector<uint8_t> TrueColorPixels(int descriptor, int bits)
{
    std::vector<uint8_t> out;
    for (const Rgba& p : FileOrder(descriptor)) {
        if (bits == 24 || bits == 32) {
            // TGA stores blue first, then green and red.
            out.insert(out.end(), {p.b, p.g, p.r});
            if (bits == 32)
                out.push_back(p.a);
        } else {
            // Five bits per channel with blue lowest and alpha in bit 15, low byte first: R
            // becomes 0xFC00 and is stored as 0x00, 0xFC. The 15-bit case passes here too, so its
            // top bit is set for some pixels and the importer has to ignore it.
            const unsigned v = (p.b >> 3) | (p.g >> 3) << 5 | (p.r >> 3) << 10 | (p.a >= 128 ? 0x8000u : 0u);
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
        }
    }
    return out;
}

// Takes a reference because the stream is given a pointer to these bytes: the caller's vector must
// live as long as the returned stream. A parameter taken by value would be gone on return.
MemStream StreamOver(std::vector<uint8_t>& bytes, const char* name = "test.tga")
{
    return MemStream(static_cast<int>(bytes.size()), bytes.data(), 64, name);
}

bool ImportTga(Image& image, std::vector<uint8_t> bytes, int format = TEXF_AUTO,
               const char* name = "test.tga")
{
    // The by-value vector lives until this function returns, which covers the whole import, so
    // callers may pass a temporary. The name is what the refusal tests look for in the log.
    MemStream stream(static_cast<int>(bytes.size()), bytes.data(), 64, name);
    return image.Import(&stream, IMG_TGA, format);
}

void ExpectPicture(const Image& image, bool hasAlpha, bool oneBitAlpha)
{
    ASSERT_EQ(image.XSize(), kW);
    ASSERT_EQ(image.YSize(), kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            TEXS_RGB8A8 p;
            image.GetPixel(x, y, p);
            const Rgba& e = kPicture[y][x];
            EXPECT_EQ(p.r, e.r) << x << "," << y;
            EXPECT_EQ(p.g, e.g) << x << "," << y;
            EXPECT_EQ(p.b, e.b) << x << "," << y;
            // GetPixel reports 0, not 255, for a format without alpha. W with its 128 is thus
            // expected as 0 in a 24-bit file, 255 in a 16-bit one and 128 in a 32-bit one.
            const uint8_t alpha = !hasAlpha ? 0 : oneBitAlpha ? (e.a >= 128 ? 255 : 0) : e.a;
            EXPECT_EQ(p.a, alpha) << x << "," << y;
        }
}

TEST(ImageTga, ImportsTrueColourOfEveryDepthOriginAndEncoding)
{
    struct Case {
        const char* name;
        int bits, descriptor;
        bool rle;
        TexFormatID format;
    };
    // The low four bits of the descriptor give the number of alpha bits, so 0x38 is 8 alpha bits,
    // right to left, top row first. The origin must affect only the order of the pixels, never the
    // decoded picture.
    const Case cases[] = {
        {"24 bits, bottom-left origin", 24, 0x00, false, TEXF_RGB8},
        {"24 bits, top-left origin", 24, 0x20, false, TEXF_RGB8},
        {"24 bits, bottom-right origin", 24, 0x10, false, TEXF_RGB8},
        {"32 bits, top-right origin", 32, 0x38, false, TEXF_RGB8A8},
        {"16 bits with an alpha bit", 16, 0x01, false, TEXF_RGB5A1},
        {"15 bits", 15, 0x00, false, TEXF_RGB5},
        {"run-length 24 bits", 24, 0x00, true, TEXF_RGB8},
        {"run-length 32 bits, top-left origin", 32, 0x28, true, TEXF_RGB8A8},
        {"run-length 16 bits, top-right origin", 16, 0x31, true, TEXF_RGB5A1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgaFile tga;
        tga.imageType = c.rle ? 10 : 2;
        tga.width = kW;
        tga.height = kH;
        tga.bits = c.bits;
        tga.descriptor = c.descriptor;
        // A two-byte image id sits between header and pixels; an importer that did not skip it
        // would read each pixel two bytes off.
        tga.id = {'i', 'd'};
        // Rounds up to whole bytes: 15 bits take 2, as 16 bits do. Run-length packets repeat whole
        // pixels, so the encoder needs this unit.
        const int bpp = (c.bits + 7) / 8;
        tga.pixels = TrueColorPixels(c.descriptor, c.bits);
        if (c.rle) {
            const size_t raw = tga.pixels.size();
            tga.pixels = EncodeRle(tga.pixels, bpp);
            // If the packed data were not shorter, the run-length rows could pass without
            // exercising repeat packets.
            ASSERT_LT(tga.pixels.size(), raw) << "the fixture has runs to pack";
        }
        Image image;
        ASSERT_TRUE(ImportTga(image, BuildTga(tga)));
        EXPECT_EQ(image.Format(), c.format);
        ExpectPicture(image, TexFormatHasAlpha(c.format), c.bits == 16);
    }
}

TEST(ImageTga, RunLengthPacketsOfEverySizeAndAcrossRows)
{
    // A 5 x 4 image of 1, 2, 3 and 4-pixel runs and literals, packed with
    // short packets so that many of them end in the middle of a row.
    std::vector<uint8_t> grey;
    // The first three values are 0, then come 10, 20 and 30, so the data opens with a run and goes
    // on with changing pixels. The last one, 510, is cut to 254 by the cast.
    for (int i = 0; i < 20; ++i)
        grey.push_back(static_cast<uint8_t>((i * i / 7) * 10));
    TgaFile tga;
    tga.imageType = 11;
    tga.width = 5;
    tga.height = 4;
    tga.bits = 8;
    tga.descriptor = 0x20;
    // Limits the pixels per packet. With rows of 5, packets of 2 or 3 straddle row ends, and 128
    // is the most a packet's 7-bit count can express.
    for (int maxCount : {1, 2, 3, 128}) {
        SCOPED_TRACE(maxCount);
        tga.pixels = EncodeRle(grey, 1, maxCount);
        Image image;
        ASSERT_TRUE(ImportTga(image, BuildTga(tga)));
        ASSERT_EQ(image.Format(), TEXF_L8);
        EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + image.Size()), grey);
    }
    // A run reaching past the last pixel is cut there.
    tga.width = 2;
    tga.height = 2;
    // The packet asks for 9 + 1 = 10 pixels where only 4 exist. The import must still succeed and
    // write nothing past the fourth.
    tga.pixels = {0x80 | 9, 77};
    Image image;
    ASSERT_TRUE(ImportTga(image, BuildTga(tga)));
    EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + 4), std::vector<uint8_t>(4, 77));
}

TEST(ImageTga, ImportsGreyAndGreyWithAlpha)
{
    TgaFile tga;
    tga.imageType = 3;
    tga.width = 2;
    tga.height = 2;
    tga.bits = 8;
    tga.pixels = {10, 20, 30, 40}; // bottom row first
    Image image;
    ASSERT_TRUE(ImportTga(image, BuildTga(tga)));
    EXPECT_EQ(image.Format(), TEXF_L8);
    EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + 4), (std::vector<uint8_t>{30, 40, 10, 20}));

    tga.bits = 16;
    tga.descriptor = 0x28;
    tga.pixels = {10, 1, 20, 2, 30, 3, 40, 4};
    // Imports into the image that already holds the first result, so format, size and pixels must
    // all be replaced.
    ASSERT_TRUE(ImportTga(image, BuildTga(tga)));
    EXPECT_EQ(image.Format(), TEXF_LA8);
    TEXS_RGB8A8 p;
    // The last pair, 40 and 4, is the bottom right pixel because 0x28 puts the top row first.
    // Luminance is reported in the red channel.
    image.GetPixel(1, 1, p);
    EXPECT_EQ(p.r, 40);
    EXPECT_EQ(p.a, 4);
}

// Map entries 2..6 hold R, G, B, K, W (24-bit BGR); pixels index them.
TgaFile MappedPicture(int imageType, int indexBits, int descriptor)
{
    TgaFile tga;
    tga.imageType = imageType;
    tga.width = kW;
    tga.height = kH;
    tga.bits = indexBits;
    tga.descriptor = descriptor;
    tga.mapType = 1;
    // Stored indices start at 2, so the importer has to subtract this before looking up: index 2
    // is the first entry, R, and index 6 the last, W.
    tga.mapFirst = 2;
    tga.mapLength = 5;
    tga.mapBits = 24;
    const Rgba entries[] = {R, G, B, K, W};
    for (const Rgba& e : entries)
        tga.map.insert(tga.map.end(), {e.b, e.g, e.r});
    for (const Rgba& p : FileOrder(descriptor)) {
        int index = 0;
        // Compares colour only, since the 24-bit map carries no alpha. Each colour of the picture
        // is among the five entries, so the 0 set above never reaches the file.
        for (int i = 0; i < 5; ++i)
            if (entries[i].r == p.r && entries[i].g == p.g && entries[i].b == p.b)
                index = i + 2;
        tga.pixels.push_back(static_cast<uint8_t>(index));
        // High byte of a 16-bit index, stored after the low one; with indices up to 6 it is 0.
        if (indexBits == 16)
            tga.pixels.push_back(0);
    }
    if (imageType == 9)
        tga.pixels = EncodeRle(tga.pixels, indexBits / 8);
    return tga;
}

TEST(ImageTga, ImportsColourMappedImages)
{
    for (const TgaFile& tga :
         {MappedPicture(1, 8, 0), MappedPicture(1, 16, 0x20), MappedPicture(9, 8, 0x10)}) {
        // Tells the three files apart in a failure message as 108, 116 and 908.
        SCOPED_TRACE(tga.imageType * 100 + tga.bits);
        Image image;
        ASSERT_TRUE(ImportTga(image, BuildTga(tga)));
        EXPECT_EQ(image.Format(), TEXF_RGB8);
        ExpectPicture(image, false, false);
    }
    // A colour map in front of a true-colour image is skipped.
    TgaFile tga;
    tga.mapType = 1;
    tga.mapLength = 3;
    tga.mapBits = 15;
    // Three entries of 15 bits take two bytes each, six in all. If they were not skipped, the
    // pixel would be read as 1, 2, 3 and red would come out as 3.
    tga.map = {1, 2, 3, 4, 5, 6};
    tga.pixels = {3, 2, 1};
    Image image;
    ASSERT_TRUE(ImportTga(image, BuildTga(tga)));
    TEXS_RGB8A8 p;
    image.GetPixel(0, 0, p);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.b, 3);
}

TEST(ImageTga, RequestedFormatConvertsWithOpaqueAlpha)
{
    TgaFile tga;
    tga.pixels = {30, 20, 10};
    Image image;
    ASSERT_TRUE(ImportTga(image, BuildTga(tga), TEXF_RGB8A8));
    EXPECT_EQ(image.Format(), TEXF_RGB8A8);
    // The file holds blue, green, red, so 30, 20, 10 turns into red 10, green 20, blue 30. The
    // alpha that 24 bits lack is filled with 255.
    EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(ImageTga, HostileFilesAreRefusedWithTheirName)
{
    // A correct 2 x 2 file of 24 bits with its 12 pixel bytes. Each case below starts from it or
    // from MappedPicture and spoils one thing, so that a refusal can be traced to that change.
    const auto valid = [] {
        TgaFile tga;
        tga.width = 2;
        tga.height = 2;
        tga.pixels.assign(12, 9);
        return tga;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, auto change) {
        TgaFile tga = valid();
        change(tga);
        cases.push_back({name, BuildTga(tga)});
    };
    add("zero width", [](TgaFile& t) { t.width = 0; });
    add("zero height", [](TgaFile& t) { t.height = 0; });
    add("width above 32767", [](TgaFile& t) { t.width = 40000; });
    add("no image data", [](TgaFile& t) { t.imageType = 0; });
    add("unknown image type", [](TgaFile& t) { t.imageType = 32; });
    add("8-bit true colour", [](TgaFile& t) { t.bits = 8; });
    add("24-bit grey", [](TgaFile& t) { t.imageType = 3; });
    add("colour map type 2", [](TgaFile& t) { t.mapType = 2; });
    add("colour-mapped without map", [](TgaFile& t) {
        t.imageType = 1;
        t.bits = 8;
    });
    add("short pixel data", [](TgaFile& t) { t.pixels.pop_back(); });
    add("short colour map", [](TgaFile& t) {
        t.mapType = 1;
        // One hundred entries of 24 bits need 300 bytes, far more than the file has.
        t.mapLength = 100;
        t.mapBits = 24;
    });
    // 32767 x 32767 x 4 is 4,294,705,156 bytes. In a signed 32-bit int that wraps to a negative
    // number, which a plain comparison with the bytes left would accept.
    add("huge image with little data", [](TgaFile& t) {
        t.width = 32767;
        t.height = 32767;
        t.bits = 32;
    });
    add("huge run-length image with little data", [](TgaFile& t) {
        t.imageType = 10;
        t.width = 32767;
        t.height = 32767;
        // One packet of 128 pixels for an image of over a thousand million: the import must fail
        // when the data runs out.
        t.pixels = {0xFF, 1, 2, 3};
    });
    add("run-length data ends early", [](TgaFile& t) {
        t.imageType = 10;
        t.pixels = {0x82, 1, 2, 3}; // three of the four pixels
    });
    add("literal packet cut short", [](TgaFile& t) {
        t.imageType = 10;
        // Announces four literal pixels, 12 bytes, and delivers 7.
        t.pixels = {0x03, 1, 2, 3, 4, 5, 6, 7};
    });
    {
        TgaFile t = MappedPicture(1, 8, 0);
        // The map starts at 2 and has 5 entries, so 2 to 6 are valid and 7 is the first index
        // above them.
        t.pixels[5] = 7; // one past the last entry
        cases.push_back({"colour index above the map", BuildTga(t)});
        t = MappedPicture(1, 8, 0);
        t.pixels[0] = 1; // below the first entry
        cases.push_back({"colour index below the map", BuildTga(t)});
        t = MappedPicture(1, 8, 0);
        t.mapBits = 8;
        cases.push_back({"8-bit colour map entries", BuildTga(t)});
        t = MappedPicture(1, 8, 0);
        t.bits = 24;
        cases.push_back({"24-bit colour indices", BuildTga(t)});
    }
    std::vector<uint8_t> header = BuildTga(valid());
    // A TGA header has 18 bytes, so this one breaks off in the middle.
    header.resize(10);
    cases.push_back({"short header", header});
    {
        TgaFile t = valid();
        t.id.assign(200, 0);
        std::vector<uint8_t> bytes = BuildTga(t);
        // Keeps the header and 50 of the 200 id bytes it announces.
        bytes.resize(18 + 50);
        cases.push_back({"short image id", bytes});
    }

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the import, since it collects the message checked at the end of the
        // loop.
        LogCapture log;
        Image image;
        EXPECT_FALSE(ImportTga(image, c.bytes, TEXF_AUTO, "hostile.tga"));
        // A refused import has to leave the image like a new one, without a half-decoded picture
        // or a format already set.
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(image.XSize(), 0);
        EXPECT_EQ(image.Format(), TEXF_AUTO);
        EXPECT_NE(log.Text().find("'hostile.tga'"), std::string::npos) << log.Text();
    }
}

TEST(ImageTga, ImagesOfMoreThan8192By8192PixelsAreRefusedBeforeDecoding)
{
    struct Case {
        int type, width, height;
        const char* message;
    };
    // Headers alone: a picture within the limit is refused only for its
    // missing pixels.
    const Case cases[] = {
        {10, 8193, 8192, "TGA image larger than 8192 x 8192 pixels"},
        {3, 16384, 4097, "TGA image larger than 8192 x 8192 pixels"},
        {11, 32767, 32767, "TGA image larger than 8192 x 8192 pixels"},
        {10, 8192, 8192, "short TGA pixel data"},
    };
    // The limit is 67,108,864 pixels. 8193 x 8192 exceeds it by 8192 and must be refused for its
    // size; exactly 8192 x 8192 passes that check and fails later for want of data. The differing
    // messages show which check fired.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TgaFile tga;
        tga.imageType = c.type;
        tga.bits = c.type == 10 ? 24 : 8;
        tga.width = c.width;
        tga.height = c.height;
        LogCapture log;
        Image image;
        EXPECT_FALSE(ImportTga(image, BuildTga(tga), TEXF_AUTO, "big.tga"));
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
}

TEST(ImageRaw, SquareSidesFromTheSize)
{
    struct Case {
        int size;
        bool ok;
        TexFormatID format;
        int side;
    };
    // A size of three bytes times a square is read as RGB, a plain square as one byte of alpha per
    // pixel: 49152 is 3 x 128 x 128 and 16384 is 128 x 128. 6 fits neither, as it would be two RGB
    // pixels or a side that is not whole, and 0 is refused as well.
    const Case cases[] = {
        {49152, true, TEXF_RGB8, 128}, {16384, true, TEXF_A8, 128}, {1000, false, TEXF_AUTO, 0},
        {0, false, TEXF_AUTO, 0},      {3, true, TEXF_RGB8, 1},     {6, false, TEXF_AUTO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> bytes(size_t(c.size));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        MemStream stream = StreamOver(bytes, "x.raw");
        Image image;
        EXPECT_EQ(image.Import(&stream, IMG_RAW_RGB, TEXF_AUTO), c.ok);
        EXPECT_EQ(image.Format(), c.format);
        EXPECT_EQ(image.XSize(), c.side);
        EXPECT_EQ(image.YSize(), c.side);
        if (c.ok) {
            // The pixels are taken over byte for byte, so the stored order is the order in memory.
            EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + image.Size()), bytes);
        }
    }
    std::vector<uint8_t> bytes(3);
    MemStream stream = StreamOver(bytes);
    Image image;
    EXPECT_FALSE(image.Import(&stream, IMG_RAW_A8, TEXF_AUTO)) << "only raw RGB files are read";
    EXPECT_FALSE(image.Import(&stream, ImageType(2), TEXF_AUTO));
}

TEST(Image, NewChecksFormatAndSides)
{
    Image image;
    EXPECT_TRUE(image.New(TEXF_RGB12, 3, 5));
    // A 12-bit channel occupies a 16-bit slot, which makes three channels 6 bytes.
    EXPECT_EQ(image.Size(), 6 * 3 * 5);
    EXPECT_TRUE(image.New(0, 4, 0)) << "0 keeps the format and the height";
    EXPECT_EQ(image.Format(), TEXF_RGB12);
    EXPECT_EQ(image.XSize(), 4);
    EXPECT_EQ(image.YSize(), 5);
    struct Bad {
        int format, w, h;
    };
    // Two numbers outside the formats, a negative side, a side one above the largest allowed, and
    // a size of 8 bytes per pixel whose total does not fit a 32-bit int.
    const Bad refused[] = {
        {31, 1, 1}, {-2, 1, 1}, {TEXF_A8, -1, 1}, {TEXF_A8, 32768, 1}, {TEXF_RGB16A16, 32767, 32767}};
    for (const Bad& b : refused) {
        EXPECT_FALSE(image.New(b.format, b.w, b.h)) << b.format << " " << b.w << "x" << b.h;
        EXPECT_EQ(image.Format(), TEXF_RGB12) << "a refused New leaves the image as it was";
        EXPECT_EQ(image.Size(), 6 * 4 * 5);
    }
    Image empty;
    // Zero means keep what is there, and a new image has no format or sides to keep.
    EXPECT_FALSE(empty.New(0, 0, 0));
}

TEST(Image, PixelReadsScaleEveryChannel)
{
    Image image;
    ASSERT_TRUE(image.New(TEXF_RGB5, 2, 1));
    WriteTexChannel(image.PixelAddr(1, 0), TEXF_RGB5, TEXC_RED, 31);
    WriteTexChannel(image.PixelAddr(1, 0), TEXF_RGB5, TEXC_GREEN, 16);
    TEXS_RGB8A8 p;
    image.GetPixel(1, 0, p);
    EXPECT_EQ(p.r, 255);
    // Channels are scaled by value * 255 / maximum with whole-number division: 16 * 255 / 31 =
    // 4080 / 31 = 131, rounded down. At 16 bits the same value gives 33824.
    EXPECT_EQ(p.g, 16 * 255 / 31);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(p.a, 0);
    TEXS_RGB16A16 q;
    image.GetPixel16(1, 0, q);
    EXPECT_EQ(q.r, 65535);
    EXPECT_EQ(q.g, 16 * 65535 / 31);

    ASSERT_TRUE(image.New(TEXF_LA16, 1, 1));
    WriteTexChannel(image.Data(), TEXF_LA16, TEXC_RED, 0x8000);
    WriteTexChannel(image.Data(), TEXF_LA16, TEXC_ALPHA, 0xFFFF);
    image.GetPixel(0, 0, p);
    // 0x8000 * 255 / 65535 is 127.5 and is cut to 127; GetPixel16 below returns the stored value
    // unchanged.
    EXPECT_EQ(p.r, 127);
    EXPECT_EQ(p.a, 255);
    image.GetPixel16(0, 0, q);
    EXPECT_EQ(q.r, 0x8000);

    // Outside the image every channel reads 0.
    image.GetPixel(1, 0, p);
    EXPECT_EQ(p.r + p.g + p.b + p.a, 0);
    image.GetPixel(0, -1, p);
    EXPECT_EQ(p.r + p.a, 0);
}

struct ConvertCase {
    const char* name;
    TexFormatID from;
    // Red, green, blue and alpha in the source format's own range, for example 0 to 31 for 5 bits.
    // Channels the format lacks are given as 0, and out follows the same rule in the target's
    // range.
    std::array<uint32_t, 4> in;
    TexFormatID to;
    // Consulted only when the source has no alpha but the target does. For ALPHA_CONSTANT the low
    // byte is the alpha on a scale of 0 to 255.
    uint32_t alphaValue;
    std::array<uint32_t, 4> out;
};

TEST(Image, ConvertRescalesChannelsAndFillsMissingAlpha)
{
    // Rescaling rounds down, so 128 becomes 128 * 15 / 255 = 7 in 4 bits, and 12-bit 2048 becomes
    // 127 in 8 bits. A constant alpha is rescaled too: 0xFF is 15 in 4 bits and 4095 in 12 bits.
    // In "source alpha wins" the pixel's own 255 becomes 1 although the mode asks for zero.
    const ConvertCase cases[] = {
        {"luminance becomes red", TEXF_L8, {200, 0, 0, 0}, TEXF_RGB8, ALPHA_OPAQUE, {200, 0, 0, 0}},
        {"red becomes luminance", TEXF_RGB8, {10, 20, 30, 0}, TEXF_L8, ALPHA_OPAQUE, {10, 0, 0, 0}},
        {"8 to 4 bits", TEXF_RGB8A8, {255, 0, 128, 255}, TEXF_RGB4A4, ALPHA_OPAQUE, {15, 0, 7, 15}},
        {"5 to 8 bits", TEXF_RGB5, {31, 0, 16, 0}, TEXF_RGB8, ALPHA_OPAQUE, {255, 0, 131, 0}},
        {"16 to 8 bits", TEXF_RGB16, {65535, 0, 32768, 0}, TEXF_RGB8, ALPHA_OPAQUE, {255, 0, 127, 0}},
        {"12-bit slots", TEXF_RGB12A12, {4095, 2048, 0, 4095}, TEXF_RGB8A8, ALPHA_OPAQUE, {255, 127, 0, 255}},
        {"alpha only", TEXF_A8, {0, 0, 0, 77}, TEXF_RGB8A8, ALPHA_ZERO, {0, 0, 0, 77}},
        {"alpha dropped", TEXF_RGB8A8, {1, 2, 3, 4}, TEXF_RGB8, ALPHA_OPAQUE, {1, 2, 3, 0}},
        {"source alpha wins", TEXF_RGB8A8, {0, 0, 0, 255}, TEXF_RGB5A1, ALPHA_ZERO, {0, 0, 0, 1}},
        {"mode 0", TEXF_RGB8, {1, 2, 3, 0}, TEXF_RGB8A8, ALPHA_ZERO, {1, 2, 3, 0}},
        {"mode 1", TEXF_RGB8, {1, 2, 3, 0}, TEXF_RGB8A8, ALPHA_OPAQUE, {1, 2, 3, 255}},
        {"mode 1, one-bit variant", TEXF_RGB8, {1, 2, 3, 0}, TEXF_RGB8A8, ALPHA_ONE_BIT, {1, 2, 3, 255}},
        {"mode 2", TEXF_RGB8, {1, 2, 3, 0}, TEXF_RGB8A8, ALPHA_CONSTANT | 0x40, {1, 2, 3, 0x40}},
        {"mode 2 into 4 bits", TEXF_L8, {9, 0, 0, 0}, TEXF_LA4, ALPHA_CONSTANT | 0xFF, {0, 0, 0, 15}},
        {"mode 2 into 12 bits",
         TEXF_RGB8,
         {0, 0, 0, 0},
         TEXF_RGB12A12,
         ALPHA_CONSTANT | 0xFF,
         {0, 0, 0, 4095}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(image.New(c.from, 1, 1));
        for (int ch = 0; ch < TEXC_COUNT; ++ch)
            WriteTexChannel(image.Data(), c.from, ch, c.in[ch]);
        ASSERT_TRUE(image.Convert(c.to, c.alphaValue));
        EXPECT_EQ(image.Format(), c.to);
        EXPECT_EQ(image.Size(), TexFormats[c.to].bytes);
        // The image remembers the alpha value even where the conversion did not need it, as when
        // alpha is dropped.
        EXPECT_EQ(image.GetAlphaValue(), c.alphaValue);
        for (int ch = 0; ch < TEXC_COUNT; ++ch)
            EXPECT_EQ(ReadTexChannel(image.Data(), c.to, ch), c.out[ch]) << "channel " << ch;
    }
}

TEST(Image, ColourKeyMakesTheKeyTransparentOrOnlyTheKeyOpaque)
{
    Image image;
    ASSERT_TRUE(image.New(TEXF_RGB8, 3, 1));
    // The first pixel is the key, the second differs from it by 1 in blue and the third is
    // unrelated. The second shows that the match has no tolerance.
    const uint8_t pixels[] = {255, 0, 255, 255, 0, 254, 10, 20, 30};
    std::copy(std::begin(pixels), std::end(pixels), image.Data());
    Image inverse;
    // Convert works in place, so the second variant needs its own copy of the RGB pixels before
    // the first conversion.
    inverse.Copy(image);

    ASSERT_TRUE(image.Convert(TEXF_RGB8A8, ALPHA_COLORKEY | 0xFF00FF));
    ASSERT_TRUE(inverse.Convert(TEXF_RGB8A8, ALPHA_COLORKEY_INV | 0xFF00FF));
    const uint8_t keyed[] = {0, 255, 255};
    for (int x = 0; x < 3; ++x) {
        TEXS_RGB8A8 p, q;
        image.GetPixel(x, 0, p);
        inverse.GetPixel(x, 0, q);
        EXPECT_EQ(p.a, keyed[x]) << x;
        EXPECT_EQ(q.a, 255 - keyed[x]) << x;
        // Keying changes alpha only; the transparent pixel keeps its colour.
        EXPECT_EQ(p.r, pixels[x * 3]);
    }
    // The key compares channels scaled to 8 bits: RGB5 white matches 0xFFFFFF.
    Image small;
    ASSERT_TRUE(small.New(TEXF_RGB5, 1, 1));
    for (int ch = 0; ch < 3; ++ch)
        WriteTexChannel(small.Data(), TEXF_RGB5, ch, 31);
    ASSERT_TRUE(small.Convert(TEXF_RGB5A1, ALPHA_COLORKEY | 0xFFFFFF));
    EXPECT_EQ(ReadTexChannel(small.Data(), TEXF_RGB5A1, TEXC_ALPHA), 0u);
}

TEST(Image, ConvertToTheSameFormatOrWithoutDataOrToABadFormat)
{
    Image image;
    ASSERT_TRUE(image.New(TEXF_RGB8, 2, 2));
    // A mark that a needless rewrite of the pixels could disturb.
    image.Data()[5] = 99;
    EXPECT_TRUE(image.Convert(TEXF_RGB8, ALPHA_ZERO));
    EXPECT_EQ(image.Data()[5], 99);
    // Converting to the current format returns before the alpha value is stored, so the ALPHA_ZERO
    // passed above leaves no trace.
    EXPECT_EQ(image.GetAlphaValue(), ALPHA_OPAQUE);
    // Unlike New, where 0 keeps the current format, Convert refuses 0.
    EXPECT_FALSE(image.Convert(0, ALPHA_OPAQUE));
    EXPECT_FALSE(image.Convert(31, ALPHA_OPAQUE));
    EXPECT_EQ(image.Format(), TEXF_RGB8);
    Image empty;
    EXPECT_FALSE(empty.Convert(TEXF_RGB8, ALPHA_OPAQUE));
}

TEST(ImageRecord, WritesTheRecordAndReadsItBackBitExact)
{
    Image image;
    ASSERT_TRUE(image.New(TEXF_RGB5A1, 3, 2));
    for (int i = 0; i < image.Size(); ++i)
        image.Data()[i] = static_cast<uint8_t>(i * 37 + 1);
    MemStream out;
    ASSERT_TRUE(out.Create());
    ASSERT_TRUE(image.Write(&out));
    const std::vector<uint8_t> pixels(image.Data(), image.Data() + image.Size());
    // The fourth argument is the compression field, where 0 stands for plain pixels; the alpha
    // value is stored along with format and sides.
    EXPECT_EQ(StreamBytes(out), ImageRecord(TEXF_RGB5A1, 3, 2, 0, ALPHA_OPAQUE, pixels));

    std::vector<uint8_t> bytes = StreamBytes(out);
    MemStream in = StreamOver(bytes);
    Image back;
    ASSERT_TRUE(back.Read(&in));
    EXPECT_EQ(back.Format(), TEXF_RGB5A1);
    EXPECT_EQ(back.XSize(), 3);
    EXPECT_EQ(back.YSize(), 2);
    MemStream again;
    ASSERT_TRUE(again.Create());
    ASSERT_TRUE(back.Write(&again));
    // Writing the loaded image again must give the same bytes, which also covers the alpha value
    // that the checks above do not look at.
    EXPECT_EQ(StreamBytes(again), bytes);

    MemStream none;
    ASSERT_TRUE(none.Create());
    EXPECT_FALSE(Image().Write(&none));
    EXPECT_EQ(none.Size(), 0) << "an image without data writes nothing";
}

TEST(ImageRecord, StoredAlphaValueSelectsAnAlphaFormatOnReading)
{
    struct Case {
        TexFormatID stored;
        uint32_t alpha;
        TexFormatID read;
    };
    // A stored format without alpha is widened when its alpha value asks for transparency. One bit
    // turns RGB5 into RGB5A1 and full bits turn it into RGB4A4, while L8 and I8 both become LA8.
    // ALPHA_OPAQUE leaves the format alone.
    const Case cases[] = {
        {TEXF_RGB5, ALPHA_OPAQUE, TEXF_RGB5},      {TEXF_RGB5, ALPHA_ONE_BIT, TEXF_RGB5A1},
        {TEXF_RGB5, ALPHA_FULL_BITS, TEXF_RGB4A4}, {TEXF_L8, ALPHA_ONE_BIT, TEXF_LA8},
        {TEXF_I8, ALPHA_ONE_BIT, TEXF_LA8},        {TEXF_RGB8, ALPHA_COLORKEY | 0x0000FF, TEXF_RGB8A8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TexFormats[c.stored].name);
        std::vector<uint8_t> pixels(size_t(TexFormats[c.stored].bytes) * 2, 0);
        // The low byte of the key 0x0000FF is blue, the third byte of an RGB8 pixel. The second
        // pixel stays black, does not match and must come out opaque.
        if (c.stored == TEXF_RGB8)
            pixels[2] = 0xFF; // the first pixel is pure blue, the key
        std::vector<uint8_t> bytes = ImageRecord(c.stored, 2, 1, 0, c.alpha, pixels);
        MemStream in = StreamOver(bytes);
        Image image;
        ASSERT_TRUE(image.Read(&in));
        EXPECT_EQ(image.Format(), c.read);
        TEXS_RGB8A8 p;
        image.GetPixel(1, 0, p);
        EXPECT_EQ(p.a, TexFormatHasAlpha(c.read) ? 255 : 0);
        if (c.stored == TEXF_RGB8) {
            image.GetPixel(0, 0, p);
            EXPECT_EQ(p.a, 0) << "the colour key is transparent";
        }
    }
}

TEST(ImageRecord, DamagedRecordsAreRefused)
{
    // Exactly the pixels of a 2 x 2 image at one byte each, so a record fails for its damaged
    // field and not for its data, apart from the rows about size.
    const std::vector<uint8_t> four(4, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"format 0", ImageRecord(0, 2, 2, 0, ALPHA_OPAQUE, four)},
        {"format 31", ImageRecord(31, 2, 2, 0, ALPHA_OPAQUE, four)},
        {"negative format", ImageRecord(-3, 2, 2, 0, ALPHA_OPAQUE, four)},
        {"zero width", ImageRecord(TEXF_A8, 0, 2, 0, ALPHA_OPAQUE, four)},
        {"negative height", ImageRecord(TEXF_A8, 2, -5, 0, ALPHA_OPAQUE, four)},
        {"short pixel data", ImageRecord(TEXF_A8, 2, 3, 0, ALPHA_OPAQUE, four)},
        {"huge size, little data", ImageRecord(TEXF_RGB16A16, 32767, 32767, 0, ALPHA_OPAQUE, four)},
        {"short header", std::vector<uint8_t>{TEXF_A8, 2, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        MemStream in = StreamOver(bytes);
        Image image;
        EXPECT_FALSE(image.Read(&in));
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(image.Format(), TEXF_AUTO);
    }
    {
        LogCapture log;
        // Sound in format, sides and data; only the compression field, here 1, gives a reason to
        // refuse, and the log must name it.
        std::vector<uint8_t> bytes = ImageRecord(TEXF_A8, 2, 2, 1, ALPHA_OPAQUE, four);
        MemStream in = StreamOver(bytes);
        Image image;
        EXPECT_FALSE(image.Read(&in));
        EXPECT_NE(log.Text().find("Image compression type not supported"), std::string::npos);
    }
    // The pixel data must fit the chunk the record is in, not just the stream.
    MemStream out;
    ASSERT_TRUE(out.Create());
    ASSERT_TRUE(out.BeginChunk(4));
    // The image needs four pixel bytes and the chunk holds two. The four bytes written after the
    // chunk would satisfy a check against the rest of the stream, and Read would then take data
    // that is not its own.
    std::vector<uint8_t> record = ImageRecord(TEXF_A8, 2, 2, 0, ALPHA_OPAQUE, {1, 2});
    ASSERT_TRUE(out.WriteBytes(record.data(), int(record.size())));
    ASSERT_TRUE(out.EndChunk());
    ASSERT_TRUE(out.WriteBytes(four.data(), 4));
    std::vector<uint8_t> bytes = StreamBytes(out);
    MemStream in = StreamOver(bytes);
    ASSERT_TRUE(in.OpenChunk());
    Image image;
    EXPECT_FALSE(image.Read(&in));
}

TEST(Image, FlipSplitAndJoin)
{
    Image image;
    ASSERT_TRUE(image.New(TEXF_RGB8A8, 2, 3));
    for (int i = 0; i < image.Size(); ++i)
        image.Data()[i] = static_cast<uint8_t>(i);
    Image original;
    original.Copy(image);
    image.Flip();
    // Flip swaps whole rows, top with bottom, and leaves the order within a row alone: of the 3
    // rows, 0 and 2 change places.
    EXPECT_EQ(image.PixelAddr(0, 0)[0], original.PixelAddr(0, 2)[0]);
    EXPECT_EQ(image.PixelAddr(1, 1)[3], original.PixelAddr(1, 1)[3]) << "the middle row stays";
    EXPECT_EQ(image.PixelAddr(1, 2)[2], original.PixelAddr(1, 0)[2]);
    image.Flip();
    EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + image.Size()),
              std::vector<uint8_t>(original.Data(), original.Data() + original.Size()));

    Image parts[4];
    Image* out[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
    ASSERT_TRUE(image.SplitChannels(out));
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(parts[c].Format(), TEXF_L8);
        // Byte 5 of a part is the last pixel, (1, 2), whose four channels are bytes 20 to 23 of
        // the source.
        EXPECT_EQ(parts[c].Data()[5], original.Data()[5 * 4 + c]);
    }
    const Image* in[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
    Image joined;
    // JoinChannels fills an image that already has its format and sides, and the inputs are
    // measured against those.
    ASSERT_TRUE(joined.New(TEXF_RGB8A8, 2, 3));
    ASSERT_TRUE(joined.JoinChannels(in));
    EXPECT_EQ(std::vector<uint8_t>(joined.Data(), joined.Data() + joined.Size()),
              std::vector<uint8_t>(original.Data(), original.Data() + original.Size()));

    // A luminance image has only one channel; an unsuitable input leaves
    // its channel 0.
    Image grey;
    ASSERT_TRUE(grey.New(TEXF_L8, 2, 3));
    ASSERT_TRUE(grey.SplitChannels(out));
    EXPECT_FALSE(parts[0].IsEmpty());
    // These parts held pixels from the first split. Outputs for channels the source lacks have to
    // be emptied, or stale data would pass for a result.
    EXPECT_TRUE(parts[1].IsEmpty());
    EXPECT_TRUE(parts[3].IsEmpty());
    Image wrongSize;
    ASSERT_TRUE(wrongSize.New(TEXF_L8, 3, 2));
    // 3 x 2 has as many pixels as 2 x 3, so a check of the byte count alone would let it in; the
    // 200 would then show up in the red channel.
    std::fill(wrongSize.Data(), wrongSize.Data() + wrongSize.Size(), 200);
    const Image* mixed[4] = {&wrongSize, nullptr, nullptr, &parts[0]};
    ASSERT_TRUE(joined.JoinChannels(mixed));
    // Joined still holds the earlier picture, so the channels without a usable input must be
    // written as 0, not skipped. The one usable input comes from a grey image fresh from New,
    // whose pixels are 0 as well.
    for (int i = 0; i < joined.Size(); ++i)
        EXPECT_EQ(joined.Data()[i], 0) << i;
}

TEST(Image, ResizeSizesAndResampling)
{
    Image image;
    ASSERT_TRUE(image.New(TEXF_RGB8A8, 100, 300));
    std::fill(image.Data(), image.Data() + image.Size(), 37);
    // 0 asks for a power of two, rounded up and held to 256: 100 becomes 128, and 300 would become
    // 512 but stops at 256. The -1 further down keeps the current side.
    ASSERT_TRUE(image.Resize(0, 0));
    EXPECT_EQ(image.XSize(), 128);
    EXPECT_EQ(image.YSize(), 256);
    ASSERT_TRUE(image.Resize(-1, 64));
    EXPECT_EQ(image.XSize(), 128);
    EXPECT_EQ(image.YSize(), 64);
    // Shrinks and then grows to odd sizes. Filter weights that did not add up to one would
    // brighten or darken the flat 37, most likely near the borders.
    ASSERT_TRUE(image.Resize(7, 5));
    ASSERT_TRUE(image.Resize(33, 17));
    EXPECT_EQ(image.Format(), TEXF_RGB8A8);
    for (int i = 0; i < image.Size(); ++i)
        ASSERT_EQ(image.Data()[i], 37) << "a flat image stays flat at " << i;

    ASSERT_TRUE(image.New(TEXF_L8, 512, 40));
    ASSERT_TRUE(image.Resize(0, 0));
    EXPECT_EQ(image.XSize(), 256) << "powers of two stop at 256";
    EXPECT_EQ(image.YSize(), 64);

    // Dark left half, bright right half, shrunk and grown.
    ASSERT_TRUE(image.New(TEXF_L8, 8, 2));
    // Only the right half is written; the dark half relies on New handing out zeroed pixels.
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 8; ++x)
            *image.PixelAddr(x, y) = 255;
    Image grown;
    grown.Copy(image);
    ASSERT_TRUE(image.Resize(4, 1));
    // Bounds of 32 from either end leave the filter some blur at the step but catch swapped or
    // shifted halves.
    EXPECT_LT(*image.PixelAddr(0, 0), 32);
    EXPECT_GT(*image.PixelAddr(3, 0), 223);
    ASSERT_TRUE(grown.Resize(16, 4));
    EXPECT_LT(*grown.PixelAddr(0, 3), 32);
    EXPECT_GT(*grown.PixelAddr(15, 0), 223);
    // Going right, brightness may drop by 8 at most, which allows slight overshoot around the step
    // from dark to bright.
    for (int x = 1; x < 16; ++x)
        EXPECT_GE(*grown.PixelAddr(x, 1) + 8, *grown.PixelAddr(x - 1, 1)) << "no strong ringing at " << x;

    // The current size returns at once, untouched; sizes past the limit and
    // empty images fail.
    const std::vector<uint8_t> before(image.Data(), image.Data() + image.Size());
    EXPECT_TRUE(image.Resize(4, 1));
    EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + image.Size()), before);
    EXPECT_FALSE(image.Resize(40000, 1));
    EXPECT_EQ(image.XSize(), 4);
    EXPECT_FALSE(Image().Resize(4, 4));
}

TEST(Image, ExportWritesRawPixelsInTheAskedLayout)
{
    Image image;
    ASSERT_TRUE(image.New(TEXF_RGB8A8, 2, 1));
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(std::begin(pixels), std::end(pixels), image.Data());
    struct Case {
        ImageType type;
        std::vector<uint8_t> bytes;
    };
    // The type picks the channels: RGB leaves out alpha, RGBA writes all four, and A8 writes the
    // two alpha bytes 4 and 8 alone.
    const Case cases[] = {
        {IMG_RAW_RGB, {1, 2, 3, 5, 6, 7}},
        {IMG_RAW_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}},
        {IMG_RAW_A8, {4, 8}},
    };
    for (const Case& c : cases) {
        MemStream out;
        ASSERT_TRUE(out.Create());
        ASSERT_TRUE(image.Export(&out, c.type));
        EXPECT_EQ(StreamBytes(out), c.bytes) << c.type;
    }
    EXPECT_EQ(image.Format(), TEXF_RGB8A8) << "the image itself is not converted";
    for (ImageType type : {IMG_TEX, IMG_TGA, IMG_AUTO}) {
        MemStream out;
        ASSERT_TRUE(out.Create());
        EXPECT_FALSE(image.Export(&out, type)) << type;
        // The type must be refused before anything is written, so that a failed export leaves no
        // partial file behind.
        EXPECT_EQ(out.Size(), 0);
    }
    MemStream out;
    ASSERT_TRUE(out.Create());
    EXPECT_FALSE(Image().Export(&out, IMG_RAW_RGB));
}

TEST(Image, TypeFromExtension)
{
    // Case does not matter, and only the last path component counts: in "dir.tga/file" the dot
    // belongs to a directory. Unknown, absent and null names all give IMG_AUTO.
    EXPECT_EQ(GetImageTypeFromExt("a/b/Panel.TGA"), IMG_TGA);
    EXPECT_EQ(GetImageTypeFromExt("x.Tex"), IMG_TEX);
    EXPECT_EQ(GetImageTypeFromExt("x.raw"), IMG_RAW_RGB);
    EXPECT_EQ(GetImageTypeFromExt("x.bmp"), IMG_AUTO);
    EXPECT_EQ(GetImageTypeFromExt("dir.tga/file"), IMG_AUTO);
    EXPECT_EQ(GetImageTypeFromExt("noext"), IMG_AUTO);
    EXPECT_EQ(GetImageTypeFromExt(nullptr), IMG_AUTO);
}

} // namespace
