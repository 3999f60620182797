/*
 * Tests the sector grid that divides the world into cells and lists in each cell the colliders
 * reaching into it. A test first builds a grid, then enters objects; from then on moves, flags,
 * models and deletions must keep the cells up to date. On top of that stand the queries: segments,
 * sweeps, nearby objects and the selection cone. Two independent answers serve as a check, cell
 * contents recomputed from the colliders and a search over all objects without the grid. Most
 * tests use the same 5 x 4 x 3 grid of cells 64 wide, so the coordinates in them refer to its
 * borders.
 */
#include "WorldTestHelpers.h"

#include <Utils/RandomVexo.h>

#include <cmath>
#include <limits>

namespace {

// NaN compares false with everything, so a range check such as "size <= 0" lets it pass. It is
// therefore tried as a grid size, a point and a radius.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST_F(WorldTest, Sectors_5x4x3GridCoversTheBoxWithTheOddCellOnThePositiveSide)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    EXPECT_EQ(world->sectorCount, 60);
    EXPECT_EQ(world->sectorsPerLayer, 20);
    // Half the cells, rounded down, lie on the negative side: for 5 that is 2 * 64 = 128 below
    // zero and 3 * 64 = 192 above, for 3 it is 64 and 128. The even 4 splits into 128 on both
    // sides.
    EXPECT_EQ(world->worldBox.min, Point3Vexo(-128, -128, -64));
    EXPECT_EQ(world->worldBox.max, Point3Vexo(192, 128, 128));
    // Cells are numbered 0..59; any other number has no cell.
    EXPECT_EQ(world->GetSector(0), &world->sectors.front());
    EXPECT_EQ(world->GetSector(59), &world->sectors.back());
    EXPECT_EQ(world->GetSector(60), nullptr);
    EXPECT_EQ(world->GetSector(-1), nullptr);
}

// The world reaches its table `w` through the reference it was made with:
// locked or not (unlocked references are negative numbers, like the two
// "no reference" values), and however many references came before. Without
// a table there is nothing to read and no grid.
TEST_F(WorldTest, Sectors_TheGridIsReadFromWThroughAnyReference)
{
    Run("w2 = {xSectors = 3, ySectors = 2, zSectors = 1, sectorSize = 10}");
    // LuaRef leaves the value on the stack, so three references are taken from one push, followed
    // by one pop.
    lua_getglobal(L, "w2");
    const int first = LuaRef(L, -1, false);
    const int second = LuaRef(L, -1, false);
    const int locked = LuaRef(L, -1, true);
    lua_pop(L, 1);
    // Makes sure the second unlocked reference really lies below both "no reference" constants.
    // Otherwise the cases would not show that a negative number can be a valid reference.
    ASSERT_LT(second, LUA_NOREF);
    const struct {
        const char* what;
        int ref;
        bool hasTable;
    } cases[] = {
        {"first unlocked", first, true},    {"second unlocked", second, true}, {"locked", locked, true},
        {"no reference", LUA_NOREF, false}, {"nil", LUA_REFNIL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World other(c.ref);
        // The game is pointed at the temporary world while that world reads its table, and back
        // again before `other` is destroyed at the end of the turn.
        game->world = &other;
        // Pushes one value even when there is no table, so the comparison and the pop of two are
        // the same for all cases.
        other.GetObjLua();
        lua_getglobal(L, "w2");
        EXPECT_EQ(lua_rawequal(L, -1, -2) == 1, c.hasTable);
        lua_pop(L, 2);
        EXPECT_EQ(other.InitSectors(), c.hasTable);
        // 3 * 2 * 1 cells from w2. A world without a table must end with none, not with a default
        // grid.
        EXPECT_EQ(other.sectorCount, c.hasTable ? 6 : 0);
        game->world = world;
    }
}

TEST_F(WorldTest, Sectors_BadGridsAreRefusedAndLeaveNoGrid)
{
    // Beside zero, negative, fractional and non-finite values there are three overflows: a million
    // cells each way, 65536 * 65536 = 2^32, which wraps to 0 in 32 bits, and a width of 4 * 1e38,
    // which is more than a float can hold.
    struct Case {
        double nx, ny, nz, size;
    } cases[] = {
        {0, 4, 3, 64},       {5, -1, 3, 64},       {5, 4, 0.5, 64}, {5, 4, 3, 0},
        {5, 4, 3, -64},      {5, 4, 3, kNaN},      {5, 4, 3, kInf}, {kNaN, 4, 3, 64},
        {1e6, 1e6, 1e6, 64}, {65536, 65536, 1, 1}, {4, 4, 4, 1e38},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(InitGrid(c.nx, c.ny, c.nz, c.size))
            << c.nx << " " << c.ny << " " << c.nz << " " << c.size;
        // A refusal has to be complete: no half-built grid may remain for later queries to walk
        // through.
        EXPECT_FALSE(world->HasSectors());
        EXPECT_EQ(world->NumColliders(), 0);
    }
}

TEST_F(WorldTest, Sectors_PointsOnBoundariesGoUpAndPointsOutsideToTheBorder)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    // A cell owns its lower border: x -64 gives (-64 + 128) / 64 = 1, while -64.01 still gives 0.
    // At the upper end 192 would give 5 and is held at 4, the last cell. Infinities go to the
    // border on their side, and NaN goes to cell 0.
    struct Case {
        Point3Vexo p;
        int x, y, z;
    } cases[] = {
        {{-128, -128, -64}, 0, 0, 0}, {{-64, -64, 0}, 1, 1, 1},        {{-64.01f, -0.01f, 63.99f}, 0, 1, 1},
        {{192, 128, 128}, 4, 3, 2},   {{1e30f, -1e30f, 500}, 4, 0, 2}, {{kNaN, kInf, -kInf}, 0, 3, 0},
    };
    for (const Case& c : cases) {
        int x, y, z;
        world->CalcSectors(c.p, x, y, z);
        EXPECT_EQ(x, c.x) << c.p.x;
        EXPECT_EQ(y, c.y) << c.p.y;
        EXPECT_EQ(z, c.z) << c.p.z;
    }
}

