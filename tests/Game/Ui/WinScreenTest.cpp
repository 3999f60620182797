// What the screen of a won match says on the host and on a client.
#include "UiTestHelpers.h"

#include <Game/Net/Network.h>
#include <Game/Ui/WinScreen.h>

#include <cstring>
#include <string>

namespace {

class WinScreenTest : public UiTest {
protected:
    void Join(int c, const char* name, int teamNumber, int kills, int deaths)
    {
        netSys->clientLastHeard[c] = 1;
        std::strncpy(ownGame->userInfo[c].name, name, NetPackUserInfo::kNameField);
        ownGame->userInfo[c].team = static_cast<signed char>(teamNumber);
        ownGame->kills[c] = kills;
        ownGame->deaths[c] = deaths;
    }
};

TEST_F(WinScreenTest, NamesTheWinnerTheFinalTableAndWhatComesNext)
{
    Join(0, "Host", 2, 1, 3);
    Join(1, "Alice", 1, 3, 0);
    Join(2, "Bob", 2, 2, 2);
    ownGame->teamScore[0] = 3;
    ownGame->teamScore[1] = 3;
    ownGame->maxScore = 3;
    EXPECT_EQ(BuildWinScreen(*ownGame).winner, -1) << "no screen while nobody has won";
    EXPECT_TRUE(BuildWinScreen(*ownGame).rows.empty());
    ownGame->winner = 7;
    EXPECT_EQ(BuildWinScreen(*ownGame).winner, -1) << "a winner outside the teams is none";

    ownGame->winner = 0;
    ownGame->isServer = true;
    const WinScreenText host = BuildWinScreen(*ownGame);
    EXPECT_STREQ(host.title.data(), "The Red alliance wins the game !");
    EXPECT_STREQ(host.scores.data(), "Red 3   Green 3   Blue 0   Yellow 0   (to 3)");
    ASSERT_EQ(host.rows.size(), 3u);
    // Equal alliance scores: the lower team first, then by kills.
    EXPECT_STREQ(host.rows[0].name.data(), "Alice");
    EXPECT_STREQ(host.rows[0].alliance.data(), "Red");
    EXPECT_STREQ(host.rows[1].name.data(), "Bob");
    EXPECT_STREQ(host.rows[2].name.data(), "Host");
    EXPECT_STREQ(host.rows[2].alliance.data(), "Green");
    EXPECT_EQ(host.rows[2].kills, 1);
    EXPECT_EQ(host.rows[2].deaths, 3);
    EXPECT_TRUE(host.rows[2].local);
    EXPECT_STREQ(host.next.data(), "Press Enter to return to the menu");

    // A bot that is dead at the end (no ship, never heard on a socket) is
    // in the final table too.
    std::strncpy(ownGame->userInfo[3].name, "Bot 3", NetPackUserInfo::kNameField);
    ownGame->userInfo[3].team = 2;
    ownGame->botSlot[3] = true;
    ASSERT_EQ(BuildWinScreen(*ownGame).rows.size(), 4u);

    ownGame->isServer = false;
    EXPECT_STREQ(BuildWinScreen(*ownGame).next.data(),
                 "Next: the server's next match, or the menu when it ends the game");
    ownGame->demoMode = true;
    EXPECT_STREQ(BuildWinScreen(*ownGame).next.data(), "Escape: back to the menu");
}

TEST(WinScreen, ColumnsLeaveRoomForTheirWidestTexts)
{
    for (float charWidth : {7.0f, 14.0f, 28.0f}) {
        const WinScreenColumns c = WinScreenColumnsFor(charWidth);
        // A full name field, "Yellow"/"Alliance", and five-digit numbers.
        EXPECT_GE(c.alliance - c.name, 16 * charWidth);
        EXPECT_GE(c.kills - c.alliance, 9 * charWidth);
        EXPECT_GE(c.deaths - c.kills, 7 * charWidth);
        EXPECT_GE(c.right - c.deaths, 6 * charWidth);
    }
}

} // namespace
