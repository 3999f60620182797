// The generated art, props and sounds as the engine and the sound library
// read them, and the generators' promises: the same bytes on every run and
// clear failures.
#include "ContentHelpers.h"
#include "ProgramHelpers.h"

#include <Sound/WavFile.h>
#include <Vexo/Collider.h>
#include <Vexo/Image.h>
#include <Vexo/Model.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/Topology.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using contenttest::BuiltData;

// Skips each test built on it when the generated data is absent and otherwise keeps the data
// search path on the built data for the length of the test. A skip in SetUp keeps the test body
// from running, but googletest still calls TearDown, so `scope` may be null there; resetting a
// null pointer does nothing.
struct ContentFixture : ::testing::Test {
    void SetUp() override
    {
        if (!contenttest::DataIsBuilt())
            GTEST_SKIP() << "the generated data is not built";
        // Made only after the check above, and it has to exist before the body runs, because the
        // textures are asked for by bare name and not by a full path.
        scope = std::make_unique<contenttest::DataPathScope>();
    }
    void TearDown() override { scope.reset(); }
    std::unique_ptr<contenttest::DataPathScope> scope;
};

// Gives the whole file as raw bytes. A file that can't be opened gives an empty vector and no
// error, so callers that depend on the file check for it or for a successful parse themselves.
std::vector<unsigned char> ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The stream buffer iterators copy every byte, whitespace included, which formatted reading
    // would skip. Binary mode above keeps line ends unchanged.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsPowerOfTwo(int n)
{
    // Taking one away flips the lowest set bit and all bits below it, so the AND is zero only when
    // a single bit was set: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass that test too, hence
    // the check for n > 0.
    return n > 0 && (n & (n - 1)) == 0;
}

// ---------------------------------------------------------------------------
// Textures

// Loads a texture by the name the game uses, through the texture library.
Texture* LoadByName(const std::string& name)
{
    // A negative id is the library's failure; it becomes null here so that tests can assert on the
    // pointer. The texture stays with the library and callers never free it.
    const int id = texLib.LoadTexture(name.c_str());
    return id < 0 ? nullptr : texLib[id];
}

// A pixel with (0, 0) the top-left of the picture (the image itself is
// stored bottom row first).
TEXS_RGB8A8 PictureAt(const Texture& t, int x, int row)
{
    TEXS_RGB8A8 p;
    t.GetImage()->GetPixel(x, t.YSize() - 1 - row, p);
    return p;
}

// Sprites fade out before their border, so that the square drawn with one
// shows no edge.
enum class Kind { Opaque, Alpha, Sprite, WhiteOnClear };

// `name` is a borrowed pointer, so whatever string it points into must outlive the case. `kind`
// decides whether an alpha channel is expected and which further pixel checks apply.
struct TextureCase {
    const char* name;
    int width, height;
    Kind kind;
};