TEST_F(WorldTest, Sectors_CollidersFollowMovesAndFlags)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    // Spans cells x 1..2 at y 1, z 1.
    GameObject* box = MakeBox("box", Point3Vexo(0, -32, 32), Point3Vexo(10, 10, 10), ObjType_Scenery);
    EXPECT_FALSE(world->IsInSectors(box)) << "not in the world yet";
    Enter(box);
    EXPECT_TRUE(world->IsInSectors(box));
    // NumColliders counts listings, not colliders: the box has one collider, listed in two cells.
    EXPECT_EQ(world->NumColliders(), 2);
    EXPECT_EQ(world->GetSector(world->GetSectorIndex(1, 1, 1))->colliders.size(), 1u);
    EXPECT_EQ(world->GetSector(world->GetSectorIndex(2, 1, 1))->colliders.size(), 1u);

    // The box now spans 90 to 110 on each axis. SetPos has to relist it at once, since queries
    // read the cells without looking at positions again.
    box->SetPos(100, 100, 100); // cell (3, 3, 2) only
    EXPECT_EQ(world->NumColliders(), 1);
    EXPECT_EQ(world->GetSector(world->GetSectorIndex(3, 3, 2))->colliders.size(), 1u);
    EXPECT_TRUE(world->GetSector(world->GetSectorIndex(1, 1, 1))->colliders.empty());

    // Being listed depends on the hit flag as well as on the collider type. Each is switched off
    // and on alone, and the collider must return to its cell without the object moving.
    box->ClearFlag(OBJF_COLLIDE_IS_HIT);
    EXPECT_FALSE(world->IsInSectors(box));
    EXPECT_EQ(world->NumColliders(), 0);
    box->SetFlag(OBJF_COLLIDE_IS_HIT);
    EXPECT_EQ(world->NumColliders(), 1);
    box->SetColliderType(ColliderType_None);
    EXPECT_EQ(world->NumColliders(), 0);
    box->SetColliderType(ColliderType_BoundingVolumes);
    EXPECT_EQ(world->NumColliders(), 1);

    world->DeleteObject(box);
    EXPECT_EQ(world->NumColliders(), 0);
}

