/*
 * Checks the state a GameObject carries and how changes to it reach the world: starting values,
 * type and team filtering, names, flags, transforms and their ownership, spatial queries, resource
 * loading and the filling of shots from script tables. The first tests use a bare object without a
 * world. The others use the world fixture, where objects are made, filed with AddToWorld and then
 * changed, and the world's lists and sectors must follow without an extra step. The resource tests
 * turn on one shared switch, the game's preloaded flag, which decides whether an unknown name is
 * merely missing or ends the program.
 */
#include "ObjectTestHelpers.h"

#include <Vexo/VexoLua.h>

#include <unistd.h>

namespace {

TEST(GameObjectState, InitialValues)
{
    GameObject o;
    // 0x6D has bits 0, 2, 3, 5 and 6 set. The mask on the next line has its lowest 19 bits set.
    EXPECT_EQ(o.flags, 0x6D);
    EXPECT_EQ(o.nCollisionMask, 0x7FFFFu);
    EXPECT_EQ(o.health, -1);
    EXPECT_EQ(o.nAmmo, -1);
    EXPECT_EQ(o.nSubType, 1);
    EXPECT_EQ(o.iClient, -1);
    EXPECT_EQ(o.luaRef, -1);
    EXPECT_EQ(o.colliderType, 1);
    EXPECT_EQ(o.textureId, -1);
    EXPECT_EQ(o.modelId, -1);
    EXPECT_EQ(o.soundId, -1);
    for (uint16_t i : o.listIndex)
        EXPECT_EQ(i, 0xFFFF);
    EXPECT_TRUE(o.bbox.IsEmpty());
    EXPECT_EQ(o.pendingSound.id, NETMSG_SOUND);
    EXPECT_EQ(o.pendingSound.code.Get(), 0);
    EXPECT_STREQ(o.GetName(), "");
}

struct FilterCase {
    uint32_t type;
    uint32_t mask;
    bool matches;
};

TEST(GameObjectState, FilterMatchesTeamsAsTheMaskSays)
{
    // Two conditions must hold: type and mask share a bit that is not a team bit, and an object
    // with a team finds that team in the mask. Player with Team2 against Player with Team1 shares
    // the Player bit but no team, so it is refused, while a Player without a team passes.
    const FilterCase cases[] = {
        {ObjType_Player | ObjType_Team1, ObjType_Player | ObjType_Team1, true},  // the mask's team
        {ObjType_Player, ObjType_Player | ObjType_Team1, true},                  // no team at all
        {ObjType_Player | ObjType_Team2, ObjType_Player | ObjType_Team1, false}, // another team
        {ObjType_Player | ObjType_Team1, ObjType_Player, false},                 // mask without teams
        {ObjType_Player, ObjType_Player, true},
        {ObjType_Team1, ObjType_Any, false}, // team bits alone are no type
        {ObjType_Scenery, ObjType_Laser | ObjType_Missile, false},
        {0, ObjType_Any, false}, // what CheckSpace relies on
    };
    for (const FilterCase& c : cases) {
        GameObject o;
        o.nType = c.type;
        EXPECT_EQ(o.Filter(c.mask), c.matches) << std::hex << "type 0x" << c.type << " mask 0x" << c.mask;
    }
}

TEST(GameObjectState, TeamsAndTheirColours)
{
    struct {
        uint32_t type;
        // Counted from 0, so Team1 is 0, and -1 means no team, which has a colour of its own.
        int team;
        AColorVexo color;
    } cases[] = {
        {ObjType_Team1, 0, {1, 0, 0, 1}},
        {ObjType_Team2 | ObjType_Player, 1, {0, 1, 0, 1}},
        {ObjType_Team3, 2, {0.25f, 0.75f, 1, 1}},
        {ObjType_Team4, 3, {1, 1, 0, 1}},
        {ObjType_Player, -1, {1, 0.6f, 0, 1}},
        {ObjType_Team1 | ObjType_Team3, 0, {1, 0, 0, 1}}, // the lowest team bit wins
    };
    for (const auto& c : cases) {
        GameObject o;
        o.nType = c.type;
        EXPECT_EQ(o.GetTeam(), c.team) << c.type;
        AColorVexo color;
        o.GetTeamColor(color);
        EXPECT_EQ(color, c.color) << c.type;
        // 0x1FE covers bits 1 to 8, the team bits. GetTeamMask keeps all of those that are set,
        // while GetTeam picks only the lowest.
        EXPECT_EQ(o.GetTeamMask(), c.type & 0x1FEu);
    }
}

TEST(GameObjectState, NameKeepsFifteenCharacters)
{
    GameObject o;
    // The text has 20 characters and is cut after 15. A null name counts as an empty one.
    o.SetName("twenty-characters-xx");
    EXPECT_STREQ(o.GetName(), "twenty-characte");
    o.SetName(nullptr);
    EXPECT_STREQ(o.GetName(), "");
}

TEST_F(ObjectWorldTest, FlagChangesMoveTheObjectBetweenListsAndMarkIt)
{
    InitGrid(2, 2, 2, 64.0f);
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    // Cleared before the object enters the world, so that it is filed with the hidden objects to
    // begin with.
    o->ClearFlag(OBJF_VISIBLE);
    AddToWorld();
    ASSERT_TRUE(world->hiddenObjects.Contains(o));
    // The mark is cleared so that the next flag change can be seen to set it again.
    o->ClearFlag(OBJF_NET_UPDATE);
    EXPECT_FALSE(o->GetFlag(OBJF_NET_UPDATE)); // clearing the mark leaves it clear

    o->SetFlag(OBJF_VISIBLE);

    EXPECT_TRUE(o->GetFlag(OBJF_NET_UPDATE));
    EXPECT_TRUE(world->opaqueObjects.Contains(o));
    EXPECT_FALSE(world->hiddenObjects.Contains(o));

    // Not hit any more: out of the sectors; hit again: back in.
    EXPECT_TRUE(world->IsInSectors(o));
    // Sectors hold only what can be hit, so losing this flag takes the object out at once, without
    // a step of the world.
    o->ClearFlag(OBJF_COLLIDE_IS_HIT);
    EXPECT_FALSE(world->IsInSectors(o));
    o->SetFlags(kInitialObjectFlags);
    EXPECT_TRUE(world->IsInSectors(o));
    // The network mark is set on top of the flags asked for, because the call changed something.
    EXPECT_EQ(o->GetFlags(), kInitialObjectFlags | OBJF_NET_UPDATE);

    // The collider type decides about the sectors as well, separately from the flag, so each of
    // the two can remove the object and bring it back.
    o->SetColliderType(ColliderType_None);
    EXPECT_FALSE(world->IsInSectors(o));
    o->SetColliderType(ColliderType_BoundingVolumes);
    EXPECT_TRUE(world->IsInSectors(o));
}

TEST_F(ObjectWorldTest, TransformChangesKeepTheSectorsExact)
{
    InitGrid(4, 4, 4, 64.0f);
    GameObject* o = MakeMover("o", Point3Vexo(-100, -100, -100), 1.0f);
    GameObject* probe = MakeMover("probe", Point3Vexo(100, 100, 100), 1.0f);
    AddToWorld();
    std::vector<GameObject*> near;
    probe->GetNearObjects(10.0f, near, ObjType_Any);
    EXPECT_TRUE(near.empty());

    // The new place is 5 above the probe, well within the range of 10. SetPos alone must refile
    // the colliders, since no motion step runs before the next query.
    o->SetPos(100, 100, 105);

    probe->GetNearObjects(10.0f, near, ObjType_Any);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_NEAR(o->GetCenter().z, 105.0f, 1e-4f);
}

TEST_F(ObjectWorldTest, SetXFormRefusesTransformsOthersOwn)
{
    GameObject* a = MakeObject("a", Point3Vexo(), nullptr, ObjType_Player);
    GameObject* b = MakeObject("b", Point3Vexo(), nullptr, ObjType_Player);
    // A transform a script made: the first object takes it (and marks it
    // as the game's), the second may not.
    auto* x = new HPRXForm(1, 2, 3);
    // With true the transform counts as made by a script, which lets an object take it over.
    // Taking it makes it native-owned, and that is why b is refused afterwards.
    VexoLuaTrack(x, VexoLuaKind::Transform, true);
    ASSERT_TRUE(a->SetXForm(x));
    EXPECT_TRUE(VexoLuaIsNativeOwned(x));
    EXPECT_FALSE(b->SetXForm(x));
    EXPECT_NE(b->GetXForm(), x);
    EXPECT_FALSE(a->SetXForm(x)); // its own
    EXPECT_FALSE(a->SetXForm(nullptr));
    // The refused calls left the transform in place, with the position it was made with.
    EXPECT_EQ(a->GetPos(), Point3Vexo(1, 2, 3));
    // A transform the game owns (the view's camera anchor) is not a script's.
    HPRXForm anchor(0, 0, 0);
    // The anchor lives on the stack and is tracked with false, as the game's own. An object must
    // not take it, since it would then hold a transform that ends with this scope.
    VexoLuaTrack(&anchor, VexoLuaKind::Transform, false);
    EXPECT_FALSE(b->SetXForm(&anchor));
    // The tracking is dropped before the anchor goes out of scope, or its address would stay
    // registered after the transform is gone.
    VexoLuaForget(&anchor);

    // Freeing the transform forgets it: scripts can no longer name it.
    a->FreeXForm();
    EXPECT_EQ(a->GetXForm(), nullptr);
    // The freed pointer serves only as an address to look up here and is not followed.
    EXPECT_EQ(VexoLuaKindOf(x), VexoLuaKind::None);
    // Without a transform the position reads as the origin.
    EXPECT_EQ(a->GetPos(), Point3Vexo());
}

TEST_F(ObjectWorldTest, ParentDeletedFirstLeavesTheChildDetached)
{
    GameObject* ship = MakeObject("ship", Point3Vexo(10, 0, 0), nullptr, ObjType_Player);
    GameObject* trail = MakeObject("trail", Point3Vexo(0, 1, 0), nullptr, ObjType_Particle);
    AddToWorld();
    trail->SetParent(ship);
    EXPECT_EQ(trail->GetXForm()->GetParent(), ship->GetXForm());
    // The child's own position counts relative to its parent: 0 along x plus the ship's 10 gives
    // 10.
    EXPECT_NEAR(trail->GetCenter().x, 10.0f, 1e-4f);

    // The parent's transform goes first. Both links of the child, the one between transforms and
    // the one between objects, must be cleared, or they would point to freed memory.
    ship->FreeXForm();

    EXPECT_EQ(trail->GetXForm()->GetParent(), nullptr);
    EXPECT_EQ(trail->parent, nullptr);
}

TEST_F(ObjectWorldTest, QueriesAlongTheFrontDirection)
{
    InitGrid(8, 8, 2, 64.0f);
    GameObject* eye = MakeMover("eye", Point3Vexo(0, 0, 0), 1.0f);
    GameObject* wall = MakeWall("wall", Point3Vexo(-20, 30, -20), Point3Vexo(20, 31, 20));
    GameObject* aside = MakeMover("aside", Point3Vexo(50, 0, 0), 1.0f);
    AddToWorld();

    CollisionResult r;
    // An object without rotation faces along +y, so the test runs into the near face of the wall
    // at y = 30. A reach of 20 stops short of it.
    EXPECT_EQ(eye->CheckSpace(100.0f, 0.0f, r), wall);
    EXPECT_NEAR(r.point.y, 30.0f, 1e-3f);
    EXPECT_EQ(eye->CheckSpace(20.0f, 0.0f, r), nullptr);
    EXPECT_EQ(eye->nType, static_cast<uint32_t>(ObjType_Player)); // restored after the test

    // The target lies along +x while the wall stands at y = 30, so nothing is in between. A null
    // target also counts as seen.
    EXPECT_TRUE(eye->LineOfSight(aside, ObjType_Scenery));
    EXPECT_TRUE(eye->LineOfSight(nullptr, ObjType_Any));
    // Now the wall at y = 30 to 31 stands between the eye at 0 and the target at 60.
    aside->SetPos(0, 60, 0);
    EXPECT_FALSE(eye->LineOfSight(aside, ObjType_Scenery));
    EXPECT_TRUE(eye->LineOfSight(aside, ObjType_Laser)); // the wall is not of the mask

    // Straight ahead gives a cosine of 1. After the move to +x the target is at a right angle,
    // which gives 0.
    EXPECT_NEAR(eye->CosAngleTo(aside), 1.0f, 1e-5f);
    aside->SetPos(50, 0, 0);
    EXPECT_NEAR(eye->CosAngleTo(aside), 0.0f, 1e-5f);

    Segment ray(Point3Vexo(0, -10, 3), Point3Vexo(0, 10, 3));
    // The ray runs along y at height 3 and passes the eye at a distance of 3, so the square is 9.
    EXPECT_NEAR(eye->DistanceRaySquared(ray), 9.0f, 1e-3f);
    Segment behind(Point3Vexo(0, 10, 3), Point3Vexo(0, 20, 3));
    // This segment starts at y = 10 and leads away, so the point of its line nearest to the eye
    // lies before its start. The answer is then -1, which no squared distance can be.
    EXPECT_EQ(eye->DistanceRaySquared(behind), -1.0f);

    EXPECT_NEAR(eye->DistanceSquared(aside), 2500.0f, 1e-2f);
}

TEST_F(ObjectWorldTest, LastHitColliderIsForgottenWithItsObject)
{
    InitGrid(4, 4, 2, 64.0f);
    GameObject* mover = MakeMover("mover", Point3Vexo(0, 0, 0), 1.0f);
    GameObject* wall = MakeWall("wall", Point3Vexo(-50, 5, -50), Point3Vexo(50, 6, 50));
    AddToWorld();
    mover->velMove = Point3Vexo(0, 100, 0);
    // The move of 10 units reaches the wall at y = 5 and records it as the last hit.
    mover->MoveCollide(0.1f);
    ASSERT_NE(mover->GetLastHitCollider(), nullptr);
    EXPECT_EQ(mover->GetLastHitCollider(), wall->colliders[0]);

    world->DeleteObject(wall);

    // The mover kept references to the wall's collider and object. Deleting the wall has to reset
    // them, or the next use would follow a dangling pointer.
    EXPECT_EQ(mover->GetLastHitCollider(), nullptr);
    EXPECT_EQ(mover->lastHitObject, nullptr);
    EXPECT_EQ(mover->lastHitObjectIndex, -1);
}

// The preload rule: once the level's preload has run, a resource the
// libraries do not know ends the program with its own message.
class PreloadDeathTest : public ObjectWorldTest {};

TEST_F(PreloadDeathTest, UnknownResourceAfterPreloadIsFatal)
{
    // In this style GoogleTest runs the test again from the start in a new process, instead of
    // going on in a forked copy of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    game->preloaded = true;
    GameObject* o = MakeObject("o", Point3Vexo(), nullptr, ObjType_Player);
    // The fatal text goes to standard output without a window; the death
    // test reads standard error.
    auto fatal = [](auto load) {
        // Whatever is still buffered is written to the old output first. The next line then makes
        // standard output a copy of standard error, which affects only the child process that runs
        // the statement.
        fflush(stdout);
        dup2(2, 1);
        load();
    };
    EXPECT_EXIT(fatal([&] { o->LoadModel(Str("Never/Loaded.mdl")); }), ::testing::ExitedWithCode(1),
                "Model requested for loading was not pre-loaded: Never/Loaded.mdl");
    // The expected text is a pattern that may match anywhere in the output, so naming the file
    // without its extension is enough.
    EXPECT_EXIT(fatal([&] { o->LoadTexture(Str("never.tga"), 0); }), ::testing::ExitedWithCode(1),
                "Texture requested for loading was not pre-loaded: never");
    EXPECT_EXIT(fatal([&] { o->LoadSound(Str("Sounds/never.wav")); }), ::testing::ExitedWithCode(1),
                "Sound requested for loading was not pre-loaded: Sounds/never.wav");
}

TEST_F(ObjectWorldTest, BeforePreloadUnknownResourcesAreJustMissing)
{
    GameObject* o = MakeObject("o", Point3Vexo(), nullptr, ObjType_Player);
    // The preloaded flag is not set here, so an unknown name leaves the id at -1 and the pointers
    // null, and the program goes on.
    o->LoadTexture(Str("missing-texture.tga"), 0);
    EXPECT_EQ(o->textureId, -1);
    o->LoadSound(Str("Sounds/missing.wav"));
    EXPECT_EQ(o->soundId, -1);
    EXPECT_EQ(o->voice, nullptr);
    o->LoadModel(Str("Missing/Model.mdl"));
    EXPECT_EQ(o->GetModel(), nullptr);
}

} // namespace