// Sizes are exact, not upper limits. An entry marked Sprite must be square, since the border check
// walks all four edges with one index.
const TextureCase kTextures[] = {
    {"Menu_00.tga", 512, 512, Kind::Opaque},
    {"Menu_10.tga", 512, 512, Kind::Opaque},
    {"Menu_01.tga", 512, 512, Kind::Opaque},
    {"Menu_11.tga", 512, 512, Kind::Opaque},
    {"Cursor.tga", 32, 32, Kind::Alpha},
    {"Enabler.tga", 256, 32, Kind::Alpha},
    {"panel.tga", 512, 128, Kind::Alpha},
    {"detail.tga", 256, 256, Kind::Opaque},
    {"crosshair.tga", 64, 64, Kind::WhiteOnClear},
    {"icon_defgun.tga", 64, 64, Kind::WhiteOnClear},
    {"icon_grav.tga", 64, 64, Kind::WhiteOnClear},
    {"icon_repair.tga", 64, 64, Kind::WhiteOnClear},
    {"icon_container.tga", 64, 64, Kind::WhiteOnClear},
    {"icon_tech.tga", 64, 64, Kind::WhiteOnClear},
    {"icon_powerup.tga", 64, 64, Kind::WhiteOnClear},
    {"Star.tga", 32, 32, Kind::Sprite},
    {"BigStar.tga", 64, 64, Kind::Sprite},
    {"Dust.tga", 16, 16, Kind::Sprite},
    {"Sun.tga", 256, 256, Kind::Sprite},
    {"SunGlow.tga", 256, 256, Kind::Sprite},
    {"PlanetRust.tga", 256, 256, Kind::Sprite},
    {"PlanetOcean.tga", 256, 256, Kind::Sprite},
    {"PlanetGas.tga", 256, 256, Kind::Sprite},
    {"PlanetGlow.tga", 256, 256, Kind::Sprite},
    {"Glow.tga", 64, 64, Kind::Sprite},
    {"LaserGlow.tga", 64, 64, Kind::Sprite},
    {"EngineGlow.tga", 64, 64, Kind::Sprite},
    {"Spark.tga", 32, 32, Kind::Sprite},
    {"Explosion.tga", 128, 128, Kind::Sprite},
    {"Smoke.tga", 128, 128, Kind::Sprite},
    {"Asteroid.tga", 256, 256, Kind::Opaque},
    {"AsteroidOre.tga", 256, 256, Kind::Opaque},
    {"AsteroidIce.tga", 256, 256, Kind::Opaque},
    {"Station.tga", 256, 256, Kind::Opaque},
    {"RepairBase.tga", 256, 256, Kind::Opaque},
    {"Missile.tga", 64, 128, Kind::Opaque},
    {"Laser.tga", 32, 128, Kind::Alpha},
    {"Tech.tga", 128, 128, Kind::Opaque},
    {"PowerUp.tga", 128, 128, Kind::Opaque},
    {"Container.tga", 256, 256, Kind::Opaque},
    {"DataPort.tga", 256, 256, Kind::Opaque},
    {"GravityWell.tga", 256, 256, Kind::Alpha},
    {"DefenceGun.tga", 128, 128, Kind::Opaque},
};

// Sky and face names combine to files such as Sky/Nebula_ft.tga, so each sky added here needs all
// six faces.
const char* const kSkies[] = {"Nebula", "Ember", "Verdant", "Void"};
const char* const kSkyFaces[] = {"ft", "bk", "lf", "rt", "up", "dn"};

TEST_F(ContentFixture, EveryTextureLoadsByItsGameNameWithItsSizeAndAlpha)
{
    // A copy of the table, so that the sky faces can be appended and go through the same checks.
    std::vector<TextureCase> cases(std::begin(kTextures), std::end(kTextures));
    // Owns the text that the sky cases point to. It must be complete before the first c_str() is
    // taken: a later push_back could move the strings and leave the pointers dangling.
    std::vector<std::string> skyNames;
    for (const char* sky : kSkies)
        for (const char* face : kSkyFaces)
            skyNames.push_back(std::string("Sky/") + sky + "_" + face + ".tga");
    for (const std::string& n : skyNames)
        cases.push_back({n.c_str(), 512, 512, Kind::Opaque});

    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture* t = LoadByName(c.name);
        // A missing texture ends the whole test here, because everything below reads through the
        // pointer.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->XSize(), c.width);
        EXPECT_EQ(t->YSize(), c.height);
        EXPECT_TRUE(IsPowerOfTwo(t->XSize()) && IsPowerOfTwo(t->YSize()));
        // Checked in both directions: an opaque picture that carries alpha fails just as a sprite
        // without it does.
        EXPECT_EQ(t->HasAlpha(), c.kind != Kind::Opaque);
        if (c.kind != Kind::Sprite)
            continue;
        // One index serves the top and bottom rows and the left and right columns, which holds
        // because the sprites are square. Alpha has to stay below 40 of 255 on each border pixel,
        // so a faint rest of the glow is accepted.
        for (int i = 0; i < t->XSize(); ++i)
            for (const TEXS_RGB8A8& p : {PictureAt(*t, i, 0), PictureAt(*t, i, t->YSize() - 1),
                                         PictureAt(*t, 0, i), PictureAt(*t, t->XSize() - 1, i)})
                ASSERT_LT(p.a, 40) << "at " << i;
    }
}

