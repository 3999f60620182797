/*
 * Tests how a world keeps track of its objects: a list and the index each object stores for it
 * must stay in step, queued objects enter and dead ones leave at the frame boundary, and a
 * deletion clears the references others hold. The first tests drive a bare ObjectList; the later
 * ones go through the WorldTest fixture and share its world, game and Lua state. Objects are made,
 * entered, then changed, killed or deleted, with the lists compared in between. The last tests
 * turn to the lost player ship, collider statistics, screenshot numbers and loading a level file.
 */
#include "WorldTestHelpers.h"

#include <Game/Net/Network.h>
#include <Game/Core/GameEnums.h>
#include <Game/World/ObjectList.h>

#include <Game/Match/GameHooks.h>
#include <Vexo/RendSys.h>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies the pointers in index order, so that one comparison checks membership, order and length
// together.
std::vector<GameObject*> Entries(const ObjectList& list)
{
    return {list.begin(), list.end()};
}

// Every entry's stored position is its index.
void ExpectPositionsStored(const ObjectList& list)
{
    // An object stores one index per list slot, and GetIndexOffset names the slot this list writes
    // to: a list made with 2 uses listIndex[2].
    for (int i = 0; i < list.Length(); ++i)
        EXPECT_EQ(list[i]->listIndex[list.GetIndexOffset()], i) << "entry " << i;
}

} // namespace

TEST(ObjectList, InsertRemoveSwapKeepStoredPositions)
{
    GameObject a, b, c, d;
    // The list is declared after the objects, so it is destroyed before them and never outlives
    // what it points to. Its argument 2 picks the slot that the checks on listIndex[2] read.
    ObjectList list(2);
    for (GameObject* o : {&a, &b, &c, &d})
        EXPECT_TRUE(list.Insert(o));
    // A repeated insert still returns true, so the return value means "is in the list", not "was
    // added"; only the length shows that no second entry came.
    EXPECT_TRUE(list.Insert(&b)) << "already in: nothing changes";
    EXPECT_EQ(list.Length(), 4);
    EXPECT_EQ(a.listIndex[0], ObjectList::kAbsent) << "other slots untouched";

    list.Remove(uint16_t{3}); // the last: only shortens
    EXPECT_EQ(Entries(list), (std::vector<GameObject*>{&a, &b, &c}));
    EXPECT_EQ(d.listIndex[2], ObjectList::kAbsent);
    // Now a, b, c, d again, with d at index 3. Removing index 0 puts d there, so the order changes
    // to d, b, c and d's stored index has to change from 3 to 0.
    list.Insert(&d);
    list.Remove(a.listIndex[2]); // the last moves into the hole
    EXPECT_EQ(Entries(list), (std::vector<GameObject*>{&d, &b, &c}));
    ExpectPositionsStored(list);
    // Neither number is an index of a list of three, and both calls must be ignored. The first is
    // what an object outside the list has stored, so removing an absent object does no harm.
    list.Remove(ObjectList::kAbsent);
    list.Remove(uint16_t{77});
    EXPECT_EQ(list.Length(), 3);

    list.Swap(0, 2);
    EXPECT_EQ(Entries(list), (std::vector<GameObject*>{&c, &b, &d}));
    ExpectPositionsStored(list);
    // One index in range is not enough: with 9 past the end, entry 0 must stay where it is.
    list.Swap(0, 9);
    EXPECT_EQ(Entries(list), (std::vector<GameObject*>{&c, &b, &d}));

    // SetAt overwrites b's entry without telling b, so b still claims index 1 while a has none
    // stored for this slot. From here on the stored positions can't be relied on.
    list.SetAt(&a, 1); // the client's placement: stored positions untouched
    EXPECT_EQ(list[1], &a);
    EXPECT_EQ(b.listIndex[2], 1);
    // Position 40 is past the end: the list grows by a single entry, from 3 to 4, and not to 41.
    list.SetAt(&a, 40);
    EXPECT_EQ(list.Length(), 4);
}

