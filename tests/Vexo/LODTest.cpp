/*
 * Checks mesh reduction by vertex collapses, from finding the collapses to drawing and storing
 * reduced levels. CalcLODModel computes an order in which vertices leave and the target each one
 * moves into; PutLOD, which needs InitLOD first, writes both into a Model, and LODState turns them
 * into the topology for a requested vertex count. Expected levels come from a separate path:
 * helpers apply the first collapses to the base triangles, and the two triangle lists are
 * compared. Further tests bind states to damaged collapse data, and the last ones run the vexo-lod
 * program on model files in a temporary directory.
 */
#include "Vexo/LODTestMesh.h"
#include "Vexo/ModelHelpers.h"
#include "Vexo/TextureHelpers.h"

#include <Vexo/LOD.h>
#include <Vexo/Model.h>
#include <Vexo/Topology.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using namespace lodtest;

// Stands for "no target" in the target arrays and collapse maps. As the largest 16-bit value it
// cannot be mistaken for a vertex here: the biggest model, the faceted ball, has 384.
constexpr unsigned short kNone = 65535;

// Copies the target array, so an expectation taken now survives a later change to the model. The
// model must already hold collapse data, because NumVerts() entries are read without a check.
Indices TargetsOf(Model& m)
{
    return Indices(m.GetLODTargets(), m.GetLODTargets() + m.NumVerts());
}

// Copies the index list of one primitive, so that a failed comparison shows plain numbers.
Indices IndicesOf(const PrimitiveVexo& p)
{
    return Indices(p.GetVerts(), p.GetVerts() + p.NumVerts());
}

// Copies the collapse order: entry 0 is the vertex that leaves first. It has the same precondition
// as TargetsOf.
Indices OrderOf(Model& m)
{
    return Indices(m.GetLODOrder(), m.GetLODOrder() + m.NumVerts());
}

// A model of the given form with its progressive mesh.
std::unique_ptr<Model> ReducedGrid(int w, int h, GridPrims form)
{
    // The calculator works on a plain pointer to the model, so the model is created first and
    // handed out only after PutLOD has stored the result in it.
    auto m = GridModel(w, h, form);
    CalcLODModel calc(m.get());
    calc.InitLOD(false);
    EXPECT_TRUE(calc.PutLOD());
    return m;
}

// What a state shows for n vertices must be exactly the base triangles
// with the first (count − n) collapses applied, using only survivors.
void ExpectLevel(LODState& state, Model& m, int n, const std::string& where)
{
    SCOPED_TRACE(where + " n=" + std::to_string(n));
    const int count = m.NumVerts();
    // Going from count to n vertices takes one collapse per vertex: 100 vertices shown at 60 means
    // the first 40 entries of the order.
    const int k = count - n;
    ASSERT_EQ(state.NumCurVerts(), n);
    ASSERT_EQ(state.NumCollapses(), k);
    ASSERT_NE(state.GetCurTopo(), nullptr);
    EXPECT_EQ(state.GetCurTopo()->NumUsedVerts(), n);
    // Survivors follows the targets through the first k collapses, so rep names for a vertex the
    // one that finally stands in for it, even where its direct target has left too.
    const Indices order = OrderOf(m);
    const Indices rep = Survivors(TargetsOf(m), order, k);
    const std::vector<Tri> got = Triangles(*state.GetCurTopo());
    EXPECT_EQ(got, CollapsedTriangles(*m.GetBaseTopo(), rep));
    // Only the first k entries have left at this level; the rest of the order is still standing
    // and may be drawn.
    std::set<unsigned short> removed(order.begin(), order.begin() + k);
    std::set<unsigned short> used;
    for (const Tri& t : got)
        for (unsigned short v : t) {
            EXPECT_EQ(removed.count(v), 0u) << "collapsed vertex " << v << " still drawn";
            used.insert(v);
        }
    // Not an equality: a survivor can lose its last face when its neighbours collapse, and then it
    // counts towards n without appearing in a triangle.
    EXPECT_LE(static_cast<int>(used.size()), n);
}

// A cone: a raised hub (0) and a ring of six vertices at radii 1 to 6 around
// it, as one closed fan. A ring vertex whose faces all hold the hub
// collapses into it at no curvature, nearest first; once a ring vertex is
// gone its ring neighbours lose a face and become costly.
std::unique_ptr<Model> ConeModel()
{
    std::vector<Point3Vexo> points{{0, 0, 1}};
    // Vertex i + 1 sits at i times 60 degrees (1.0472 radians) with radius i + 1, so the distances
    // to the hub are all different and the cheapest collapse is never a tie.
    for (int i = 0; i < 6; ++i) {
        const float angle = static_cast<float>(i) * 1.04719755f;
        const float r = static_cast<float>(i + 1);
        points.emplace_back(r * std::cos(angle), r * std::sin(angle), 0.0f);
    }
    // Repeating 1 at the end closes the ring: eight indices give the six faces (0,1,2) to (0,6,1).
    return MakeModel(points, MakeTopology({Prim(PRIM_TRI_FAN, {0, 1, 2, 3, 4, 5, 6, 1})}, 7));
}

// Seven vertices with a minimum of four leave room for three collapses. Vertex 1 is nearest to the
// hub and goes first, which makes its neighbours 2 and 6 costly; 3 is then the cheapest, which
// does the same to 4, and 5 is left as the third.
TEST(CalcLODModel, CollapsesTheCheapestRingVerticesOfAConeIntoItsHub)
{
    auto m = ConeModel();
    CalcLODModel calc(m.get());
    EXPECT_EQ(calc.NumVerts(), 7);
    EXPECT_EQ(calc.NumFaces(), 6);
    calc.InitLOD(false);
    EXPECT_EQ(calc.MinVerts(), 4);
    const Indices& order = calc.GetCollapseOrder();
    const Indices& targets = calc.GetCollapseTargets();
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 5);
    EXPECT_EQ(targets[1], 0);
    EXPECT_EQ(targets[3], 0);
    EXPECT_EQ(targets[5], 0);
    // The vertices that stay keep no target.
    for (unsigned short v : {0, 2, 4, 6})
        EXPECT_EQ(targets[v], kNone) << v;
    // The order is a permutation of the vertices.
    EXPECT_EQ(std::set<unsigned short>(order.begin(), order.end()).size(), 7u);

    ASSERT_TRUE(calc.PutLOD());
    ASSERT_TRUE(m->HasSmoothLOD());
    EXPECT_EQ(TargetsOf(*m), targets);
    EXPECT_EQ(OrderOf(*m), order);

    // Five of seven vertices means two collapses, 1 and 3 into 0. Faces (0,1,2), (0,2,3), (0,3,4)
    // and (0,6,1) then name the hub twice and vanish.
    LODState state;
    ASSERT_TRUE(state.SetModel(m.get()));
    EXPECT_EQ(state.SwitchToLOD(5), 5);
    // With 1 and 3 in the hub only the faces away from them are left.
    EXPECT_EQ(Triangles(*state.GetCurTopo()), (std::vector<Tri>{{0, 4, 5}, {0, 5, 6}}));
}

