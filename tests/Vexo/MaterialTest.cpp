/*
 * Tests materials as values, as binary records, as input to a renderer and as library entries.
 * FullMaterial() builds a nested example that goes out through RecordOf() and back through
 * ReadMaterial(), while ColourChunk() and MaterialRecord() assemble records by hand for the
 * refusal cases. Sub-materials, libraries and models take over the materials handed to them, which
 * is why many are created with new and not deleted here. The library tests at the end share the
 * global mtlLib, so their fixture empties it around each test.
 */
#include "Vexo/ModelHelpers.h"
#include "Vexo/TextureHelpers.h"
#include "Vexo/XFormHelpers.h"

#include <Vexo/Material.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/Model.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using modeltest::Bytes;
using modeltest::RecordOf;
using xformtest::PutChunk;
using xformtest::PutF32;
using xformtest::PutU32;
using xformtest::PutU8;

bool ReadMaterial(MaterialVexo& m, const Bytes& bytes)
{
    return xformtest::ReadRecord(m, bytes);
}

// Compares exactly: a colour has to come back unchanged from a setter, whereas operator== on
// materials allows a small difference.
void ExpectColor(const AColorVexo& c, float r, float g, float b, float a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

// Builds a material whose record holds all four chunks. The tree is three levels deep: Hull holds
// Paint and Nested, and Nested holds Deep. The caller owns Hull, and Hull frees the rest.
std::unique_ptr<MaterialVexo> FullMaterial()
{
    auto m = std::make_unique<MaterialVexo>("Hull");
    m->SetAmbient(AColorVexo(0.1f, 0.2f, 0.3f, 0.4f));
    m->SetDiffuse(AColorVexo(0.5f, 0.6f, 0.7f, 0.8f));
    m->SetSpecular(AColorVexo(0.9f, 1.0f, 0.25f, 1.0f));
    m->SetEmitted(AColorVexo(0.0f, 0.125f, 0.0f, 1.0f));
    m->SetShininess(33.0f);
    m->SetFlags(1, 1, 0);
    m->SetTiling(false, true);
    Matrix uv;
    uv.SetTranslation(Point3Vexo(0.5f, 0.25f, 0.0f));
    m->SetUVTransform(&uv);
    m->SetTexFileName("Textures/Hull.tga");
    // The list needs its size before SetSubMtl(), which frees a material given for an index out of
    // range.
    m->SetNumSubMtls(2);
    MaterialVexo* paint = new MaterialVexo("Paint");
    paint->SetWire(1);
    MaterialVexo* nested = new MaterialVexo("Nested");
    nested->SetNumSubMtls(1);
    nested->SetSubMtl(0, new MaterialVexo("Deep"));
    m->SetSubMtl(0, paint);
    m->SetSubMtl(1, nested);
    return m;
}

TEST(Material, DefaultsAndGlobalMaterials)
{
    MaterialVexo m;
    ExpectColor(m.GetAmbient(), 0.2f, 0.2f, 0.2f, 1.0f);
    ExpectColor(m.GetDiffuse(), 0.8f, 0.8f, 0.8f, 1.0f);
    ExpectColor(m.GetSpecular(), 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColor(m.GetEmitted(), 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(m.GetShininess(), 0.0f);
    EXPECT_FALSE(m.Get2Sided() || m.GetFlatShade() || m.GetWire() || m.HasUVTransform());
    EXPECT_TRUE(m.GetTileU() && m.GetTileV());
    EXPECT_TRUE(m.GetUVTransform().IsIdentity());
    EXPECT_EQ(m.GetTexLib(), &texLib);
    EXPECT_EQ(m.Clone(), nullptr);
    // The size of one material without sub-materials, and the unit for the nested sum in the
    // round-trip test.
    EXPECT_EQ(m.FileSize(), 188);

    EXPECT_EQ(std::string(mtlDef.GetFileName()), "Default");
    // Equal although one is named "Default" and the other has no name: names take no part in the
    // comparison.
    EXPECT_TRUE(mtlDef == m);
    EXPECT_EQ(std::string(mtlSpec.GetFileName()), "Default Specular");
    ExpectColor(mtlSpec.GetSpecular(), 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(mtlSpec.GetShininess(), 50.0f);
    ExpectColor(mtlSpec.GetDiffuse(), 0.8f, 0.8f, 0.8f, 1.0f);
}

TEST(Material, RecordRoundTripWithSubMaterials)
{
    auto m = FullMaterial();
    const Bytes bytes = RecordOf(*m);
    EXPECT_EQ(xformtest::ChunkIds(bytes), (std::vector<unsigned char>{1, 2, 3, 4}));
    const Bytes colours = xformtest::ChunkPayload(bytes, 1);
    // Chunk 1 holds 17 floats and then five one-byte switches, 68 + 5 = 73 bytes. The floats fit
    // four colours of four channels plus the shininess.
    ASSERT_EQ(colours.size(), 17u * 4u + 5u);
    // The switches in order: SetFlags(1, 1, 0) gives the first three bytes and SetTiling(false,
    // true) the last two.
    EXPECT_EQ(Bytes(colours.end() - 5, colours.end()), (Bytes{1, 1, 0, 0, 1}));

    MaterialVexo back;
    ASSERT_TRUE(ReadMaterial(back, bytes));
    // The byte comparison is the stricter one. Hull has sub-materials, so operator== looks only at
    // those and would miss a change in Hull's own colours, tiling or texture name.
    EXPECT_EQ(RecordOf(back), bytes);
    EXPECT_TRUE(back == *m);
    EXPECT_EQ(std::string(back.GetTexFileName()), "Textures/Hull.tga");
    EXPECT_TRUE(back.HasUVTransform());
    EXPECT_EQ(back.GetUVTransform().GetTranslation(), Point3Vexo(0.5f, 0.25f, 0.0f));
    ASSERT_EQ(back.NumSubMtls(), 2);
    EXPECT_TRUE(back.GetSubMtl(0)->GetWire());
    ASSERT_EQ(back.GetSubMtl(1)->NumSubMtls(), 1);
    // Hull, Paint, Nested and Deep count 188 each, 752 in total. Hull's texture name and transform
    // add nothing to the figure.
    EXPECT_EQ(m->FileSize(), 188 + 188 + (188 + 188));
}

TEST(Material, RecordWithoutTransformReadsAsIdentity)
{
    // Reading into a material that had a transform: the record's absence of
    // chunk 3 wins, and every field not in the record is the default.
    auto m = FullMaterial();
    // The smallest valid record: the class ID followed by the zero byte that ends the chunk list.
    Bytes record;
    PutU32(record, ID_MATERIAL);
    record.push_back(0);
    ASSERT_TRUE(ReadMaterial(*m, record));
    EXPECT_FALSE(m->HasUVTransform());
    EXPECT_TRUE(m->GetUVTransform().IsIdentity());
    EXPECT_EQ(m->NumSubMtls(), 0);
    EXPECT_TRUE(*m == mtlDef);
    // The name is not part of the record, so reading leaves the old one in place.
    EXPECT_EQ(std::string(m->GetFileName()), "Hull");
}

TEST(Material, EqualityWithinTolerance)
{
    // Each change is made to one of two fresh materials, so it is the only difference between
    // them. For a colour channel the tolerance lies between 0.0005 and 0.002.
    struct Case {
        const char* what;
        void (*change)(MaterialVexo&);
        bool equal;
    } cases[] = {
        {"texture name", [](MaterialVexo& m) { m.SetTexFileName("other.tga"); }, true},
        {"diffuse red +0.0005", [](MaterialVexo& m) { m.SetDiffuse(AColorVexo(0.8005f, 0.8f, 0.8f, 1)); },
         true},
        {"diffuse red +0.002", [](MaterialVexo& m) { m.SetDiffuse(AColorVexo(0.802f, 0.8f, 0.8f, 1)); },
         false},
        {"emitted alpha", [](MaterialVexo& m) { m.SetEmitted(AColorVexo(0, 0, 0, 0.5f)); }, false},
        {"shininess", [](MaterialVexo& m) { m.SetShininess(1.0f); }, false},
        {"two-sided", [](MaterialVexo& m) { m.Set2Sided(1); }, false},
        {"tile v", [](MaterialVexo& m) { m.SetTiling(true, false); }, false},
        {"identity transform present",
         [](MaterialVexo& m) {
             // An identity transform moves no texture coordinate, yet the materials differ,
             // because having a transform at all counts.
             Matrix ident;
             m.SetUVTransform(&ident);
         },
         false},
        {"sub-materials", [](MaterialVexo& m) { m.SetNumSubMtls(1); }, false},
    };
    for (const Case& c : cases) {
        MaterialVexo a, b;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
    }

    // Multi-materials compare by their sub-materials only.
    MaterialVexo a, b;
    // Slot 1 stays empty in both lists, and two empty slots compare as equal. The changed diffuse
    // colour and the names "x" and "y" do not matter either.
    a.SetNumSubMtls(2);
    b.SetNumSubMtls(2);
    a.SetDiffuse(AColorVexo(0, 0, 0, 1));
    a.SetSubMtl(0, new MaterialVexo("x"));
    b.SetSubMtl(0, new MaterialVexo("y"));
    EXPECT_TRUE(a == b);
    a.GetSubMtl(0)->SetWire(1);
    EXPECT_FALSE(a == b);

    // Transforms compare element by element.
    MaterialVexo c, d;
    Matrix m1, m2;
    // Only element 12 differs. An offset of 0.0005 is within the tolerance and 0.01 is outside it.
    m2[12] = 0.0005f;
    c.SetUVTransform(&m1);
    d.SetUVTransform(&m2);
    EXPECT_TRUE(c == d);
    m2[12] = 0.01f;
    d.SetUVTransform(&m2);
    EXPECT_FALSE(c == d);
}

TEST(Material, SwitchesTakeNegativeAsToggle)
{
    MaterialVexo m;
    m.Set2Sided(-1);
    EXPECT_TRUE(m.Get2Sided());
    m.Set2Sided(-1);
    EXPECT_FALSE(m.Get2Sided());
    // A positive value such as 5 switches on, -1 flips flat shading from off to on, and 0 switches
    // off.
    m.SetFlags(5, -1, 0);
    EXPECT_TRUE(m.Get2Sided());
    EXPECT_TRUE(m.GetFlatShade());
    EXPECT_FALSE(m.GetWire());
    m.SetWire(-1);
    EXPECT_TRUE(m.GetWire());
}

TEST(Material, TransparencyFromColoursAndSubMaterials)
{
    MaterialVexo opaque;
    EXPECT_FALSE(opaque.IsTransparent());
    MaterialVexo faded;
    // An alpha just below 1 in a single colour is enough, even in ambient.
    faded.SetAmbient(AColorVexo(1, 1, 1, 0.99f));
    EXPECT_TRUE(faded.IsTransparent());
    MaterialVexo multi;
    // Slot 1 is still empty at the first check, so an unset sub-material must neither count as
    // transparent nor break the test for it.
    multi.SetNumSubMtls(2);
    multi.SetSubMtl(0, new MaterialVexo());
    EXPECT_FALSE(multi.IsTransparent());
    MaterialVexo* glass = new MaterialVexo();
    glass->SetDiffuse(AColorVexo(1, 1, 1, 0.5f));
    // The list now owns glass and frees it when slot 1 is replaced below, so the pointer must not
    // be used after that.
    multi.SetSubMtl(1, glass);
    EXPECT_TRUE(multi.IsTransparent());
    // A multi-material's own colours do not count.
    multi.SetSubMtl(1, new MaterialVexo());
    multi.SetDiffuse(AColorVexo(1, 1, 1, 0.1f));
    EXPECT_FALSE(multi.IsTransparent());
}

TEST(Material, SubMaterialListOwnsItsEntries)
{
    MaterialVexo m;
    m.SetNumSubMtls(3);
    EXPECT_EQ(m.GetSubMtl(2), nullptr);
    m.SetSubMtl(2, new MaterialVexo("a"));
    m.SetSubMtl(2, new MaterialVexo("b")); // frees "a"
    EXPECT_EQ(std::string(m.GetSubMtl(2)->GetFileName()), "b");
    m.SetSubMtl(5, new MaterialVexo("lost")); // out of range: freed
    m.SetSubMtl(0, &m);                       // a material cannot hold itself
    // m lives on the stack, so a list that accepted it would later try to free an object that was
    // never allocated with new.
    EXPECT_EQ(m.GetSubMtl(0), nullptr);
    m.SetNumSubMtls(1); // frees "b"
    EXPECT_EQ(m.NumSubMtls(), 1);
    EXPECT_EQ(m.GetSubMtl(7), nullptr);
}

// Makes a chunk 1 of the full 73 bytes with the same value in all 17 floats and the switches off.
// As the length is right, only the value can cause a refusal.
Bytes ColourChunk(float value)
{
    Bytes payload;
    for (int i = 0; i < 17; ++i)
        PutF32(payload, value);
    for (int i = 0; i < 5; ++i)
        PutU8(payload, 0);
    Bytes chunk;
    PutChunk(chunk, 1, payload);
    return chunk;
}

// Puts the class ID before the given chunks and the closing zero byte after them. With no chunks
// this gives five bytes, which read as a default material.
Bytes MaterialRecord(const Bytes& chunks)
{
    Bytes b;
    PutU32(b, ID_MATERIAL);
    b.insert(b.end(), chunks.begin(), chunks.end());
    b.push_back(0);
    return b;
}

TEST(Material, HostileRecordsAreRefused)
{
    // Builds chunk 4, the sub-material list: a count and then the entries. The count is passed
    // separately, so it can disagree with the entries that follow.
    auto subList = [](int32_t count, const Bytes& entries) {
        Bytes payload;
        PutU32(payload, static_cast<uint32_t>(count));
        payload.insert(payload.end(), entries.begin(), entries.end());
        Bytes chunk;
        PutChunk(chunk, 4, payload);
        return chunk;
    };
    // Sub-materials nested 40 deep.
    Bytes nested = MaterialRecord({});
    // Each round wraps the previous record as the single entry of a new material, working from the
    // innermost outwards.
    for (int i = 0; i < 40; ++i)
        nested = MaterialRecord(subList(1, nested));
    Bytes shortColours;
    // 20 bytes where the colour chunk needs 73. The chunk's own length is consistent, so what
    // fails is the content running out.
    PutChunk(shortColours, 1, Bytes(20, 0));
    Bytes badMatrix;
    {
        Bytes payload;
        // A single infinite element among 16 has to be enough to refuse the matrix.
        for (int i = 0; i < 16; ++i)
            PutF32(payload, i == 5 ? INFINITY : 0.0f);
        PutChunk(badMatrix, 3, payload);
    }
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"non-finite colour", MaterialRecord(ColourChunk(std::nanf("")))},
        {"colour chunk cut short", MaterialRecord(shortColours)},
        {"non-finite transform", MaterialRecord(badMatrix)},
        {"sub-material count beyond the chunk", MaterialRecord(subList(0x7FFFFFFF, MaterialRecord({})))},
        {"negative sub-material count", MaterialRecord(subList(-1, {}))},
        {"sub-material that is a transform", MaterialRecord(subList(1, RecordOf(XForm())))},
        {"sub-materials nested without end", nested},
    };
    for (const Case& c : cases) {
        // A new target for each record, so the zero count below shows that the refused record left
        // no partly read list behind.
        MaterialVexo m("target");
        EXPECT_FALSE(ReadMaterial(m, c.record)) << c.what;
        EXPECT_EQ(m.NumSubMtls(), 0) << c.what;
    }
    // Moderate nesting still reads.
    Bytes fine = MaterialRecord({});
    // Eight levels are accepted and 40 refused, so the nesting limit lies somewhere between them.
    for (int i = 0; i < 8; ++i)
        fine = MaterialRecord(subList(1, fine));
    MaterialVexo m;
    EXPECT_TRUE(ReadMaterial(m, fine));
}

// An animated texture of the material's own, from a TGA file.
class OwnTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        texturetest::TgaFile tga;
        tga.width = 2;
        tga.height = 2;
        // Three bytes for each of the four pixels, 12 in total; the content is irrelevant, as the
        // tests only need a file that loads.
        tga.pixels.assign(2 * 2 * 3, 0x80);
        dir.Write("anim.tga", texturetest::BuildTga(tga));
    }
    texturetest::TempDir dir;
};

