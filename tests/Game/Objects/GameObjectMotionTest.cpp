#include "ObjectTestHelpers.h"

#include <cmath>

namespace {

constexpr float kDt = 0.1f;

class MoveCollideTest : public ObjectWorldTest {
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        InitGrid(4, 4, 2, 64.0f);
    }
};

// Moving a sphere of radius 1 at 100 units per second: 10 units a frame.
TEST_F(MoveCollideTest, HeadOnHitStopsSlightlyOffTheWall)
{
    GameObject* mover = MakeMover("mover", Point3Vexo(0, 0, 0), 1.0f);
    MakeWall("wall", Point3Vexo(-50, 5, -50), Point3Vexo(50, 6, 50));
    AddToWorld();
    mover->velMove = Point3Vexo(0, 100, 0);

    mover->MoveCollide(kDt);

    const Point3Vexo pos = mover->GetPos();
    // Contact with the sphere's surface at y = 4, then pushed back by a third
    // of the normal.
    EXPECT_NEAR(pos.y, 4.0f - 1.0f / 3.0f, 0.02f);
    EXPECT_NEAR(pos.x, 0.0f, 1e-4f);
    // The velocity is the displacement made, per second.
    EXPECT_NEAR(mover->velMove.y, pos.y / kDt, 0.2f);
    EXPECT_NEAR(mover->velMove.x, 0.0f, 1e-3f);
    EXPECT_TRUE(mover->GetLastHitCollider() != nullptr);
    EXPECT_TRUE(world->IsInSectors(mover));

    // Pressing on for more frames never gets through the wall.
    for (int i = 0; i < 20; ++i) {
        mover->velMove = Point3Vexo(0, 100, 0);
        mover->MoveCollide(kDt);
        EXPECT_LT(mover->GetPos().y + 1.0f, 5.0f) << "frame " << i;
    }
}

// A move inside the cells a collider already covers leaves the cells as
// they are (its place in each list too); a move into other cells files it
// there and nowhere else. With and without collision response.
TEST_F(MoveCollideTest, CollidersKeepTheirCellsUntilTheirCellsChange)
{
    // The second pass plays one cell lower on every axis, away from the
    // first pass's objects.
    for (const int shift : {0, 1}) {
        const bool collisions = shift == 0;
        SCOPED_TRACE(collisions ? "collisions on" : "collisions off");
        world->collisions = collisions;
        const float d = -64.0f * static_cast<float>(shift);
        // Both in cell (2, 2, 1) (the cell from 0 to 64 on every axis).
        GameObject* mover = MakeMover("mover", Point3Vexo(20 + d, 20 + d, 20 + d), 1.0f);
        GameObject* rock = MakeMover("rock", Point3Vexo(40 + d, 40 + d, 40 + d), 1.0f);
        AddToWorld();
        const Sector* home = world->GetSector(world->GetSectorIndex(2 - shift, 2 - shift, 1 - shift));
        const Sector* next = world->GetSector(world->GetSectorIndex(3 - shift, 2 - shift, 1 - shift));
        ASSERT_NE(home, nullptr);
        ASSERT_NE(next, nullptr);
        const std::vector<Collider*> both = {mover->colliders[0], rock->colliders[0]};
        ASSERT_EQ(home->colliders, both);

        mover->velMove = Point3Vexo(100, 0, 0); // 10 units: still inside the cell
        mover->MoveCollide(kDt);
        EXPECT_NEAR(mover->GetPos().x, 30.0f + d, 1e-3f);
        EXPECT_EQ(home->colliders, both);

        mover->velMove = Point3Vexo(400, 0, 0); // 40 more: into the next cell
        mover->MoveCollide(kDt);
        EXPECT_EQ(home->colliders, std::vector<Collider*>{rock->colliders[0]});
        EXPECT_EQ(next->colliders, std::vector<Collider*>{mover->colliders[0]});
        EXPECT_EQ(world->NumColliders(), 2 * (shift + 1));
    }
}

TEST_F(MoveCollideTest, GlancingHitSlidesAlongTheWall)
{
    GameObject* mover = MakeMover("mover", Point3Vexo(0, 0, 0), 1.0f);
    MakeWall("wall", Point3Vexo(-200, 5, -50), Point3Vexo(200, 6, 50));
    AddToWorld();
    mover->velMove = Point3Vexo(100, 100, 0);

    mover->MoveCollide(kDt);

    const Point3Vexo pos = mover->GetPos();
    EXPECT_LT(pos.y + 1.0f, 5.0f);
    EXPECT_GT(pos.y, 3.0f);
    // Nearly the whole sideways part of the move is kept.
    EXPECT_NEAR(pos.x, 10.0f, 0.1f);
    EXPECT_GT(mover->velMove.x, 90.0f);

    // Keeps sliding frame after frame.
    float lastX = pos.x;
    for (int i = 0; i < 10; ++i) {
        mover->velMove = Point3Vexo(100, 100, 0);
        mover->MoveCollide(kDt);
        EXPECT_GT(mover->GetPos().x, lastX + 5.0f) << "frame " << i;
        EXPECT_LT(mover->GetPos().y + 1.0f, 5.0f) << "frame " << i;
        lastX = mover->GetPos().x;
    }
}