TEST(ObjectList, SortByTextureThenModel)
{
    // Entries 1 and 4 have the same key {1, 5}, which is what makes a lost order between equals
    // visible. The texture of -1 checks that the comparison is signed and puts it first.
    struct Key {
        int texture, model;
    } keys[] = {{3, 1}, {1, 5}, {3, 0}, {-1, 2}, {1, 5}, {1, 2}};
    std::vector<std::unique_ptr<GameObject>> objs;
    ObjectList list(1);
    for (const Key& k : keys) {
        objs.push_back(std::make_unique<GameObject>());
        objs.back()->textureId = k.texture;
        objs.back()->modelId = k.model;
        list.Insert(objs.back().get());
    }
    // Mode 1 must leave the insertion order alone, so {3, 1} is still in front although it belongs
    // last.
    list.InsertionSort(1);
    EXPECT_EQ(list[0], objs[0].get()) << "only mode 2 sorts";
    list.InsertionSort(2);
    // By texture, then model: {-1, 2}, {1, 2}, {1, 5}, {1, 5}, {3, 0}, {3, 1}, which are the keys
    // 3, 5, 1, 4, 2, 0.
    const std::vector<GameObject*> expected = {objs[3].get(), objs[5].get(), objs[1].get(),
                                               objs[4].get(), objs[2].get(), objs[0].get()};
    EXPECT_EQ(Entries(list), expected) << "equal keys keep their order";
    ExpectPositionsStored(list);
}

TEST(ObjectList, The65536thObjectIsRefused)
{
    // One place more than the list can hold: the loop fills the list with 65535 objects, and the
    // last place is for the object that is refused. A refused object must not keep a stored index,
    // or it would pass for a member.
    std::vector<std::unique_ptr<GameObject>> objs(ObjectList::kCapacity + 1);
    ObjectList list(0);
    for (size_t i = 0; i < ObjectList::kCapacity; ++i) {
        objs[i] = std::make_unique<GameObject>();
        ASSERT_TRUE(list.Insert(objs[i].get()));
    }
    objs.back() = std::make_unique<GameObject>();
    EXPECT_FALSE(list.Insert(objs.back().get()));
    EXPECT_EQ(objs.back()->listIndex[0], ObjectList::kAbsent);
    EXPECT_EQ(list.Length(), 65535);
}

TEST_F(WorldTest, Lists_ObjectsEnterAtTheFrameBoundaryIntoTheListOfTheirFlags)
{
    GameObject* plain = MakeObject("plain", Point3Vexo(), nullptr, ObjType_Scenery);
    GameObject* hidden = MakeObject("hidden", Point3Vexo(), nullptr, ObjType_Scenery);
    hidden->ClearFlag(OBJF_VISIBLE);
    GameObject* glass = MakeObject("glass", Point3Vexo(), nullptr, ObjType_Scenery);
    glass->SetFlag(OBJF_TRANSPARENT);
    for (GameObject* o : {plain, hidden, glass})
        EXPECT_TRUE(world->QueueCreatedObject(o));
    EXPECT_FALSE(world->QueueCreatedObject(plain)) << "queued twice";
    EXPECT_EQ(world->NumObjs(), 0);
    // Game time counts milliseconds and creationTime seconds, so 2500 becomes 2.5. The stamp is
    // taken on entering, not on queueing, which is why the time is set between the two.
    game->gameTime = 2500;
    world->AddCreatedObjects();
    EXPECT_TRUE(world->createdObjects.empty());
    EXPECT_EQ(Entries(world->allObjects), (std::vector<GameObject*>{plain, hidden, glass}));
    EXPECT_EQ(Entries(world->opaqueObjects), std::vector<GameObject*>{plain});
    EXPECT_EQ(Entries(world->hiddenObjects), std::vector<GameObject*>{hidden});
    EXPECT_EQ(Entries(world->transparentObjects), std::vector<GameObject*>{glass});
    EXPECT_FLOAT_EQ(plain->creationTime, 2.5f);
    EXPECT_FALSE(world->QueueCreatedObject(plain)) << "already in the world";

    // Once an object is in the world, a flag change moves it to its new list at once, without
    // waiting for the frame boundary. It joins at the end, hence plain before hidden.
    hidden->SetFlag(OBJF_VISIBLE);
    EXPECT_EQ(Entries(world->opaqueObjects), (std::vector<GameObject*>{plain, hidden}));
    EXPECT_TRUE(world->hiddenObjects.Empty());
    // The glass keeps OBJF_TRANSPARENT, yet it goes to the hidden list: visibility is decided
    // before transparency.
    glass->ClearFlag(OBJF_VISIBLE);
    EXPECT_TRUE(world->transparentObjects.Empty());
    EXPECT_EQ(Entries(world->hiddenObjects), std::vector<GameObject*>{glass});
}

