/*
 * Checks how a Topology and the primitives in it count, orient, join, print and serialize their
 * faces. Prim builds primitives whose vertex numbers are consecutive, so an expected index list
 * also shows which source primitive and position each index came from. Face and Verts turn the
 * results into vectors that can be compared whole. The serialization tests go through an in-memory
 * stream: TopologyBytes wraps a written record in chunk 50, and ReadTopology opens such a chunk
 * before reading, so hand-built records take the same path as written ones.
 */
#include "Vexo/XFormHelpers.h"

#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>
#include <Utils/Str.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Indices = std::vector<unsigned short>;
using xformtest::Bytes;

// Fills the primitive with first, first + 1 and so on up to first + n - 1. The result is a raw
// heap pointer, so the caller has to give it an owner; the tests put it in a unique_ptr or pass it
// to Topology::AddPrim.
PrimitiveVexo* Prim(PrimTypeID type, int n, FrontFaceID front = FRONT_CCW, unsigned short first = 0)
{
    PrimitiveVexo* p = new PrimitiveVexo(type, front, n);
    for (int i = 0; i < n; ++i)
        p->SetVert(i, static_cast<unsigned short>(first + i));
    return p;
}

Indices Verts(const PrimitiveVexo& p)
{
    return Indices(p.GetVerts(), p.GetVerts() + p.NumVerts());
}

// The face's length is GetFace's return value, and four slots are enough because the largest face
// is a quad. A return of 0 gives an empty vector, which is how a missing face shows up in the
// tests.
Indices Face(const PrimitiveVexo& p, int i)
{
    unsigned short out[4] = {};
    const int n = p.GetFace(i, out);
    return Indices(out, out + n);
}

TEST(Primitive, FaceCountsPerTypeAndLength)
{
    // Leftover vertices don't make a face: 7 vertices in a triangle list give 7 / 3 = 2, and 9 in
    // a quad list give 9 / 4 = 2. A triangle strip or fan has n - 2 faces and a quad strip (n - 2)
    // / 2, with 0 when it is too short. Points, lines and polygons report no faces at any length.
    struct Case {
        PrimTypeID type;
        int verts;
        int faces;
    } cases[] = {
        {PRIM_POINTS, 5, 0},     {PRIM_LINES, 6, 0},      {PRIM_TRIANGLES, 7, 2}, {PRIM_TRI_STRIP, 2, 0},
        {PRIM_TRI_STRIP, 6, 4},  {PRIM_TRI_FAN, 5, 3},    {PRIM_QUADS, 9, 2},     {PRIM_QUAD_STRIP, 1, 0},
        {PRIM_QUAD_STRIP, 2, 0}, {PRIM_QUAD_STRIP, 6, 2}, {PRIM_POLYGON, 5, 0},
    };
    for (const Case& c : cases) {
        PrimitiveVexo p(c.type, FRONT_CCW, c.verts);
        EXPECT_EQ(p.NumFaces(), c.faces) << PrimTypeName(c.type) << " of " << c.verts;
    }
    EXPECT_EQ(NumVertsPerElement(PRIM_POLYGON), 5);
    EXPECT_EQ(NumVertsPerElement(PRIM_TRI_FAN), 3);
    EXPECT_STREQ(PrimTypeName(PRIM_LINE_STRIP), "Line Strip");
    EXPECT_STREQ(PrimTypeName(PrimTypeID(10)), "Unknown");
}