// The window icon is the BMP the game hands to the window system.
TEST(ContentIcon, WindowIconLoadsAsA32By32Bitmap)
{
    // Loaded by SDL from a full path fixed at compile time, so this test needs no fixture and no
    // search path.
    SDL_Surface* icon = SDL_LoadBMP(ZENDRAK_BUILT_DATA_DIR "/Icon107.bmp");
    ASSERT_NE(icon, nullptr) << SDL_GetError();
    EXPECT_EQ(icon->w, 32);
    EXPECT_EQ(icon->h, 32);
    // The middle is the light ship, a corner the black ground.
    Uint8 r = 0, g = 0, b = 0;
    // SDL requires the lock before `pixels` is touched on surfaces that need locking; on others it
    // costs nothing.
    SDL_LockSurface(icon);
    // Finds the pixel by `pitch`, the length of a row in bytes, which can be more than width times
    // pixel size. Copying just the pixel's own bytes into a zeroed value works for several pixel
    // sizes and avoids a misaligned read. The result lands in the captured r, g and b, so each
    // call overwrites the last.
    const auto pixel = [&](int x, int y) {
        const Uint8* row = static_cast<const Uint8*>(icon->pixels) + y * icon->pitch;
        Uint32 value = 0;
        std::memcpy(&value, row + x * icon->format->BytesPerPixel, icon->format->BytesPerPixel);
        SDL_GetRGB(value, icon->format, &r, &g, &b);
    };
    pixel(16, 14);
    // The sum reaches 765 for white, so 500 asks for an average of about 167 per channel; the
    // corner below may average no more than about 10.
    EXPECT_GT(r + g + b, 500);
    pixel(0, 0);
    EXPECT_LT(r + g + b, 30);
    SDL_UnlockSurface(icon);
    SDL_FreeSurface(icon);
}

TEST_F(ContentFixture, CrosshairAndIconsAreWhiteShapesOnClearGround)
{
    // Runs over the table alone, since the sky faces are all opaque and have no shape to check.
    for (const TextureCase& c : kTextures) {
        if (c.kind != Kind::WhiteOnClear)
            continue;
        SCOPED_TRACE(c.name);
        const Texture* t = LoadByName(c.name);
        ASSERT_NE(t, nullptr);
        int solid = 0, clear = 0;
        for (int y = 0; y < t->YSize(); ++y)
            for (int x = 0; x < t->XSize(); ++x) {
                const TEXS_RGB8A8 p = PictureAt(*t, x, y);
                // Pixels with alpha of 8 or less are nearly invisible, so their colour is left
                // open. All others must be close to white, because a tint multiplied onto white
                // gives the tint itself.
                if (p.a > 8) {
                    ASSERT_TRUE(p.r >= 250 && p.g >= 250 && p.b >= 250)
                        << "tint would change at " << x << "," << y;
                }
                // Each comparison adds 0 or 1. Half-transparent edge pixels count for neither, so
                // the two totals needn't add up to the whole picture.
                solid += p.a == 255;
                clear += p.a == 0;
            }
        const int all = t->XSize() * t->YSize();
        // For a 64 by 64 icon this means more than 81 fully solid pixels and more than 1365 fully
        // clear ones, which rules out both an empty picture and a filled square.
        EXPECT_GT(solid, all / 50);
        EXPECT_GT(clear, all / 3);
    }
}

float Luminance(const TEXS_RGB8A8& p)
{
    // The weights add up to 1, so the result runs from 0 for black to 1 for white; pure green
    // gives 0.59.
    return (0.3f * p.r + 0.59f * p.g + 0.11f * p.b) / 255.0f;
}

TEST_F(ContentFixture, MenuBackdropIsDarkBehindTheRowsOfText)
{
    // The left quarters hold the panel behind the rows (from about a quarter
    // to seven eighths of the height, inset from the left).
    double sum = 0.0, brightest = 0.0;
    // The sum and count run over both quarters, so the mean is one for the whole panel and not one
    // per picture.
    int count = 0;
    for (const char* name : {"Menu_00.tga", "Menu_01.tga"}) {
        const Texture* t = LoadByName(name);
        ASSERT_NE(t, nullptr);
        // Menu_00 lies above Menu_01, so the two ranges join into one band, rows 300 to 871 of the
        // 1024 in the full picture. Columns 80 to 459 keep clear of the panel's sides.
        const int top = std::string(name) == "Menu_00.tga" ? 300 : 0;
        const int bottom = std::string(name) == "Menu_00.tga" ? 512 : 360;
        for (int row = top; row < bottom; row += 2)
            for (int x = 80; x < 460; x += 2) {
                const float l = Luminance(PictureAt(*t, x, row));
                sum += l;
                brightest = std::max<double>(brightest, l);
                ++count;
            }
    }
    // The mean keeps the ground dark while the brightest single sample proves that it isn't plain
    // black. Both limits are needed, as a black panel would pass the first alone.
    EXPECT_LT(sum / count, 0.08) << "light text needs a dark ground";
    EXPECT_GT(brightest, 0.3) << "the panel still shows stars";
}

