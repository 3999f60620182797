/*
 * Checks how AdjInfo finds triangles that share an edge and how MakeOptimizedTopo regroups them
 * into strips, fans and lists. A test builds a source Topology, hands it to an AdjInfo, asks for
 * an optimized topology and compares the triangles of both, so a check holds however the faces
 * were grouped; the small cases also pin the exact primitives. Meshes supplies the larger sources
 * for the run over modes and face limits. Returned topologies belong to the caller and are held in
 * unique_ptr.
 */
#include "Vexo/LODTestMesh.h"

#include <Vexo/AdjInfo.h>
#include <Vexo/Topology.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace lodtest;

// Copies the index range out of the primitive, so that a whole strip can be compared with a
// literal list in one check.
Indices IndicesOf(const PrimitiveVexo& p)
{
    return Indices(p.GetVerts(), p.GetVerts() + p.NumVerts());
}

TEST(AdjInfo, TwoFacesBecomeOneStripFromTheLastLongestCandidate)
{
    // The shared edge runs 1 -> 2 in the first triangle and 2 -> 1 in the second. These opposite
    // directions are what makes two faces neighbours.
    std::unique_ptr<Topology> t(MakeTopology({Prim(PRIM_TRIANGLES, {0, 1, 2, 2, 1, 3})}, 4));
    AdjInfo adj(t.get());
    ASSERT_EQ(adj.NumFaces(), 2);
    EXPECT_EQ(adj.NumVerts(), 4);
    // Faces are gathered from the last: face 0 is (2, 1, 3).
    EXPECT_EQ(adj.GetCorner(0, 0), 2);
    // Slot i stands for the edge from corner i to the next corner, and -1 marks an edge with no
    // face across it. For face 0 the slots are 2 -> 1, 1 -> 3 and 3 -> 2.
    EXPECT_EQ(adj.GetNeighbour(0, 0), 1); // across 2 -> 1
    EXPECT_EQ(adj.GetNeighbour(0, 1), -1);
    EXPECT_EQ(adj.GetNeighbour(0, 2), -1);
    EXPECT_EQ(adj.GetNeighbour(1, 1), 0); // (0, 1, 2) across 1 -> 2
    EXPECT_EQ(adj.NumNeighbours(0), 1);
    EXPECT_EQ(adj.NumNeighbours(1), 1);

    std::unique_ptr<Topology> out(adj.MakeOptimizedTopo(AdjInfo::MAKE_STRIPS, 0));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->NumPrims(), 1);
    const PrimitiveVexo* p = out->GetPrim(0);
    EXPECT_EQ(p->primType, PRIM_TRI_STRIP);
    // In a clockwise strip the first triangle is read reversed, so 0, 2, 1 stands for (0, 1, 2).
    // The second, 2, 1, 3, is taken as it stands, which gives back both source triangles with
    // their winding.
    EXPECT_EQ(p->frontFace, FRONT_CW);
    EXPECT_EQ(IndicesOf(*p), (Indices{0, 2, 1, 3}));
    EXPECT_EQ(out->NumTopoVerts(), 4);
    EXPECT_EQ(out->NumUsedVerts(), 4);
    EXPECT_EQ(Triangles(*out), Triangles(*t));
}

TEST(AdjInfo, FacesWoundAgainstEachOtherAreNotNeighbours)
{
    // Both triangles run along 1 -> 2 in the same direction, so no strip or fan could hold the two
    // and keep their windings.
    std::unique_ptr<Topology> t(MakeTopology({Prim(PRIM_TRIANGLES, {0, 1, 2, 1, 2, 3})}, 4));
    AdjInfo adj(t.get());
    for (int f = 0; f < 2; ++f)
        EXPECT_EQ(adj.NumNeighbours(f), 0) << f;
    std::unique_ptr<Topology> out(adj.MakeOptimizedTopo(AdjInfo::MAKE_STRIPS | AdjInfo::MAKE_FANS, 0));
    // Without neighbours there is nothing to chain, so both faces share one list although strips
    // and fans are allowed.
    ASSERT_EQ(out->NumPrims(), 1);
    EXPECT_EQ(out->GetPrim(0)->primType, PRIM_TRIANGLES);
    EXPECT_EQ(Triangles(*out), Triangles(*t));
}

// One source mesh. The name labels a failure, and topo owns the mesh for as long as the vector
// lives.
struct Mesh {
    std::string name;
    std::unique_ptr<Topology> topo;
};