namespace {

TEST_F(ObjectWorldTest, FillBuildsAShotFromItsScriptClass)
{
    // The lists are indexed by subtype from 1, as Lua tables are. A missile of subtype 2 therefore
    // gets mass 20 and a speed of 200.7, cut to 200.
    Run("Missile = {_xformtype = 1, masses = {10, 20, 30}, accels = {100, 200.7, 300}, collideIsHit = 0,"
        " colliderType = 2, collisionMask = 512}"
        "Laser = {_xformtype = 1, accels = {50, 60}, scale = 2, collideIsHit = 1}");
    struct {
        uint8_t netClass;
        uint8_t subType;
        int16_t mass;
        float speed;
        float scale;
        bool isHit;
    } cases[] = {
        {NetClass_Missile, 2, 20, 200.0f, 1.0f, false}, // accels truncated, no scale
        {NetClass_Laser, 1, 0, 50.0f, 2.0f, true},
        {NetClass_Repair, 1, 0, 0.0f, 1.0f, true}, // other classes: position only
    };
    for (const auto& c : cases) {
        auto* shot = new GameObject();
        // Handed to the fixture's list right away. The lookups after the loop depend on this order
        // too.
        objects.push_back(shot);
        shot->nNetClass = c.netClass;
        shot->nSubType = c.subType;
        shot->Fill(Point3Vexo(1, 2, 3), Point3Vexo(0, 0, 90));
        ASSERT_NE(shot->GetXForm(), nullptr);
        EXPECT_EQ(shot->GetXForm()->GetClassID(), ID_HPRXFORM);
        EXPECT_EQ(shot->GetPos(), Point3Vexo(1, 2, 3));
        EXPECT_EQ(shot->nMass, c.mass) << int(c.netClass);
        // Only the length is compared, since the direction of the velocity depends on the rotation
        // passed to Fill.
        EXPECT_NEAR(shot->velMove.Length(), c.speed, 1e-3f) << int(c.netClass);
        EXPECT_NEAR(shot->GetXForm()->GetScale(), c.scale, 1e-6f);
        // Zero in the script table clears the flag for the missile and 1 keeps it for the laser.
        // The repair object has no table here and keeps its starting flags.
        EXPECT_EQ(shot->GetFlag(OBJF_COLLIDE_IS_HIT), c.isHit) << int(c.netClass);
        EXPECT_NEAR(shot->GetRot().z, 90.0f, 1e-3f);
    }
    // The loop added three objects, so the third from the end is the missile, whose table is the
    // one that names a collider type and a collision mask.
    EXPECT_EQ(objects[objects.size() - 3]->colliderType, 2);
    EXPECT_EQ(objects[objects.size() - 3]->nCollisionMask, 512u);
}

} // namespace