TEST_F(OwnTextureTest, AnimatedSubMaterialMakesModelsDrawWithoutBatches)
{
    texturetest::LogCapture log;
    MaterialVexo* animated = new MaterialVexo("anim");
    // Without a library the material loads a texture of its own instead of going through texLib,
    // the default. This has to come before TexSetup(), which does the loading.
    animated->SetTexLib(nullptr);
    animated->SetTexFileName(dir.File("anim.tga").c_str());
    animated->TexSetup();
    ASSERT_NE(animated->GetTexture(), nullptr);
    animated->GetTexture()->SetNumFrames(2);
    animated->GetTexture()->SetFrameTime(0.5f);
    MaterialVexo* multi = new MaterialVexo("multi");
    multi->SetNumSubMtls(2);
    multi->SetSubMtl(0, new MaterialVexo("plain"));
    multi->SetSubMtl(1, animated);
    EXPECT_TRUE(multi->HasAnimatedTexture());
    EXPECT_FALSE(multi->HasDetailTexture());
    // With two frames of 0.5 seconds, 0.75 falls in the second one: 0.75 / 0.5 = 1.5, which is
    // frame 1. The call on multi has to reach the texture of its sub-material.
    multi->UpdateAnimTextures(0.75f);
    EXPECT_EQ(animated->GetTexture()->GetCurFrame(), 1);

    modeltest::ModelRenderer rs;
    // The renderer offers batches, so their absence below comes from the animated texture and not
    // from missing support.
    rs.batches = true;
    Model m;
    m.MakeQuad();
    m.SetMtl(multi);
    HPRXForm x;
    m.Render(nullptr, nullptr, &x, nullptr, nullptr);
    EXPECT_EQ(rs.draws.size(), 1u);
    // The quad was drawn once, but no event may mention a start, which would mean that a batch was
    // recorded.
    for (const std::string& e : rs.events)
        EXPECT_EQ(e.find("start"), std::string::npos) << e;
}