std::vector<Mesh> Meshes()
{
    std::vector<Mesh> meshes;
    meshes.push_back({"grid list", std::unique_ptr<Topology>(GridTopology(7, 6, GridPrims::Triangles))});
    meshes.push_back({"grid strips", std::unique_ptr<Topology>(GridTopology(7, 6, GridPrims::Strips))});
    meshes.push_back({"grid fans", std::unique_ptr<Topology>(GridTopology(7, 6, GridPrims::Fans))});
    meshes.push_back({"grid mixed", std::unique_ptr<Topology>(GridTopology(8, 7, GridPrims::Mixed))});
    // One strip through every row, joined by degenerate triangles.
    Topology* joined = GridTopology(6, 5, GridPrims::Strips);
    joined->JoinTriStrips();
    meshes.push_back({"joined strips", std::unique_ptr<Topology>(joined)});
    Model cube;
    cube.MakeCube();
    // The cube is local to this function, so the vector gets a copy of its topology and not a
    // pointer into the model.
    meshes.push_back({"cube", std::make_unique<Topology>(*cube.GetBaseTopo())});
    // Hub 0 with the rim 1 to 6. The repeated 1 closes the ring, so eight indices give 8 - 2 = 6
    // triangles.
    meshes.push_back({"closed fan", std::unique_ptr<Topology>(
                                        MakeTopology({Prim(PRIM_TRI_FAN, {0, 1, 2, 3, 4, 5, 6, 1})}, 7))});
    // Two sub-materials, a clockwise strip and primitives of other types.
    Topology* mixed = GridTopology(6, 6, GridPrims::Triangles);
    Topology* half = GridTopology(6, 3, GridPrims::Triangles);
    // The clone does not depend on half, which is deleted before the clone is added to mixed.
    PrimitiveVexo* second = half->GetPrim(0)->Clone();
    // Moves the list up by 36, so index 0 becomes 36 and 1 becomes 37. The sum is an int, hence
    // the cast back to the index type.
    for (int i = 0; i < second->NumVerts(); ++i)
        second->SetVert(i, static_cast<unsigned short>(second->GetVert(i) + 36));
    second->subMtlID = 2;
    delete half;
    mixed->AddPrim(second);
    mixed->AddPrim(Prim(PRIM_LINES, {0, 5, 5, 30}));
    mixed->AddPrim(Prim(PRIM_TRI_STRIP, {60, 61, 62, 63, 64, 65}, FRONT_CW, 1));
    mixed->AddPrim(Prim(PRIM_POINTS, {7}));
    // The clockwise strip reaches index 65, so the counts have to be 66 to cover the added
    // primitives.
    mixed->SetTopoVerts(66);
    mixed->SetUsedVerts(66);
    meshes.push_back({"materials and other types", std::unique_ptr<Topology>(mixed)});
    return meshes;
}

