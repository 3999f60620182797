#include "WorldTestHelpers.h"

#include <Game/Net/NetMessages.h>
#include <Utils/TimeSystem.h>

#include <cmath>
#include <vector>

namespace {

class ClientTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TimeSystem::instance = new TimeSystem();
        TimeSystem::instance->ticksPerSecond = 1000;
        TimeSystem::instance->ticks = 5000;
    }
    void TearDown() override
    {
        TimeSystem::instance = nullptr;
        WorldTest::TearDown();
    }
    // A player's ship away from the origin with full health, in the world.
    GameObject* Ship(const char* name)
    {
        GameObject* ship = MakeObject(name, Point3Vexo(10, 20, 30), nullptr, ObjType_Player);
        ship->SetFlag(OBJF_PLAYER);
        ship->health = 100;
        Enter(ship);
        return ship;
    }
    // The server's update of `ship` at `pos` (by default its place) with `health`.
    bool Update(const GameObject* ship, int health, const Point3Vexo& pos = Point3Vexo(10, 20, 30))
    {
        NetPackUpdate r;
        r.index = static_cast<uint16_t>(ship->listIndex[0]);
        r.pos.Set(pos.x, pos.y, pos.z);
        r.scale = 1.0f;
        r.health = static_cast<int16_t>(health);
        return world->ApplyServerMessage(NetRecordBytes(r));
    }
};

} // namespace

// On a client the flash follows the health the server sends: a drop of the
// local ship's health restarts it at the time of the update; a rise, the
// same health or another ship's drop leave it.
TEST_F(ClientTest, Client_AReceivedDropOfTheLocalShipsHealthRestartsTheHitFlash)
{
    GameObject* mine = Ship("mine");
    GameObject* theirs = Ship("theirs");
    world->player1 = mine;
    const struct {
        GameObject* ship;
        int health;
        bool flashes;
    } cases[] = {
        {mine, 60, true}, {mine, 90, false}, {mine, 90, false}, {mine, 0, true}, {theirs, 10, false},
    };
    uint32_t flashTime = game->hitFlashTime;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ship->name) + " to " + std::to_string(c.health));
        TimeSystem::instance->ticks += 100;
        ASSERT_TRUE(Update(c.ship, c.health));
        EXPECT_EQ(c.ship->health, c.health);
        if (c.flashes)
            flashTime = TimeSystem::instance->ticks;
        EXPECT_EQ(game->hitFlashTime, flashTime);
    }
}

// Whether an object is drawn in the blended pass is this machine's own
// finding (its textures and materials): a server's modify record, whose
// flags a dedicated server without textures leaves clear, keeps it, and
// the record's other flags still arrive.
TEST_F(ClientTest, Client_AModifyRecordKeepsTheLocalTransparency)
{
    GameObject* glow = Ship("glow");
    for (const bool transparent : {true, false}) {
        SCOPED_TRACE(transparent ? "transparent here" : "opaque here");
        if (transparent)
            glow->SetFlag(OBJF_TRANSPARENT);
        else
            glow->ClearFlag(OBJF_TRANSPARENT);
        NetPackModify r;
        r.index = static_cast<uint16_t>(glow->listIndex[0]);
        r.pos.Set(10, 20, 30);
        r.scale = 1.0f;
        r.health = 100;
        r.flags = static_cast<unsigned char>(transparent ? OBJF_PLAYER : (OBJF_PLAYER | OBJF_TRANSPARENT));
        ASSERT_TRUE(world->ApplyServerMessage(NetRecordBytes(r)));
        EXPECT_EQ(glow->GetFlag(OBJF_TRANSPARENT), transparent);
        EXPECT_TRUE(glow->GetFlag(OBJF_PLAYER));
    }
}

// A remote ship flying straight at a steady speed, its updates coming every
// few client frames (three at 20 passes a second and 60 frames a second, or
// a frame early or late): once the client has measured the passes, the ship
// is drawn moving forward every frame, never standing still between
// updates and never leaping to catch up; its every frame's move is the same
// within a tenth, whether the passes come steadily or not.
TEST_F(ClientTest, Client_ARemoteShipMovesSmoothlyBetweenUpdates)
{
    world->player1 = Ship("mine");
    game->frameSeconds = 1.0f / 60.0f;
    const struct {
        const char* name;
        std::vector<int> framesPerPass; // repeated
        float mostOffMean;              // largest frame move's distance from the mean, a fraction of it
    } cases[] = {
        {"steady", {3}, 0.1f},
        {"a frame early or late", {3, 2, 4, 3, 4, 2}, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* theirs = Ship(c.name);
        theirs->SetFlag(OBJF_MOVES);
        constexpr float kPerPass = 6.0f; // units the ship flies per pass
        std::vector<float> moves;
        float x = 10.0f;
        for (int pass = 0; pass < 40; ++pass) {
            x += kPerPass;
            ASSERT_TRUE(Update(theirs, 100, Point3Vexo(x, 20, 30)));
            for (int f = 0; f < c.framesPerPass[static_cast<size_t>(pass) % c.framesPerPass.size()]; ++f) {
                const float before = theirs->GetPos().x;
                world->ClientLive();
                if (pass >= 20) // the client has measured the passes
                    moves.push_back(theirs->GetPos().x - before);
            }
        }
        float mean = 0.0f;
        for (float m : moves)
            mean += m / static_cast<float>(moves.size());
        EXPECT_NEAR(mean * 3.0f, kPerPass, 0.5f) << "the ship does not keep the server's pace";
        for (size_t i = 0; i < moves.size(); ++i) {
            EXPECT_GT(moves[i], 0.0f) << "stands still at frame " << i;
            EXPECT_LE(std::abs(moves[i] - mean), c.mostOffMean * mean) << "a step at frame " << i;
        }
        EXPECT_NEAR(theirs->GetPos().x, x, 2.5f * kPerPass) << "trails the server too far";
    }
}
