/*
 * Tests a single texture: its .tex record, mip maps, import and export, upload and frame
 * animation. Record tests either write a texture to memory and compare the bytes exactly, or
 * assemble records chunk by chunk with TexRecord to see damaged ones refused. The upload test
 * depends on RenderSystem::instance, which must be null at the start and follows the lifetime of
 * the TexRenderer. Animation tests set a time and read back the frame position.
 */
#include "Vexo/TextureHelpers.h"

#include <Vexo/Texture.h>
#include <Utils/ClassList.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using texturetest::BuildTga;
using texturetest::ImageRecord;
using texturetest::LogCapture;
using texturetest::StreamBytes;
using texturetest::TempDir;
using texturetest::TexRenderer;
using texturetest::TgaFile;

namespace {

// 31 shares no factor with 256, so the first 256 bytes are all different. Swapped or shifted bytes
// therefore show up in a comparison.
void Fill(Image& image, int seed)
{
    for (int i = 0; i < image.Size(); ++i)
        image.Data()[i] = static_cast<uint8_t>(i * 31 + seed);
}

// 8 x 4 RGB8A8 with three mip levels, three frames and every setting away
// from its default.
std::unique_ptr<Texture> MakeTexture()
{
    auto t = std::make_unique<Texture>("sample.tex");
    EXPECT_TRUE(t->New(TEXF_RGB8A8, 8, 4));
    Fill(*t->GetImage(), 3);
    // The levels are computed from the base image, so they are built after it is filled.
    EXPECT_TRUE(t->BuildMipMaps());
    t->SetFilter(FILTER_NEAREST_MIP_LINEAR, FILTER_NEAREST);
    t->SetTile(false, true);
    t->SetAnimType(TEXANIM_PINGPONG);
    t->SetLoop(false);
    t->SetFrameTime(0.25f);
    // SetFrame() refuses an index at or above the frame count, so the count has to be set first.
    t->SetNumFrames(3);
    t->SetFrame(0, 0, 0, 4, 4);
    t->SetFrame(1, 4, 0, 4, 4);
    t->SetFrame(2, 1, 2, 3, 1);
    return t;
}

std::vector<uint8_t> Written(const Saveable& object)
{
    MemStream out;
    EXPECT_TRUE(out.Create());
    EXPECT_TRUE(object.Write(&out));
    return StreamBytes(out);
}

TEST(TextureFile, RoundTripIsBitExact)
{
    std::unique_ptr<Texture> t = MakeTexture();
    // 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1.
    ASSERT_EQ(t->NumMipMaps(), 3);
    std::vector<uint8_t> bytes = Written(*t);

    // Class id, then chunk 1: id, length 8, mip count, frame count, type,
    // loop and the frame time.
    const uint8_t head[] = {0x54, 0x45, 0x58, 0x00, 1, 8, 0, 0, 0, 3, 3, 3, 0};
    ASSERT_GT(bytes.size(), sizeof(head) + 4);
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof(head)), 0);
    float seconds;
    // The time starts at offset 13, which is not aligned for a float, so it is copied out instead
    // of being read through a pointer.
    std::memcpy(&seconds, bytes.data() + sizeof(head), 4);
    EXPECT_EQ(seconds, 0.25f);
    // Two chunks follow, each an id and a four-byte length of 2: chunk 2 holds the minifying and
    // magnifying filters, chunk 3 the tile flags, U off and V on.
    const uint8_t filters[] = {2, 2, 0, 0, 0, FILTER_NEAREST_MIP_LINEAR, FILTER_NEAREST, 3, 2, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(bytes.data() + sizeof(head) + 4, filters, sizeof(filters)), 0);
    // A chunk id of 0 ends the record.
    EXPECT_EQ(bytes.back(), 0);

    MemStream in(static_cast<int>(bytes.size()), bytes.data(), 64, "sample.tex");
    Texture back;
    // The detail flag is set before reading, and the bytes written back below must still be
    // identical, so it must leave no trace in the record.
    back.SetDetail(true);
    ASSERT_TRUE(back.Read(&in));
    EXPECT_EQ(back.NumMipMaps(), 3);
    EXPECT_EQ(back.NumFrames(), 3);
    EXPECT_EQ(back.GetAnimType(), TEXANIM_PINGPONG);
    EXPECT_FALSE(back.GetLoop());
    EXPECT_FALSE(back.GetTileU());
    EXPECT_EQ(back.GetFrame(2)->y, 2);
    EXPECT_EQ(back.GetMipImage(2)->XSize(), 1);
    EXPECT_EQ(Written(back), bytes);

    // A record read by class id through the class list is a texture.
    MemStream again(static_cast<int>(bytes.size()), bytes.data());
    std::unique_ptr<Saveable> loaded(again.LoadClass());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsA(ID_TEXTURE));
    EXPECT_EQ(Written(*loaded), bytes);
    EXPECT_EQ(back.Clone(), nullptr);
    EXPECT_EQ(back.FileSize(), 0);
}

