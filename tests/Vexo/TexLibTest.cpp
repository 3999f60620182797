/*
 * Exercises the texture library against real files in a temporary directory: look-up by name,
 * loading, release back to a mark, upload to a renderer and logging. The fixture tests write TGA
 * or .tex files below "Textures", ask the library for them by name and check the ids, formats and
 * byte totals that come back. The last test works on the global texLib instead, so it adds a data
 * directory first and has to undo its changes to shared state at the end.
 */
#include "Vexo/TextureHelpers.h"

#include <Vexo/TexLib.h>
#include <Utils/DataPath.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using texturetest::BuildTga;
using texturetest::LogCapture;
using texturetest::TempDir;
using texturetest::TexRenderer;
using texturetest::TgaFile;

namespace {

// With 24-bit pixels a w x h file loads as w * h * 3 bytes of RGB8: 12 for 2 x 2 and 48 for 4 x 4.
// The size checks below are built from these numbers.
std::vector<uint8_t> Tga(int w, int h, uint8_t value = 50)
{
    TgaFile tga;
    tga.width = w;
    tga.height = h;
    tga.pixels.assign(size_t(w) * h * 3, value);
    return BuildTga(tga);
}

// A .tex file holding a w x h L8 image.
std::vector<uint8_t> TexFile(int w, int h)
{
    Texture t;
    EXPECT_TRUE(t.New(TEXF_L8, w, h));
    MemStream out;
    EXPECT_TRUE(out.Create());
    EXPECT_TRUE(t.Write(&out));
    return texturetest::StreamBytes(out);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// dir is declared before lib, so it is built first and destroyed last, and the files outlive the
// library that reads them.
class TexLibTest : public ::testing::Test {
protected:
    TexLibTest() { lib.SetBaseDir(dir.At("Textures")); }

    TempDir dir;
    TexLib lib;
};

TEST_F(TexLibTest, PrefersTheTexTwinAndKeepsTheGivenName)
{
    dir.Write("Textures/panel.tga", Tga(2, 2));
    // The twins differ in size and format, 2 x 2 RGB against 4 x 4 L8, so the checks after loading
    // can tell which file was read.
    dir.Write("Textures/panel.tex", TexFile(4, 4));
    dir.Write("Textures/hud/icon.tga", Tga(2, 2));

    Str out;
    // The result says whether out ends up as a .tex name. When there is no twin, out still
    // receives the name that was asked for.
    EXPECT_TRUE(lib.NameConvert2Tex("panel.tga", out));
    EXPECT_EQ(out, "panel.tex");
    EXPECT_FALSE(lib.NameConvert2Tex("hud/icon.tga", out));
    EXPECT_EQ(out, "hud/icon.tga");
    EXPECT_TRUE(lib.NameConvert2Tex("hud/other.TEX", out)) << "a .tex name is taken as it is";
    EXPECT_EQ(out, "hud/other.TEX");

    const int id = lib.LoadTexture("panel.tga");
    ASSERT_GE(id, 0);
    Texture* t = lib[id];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Format(), TEXF_L8) << "the .tex file was loaded";
    EXPECT_EQ(t->XSize(), 4);
    EXPECT_EQ(t->GetFileName(), "panel.tga");
    // Both names lead to one entry, although the texture itself keeps reporting the .tga name.
    EXPECT_EQ(lib.GetFileId("panel.tex"), id);

    const int icon = lib.LoadTexture("hud/icon.tga");
    ASSERT_GE(icon, 0);
    EXPECT_NE(icon, id);
    EXPECT_EQ(lib[icon]->Format(), TEXF_RGB8);
    EXPECT_EQ(lib.LoadTexture("hud/icon.tga"), icon) << "the same name, the same id";
    EXPECT_EQ(lib.NumFiles(), 2);
}

TEST_F(TexLibTest, MissingAndBrokenTexturesGiveMinusOneAndAreLoggedOnce)
{
    // Five bytes cannot hold the 18-byte TGA header, so the file exists but fails to parse.
    dir.Write("Textures/broken.tga", {0, 0, 2, 0, 0});
    LogCapture log;
    EXPECT_EQ(lib.LoadTexture(""), -1);
    EXPECT_EQ(lib.LoadTexture("nothere.tga"), -1);
    EXPECT_EQ(lib.LoadTexture("nothere.tga"), -1);
    EXPECT_EQ(lib.LoadTexture("broken.tga"), -1);
    // The empty name adds no entry, the two failing names add one each, and the second request for
    // nothere.tga finds the entry of the first.
    EXPECT_EQ(lib.NumFiles(), 2) << "the entries stay";
    const std::string text = log.Text();
    EXPECT_EQ(Count(text, "TexLib::LoadTexture(): Could not load texture 'nothere.tga'\n"), 1u) << text;
    EXPECT_EQ(Count(text, "TexLib::LoadTexture(): Could not load texture 'broken.tga'\n"), 1u) << text;
    EXPECT_NE(text.find("broken.tga': short TGA header"), std::string::npos) << text;
    EXPECT_EQ(lib[lib.GetFileId("nothere.tga")], nullptr);
    // Ids past the end and negative ids give null, just as the entry whose file failed to load
    // does.
    EXPECT_EQ(lib[5], nullptr);
    EXPECT_EQ(lib[-1], nullptr);
}

TEST_F(TexLibTest, FilesLoadOnFirstAccessInTheAskedFormat)
{
    dir.Write("Textures/a.tga", Tga(2, 2));
    dir.Write("Textures/b.tga", Tga(2, 2));
    const int a = lib.AddFile("a.tga");
    ASSERT_GE(a, 0);
    // AddFile() only registers the name and GetObject() does not load, so the pointer stays null
    // until GetFile() reads the file.
    EXPECT_EQ(lib.GetObject(a), nullptr);
    Texture* t = lib.GetFile(a, TEXF_RGB8A8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Format(), TEXF_RGB8A8);
    EXPECT_EQ(lib[a], t) << "loaded once";

    const int b = lib.LoadTexture("b.tga", TEXF_L8);
    ASSERT_GE(b, 0);
    EXPECT_EQ(lib[b]->Format(), TEXF_L8);
    // Without a format argument the file is read again and the earlier L8 conversion is gone, so
    // the texture is back to the RGB8 of the TGA.
    EXPECT_TRUE(lib.LoadFile(b));
    EXPECT_EQ(lib[b]->Format(), TEXF_RGB8) << "reloaded as it is stored";
}

TEST_F(TexLibTest, ReleasingAMarkFreesAndUnsetsTheTexturesAddedAfterIt)
{
    dir.Write("Textures/keep.tga", Tga(2, 2));
    dir.Write("Textures/game1.tga", Tga(2, 2));
    dir.Write("Textures/game2.tga", Tga(4, 4));
    // The renderer is local and goes away before the fixture's library does. The UnsetupTextures()
    // call at the end therefore runs while it can still take the ids back.
    TexRenderer renderer;
    ASSERT_GE(lib.LoadTexture("keep.tga"), 0);
    // The mark is taken with one texture in the library, so releasing it later removes game1 and
    // game2 but leaves keep.tga and its id 0.
    const int mark = lib.Mark();
    const int g1 = lib.LoadTexture("game1.tga");
    const int g2 = lib.LoadTexture("game2.tga");
    ASSERT_GE(g1, 0);
    ASSERT_GE(g2, 0);

    ASSERT_TRUE(lib.SetupTextures());
    EXPECT_TRUE(lib.IsSetup());
    EXPECT_EQ(renderer.setups.size(), 3u);
    ASSERT_FALSE(renderer.binds.empty());
    EXPECT_EQ(renderer.binds.back().texture, nullptr) << "unit 0 is unbound";
    EXPECT_EQ(renderer.binds.back().unit, 0);
    // Size() counts what is uploaded: 72 bytes here, 12 once the two game textures are released,
    // and 0 after everything is unset although keep.tga is still an entry.
    EXPECT_EQ(lib.Size(), 12 + 12 + 48);

    ASSERT_TRUE(lib.Release(mark));
    EXPECT_EQ(lib.NumFiles(), 1);
    EXPECT_EQ(renderer.unsetups.size(), 2u);
    EXPECT_EQ(lib.Size(), 12);
    EXPECT_EQ(lib.GetFileId("game1.tga"), -1);

    lib.UnsetupTextures();
    EXPECT_FALSE(lib.IsSetup());
    EXPECT_EQ(renderer.unsetups.size(), 3u);
    EXPECT_EQ(lib.Size(), 0);
    // An unset texture can be set up again by its id. Only entry 0 is left at this point, so 4 is
    // out of range.
    EXPECT_TRUE(lib.SetupTexture(0));
    EXPECT_FALSE(lib.SetupTexture(4));
    lib.UnsetupTextures();
}

TEST_F(TexLibTest, SetupOfAnEmptyLibraryOrWithoutRenderer)
{
    // An empty library reports failure, while one with an entry reports success even without a
    // renderer. A true result therefore does not mean that a texture was uploaded.
    EXPECT_FALSE(lib.SetupTextures());
    EXPECT_FALSE(lib.IsSetup());
    dir.Write("Textures/a.tga", Tga(2, 2));
    ASSERT_GE(lib.AddFile("a.tga"), 0);
    EXPECT_TRUE(lib.SetupTextures()) << "loads what is not loaded, even with nothing to upload to";
    ASSERT_NE(lib.GetObject(0), nullptr);
    EXPECT_FALSE(lib[0]->IsSetup());
    EXPECT_EQ(lib.Size(), 0);
}

TEST_F(TexLibTest, MipMapsAreBuiltAndLevelsDroppedOnceWhenATextureLoads)
{
    dir.Write("Textures/big.tga", Tga(256, 256));
    dir.Write("Textures/small.tga", Tga(128, 128));
    // Both settings take effect while a file loads, so they have to be made before LoadTexture().
    lib.SetBuildMipMaps(true);
    lib.SetDropMipLevels(1);
    const int big = lib.LoadTexture("big.tga");
    ASSERT_GE(big, 0);
    // 256 x 256 has eight mip levels, 128 down to 1. Dropping one makes the 128 image the base and
    // leaves seven.
    EXPECT_EQ(lib[big]->XSize(), 128);
    EXPECT_EQ(lib[big]->NumMipMaps(), 7);
    EXPECT_EQ(lib.LoadTexture("big.tga"), big);
    EXPECT_EQ(lib[big]->XSize(), 128) << "a second look-up does not shrink it again";

    const int small = lib.LoadTexture("small.tga");
    ASSERT_GE(small, 0);
    EXPECT_EQ(lib[small]->XSize(), 128) << "128 x 128 and below keep their size";
    // Seven is the full chain below 128, 64 down to 1, so nothing was dropped here.
    EXPECT_EQ(lib[small]->NumMipMaps(), 7);
    // A negative count is clamped to 0 instead of being stored.
    lib.SetDropMipLevels(-3);
    EXPECT_EQ(lib.GetDropMipLevels(), 0);
}

TEST_F(TexLibTest, AbsoluteNamesLoadWithAWarning)
{
    dir.Write("elsewhere/abs.tga", Tga(2, 2));
    LogCapture log;
    const Str name = dir.At("elsewhere/abs.tga");
    EXPECT_GE(lib.LoadTexture(name), 0);
    EXPECT_NE(log.Text().find("Warning: absolute filename: '" + std::string(name.data()) + "'\n"),
              std::string::npos)
        << log.Text();
}

TEST(TexLibGlobal, TexturesComeFromTheTexturesDirectoryOnTheDataPath)
{
    TempDir dir;
    dir.Write("Textures/global.tga", Tga(2, 2));
    // A resource is found as a file: the type names the directory and the number is the file name,
    // without an extension.
    dir.Write("Resources/TGA/7", Tga(4, 2));
    AddDataDir(dir.At(""));
    // The base directory is relative and is looked up on the data path, which is why the temporary
    // directory has to be added before anything loads.
    EXPECT_EQ(texLib.GetBaseDir(), "Textures/");
    const int mark = texLib.Mark();
    const int id = texLib.LoadTexture("global.tga");
    EXPECT_GE(id, 0);
    EXPECT_NE(texLib[id], nullptr);

    std::unique_ptr<Texture> resource(GetTextureResource(nullptr, 7, "TGA", IMG_TGA));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->XSize(), 4);
    resource.reset(GetTextureResource(nullptr, 7, "TGA", IMG_AUTO));
    ASSERT_NE(resource, nullptr) << "the kind follows the resource type";
    EXPECT_EQ(GetTextureResource(nullptr, 8, "TGA", IMG_TGA), nullptr);
    // The bytes are a TGA file, so asking for them as a .tex record fails and gives null.
    EXPECT_EQ(GetTextureResource(nullptr, 7, "TGA", IMG_TEX), nullptr);

    // texLib and the data path are shared by the whole process. Tests that run later would
    // otherwise see these entries and a directory that no longer exists.
    EXPECT_TRUE(texLib.Release(mark));
    ClearDataDirs();
}

} // namespace
