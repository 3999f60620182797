// vexo-import on models the tests write: what the engine reads back from its
// model and texture files, and the command line's errors.
#include "ProgramHelpers.h"
#include "ToolsHelpers.h"

#include <Vexo/Collider.h>
#include <Vexo/Model.h>
#include <Vexo/Texture.h>
#include <Vexo/Topology.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using programtest::RunProgram;
using programtest::TempDir;

std::string Importer()
{
    return programtest::SiblingProgram("vexo-import");
}

// Gives null when the file cannot be opened or read as a model, so callers assert on the result
// before using it.
std::unique_ptr<Model> ReadModel(const fs::path& file)
{
    auto model = std::make_unique<Model>(Str(file.c_str()));
    FileStreamVexo stream{Str(file.c_str())};
    if (!stream.Open() || !model->Read(&stream))
        return nullptr;
    return model;
}

Box3Vexo Bounds(const Model& m)
{
    Box3Vexo box;
    for (int i = 0; i < m.NumVerts(); ++i) {
        float v[3];
        m.GetVert(i, v);
        box += Point3Vexo(v[0], v[1], v[2]);
    }
    return box;
}

// The point of the model farthest along +y.
Point3Vexo Nose(const Model& m)
{
    // The start lies far below the test models, so their first vertex replaces it. With equal y
    // the earlier vertex stays, and a model without vertices gives the start point back.
    Point3Vexo nose(0, -1e30f, 0);
    for (int i = 0; i < m.NumVerts(); ++i) {
        float v[3];
        m.GetVert(i, v);
        if (v[1] > nose.y)
            nose = Point3Vexo(v[0], v[1], v[2]);
    }
    return nose;
}

TEST(VexoImport, AnObjShipBecomesAWeldedTexturedModelWithItsLevelOfDetailAndColliders)
{
    // Options come as a name and its value. The collider counts are ranges: boxes:3 sets a limit
    // of three boxes that need not be used up, and faces gives roughly one collider for each of
    // the 50 faces.
    struct Case {
        std::vector<std::string> options;
        ClassID collider;
        int minColliders, maxColliders;
    } cases[] = {
        {{}, ID_COLLIDEROBB, 1, 1},
        {{"--collider", "boxes:3"}, ID_COLLIDEROBB, 2, 3},
        {{"--collider", "faces"}, ID_COLLIDERFACE, 40, 60},
    };
    for (const Case& c : cases) {
        // options[1] is the option's value, such as "boxes:3"; the run without options uses "box"
        // as its label.
        SCOPED_TRACE(c.options.empty() ? "box" : c.options[1]);
        TempDir dir;
        const fs::path obj = toolstest::WriteShipObj(dir.path);
        std::vector<std::string> args = {Importer(), "--length", "24"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {obj.string(), (dir.path / "out" / "Mine.mdl").string(), "--textures",
                                 (dir.path / "tex").string()});
        ASSERT_EQ(RunProgram(dir.path, args), 0) << toolstest::ReadText(dir.path / "output.txt");
        const auto model = ReadModel(dir.path / "out" / "Mine.mdl");
        ASSERT_TRUE(model);
        // 58 triangles of three corners each; shared corners are welded.
        EXPECT_GT(model->NumVerts(), 20);
        // Unwelded, the 58 triangles would have 58 * 3 = 174 vertices, so a count below 100 shows
        // that corners are shared.
        EXPECT_LT(model->NumVerts(), 100);
        ASSERT_TRUE(model->GetBaseTopo());
        EXPECT_EQ(model->GetBaseTopo()->NumFaces(), 50); // the nose's slivers are dropped
        EXPECT_EQ(model->NumLODTopos(), 4);
        EXPECT_TRUE(model->HasSmoothLOD());
        ASSERT_GE(model->NumColliders(), c.minColliders);
        EXPECT_LE(model->NumColliders(), c.maxColliders);
        for (int i = 0; i < model->NumColliders(); ++i)
            EXPECT_EQ(model->GetCollider(i)->GetClassID(), c.collider);
        // Nose first: the source's +z is the model's +y, 24 long, the
        // wings (source x) across x, the source's up on z.
        const Box3Vexo box = Bounds(*model);
        EXPECT_NEAR(box.max.y - box.min.y, 24.0f, 0.01f);
        EXPECT_NEAR(Nose(*model).x, 0.0f, 0.01f);
        EXPECT_GT(box.max.x - box.min.x, box.max.z - box.min.z * 2.0f);
        // The texture is the engine's file, named by the model's material.
        EXPECT_STREQ(model->GetTexFileName().data(), "hull.tex");
        // The model's name for the texture has no directory; the file itself lies where --textures
        // said.
        Texture texture;
        ASSERT_TRUE(texture.Import(Str((dir.path / "tex" / "hull.tex").c_str()), IMG_TEX));
        EXPECT_EQ(texture.XSize(), 64);
        EXPECT_EQ(texture.YSize(), 64);
    }
}