// Every cell lists exactly the colliders whose boxes reach into it, once.
void ExpectCellsMatchTheColliders(const World& world, const std::vector<GameObject*>& objects, int step)
{
    // The expected contents come from CalcSectors, so this checks the listing and not the cell
    // arithmetic. `objects` must name every object the grid lists, or a correct entry counts as a
    // surplus one.
    for (int z = 0; z < world.zSectors; ++z)
        for (int y = 0; y < world.ySectors; ++y)
            for (int x = 0; x < world.xSectors; ++x) {
                std::vector<const Collider*> expected;
                for (const GameObject* obj : objects)
                    for (const Collider* c : obj->colliders) {
                        // The ranges include both ends, hence the comparisons with <=.
                        int x0, x1, y0, y1, z0, z1;
                        world.CalcSectors(c, x0, x1, y0, y1, z0, z1);
                        if (x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1)
                            expected.push_back(c);
                    }
                const auto& listed = world.GetSector(world.GetSectorIndex(x, y, z))->colliders;
                std::vector<const Collider*> got(listed.begin(), listed.end());
                // The order within a cell is of no importance, so both sides are sorted by
                // address. Duplicates stay in, which makes a collider listed twice show up as a
                // mismatch.
                std::sort(expected.begin(), expected.end());
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, expected) << "cell " << x << "," << y << "," << z << " after step " << step;
            }
}

TEST_F(WorldTest, Sectors_TurningAndDriftingObjectsKeepExactCells)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    // A long bar turning on the spot (its ends sweep through cells while its
    // middle stays), a box drifting across cell borders, a still one.
    GameObject* bar = MakeBox("bar", Point3Vexo(30, 0, 20), Point3Vexo(90, 4, 4), ObjType_Scenery);
    GameObject* drifter =
        MakeBox("drifter", Point3Vexo(-100, -90, -40), Point3Vexo(6, 6, 6), ObjType_Scenery);
    GameObject* still = MakeBox("still", Point3Vexo(60, 60, 60), Point3Vexo(8, 8, 8), ObjType_Scenery);
    bar->SetFlag(OBJF_ROTATES);
    bar->velRot = Point3Vexo(5.0f, 0.0f, 40.0f);
    drifter->SetFlag(OBJF_MOVES);
    drifter->velMove = Point3Vexo(90.0f, 70.0f, 50.0f);
    const std::vector<GameObject*> objects = {bar, drifter, still};
    for (GameObject* obj : objects)
        Enter(obj);
    // Checking after every step, and not only at the end, catches an entry that is wrong for a
    // moment and put right by a later move.
    for (int step = 0; step < 180; ++step) {
        for (GameObject* obj : objects)
            obj->MoveNoCollide(1.0f / 30.0f);
        ExpectCellsMatchTheColliders(*world, objects, step);
        // An ASSERT in a helper only leaves the helper. Without this check the loop would go on
        // and repeat the failure for each remaining step.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(WorldTest, Sectors_SegmentCases)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    // The size is a half extent: the wall fills y 18 to 22, and the ship has the same faces at x
    // 100. A ray from y -100 to 100 meets them after 118 of 200, at t = 0.59.
    GameObject* wall = MakeBox("wall", Point3Vexo(10, 20, 10), Point3Vexo(5, 2, 5), ObjType_Scenery);
    GameObject* ship =
        MakeBox("ship", Point3Vexo(100, 20, 10), Point3Vexo(5, 2, 5), ObjType_Player | ObjType_Team1);
    Enter(wall);
    Enter(ship);
    // The segment walk stops short of the last thousandth, so a face at 19.99 / 20 = 0.9995 is not
    // reported. Points outside the grid are moved to the border cells, but segments are not: one
    // that stays outside finds nothing.
    struct Case {
        const char* what;
        Point3Vexo from, to;
        unsigned mask;
        GameObject* hit;
        float t;
    } cases[] = {
        {"within one cell", {10, 2, 10}, {10, 40, 10}, ObjType_Any, wall, (18.0f - 2.0f) / 38.0f},
        {"across cells", {10, -100, 10}, {10, 100, 10}, ObjType_Any, wall, 118.0f / 200.0f},
        {"the obstacle's type is masked out", {10, -100, 10}, {10, 100, 10}, ObjType_Player, nullptr, 0},
        {"a team mask finds its team",
         {100, -100, 10},
         {100, 100, 10},
         ObjType_Player | ObjType_Team1,
         ship,
         0.59f},
        {"another team's mask does not",
         {100, -100, 10},
         {100, 100, 10},
         ObjType_Player | ObjType_Team2,
         nullptr,
         0},
        // The wall's face at y = 18 lies at 0.9995 of this segment.
        {"only in the last thousandth",
         {10, 18 - 1999 * 0.01f, 10},
         {10, 18 + 0.01f, 10},
         ObjType_Any,
         nullptr,
         0},
        {"from outside the grid", {10, -5000, 10}, {10, 5000, 10}, ObjType_Any, wall, 5018.0f / 10000.0f},
        {"outside the grid, never entering it",
         {-5000, -5000, 1000},
         {5000, 5000, 1000},
         ObjType_Any,
         nullptr,
         0},
        {"outside along a border", {-5000, 20, -500}, {5000, 20, -500}, ObjType_Any, nullptr, 0},
    };
    for (const Case& c : cases) {
        CollisionResult r;
        const bool found = world->IntersectSegment(Segment(c.from, c.to), c.mask, r);
        EXPECT_EQ(found, c.hit != nullptr) << c.what;
        // The result is only read after a hit, since a miss has no collider to ask for its object.
        if (found && c.hit) {
            EXPECT_EQ(r.collider->GetObj(), c.hit) << c.what;
            EXPECT_NEAR(r.t, c.t, 1e-3f) << c.what;
        }
    }
}