TEST_F(WorldTest, Lists_DyingTwiceInAFrameListsOnceAndRunsOnDestroyTwice)
{
    Run("destroyed = 0");
    GameObject* ship = MakeObject("ship", Point3Vexo(), nullptr, ObjType_Player);
    // Pushes the ship's own Lua table. The chunk returns the function, which lands above the
    // table; lua_setfield takes the function off again and lua_pop the table, so the stack ends as
    // it began.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ship->luaRef);
    luaL_dostring(L, "return function(self) destroyed = destroyed + 1; lastName = self.name end");
    lua_setfield(L, -2, "OnDestroy");
    lua_pop(L, 1);
    Enter(ship);
    world->DiesObject(ship);
    world->DiesObject(ship);
    EXPECT_EQ(world->deletedObjects.size(), 1u);
    EXPECT_EQ(GlobalNumber("destroyed"), 2);
    // Dying only queues the removal, so code that runs later in the same frame can still use the
    // ship through the world's list.
    EXPECT_EQ(world->NumObjs(), 1) << "still valid until the frame's end";
    world->RemoveDeletedObjects();
    EXPECT_EQ(world->NumObjs(), 0);
    EXPECT_TRUE(world->deletedObjects.empty());
    // Leaving the world also gives up the Lua reference and the stored index. The C++ object
    // itself is still there to be read.
    EXPECT_EQ(ship->luaRef, -1);
    EXPECT_EQ(ship->listIndex[0], ObjectList::kAbsent);
}

// A direct delete (a level being unloaded) takes the object out of the lists
// of the frame's end too: an object that died first is not removed a second
// time, even after it has entered again, and one still waiting to enter
// never does.
TEST_F(WorldTest, Lists_ADirectDeleteForgetsThePendingEntryAndExit)
{
    GameObject* wreck = MakeObject("wreck", Point3Vexo(), nullptr, ObjType_Scenery);
    GameObject* newcomer = MakeObject("newcomer", Point3Vexo(), nullptr, ObjType_Scenery);
    Enter(wreck);
    world->DiesObject(wreck);
    world->DeleteObject(wreck);
    // The newcomer is queued but has never been in allObjects, so DeleteObject has to find it in
    // createdObjects.
    world->QueueCreatedObject(newcomer);
    world->DeleteObject(newcomer);
    EXPECT_TRUE(world->deletedObjects.empty());
    EXPECT_TRUE(world->createdObjects.empty());

    Enter(wreck);
    world->RemoveDeletedObjects();
    EXPECT_EQ(Entries(world->allObjects), std::vector<GameObject*>{wreck});
}

TEST_F(WorldTest, Lists_LevelObjectsThatDieAreHiddenNotRemoved)
{
    ASSERT_TRUE(InitGrid(4, 4, 4, 64));
    GameObject* rock = MakeBox("rock", Point3Vexo(), Point3Vexo(2, 2, 2), ObjType_Scenery);
    Enter(rock);
    // The first worldObjects entries count as the level's own. With 1, the rock at index 0 is one
    // of them and the shot at index 1 is not, so the same death hides the one and removes the
    // other.
    world->worldObjects = 1;
    GameObject* shot = MakeObject("shot", Point3Vexo(), nullptr, ObjType_Laser);
    Enter(shot);
    world->DiesObject(rock);
    world->DiesObject(shot);
    world->RemoveDeletedObjects();
    // The rock has to keep its index, since the boundary between level objects and the rest is a
    // plain count from the front of the list.
    EXPECT_EQ(world->GetObj(0), rock);
    EXPECT_EQ(world->NumObjs(), 1);
    EXPECT_FALSE(rock->GetFlag(OBJF_VISIBLE));
    EXPECT_TRUE(rock->GetFlag(OBJF_NET_UPDATE));
    EXPECT_FALSE(world->IsInSectors(rock)) << "a dead rock cannot be hit";
    EXPECT_EQ(Entries(world->hiddenObjects), std::vector<GameObject*>{rock});
}