// Two fans that share vertex 0: (0,6,5), (0,5,4) on the left, with a bent
// face (4,5,7) beyond them, and (0,1,2), (0,2,3) on the right. Only the left
// fan counts as 0's surroundings, so the right fan's vertices are not 0's
// neighbours: 0 collapses into 5 first, and vertex 2, whose cheapest target
// was 0, must look for another.
std::unique_ptr<Model> BowTieModel()
{
    // Vertex 5 lies half a unit from vertex 0, far closer than the other neighbours, which makes 0
    // into 5 the cheapest collapse. The order of the triangles in the list matters as well, since
    // it places the left fan's faces of vertex 0 last.
    return MakeModel(
        {{0, 0, 0}, {3, -3, 0}, {2, 0, 0}, {3, 3, 0}, {-3, -3, 0}, {-0.5f, 0, 0}, {-3, 3, 0}, {-4, 0, -2}},
        MakeTopology({Prim(PRIM_TRIANGLES, {0, 1, 2, 0, 2, 3, 4, 5, 7, 0, 6, 5, 0, 5, 4})}, 8));
}

// A collapse into a vertex that has already left would draw a removed vertex. The test therefore
// looks up where the target stands in the order and demands a later place than that of the vertex
// moving into it.
TEST(CalcLODModel, EveryCollapseGoesIntoAVertexStillThere)
{
    const struct {
        const char* name;
        std::unique_ptr<Model> model;
    } cases[] = {{"grid", GridModel(9, 8, GridPrims::Mixed)}, {"two fans at a vertex", BowTieModel()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalcLODModel calc(c.model.get());
        calc.InitLOD(false);
        const Indices& order = calc.GetCollapseOrder();
        const Indices& targets = calc.GetCollapseTargets();
        const int count = calc.NumVerts();
        EXPECT_EQ(calc.MinVerts(), 4);
        EXPECT_TRUE(CollapseTargetsAreSound(targets.data(), count));
        // The last four entries are the vertices that stay, so they have no target to look up.
        for (int j = 0; j < count - 4; ++j) {
            const unsigned short v = order[static_cast<size_t>(j)];
            ASSERT_NE(targets[v], kNone);
            // For the first collapse of the two fans, vertex 0 into 5, j is 0 and vertex 5 has to
            // stand at place 1 or later.
            const auto at = std::find(order.begin(), order.end(), targets[v]) - order.begin();
            EXPECT_GT(at, j) << "vertex " << v << " collapses into " << targets[v] << ", already gone";
        }
    }
    // The loop would also pass if 0 were not the first to go. Fixing the first collapse makes sure
    // the model really produces the case it was built for.
    auto bowTie = BowTieModel();
    CalcLODModel calc(bowTie.get());
    calc.InitLOD(false);
    EXPECT_EQ(calc.GetCollapseOrder()[0], 0);
    EXPECT_EQ(calc.GetCollapseTargets()[0], 5);
}

// InitLOD works on the calculator's own mesh and has to restore it, or a second call would start
// from a reduced mesh and find other collapses.
TEST(CalcLODModel, ReductionLeavesTheMeshWholeSoItCanRunAgain)
{
    auto m = GridModel(9, 8, GridPrims::Mixed);
    CalcLODModel calc(m.get());
    calc.InitLOD(false);
    // Held by value, unlike in the tests above, so that the passes below cannot change the results
    // they are compared with.
    const Indices order = calc.GetCollapseOrder();
    const Indices targets = calc.GetCollapseTargets();
    // Another pass, and one after a pass with grid borders, find the same
    // collapses: every collapse was undone exactly.
    calc.InitLOD(false);
    EXPECT_EQ(calc.GetCollapseOrder(), order);
    EXPECT_EQ(calc.GetCollapseTargets(), targets);
    // The result of the pass with borders is not looked at; it only has to leave nothing behind
    // that would change the pass after it.
    calc.InitLOD(true);
    calc.InitLOD(false);
    EXPECT_EQ(calc.GetCollapseOrder(), order);
    EXPECT_EQ(calc.GetCollapseTargets(), targets);
}

// Runs the same grid with and without the border rule. The first pass shows that this grid does
// break the rule when it is off, so the second one cannot pass merely because no border vertex
// wanted to move inwards.
TEST(CalcLODModel, GridBordersCollapseOnlyAlongTheBorder)
{
    auto m = GridModel(17, 17, GridPrims::Strips);
    CalcLODModel calc(m.get());
    // Gives one bit per side of the 17 by 17 grid (1 for vertices 0 to 16, 8 for 272 to 288, 2 and
    // 4 for the first and last in a row) and 16 for a corner. Two vertices share a side when their
    // bits overlap: 5 has 1 and 16 has 21, so they do, while 22 has 0 and is an inner vertex. Two
    // corners overlap through bit 16 as well.
    const auto bits = [](int v) {
        return (v == 0 || v == 16 || v == 272 || v == 288 ? 16 : 0) | (v <= 16 ? 1 : 0) | (v >= 272 ? 8 : 0) |
               (v % 17 == 0 ? 2 : 0) | (v % 17 == 16 ? 4 : 0);
    };
    int inward = 0;
    calc.InitLOD(false);
    for (int v = 0; v < 289; ++v) {
        const unsigned short t = calc.GetCollapseTargets()[static_cast<size_t>(v)];
        // Counts the border vertices whose target shares no side with them, inner vertices
        // included, since those have no bits.
        if (t != kNone && bits(v) != 0 && (bits(v) & bits(t)) == 0)
            ++inward;
    }
    EXPECT_GT(inward, 0) << "without borders some border vertex should collapse inwards";

    calc.InitLOD(true);
    for (int v = 0; v < 289; ++v) {
        const unsigned short t = calc.GetCollapseTargets()[static_cast<size_t>(v)];
        if (t != kNone && bits(v) != 0) {
            EXPECT_NE(bits(v) & bits(t), 0) << v << " -> " << t;
        }
    }
    // Vertex 22 is 5 + 17, the step from the border straight into the grid.
    EXPECT_NE(calc.GetCollapseTargets()[5], 22);
}

// Below four vertices the minimum is the vertex count itself, so there is nothing to collapse.
// PutLOD still succeeds and stores arrays without targets, and a state bound to them keeps drawing
// the base topology.
TEST(CalcLODModel, ModelsUnderFourVerticesGetNoReduction)
{
    auto tri =
        MakeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, MakeTopology({Prim(PRIM_TRIANGLES, {0, 1, 2})}, 3));
    CalcLODModel calc(tri.get());
    calc.InitLOD(false);
    EXPECT_EQ(calc.MinVerts(), 3);
    EXPECT_EQ(calc.GetCollapseTargets(), (Indices{kNone, kNone, kNone}));
    ASSERT_TRUE(calc.PutLOD());

    LODState state;
    ASSERT_TRUE(state.SetModel(tri.get()));
    // Requests below, at and above the size give the same three vertices.
    for (int n : {1, 3, 10}) {
        EXPECT_EQ(state.SwitchToLOD(n), 3);
        EXPECT_EQ(state.GetCurTopo(), tri->GetBaseTopo());
        EXPECT_EQ(state.NumCollapses(), 0);
    }
    // Even with a target given by hand nothing collapses.
    tri->GetLODTargets()[2] = 0;
    // With 2 as the first entry, a request for two vertices would apply exactly this collapse if
    // the minimum did not hold it back.
    tri->GetLODOrder()[0] = 2;
    // A new state, because the first one was bound before the arrays were changed.
    LODState fresh;
    ASSERT_TRUE(fresh.SetModel(tri.get()));
    EXPECT_EQ(fresh.SwitchToLOD(2), 3);
    EXPECT_EQ(fresh.GetCurTopo(), tri->GetBaseTopo());
}

