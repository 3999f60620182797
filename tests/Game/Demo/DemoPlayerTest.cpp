#include "DemoTestHelpers.h"

#include <Game/Match/Game.h>
#include <Game/Demo/DemoPlayback.h>
#include <Game/Demo/DemoSession.h>
#include <Game/Net/Network.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <Vexo/XForm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace demotest;

namespace {

NetPackCreate Create(int index, const char* name)
{
    NetPackCreate r;
    r.index = static_cast<uint16_t>(index);
    r.iClient = -1;
    r.flags = OBJF_VISIBLE;
    r.health = 100;
    r.xformClass = ID_HPRXFORM;
    r.parentIndex = kNetNoIndex;
    r.modelId = -1;
    r.textureId = -1;
    r.soundId = -1;
    r.networkClass = NetClass_Static;
    NetCopyName(r.name, NetPackCreate::kNameField, name);
    return r;
}

// A headless game playing a demo into its world; each Frame() lets `ticks`
// of game time pass and runs one playback frame.
class DemoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimeSystem::Create();
        L = luaL_newstate();
        luaL_openlibs(L);
        SetLuaState(L);
        game = new Game();
        game->demoMode = true;
        lua_newtable(L);
        const int ref = LuaRef(L, -1, false);
        lua_pop(L, 1);
        world = new World(ref);
        game->world = world;
        TimeSystem::instance->Update();
        game->gameStartTicks = TimeSystem::instance->ticks;
    }
    void TearDown() override
    {
        game->Demo().SetPlayback(nullptr);
        delete world;
        delete game;
        game = nullptr;
        SetLuaState(nullptr);
        lua_close(L);
    }
    DemoPlayback* Play(const std::vector<unsigned char>& demo)
    {
        auto playback = std::make_unique<DemoPlayback>();
        playback->SetBytes(demo, Str("test.frd"));
        DemoPlayback* played = playback.get();
        game->Demo().SetPlayback(std::move(playback));
        return played;
    }
    void Frame(uint32_t ticks)
    {
        game->gameTime += ticks;
        game->frameSeconds = static_cast<float>(ticks) / 1000.0f;
        world->ClientLive(); // hands over to the demo player in demo mode
    }
    std::string Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < world->NumObjs(); ++i)
            names.emplace_back(world->GetObj(i)->GetName());
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& n : names)
            joined += n + " ";
        return joined;
    }
    lua_State* L = nullptr;
    World* world = nullptr;
};

// The creations and the destruction a client received, at their times.
std::vector<unsigned char> ThreeObjectsDemo()
{
    std::vector<unsigned char> demo;
    Add(demo, 0, Create(0, "a"));
    Add(demo, 150, Create(1, "b"));
    Add(demo, 250, Create(2, "c"));
    Add(demo, 350, Destroy(0));
    return demo;
}

TEST_F(DemoPlayerTest, ObjectsAppearAndGoAtTheirRecordedTimes)
{
    Play(ThreeObjectsDemo());
    const char* expected[] = {"a ", "a ", "a b ", "a b c ", "b c "};
    for (int frame = 0; frame < 5; ++frame) {
        Frame(frame == 0 ? 0 : 100);
        EXPECT_EQ(Names(), expected[frame]) << "at about " << frame * 100 << " ticks";
    }
}

TEST_F(DemoPlayerTest, DoubleSpeedAndSkipReachTheSameStatesSooner)
{
    DemoPlayback* playback = Play(ThreeObjectsDemo());
    Frame(0);
    playback->Faster();
    Frame(80); // 160 ticks of demo time
    EXPECT_EQ(Names(), "a b ");
    playback->Skip(1000);
    Frame(0);
    EXPECT_EQ(Names(), "b c ");
    EXPECT_TRUE(playback->Finished());
}

TEST_F(DemoPlayerTest, PausedGameClockHoldsTheDemoClock)
{
    DemoPlayback* playback = Play(ThreeObjectsDemo());
    Frame(0);
    const uint32_t before = playback->Elapsed();
    // The game clock does not move while paused; the frame after the pause
    // sees only the ticks that ran.
    Frame(0);
    Frame(0);
    EXPECT_EQ(playback->Elapsed(), before);
    EXPECT_EQ(Names(), "a ");
}

TEST_F(DemoPlayerTest, HostileRecordsAreDroppedOrEndPlaybackAndTheWorldStaysWhole)
{
    std::vector<unsigned char> demo;
    Add(demo, 0, Create(0, "a"));
    Add(demo, 0, Create(5, "gap")); // index beyond the list: dropped as on a client
    Add(demo, 0, Destroy(9));       // names no object: dropped
    Add(demo, 0, Update(3, 1.0f));  // likewise
    Add(demo, 0, Create(1, "b"));
    Add(demo, 10, Create(2, "late"));
    demo.resize(demo.size() - 20); // the last record is cut off
    DemoPlayback* playback = Play(demo);
    Frame(0);
    Frame(100);
    EXPECT_EQ(Names(), "a b ");
    EXPECT_TRUE(playback->Finished());
    EXPECT_TRUE(playback->Failed());
    EXPECT_NE(std::string(playback->Failure().data()).find("record cut off"), std::string::npos);
    EXPECT_TRUE(playback->endReported);
}

// A demo from a dedicated server's client has no ship of client 0: the view
// takes the first living ship, and the next one when the followed ship goes.
TEST_F(DemoPlayerTest, TheViewFollowsALivingShipWhenNoneIsFollowed)
{
    auto ship = [](int index, int client, const char* name) {
        NetPackCreate r = Create(index, name);
        r.flags = OBJF_VISIBLE | OBJF_PLAYER;
        r.networkClass = NetClass_Player;
        r.iClient = static_cast<int16_t>(client);
        return r;
    };
    std::vector<unsigned char> demo;
    Add(demo, 0, Create(0, "rock"));
    Add(demo, 100, ship(1, 3, "Carol"));
    Add(demo, 100, ship(2, 5, "Eve"));
    Add(demo, 200, Destroy(1));
    Play(demo);
    Frame(0);
    EXPECT_EQ(world->GetPlayer1(), nullptr) << "no ship yet";
    Frame(100);
    ASSERT_NE(world->GetPlayer1(), nullptr);
    EXPECT_STREQ(world->GetPlayer1()->GetName(), "Carol");
    EXPECT_EQ(netSys->localClientId, 3);
    Frame(100);
    ASSERT_NE(world->GetPlayer1(), nullptr);
    EXPECT_STREQ(world->GetPlayer1()->GetName(), "Eve");
    EXPECT_EQ(netSys->localClientId, 5);
}

TEST_F(DemoPlayerTest, RecordedLeaveEndsTheGame)
{
    std::vector<unsigned char> demo;
    Add(demo, 0, Create(0, "a"));
    Add(demo, 50, Leave());
    Play(demo);
    Frame(0);
    EXPECT_FALSE(game->endRequested);
    Frame(60);
    EXPECT_TRUE(game->endRequested);
}

} // namespace