TEST_F(WorldTest, Sectors_TypeFiltersMustAcceptEachOtherToCollide)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    GameObject* wall = MakeBox("wall", Point3Vexo(0, 30, 0), Point3Vexo(20, 2, 20), ObjType_Scenery);
    Enter(wall);
    auto* sphere = new ColliderSphere(Point3Vexo(), 1.0f);
    GameObject* mover = MakeObject("mover", Point3Vexo(0, 0, 0), sphere, ObjType_Laser);
    Enter(mover);
    // Takes the collider's present place as the start and shifts it 60 ahead as the end. The
    // wall's near face is at y 28, so a sphere of radius 1 has to cross it on the way.
    auto sweep = [&] {
        Collider* now = mover->colliders[0];
        Collider* before = mover->prevColliders[0];
        before->Copy(now);
        now->Transform(HPRXForm(0, 60, 0)); // the sphere swept 60 ahead
        CollisionResult r;
        return world->FindCollision(now, before, r);
    };
    mover->TransformColliders();
    EXPECT_TRUE(sweep());
    mover->nCollisionMask = ObjType_Player; // the mover no longer accepts scenery
    // Each sweep leaves the collider 60 ahead. Transforming it from the object again brings it
    // back; otherwise the next sweep would start beyond the wall and miss whatever the masks say.
    mover->TransformColliders();
    EXPECT_FALSE(sweep());
    // The mover's mask is opened again before the wall's is narrowed, so that each side is shown
    // to be able to refuse the contact alone.
    mover->nCollisionMask = ObjType_Any;
    wall->nCollisionMask = ObjType_Player; // the wall no longer accepts lasers
    mover->TransformColliders();
    EXPECT_FALSE(sweep());
}

// Every collider of every object, without the grid: what the grid must find.
class BruteForce {
public:
    explicit BruteForce(World* w) : world(w) {}
    bool Segment_(const Segment& s, unsigned mask, CollisionResult& r) const
    {
        // There is no early return: |= evaluates its right side even when found is already true,
        // so later colliders still get the chance to put a nearer hit into r.
        bool found = false;
        for (GameObject* obj : world->allObjects)
            if (obj->GetFlag(OBJF_COLLIDE_IS_HIT) && obj->Filter(mask))
                for (Collider* c : obj->colliders)
                    found |= c->PointSweepTest(s, r);
        return found;
    }
    bool Sweep(Collider* moved, Collider* previous, CollisionResult& r) const
    {
        // The moving object is found through the collider's owner, so the owner has to be set
        // before a sweep. It is needed to leave the mover itself out and to ask both masks.
        auto* mover = static_cast<GameObject*>(moved->GetObj());
        bool found = false;
        for (GameObject* obj : world->allObjects)
            if (obj != mover && obj->GetFlag(OBJF_COLLIDE_IS_HIT) && obj->Filter(mover->nCollisionMask) &&
                mover->Filter(obj->nCollisionMask))
                for (Collider* c : obj->colliders)
                    found |= c->SweepTest(moved, previous, r);
        return found;
    }

private:
    World* world;
};

