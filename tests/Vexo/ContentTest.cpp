// The generated game content as the engine reads it: the ship and debris
// models through a model library, their materials' textures through a
// texture library, and the generator's own promises (same bytes every run,
// clear failures).
#include <Vexo/Image.h>
#include <Vexo/LOD.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/TexFormat.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/Topology.h>
#include <Utils/DataPath.h>

#include "LODTestMesh.h"
#include "ProgramHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZENDRAK_BUILT_DATA_DIR
#define ZENDRAK_BUILT_DATA_DIR ""
#endif

namespace {

namespace fs = std::filesystem;

const fs::path kData = ZENDRAK_BUILT_DATA_DIR;

// The data search path as the test found it, restored afterwards; the built
// data directory is searched while the test runs.
struct ContentFixture : ::testing::Test {
    void SetUp() override
    {
        if (kData.empty() || !fs::exists(kData / "Models" / "Debris.mdl"))
            GTEST_SKIP() << "the generated data is not built";
        for (int i = 0; i < NumDataDirs(); ++i)
            saved.push_back(std::string(GetDataDir(i).data()));
        ClearDataDirs();
        AddDataDir(kData.c_str());
    }
    void TearDown() override
    {
        ClearDataDirs();
        for (const std::string& d : saved)
            AddDataDir(d.c_str());
    }
    std::vector<std::string> saved;
};

bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

struct Box {
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    float Size(int axis) const { return hi[axis] - lo[axis]; }
};

Box BoundsOf(const Model& m)
{
    Box b;
    float v[3];
    for (int i = 0; i < m.NumVerts(); ++i) {
        m.GetVert(i, v);
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min(b.lo[k], v[k]);
            b.hi[k] = std::max(b.hi[k], v[k]);
        }
    }
    return b;
}

struct Tri {
    float p[3][3];
    float n[3];  // the first corner's stored normal
    float uv[2]; // the centre of the face's texture coordinates
};

std::vector<Tri> TrianglesOf(Model& m)
{
    std::vector<Tri> tris;
    Topology* topo = m.GetBaseTopo();
    if (!topo)
        return tris;
    const int faces = topo->NumFaces();
    unsigned short idx[4];
    for (int f = 0; f < faces; ++f) {
        const int n = topo->GetNextFace(idx);
        for (int k = 1; k + 1 < n; ++k) {
            Tri t{};
            const unsigned short corner[3] = {idx[0], idx[k], idx[k + 1]};
            float uv[2];
            for (int c = 0; c < 3; ++c) {
                m.GetVert(corner[c], t.p[c]);
                m.GetTexCoord(0, corner[c], uv);
                t.uv[0] += uv[0] / 3.0f;
                t.uv[1] += uv[1] / 3.0f;
            }
            m.GetNormal(corner[0], t.n);
            tris.push_back(t);
        }
    }
    return tris;
}

void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

struct ModelCase {
    const char* name;
    float minLength, maxLength; // along y
    bool ship;
};

const ModelCase kModels[] = {
    {"Ships/Bulldog.mdl", 10, 30, true}, {"Ships/Cadillac.mdl", 10, 30, true},
    {"Ships/Rabbit.mdl", 10, 30, true},  {"Ships/Seacat.mdl", 10, 30, true},
    {"Ships/Wasp.mdl", 10, 30, true},    {"Debris.mdl", 2, 15, false},
};

