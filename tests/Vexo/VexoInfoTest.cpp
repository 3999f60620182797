/*
 * Checks the text that DescribeVexoFile writes for model, material library, texture and TGA files,
 * and the output and exit code of the command-line tool. The library tests write a file into a
 * temporary directory, describe it through Describe and mostly look for whole lines with
 * ExpectLines. The tool tests find the executable with ToolPath, run it through RunTool and skip
 * themselves when it is not there. Broken input is covered on both paths, where a failing result
 * has to come with text that names the reason.
 */
#include "Vexo/ModelHelpers.h"
#include "Vexo/TextureHelpers.h"

#include <Vexo/Material.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/Texture.h>
#include <Vexo/VexoInfo.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A result that differs from expectOk is recorded without stopping the test, so the text still
// reaches the caller, which for a refused file goes on to look for the error line in it.
std::string Describe(const std::string& file, bool expectOk = true)
{
    Str text;
    EXPECT_EQ(DescribeVexoFile(file.c_str(), text), expectOk) << text.data();
    return text.data();
}

// The added newline ties down the end of each expected line but not its start, so "Model: 3
// vertices" would also be found at the end of an indented line. The order of the lines is not
// checked.
void ExpectLines(const std::string& text, std::initializer_list<std::string> lines)
{
    for (const std::string& line : lines)
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << "missing: " << line << "\n" << text;
}

TEST(VexoInfo, ModelFileSummary)
{
    texturetest::TempDir dir;
    const std::string file = dir.File("ship.mdl");
    auto model = modeltest::BuildTestModel();
    model->SetFileName(file.c_str());
    ASSERT_TRUE(model->Save());
    const std::string text = Describe(file);
    // Two chunk sizes follow from the 6 vertices: positions are 6 x 3 floats, 72 bytes, and 8 more
    // make 80; colours are 6 x 4 floats, 96 bytes, and 8 more make 104. The total comes from the
    // size on disk, so the summary must account for the whole file.
    ExpectLines(text, {
                          "Record 0: Model (MDL:0) at 0",
                          "  Chunk   1 (version): 2 bytes",
                          "  Chunk  20 (vertex count): 4 bytes",
                          "  Chunk  21 (positions): 80 bytes",
                          "  Chunk  23 (colours): 104 bytes",
                          "  Chunk 151 (material): 258 bytes",
                          "  19 chunks, " + std::to_string(std::filesystem::file_size(file)) + " bytes",
                          "Model: 6 vertices",
                          "  Positions: 6, normals: 6, colours: 6 (4 elements)",
                          "  Texture channels: 2",
                          "  Base topology: 3 primitives, 4 faces, 6 used vertices",
                          "    Faces: 4, Verts: 6, Prims: 3,",
                          "    Tri Strip: Number: 1, Min: 2, Max: 2",
                          "  Level-of-detail topologies: 1",
                          "  Smooth level of detail: yes",
                          "  Transform: HPRXForm with 2 sub-transforms",
                          "  Animations: 1 hierarchical, 1 bone",
                          "  Bones: 3 (influence records of 7 bytes)",
                          "  Colliders: 2",
                          "    ColliderSphere",
                          "  Texture: 'Hull.tga'",
                          "  Material '': diffuse 0.500 0.250 0.125 1.000, shininess 0.00, two-sided 0, "
                          "flat 0, wire 0",
                          "    Sub-materials: 2",
                          "  Sub-models: 2",
                          "  Node 1 (parent 0):",
                          "    Model: 3 vertices",
                      });
}

TEST(VexoInfo, MaterialLibraryAndTextureFiles)
{
    texturetest::TempDir dir;
    MtlLibVexo lib(dir.File("materials.mlb").c_str());
    MaterialVexo* glass = new MaterialVexo("Glass");
    glass->SetTexFileName("glass.tga");
    lib.AddMaterial(glass);
    lib.AddMaterial(new MaterialVexo("Paint"));
    ASSERT_TRUE(lib.Save());
    ExpectLines(Describe(dir.File("materials.mlb")),
                {
                    "Record 0: Material library (MLB:0) at 0",
                    "Material library: 2 materials",
                    "  Material 'Paint': diffuse 0.800 0.800 0.800 1.000, "
                    "shininess 0.00, two-sided 0, flat 0, wire 0",
                    "    Texture: 'glass.tga', tiling 1 1",
                });

    Texture tex(dir.File("t.tex").c_str());
    ASSERT_TRUE(tex.New(TEXF_RGB8, 4, 2));
    ASSERT_TRUE(tex.Save());
    ExpectLines(Describe(dir.File("t.tex")), {"Record 0: Texture (TEX:0) at 0"});
    // A plain search is used because ExpectLines would demand that the line ends right after the
    // size.
    EXPECT_NE(Describe(dir.File("t.tex")).find("Texture: 4x2"), std::string::npos);
}

