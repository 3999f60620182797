#include <Game/Game.h>

#include <gtest/gtest.h>

// The umbrella header stands on its own: one include gives the game's types,
// and the message table it declares is the one the transport uses.
TEST(GameUmbrella, OneIncludeGivesTheWholeApi)
{
    EXPECT_EQ(sizeof(NetPackUserInput), 37u);
    Game headless;
    EXPECT_EQ(&headless.Hooks(), &GameHooks::None());
    EXPECT_EQ(headless.gameTime, 1u);
}