TEST_F(ContentFixture, MenuQuartersJoinIntoOnePicture)
{
    // Neighbouring quarters continue each other across their shared edge.
    struct Join {
        // With `across` set, column 511 of a is compared with column 0 of b; otherwise row 511 of
        // a is compared with row 0 of b.
        const char* a;
        const char* b;
        bool across; // a left of b (else a above b)
    };
    for (const Join& j :
         {Join{"Menu_00.tga", "Menu_10.tga", true}, Join{"Menu_01.tga", "Menu_11.tga", true},
          Join{"Menu_00.tga", "Menu_01.tga", false}, Join{"Menu_10.tga", "Menu_11.tga", false}}) {
        SCOPED_TRACE(std::string(j.a) + " / " + j.b);
        const Texture* a = LoadByName(j.a);
        const Texture* b = LoadByName(j.b);
        ASSERT_TRUE(a && b);
        double diff = 0.0;
        for (int i = 0; i < 512; ++i) {
            const TEXS_RGB8A8 pa = j.across ? PictureAt(*a, 511, i) : PictureAt(*a, i, 511);
            const TEXS_RGB8A8 pb = j.across ? PictureAt(*b, 0, i) : PictureAt(*b, i, 0);
            diff += std::fabs(Luminance(pa) - Luminance(pb));
        }
        // A mean difference of 0.02 is about 5 steps of 255, enough for normal change between
        // neighbouring pixels but not for a visible edge.
        EXPECT_LT(diff / 512, 0.02);
    }
}

// The mean difference of colour between a line of pixels of one face and
// one of another. Lines: 0 left column, 1 right column, 2 top row, 3 bottom
// row, each read from top to bottom or left to right, `inset` pixels in.
double LineDifference(const Texture& a, int lineA, int insetA, const Texture& b, int lineB, int insetB)
{
    auto at = [](const Texture& t, int line, int inset, int i) {
        const int last = t.XSize() - 1 - inset;
        switch (line) {
        case 0:
            return PictureAt(t, inset, i);
        case 1:
            return PictureAt(t, last, i);
        case 2:
            return PictureAt(t, i, inset);
        default:
            return PictureAt(t, i, last);
        }
    };
    double diff = 0.0;
    for (int i = 0; i < a.XSize(); ++i) {
        const TEXS_RGB8A8 p = at(a, lineA, insetA, i), q = at(b, lineB, insetB, i);
        // The channels are widened to int before subtracting, so a negative difference is kept
        // until abs. The result is in colour steps from 0 to 255.
        diff += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b)) / 3.0;
    }
    return diff / a.XSize();
}

TEST_F(ContentFixture, SkyFacesMeetWithoutSeams)
{
    // `lineA` and `lineB` use the line numbers of LineDifference and name the edges that touch.
    struct Seam {
        const char* a;
        int lineA;
        const char* b;
        int lineB;
    };
    // The first four entries go once round the horizon, each face's right column against the next
    // one's left. The top and bottom faces are then tied to the front: the last row of up meets
    // the first of ft, and the first row of dn meets the last of ft.
    const Seam seams[] = {{"ft", 1, "rt", 0}, {"rt", 1, "bk", 0}, {"bk", 1, "lf", 0},
                          {"lf", 1, "ft", 0}, {"up", 3, "ft", 2}, {"dn", 2, "ft", 3}};
    for (const char* sky : kSkies)
        for (const Seam& s : seams) {
            SCOPED_TRACE(std::string(sky) + " " + s.a + "/" + s.b);
            const Texture* a = LoadByName(std::string("Sky/") + sky + "_" + s.a + ".tga");
            const Texture* b = LoadByName(std::string("Sky/") + sky + "_" + s.b + ".tga");
            ASSERT_TRUE(a && b);
            // Across the edge the picture changes no more than between two
            // neighbouring lines inside one face.
            const double across = LineDifference(*a, s.lineA, 0, *b, s.lineB, 0);
            // The yardstick comes from the face itself, its edge line against the one next to it,
            // so a busy sky is allowed more change than a smooth one.
            const double inside = LineDifference(*a, s.lineA, 0, *a, s.lineA, 1);
            // With 0.4 inside, up to 1.7 across is accepted. The added 0.5 leaves room for
            // rounding where a face is flat along its edge and `inside` is zero.
            EXPECT_LT(across, 3.0 * inside + 0.5) << "inside " << inside;
        }
}