TEST(AdjInfo, StripsFansAndListsCoverExactlyTheSourceTriangles)
{
    for (const Mesh& mesh : Meshes()) {
        // Strips alone, fans alone and both, each with four limits, make twelve runs per mesh. A
        // limit of 0 means no limit.
        for (int mode : std::initializer_list<int>{AdjInfo::MAKE_STRIPS, AdjInfo::MAKE_FANS,
                                                   AdjInfo::MAKE_STRIPS | AdjInfo::MAKE_FANS}) {
            for (int maxFaces : {0, 1, 2, 5}) {
                SCOPED_TRACE(mesh.name + " mode " + std::to_string(mode) + " max " +
                             std::to_string(maxFaces));
                AdjInfo adj(mesh.topo.get());
                std::unique_ptr<Topology> out(adj.MakeOptimizedTopo(mode, maxFaces));
                ASSERT_NE(out, nullptr);
                // Every triangle once, wound as before, with its sub-material;
                // no degenerate triangles.
                EXPECT_EQ(MtlTriangles(*out), MtlTriangles(*mesh.topo, true));
                EXPECT_EQ(out->NumTopoVerts(), mesh.topo->NumTopoVerts());
                EXPECT_EQ(out->NumUsedVerts(), mesh.topo->NumUsedVerts());

                // Strips and fans first, longest first, then lists, then the
                // other primitives as they were.
                int p = 0;
                // Larger than the face counts met here, so the first primitive passes the
                // longest-first check.
                int longest = 1 << 30;
                for (; p < out->NumPrims(); ++p) {
                    const PrimitiveVexo* prim = out->GetPrim(p);
                    if (prim->primType != PRIM_TRI_STRIP && prim->primType != PRIM_TRI_FAN)
                        break;
                    EXPECT_TRUE(prim->primType == PRIM_TRI_STRIP ? (mode & AdjInfo::MAKE_STRIPS)
                                                                 : (mode & AdjInfo::MAKE_FANS));
                    EXPECT_LE(prim->NumFaces(), longest);
                    longest = prim->NumFaces();
                    if (maxFaces > 0) {
                        EXPECT_LE(prim->NumFaces(), maxFaces);
                    }
                    // Only a limit of 1 excuses a strip or fan of one face; otherwise a lone face
                    // has to go into a list.
                    if (maxFaces != 1) {
                        EXPECT_GE(prim->NumFaces(), 2);
                    }
                }
                // Carries on from the first primitive that is neither strip nor fan. Lists are
                // counter-clockwise even when their faces came from a clockwise strip.
                for (; p < out->NumPrims() && out->GetPrim(p)->primType == PRIM_TRIANGLES; ++p)
                    EXPECT_EQ(out->GetPrim(p)->frontFace, FRONT_CCW);
                std::vector<const PrimitiveVexo*> others;
                for (int i = 0; i < mesh.topo->NumPrims(); ++i)
                    if (!IsTriangleType(mesh.topo->GetPrim(i)->primType))
                        others.push_back(mesh.topo->GetPrim(i));
                // Now p stands just past the lists. The count is asserted because the loop below
                // indexes the output by it.
                ASSERT_EQ(out->NumPrims() - p, static_cast<int>(others.size()));
                for (size_t i = 0; i < others.size(); ++i)
                    EXPECT_EQ(*out->GetPrim(p + static_cast<int>(i)), *others[i]);

                // A second call starts afresh and gives the same result.
                std::unique_ptr<Topology> again(adj.MakeOptimizedTopo(mode, maxFaces));
                EXPECT_EQ(*again, *out);
            }
        }
    }
}

TEST(AdjInfo, ClosedFanComesBackAsOneFan)
{
    std::unique_ptr<Topology> t(MakeTopology({Prim(PRIM_TRI_FAN, {0, 1, 2, 3, 4, 5, 6, 1})}, 7));
    AdjInfo adj(t.get());
    std::unique_ptr<Topology> out(adj.MakeOptimizedTopo(AdjInfo::MAKE_FANS, 0));
    ASSERT_EQ(out->NumPrims(), 1);
    EXPECT_EQ(out->GetPrim(0)->primType, PRIM_TRI_FAN);
    // Six faces in one fan show that the walk round hub 0 was not split at the seam between 6 and
    // 1.
    EXPECT_EQ(out->GetPrim(0)->NumFaces(), 6);
    EXPECT_EQ(out->GetPrim(0)->GetVert(0), 0);
    EXPECT_EQ(Triangles(*out), Triangles(*t));
}

TEST(AdjInfo, LongStripsAreCutAtMaxFacesKeepingTheirWinding)
{
    for (FrontFaceID front : {FRONT_CCW, FRONT_CW}) {
        std::unique_ptr<Topology> t(MakeTopology({Prim(PRIM_TRI_STRIP, {0, 1, 2, 3, 4, 5, 6}, front)}, 7));
        AdjInfo adj(t.get());
        std::unique_ptr<Topology> out(adj.MakeOptimizedTopo(AdjInfo::MAKE_STRIPS, 2));
        // Seven indices make five faces, which a limit of 2 cuts into 2 + 2 + 1. The single face
        // left over becomes a list.
        ASSERT_EQ(out->NumPrims(), 3);
        EXPECT_EQ(out->GetPrim(0)->primType, PRIM_TRI_STRIP);
        EXPECT_EQ(out->GetPrim(0)->NumFaces(), 2);
        EXPECT_EQ(out->GetPrim(1)->primType, PRIM_TRI_STRIP);
        EXPECT_EQ(out->GetPrim(1)->NumFaces(), 2);
        EXPECT_EQ(out->GetPrim(2)->primType, PRIM_TRIANGLES);
        EXPECT_EQ(out->GetPrim(2)->NumFaces(), 1);
        EXPECT_EQ(Triangles(*out), Triangles(*t));

        // Without a limit the whole strip comes back.
        std::unique_ptr<Topology> whole(adj.MakeOptimizedTopo(AdjInfo::MAKE_STRIPS, 0));
        ASSERT_EQ(whole->NumPrims(), 1);
        EXPECT_EQ(whole->GetPrim(0)->NumFaces(), 5);
        EXPECT_EQ(Triangles(*whole), Triangles(*t));
    }
}