TEST_F(MoveCollideTest, CornerEndsEveryFrameAndHoldsTheObjectOut)
{
    GameObject* mover = MakeMover("mover", Point3Vexo(0, 0, 0), 1.0f);
    MakeWall("north", Point3Vexo(-50, 5, -50), Point3Vexo(6, 6, 50));
    MakeWall("east", Point3Vexo(5, -50, -50), Point3Vexo(6, 6, 50));
    AddToWorld();
    for (int i = 0; i < 50; ++i) {
        mover->velMove = Point3Vexo(100, 100, 0);
        mover->MoveCollide(kDt);
        const Point3Vexo pos = mover->GetPos();
        ASSERT_LT(pos.x + 1.0f, 5.0f) << "frame " << i;
        ASSERT_LT(pos.y + 1.0f, 5.0f) << "frame " << i;
    }
}

TEST_F(MoveCollideTest, TurnIntoAWallIsUndoneAndEnds)
{
    // A long box that only turns, its tip next to a wall.
    GameObject* bar =
        MakeObject("bar", Point3Vexo(0, 0, 0),
                   new ColliderOBB(Box3Vexo(Point3Vexo(-0.5f, -0.5f, -0.5f), Point3Vexo(0.5f, 8, 0.5f))),
                   ObjType_Player);
    bar->ClearFlag(OBJF_MOVES);
    MakeWall("wall", Point3Vexo(2, -50, -50), Point3Vexo(3, 50, 50));
    AddToWorld();
    bar->velRot = Point3Vexo(0, 0, -400); // heading: turns the tip towards +x

    bar->MoveCollide(kDt);

    EXPECT_NEAR(bar->GetRot().z, 0.0f, 1e-3f);
    EXPECT_TRUE(bar->GetLastHitCollider() != nullptr);
    EXPECT_TRUE(world->IsInSectors(bar));
}

TEST_F(MoveCollideTest, ResolvesNothingForTinyMotion)
{
    GameObject* mover = MakeMover("mover", Point3Vexo(1, 2, 3), 1.0f);
    AddToWorld();
    mover->velMove = Point3Vexo(0.001f, 0.002f, 0.0f); // 0.0003 per frame
    mover->ClearFlag(OBJF_ROTATES);
    const Box3Vexo boxBefore = mover->bbox;

    mover->MoveCollide(kDt);

    EXPECT_EQ(mover->GetPos(), Point3Vexo(1, 2, 3));
    EXPECT_EQ(mover->bbox.min, boxBefore.min);
    EXPECT_EQ(mover->velMove, Point3Vexo(0.001f, 0.002f, 0.0f));
}

TEST_F(MoveCollideTest, TypeFiltersThatRefuseEachOtherNeverCollide)
{
    GameObject* mover = MakeMover("mover", Point3Vexo(0, 0, 0), 1.0f);
    GameObject* wall = MakeWall("wall", Point3Vexo(-50, 5, -50), Point3Vexo(50, 6, 50));
    AddToWorld();
    wall->nCollisionMask = ObjType_Laser; // the wall accepts only lasers
    mover->velMove = Point3Vexo(0, 100, 0);

    mover->MoveCollide(kDt);

    EXPECT_NEAR(mover->GetPos().y, 10.0f, 1e-4f);
}

TEST_F(MoveCollideTest, ZeroFrameTimeDividesByOneTick)
{
    GameObject* mover = MakeMover("mover", Point3Vexo(0, 0, 0), 1.0f);
    AddToWorld();
    mover->netTargetPos = Point3Vexo(0, 3, 0); // moves without a frame time
    mover->netPosSteps = 1;

    mover->MoveCollide(0.0f);

    EXPECT_NEAR(mover->GetPos().y, 3.0f, 1e-4f);
    EXPECT_NEAR(mover->velMove.y, 3000.0f, 0.5f); // 3 units in one tick
    EXPECT_TRUE(std::isfinite(mover->velMove.x));
}

// ---------------------------------------------------------------- Move, Rotate

struct MoveCase {
    const char* what;
    Point3Vexo vel;
    Point3Vexo accel;
    float dt;
    bool moved;
    Point3Vexo endPos;
};