// ---------------------------------------------------------------------------
// Models

struct ModelCase {
    // A path below the Models directory. Where `scenery` is false, exactly one collider is
    // expected in place of one per triangle.
    const char* name;
    float minSize, maxSize; // largest side of the bounding box
    bool scenery;           // one face collider per triangle
};

// The size limits are in model units and both ends are allowed.
const ModelCase kModels[] = {
    {"Weapons/Laser.mdl", 5, 12, false},           {"Weapons/Missile.mdl", 3, 6, false},
    {"Scenery/AsteroidSmall.mdl", 15, 30, true},   {"Scenery/AsteroidMedium.mdl", 50, 100, true},
    {"Scenery/AsteroidLarge.mdl", 150, 260, true}, {"Scenery/Station.mdl", 300, 500, true},
    {"Objects/RepairBase.mdl", 60, 120, true},     {"Objects/Tech.mdl", 4, 9, false},
    {"Objects/PowerUp.mdl", 3, 7, false},          {"Objects/Container.mdl", 15, 25, false},
    {"Objects/DataPort.mdl", 20, 40, false},       {"Objects/GravityWell.mdl", 18, 32, false},
    {"Objects/DefenceGun.mdl", 10, 25, false},
};

// The first index picks the corner and the second the axis. Corners are copied out, so a triangle
// stays valid after its model is gone.
struct Triangle {
    float p[3][3];
    float n[3][3];
};

// Turns the model's faces into separate triangles in their drawing order. A model without topology
// gives an empty list.
std::vector<Triangle> TrianglesOf(Model& m)
{
    std::vector<Triangle> out;
    Topology* topo = m.GetBaseTopo();
    if (!topo)
        return out;
    const int faces = topo->NumFaces();
    unsigned short idx[4];
    for (int f = 0; f < faces; ++f) {
        // Takes no face number: the topology steps on by itself, so it has to be called once per
        // face and in order. It fills `idx` and returns the number of corners.
        const int n = topo->GetNextFace(idx);
        // Splits a face into a fan round its first corner: a quad 0 1 2 3 becomes 0 1 2 and 0 2 3.
        // This keeps the winding of the face, which the test of outward faces relies on. Fewer
        // than three corners give no triangle.
        for (int k = 1; k + 1 < n; ++k) {
            Triangle t{};
            const unsigned short corner[3] = {idx[0], idx[static_cast<std::size_t>(k)],
                                              idx[static_cast<std::size_t>(k) + 1]};
            for (int c = 0; c < 3; ++c) {
                m.GetVert(corner[c], t.p[c]);
                m.GetNormal(corner[c], t.n[c]);
            }
            out.push_back(t);
        }
    }
    return out;
}