TEST_F(WorldTest, Sectors_RandomQueriesAgreeWithBruteForce)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    // A fixed seed repeats the same numbers on each run, so a failing index can be looked at
    // again.
    RandomVexo::SRand(7);
    auto in = [](float lo, float hi) { return RandomVexo::Uniform(lo, hi); };
    const uint32_t types[] = {ObjType_Scenery, ObjType_Player | ObjType_Team1, ObjType_Player | ObjType_Team2,
                              ObjType_Powerup};
    for (int i = 0; i < 150; ++i) {
        const Point3Vexo half(in(1, 30), in(1, 30), in(1, 20));
        // Boxes inside the grid: outside it the grid deliberately sees nothing.
        const Point3Vexo pos(in(-128 + half.x, 192 - half.x), in(-128 + half.y, 128 - half.y),
                             in(-64 + half.z, 128 - half.z));
        Enter(MakeBox("box", pos, half, types[i % 4]));
    }
    const BruteForce brute(world);
    const unsigned masks[] = {ObjType_Any, ObjType_Player | ObjType_Team1, ObjType_Scenery | ObjType_Powerup};
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // The end points reach far beyond the grid, so many segments enter it from outside, leave
        // it or miss it altogether.
        const Point3Vexo from(in(-400, 400), in(-400, 400), in(-300, 300));
        const Point3Vexo to(in(-400, 400), in(-400, 400), in(-300, 300));
        // Both choices go by i % 3, so the segments with a third argument other than 0 are the
        // ones that use ObjType_Any.
        const Segment s(from, to, i % 3 == 0 ? in(0, 3) : 0.0f);
        const unsigned mask = masks[i % 3];
        CollisionResult viaGrid, viaAll;
        const bool grid = world->IntersectSegment(s, mask, viaGrid);
        const bool all = brute.Segment_(s, mask, viaAll);
        // The walk ends short of the segment's last thousandth, and a start
        // inside a box is the box's own business.
        if (all && (viaAll.t > 0.998f || viaAll.t <= 0.0f))
            continue;
        // Whether there is a hit must agree exactly; the distance below may differ by rounding.
        ASSERT_EQ(grid, all) << "segment " << i;
        if (grid) {
            ++hits;
            EXPECT_NEAR(viaGrid.t, viaAll.t, 1e-3f) << "segment " << i;
        }
    }
    // Two searches that find nothing agree as well. The lower limit makes sure that enough real
    // hits were compared.
    EXPECT_GT(hits, 40);

    auto* sphere = new ColliderSphere(Point3Vexo(), 2.0f);
    GameObject* mover = MakeObject("mover", Point3Vexo(), sphere, ObjType_Laser);
    // Without the hit flag the mover is not listed in any cell, so its colliders can be placed by
    // hand below without making the grid's entries wrong.
    mover->ClearFlag(OBJF_COLLIDE_IS_HIT);
    Enter(mover);
    mover->TransformColliders();
    int contacts = 0;
    for (int i = 0; i < 300; ++i) {
        Collider* now = mover->colliders[0];
        Collider* before = mover->prevColliders[0];
        const Point3Vexo a(in(-120, 180), in(-120, 120), in(-60, 120));
        const Point3Vexo d(in(-40, 40), in(-40, 40), in(-40, 40));
        // Transform changes a collider in place, so each turn starts from the model's own copy at
        // the origin; otherwise the offsets of earlier turns would add up. The owner is set again
        // after the copy because the sweep looks up the mover through it.
        before->Copy(mover->GetModel()->GetCollider(0));
        before->Transform(HPRXForm(a.x, a.y, a.z));
        before->SetObj(mover);
        now->Copy(mover->GetModel()->GetCollider(0));
        now->Transform(HPRXForm(a.x + d.x, a.y + d.y, a.z + d.z));
        now->SetObj(mover);
        mover->nCollisionMask = masks[i % 3];
        CollisionResult viaGrid, viaAll;
        const bool grid = world->FindCollision(now, before, viaGrid);
        const bool all = brute.Sweep(now, before, viaAll);
        ASSERT_EQ(grid, all) << "sweep " << i;
        if (grid) {
            ++contacts;
            EXPECT_FLOAT_EQ(viaGrid.t, viaAll.t) << "sweep " << i;
            // Stricter than for the segments: the grid must name the same collider, not just one
            // at a similar distance.
            EXPECT_EQ(viaGrid.collider, viaAll.collider) << "sweep " << i;
        }
    }
    EXPECT_GT(contacts, 20);
}