TEST(VexoInfo, BrokenFilesSayWhy)
{
    texturetest::TempDir dir;
    EXPECT_NE(Describe(dir.File("none.mdl"), false).find("Error: cannot open"), std::string::npos);
    Model quad;
    quad.MakeQuad();
    modeltest::Bytes bytes = modeltest::RecordOf(quad);
    // Half of a valid record still begins as a model, so reading starts and then meets the cut.
    // That is why the error names the Model record and not an unknown kind of file.
    bytes.resize(bytes.size() / 2);
    dir.Write("cut.mdl", bytes);
    texturetest::LogCapture log;
    const std::string text = Describe(dir.File("cut.mdl"), false);
    ExpectLines(text, {"Error: the Model record does not read"});
    EXPECT_NE(text.find("Damaged chunk"), std::string::npos) << text;
}

TEST(VexoInfo, FilesOfNoEngineKindAreErrors)
{
    texturetest::TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    Model cube;
    cube.MakeCube();
    modeltest::Bytes twoRecords = modeltest::RecordOf(cube);
    twoRecords.insert(twoRecords.end(), {'X', 'Y', 'Z', 1, 7, 200, 0, 0, 0});
    // The empty file counts as a failure too, although its line has no "Error:" in front: the loop
    // below expects a false result for each case.
    const Case cases[] = {
        {"text.mdl",
         {'h', 'e', 'l', 'l', 'o', '\n'},
         "Error: not a model, texture, material or material library file"},
        {"tree.mdl", {'T', 'R', 'E', 0, 0}, "Error: not a model, texture, material or material library file"},
        {"tail.mdl", twoRecords, "Error: the file is damaged after its first record"},
        {"empty.mdl", {}, "Empty file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, c.bytes);
        ExpectLines(Describe(dir.File(c.name), false), {c.line});
    }
}

// What a TGA holds, through the importer, for each kind of picture.
TEST(VexoInfo, TgaImagesOfEveryKindAreDescribed)
{
    texturetest::TempDir dir;
    texturetest::TgaFile rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.pixels = {1, 2, 3, 4, 5, 6};
    texturetest::TgaFile rle;
    rle.imageType = 10;
    rle.bits = 32;
    // In a TGA descriptor 0x20 puts the origin at the top and the low four bits count attribute
    // bits, so 0x28 reads as top left with 8 attribute bits.
    rle.descriptor = 0x28;
    rle.width = 3;
    rle.height = 2;
    // The high bit of 0x85 marks a run and the low seven bits hold its length less one: 5 + 1 = 6
    // pixels, exactly 3 x 2, all repeating the 4-byte pixel that follows.
    rle.pixels = {0x85, 1, 2, 3, 4};
    texturetest::TgaFile grey;
    grey.imageType = 3;
    grey.bits = 8;
    grey.descriptor = 0x10;
    grey.pixels = {77};
    texturetest::TgaFile mapped;
    mapped.imageType = 1;
    mapped.bits = 8;
    mapped.mapType = 1;
    mapped.mapFirst = 2;
    mapped.mapLength = 2;
    mapped.mapBits = 24;
    mapped.map = {1, 2, 3, 4, 5, 6};
    // The map starts at index 2 and has two entries, so 2 and 3 are valid and this pixel picks the
    // second entry, 4 5 6.
    mapped.pixels = {3};
    struct Case {
        const char* name;
        texturetest::TgaFile tga;
        // An initializer_list does not own its strings. They live as long as the cases array
        // because that is brace-initialised in place; a Case copied out of this test would refer
        // to destroyed strings.
        std::initializer_list<std::string> lines;
    };
    const Case cases[] = {
        {"rgb.tga",
         rgb,
         {"TGA image: type 2 (true colour), 2x1, 24 bits per pixel",
          "  Origin: bottom left, not run-length encoded, 0 attribute bits",
          "  Imports as TEXF_RGB8, 6 bytes"}},
        {"rle.tga",
         rle,
         {"TGA image: type 10 (true colour), 3x2, 32 bits per pixel",
          "  Origin: top left, run-length encoded, 8 attribute bits"}},
        {"grey.tga",
         grey,
         {"TGA image: type 3 (grey), 1x1, 8 bits per pixel",
          "  Origin: bottom right, not run-length encoded, 0 attribute bits"}},
        {"mapped.tga",
         mapped,
         {"TGA image: type 1 (colour-mapped), 1x1, 8 bits per pixel",
          "  Colour map: 2 entries from 2, 24 bits each"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, texturetest::BuildTga(c.tga));
        ExpectLines(Describe(dir.File(c.name)), c.lines);
    }
}

// Looks beside the running test program first, then in the tools folder next to the program's own
// folder: for build/tests/t that is build/tests/vexo-info, then build/tools/vexo-info/vexo-info.
// An empty path means not found, which the tool tests check before they call RunTool.
std::filesystem::path ToolPath()
{
    char self[4096] = {};
    // readlink writes no terminator, so one byte is held back and the zero-filled array ends the
    // string.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    const std::filesystem::path bin = std::filesystem::path(self).parent_path();
    for (const auto& candidate : {bin / "vexo-info", bin.parent_path() / "tools" / "vexo-info" / "vexo-info"})
        if (std::filesystem::exists(candidate))
            return candidate;
    return {};
}

// The shell splits args at spaces, which is how one call passes two files. Standard error is
// merged into text, so messages are found whichever stream the tool uses. The result is the exit
// code, or -1 when the pipe does not open or a signal ends the tool.
int RunTool(const std::string& args, std::string& text)
{
    const std::string command = ToolPath().string() + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    text.clear();
    char buffer[256];
    // A read takes at most 255 characters, so 1000 reads keep the text below about 255,000
    // characters however much the tool prints.
    for (int reads = 0; reads < 1000 && std::fgets(buffer, sizeof buffer, pipe); ++reads)
        text += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tool itself, when it was built beside the tests.
TEST(VexoInfo, ToolPrintsTheSummary)
{
    if (ToolPath().empty())
        GTEST_SKIP() << "vexo-info not built";
    texturetest::TempDir dir;
    Model cube(dir.File("cube.mdl").c_str());
    cube.MakeCube();
    ASSERT_TRUE(cube.Save());
    std::string text;
    EXPECT_EQ(RunTool(dir.File("cube.mdl"), text), 0);
    ExpectLines(text, {"Model: 8 vertices", "  Base topology: 3 primitives, 12 faces, 8 used vertices"});

    EXPECT_EQ(RunTool("--help", text), 0);
    EXPECT_NE(text.find("Usage: vexo-info FILE..."), std::string::npos) << text;
    EXPECT_EQ(RunTool("", text), 2);
}

// Every hostile kind of TGA is refused with the importer's reason and a
// failing exit, also when a good file comes first.
TEST(VexoInfo, ToolRefusesHostileTgaFilesWithTheImportersReason)
{
    if (ToolPath().empty())
        GTEST_SKIP() << "vexo-info not built";
    texturetest::TempDir dir;
    texturetest::TgaFile good;
    good.pixels = {1, 2, 3};
    dir.Write("good.tga", texturetest::BuildTga(good));
    struct Case {
        const char* name;
        void (*change)(texturetest::TgaFile&);
        const char* reason;
    };
    const Case cases[] = {
        {"zero-width", [](texturetest::TgaFile& t) { t.width = 0; },
         "TGA width or height outside 1 to 32767"},
        {"unknown-type", [](texturetest::TgaFile& t) { t.imageType = 32; }, "unsupported TGA image type"},
        {"bad-bits", [](texturetest::TgaFile& t) { t.bits = 8; }, "unsupported TGA bits per pixel"},
        {"short-pixels", [](texturetest::TgaFile& t) { t.pixels.pop_back(); }, "short TGA pixel data"},
        {"rle-ends-early",
         [](texturetest::TgaFile& t) {
             t.imageType = 10;
             t.width = 4;
             // 0x82 is a run of 2 + 1 = 3 pixels, one short of the width of 4.
             t.pixels = {0x82, 1, 2, 3};
         },
         "run-length data ends early"},
        {"too-large",
         [](texturetest::TgaFile& t) {
             t.imageType = 10;
             // 20000 lies inside the 1 to 32767 range, so the size limit is what has to refuse
             // this picture.
             t.width = 20000;
             t.height = 20000;
         },
         "TGA image larger than 8192 x 8192 pixels"},
        {"bad-index",
         [](texturetest::TgaFile& t) {
             t.imageType = 1;
             t.bits = 8;
             t.mapType = 1;
             t.mapLength = 1;
             t.mapBits = 24;
             t.map = {1, 2, 3};
             t.pixels = {5};
         },
         "TGA colour index outside the colour map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texturetest::TgaFile tga = good;
        c.change(tga);
        const std::string file = dir.File(std::string(c.name) + ".tga");
        dir.Write(std::string(c.name) + ".tga", texturetest::BuildTga(tga));
        std::string text;
        // The good file comes first, so exit code 1 shows that a success does not hide the failure
        // after it.
        EXPECT_EQ(RunTool(dir.File("good.tga") + " " + file, text), 1);
        EXPECT_NE(text.find(std::string("Error: the TGA image does not import: ") + c.reason),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("TGA image: type 2 (true colour), 1x1"), std::string::npos) << text;
    }
    std::string text;
    dir.Write("header.tga", {0, 0, 2});
    EXPECT_EQ(RunTool(dir.File("header.tga"), text), 1);
    EXPECT_NE(text.find("short TGA header"), std::string::npos) << text;
}

} // namespace