TEST_F(ContentFixture, EveryPropLoadsWithItsSizeTextureAndColliders)
{
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.name);
        // The model is opened by its full path; only the texture it names goes through the search
        // path.
        Model m((BuiltData() / "Models" / c.name).c_str());
        ASSERT_TRUE(m.Load());
        ASSERT_GT(m.NumVerts(), 0);
        ASSERT_NE(m.GetTexCoords(0), nullptr);

        // Starts the box inside out, so the first vertex sets all six limits.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f}, v[3];
        for (int i = 0; i < m.NumVerts(); ++i) {
            m.GetVert(i, v);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
        const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        EXPECT_GE(size, c.minSize);
        EXPECT_LE(size, c.maxSize);

        // The texture it names is one the texture library finds.
        const std::string texture = m.GetTexFileName().data();
        ASSERT_FALSE(texture.empty());
        // A textured model names its file in its own data, so a renamed picture shows up here even
        // though the model still loads.
        EXPECT_NE(LoadByName(texture), nullptr) << texture;

        const std::vector<Triangle> tris = TrianglesOf(m);
        ASSERT_FALSE(tris.empty());
        if (c.scenery) {
            // The equality holds because TrianglesOf splits larger faces: a quad counts as two
            // triangles and so needs two face colliders.
            ASSERT_EQ(m.NumColliders(), static_cast<int>(tris.size()));
            for (int i = 0; i < m.NumColliders(); ++i)
                ASSERT_TRUE(m.GetCollider(i)->IsA(ID_COLLIDERFACE));
        } else {
            EXPECT_EQ(m.NumColliders(), 1);
        }
        // Big meshes share their corners between faces.
        if (tris.size() > 1000) {
            // Without shared corners there would be three vertices per triangle. Small props are
            // left out, since hard edges and texture borders rightly split their corners.
            EXPECT_LT(m.NumVerts(), static_cast<int>(tris.size())) << tris.size() << " triangles";
        }
    }
}

TEST_F(ContentFixture, PropFacesLookOutwardWithUnitNormals)
{
    // Counter-clockwise faces are front faces: a face turned the wrong way
    // would vanish when drawn and be passed through by a face collider.
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.name);
        Model m((BuiltData() / "Models" / c.name).c_str());
        ASSERT_TRUE(m.Load());
        const std::vector<Triangle> tris = TrianglesOf(m);
        // Counts the triangles whose winding agrees with their stored normals; those normals are
        // the measure of what outward means here.
        int agree = 0;
        for (const Triangle& t : tris) {
            const float e1[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
            const float e2[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
            // The cross product of two edges points to the side from which the corners run
            // counter-clockwise. Its length doesn't matter, since only the sign of the dot product
            // is used. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); swapping the last two gives
            // (0,0,-1).
            const float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                   e1[0] * e2[1] - e1[1] * e2[0]};
            float dot = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float* n = t.n[k];
                ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-3f);
                // Adding up all three corners judges the face by its average normal, so one
                // strongly bent corner on a smooth mesh doesn't decide alone.
                dot += face[0] * n[0] + face[1] * n[1] + face[2] * n[2];
            }
            agree += dot > 0.0f;
        }
        // Two in a hundred may disagree, which leaves room for slivers: a triangle without area
        // has a dot product of zero and isn't counted. The limit is rounded down, so a mesh of 12
        // triangles needs 11.
        EXPECT_GE(agree, static_cast<int>(tris.size() * 0.98)) << "of " << tris.size();
    }
}

// ---------------------------------------------------------------------------
// Sounds

struct SoundCase {
    // `loop` chooses how the end of the sound is judged: against its start for a repeating sound,
    // against silence for a one-shot.
    const char* name;
    double minSeconds, maxSeconds;
    bool loop;
};

const SoundCase kSounds[] = {
    {"Laser.wav", 0.1, 0.5, false},        {"MissileLaunch.wav", 0.4, 1.5, false},
    {"MissileLoop.wav", 0.5, 2.0, true},   {"ExplosionSmall.wav", 0.5, 1.5, false},
    {"ExplosionBig.wav", 1.5, 3.5, false}, {"EngineLoop.wav", 1.0, 3.0, true},
    {"Hit.wav", 0.1, 0.5, false},          {"PickUp.wav", 0.2, 0.8, false},
    {"Repair.wav", 0.4, 1.5, false},       {"message.wav", 0.2, 1.0, false},
    {"incoming.wav", 0.3, 1.2, false},     {"Click.wav", 0.02, 0.2, false},
};