TEST_F(OwnTextureTest, MissingOwnTextureIsLoggedOnce)
{
    texturetest::LogCapture log;
    MaterialVexo m("lost");
    m.SetTexLib(nullptr);
    const std::string missing = dir.File("missing.tga");
    m.SetTexFileName(missing.c_str());
    m.TexSetup();
    // The second call must not try again and repeat the message. IsTexSetup() is true below
    // although the loading failed.
    m.TexSetup();
    EXPECT_EQ(m.GetTexture(), nullptr);
    const std::string line = "Material::Setup(): Could not load texture '" + missing + "'\n";
    const std::string text = log.Text();
    // Must stop the test on failure: if the line were absent, adding 1 to npos below would wrap to
    // 0 and the search for a second copy would prove nothing.
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
    EXPECT_TRUE(m.IsTexSetup());
}

TEST(MaterialApply, SetMaterialSetsStatesOnceAndPicksSubMaterials)
{
    modeltest::ModelRenderer rs;
    // A limit of 2 leaves room for wire-frame, which uses polygon mode 1.
    rs.SetStateInt(RS_POLYGON_LIMIT, 2);
    MaterialVexo wire("wire");
    wire.SetFlags(1, 1, 1);
    rs.SetMaterial(&wire, 255, true);
    // The three flags map to three states: two-sided turns culling off, flat shading gives shade
    // model 0, and wire gives polygon mode 1.
    EXPECT_FALSE(rs.GetStateBool(RS_CULL_FACE));
    EXPECT_EQ(rs.GetStateInt(RS_SHADE_MODEL), 0);
    EXPECT_EQ(rs.GetStateInt(RS_POLYGON_MODE), 1);
    // The material is already current, so the repeated call applies nothing and the count stays at
    // 1.
    rs.SetMaterial(&wire, 255, true);
    EXPECT_EQ(rs.applied.size(), 1u);
    EXPECT_EQ(rs.GetCurMaterial(), &wire);

    // The polygon limit caps a wire-frame material.
    rs.SetStateInt(RS_POLYGON_LIMIT, 0);
    // A second material is needed, because setting the current one again would be skipped and the
    // new limit would not take effect.
    MaterialVexo wire2("wire2");
    wire2.SetWire(1);
    rs.SetMaterial(&wire2, 255, true);
    EXPECT_EQ(rs.GetStateInt(RS_POLYGON_MODE), 0);
    rs.SetStateInt(RS_POLYGON_LIMIT, 2);

    // Sub-material ids beyond the list do nothing.
    MaterialVexo multi("multi");
    multi.SetNumSubMtls(2);
    multi.SetSubMtl(0, new MaterialVexo("s0"));
    multi.SetSubMtl(1, new MaterialVexo("s1"));
    rs.applied.clear();
    // ID 3 with two entries is neither wrapped to entry 1 nor clamped to the last one. Once the
    // list has four entries, the same ID selects slot 3.
    rs.SetMaterial(&multi, 3, true);
    EXPECT_TRUE(rs.applied.empty());
    multi.SetNumSubMtls(4);
    multi.SetSubMtl(3, new MaterialVexo("s3"));
    rs.SetMaterial(&multi, 3, true);
    ASSERT_EQ(rs.applied.size(), 1u);
    EXPECT_EQ(rs.applied[0], multi.GetSubMtl(3));

    // No material means the default one; freeing the current material
    // leaves no dangling current material behind.
    rs.SetMaterial(nullptr, 255, true);
    EXPECT_EQ(rs.GetCurMaterial(), &mtlDef);
    {
        MaterialVexo temporary("temporary");
        // The block's end destroys the material while it is current, and the renderer has to fall
        // back to mtlDef.
        rs.SetMaterial(&temporary, 255, true);
    }
    EXPECT_NE(rs.GetCurMaterial(), nullptr);
    EXPECT_EQ(rs.GetCurMaterial(), &mtlDef);
}