TEST_F(WorldTest, Lists_DeletingAnObjectLeavesNoPointerToIt)
{
    ASSERT_TRUE(InitGrid(4, 4, 4, 64));
    GameObject* ship = MakeObject("ship", Point3Vexo(), nullptr, ObjType_Player);
    GameObject* target = MakeBox("target", Point3Vexo(0, 50, 0), Point3Vexo(2, 2, 2), ObjType_Powerup);
    GameObject* turret = MakeObject("turret", Point3Vexo(0, 50, 5), nullptr, ObjType_Scenery);
    for (GameObject* o : {ship, target, turret})
        Enter(o);
    // From here five kinds of reference are aimed at the target: a child's parent, a lock
    // candidate, the world's selection, the game's target and a player slot. DeleteObject must
    // clear them all.
    turret->SetParent(target);
    ship->SetLockCandidate(target);
    world->selection = target;
    game->target = target;
    // SetPlayerShip is tested with a network system present. One is made here only if the global
    // is empty, so that an existing one is neither replaced nor freed.
    std::unique_ptr<Network> ownNetwork;
    if (!netSys) {
        ownNetwork = std::make_unique<Network>();
        netSys = ownNetwork.get();
    }
    world->SetPlayerShip(3, target);
    world->DeleteObject(target);
    // The parent is kept twice, on the object and on its transform, and both must let go.
    EXPECT_EQ(turret->parent, nullptr);
    EXPECT_EQ(turret->xform->GetParent(), nullptr);
    EXPECT_EQ(ship->lockCandidate, nullptr);
    EXPECT_EQ(world->selection, nullptr);
    EXPECT_EQ(game->target, nullptr);
    EXPECT_EQ(world->GetPlayerShip(3), nullptr);
    EXPECT_EQ(world->NumObjs(), 2);
    // The global is reset before ownNetwork is destroyed on return, or it would be left pointing
    // at a freed Network.
    if (ownNetwork)
        netSys = nullptr;
}

// References that moved on, referrers deleted before what they referred to,
// an object deleted while another still refers to it: each deletion clears
// what refers to the object now and leaves nothing behind that points at a
// deleted object (a sanitizer run sees any that does).
TEST_F(WorldTest, Lists_ReferencesFollowChangesAndDeletionsInAnyOrder)
{
    ASSERT_TRUE(InitGrid(4, 4, 4, 64));
    std::vector<GameObject*> rocks;
    for (int i = 0; i < 20; ++i) {
        rocks.push_back(MakeObject("rock", Point3Vexo(float(i), 0, 0), nullptr, ObjType_Scenery));
        Enter(rocks.back());
    }
    GameObject* hunter = MakeObject("hunter", Point3Vexo(), nullptr, ObjType_Player);
    GameObject* scout = MakeObject("scout", Point3Vexo(), nullptr, ObjType_Player);
    Enter(hunter);
    Enter(scout);
    // The hunter's lock runs over every rock (more than its list keeps
    // before it drops the stale ones) and rests on the last; the scout
    // locks rock 0 and sits on rock 1.
    for (GameObject* rock : rocks)
        hunter->SetLockCandidate(rock);
    scout->SetLockCandidate(rocks[0]);
    scout->SetParent(rocks[1]);

    // The hunter locked this rock first and has since moved on, so deleting it must clear the
    // scout's lock and leave the hunter's, which now rests on rock 19.
    world->DeleteObject(rocks[0]); // the scout's lock, once the hunter's
    EXPECT_EQ(scout->lockCandidate, nullptr);
    EXPECT_EQ(hunter->lockCandidate, rocks.back());
    world->DeleteObject(scout); // a referrer before what it refers to
    world->DeleteObject(rocks[1]);
    world->DeleteObject(rocks.back());
    EXPECT_EQ(hunter->lockCandidate, nullptr);
    // The hunter goes while it still has rock 5 locked. The loop then deletes rocks 2 to 18, and
    // rock 5 among them must not reach for the deleted hunter; 0, 1 and 19 are already gone.
    hunter->SetLockCandidate(rocks[5]);
    world->DeleteObject(hunter);
    for (size_t i = 2; i + 1 < rocks.size(); ++i)
        world->DeleteObject(rocks[i]);
    EXPECT_EQ(world->NumObjs(), 0);
}