// The arrays hold one entry per vertex, so the seven entries of the cone fit only a model with as
// many vertices. A refusal must leave the other model without collapse data instead of with half
// of it.
TEST(CalcLODModel, PutLODRefusesAModelOfAnotherSize)
{
    auto m = ConeModel();
    CalcLODModel calc(m.get());
    calc.InitLOD(false);
    Model other;
    other.MakeCube();
    EXPECT_FALSE(calc.PutLOD(&other));
    EXPECT_FALSE(other.HasSmoothLOD());
    // The size decides, not the identity: a second cone accepts the result computed from the
    // first.
    auto same = ConeModel();
    EXPECT_TRUE(calc.PutLOD(same.get()));
    EXPECT_EQ(TargetsOf(*same), calc.GetCollapseTargets());
}

// ---------------------------------------------------------------------------
// LODState

TEST(LODState, EveryLevelDrawsTheCollapsedTrianglesOfSurvivorsOnly)
{
    // The same size of grid is built from different primitive types, because a state rebuilds
    // strips, fans and separate triangles in different ways.
    for (GridPrims form : {GridPrims::Triangles, GridPrims::Strips, GridPrims::Fans, GridPrims::Mixed}) {
        auto m = ReducedGrid(10, 10, form);
        const std::string name = "form " + std::to_string(static_cast<int>(form));
        LODState state;
        ASSERT_TRUE(state.SetModel(m.get()));
        EXPECT_EQ(state.NumCurVerts(), 100);
        // Until the first switch a state draws the model's own base topology.
        EXPECT_EQ(state.GetCurTopo(), m->GetBaseTopo());
        // All the way down one vertex at a time.
        for (int n = 100; n >= 4; --n) {
            // Each step adds one collapse to those already applied, from none at 100 to 96 at 4.
            ASSERT_EQ(state.SwitchToLOD(n), n);
            ExpectLevel(state, *m, n, name + " down");
            // A failed assertion inside ExpectLevel only leaves that function, so the loop has to
            // look for it; otherwise one broken level would be reported again at the levels after
            // it.
            if (HasFailure())
                return;
        }
        // Jumps both ways.
        for (int n : {60, 80, 60, 5, 99, 100, 4, 37, 38, 36}) {
            ASSERT_EQ(state.SwitchToLOD(n), n);
            ExpectLevel(state, *m, n, name + " jumps");
        }
    }
}

// A ball: an octahedron subdivided twice (66 positions, 128 faces), its
// vertices shared in three ways.
enum class BallVertices {
    Welded,  // one vertex per position
    Seamed,  // the faces below the equator have their own copies of it
    Faceted, // every face its own three vertices, as flat-shaded models are
};

// Subdivides the octahedron's 8 faces to 32 and then 128, and numbers the vertices by position and
// copy. The 66 positions become 66 vertices when welded, 82 when seamed (the 16 on the equator are
// doubled) and 384 when faceted.
std::unique_ptr<Model> BallModel(BallVertices sharing)
{
    using Face = std::array<Point3Vexo, 3>;
    const Point3Vexo px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Face> faces = {{px, py, pz}, {py, nx, pz}, {nx, ny, pz}, {ny, px, pz},
                               {py, px, nz}, {nx, py, nz}, {ny, nx, nz}, {px, ny, nz}};
    for (int level = 0; level < 2; ++level) {
        std::vector<Face> finer;
        for (const Face& f : faces) {
            // The midpoint of an edge is computed once for each of its two faces. Adding the ends
            // in either order gives the same floats, so both faces get exactly the same point and
            // the lookup by position below finds it.
            const Point3Vexo ab = (f[0] + f[1]).Normalized(), bc = (f[1] + f[2]).Normalized(),
                             ca = (f[2] + f[0]).Normalized();
            // The corners of the four parts are listed in the parent's sense of rotation, so the
            // whole ball keeps one winding.
            finer.insert(finer.end(), {{f[0], ab, ca}, {ab, f[1], bc}, {ca, bc, f[2]}, {ab, bc, ca}});
        }
        faces = std::move(finer);
    }
    std::vector<Point3Vexo> points;
    // The key is the exact position plus a copy number: equal positions with different copy
    // numbers become separate vertices.
    std::map<std::pair<std::array<float, 3>, int>, unsigned short> index;
    Indices list;
    for (size_t f = 0; f < faces.size(); ++f) {
        // The octahedron already has edges along the equator, so no face crosses it and the sign
        // of the summed heights tells which half a face belongs to.
        const float height = faces[f][0].z + faces[f][1].z + faces[f][2].z;
        for (const Point3Vexo& p : faces[f]) {
            const int copy = sharing == BallVertices::Faceted  ? static_cast<int>(f)
                             : sharing == BallVertices::Seamed ? (height < 0 ? 1 : 0)
                                                               : 0;
            // The number offered is the current size of points, which is the place the point gets
            // if it is new. Adding the point only in that case keeps map and list in step.
            const auto [at, added] =
                index.try_emplace({{p.x, p.y, p.z}, copy}, static_cast<unsigned short>(points.size()));
            if (added)
                points.push_back(p);
            list.push_back(at->second);
        }
    }
    const int count = static_cast<int>(points.size());
    auto m = MakeModel(points, MakeTopology({Prim(PRIM_TRIANGLES, list)}, count));
    CalcLODModel calc(m.get());
    calc.InitLOD(false);
    EXPECT_TRUE(calc.PutLOD());
    return m;
}