TEST_F(WorldTest, Sectors_NearObjectsComeFromTheObjectsCellsAndOneMoreRing)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    // The centre lies 8 from near and from teamed and 12 from far, so a radius of 10 separates
    // them by distance and the team bit in the mask separates the first two.
    GameObject* centre = MakeBox("centre", Point3Vexo(-100, -100, -40), Point3Vexo(1, 1, 1), ObjType_Scenery);
    GameObject* near = MakeBox("near", Point3Vexo(-92, -100, -40), Point3Vexo(1, 1, 1), ObjType_Powerup);
    GameObject* teamed =
        MakeBox("teamed", Point3Vexo(-100, -92, -40), Point3Vexo(1, 1, 1), ObjType_Powerup | ObjType_Team2);
    GameObject* far = MakeBox("far", Point3Vexo(-100, -100, -28), Point3Vexo(1, 1, 1), ObjType_Powerup);
    for (GameObject* o : {centre, near, teamed, far})
        Enter(o);
    std::vector<GameObject*> found;
    centre->GetNearObjects(10, found, ObjType_Powerup);
    EXPECT_EQ(found, std::vector<GameObject*>{near})
        << "a mask without teams skips teamed objects; far is 12 away";
    // The vector still holds near from the first call. The second call finds near again but must
    // add only teamed.
    centre->GetNearObjects(10, found, ObjType_Powerup | ObjType_Team2);
    EXPECT_EQ(found, (std::vector<GameObject*>{near, teamed})) << "appended once each, result not emptied";
    found.clear();
    centre->GetNearObjects(kNaN, found, ObjType_Any);
    EXPECT_TRUE(found.empty());
    // A huge radius must not overflow the cell range. It finds the other three objects; the centre
    // does not count as near itself.
    centre->GetNearObjects(1e30f, found, ObjType_Any);
    EXPECT_EQ(found.size(), 3u);

    // 8 apart across the boundary of cells x 0 and 1: the ring around the
    // object's own cells finds the other.
    GameObject* edge = MakeBox("edge", Point3Vexo(-68, 0, 20), Point3Vexo(1, 1, 1), ObjType_Scenery);
    GameObject* over = MakeBox("over", Point3Vexo(-60, 0, 20), Point3Vexo(1, 1, 1), ObjType_Powerup);
    for (GameObject* o : {edge, over})
        Enter(o);
    found.clear();
    // Cell 0 ends at x -64. The edge box stops at -67 and the other starts at -61, so they share
    // no cell although only 8 apart.
    edge->GetNearObjects(10, found, ObjType_Any);
    EXPECT_EQ(found, std::vector<GameObject*>{over});
}

TEST_F(WorldTest, Sectors_NearRayKeepsTheFirstOfEqualAnglesAndNothingBeyondTheCone)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    GameObject* self = MakeObject("self", Point3Vexo(), nullptr, ObjType_Player);
    Enter(self);
    // Two objects 5 degrees off the front, left and right; one 9 degrees off.
    const float r = 100.0f;
    // Angles are measured from the +y axis, the front of an object that is not turned, with
    // positive ones towards +x: 5 degrees at distance 100 is about (8.7, 99.6).
    auto at = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return Point3Vexo(std::sin(a) * r, std::cos(a) * r, 0);
    };
    GameObject* left = MakeBox("left", at(-5), Point3Vexo(1, 1, 1), ObjType_Powerup);
    GameObject* right = MakeBox("right", at(5), Point3Vexo(1, 1, 1), ObjType_Powerup);
    Enter(left);
    Enter(right);
    const Segment unused;
    // Left comes first both by entering and by cell, x 1 against x 2. The equally good right one
    // must not replace it, so the choice doesn't flicker between the two.
    EXPECT_EQ(world->FindNearRay(self, unused, ObjType_Any), left);
    world->DeleteObject(left);
    world->DeleteObject(right);
    // Alone in the world, so no better candidate hides it: at 9 degrees it must be refused for its
    // angle, while 5 degrees was accepted.
    GameObject* wide = MakeBox("wide", at(9), Point3Vexo(1, 1, 1), ObjType_Powerup);
    Enter(wide);
    EXPECT_EQ(world->FindNearRay(self, unused, ObjType_Any), nullptr);
}