TEST(VexoImport, AGltfModelIsTurnedNoseFirstAndScaled)
{
    TempDir dir;
    const fs::path gltf = toolstest::WritePyramidGltf(dir.path);
    ASSERT_EQ(RunProgram(dir.path, {Importer(), "--forward", "-z", "--up", "+y", "--scale", "2",
                                    gltf.string(), (dir.path / "Pyramid.mdl").string()}),
              0)
        << toolstest::ReadText(dir.path / "output.txt");
    const auto model = ReadModel(dir.path / "Pyramid.mdl");
    ASSERT_TRUE(model);
    // Four sides and two triangles for the square base.
    EXPECT_EQ(model->GetBaseTopo()->NumFaces(), 6);
    // The apex (source z = -10) is the nose at y = 20; the base is a
    // 12 x 12 square at y = 0.
    const Point3Vexo nose = Nose(*model);
    EXPECT_NEAR(nose.y, 20.0f, 0.01f);
    EXPECT_NEAR(nose.x, 0.0f, 0.01f);
    EXPECT_NEAR(nose.z, 0.0f, 0.01f);
    const Box3Vexo box = Bounds(*model);
    EXPECT_NEAR(box.min.y, 0.0f, 0.01f);
    EXPECT_NEAR(box.max.x - box.min.x, 12.0f, 0.01f);
    EXPECT_NEAR(box.max.z - box.min.z, 12.0f, 0.01f);
    EXPECT_STREQ(model->GetTexFileName().data(), "hull.tex");
    // Without --textures the texture file lies beside the model.
    EXPECT_TRUE(fs::exists(dir.path / "hull.tex"));
}

TEST(VexoImport, BadCommandLinesAndSourcesAreRefusedWithTheirReason)
{
    // A run's arguments after the program name, its exit code and a part of the message it must
    // print. An unknown option or a missing argument gives 2, but a bad axis gives 1, as
    // unreadable sources do. The case of --forward +y names no --up, so it meets the up axis used
    // by default. A scale of -1 is refused although it is a number.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--colour", "red", "ship.obj", "out.mdl"}, 2, "unknown option '--colour'"},
        {{"ship.obj"}, 2, "missing arguments"},
        {{"--forward", "+q", "ship.obj", "out.mdl"}, 1, "an axis is one of"},
        {{"--forward", "+y", "ship.obj", "out.mdl"}, 1, "must differ"},
        {{"--collider", "spheres", "ship.obj", "out.mdl"}, 2, "--collider is box"},
        {{"--scale", "-1", "ship.obj", "out.mdl"}, 2, "--scale wants a number"},
        {{"missing.obj", "out.mdl"}, 1, "cannot read 'missing.obj'"},
        {{"empty.obj", "out.mdl"}, 1, "cannot read"},
        {{"notex.obj", "out.mdl"}, 1, "texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        TempDir dir;
        // The sources are written afresh for each case, so that it fails for its own reason:
        // empty.obj exists but has no geometry, and notex.obj has a whole triangle whose material
        // names an image, gone.tga, that is not there.
        toolstest::WriteShipObj(dir.path);
        toolstest::WriteText(dir.path / "empty.obj", "# nothing\n");
        toolstest::WriteText(dir.path / "notex.obj",
                             "mtllib notex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n");
        toolstest::WriteText(dir.path / "notex.mtl", "newmtl A\nmap_Kd gone.tga\n");
        std::vector<std::string> args = {Importer()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The cases name their files by relative paths, so they rely on the program running with
        // dir.path as its working directory.
        EXPECT_EQ(RunProgram(dir.path, args), c.exitCode);
        EXPECT_NE(toolstest::ReadText(dir.path / "output.txt").find(c.says), std::string::npos)
            << toolstest::ReadText(dir.path / "output.txt");
        // A refused run must not leave a model behind, not even a partial one.
        EXPECT_FALSE(fs::exists(dir.path / "out.mdl"));
    }
}

} // namespace