// Vertices at one position have to leave together, or the surface tears open along the seam. The
// test goes down one request at a time, looks for open edges by position and also checks that no
// level of detail was jumped over.
TEST(LODState, BallsCutBySeamsStayClosedAtEveryLevel)
{
    const std::pair<BallVertices, const char*> cases[] = {{BallVertices::Welded, "welded"},
                                                          {BallVertices::Seamed, "seamed"},
                                                          {BallVertices::Faceted, "faceted"}};
    for (const auto& [sharing, name] : cases) {
        SCOPED_TRACE(name);
        auto m = BallModel(sharing);
        const int count = m->NumVerts();
        const Indices targets = TargetsOf(*m), order = OrderOf(*m);
        ASSERT_EQ(OpenEdges(Triangles(*m->GetBaseTopo()), *m), 0);
        // Without a target a vertex cannot leave, so this is the count below which no request can
        // bring the model.
        const int fewest =
            static_cast<int>(std::count(targets.begin(), targets.end(), kNone)); // vertices never collapsed
        LODState state;
        ASSERT_TRUE(state.SetModel(m.get()));
        // Gathers the different numbers of positions drawn. From 66 down to 8 there are 59, and a
        // missing one would mean that two positions vanished in one step.
        std::set<int> positionsSeen;
        for (int n = count; n >= 4; --n) {
            const int got = state.SwitchToLOD(n);
            // The result can be lower than asked, because the copies of a corner go together, so
            // the expected triangles are computed from the count reached and not from n.
            ASSERT_LE(got, std::max(n, fewest));
            const std::vector<Tri> tris = Triangles(*state.GetCurTopo());
            EXPECT_EQ(tris, CollapsedTriangles(*m->GetBaseTopo(), Survivors(targets, order, count - got)))
                << "n=" << n;
            EXPECT_EQ(OpenEdges(tris, *m), 0) << "a hole at " << got << " of " << count << " vertices";
            std::set<std::array<float, 3>> positions;
            for (const Tri& t : tris)
                for (unsigned short v : t) {
                    const float* p = m->GetVerts().GetPoint(v);
                    positions.insert({p[0], p[1], p[2]});
                }
            // The ball is drawn at every level but the last few: each
            // collapse of a position removes about two of its faces.
            if (positions.size() >= 8)
                positionsSeen.insert(static_cast<int>(positions.size()));
            if (HasFailure())
                return;
        }
        // Every count of positions from the whole ball down to 8 was drawn.
        EXPECT_EQ(static_cast<int>(positionsSeen.size()), 66 - 8 + 1);
        // The state still holds the last level here. Two faces back to back are the least that
        // leaves no open edge.
        EXPECT_GE(static_cast<int>(Triangles(*state.GetCurTopo()).size()), 2);
    }
}

// The lower limit of four leaves 100 - 4 = 96 collapses. At the full count the map is still there
// but holds no target, unlike the empty map of a state without collapse data.
TEST(LODState, RequestsAreLimitedToFourAndTheVertexCount)
{
    auto m = ReducedGrid(10, 10, GridPrims::Strips);
    LODState state;
    state.SetModel(m.get());
    EXPECT_EQ(state.SwitchToLOD(2), 4);
    EXPECT_EQ(state.NumCollapses(), 96);
    EXPECT_EQ(state.SwitchToLOD(500), 100);
    EXPECT_EQ(state.NumCollapses(), 0);
    for (unsigned short v : state.GetCollapseMap())
        EXPECT_EQ(v, kNone);
    EXPECT_EQ(Triangles(*state.GetCurTopo()), Triangles(*m->GetBaseTopo()));
}

// A collapse cannot be undone on its own, since the map keeps only where a vertex ended up. For 80
// after 60 the map therefore has to look as if the first 20 collapses had been applied to a fresh
// one.
TEST(LODState, MoreDetailResetsTheMapAndReappliesTheFirstCollapses)
{
    auto m = ReducedGrid(10, 10, GridPrims::Mixed);
    const Indices order = OrderOf(*m);
    LODState state;
    state.SetModel(m.get());
    state.SwitchToLOD(60);
    ASSERT_EQ(state.SwitchToLOD(80), 80);
    const Indices rep = Survivors(TargetsOf(*m), order, 20);
    const std::vector<unsigned short>& map = state.GetCollapseMap();
    for (int v = 0; v < 100; ++v) {
        // A vertex among the first 20 maps to the survivor that stands in for it; one that has not
        // left yet maps to no target, not to itself.
        const bool collapsed = std::find(order.begin(), order.begin() + 20, v) != order.begin() + 20;
        EXPECT_EQ(map[static_cast<size_t>(v)], collapsed ? rep[static_cast<size_t>(v)] : kNone) << v;
    }
}