TEST(TextureFile, EmptyTextureAndUnknownChunks)
{
    Texture empty;
    std::vector<uint8_t> bytes = Written(empty);
    MemStream in(static_cast<int>(bytes.size()), bytes.data());
    Texture back;
    ASSERT_TRUE(back.Read(&in));
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(back.GetMinFilter(), FILTER_LINEAR_MIP_NEAREST);

    // Unknown chunk ids are skipped.
    MemStream out;
    ASSERT_TRUE(out.Create());
    ASSERT_TRUE(out.WriteValue(ID_TEXTURE));
    // The chunk's length lets the reader step over its four bytes. Otherwise the 7 inside would be
    // taken for the next chunk id.
    ASSERT_TRUE(out.BeginChunk(9) && out.WriteValue(uint32_t(7)) && out.EndChunk());
    const std::vector<uint8_t> record = ImageRecord(TEXF_L8, 1, 1, 0, ALPHA_OPAQUE, {5});
    ASSERT_TRUE(out.BeginChunk(4) && out.WriteBytes(record.data(), int(record.size())) && out.EndChunk());
    ASSERT_TRUE(out.WriteValue(uint8_t(0)));
    bytes = StreamBytes(out);
    MemStream in2(static_cast<int>(bytes.size()), bytes.data());
    ASSERT_TRUE(back.Read(&in2));
    // back was still empty before this read, so the L8 format shows that the chunk after the
    // unknown one was reached.
    EXPECT_EQ(back.Format(), TEXF_L8);
}

// Builds a texture record chunk by chunk.
class TexRecord {
public:
    // The class id comes first in the record, so the caller adds nothing but chunks.
    TexRecord()
    {
        EXPECT_TRUE(out.Create());
        out.WriteValue(ID_TEXTURE);
    }
    // The length is taken from the payload, so the chunk itself is well formed even if its
    // contents are not. Chunks are written in call order, which lets a test repeat or misplace
    // one.
    TexRecord& Chunk(uint8_t id, const std::vector<uint8_t>& payload)
    {
        EXPECT_TRUE(out.BeginChunk(id) && out.WriteBytes(payload.data(), int(payload.size())) &&
                    out.EndChunk());
        return *this;
    }
    TexRecord& Header(uint8_t mips, uint8_t frames, float seconds = 0.5f)
    {
        // The eight bytes are the mip count, frame count, animation type, loop flag and the frame
        // time, which is copied in at offset 4.
        std::vector<uint8_t> p = {mips, frames, 1, 1, 0, 0, 0, 0};
        std::memcpy(p.data() + 4, &seconds, 4);
        return Chunk(1, p);
    }
    TexRecord& Base(const std::vector<uint8_t>& record) { return Chunk(4, record); }
    TexRecord& Mip(uint8_t level, std::vector<uint8_t> record)
    {
        // A mip chunk is an image record with its level number in front. The record is passed by
        // value, so the caller's copy is not changed.
        record.insert(record.begin(), level);
        return Chunk(5, record);
    }
    std::vector<uint8_t> Bytes(bool finish = true)
    {
        // The closing zero goes into the stream itself, so no chunk should be added after this
        // call. With finish false the record stays open, as the truncated case below needs.
        if (finish)
            out.WriteValue(uint8_t(0));
        return StreamBytes(out);
    }

private:
    MemStream out;
};