TEST(AdjInfo, StripsStopAtAChangedSubMaterial)
{
    std::unique_ptr<Topology> t(MakeTopology({Prim(PRIM_TRI_STRIP, {0, 1, 2, 3, 4, 5, 6, 7, 8})}, 9));
    AdjInfo adj(t.get());
    // Nine indices make seven faces, so face 3 is the middle one and has a neighbour of another
    // sub-material on either side.
    adj.SetMtlID(3, 4);
    adj.SetMtlID(99, 4); // no such face: ignored
    // Read back from adj, because it numbers faces in its own order. Canonical makes the corners
    // comparable with the triangles from MtlTriangles.
    const Tri changed = Canonical(adj.GetCorner(3, 0), adj.GetCorner(3, 1), adj.GetCorner(3, 2));
    std::vector<MtlTri> expected;
    for (const MtlTri& m : MtlTriangles(*t))
        expected.push_back({m.first, m.first == changed ? 4 : 0});
    std::sort(expected.begin(), expected.end());
    std::unique_ptr<Topology> out(adj.MakeOptimizedTopo(AdjInfo::MAKE_STRIPS | AdjInfo::MAKE_FANS, 0));
    EXPECT_EQ(MtlTriangles(*out), expected);
    int withFour = 0;
    for (int p = 0; p < out->NumPrims(); ++p)
        if (out->GetPrim(p)->subMtlID == 4) {
            ++withFour;
            // The changed face can join neither neighbour, so it has to stand alone in its
            // primitive.
            EXPECT_EQ(out->GetPrim(p)->NumFaces(), 1);
        }
    EXPECT_EQ(withFour, 1);
}

TEST(AdjInfo, EmptySourcesAndStrayIndices)
{
    // A null source counts as one without faces. With no primitives to give back, the result is
    // null and not an empty topology.
    AdjInfo none(nullptr);
    EXPECT_EQ(none.NumFaces(), 0);
    EXPECT_EQ(none.MakeOptimizedTopo(3, 0), nullptr);
    Topology empty;
    AdjInfo bare(&empty);
    EXPECT_EQ(bare.MakeOptimizedTopo(3, 0), nullptr);
    EXPECT_EQ(bare.GetNeighbour(0, 0), -1);

    // Lines only: nothing to join, the lines are copied.
    std::unique_ptr<Topology> lines(MakeTopology({Prim(PRIM_LINES, {0, 1, 1, 2})}, 3));
    AdjInfo adj(lines.get());
    EXPECT_EQ(adj.NumFaces(), 0);
    std::unique_ptr<Topology> out(adj.MakeOptimizedTopo(3, 0));
    // There are no faces, yet the result is not null, since one primitive is there to be copied.
    ASSERT_EQ(out->NumPrims(), 1);
    EXPECT_EQ(*out->GetPrim(0), *lines->GetPrim(0));

    // Indices beyond the topology's vertex count still get face lists.
    std::unique_ptr<Topology> stray(MakeTopology({Prim(PRIM_TRIANGLES, {0, 65535, 1, 1, 65535, 40000})}, 2));
    AdjInfo wide(stray.get());
    // The size follows the highest index used, 65535 + 1, and not the topology's count of 2.
    EXPECT_EQ(wide.NumVerts(), 65536);
    std::unique_ptr<Topology> joined(wide.MakeOptimizedTopo(1, 0));
    EXPECT_EQ(Triangles(*joined), Triangles(*stray));

    // A vertex count no 16-bit index can reach sizes nothing beyond them.
    std::unique_ptr<Topology> inflated(MakeTopology({Prim(PRIM_TRIANGLES, {0, 1, 2})}, 3));
    inflated->SetTopoVerts(0x7FFFFFFF);
    AdjInfo capped(inflated.get());
    // The count is cut to 65536, one more than the highest 16-bit index, so a huge count does not
    // lead to huge tables.
    EXPECT_EQ(capped.NumVerts(), 65536);
    EXPECT_EQ(capped.NumFaces(), 1);
}

} // namespace