// Starting from a stored level saves the collapses already contained in it, but it works only if
// that level still has at least the vertices asked for. With levels of 70 and 40, a request for 50
// starts at 70 and one for 20 at 40.
TEST(LODState, RebuildsStartFromTheCoarsestPrecomputedTopologyWithEnoughVertices)
{
    auto m = ReducedGrid(10, 10, GridPrims::Strips);
    // Precomputed levels of 70 and 40 vertices from the same collapses.
    for (int n : {70, 40}) {
        LODState maker;
        maker.SetModel(m.get());
        maker.SwitchToLOD(n);
        // A copy is stored because the topology built for this count belongs to maker, which ends
        // with this pass of the loop.
        m->AddLODTopo(new Topology(*maker.GetCurTopo()));
    }
    ASSERT_EQ(m->NumLODTopos(), 2);
    ASSERT_EQ(m->GetLODTopo(1)->NumUsedVerts(), 40);

    LODState state;
    state.SetModel(m.get());
    state.SwitchToLOD(50);
    // Index 0 is the level the rebuild started from; the topology drawn is the state's own, as 50
    // is not stored.
    EXPECT_EQ(state.GetCurLOD(), 0);
    EXPECT_TRUE(state.OwnsTopology());
    ExpectLevel(state, *m, 50, "from level 0");
    // A precomputed level's own count is drawn as it is.
    EXPECT_EQ(state.SwitchToLOD(40), 40);
    // The pointer is the model's, so the state must not free it, which OwnsTopology reports.
    EXPECT_EQ(state.GetCurTopo(), m->GetLODTopo(1));
    EXPECT_FALSE(state.OwnsTopology());
    state.SwitchToLOD(20);
    EXPECT_EQ(state.GetCurLOD(), 1);
    ExpectLevel(state, *m, 20, "from level 1");

    // Precomputed topologies chosen directly, the index clamped.
    const struct {
        // Index -1 stands for the base topology. Indices below it are raised to -1, and 9 is
        // lowered to the last level, 1.
        int asked;
        int index;
        int verts;
    } direct[] = {{-5, -1, 100}, {-1, -1, 100}, {0, 0, 70}, {1, 1, 40}, {9, 1, 40}};
    for (const auto& c : direct) {
        state.SwitchLODTopo(c.asked);
        EXPECT_EQ(state.GetCurLOD(), c.index) << c.asked;
        EXPECT_EQ(state.NumCurVerts(), c.verts) << c.asked;
        EXPECT_FALSE(state.OwnsTopology());
    }
    // After a direct choice the same vertex count as before is rebuilt from
    // the collapses, not taken from the precomputed topology.
    state.SwitchToLOD(30);
    state.SwitchLODTopo(0);
    EXPECT_EQ(state.SwitchToLOD(30), 30);
    ExpectLevel(state, *m, 30, "after a direct choice");
}