TEST(MaterialLib, LibraryFileHoldsTheMaterials)
{
    MtlLibVexo lib("materials.mlb");
    EXPECT_EQ(lib.GetClassID(), 0x00424C4Du);
    EXPECT_TRUE(lib.IsA(MakeClassID("FLB", 0)));
    EXPECT_TRUE(lib.GetSaveObjects());
    auto hull = FullMaterial();
    MaterialVexo* glass = new MaterialVexo("Glass");
    glass->SetDiffuse(AColorVexo(0.2f, 0.2f, 0.9f, 0.4f));
    // AddMaterial() returns the new entry's index and takes ownership, hence the release().
    EXPECT_EQ(lib.AddMaterial(hull.release()), 0);
    EXPECT_EQ(lib.AddMaterial(glass), 1);
    MaterialVexo unnamed;
    // A refused material stays with the caller. Both refused ones are on the stack, so the library
    // must not keep or free them.
    EXPECT_EQ(lib.AddMaterial(&unnamed), -1);
    MaterialVexo clash("Glass");
    EXPECT_EQ(lib.AddMaterial(&clash), -1); // the name holds another material

    const Bytes bytes = RecordOf(lib);
    MtlLibVexo back;
    ASSERT_TRUE(xformtest::ReadRecord(back, bytes));
    ASSERT_EQ(back.NumFiles(), 2);
    ASSERT_NE(back[1], nullptr);
    EXPECT_EQ(std::string(back[1]->GetFileName()), "Glass");
    EXPECT_TRUE(*back[1] == *glass);
    EXPECT_EQ(back[0]->NumSubMtls(), 2);
    EXPECT_EQ(RecordOf(back), bytes);

    MaterialVexo probe;
    probe.SetDiffuse(AColorVexo(0.2f, 0.2f, 0.9f, 0.4f));
    // The search goes by value: the probe has no name but matches Glass at index 1. Without a
    // match the result is -1.
    EXPECT_EQ(back.FindMaterial(probe), 1);
    EXPECT_EQ(back.FindMaterial(mtlSpec), -1);

    // Entries come only from the library file.
    MtlLibVexo loose;
    // Adding a bare name creates an entry without a material, so looking it up gives null, just as
    // an index past the end does.
    loose.AddFile("Single");
    EXPECT_EQ(loose[0], nullptr);
    EXPECT_EQ(loose[5], nullptr);
}