TEST_F(WorldTest, Sectors_SelectionNeedsAClearSecondRay)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    GameObject* self = MakeObject("self", Point3Vexo(0, -100, 0), nullptr, ObjType_Player);
    Enter(self);
    // Slightly off the front, so the first ray misses and the cone finds it.
    GameObject* target = MakeBox("target", Point3Vexo(5, 100, 0), Point3Vexo(1, 1, 1), ObjType_Powerup);
    Enter(target);
    const Point3Vexo origin(0, -100, 0), front(0, 1, 0);
    EXPECT_EQ(world->FindSelection(self, origin, front), target);
    // The line from the origin to the target passes x 3.75 at y 50, within the rock's 2 to 4. The
    // straight ray along x 0 misses the rock, so it is the second ray that gets blocked.
    GameObject* rock = MakeBox("rock", Point3Vexo(3, 50, 0), Point3Vexo(1, 1, 1), ObjType_Scenery);
    Enter(rock);
    EXPECT_EQ(world->FindSelection(self, origin, front), nullptr) << "scenery blocks the view";
    world->DeleteObject(rock);
    GameObject* ahead = MakeBox("ahead", Point3Vexo(0, 0, 0), Point3Vexo(4, 4, 4), ObjType_Powerup);
    Enter(ahead);
    EXPECT_EQ(world->FindSelection(self, origin, front), ahead) << "the first ray's hit wins";
    // The point of the hit is kept as well: the near face of a box with half extent 4 at the
    // origin.
    EXPECT_NEAR(world->lastCheckPoint.y, -4.0f, 1e-3f);
}

// The grid remembers on each object where its colliders are listed: a new
// grid, a new model with other colliders, and a second world must each
// leave no entry behind and list nothing twice.
TEST_F(WorldTest, Sectors_NewGridsModelsAndWorldsLeaveNoStaleEntries)
{
    ASSERT_TRUE(InitGrid(5, 4, 3, 64));
    GameObject* box = MakeBox("box", Point3Vexo(0, -32, 32), Point3Vexo(10, 10, 10), ObjType_Scenery);
    GameObject* other = MakeBox("other", Point3Vexo(70, 70, 70), Point3Vexo(30, 30, 30), ObjType_Scenery);
    Enter(box);
    Enter(other);
    ExpectCellsMatchTheColliders(*world, {box, other}, 0);

    // Replaces the grid while objects are listed in it. The cells are half as wide, so the
    // remembered cell numbers mean other places now, and everything has to be listed afresh.
    ASSERT_TRUE(world->SetSectorGrid(8, 8, 4, 32));
    ExpectCellsMatchTheColliders(*world, {box, other}, 1);

    // Two colliders in place of one: the old one leaves, both new ones enter.
    Model two;
    // With the box at x 0 the two colliders fall into cells x 2 to 3 and 4 to 5 of the new grid.
    // They share none, so one that is left out can't be covered by the other.
    two.AddCollider(new ColliderOBB(Box3Vexo(Point3Vexo(-40, -4, -4), Point3Vexo(-30, 4, 4))));
    two.AddCollider(new ColliderOBB(Box3Vexo(Point3Vexo(30, -4, -4), Point3Vexo(40, 4, 4))));
    box->SetModel(&two);
    ASSERT_EQ(box->colliders.size(), 2u);
    ExpectCellsMatchTheColliders(*world, {box, other}, 2);
    // A move after the change of model shows that the remembered places belong to the two new
    // colliders and not to the old one.
    box->SetPos(-50, 20, 0);
    ExpectCellsMatchTheColliders(*world, {box, other}, 3);

    // A second world's grid never takes an object the first one lists.
    World second(world->luaRef);
    ASSERT_TRUE(second.SetSectorGrid(2, 2, 2, 64));
    second.AddToSectors(box);
    EXPECT_FALSE(second.IsInSectors(box));
    EXPECT_EQ(second.NumColliders(), 0);
    // Removing through the wrong world must do nothing. The object remembers its cells for the
    // first grid only, and clearing that memory here would leave entries the first world could no
    // longer find.
    second.RemoveFromSectors(box);
    EXPECT_TRUE(world->IsInSectors(box));
    ExpectCellsMatchTheColliders(*world, {box, other}, 4);

    world->DeleteObject(box);
    // The model is a local of this test, so the box lets go of it before it is destroyed on
    // return.
    box->SetModel(nullptr);
    ExpectCellsMatchTheColliders(*world, {other}, 5);
}
