#include "Game/GameTestFixture.h"
#include <Utils/TimeSystem.h>

namespace {

// A timer that stands still until the test moves it on.
class HeldTimer : public TimeSystem {
public:
    void Update() override {}
};

class LostShipTest : public HeadlessGameTest {
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        timer = new HeldTimer;
        TimeSystem::instance = timer;
    }
    void TearDown() override
    {
        TimeSystem::instance = nullptr;
        HeadlessGameTest::TearDown();
    }
    HeldTimer* timer = nullptr;
};

TEST_F(LostShipTest, TheFrameLoopNeverMakesANewShipByItself)
{
    // The level counts the ships asked of it; the local player has none.
    Run("made = 0 function w:CreatePlayer() made = made + 1 end");
    ownGame->isServer = true;
    ownGame->matchRunning = true;
    ASSERT_EQ(world->GetPlayerShip(0), nullptr);
    const uint32_t start = ownGame->gameTime;
    for (int frame = 0; frame < 420; ++frame) { // seven seconds of frames
        timer->ticks += 17;
        ASSERT_EQ(ownGame->OnIdle(), GAMERESULT_CONTINUE);
    }
    EXPECT_GE(ownGame->gameTime - start, 7000u) << "the frames ran";
    EXPECT_EQ(GlobalNumber("made"), 0.0) << "only the player's Fire asks for a new ship";
    ownGame->RespawnLocalPlayer();
    EXPECT_EQ(GlobalNumber("made"), 1.0) << "a request reaches the level";
}

} // namespace
