#include "WorldTestHelpers.h"

#include <Game/Net/NetMessages.h>
#include <Utils/TimeSystem.h>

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
    // The server's update of `ship` with its place unchanged and `health`.
    bool Update(const GameObject* ship, int health)
    {
        NetPackUpdate r;
        r.index = static_cast<uint16_t>(ship->listIndex[0]);
        r.pos.Set(10.0f, 20.0f, 30.0f);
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