std::vector<uint8_t> L8(int w, int h)
{
    // The record is 10 bytes of header plus one byte per pixel, so 14 bytes for 2 x 2.
    return ImageRecord(TEXF_L8, int16_t(w), int16_t(h), 0, ALPHA_OPAQUE,
                       std::vector<uint8_t>(size_t(w) * h, 9));
}

TEST(TextureFile, DamagedFilesAreRefusedWithTheirName)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longer = L8(2, 2);
    longer.push_back(0);
    std::vector<uint8_t> shorter = L8(2, 2);
    shorter.pop_back();
    // Levels and frames count from 0: with a mip count of 1 only level 0 is valid, and with two
    // frames index 2 is already too high. At most 12 levels are allowed, so level 12 fails even
    // under a count of 12. The 2 x 2 records with one byte added or removed hold 15 and 13 bytes
    // where 14 are needed. The huge image claims 900 million pixels but brings a single byte.
    std::vector<Case> cases = {
        {"13 mip levels", TexRecord().Header(13, 0).Base(L8(2, 2)).Bytes()},
        {"mip level beyond the count", TexRecord().Header(1, 0).Base(L8(2, 2)).Mip(1, L8(1, 1)).Bytes()},
        {"mip level 12", TexRecord().Header(12, 0).Base(L8(2, 2)).Mip(12, L8(1, 1)).Bytes()},
        {"mip level twice",
         TexRecord().Header(2, 0).Base(L8(4, 4)).Mip(0, L8(2, 2)).Mip(0, L8(1, 1)).Bytes()},
        {"fewer mip images than the count", TexRecord().Header(2, 0).Base(L8(4, 4)).Mip(0, L8(2, 2)).Bytes()},
        {"mip image before the count", TexRecord().Mip(0, L8(1, 1)).Header(1, 0).Base(L8(2, 2)).Bytes()},
        {"frame index at the frame count",
         TexRecord().Header(0, 2).Base(L8(2, 2)).Chunk(6, {2, 0, 0, 0, 0, 1, 0, 1, 0}).Bytes()},
        {"frame without frames", TexRecord().Base(L8(2, 2)).Chunk(6, {0, 0, 0, 0, 0, 1, 0, 1, 0}).Bytes()},
        {"image format 0", TexRecord().Base(ImageRecord(0, 1, 1, 0, ALPHA_OPAQUE, {1})).Bytes()},
        {"image format 31", TexRecord().Base(ImageRecord(31, 1, 1, 0, ALPHA_OPAQUE, {1})).Bytes()},
        {"image longer than its chunk", TexRecord().Base(shorter).Bytes()},
        {"bytes after the image", TexRecord().Base(longer).Bytes()},
        {"huge image",
         TexRecord().Base(ImageRecord(TEXF_RGB16A16, 30000, 30000, 0, ALPHA_OPAQUE, {1})).Bytes()},
        {"compressed image", TexRecord().Base(ImageRecord(TEXF_L8, 1, 1, 2, ALPHA_OPAQUE, {1})).Bytes()},
        {"filter outside the table", TexRecord().Chunk(2, {6, 1}).Base(L8(1, 1)).Bytes()},
        {"frame time not a number",
         TexRecord().Header(0, 1, std::numeric_limits<float>::quiet_NaN()).Base(L8(1, 1)).Bytes()},
        {"frame time infinite",
         TexRecord().Header(0, 1, std::numeric_limits<float>::infinity()).Base(L8(1, 1)).Bytes()},
        {"short header chunk", TexRecord().Chunk(1, {0, 0, 1}).Bytes()},
    };
    // The chunk announces 74 bytes, 10 of header and 64 pixels, but the stream ends after 54 of
    // the pixels. In the case built from shorter, by contrast, the chunk length matches the bytes
    // present and only the image is too big for it.
    std::vector<uint8_t> cut = TexRecord().Header(0, 0).Base(L8(8, 8)).Bytes(false);
    cut.resize(cut.size() - 10);
    cases.push_back({"file cut inside the image", cut});

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture starts anew for each case, so a message from an earlier one cannot satisfy
        // the check on the file name.
        LogCapture log;
        MemStream in(static_cast<int>(c.bytes.size()), c.bytes.data(), 64, "bad.tex");
        Texture t;
        // The texture starts with an image, so the checks below show that a failed import clears
        // it and leaves no half-read levels behind.
        ASSERT_TRUE(t.New(TEXF_A8, 2, 2)) << "what was there before is dropped";
        EXPECT_FALSE(t.Import(&in, IMG_TEX));
        EXPECT_TRUE(t.IsEmpty());
        EXPECT_EQ(t.NumMipMaps(), 0);
        EXPECT_EQ(t.GetMipImage(0), nullptr);
        EXPECT_NE(log.Text().find("'bad.tex'"), std::string::npos) << log.Text();
    }
}