TEST(MaterialLib, EntriesThatAreNotMaterialsFailTheLibrary)
{
    MtlLibVexo lib;
    lib.AddMaterial(new MaterialVexo("Paint"));
    Bytes bytes = RecordOf(lib);
    // Swap the entry's record for a transform record.
    const Bytes material = RecordOf(*lib[0]);
    const Bytes xform = RecordOf(HPRXForm(1, 2, 3));
    // A material's record is stored unchanged inside the library's, so a plain byte search finds
    // where it starts.
    auto at = std::search(bytes.begin(), bytes.end(), material.begin(), material.end());
    ASSERT_NE(at, bytes.end());
    const size_t offset = static_cast<size_t>(at - bytes.begin());
    Bytes hostile(bytes.begin(), bytes.begin() + static_cast<long>(offset));
    hostile.insert(hostile.end(), xform.begin(), xform.end());
    hostile.insert(hostile.end(), bytes.begin() + static_cast<long>(offset + material.size()), bytes.end());
    // Patch the chunk-3 length: it sits 4 (file id) + 4 (length) bytes before.
    const uint32_t length = static_cast<uint32_t>(4 + xform.size());
    // The length covers the file ID and the record, hence 4 + xform.size(). With the old length
    // left in place, the read could fail over the size before it ever reached the wrong class.
    std::memcpy(&hostile[offset - 8], &length, 4);
    MtlLibVexo back;
    EXPECT_FALSE(xformtest::ReadRecord(back, hostile));
    // One bad entry refuses the whole library, and no entries remain from the attempt.
    EXPECT_EQ(back.NumFiles(), 0);
}