TEST_F(ContentFixture, EveryModelLoadsWithNormalsTextureCoordinatesAndItsOwnTexture)
{
    ModelLib models;
    TexLib textures;
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.name);
        Model* m = models[models.LoadModel(c.name)];
        ASSERT_NE(m, nullptr);
        const int n = m->NumVerts();
        ASSERT_GT(n, 100) << "built from several parts";
        EXPECT_EQ(m->GetNormals().NumPoints(), n);
        ASSERT_NE(m->GetTexCoords(0), nullptr);
        EXPECT_EQ(m->GetTexCoords(0)->NumPoints(), n);
        EXPECT_EQ(m->GetTexCoords(0)->NumElems(), 2);
        ASSERT_NE(m->GetBaseTopo(), nullptr);
        EXPECT_TRUE(m->GetBaseTopo()->IndicesBelow(n));

        float v[3], uv[2];
        int badNormals = 0, outsideTexture = 0;
        for (int i = 0; i < n; ++i) {
            m->GetNormal(i, v);
            if (std::fabs(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) - 1.0f) > 1e-3f)
                ++badNormals;
            m->GetTexCoord(0, i, uv);
            // Ship textures are not repeated: every coordinate lies on the picture.
            if (!std::isfinite(uv[0]) || !std::isfinite(uv[1]) ||
                (c.ship && (uv[0] < 0 || uv[0] > 1 || uv[1] < 0 || uv[1] > 1)))
                ++outsideTexture;
        }
        EXPECT_EQ(badNormals, 0);
        EXPECT_EQ(outsideTexture, 0);

        // Sizes the game's scale expects; ships are longest along their
        // flight direction y.
        const Box box = BoundsOf(*m);
        EXPECT_GE(box.Size(1), c.minLength);
        EXPECT_LE(box.Size(1), c.maxLength);
        if (c.ship) {
            EXPECT_GT(box.Size(1), box.Size(0));
            EXPECT_GT(box.Size(1), box.Size(2));
            EXPECT_GT(box.Size(2), 1.5f) << "not flat";
        }

        // A textured material whose texture is in the generated data, opaque
        // (an alpha channel would move the model to the blended pass) and of
        // power-of-two sides.
        MaterialVexo* mtl = m->GetMtl();
        ASSERT_NE(mtl, nullptr);
        EXPECT_EQ(mtl->NumSubMtls(), 0);
        ASSERT_FALSE(mtl->GetTexFileName().IsEmpty());
        EXPECT_TRUE(fs::exists(kData / "Textures" / mtl->GetTexFileName().data()));
        const int id = textures.LoadTexture(mtl->GetTexFileName());
        ASSERT_GE(id, 0);
        Texture* tex = textures[id];
        ASSERT_NE(tex, nullptr);
        EXPECT_TRUE(IsPowerOfTwo(tex->XSize()) && IsPowerOfTwo(tex->YSize()))
            << tex->XSize() << " x " << tex->YSize();
        EXPECT_FALSE(tex->HasAlpha());
    }
}

// Culling keeps the faces whose corners run counter-clockwise seen from
// outside: every face must wind the way its normal points, and the normals
// must point out of the closed parts (a positive enclosed volume).
TEST_F(ContentFixture, FacesWindWithTheirNormalsAndFaceOutwards)
{
    ModelLib models;
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.name);
        Model* m = models[models.LoadModel(c.name)];
        ASSERT_NE(m, nullptr);
        const std::vector<Tri> tris = TrianglesOf(*m);
        ASSERT_FALSE(tris.empty());
        int against = 0;
        double volume = 0;
        for (const Tri& t : tris) {
            const float e1[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
            const float e2[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
            float face[3];
            Cross(e1, e2, face);
            if (face[0] * t.n[0] + face[1] * t.n[1] + face[2] * t.n[2] <= 0)
                ++against;
            float bc[3];
            Cross(t.p[1], t.p[2], bc);
            volume += (t.p[0][0] * bc[0] + t.p[0][1] * bc[1] + t.p[0][2] * bc[2]) / 6.0;
        }
        EXPECT_EQ(against, 0) << "of " << tris.size() << " triangles";
        EXPECT_GT(volume, 1.0);
    }
}

// The renderer draws the stored reduced topologies of a far model: each must
// be a reduction of the closed model and stay closed, with fewer vertices
// at every level and something left to draw.
TEST_F(ContentFixture, EveryModelCarriesFourReducedTopologiesWithoutHoles)
{
    ModelLib models;
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.name);
        Model* m = models[models.LoadModel(c.name)];
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->HasSmoothLOD());
        ASSERT_EQ(m->NumLODTopos(), 4);
        EXPECT_EQ(lodtest::OpenEdges(lodtest::Triangles(*m->GetBaseTopo()), *m), 0);
        // Welding leaves far fewer vertices than three per triangle.
        EXPECT_LT(m->NumVerts(), 2 * m->GetBaseTopo()->NumFaces());
        int previous = m->NumVerts();
        for (int i = 0; i < m->NumLODTopos(); ++i) {
            SCOPED_TRACE(i);
            Topology& level = *m->GetLODTopo(i);
            EXPECT_LT(level.NumUsedVerts(), previous);
            previous = level.NumUsedVerts();
            const std::vector<lodtest::Tri> tris = lodtest::Triangles(level);
            EXPECT_FALSE(tris.empty());
            EXPECT_EQ(lodtest::OpenEdges(tris, *m), 0);
        }
    }
}

