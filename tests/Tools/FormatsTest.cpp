// docs/formats.md: a file of each section written byte by byte from the
// page's description and read with the engine.
#include "ProgramHelpers.h"
#include "ToolsHelpers.h"

#include <Game/Demo/DemoFile.h>
#include <Input/InputReplay.h>
#include <Vexo/Collider.h>
#include <Vexo/Image.h>
#include <Vexo/Model.h>
#include <Vexo/Texture.h>
#include <Vexo/Topology.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Little-endian bytes as the page describes them.
struct Bytes {
    // The bytes so far. The writers append to them and return the object, so that calls chain in
    // file order.
    std::vector<unsigned char> b;
    Bytes& U8(unsigned v)
    {
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    // Low byte first, whatever the host's byte order: 100 becomes 64 00 in hex.
    Bytes& U16(unsigned v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& F32(float f)
    {
        // The float's bit pattern is copied, not its value converted: 1.0f is 0x3F800000 and goes
        // out as 00 00 80 3F.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // A field of exactly n bytes: shorter text is filled up with zeros and longer text is cut.
    // "MDL" with n = 4 gives 4D 44 4C 00.
    Bytes& Text(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            U8(i < std::strlen(s) ? static_cast<unsigned char>(s[i]) : 0);
        return *this;
    }
    // The 16-bit length leaves out the closing zero byte, so "Hull.tex" takes 2 + 8 + 1 = 11
    // bytes.
    Bytes& Str(const char* s)
    {
        return U16(static_cast<unsigned>(std::strlen(s))).Text(s, std::strlen(s)).U8(0);
    }
    // The size counts the payload alone, not the five bytes of id and size before it. Chunk(1,
    // Bytes().U16(100)) gives 01 02 00 00 00 64 00.
    Bytes& Chunk(unsigned id, const Bytes& payload)
    {
        U8(id).U32(static_cast<uint32_t>(payload.b.size()));
        b.insert(b.end(), payload.b.begin(), payload.b.end());
        return *this;
    }
    void Save(const fs::path& file) const
    {
        // Binary mode keeps a byte of value 10 from being written as two bytes on platforms that
        // translate line endings. The stream closes on return, so the file is complete when the
        // engine opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

TEST(FileFormats, AModelWrittenFromThePageReadsWithItsVerticesTopologyTextureAndBox)
{
    programtest::TempDir dir;
    Bytes positions, uvs, topology;
    positions.U32(3).U32(3).F32(0).F32(0).F32(0).F32(4).F32(0).F32(0).F32(0).F32(6).F32(0);
    uvs.U32(3).U32(2).F32(0).F32(0).F32(1).F32(0).F32(0).F32(1);
    topology.U32(1).U32(3).U32(3).U8(0).U8(4).U8(0).U8(2).U32(3).U16(0).U16(1).U16(2);
    Bytes file;
    // The closing zero byte stands where another chunk's id would, after the last chunk.
    file.Text("MDL", 4)
        .Chunk(1, Bytes().U16(100))
        .Chunk(20, Bytes().U32(3))
        .Chunk(21, positions)
        .Chunk(24, uvs)
        .Chunk(50, topology)
        .Chunk(150, Bytes().Str("Hull.tex"))
        .U8(0);
    file.Save(dir.path / "page.mdl");

    Model model;
    FileStreamVexo stream{::Str((dir.path / "page.mdl").c_str())};
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(model.Read(&stream));
    EXPECT_EQ(model.NumVerts(), 3);
    float v[3];
    model.GetVert(2, v);
    EXPECT_FLOAT_EQ(v[1], 6.0f);
    float t[2];
    model.GetTexCoord(0, 1, t);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    ASSERT_TRUE(model.GetBaseTopo());
    EXPECT_EQ(model.GetBaseTopo()->NumFaces(), 1);
    EXPECT_STREQ(model.GetTexFileName().data(), "Hull.tex");
    // No colliders chunk: the bounding box.
    ASSERT_EQ(model.NumColliders(), 1);
    EXPECT_EQ(model.GetCollider(0)->GetClassID(), ID_COLLIDEROBB);
}

TEST(FileFormats, ATextureWrittenFromThePageReadsWithItsPixels)
{
    programtest::TempDir dir;
    Bytes image;
    image.U8(20).U16(2).U16(2).U8(0).U32(0);
    // Rows from v = 0: red, green / blue, white.
    for (unsigned px : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
        image.U8(px >> 16).U8(px >> 8 & 0xFF).U8(px & 0xFF);
    Bytes file;
    file.Text("TEX", 4)
        .Chunk(1, Bytes().U8(0).U8(0).U8(0).U8(0).F32(0))
        .Chunk(2, Bytes().U8(1).U8(1))
        .Chunk(3, Bytes().U8(1).U8(0))
        .Chunk(4, image)
        .U8(0);
    file.Save(dir.path / "page.tex");

    Texture texture;
    ASSERT_TRUE(texture.Import(::Str((dir.path / "page.tex").c_str()), IMG_TEX));
    EXPECT_EQ(texture.XSize(), 2);
    EXPECT_EQ(texture.YSize(), 2);
    EXPECT_EQ(texture.Format(), TEXF_RGB8);
    // Column 0 of the second row holds 0x0000FF. Flipped rows would give red here, and swapped
    // channels would put 255 into byte 0.
    const unsigned char* blue = texture.GetImage()->PixelAddr(0, 1);
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(blue[2], 255);
    const unsigned char* green = texture.GetImage()->PixelAddr(1, 0);
    EXPECT_EQ(green[1], 255);
}

TEST(FileFormats, ADemoWrittenFromThePageNamesItsLevelAndChecks)
{
    Bytes demo;
    // Both records have three 32-bit values, then one byte that is repeated after the record's
    // data: 14 around the level name and mode, 5 around a zero. The name fills 60 bytes, padded
    // with zeros, so the mode follows at a fixed distance.
    demo.U32(0).U32(1).U32(14).U8(14).Text("Arena", 60).U16(2).U8(14);
    demo.U32(250).U32(1).U32(5).U8(5).U16(0).U8(5);
    Str level;
    int mode = 0;
    ASSERT_TRUE(DemoReadLevel(demo.b.data(), demo.b.size(), level, mode));
    EXPECT_STREQ(level.data(), "Arena");
    EXPECT_EQ(mode, 2);
    const DemoCheckResult check = DemoCheck(demo.b.data(), demo.b.size(), 1);
    EXPECT_TRUE(check.sound) << check.reason.data();
    EXPECT_EQ(check.records, 2u);
}

TEST(FileFormats, AnInputReplayWrittenFromThePageGivesItsEvents)
{
    InputReplay replay;
    // The comment line gives no event, so the six remaining lines are events 0 to 5. The number
    // that starts a line is the event's time.
    ASSERT_TRUE(replay.Parse("# turn left for half a second, then fire\n"
                             "0    down left\n"
                             "500  up left\n"
                             "520  down mouse1\n"
                             "540  up mouse1\n"
                             "600  text hello world\n"
                             "610  move -12 4\n",
                             "page"));
    const std::vector<InputEvent>& e = replay.Events();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[1].time, 500u);
    EXPECT_EQ(e[1].type, InputEvent::KeyUp);
    EXPECT_EQ(e[4].text, "hello world");
    EXPECT_EQ(e[5].dx, -12);
    EXPECT_EQ(e[5].dy, 4);
}

} // namespace