TEST(TextureFile, FrameTimeOfZeroOrLessIsNotAnimated)
{
    // Such a time is accepted by the reader, unlike NaN and infinity above, but it switches
    // animation off: SetTime() then leaves the position at 0.
    for (float seconds : {0.0f, -1.0f}) {
        std::vector<uint8_t> bytes = TexRecord().Header(0, 2, seconds).Base(L8(2, 2)).Bytes();
        MemStream in(static_cast<int>(bytes.size()), bytes.data());
        Texture t;
        ASSERT_TRUE(t.Read(&in));
        EXPECT_EQ(t.NumFrames(), 2);
        EXPECT_FALSE(t.IsAnimated());
        t.SetTime(3.0f);
        EXPECT_EQ(t.GetCurFramePos(), 0.0f);
    }
}

TEST(TextureMipMaps, BuildDownToOnePixel)
{
    Texture t;
    ASSERT_TRUE(t.New(TEXF_RGB8, 256, 64));
    std::fill(t.GetImage()->Data(), t.GetImage()->Data() + t.GetImage()->Size(), 90);
    ASSERT_TRUE(t.BuildMipMaps());
    // Each side halves until it reaches 1 and then stays there, so the longer side sets the number
    // of levels: 256 takes eight halvings, 64 only six.
    const int sizes[][2] = {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(t.NumMipMaps(), 8);
    int bytes = t.GetImage()->Size();
    for (int i = 0; i < 8; ++i) {
        const Image* mip = t.GetMipImage(i);
        ASSERT_NE(mip, nullptr);
        EXPECT_EQ(mip->XSize(), sizes[i][0]) << i;
        EXPECT_EQ(mip->YSize(), sizes[i][1]) << i;
        EXPECT_EQ(mip->Format(), TEXF_RGB8);
        // Scaling down an image of one value has to give that value again, whatever pixels are
        // combined.
        EXPECT_EQ(mip->Data()[0], 90);
        bytes += mip->Size();
    }
    // Size() covers the base image and its levels together.
    EXPECT_EQ(t.Size(), bytes);
    EXPECT_EQ(t.GetMipImage(8), nullptr);
    // Existing levels are not replaced. They have to be freed before they can be built again.
    EXPECT_FALSE(t.BuildMipMaps()) << "mip maps exist";
    t.FreeMipMaps();
    EXPECT_EQ(t.NumMipMaps(), 0);

    Texture wide;
    // 8192 is 2 to the power 13 and would need 13 levels, one more than a texture can hold, and
    // the failed call leaves none behind. 4096 needs exactly 12 and passes.
    ASSERT_TRUE(wide.New(TEXF_L8, 8192, 1));
    EXPECT_FALSE(wide.BuildMipMaps()) << "13 levels";
    EXPECT_EQ(wide.NumMipMaps(), 0);
    ASSERT_TRUE(wide.New(TEXF_L8, 4096, 1));
    EXPECT_TRUE(wide.BuildMipMaps());
    EXPECT_EQ(wide.NumMipMaps(), 12);

    Texture dot;
    // A single pixel has no smaller level, which counts as success with nothing built, while a
    // texture without an image fails.
    ASSERT_TRUE(dot.New(TEXF_L8, 1, 1));
    EXPECT_TRUE(dot.BuildMipMaps());
    EXPECT_EQ(dot.NumMipMaps(), 0);
    EXPECT_FALSE(Texture().BuildMipMaps());
}

TEST(TextureMipMaps, DropLevelsMakesALevelTheBaseAndScalesFrames)
{
    Texture t;
    ASSERT_TRUE(t.New(TEXF_L8, 256, 256));
    ASSERT_TRUE(t.BuildMipMaps());
    // GetMipImage() counts from the first reduced image, so index 1 is the second level, 64 x 64.
    Image* level2 = t.GetMipImage(1);
    t.SetNumFrames(2);
    t.SetFrame(0, 0, 0, 128, 128);
    t.SetFrame(1, 128, 64, 128, 192);
    // Dropping nothing is refused, and so is dropping as many levels as there are, here eight.
    EXPECT_FALSE(t.DropMipLevels(0));
    EXPECT_FALSE(t.DropMipLevels(8));
    ASSERT_TRUE(t.DropMipLevels(2));
    // The same pointer shows that the level itself becomes the base and is not copied. Eight
    // levels less two leaves six.
    EXPECT_EQ(t.GetImage(), level2);
    EXPECT_EQ(t.XSize(), 64);
    EXPECT_EQ(t.NumMipMaps(), 6);
    EXPECT_EQ(t.GetMipImage(0)->XSize(), 32);
    EXPECT_EQ(t.GetMipImage(5)->XSize(), 1);
    EXPECT_EQ(t.GetMipImage(6), nullptr);
    // Two halvings divide the frame by 4: x 128 becomes 32, y 64 becomes 16, width 128 becomes 32
    // and height 192 becomes 48.
    const TexFrame* f = t.GetFrame(1);
    EXPECT_EQ(f->x, 32);
    EXPECT_EQ(f->y, 16);
    EXPECT_EQ(f->width, 32);
    EXPECT_EQ(f->height, 48);
}

TEST(TextureMipMaps, ResizeAndConvertReachEveryLevel)
{
    Texture t;
    ASSERT_TRUE(t.New(TEXF_RGB8, 64, 64));
    ASSERT_TRUE(t.BuildMipMaps());
    // 32 x 16 halves to 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so index 4 has to be a single
    // pixel.
    ASSERT_TRUE(t.Resize(32, 16));
    EXPECT_EQ(t.XSize(), 32);
    EXPECT_EQ(t.YSize(), 16);
    EXPECT_EQ(t.GetMipImage(0)->XSize(), 16);
    EXPECT_EQ(t.GetMipImage(0)->YSize(), 8);
    EXPECT_EQ(t.GetMipImage(4)->XSize(), 1);
    EXPECT_EQ(t.GetMipImage(4)->YSize(), 1);
    ASSERT_TRUE(t.Convert(TEXF_RGB8A8, ALPHA_OPAQUE));
    for (int i = 0; i < t.NumMipMaps(); ++i)
        EXPECT_EQ(t.GetMipImage(i)->Format(), TEXF_RGB8A8) << i;
    // The source had no alpha, but the new format carries it, and that is enough even when all of
    // it is opaque.
    EXPECT_TRUE(t.HasAlpha());
    EXPECT_FALSE(Texture().Convert(TEXF_RGB8, ALPHA_OPAQUE));
}

TEST(TextureImport, ImagesAreStoredBottomRowFirstAndExportedTopRowFirst)
{
    TgaFile tga;
    tga.width = 2;
    tga.height = 2;
    tga.descriptor = 0x20;                                // top row first
    // In RGB order the top row is (1, 2, 3), (4, 5, 6) and the bottom row (7, 8, 9), (10, 11, 12),
    // so the red value alone tells which pixel was read.
    tga.pixels = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}; // BGR
    TempDir dir;
    dir.Write("pic.TGA", BuildTga(tga));

    Texture t;
    ASSERT_TRUE(t.Import(dir.At("pic.TGA")));
    EXPECT_EQ(t.Format(), TEXF_RGB8);
    TEXS_RGB8A8 p;
    t.GetImage()->GetPixel(0, 0, p);
    EXPECT_EQ(p.r, 7) << "row 0 is the picture's bottom row";
    // Column 1 of row 1 is the right end of the picture's top row, hence red 4.
    t.GetImage()->GetPixel(1, 1, p);
    EXPECT_EQ(p.r, 4);

    MemStream out;
    ASSERT_TRUE(out.Create());
    // Export turns the rows over again and writes red first, so the bytes simply count from 1 to
    // 12.
    ASSERT_TRUE(t.Export(&out, IMG_RAW_RGB));
    EXPECT_EQ(StreamBytes(out), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(t.Export(&out, IMG_RAW_RGB, 0)) << "no mip level 0";
    t.GetImage()->GetPixel(0, 0, p);
    EXPECT_EQ(p.r, 7) << "exporting leaves the texture as it was";

    // The texture file written and imported by name.
    ASSERT_TRUE(t.Export(dir.At("pic.tex"), IMG_TEX));
    Texture back;
    ASSERT_TRUE(back.Import(dir.At("pic.tex")));
    EXPECT_EQ(Written(back), Written(t));
    ASSERT_TRUE(t.Export(dir.At("pic.raw"), IMG_AUTO)); // raw RGB by its extension
    // The raw bytes checked above carry no width or height, yet the four pixels come back as the
    // same 2 x 2 image.
    Texture raw;
    ASSERT_TRUE(raw.Import(dir.At("pic.raw")));
    EXPECT_EQ(Written(raw), Written(t));

    // A failed import leaves no image; unknown extensions and missing files
    // are logged.
    LogCapture log;
    dir.Write("bad.tga", {1, 2, 3});
    // back still holds the picture imported from pic.raw's sibling pic.tex, so the emptiness check
    // shows that a failed import also drops the old image.
    EXPECT_FALSE(back.Import(dir.At("bad.tga")));
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_FALSE(back.Import(dir.At("pic.bmp")));
    EXPECT_FALSE(back.Import(dir.At("missing.tga")));
    const std::string text = log.Text();
    EXPECT_NE(text.find("bad.tga"), std::string::npos);
    EXPECT_NE(text.find("pic.bmp"), std::string::npos);
    EXPECT_NE(text.find("missing.tga"), std::string::npos);
}

TEST(TextureSetup, GoesThroughTheRenderSystem)
{
    Texture t("lamp.tga");
    ASSERT_TRUE(t.New(TEXF_RGB8, 4, 4));
    // The test needs a start without a renderer. One left over from elsewhere would make the first
    // Setup() succeed.
    ASSERT_EQ(RenderSystem::instance, nullptr);
    EXPECT_FALSE(t.Setup()) << "no renderer";
    EXPECT_FALSE(t.IsSetup());

    auto renderer = std::make_unique<TexRenderer>();
    // This minifying filter wants mip levels that the texture does not have, so a plain one has to
    // reach the renderer.
    t.SetFilter(FILTER_LINEAR_MIP_NEAREST, FILTER_LINEAR);
    ASSERT_TRUE(t.Setup());
    ASSERT_EQ(renderer->setups.size(), 1u);
    EXPECT_EQ(renderer->setups[0].minFilter, FILTER_LINEAR) << "no mip maps: linear";
    EXPECT_EQ(renderer->setups[0].name, "lamp.tga");
    EXPECT_TRUE(t.IsSetup());
    EXPECT_EQ(t.GetTextureID(), 1u);
    EXPECT_FALSE(t.Setup()) << "already set up";

    // The old id has to be returned before a new one is requested, because TexRenderer refuses a
    // texture whose id is not 0. Id 1 goes back and 2 is handed out.
    ASSERT_TRUE(t.Resetup());
    EXPECT_EQ(t.GetTextureID(), 2u);
    EXPECT_EQ(renderer->unsetups, std::vector<TextureID>{1});

    Texture mipped;
    ASSERT_TRUE(mipped.New(TEXF_L8, 4, 4));
    ASSERT_TRUE(mipped.BuildMipMaps());
    mipped.SetFilter(FILTER_LINEAR_MIP_LINEAR, FILTER_NEAREST);
    ASSERT_TRUE(mipped.Setup());
    EXPECT_EQ(renderer->setups.back().minFilter, FILTER_LINEAR_MIP_LINEAR);
    // 4 x 4 has two levels, 2 x 2 and 1 x 1.
    EXPECT_EQ(renderer->setups.back().mipMaps, 2);
    EXPECT_FALSE(Texture().Setup()) << "nothing to upload";

    // Freeing a set-up texture hands its id back.
    {
        Texture temporary;
        ASSERT_TRUE(temporary.New(TEXF_L8, 1, 1));
        // This upload gets id 4: t has used 1 and 2, mipped has 3, and the refused empty texture
        // took none.
        ASSERT_TRUE(temporary.Setup());
    }
    EXPECT_EQ(renderer->unsetups.back(), 4u);
    ASSERT_TRUE(t.Unsetup());
    EXPECT_FALSE(t.IsSetup());
    // The first call cleared the id, so there is nothing left to hand back.
    EXPECT_FALSE(t.Unsetup());

    // Without the renderer a stale id is simply dropped.
    renderer.reset();
    ASSERT_EQ(RenderSystem::instance, nullptr);
    // mipped still carries id 3 although the renderer that issued it is gone.
    EXPECT_TRUE(mipped.IsSetup());
    EXPECT_TRUE(mipped.Unsetup());
    EXPECT_FALSE(mipped.IsSetup());
}

TEST(TextureAnimation, FramePositionForEveryKind)
{
    struct Case {
        const char* name;
        int type;
        bool loop;
        int frames;
        float cycles; // animation time in frame times
        float position;
        int frame;
    };
    // With four frames, looping forward takes 5.5 to 5.5 - 4 = 1.5, and backward takes 1.0 to 4 -
    // 1 = 3. Backward at a whole cycle lands on position 4.0, past the last index, so the frame is
    // held at 3. A ping-pong cycle lasts six frame times, frames 0 to 3 and then 2 and 1: 4.5
    // falls on the way back at 2.5, and 7.0 is 1.0 into the second cycle.
    const Case cases[] = {
        {"forward stops half into the last frame", TEXANIM_FORWARD, false, 4, 10.0f, 3.5f, 3},
        {"forward within the first cycle", TEXANIM_FORWARD, false, 4, 2.5f, 2.5f, 2},
        {"forward loops", TEXANIM_FORWARD, true, 4, 5.5f, 1.5f, 1},
        {"backward", TEXANIM_BACKWARD, true, 4, 1.0f, 3.0f, 3},
        {"backward at a whole cycle shows the last frame", TEXANIM_BACKWARD, true, 4, 4.0f, 4.0f, 3},
        {"backward stops at 0", TEXANIM_BACKWARD, false, 4, 5.0f, 0.0f, 0},
        {"ping-pong on the way back", TEXANIM_PINGPONG, true, 4, 4.5f, 2.5f, 2},
        {"ping-pong second cycle", TEXANIM_PINGPONG, true, 4, 7.0f, 1.0f, 1},
        {"ping-pong stops at 0", TEXANIM_PINGPONG, false, 4, 7.0f, 0.0f, 0},
        {"ping-pong of one frame", TEXANIM_PINGPONG, true, 1, 3.0f, 0.0f, 0},
        {"negative time counts as 0", TEXANIM_FORWARD, true, 4, -3.0f, 0.0f, 0},
        {"unknown kind keeps the position", 9, true, 4, 2.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        ASSERT_TRUE(t.New(TEXF_L8, 4, 4));
        t.SetNumFrames(c.frames);
        t.SetAnimType(c.type);
        t.SetLoop(c.loop);
        t.SetFrameTime(0.5f);
        // Starting at 1 shows whether SetTime() moved the position. The unknown kind has to leave
        // it there.
        t.SetCurFrame(1);
        ASSERT_TRUE(t.IsAnimated());
        // The table counts in frame times and SetTime() takes seconds, so 2.5 becomes 1.25.
        t.SetTime(c.cycles * 0.5f);
        EXPECT_FLOAT_EQ(t.GetCurFramePos(), c.position);
        EXPECT_EQ(t.GetCurFrame(), c.frame);
    }
    Texture t;
    t.SetNumFrames(4);
    t.SetCurFrame(2);
    // An infinite time is ignored and the position stays at 2.
    t.SetTime(std::numeric_limits<float>::infinity());
    EXPECT_EQ(t.GetCurFramePos(), 2.0f);
    // 1e30 is finite but far beyond the range of an int, and the position must still lie within
    // the four frames.
    t.SetTime(1e30f);
    EXPECT_GE(t.GetCurFramePos(), 0.0f);
    EXPECT_LT(t.GetCurFramePos(), 4.0f);
    t.SetNumFrames(0);
    EXPECT_FALSE(t.IsAnimated());
    // A count that is too high is cut to the maximum, not refused.
    t.SetNumFrames(1000);
    EXPECT_EQ(t.NumFrames(), Texture::kMaxFrames);
}

TEST(TextureAnimation, RegularFramesAndTheFrameMatrix)
{
    Texture t;
    EXPECT_FALSE(t.CreateRegularFrames(2, 2)) << "no image";
    ASSERT_TRUE(t.New(TEXF_RGB8, 64, 32));
    EXPECT_FALSE(t.CreateRegularFrames(0, 2));
    EXPECT_FALSE(t.CreateRegularFrames(16, 16)) << "256 frames";
    ASSERT_TRUE(t.CreateRegularFrames(4, 2));
    ASSERT_EQ(t.NumFrames(), 8);
    // The 64 x 32 image is split into four columns and two rows of 16 x 16, numbered along the
    // rows. Frame 5 is row 1, column 1, so it starts at 16, 16.
    const TexFrame* f = t.GetFrame(5);
    EXPECT_EQ(f->x, 16);
    EXPECT_EQ(f->y, 16);
    EXPECT_EQ(f->width, 16);
    EXPECT_EQ(f->height, 16);
    EXPECT_EQ(t.GetFrame(8), nullptr);
    EXPECT_FALSE(t.SetFrame(8, 0, 0, 1, 1));
    // A frame record stores its position and size in two bytes each, so negative values and 70000,
    // which is above 65535, cannot be represented.
    EXPECT_FALSE(t.SetFrame(0, -1, 0, 1, 1));
    EXPECT_FALSE(t.SetFrame(0, 0, 0, 70000, 1));

    t.SetCurFrame(5);
    Matrix m;
    // Elements 0 and 5 scale by the frame's share of the image, 16 / 64 and 16 / 32. Elements 12
    // and 13 move to its corner, again 16 / 64 and 16 / 32.
    t.GetFrameMatrix(m);
    EXPECT_FLOAT_EQ(m[0], 0.25f);
    EXPECT_FLOAT_EQ(m[5], 0.5f);
    EXPECT_FLOAT_EQ(m[12], 0.25f);
    EXPECT_FLOAT_EQ(m[13], 0.5f);
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[1], 0.0f);

    t.SetCurFrame(200); // beyond the frames: the last one
    t.GetFrameMatrix(m);
    // The last frame, 7, is in column 3 and starts at 48, and 48 / 64 is 0.75.
    EXPECT_FLOAT_EQ(m[12], 0.75f);
    Texture none;
    Matrix identity;
    // Without an image there is no size to divide by, and the result is the identity.
    none.GetFrameMatrix(identity);
    EXPECT_TRUE(identity.IsIdentity());
}

} // namespace
