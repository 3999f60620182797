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
#include <unistd.h>

namespace {

std::string Describe(const std::string& file, bool expectOk = true)
{
    Str text;
    EXPECT_EQ(DescribeVexoFile(file.c_str(), text), expectOk) << text.data();
    return text.data();
}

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
    EXPECT_NE(Describe(dir.File("t.tex")).find("Texture: 4x2"), std::string::npos);
}

TEST(VexoInfo, BrokenFilesSayWhy)
{
    texturetest::TempDir dir;
    EXPECT_NE(Describe(dir.File("none.mdl"), false).find("Error: cannot open"), std::string::npos);
    Model quad;
    quad.MakeQuad();
    modeltest::Bytes bytes = modeltest::RecordOf(quad);
    bytes.resize(bytes.size() / 2);
    dir.Write("cut.mdl", bytes);
    texturetest::LogCapture log;
    const std::string text = Describe(dir.File("cut.mdl"), false);
    ExpectLines(text, {"Error: the Model record does not read"});
    EXPECT_NE(text.find("Damaged chunk"), std::string::npos) << text;
}

// The tool itself, when it was built beside the tests.
TEST(VexoInfo, ToolPrintsTheSummary)
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::filesystem::path bin = std::filesystem::path(self).parent_path();
    std::filesystem::path tool;
    for (const auto& candidate : {bin / "vexo-info", bin.parent_path() / "tools" / "vexo-info" / "vexo-info"})
        if (std::filesystem::exists(candidate))
            tool = candidate;
    if (tool.empty())
        GTEST_SKIP() << "vexo-info not built";
    texturetest::TempDir dir;
    Model cube(dir.File("cube.mdl").c_str());
    cube.MakeCube();
    ASSERT_TRUE(cube.Save());
    const std::string command = tool.string() + " " + dir.File("cube.mdl") + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    for (int reads = 0; reads < 1000 && std::fgets(buffer, sizeof buffer, pipe); ++reads)
        text += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    ExpectLines(text, {"Model: 8 vertices", "  Base topology: 3 primitives, 12 faces, 8 used vertices"});
}

} // namespace