// mtlLib is global, so a material left over from another test could shift the indices or match by
// value. Emptying it on both sides keeps the tests independent of their order.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override { mtlLib.FreeAll(); }
    void TearDown() override { mtlLib.FreeAll(); }
};

TEST_F(SyncTest, SharedMaterialIsOwnedByTheLibraryOnly)
{
    Model first;
    first.MakeQuad();
    MaterialVexo* red = new MaterialVexo("Red");
    red->SetDiffuse(AColorVexo(1, 0, 0, 1));
    first.SetMtl(red);
    EXPECT_FALSE(first.SyncMtlWithLib()); // added to the library
    EXPECT_EQ(mtlLib.NumFiles(), 1);
    // The library holds the very object the model had, not a copy, and ownership has moved to it.
    EXPECT_EQ(mtlLib[0], red);
    EXPECT_FALSE(first.OwnsMtl());

    Model second;
    second.MakeQuad();
    // The names differ, so the match rests on the equal values alone. After the sync this pointer
    // is dead, and the checks compare against red instead.
    MaterialVexo* alsoRed = new MaterialVexo("Scarlet");
    alsoRed->SetDiffuse(AColorVexo(1, 0, 0, 1));
    second.SetMtl(alsoRed); // freed by the sync
    EXPECT_TRUE(second.SyncMtlWithLib());
    EXPECT_EQ(second.GetMtl(), red);
    // True is returned only when the model's material was exchanged for one in the library. Adding
    // a new one, already sharing one, or having none gives false.
    EXPECT_FALSE(second.SyncMtlWithLib()); // already the library's

    // The models let go without freeing; the library frees it once.
    first.FreeAll();
    second.FreeAll();
    EXPECT_EQ(mtlLib[0], red);
    EXPECT_FALSE(Model().SyncMtlWithLib());
}

} // namespace