TEST_F(WorldTest, Lists_ThePlayersShipGoesFromNoneToFollowedToLost)
{
    GameObject* ship = MakeObject("ship", Point3Vexo(10, 20, 30), nullptr, ObjType_Player);
    ship->SetFlag(OBJF_PLAYER);
    ship->iClient = 0;
    // Puts the ship's Lua table at w.pc[0], the index that matches iClient, so that the end of the
    // test can see the deletion clear it.
    Run("w.pc = {}");
    lua_getglobal(L, "w");
    lua_getfield(L, -1, "pc");
    lua_rawgeti(L, LUA_REGISTRYINDEX, ship->luaRef);
    lua_rawseti(L, -2, 0);
    lua_pop(L, 2);
    Enter(ship);
    world->starDust = 5;
    world->starDustDist = 10;
    // The state runs 1, 2, 3: no player yet, a ship being followed, the ship lost. A lost ship
    // does not lead back to 1, even though GetPlayer1 is null in state 3.
    EXPECT_EQ(world->GetPlayerState(), 1);
    world->SetPlayer1(ship);
    EXPECT_EQ(world->GetPlayerState(), 2);
    EXPECT_EQ(world->player1Ref, ship->luaRef);
    world->DeleteObject(ship);
    EXPECT_EQ(world->GetPlayerState(), 3);
    EXPECT_EQ(world->GetPlayer1(), nullptr);
    // The star dust stays around the place where the ship was lost.
    ASSERT_EQ(world->starDustRecords.size(), 5u);
    // The ship was lost at z 30 and the dust distance is 10, so each of the five grains must lie
    // between 20 and 40.
    for (const StarDustRecord& dust : world->starDustRecords)
        EXPECT_LE(std::fabs(dust.pos.z - 30), 10) << dust.pos.z;
    Run("pcLeft = (w.pc[0] == nil) and 1 or 0");
    EXPECT_EQ(GlobalNumber("pcLeft"), 1);
}

TEST_F(WorldTest, Lists_ColliderStatisticsAndTheScreenshotCounter)
{
    // With nothing to count, the minimum and maximum keep the extreme values that the search
    // starts from.
    world->ComputeColliderStatistics();
    EXPECT_EQ(world->collidersMin, 2147483647);
    EXPECT_EQ(world->collidersMax, -2147483647);

    ASSERT_TRUE(InitGrid(4, 4, 4, 64));
    // The grid has a cell border at x 0. This box reaches from -4 to 4 and lies in two cells, the
    // next from 26 to 34 in one: the average is 3 / 2 = 1.5, and the total counts 2 colliders, not
    // 3 listings.
    Enter(MakeBox("two cells", Point3Vexo(0, 10, 10), Point3Vexo(4, 4, 4), ObjType_Scenery));
    Enter(MakeBox("one cell", Point3Vexo(30, 10, 10), Point3Vexo(4, 4, 4), ObjType_Scenery));
    world->ComputeColliderStatistics();
    EXPECT_EQ(world->collidersMin, 1);
    EXPECT_EQ(world->collidersMax, 2);
    EXPECT_FLOAT_EQ(world->collidersAverage, 1.5f);
    EXPECT_EQ(world->collidersDuplicated, 1);
    EXPECT_EQ(world->collidersTotal, 2);

    // File names have six digits, so the counter stops at 999999: three shots starting from 999998
    // must not carry it to 1000000.
    world->screenshotCount = 999998;
    world->MakeScreenShot();
    world->MakeScreenShot();
    world->MakeScreenShot();
    EXPECT_EQ(world->screenshotCount, 999999u);
}

// A presentation that writes the shot it is asked for.
struct ShotWriter : GameHooks {
    std::vector<std::string> names;
    void ScreenShot(const char* fileName) override
    {
        names.emplace_back(fileName);
        // The file has to exist on disk, because the search for a free name goes by the files
        // there. Without it the second world would be given 000002 again.
        std::ofstream(fileName) << "BM";
    }
};