// The lower quarter of a ship's texture holds the nozzle (left half) and the
// cockpit glass (right half). The nozzles must look backwards (-y) and the
// glass must sit on top, or the ship flies tail first or upside down.
TEST_F(ContentFixture, ShipsFlyNoseFirstWithTheCockpitOnTop)
{
    ModelLib models;
    for (const ModelCase& c : kModels) {
        if (!c.ship)
            continue;
        SCOPED_TRACE(c.name);
        Model* m = models[models.LoadModel(c.name)];
        ASSERT_NE(m, nullptr);
        int rearNozzles = 0, glass = 0;
        double glassY = 0, glassZ = 0, shipY = 0, shipZ = 0;
        const std::vector<Tri> tris = TrianglesOf(*m);
        for (const Tri& t : tris) {
            const float y = (t.p[0][1] + t.p[1][1] + t.p[2][1]) / 3.0f;
            const float z = (t.p[0][2] + t.p[1][2] + t.p[2][2]) / 3.0f;
            shipY += y;
            shipZ += z;
            if (t.uv[1] >= 0.25f)
                continue;
            if (t.uv[0] < 0.5f && t.n[1] < -0.9f)
                ++rearNozzles;
            if (t.uv[0] > 0.5f) {
                ++glass;
                glassY += y;
                glassZ += z;
            }
        }
        EXPECT_GT(rearNozzles, 0);
        ASSERT_GT(glass, 0);
        EXPECT_GT(glassZ / glass, shipZ / tris.size() + 0.3) << "the cockpit sits on top";
        EXPECT_GT(glassY / glass, shipY / tris.size()) << "the cockpit is forward of the middle";
    }
}

TEST_F(ContentFixture, EveryGeneratedTextureIsAnOpaquePowerOfTwoTgaWithAPattern)
{
    // Other generators write their art into the same folder: only the
    // textures of these models are checked here.
    for (const char* name : {"ShipBulldog.tga", "ShipCadillac.tga", "ShipRabbit.tga", "ShipSeacat.tga",
                             "ShipWasp.tga", "Rock.tga"}) {
        SCOPED_TRACE(name);
        Texture tex;
        ASSERT_TRUE(tex.Import((kData / "Textures" / name).c_str()));
        EXPECT_TRUE(tex.Format() == TEXF_RGB8 || tex.Format() == TEXF_RGB8A8);
        EXPECT_TRUE(IsPowerOfTwo(tex.XSize()) && IsPowerOfTwo(tex.YSize()));
        // Procedural, not a flat fill: many colours and a clear spread of
        // brightness.
        std::set<unsigned> colours;
        double sum = 0, sumSq = 0;
        int samples = 0;
        for (int y = 0; y < tex.YSize(); y += 3)
            for (int x = 0; x < tex.XSize(); x += 3) {
                TEXS_RGB8A8 p;
                tex.GetImage()->GetPixel(x, y, p);
                colours.insert(unsigned(p.r) << 16 | unsigned(p.g) << 8 | p.b);
                const double l = (p.r + p.g + p.b) / 3.0;
                sum += l;
                sumSq += l * l;
                ++samples;
            }
        EXPECT_GT(colours.size(), 64u);
        const double mean = sum / samples;
        EXPECT_GT(std::sqrt(sumSq / samples - mean * mean), 12.0);
    }
}

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using programtest::TempDir;

std::string GeneratorPath()
{
    return programtest::SiblingProgram("make-content");
}

TEST_F(ContentFixture, TheGeneratorWritesTheSameBytesEveryRunAndFailsClearly)
{
    const std::string generator = GeneratorPath();
    if (generator.empty() || !fs::exists(generator))
        GTEST_SKIP() << "make-content is not built next to the tests";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(programtest::RunProgram(dir.path, {generator, (dir.path / "a").string()}), 0);
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path / "a")) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), dir.path / "a");
        SCOPED_TRACE(relative.string());
        ASSERT_TRUE(fs::exists(kData / relative));
        EXPECT_TRUE(Bytes(entry.path()) == Bytes(kData / relative));
        ++compared;
    }
    EXPECT_GE(compared, 12) << "six models and six textures";

    // A data directory that cannot be made, and bad command lines.
    std::ofstream(dir.path / "file") << "x";
    EXPECT_EQ(programtest::RunProgram(dir.path, {generator, (dir.path / "file" / "data").string()}), 1);
    EXPECT_EQ(programtest::RunProgram(dir.path, {generator}), 2);
    EXPECT_EQ(programtest::RunProgram(dir.path, {generator, "a", "b"}), 2);
    EXPECT_EQ(programtest::RunProgram(dir.path, {generator, ""}), 2);
}

} // namespace