class MoveTest : public ObjectWorldTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, IntegratesAndClipsIntoTheWorldBox)
{
    InitGrid(2, 2, 2, 64.0f); // box -64..64 on every axis
    const MoveCase& c = GetParam();
    GameObject* obj = MakeObject("o", Point3Vexo(0, 0, 0), nullptr, ObjType_Player);
    obj->velMove = c.vel;
    obj->accelMove = c.accel;
    EXPECT_EQ(obj->Move(c.dt), c.moved) << c.what;
    const Point3Vexo pos = obj->GetPos();
    EXPECT_NEAR(pos.x, c.endPos.x, 1e-4f) << c.what;
    EXPECT_NEAR(pos.y, c.endPos.y, 1e-4f) << c.what;
    EXPECT_NEAR(pos.z, c.endPos.z, 1e-4f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTest,
    ::testing::Values(MoveCase{"velocity", {10, 0, -5}, {}, 0.5f, true, {5, 0, -2.5f}},
                      // v = 0 + 4 * 0.5 = 2, then 2 * 0.5
                      MoveCase{"acceleration first", {}, {0, 4, 0}, 0.5f, true, {0, 1, 0}},
                      MoveCase{"below 0.001", {0.0004f, 0.0004f, 0}, {}, 1.0f, false, {}},
                      MoveCase{"clipped to the border", {1000, 0, 0}, {}, 1.0f, true, {64, 0, 0}},
                      MoveCase{"clipped below", {0, 0, -500}, {}, 1.0f, true, {0, 0, -64}}));

TEST_F(ObjectWorldTest, MoveWalksToTheNetworkTarget)
{
    GameObject* obj = MakeObject("o", Point3Vexo(0, 0, 0), nullptr, ObjType_Player);
    obj->velMove = Point3Vexo(100, 100, 100); // ignored while steps remain
    obj->netTargetPos = Point3Vexo(10, 0, 0);
    obj->netPosSteps = 2;
    obj->Move(0.1f);
    EXPECT_NEAR(obj->GetPos().x, 5.0f, 1e-4f);
    obj->Move(0.1f);
    EXPECT_NEAR(obj->GetPos().x, 10.0f, 1e-4f);
    EXPECT_EQ(obj->netPosSteps, 0);
}

TEST_F(ObjectWorldTest, RotateTurnsOnlyAPlainHeadingPitchRollTransform)
{
    GameObject* obj = MakeObject("o", Point3Vexo(), nullptr, ObjType_Player);
    obj->velRot = Point3Vexo(0, 0, 90);
    EXPECT_TRUE(obj->Rotate(0.5f));
    EXPECT_NEAR(obj->GetRot().z, 45.0f, 1e-3f);

    // A billboard derives from the heading-pitch-roll transform but places
    // itself: no turning, no rotation reported.
    GameObject* board = MakeObject("b", Point3Vexo(), nullptr, ObjType_Particle);
    ASSERT_TRUE(board->SetXForm(new BillboardXForm(nullptr, 0, 0, 0)));
    board->velRot = Point3Vexo(0, 0, 90);
    EXPECT_FALSE(board->Rotate(0.5f));
    board->SetRot(10, 20, 30);
    EXPECT_EQ(board->GetRot(), Point3Vexo());

    obj->velRot = Point3Vexo(0.0005f, 0, 0);
    EXPECT_FALSE(obj->Rotate(1.0f));
}

TEST_F(ObjectWorldTest, MoveNoCollideKeepsTheSectorsExact)
{
    InitGrid(4, 4, 4, 64.0f);
    GameObject* obj = MakeMover("o", Point3Vexo(-100, -100, -100), 1.0f);
    GameObject* probe = MakeMover("probe", Point3Vexo(100, 100, 100), 1.0f);
    AddToWorld();
    obj->velMove = Point3Vexo(200, 200, 200);
    obj->MoveNoCollide(1.0f);
    std::vector<GameObject*> near;
    probe->GetNearObjects(5.0f, near, ObjType_Any);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], obj);
}

// A still object keeps its colliders where they are, but a transform moved
// behind the object's back (a script moving its xform) still carries them
// along at the next step, and so does a turn of a moving one.
TEST_F(ObjectWorldTest, MoveNoCollideFollowsATransformMovedDirectly)
{
    InitGrid(4, 4, 4, 64.0f);
    GameObject* rock = MakeMover("rock", Point3Vexo(-100, -100, -100), 1.0f);
    GameObject* probe = MakeMover("probe", Point3Vexo(100, 100, 100), 1.0f);
    AddToWorld();
    auto nearProbe = [&] {
        std::vector<GameObject*> near;
        probe->GetNearObjects(5.0f, near, ObjType_Any);
        return near.size();
    };
    rock->MoveNoCollide(1.0f);
    EXPECT_EQ(nearProbe(), 0u);

    rock->GetXForm()->SetPos(Point3Vexo(100, 100, 100));
    rock->MoveNoCollide(1.0f);
    EXPECT_EQ(nearProbe(), 1u);

    rock->GetXForm()->SetPos(Point3Vexo(-100, -100, -100));
    rock->ClearFlag(OBJF_MOVES);
    rock->MoveNoCollide(1.0f);
    EXPECT_EQ(nearProbe(), 0u);
}

} // namespace