// A world's screenshots take the first free names: a second game's shots
// keep the first game's, and the numbers go on past a shot of the menu.
TEST_F(WorldTest, ScreenshotsTakeTheFirstFreeNames)
{
    // Shot names are relative to the working directory, which belongs to the whole process, so it
    // is changed for this test and put back at the end.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zendrak-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Screens");
    std::filesystem::current_path(dir);
    for (const char* earlier : {"Screens/scr000000.bmp", "Screens/scr000001.bmp", "Screens/scr000003.bmp"})
        std::ofstream(earlier) << "BM";
    // Numbers 0, 1 and 3 are taken: counting from 0 the first gap is 2, and counting from 3 it is
    // 4.
    EXPECT_EQ(RenderSystem::FreeScreenShotNumber(), 2);
    EXPECT_EQ(RenderSystem::FreeScreenShotNumber(3), 4);
    ShotWriter shots;
    game->SetHooks(&shots);
    // Takes 2, then steps over the existing 3 to 4. After the counter is set back to 0, the third
    // shot finds 0 to 4 taken and gets 5.
    world->MakeScreenShot();
    world->MakeScreenShot();
    // A second world (the next game) starts from the first free name too.
    world->screenshotCount = 0;
    world->MakeScreenShot();
    // The hooks are a local of this test, so the game must drop its pointer before they go out of
    // scope.
    game->SetHooks(nullptr);
    EXPECT_EQ(shots.names, (std::vector<std::string>{"Screens/scr000002.bmp", "Screens/scr000004.bmp",
                                                     "Screens/scr000005.bmp"}));
    EXPECT_EQ(RenderSystem::FreeScreenShotNumber(999999), 999999);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

TEST_F(WorldTest, Lists_LoadRunsTheLevelAndReadsItsSky)
{
    const std::string path = ::testing::TempDir() + "WorldLoadLevel.lua";
    std::ofstream(path) << "w.stars = 200.7\n"
                           "w.bigstars = 150\n"
                           "w.stardust = 40\n"
                           "w.bigdust = 5\n"
                           "w.stardustdist = 30\n"
                           "w.sun = {size = 8, glowsize = 20, pos = {0, 500, 10}, color = {1, 0.5, 0.25}}\n"
                           "w.skyTex = {'', '', '', '', '', ''}\n";
    // The stream that wrote the file was a temporary, closed at the end of its statement, so Load
    // finds the whole text on disk.
    EXPECT_TRUE(world->Load(path.c_str()));
    EXPECT_EQ(world->strWorldFile, Str(path.c_str()));
    // Counts are whole numbers: 200.7 is cut to 200, not rounded up to 201.
    EXPECT_EQ(world->stars, 200);
    // bigstars is a percentage of stars and ends up as a count: 150 is clamped to 100, and 100
    // percent of 200 is 200. bigdust is kept as given: 5 stays 5, where 5 percent of 40 would be
    // 2.
    EXPECT_EQ(world->bigStars, 200) << "the percentage is clamped to 100";
    EXPECT_EQ(world->starDust, 40);
    EXPECT_EQ(world->bigDust, 5);
    EXPECT_EQ(world->starDustDist, 30);
    EXPECT_FLOAT_EQ(world->sun.size, 8.0f);
    EXPECT_EQ(world->sun.pos, Point3Vexo(0, 500, 10));
    EXPECT_FLOAT_EQ(world->sun.color.b, 0.25f);
    // The level gives three colour components; the missing alpha becomes 1.
    EXPECT_FLOAT_EQ(world->sun.color.a, 1.0f);
    EXPECT_EQ(world->sun.texture, -1);
    EXPECT_EQ(world->skyTex[0], -1);

    // Opening the path again replaces the old text. Lua compiles a chunk as a whole before it
    // runs, so the bad second line fails the file in spite of the good first one.
    std::ofstream(path) << "w.stars = 5\nthis is not lua\n";
    EXPECT_FALSE(world->Load(path.c_str()));
    std::remove(path.c_str());
}