TEST_F(ContentFixture, EverySoundIsMonoLoudAndUnclipped)
{
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.name);
        // Parsed straight from memory, without an audio device.
        const std::vector<unsigned char> bytes = ReadBytes(BuiltData() / "Sounds" / c.name);
        WavData wav;
        std::string error;
        ASSERT_TRUE(ParseWav(bytes.data(), bytes.size(), wav, &error)) << error;
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.sampleRate, 22050u);
        EXPECT_GE(wav.Seconds(), c.minSeconds);
        EXPECT_LE(wav.Seconds(), c.maxSeconds);
        int peak = 0;
        double energy = 0.0;
        for (int16_t s : wav.samples) {
            // Widened to int first, because the absolute value of -32768 doesn't fit in 16 bits.
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            // Summed as double: two squares of full-scale samples already exceed a 32-bit int.
            energy += static_cast<double>(s) * s;
        }
        const double rms = std::sqrt(energy / static_cast<double>(wav.samples.size()));
        EXPECT_LT(peak, 32000) << "clips";
        EXPECT_GT(peak, 16000) << "too quiet";
        // The peak alone would pass a single loud click in silence; the root mean square asks for
        // energy over the whole length.
        EXPECT_GT(rms, 800.0) << "mostly silence";
        if (c.loop) {
            // The end runs on into the start: no click where it repeats.
            int steepest = 0;
            // Finds the largest step between neighbouring samples anywhere in the sound.
            for (std::size_t i = 1; i < wav.samples.size(); ++i)
                steepest = std::max(steepest, std::abs(wav.samples[i] - wav.samples[i - 1]));
            // The jump from last sample to first may be as large as that step but no larger, so
            // the limit follows the sound's own roughness.
            EXPECT_LE(std::abs(wav.samples.back() - wav.samples.front()), steepest);
        } else {
            // One-shots fade out instead of stopping with a click.
            EXPECT_LT(std::abs(static_cast<int>(wav.samples.back())), peak / 8);
        }
    }
}

// ---------------------------------------------------------------------------
// The generators

const char* const kGenerators[] = {"make-art", "make-props", "make-sounds"};

TEST_F(ContentFixture, GeneratorsWriteTheSameBytesAsTheBuild)
{
    for (const char* name : kGenerators) {
        SCOPED_TRACE(name);
        const std::string program = programtest::SiblingProgram(name);
        // The skip leaves the whole test, not just this turn of the loop, so the generators after
        // a missing one aren't run either.
        if (program.empty() || !fs::exists(program))
            GTEST_SKIP() << name << " is not built next to the tests";
        programtest::TempDir dir;
        // Not created here: the generator has to make its own output directory.
        const fs::path out = dir.path / "data";
        ASSERT_EQ(programtest::RunProgram(dir.path, {program, out.string()}), 0);
        int files = 0;
        // Walks the fresh output and not the build's, because several generators share the built
        // tree and each run accounts only for its own files.
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            ++files;
            // The path below the output directory is the same in both trees, which pairs each new
            // file with its built one.
            const fs::path relative = fs::relative(entry.path(), out);
            SCOPED_TRACE(relative.string());
            ASSERT_TRUE(fs::exists(BuiltData() / relative));
            // Compared inside EXPECT_TRUE so that a mismatch prints one short message and not two
            // whole files of bytes.
            EXPECT_TRUE(ReadBytes(entry.path()) == ReadBytes(BuiltData() / relative)) << "bytes differ";
        }
        // Without this, a generator that wrote nothing would pass, as the loop would have nothing
        // to compare.
        EXPECT_GT(files, 0);
    }
}

TEST_F(ContentFixture, GeneratorsRefuseBadArgumentsAndUnwritablePlaces)
{
    for (const char* name : kGenerators) {
        SCOPED_TRACE(name);
        const std::string program = programtest::SiblingProgram(name);
        if (program.empty() || !fs::exists(program))
            GTEST_SKIP() << name << " is not built next to the tests";
        programtest::TempDir dir;
        // Exit status 2 stands for wrong arguments: none, an empty path, or more than one. Status
        // 1, expected further down, stands for a valid call whose output can't be written.
        EXPECT_EQ(programtest::RunProgram(dir.path, {program}), 2);
        EXPECT_EQ(programtest::RunProgram(dir.path, {program, ""}), 2);
        EXPECT_EQ(programtest::RunProgram(dir.path, {program, "a", "b"}), 2);
        // A data directory below a plain file cannot be made.
        std::ofstream(dir.path / "file") << "x";
        // The temporary stream above closes at the end of its statement, so the plain file is on
        // disk before the generator starts.
        EXPECT_EQ(programtest::RunProgram(dir.path, {program, (dir.path / "file" / "data").string()}), 1);
    }
}

} // namespace
