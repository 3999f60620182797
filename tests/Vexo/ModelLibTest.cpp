/*
 * Checks how the model library assigns ids, loads files, handles failures and releases entries,
 * using real files in a temporary directory. The fixture writes those files through the record
 * helpers before each test, and each test gets its own library pointed at that directory. Ids are
 * handed out in order from 0, so the order of the load calls decides the expected numbers.
 */
#include "Vexo/ModelHelpers.h"
#include "Vexo/TextureHelpers.h"
#include "Vexo/XFormHelpers.h"

#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/XForm.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class ModelLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib.SetBaseDir(dir.Path().string().c_str());
        Model quad;
        quad.MakeQuad();
        quad.SetNumVerts(4, true, Model::CHANNEL_VERTS | Model::CHANNEL_TEX0);
        const float uv[2] = {0.5f, 1.0f};
        quad.SetTexCoord(0, 2, uv);
        dir.Write("Ships/Quad.mdl", modeltest::RecordOf(quad));
        Model cube;
        cube.MakeCube();
        dir.Write("Cube.mdl", modeltest::RecordOf(cube));
        // A well-formed record of another class, so loading it fails because of what it contains
        // and not because the file is absent.
        dir.Write("Transform.mdl", modeltest::RecordOf(HPRXForm(1, 2, 3)));
    }

    // Declared before the library, so it is destroyed after it.
    texturetest::TempDir dir;
    ModelLib lib;
};

TEST_F(ModelLibTest, LoadsOnceAndPreparesTheModel)
{
    const int id = lib.LoadModel("Ships/Quad.mdl");
    Model* m = lib[id];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->GetFileName()), "Ships/Quad.mdl");
    EXPECT_TRUE(m->DetailTexturingDone());
    // Only channel 0 was written to the file; channel 1 appears on loading with coordinates twelve
    // times as large: 0.5 becomes 6 and 1.0 becomes 12.
    EXPECT_EQ(m->GetTexCoords(1)->P2(2), Point2Vexo(6.0f, 12.0f));

    // The second load finds the name: same id, same model, the file is not
    // read again.
    std::filesystem::remove(dir.File("Ships/Quad.mdl"));
    EXPECT_EQ(lib.LoadModel("Ships/Quad.mdl"), id);
    EXPECT_EQ(lib[id], m);
    EXPECT_EQ(lib.NumFiles(), 1);
    EXPECT_EQ(lib.LoadModel(""), 0);
}

TEST_F(ModelLibTest, FilesThatAreNotModelsKeepTheirIdWithoutModel)
{
    texturetest::LogCapture log;
    // Takes id 0, so the two failures below are expected at 1 and 2. If a failed load gave up its
    // entry, the transform would get 1.
    lib.LoadModel("Cube.mdl");
    const int missing = lib.LoadModel("Missing.mdl");
    const int transform = lib.LoadModel("Transform.mdl");
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(transform, 2);
    EXPECT_EQ(lib[missing], nullptr);
    EXPECT_EQ(lib[transform], nullptr);
    // Ids outside the list give null, above as well as below the range.
    EXPECT_EQ(lib[99], nullptr);
    EXPECT_EQ(lib[-1], nullptr);
    const std::string text = log.Text();
    EXPECT_NE(text.find("ModelLib::LoadModel(): Could not load model 'Missing.mdl'\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ModelLib::LoadModel(): Could not load model 'Transform.mdl'\n"), std::string::npos)
        << text;
}

TEST_F(ModelLibTest, EntriesLoadOnFirstAccessAndMarksReleaseThem)
{
    const int cube = lib.LoadModel("Cube.mdl");
    const int mark = lib.Mark();
    const int quad = lib.AddFile("Ships/Quad.mdl");
    // GetObject only looks and does not load, so it has to be checked before the index operator
    // triggers the load.
    EXPECT_EQ(lib.GetObject(quad), nullptr);
    ASSERT_NE(lib[quad], nullptr); // loaded now
    EXPECT_EQ(lib[quad]->NumVerts(), 4);
    // Drops what was added after the mark: two entries shrink to one, the cube survives, and the
    // quad's old id now gives null.
    EXPECT_TRUE(lib.Release(mark));
    EXPECT_EQ(lib.NumFiles(), 1);
    EXPECT_NE(lib[cube], nullptr);
    EXPECT_EQ(lib[quad], nullptr);
}

TEST(ModelLibGlobal, BaseDirectoryIsModels)
{
    EXPECT_EQ(std::string(modelLib.GetBaseDir()), "Models/");
}

} // namespace