TEST(Primitive, FacesComeOutCounterClockwise)
{
    // Clockwise input keeps its first vertex and has the others reversed, so {3, 4, 5} becomes {3,
    // 5, 4}. Odd triangles of a strip swap their last two as well, so for a clockwise strip the
    // two swaps cancel and face 1 is {1, 2, 3}. A quad strip stores vertices in pairs, so face 1
    // goes round as 2, 4, 5, 3 rather than in index order.
    struct Case {
        PrimTypeID type;
        FrontFaceID front;
        int face;
        Indices expected;
    } cases[] = {
        {PRIM_TRIANGLES, FRONT_CCW, 1, {3, 4, 5}},     {PRIM_TRIANGLES, FRONT_CW, 1, {3, 5, 4}},
        {PRIM_TRI_STRIP, FRONT_CCW, 0, {0, 1, 2}},     {PRIM_TRI_STRIP, FRONT_CCW, 1, {1, 3, 2}},
        {PRIM_TRI_STRIP, FRONT_CW, 0, {0, 2, 1}},      {PRIM_TRI_STRIP, FRONT_CW, 1, {1, 2, 3}},
        {PRIM_TRI_FAN, FRONT_CCW, 2, {0, 3, 4}},       {PRIM_TRI_FAN, FRONT_CW, 2, {0, 4, 3}},
        {PRIM_QUADS, FRONT_CCW, 1, {4, 5, 6, 7}},      {PRIM_QUADS, FRONT_CW, 0, {0, 3, 2, 1}},
        {PRIM_QUAD_STRIP, FRONT_CCW, 1, {2, 4, 5, 3}}, {PRIM_QUAD_STRIP, FRONT_CW, 0, {0, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PrimitiveVexo> p(Prim(c.type, 8, c.front));
        EXPECT_EQ(Face(*p, c.face), c.expected) << PrimTypeName(c.type) << " front " << int(c.front);
    }
    std::unique_ptr<PrimitiveVexo> lines(Prim(PRIM_LINES, 4));
    EXPECT_TRUE(Face(*lines, 0).empty());
    // Six vertices make faces 0 and 1, so 2 is the first index past the end; it and -1 must both
    // yield an empty face.
    std::unique_ptr<PrimitiveVexo> tris(Prim(PRIM_TRIANGLES, 6));
    EXPECT_TRUE(Face(*tris, 2).empty());
    EXPECT_TRUE(Face(*tris, -1).empty());
}

TEST(Primitive, RenderCountsPerType)
{
    // The expected values run points, lines, tris, quads, a fifth that isn't compared, then verts.
    // Six vertices make 5 lines as a strip but 6 as a loop, which closes on itself. Vertices count
    // even where no element is formed, as in the fan of 2.
    struct Case {
        PrimTypeID type;
        int verts;
        RenderCounts expected;
    } cases[] = {
        {PRIM_POINTS, 4, {4, 0, 0, 0, 0, 4}},     {PRIM_LINES, 6, {0, 3, 0, 0, 0, 6}},
        {PRIM_LINE_STRIP, 6, {0, 5, 0, 0, 0, 6}}, {PRIM_LINE_LOOP, 6, {0, 6, 0, 0, 0, 6}},
        {PRIM_TRIANGLES, 9, {0, 0, 3, 0, 0, 9}},  {PRIM_TRI_FAN, 2, {0, 0, 0, 0, 0, 2}},
        {PRIM_TRI_STRIP, 5, {0, 0, 3, 0, 0, 5}},  {PRIM_QUADS, 8, {0, 0, 0, 2, 0, 8}},
        {PRIM_QUAD_STRIP, 6, {0, 0, 0, 2, 0, 6}}, {PRIM_POLYGON, 7, {0, 0, 0, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        const RenderCounts got = PrimitiveVexo(c.type, FRONT_CCW, c.verts).GetCounts();
        EXPECT_EQ(got.points, c.expected.points) << PrimTypeName(c.type);
        EXPECT_EQ(got.lines, c.expected.lines) << PrimTypeName(c.type);
        EXPECT_EQ(got.tris, c.expected.tris) << PrimTypeName(c.type);
        EXPECT_EQ(got.quads, c.expected.quads) << PrimTypeName(c.type);
        EXPECT_EQ(got.verts, c.expected.verts) << PrimTypeName(c.type);
    }
}

TEST(Primitive, RandomizeTrisKeepsEveryTriangleWhole)
{
    std::unique_ptr<PrimitiveVexo> p(Prim(PRIM_TRIANGLES, 300));
    p->RandomizeTris();
    std::vector<int> seen(100, 0);
    for (int f = 0; f < 100; ++f) {
        // Triangle k starts out as 3k, 3k + 1, 3k + 2, so a first vertex divisible by 3 proves the
        // triangle wasn't rotated or split, and a / 3 tells which one it was. Each entry of seen
        // must end at 1, so none is lost or duplicated.
        const unsigned short a = p->GetVert(3 * f);
        ASSERT_EQ(a % 3, 0);
        EXPECT_EQ(p->GetVert(3 * f + 1), a + 1);
        EXPECT_EQ(p->GetVert(3 * f + 2), a + 2);
        ++seen[a / 3];
    }
    for (int count : seen)
        EXPECT_EQ(count, 1);
    // Only triangle lists are shuffled.
    std::unique_ptr<PrimitiveVexo> strip(Prim(PRIM_TRI_STRIP, 30));
    const Indices before = Verts(*strip);
    strip->RandomizeTris();
    EXPECT_EQ(Verts(*strip), before);
}

TEST(Topology, JoinTriStripsBridgesWithDegenerateTriangles)
{
    // An even first strip needs one repeated index, an odd one two, so that
    // the second strip keeps its winding.
    struct Case {
        // The second strip must start at an even position to keep its winding. With a first length
        // of 4 its real start, the second 10, lands at position 6; with a length of 5 the extra 4
        // moves it to position 8.
        int firstLen, secondLen;
        Indices expected;
    } cases[] = {
        {4, 5, {0, 1, 2, 3, 3, 10, 10, 11, 12, 13, 14}},
        {5, 4, {0, 1, 2, 3, 4, 4, 4, 10, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        Topology t;
        t.AddPrim(Prim(PRIM_TRI_STRIP, c.firstLen, FRONT_CCW, 0));
        t.AddPrim(Prim(PRIM_TRI_FAN, 3, FRONT_CCW, 50));
        t.AddPrim(Prim(PRIM_TRI_STRIP, c.secondLen, FRONT_CCW, 10));
        t.JoinTriStrips();
        // The strips merge into primitive 0 although a fan stood between them, and the fan moves
        // behind the result. The rendered vertex total is the joined length plus the fan's 3, so
        // 11 + 3 = 14 in the first case.
        ASSERT_EQ(t.NumPrims(), 2);
        EXPECT_EQ(t.GetPrim(0)->primType, PRIM_TRI_STRIP);
        EXPECT_EQ(Verts(*t.GetPrim(0)), c.expected);
        EXPECT_EQ(t.GetPrim(1)->primType, PRIM_TRI_FAN);
        EXPECT_EQ(t.NumRendVerts(), static_cast<int>(c.expected.size()) + 3);
    }

    // Every non-degenerate face of the joined strip is a face of a source
    // strip with the same winding.
    Topology t;
    t.AddPrim(Prim(PRIM_TRI_STRIP, 5, FRONT_CCW, 0));
    t.AddPrim(Prim(PRIM_TRI_STRIP, 4, FRONT_CW, 10));
    t.AddPrim(Prim(PRIM_TRI_STRIP, 6, FRONT_CCW, 20));
    std::vector<Indices> expectedFaces;
    // Faces have to be collected before the join, which replaces the source strips. The clockwise
    // strip contributes {10, 12, 11} first, a face that a counter-clockwise strip produces only at
    // an odd position, so the bridge has to allow for winding as well as length.
    for (int p = 0; p < 3; ++p)
        for (int f = 0; f < t.GetPrim(p)->NumFaces(); ++f)
            expectedFaces.push_back(Face(*t.GetPrim(p), f));
    t.JoinTriStrips();
    ASSERT_EQ(t.NumPrims(), 1);
    std::vector<Indices> joinedFaces;
    for (int f = 0; f < t.GetPrim(0)->NumFaces(); ++f) {
        Indices face = Face(*t.GetPrim(0), f);
        if (face[0] != face[1] && face[1] != face[2] && face[0] != face[2])
            joinedFaces.push_back(face);
    }
    EXPECT_EQ(joinedFaces, expectedFaces);
}

TEST(Topology, JoinTriStripsLeavesOneStripAlone)
{
    Topology t;
    t.AddPrim(Prim(PRIM_TRI_STRIP, 4));
    t.AddPrim(Prim(PRIM_TRI_FAN, 4, FRONT_CCW, 10));
    t.AddPrim(Prim(PRIM_TRI_FAN, 5, FRONT_CCW, 20));
    const Topology before(t);
    t.JoinTriStrips();
    EXPECT_TRUE(t == before);
}

TEST(Topology, MakeTrisTakesTriangleFacesLastFirst)
{
    Topology t;
    t.SetTopoVerts(30);
    t.SetUsedVerts(25);
    t.AddPrim(Prim(PRIM_TRI_STRIP, 4));
    t.AddPrim(Prim(PRIM_LINES, 2, FRONT_CCW, 40));
    t.AddPrim(Prim(PRIM_TRIANGLES, 3, FRONT_CW, 10));
    std::unique_ptr<Topology> tris(t.MakeTris());
    ASSERT_EQ(tris->NumPrims(), 1);
    EXPECT_EQ(tris->GetPrim(0)->primType, PRIM_TRIANGLES);
    // Primitives are taken in order, but the faces within each run backwards: strip face 1 as {1,
    // 3, 2}, then face 0. The clockwise triangle is stored already turned, as {10, 12, 11}, and
    // the line primitive adds nothing.
    EXPECT_EQ(Verts(*tris->GetPrim(0)), (Indices{1, 3, 2, 0, 1, 2, 10, 12, 11}));
    EXPECT_EQ(tris->NumTopoVerts(), 30);
    EXPECT_EQ(tris->NumUsedVerts(), 25);
}

TEST(Topology, FaceIteratorWalksAllPrimitivesAndWraps)
{
    Topology t;
    t.AddPrim(Prim(PRIM_TRIANGLES, 6, FRONT_CCW, 0));
    t.AddPrim(Prim(PRIM_LINES, 4, FRONT_CCW, 20)); // no faces: skipped
    t.AddPrim(Prim(PRIM_QUADS, 4, FRONT_CCW, 10));
    t.GetPrim(2)->subMtlID = 7;
    EXPECT_EQ(t.NumFaces(), 3);
    unsigned short out[4];
    EXPECT_EQ(t.GetNextFace(out), 3);
    EXPECT_EQ(t.GetNextFace(out), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(t.GetNextFace(out), 4);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(t.GetCurMtlID(), 7);
    EXPECT_EQ(t.GetNextFace(out), 3); // back to the first face
    EXPECT_EQ(out[0], 0);
    // The previous call returned the first face, so without this reset the next one would give the
    // face starting at vertex 3.
    t.NumFaces(); // resets
    EXPECT_EQ(t.GetNextFace(out), 3);
    EXPECT_EQ(out[0], 0);

    Topology lines;
    lines.AddPrim(Prim(PRIM_LINES, 4));
    // With no face anywhere the iterator must return 0 instead of wrapping round forever.
    EXPECT_EQ(lines.GetNextFace(out), 0);
    Topology empty;
    EXPECT_EQ(empty.GetNextFace(out), 0);
}

TEST(Topology, StatisticsText)
{
    Topology t;
    t.SetTopoVerts(12);
    t.AddPrim(Prim(PRIM_TRI_STRIP, 6)); // 4 faces, 1 series
    t.AddPrim(Prim(PRIM_TRI_STRIP, 3)); // 1 face, 1 series
    t.AddPrim(Prim(PRIM_TRIANGLES, 6)); // 2 faces, 2 series
    t.AddPrim(Prim(PRIM_QUADS, 4));     // 1 face, no series
    Str text("Model:\n");
    t.PrintTopoStats(text);
    // Verts is the value set by SetTopoVerts, while RVerts adds up the primitives' own lengths: 6
    // + 3 + 6 + 4 = 19. The ratio is all 8 faces over 4 series, the quad's face included. Min and
    // Max are faces per primitive, and the text is appended to what the string already held.
    EXPECT_EQ(std::string(text), "Model:\n"
                                 "Faces: 8, Verts: 12, Prims: 4,\n"
                                 "RVerts: 19, Series: 4, Face/Series: 2.00\n"
                                 "Triangles: Number: 1, Min: 2, Max: 2\n"
                                 "Tri Strip: Number: 2, Min: 1, Max: 4\n"
                                 "Quads: Number: 1, Min: 1, Max: 1\n");
    // A topology without series reports 0 faces per series, not a division
    // by zero.
    Topology lines;
    lines.AddPrim(Prim(PRIM_LINES, 2));
    TopoStats stats;
    lines.GetTopoStats(&stats);
    EXPECT_EQ(stats.series, 0);
    EXPECT_EQ(stats.facesPerSeries, 0.0f);
}

Bytes TopologyBytes(const Topology& t)
{
    MemStream s;
    s.Create();
    EXPECT_TRUE(s.BeginChunk(50) && t.Write(&s) && s.EndChunk());
    return Bytes(s.Addr(), s.Addr() + s.Size());
}

// The stream works on the memory of copy, which is declared first so that it outlives the stream.
// False can mean either that the chunk didn't open or that the record was refused.
bool ReadTopology(const Bytes& bytes, Topology& t)
{
    Bytes copy(bytes);
    MemStream s(static_cast<int>(copy.size()), copy.data());
    s.Open();
    if (!s.OpenChunk())
        return false;
    return t.Read(&s);
}

TEST(Topology, RecordRoundTripAndSize)
{
    Topology t;
    t.SetTopoVerts(9);
    t.SetUsedVerts(8);
    t.AddPrim(Prim(PRIM_TRI_STRIP, 5, FRONT_CW, 2));
    t.AddPrim(Prim(PRIM_QUADS, 4, FRONT_CCW, 1));
    t.GetPrim(1)->subMtlID = 3;
    t.AddPrim(new PrimitiveVexo(PRIM_LINES)); // no indices: not written
    const Bytes bytes = TopologyBytes(t);
    // Chunk header, three 32-bit counts, then per primitive 8 bytes plus 2 per index: 51 bytes in
    // all.
    EXPECT_EQ(bytes.size(), 5u + 12u + (8u + 10u) + (8u + 8u));
    Topology back;
    ASSERT_TRUE(ReadTopology(bytes, back));
    EXPECT_EQ(back.NumPrims(), 2);
    // The index-less primitive never reached the record, so it has to go before the two topologies
    // can compare equal.
    t.DelPrim(2);
    EXPECT_TRUE(back == t);
    EXPECT_EQ(t.GetPrim(0)->FileSize(), 2 * 5 + 16);
    // FileSize follows its own formula and isn't the record length: here it gives 12 + 8 + 26 + 24
    // = 70, against the 51 bytes written.
    EXPECT_EQ(t.FileSize(), 12 + 4 * 2 + (2 * 5 + 16) + (2 * 4 + 16));
}

TEST(Topology, HostilePrimitiveRecordsAreRefused)
{
    // Doubling 0x7FFFFFFF in 32 bits gives 0xFFFFFFFE, which is -2 when signed and would pass a
    // plain "fits in the chunk" comparison. In the last case 4 * 10 = 40 equals the payload size
    // of 12 + 8 + 20, although only 20 bytes of indices are there.
    struct Case {
        const char* what;
        unsigned front, type, indexSize;
        int32_t count;
        int indicesPresent;
    } cases[] = {
        {"front face 2", 2, 4, 2, 3, 3},
        {"type 10", 0, 10, 2, 3, 3},
        {"index size 3", 0, 4, 3, 3, 3},
        {"no vertices", 0, 4, 2, 0, 0},
        {"negative count", 0, 4, 2, -5, 0},
        {"count beyond the chunk", 0, 4, 2, 1000, 3},
        {"count that overflows 32 bits when doubled", 0, 4, 2, 0x7FFFFFFF, 3},
        {"index size times count not below the chunk", 0, 4, 4, 10, 10},
    };
    for (const Case& c : cases) {
        Bytes payload;
        xformtest::PutU32(payload, 1);
        xformtest::PutU32(payload, 3);
        xformtest::PutU32(payload, 3);
        xformtest::PutU8(payload, c.front);
        xformtest::PutU8(payload, c.type);
        xformtest::PutU8(payload, 0);
        xformtest::PutU8(payload, c.indexSize);
        xformtest::PutU32(payload, static_cast<uint32_t>(c.count));
        for (int i = 0; i < c.indicesPresent; ++i)
            xformtest::PutU16(payload, static_cast<unsigned>(i));
        Bytes chunk;
        xformtest::PutChunk(chunk, 50, payload);
        Topology t;
        // The topology starts with one primitive so that the count of 0 below proves Read ran and
        // emptied it; a chunk that failed to open would leave the count at 1.
        t.AddPrim(Prim(PRIM_TRIANGLES, 3));
        EXPECT_FALSE(ReadTopology(chunk, t)) << c.what;
        EXPECT_EQ(t.NumPrims(), 0) << c.what;
    }

    // A primitive count that could never fit in the chunk is refused before
    // anything is allocated.
    Bytes payload;
    xformtest::PutU32(payload, 0x7FFFFFFF);
    xformtest::PutU32(payload, 0);
    xformtest::PutU32(payload, 0);
    Bytes chunk;
    xformtest::PutChunk(chunk, 50, payload);
    Topology t;
    EXPECT_FALSE(ReadTopology(chunk, t));
}

} // namespace