// Without collapses a state cannot build anything in between, so it picks the coarsest stored
// level that has at least the vertices asked for: 50 gives 70. Above the finest stored level it
// draws the base, and below the coarsest one it stays there, so 2 gives 40.
TEST(LODState, WithoutCollapseDataOnlyPrecomputedTopologiesAreChosen)
{
    auto m = ReducedGrid(10, 10, GridPrims::Fans);
    for (int n : {70, 40}) {
        LODState maker;
        maker.SetModel(m.get());
        maker.SwitchToLOD(n);
        m->AddLODTopo(new Topology(*maker.GetCurTopo()));
    }
    // Only the collapse arrays go; the two stored topologies stay with the model and are what the
    // cases choose from.
    m->FreeSmoothLOD();
    LODState state;
    ASSERT_TRUE(state.SetModel(m.get()));
    const struct {
        int asked;
        int drawn;
        int index;
    } cases[] = {{90, 100, -1}, {70, 70, 0}, {50, 70, 0}, {30, 40, 1}, {2, 40, 1}, {100, 100, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(state.SwitchToLOD(c.asked), c.drawn) << c.asked;
        EXPECT_EQ(state.GetCurLOD(), c.index) << c.asked;
        EXPECT_FALSE(state.OwnsTopology());
    }
    EXPECT_TRUE(state.GetCollapseMap().empty());
}

// Following targets around a ring such as 3 to 7 to 3 would never end, and a target of 100 or more
// would read past the arrays. The data has to be refused as a whole, whether it is found at
// binding or only at the first switch, and the base topology is drawn instead.
TEST(LODState, HostileCollapseTargetsAreRefusedWithoutLooping)
{
    const struct {
        const char* name;
        // In the third case vertex 1 is not part of the ring 2, 3, 4 but leads into it, so a check
        // that only looks for a way back to the start would not end. 100 is the first number past
        // the last vertex, 99.
        std::vector<std::pair<int, unsigned short>> targets; // vertex, target
    } cases[] = {
        {"two-cycle", {{3, 7}, {7, 3}}},
        {"self", {{5, 5}}},
        {"chain into a cycle", {{1, 2}, {2, 3}, {3, 4}, {4, 2}}},
        {"beyond the vertex count", {{9, 100}}},
        {"far beyond", {{0, 60000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = ReducedGrid(10, 10, GridPrims::Triangles);
        for (const auto& [v, t] : c.targets) {
            m->GetLODTargets()[v] = t;
            // Put the broken vertices first in the order.
            std::swap(
                m->GetLODOrder()[std::find(m->GetLODOrder(), m->GetLODOrder() + 100, v) - m->GetLODOrder()],
                m->GetLODOrder()[0]);
        }
        EXPECT_FALSE(CollapseTargetsAreSound(m->GetLODTargets(), 100));
        // Has to exist before the state is bound, since the message is written during SetModel.
        texturetest::LogCapture log;
        LODState state;
        EXPECT_FALSE(state.SetModel(m.get()));
        EXPECT_TRUE(state.CollapseDataRefused());
        EXPECT_NE(log.Text().find("out of range or form a cycle"), std::string::npos) << log.Text();
        // The request is not an error: it returns the full count, as if the model had no
        // collapses.
        EXPECT_EQ(state.SwitchToLOD(50), 100);
        EXPECT_EQ(state.GetCurTopo(), m->GetBaseTopo());
        EXPECT_TRUE(state.GetCollapseMap().empty());

        // The same data given after binding is refused on first use.
        auto late = ReducedGrid(10, 10, GridPrims::Triangles);
        // The targets are saved before FreeSmoothLOD removes them. The state is then bound to a
        // model without collapse data, so binding finds nothing to refuse and the check has to
        // happen at the switch.
        Indices targets = TargetsOf(*late);
        late->FreeSmoothLOD();
        LODState bound;
        ASSERT_TRUE(bound.SetModel(late.get()));
        late->AllocSmoothLOD();
        for (const auto& [v, t] : c.targets)
            targets[static_cast<size_t>(v)] = t;
        std::copy(targets.begin(), targets.end(), late->GetLODTargets());
        // The order comes from the model broken above, so both halves of this test use the same
        // data.
        const Indices order = OrderOf(*m);
        std::copy(order.begin(), order.end(), late->GetLODOrder());
        EXPECT_EQ(bound.SwitchToLOD(50), 100);
        EXPECT_TRUE(bound.CollapseDataRefused());

        // The binding of a draw reads none of it, and the first collapse
        // asked for still refuses it.
        LODState drawn;
        // This binding puts off the check of the collapse data, which is why nothing is refused
        // until a switch asks for collapses.
        drawn.BindForTopologies(m.get());
        EXPECT_FALSE(drawn.CollapseDataRefused());
        EXPECT_EQ(drawn.GetCurTopo(), m->GetBaseTopo());
        EXPECT_EQ(drawn.SwitchToLOD(50), 100);
        EXPECT_TRUE(drawn.CollapseDataRefused());
        EXPECT_TRUE(drawn.GetCollapseMap().empty());
    }
}

// An entry that names no vertex collapses nothing but still counts as a step, so the requested
// number is returned unchanged. At 50 both damaged entries, 3 and 10, are among the 50 applied; at
// 90 and 95 only entry 3 is.
TEST(LODState, CollapseOrderEntriesOutOfRangeAreSkipped)
{
    auto m = ReducedGrid(10, 10, GridPrims::Strips);
    unsigned short* order = m->GetLODOrder();
    order[3] = kNone;
    order[10] = 5000;
    LODState state;
    ASSERT_TRUE(state.SetModel(m.get()));
    for (int n : {90, 50, 4, 95}) {
        EXPECT_EQ(state.SwitchToLOD(n), n);
        for (int p = 0; p < state.GetCurTopo()->NumPrims(); ++p) {
            const PrimitiveVexo* prim = state.GetCurTopo()->GetPrim(p);
            // The loop looks at all primitive types, so a stray 5000 or 65535 would be noticed
            // wherever it was written.
            for (int i = 0; i < prim->NumVerts(); ++i)
                EXPECT_LT(prim->GetVert(i), 100);
        }
    }
}

// The targets are damaged in the saved bytes and not in the model, so that the reader itself has
// to find the ring 4 to 9 to 4.
TEST(LODState, ModelFileWithCyclicTargetsIsRefusedAtLoad)
{
    auto m = ReducedGrid(6, 6, GridPrims::Strips);
    // A sound record, then its collapse targets broken in the bytes: chunk
    // 40 holds 36 little-endian 16-bit targets.
    modeltest::Bytes bytes = modeltest::RecordOf(*m);
    ASSERT_FALSE(bytes.empty());
    const Indices targets = TargetsOf(*m);
    size_t at = 0;
    // Looks for the byte 40, then 72 as a four-byte length (36 targets of two bytes), then the
    // first target. Comparing that target as well keeps a chance match of the header from being
    // taken for the chunk. The data starts five bytes after the match.
    for (size_t i = 4; i + 6 < bytes.size() && at == 0; ++i)
        if (bytes[i] == 40 && bytes[i + 1] == 72 && bytes[i + 2] == 0 && bytes[i + 3] == 0 &&
            bytes[i + 4] == 0 && bytes[i + 5] == (targets[0] & 0xFF) && bytes[i + 6] == (targets[0] >> 8))
            at = i + 5;
    ASSERT_NE(at, 0u);
    // The target of vertex v lies 2 * v bytes into the data: offset 8 for vertex 4 and 18 for
    // vertex 9, low byte first.
    bytes[at + 8] = 9; // vertex 4 into 9
    bytes[at + 9] = 0;
    bytes[at + 18] = 4; // vertex 9 into 4
    bytes[at + 19] = 0;
    texturetest::LogCapture log;
    EXPECT_EQ(modeltest::ReadModel(bytes), nullptr);
}

// Triangles that name a vertex twice are dropped and a strip is cut there. The strip 1 2 3 6 4 5
// with 6 into 3 reads 1 2 3 3 4 5: the first triangle (1,2,3) and the fourth (3,4,5) remain. In a
// strip the odd places turn the other way, so the second piece, starting at the fourth triangle,
// has to swap its front face to keep facing the same side.
TEST(LODState, CollapsedPrimitivesAreRebuiltWithTheirWinding)
{
    // Vertex 6 collapses into `into`; vertices 0 to 5 stay.
    const struct {
        const char* name;
        unsigned short into;
        PrimTypeID type;
        // A fan or list keeps this value, while a piece of a strip keeps or swaps it depending on
        // whether it starts at an even or odd triangle.
        FrontFaceID front;
        Indices source;
        // The front face is given as a number, 0 for counter-clockwise and 1 for clockwise. In the
        // strip folding back, 1 2 3 2 4 5, only the second triangle is lost, so the next piece
        // starts at the third, an even place, and keeps 0. The fan 0 1 2 3 3 4 loses (0,3,3) and
        // continues as a new fan around the same hub. Lines have no faces to lose and stay as they
        // are, even though they name vertex 6.
        std::vector<std::pair<PrimTypeID, std::pair<int, Indices>>> expected; // type, front, indices
    } cases[] = {
        {"strip",
         3,
         PRIM_TRI_STRIP,
         FRONT_CCW,
         {1, 2, 3, 6, 4, 5},
         {{PRIM_TRI_STRIP, {0, {1, 2, 3}}}, {PRIM_TRI_STRIP, {1, {3, 4, 5}}}}},
        {"clockwise strip",
         3,
         PRIM_TRI_STRIP,
         FRONT_CW,
         {1, 2, 3, 6, 4, 5},
         {{PRIM_TRI_STRIP, {1, {1, 2, 3}}}, {PRIM_TRI_STRIP, {0, {3, 4, 5}}}}},
        {"strip folding back",
         2,
         PRIM_TRI_STRIP,
         FRONT_CCW,
         {1, 2, 3, 6, 4, 5},
         {{PRIM_TRI_STRIP, {0, {1, 2, 3}}}, {PRIM_TRI_STRIP, {0, {3, 2, 4, 5}}}}},
        {"triangles",
         3,
         PRIM_TRIANGLES,
         FRONT_CCW,
         {0, 1, 2, 3, 6, 5, 2, 4, 5},
         {{PRIM_TRIANGLES, {0, {0, 1, 2, 2, 4, 5}}}}},
        {"fan",
         3,
         PRIM_TRI_FAN,
         FRONT_CCW,
         {0, 1, 2, 6, 3, 4},
         {{PRIM_TRI_FAN, {0, {0, 1, 2, 3}}}, {PRIM_TRI_FAN, {0, {0, 3, 4}}}}},
        {"fan around the collapsed hub",
         3,
         PRIM_TRI_FAN,
         FRONT_CW,
         {6, 1, 2, 3, 4},
         {{PRIM_TRI_FAN, {1, {3, 1, 2}}}}},
        {"lines", 3, PRIM_LINES, FRONT_CCW, {6, 1}, {{PRIM_LINES, {0, {6, 1}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point3Vexo> points;
        for (int i = 0; i < 7; ++i)
            points.emplace_back(static_cast<float>(i), static_cast<float>(i * i % 5), 0.0f);
        // The last argument of Prim is the sub-material. It is not 0, so a rebuilt piece that
        // forgot to copy it would be noticed.
        auto m = MakeModel(points, MakeTopology({Prim(c.type, c.source, c.front, 3)}, 7));
        m->AllocSmoothLOD();
        m->GetLODTargets()[6] = c.into;
        // The order runs 6, 5, and so on to 0, which makes the collapse under test the first and,
        // for six of seven vertices, the only one.
        for (int i = 0; i < 7; ++i)
            m->GetLODOrder()[i] = static_cast<unsigned short>(6 - i);
        LODState state;
        ASSERT_TRUE(state.SetModel(m.get()));
        EXPECT_EQ(state.SwitchToLOD(6), 6);
        const Topology* t = state.GetCurTopo();
        ASSERT_EQ(t->NumPrims(), static_cast<int>(c.expected.size()));
        for (int p = 0; p < t->NumPrims(); ++p) {
            const PrimitiveVexo* prim = t->GetPrim(p);
            EXPECT_EQ(prim->primType, c.expected[static_cast<size_t>(p)].first) << p;
            EXPECT_EQ(prim->frontFace, c.expected[static_cast<size_t>(p)].second.first) << p;
            EXPECT_EQ(Indices(prim->GetVerts(), prim->GetVerts() + prim->NumVerts()),
                      c.expected[static_cast<size_t>(p)].second.second)
                << p;
            EXPECT_EQ(prim->subMtlID, 3);
        }
        const Indices rep = Survivors(TargetsOf(*m), OrderOf(*m), 1);
        // Compares the triangles as well, independently of how the pieces were cut.
        EXPECT_EQ(Triangles(*t), CollapsedTriangles(*m->GetBaseTopo(), rep));
    }
}

// Nine primitives stand against two faces, so room for rebuilt primitives reckoned from the faces
// alone would be too small. The strip loses its second triangle when 3 goes into 2, and the points
// and lines have to come through untouched and in order.
TEST(LODState, PrimitivesOfOtherTypesOutnumberingTheFacesAreAllKept)
{
    // Two faces and eight primitives without faces.
    std::vector<PrimitiveVexo*> prims{Prim(PRIM_TRI_STRIP, {0, 1, 2, 3})};
    for (unsigned short i = 0; i < 8; ++i)
        prims.push_back(Prim(i % 2 ? PRIM_POINTS : PRIM_LINE_STRIP, {i, static_cast<unsigned short>(i + 1)}));
    std::vector<Point3Vexo> points;
    for (int i = 0; i < 9; ++i)
        points.emplace_back(static_cast<float>(i % 3), static_cast<float>(i / 3), 0.0f);
    auto m = MakeModel(points, MakeTopology(prims, 9));
    ASSERT_EQ(m->MaxFaces(), 2);
    m->AllocSmoothLOD();
    m->GetLODTargets()[3] = 2;
    // The order starts at 3 and wraps around (3 to 8, then 0 to 2), so the first collapse is the
    // one given a target above.
    for (int i = 0; i < 9; ++i)
        m->GetLODOrder()[i] = static_cast<unsigned short>((i + 3) % 9);
    LODState state;
    ASSERT_TRUE(state.SetModel(m.get()));
    EXPECT_EQ(state.SwitchToLOD(8), 8);
    const Topology* t = state.GetCurTopo();
    ASSERT_EQ(t->NumPrims(), 9);
    EXPECT_EQ(IndicesOf(*t->GetPrim(0)), (Indices{0, 1, 2}));
    // The line from 2 to 3 and the points 3 and 4 still name the collapsed vertex: only primitives
    // with faces are rewritten.
    for (int p = 1; p < 9; ++p)
        EXPECT_EQ(*t->GetPrim(p), *m->GetBaseTopo()->GetPrim(p)) << p;
}

// Render has to take its primitives from the state and not from the model, one draw for each
// primitive and in the same order.
TEST(LODState, ModelRenderDrawsTheStatesTopology)
{
    auto m = ReducedGrid(5, 5, GridPrims::Strips);
    LODState state;
    state.SetModel(m.get());
    state.SwitchToLOD(12);
    modeltest::ModelRenderer rs;
    m->Render(nullptr, &state, nullptr, nullptr, nullptr);
    ASSERT_EQ(rs.draws.size(), static_cast<size_t>(state.GetCurTopo()->NumPrims()));
    for (size_t i = 0; i < rs.draws.size(); ++i) {
        const PrimitiveVexo* p = state.GetCurTopo()->GetPrim(static_cast<int>(i));
        EXPECT_EQ(rs.draws[i].indices, Indices(p->GetVerts(), p->GetVerts() + p->NumVerts()));
    }
    // Rebinding frees the built topology and draws the base one again.
    state.SetModel(m.get());
    EXPECT_EQ(state.GetCurTopo(), m->GetBaseTopo());
    EXPECT_EQ(state.NumCollapses(), 0);
}

// ---------------------------------------------------------------------------
// vexo-lod

std::filesystem::path ToolPath()
{
    // readlink writes no end mark, so the buffer starts zeroed and one byte is kept back to end
    // the string.
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    const std::filesystem::path bin = std::filesystem::path(self).parent_path();
    // Tries the directory of the test program first, then tools/vexo-lod beside that directory. If
    // neither holds the tool, the empty path returned makes the tests skip themselves.
    for (const auto& candidate : {bin / "vexo-lod", bin.parent_path() / "tools" / "vexo-lod" / "vexo-lod"})
        if (std::filesystem::exists(candidate))
            return candidate;
    return {};
}

// Runs the tool through the shell and returns its exit code. -1 means that it could not be started
// or did not exit by itself, which none of the expected codes 0, 1 and 2 can be mistaken for.
int RunTool(const std::string& args, std::string& output)
{
    // Error messages are sent into the same pipe, so the tests can look for them in output too.
    const std::string command = ToolPath().string() + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    output.clear();
    char buffer[256];
    // fgets returns null at the end of the output; the limit on reads ends the loop even if the
    // tool does not stop printing.
    for (int reads = 0; reads < 1000 && std::fgets(buffer, sizeof buffer, pipe); ++reads)
        output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file gets its collapses from the tool, and the expected ones are computed here from the
// model in memory. Texture name, topology and vertices are compared to show that reading and
// writing the file lost nothing else.
TEST(VexoLod, AddsLevelsToAModelFileAndKeepsTheRest)
{
    if (ToolPath().empty())
        GTEST_SKIP() << "vexo-lod not built";
    texturetest::TempDir dir;
    // A model written by the engine, with more than geometry in it.
    auto m = GridModel(8, 8, GridPrims::Mixed);
    m->SetTexFileName("Hull.tga");
    m->SetFileName(dir.File("grid.mdl").c_str());
    ASSERT_TRUE(m->Save());

    std::string output;
    ASSERT_EQ(RunTool(dir.File("grid.mdl") + " " + dir.File("out.mdl"), output), 0) << output;
    EXPECT_NE(output.find("64 vertices"), std::string::npos) << output;

    Model read(dir.File("out.mdl").c_str());
    ASSERT_TRUE(read.Load());
    ASSERT_TRUE(read.HasSmoothLOD());
    CalcLODModel calc(m.get());
    calc.InitLOD(false);
    EXPECT_EQ(TargetsOf(read), calc.GetCollapseTargets());
    EXPECT_EQ(OrderOf(read), calc.GetCollapseOrder());
    EXPECT_EQ(read.GetTexFileName(), Str("Hull.tga"));
    EXPECT_EQ(*read.GetBaseTopo(), *m->GetBaseTopo());
    EXPECT_EQ(read.GetVerts(), m->GetVerts());

    LODState state;
    // A file is of use only if a state accepts it, so the loaded model is also taken through a few
    // levels, including both limits.
    ASSERT_TRUE(state.SetModel(&read));
    for (int n : {64, 40, 10, 4})
        EXPECT_EQ(state.SwitchToLOD(n), n);

    // In place, without a second name.
    ASSERT_EQ(RunTool(dir.File("grid.mdl"), output), 0) << output;
    Model inPlace(dir.File("grid.mdl").c_str());
    ASSERT_TRUE(inPlace.Load());
    EXPECT_EQ(TargetsOf(inPlace), calc.GetCollapseTargets());
}

// The stored levels are checked against topologies built afresh from the collapses in the same
// file. The faceted ball is the hardest case, since its corners have several copies that must
// leave together.
TEST(VexoLod, StoresReducedTopologiesThatReadBackAsTheStateDrawsThem)
{
    if (ToolPath().empty())
        GTEST_SKIP() << "vexo-lod not built";
    texturetest::TempDir dir;
    auto ball = BallModel(BallVertices::Faceted);
    // Taken out before saving, so that the collapses in the file can only come from the tool.
    ball->FreeSmoothLOD();
    ball->SetFileName(dir.File("ball.mdl").c_str());
    ASSERT_TRUE(ball->Save());

    std::string output;
    ASSERT_EQ(RunTool("--levels 4 " + dir.File("ball.mdl"), output), 0) << output;
    Model read(dir.File("ball.mdl").c_str());
    ASSERT_TRUE(read.Load());
    ASSERT_EQ(read.NumLODTopos(), 4);
    // Each stored level is what a state draws for its count, at about 80,
    // 60, 40 and 20 % of the vertices, and has no hole.
    Model fresh(dir.File("ball.mdl").c_str());
    ASSERT_TRUE(fresh.Load());
    // With the stored levels still in place the state would simply hand them back, and the
    // comparison below would check them against themselves.
    while (fresh.NumLODTopos() > 0)
        fresh.RemoveLODTopo(fresh.GetLODTopo(0));
    LODState state;
    ASSERT_TRUE(state.SetModel(&fresh));
    const int count = read.NumVerts();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Topology& level = *read.GetLODTopo(i);
        // For the 384 vertices of the faceted ball this gives 307, 230, 153 and 76.
        const int wanted = count * (4 - i) / 5;
        EXPECT_LE(level.NumUsedVerts(), wanted);
        EXPECT_GT(level.NumUsedVerts(), wanted - 6); // a corner leaves with its copies (up to six)
        // A count that was stored has to be reachable by collapses as well, so the state gives it
        // back unchanged.
        EXPECT_EQ(state.SwitchToLOD(level.NumUsedVerts()), level.NumUsedVerts());
        EXPECT_EQ(Triangles(level), Triangles(*state.GetCurTopo()));
        EXPECT_FALSE(Triangles(level).empty());
        EXPECT_EQ(OpenEdges(Triangles(level), read), 0);
        EXPECT_EQ(output.find("level " + std::to_string(i + 1) + ": " + std::to_string(level.NumUsedVerts()) +
                              " vertices"),
                  output.find("level " + std::to_string(i + 1) + ":"))
            << output;
    }

    // Run again with fewer levels: the old ones are replaced, not added to.
    ASSERT_EQ(RunTool("--levels 2 " + dir.File("ball.mdl"), output), 0) << output;
    Model again(dir.File("ball.mdl").c_str());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.NumLODTopos(), 2);
}

// The exit code tells the kinds of failure apart: 2 for a wrong command line, 1 for a file that
// cannot be read or reduced, and 0 when help was asked for.
TEST(VexoLod, BadInputIsReportedAndLeavesFilesAlone)
{
    if (ToolPath().empty())
        GTEST_SKIP() << "vexo-lod not built";
    texturetest::TempDir dir;
    std::string output;
    EXPECT_EQ(RunTool("", output), 2);
    EXPECT_NE(output.find("Usage: vexo-lod [--levels N] MODEL [OUT]"), std::string::npos) << output;
    EXPECT_EQ(RunTool("--help", output), 0);
    EXPECT_NE(output.find("--levels N"), std::string::npos) << output;
    // The options lack a number, are below zero, above the limit or end in a letter. The file does
    // not exist either, so code 2 instead of 1 shows that the command line is judged before the
    // file is opened.
    for (const char* levels : {"--levels", "--levels -1", "--levels 17", "--levels 2x"})
        EXPECT_EQ(RunTool(std::string(levels) + " " + dir.File("missing.mdl"), output), 2) << levels;
    EXPECT_EQ(RunTool(dir.File("missing.mdl"), output), 1);
    EXPECT_NE(output.find("could not read"), std::string::npos) << output;

    // A damaged model file stays as it was.
    Model cube;
    cube.MakeCube();
    modeltest::Bytes bytes = modeltest::RecordOf(cube);
    // Half a record starts like a model file but ends too early, so reading fails after it has
    // begun.
    bytes.resize(bytes.size() / 2);
    dir.Write("cut.mdl", bytes);
    EXPECT_EQ(RunTool(dir.File("cut.mdl"), output), 1);
    // Without a second name the tool would write to this very file, so the size shows that it gave
    // up before writing.
    EXPECT_EQ(std::filesystem::file_size(dir.File("cut.mdl")), bytes.size());

    // A model of lines only has nothing to reduce.
    Model lines(dir.File("lines.mdl").c_str());
    // The file itself is valid and can be read, so here the failure comes from the lack of faces
    // and not from reading.
    lines.MakeLines();
    ASSERT_TRUE(lines.Save());
    EXPECT_EQ(RunTool(dir.File("lines.mdl"), output), 1);
    EXPECT_NE(output.find("no triangles"), std::string::npos) << output;
}

} // namespace
