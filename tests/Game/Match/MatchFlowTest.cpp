/*
 * Checks how values claimed by a client are cut down to what is allowed (key states, angles, frame
 * time, team, ship class) and how kill counts decide a match. The MatchInput and MatchAdmission
 * tests call plain functions on plain values. The MatchScriptTest ones need a Lua state and the
 * global game, which the fixture builds and removes around each test; Join fills in a client's
 * team and kills there before the scores are evaluated.
 */
#include <Game/Match/Game.h>
#include <Game/Core/KeyTables.h>
#include <Game/Session/MatchFlow.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Only the kind, the mouse binding and value1 vary between the cases; the other columns get fixed
// fillers.
ActionDesc Row(int kind, int mouse, int value1)
{
    return ActionDesc{kind, "", "", 'w', 0, mouse, 0, value1, 0, 0.0f};
}

TEST(MatchInput, ActionStatesAreClampedToWhatTheirRowCanProduce)
{
    // A press gives 1 whatever its value1. A hold gives 1 when value1 is 1 and no mouse button is
    // bound, otherwise up to 255. A toggle counts up to value1 but at least to 1, and an unknown
    // kind such as 99 gives 0.
    struct Case {
        ActionDesc row;
        uint8_t most;
    } cases[] = {
        {Row(ACTION_PRESS, 0, 0), 1},      {Row(ACTION_PRESS, 0, 9), 1},
        {Row(ACTION_HOLD, 0, 1), 1},       {Row(ACTION_HOLD, 0, 0), 255},
        {Row(ACTION_HOLD, 0x10E, 1), 255}, {Row(ACTION_TOGGLE, 0, 0), 1},
        {Row(ACTION_TOGGLE, 0, 7), 7},     {Row(99, 0, 1), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaxActionState(c.row), c.most) << "kind " << c.row.kind << " value " << c.row.value1;
        NetPackUserInput input;
        input.actions[0] = 255;
        ClampUserInput(input, &c.row, 1);
        EXPECT_EQ(input.actions[0], c.most);
        // Rows the table does not have produce nothing.
        EXPECT_EQ(input.actions[1], 0);
    }
}

TEST(MatchInput, TheShipTableLetsKeysGiveOneAndTheMouseRowsTheirRange)
{
    NetPackUserInput input;
    // 200 lies between the two limits: a row limited to 1 must bring it down, a row limited to 255
    // must leave it alone.
    for (unsigned char& a : input.actions)
        a = 200;
    ClampUserInput(input, player1KeyDescs, P1KEY_COUNT);
    for (int i = 0; i < P1KEY_COUNT; ++i)
        EXPECT_LE(input.actions[i], MaxActionState(player1KeyDescs[i])) << "row " << i;
    // Forward is a key row; Fire also has a mouse button.
    EXPECT_EQ(input.actions[P1KEY_FORWARD], 1);
    EXPECT_EQ(input.actions[P1KEY_FIRE], 200);
}

TEST(MatchInput, NonFiniteAnglesBecomeZero)
{
    NetPackUserInput input;
    // The finite 45 beside the two bad values shows that each angle is judged by itself.
    input.rot.Set(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 45.0f);
    ClampUserInput(input, player1KeyDescs, P1KEY_COUNT);
    EXPECT_EQ(input.rot.x.Get(), 0.0f);
    EXPECT_EQ(input.rot.y.Get(), 0.0f);
    EXPECT_EQ(input.rot.z.Get(), 45.0f);
}

TEST(MatchInput, FrameTimeIsTheSmallestOfClaimRealTimeAndAQuarterSecond)
{
    // With 1000 as the last argument the first two are milliseconds, claimed and really passed:
    // the smaller of 16 and 20 gives 0.016 seconds.
    EXPECT_FLOAT_EQ(InputFrameSeconds(16, 20, 1000), 0.016f);
    // A client claiming more time than passed gets only what passed.
    EXPECT_FLOAT_EQ(InputFrameSeconds(60000, 30, 1000), 0.030f);
    // Never more than a quarter second, however long the silence.
    EXPECT_FLOAT_EQ(InputFrameSeconds(5000, 5000, 1000), kMaxInputSeconds);
    // No real time has passed, so the claim of 16 is worth nothing.
    EXPECT_FLOAT_EQ(InputFrameSeconds(16, 0, 1000), 0.0f);
}

TEST(MatchAdmission, TeamsOutsideOneToFourBecomeOne)
{
    // Pairs of the claimed team and the admitted one.
    const int teams[][2] = {{1, 1}, {4, 4}, {0, 1}, {5, 1}, {-3, 1}, {127, 1}, {2, 2}};
    for (const auto& t : teams)
        EXPECT_EQ(AdmittedTeam(t[0]), t[1]) << t[0];
}

class MatchScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        SetLuaState(L);
        // Ship_Wasp has a shipName of its own, Ship_Kid finds one only through its metatable, and
        // Rock has none.
        ASSERT_EQ(luaL_dostring(L, "Base = {} Ship_Wasp = {shipName = 'Wasp'} "
                                   "Ship_Kid = setmetatable({}, {__index = Ship_Wasp}) Rock = {}"),
                  LUA_OK);
        game = new Game();
        game->maxScore = 3;
        game->matchRunning = true;
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, with the Lua state closed last. Both globals
        // are cleared so that the next test cannot meet a stale pointer.
        delete game;
        game = nullptr;
        SetLuaState(nullptr);
        lua_close(L);
    }
    // Teams are numbered from 1 here, while teamScore and the winner count from 0: team 1 scores
    // in teamScore[0].
    void Join(int client, int team, int kills)
    {
        game->userInfo[client].team = static_cast<signed char>(team);
        game->kills[client] = kills;
    }
    lua_State* L = nullptr;
};

TEST_F(MatchScriptTest, OnlyClassesWithAShipNameAreAccepted)
{
    // "os" is a real global table, opened with the standard libraries, but it has no shipName and
    // so falls back to Ship_Wasp like a missing name.
    struct Case {
        const char* field;
        const char* admitted;
    } cases[] = {
        {"Ship_Wasp", "Ship_Wasp"},   {"Ship_Kid", "Ship_Kid"}, {"Rock", "Ship_Wasp"},
        {"NoSuchClass", "Ship_Wasp"}, {"", "Ship_Wasp"},        {"os", "Ship_Wasp"},
    };
    for (const Case& c : cases) {
        char field[NetPackUserInfo::kShipField] = {};
        NetCopyName(field, sizeof field, c.field);
        EXPECT_STREQ(AdmittedShipClass(field, sizeof field).data(), c.admitted) << c.field;
    }
    // A field without its terminating zero is read within its width.
    char full[NetPackUserInfo::kShipField];
    std::memset(full, 'A', sizeof full);
    EXPECT_STREQ(AdmittedShipClass(full, sizeof full).data(), "Ship_Wasp");
}

TEST_F(MatchScriptTest, EliminateSumsTheKillsOfPresentClientsByTeam)
{
    bool present[kNetPeerCount] = {};
    present[0] = present[1] = present[2] = true;
    Join(0, 1, 1);
    Join(1, 1, 1);
    Join(2, 2, 2);
    Join(3, 2, 50);      // gone: its kills no longer count
    game->deaths[2] = 3; // deaths do not count against a team
    // Both teams stand at 2, one short of the maxScore of 3, so there is no winner yet.
    EXPECT_EQ(EvaluateEliminate(*game, present), -1);
    EXPECT_EQ(game->teamScore[0], 2);
    EXPECT_EQ(game->teamScore[1], 2);
    EXPECT_TRUE(game->matchRunning);

    // Team 1 now has 1 + 2 = 3 kills and wins; the result 0 is its index.
    game->kills[1] = 2;
    EXPECT_EQ(EvaluateEliminate(*game, present), 0);
    EXPECT_EQ(game->winner, 0);
    EXPECT_TRUE(game->showScore);
    EXPECT_FALSE(game->matchRunning);
}

TEST_F(MatchScriptTest, OfTeamsReachingTheScoreTogetherTheHighestNumberWins)
{
    bool present[kNetPeerCount] = {};
    // Teams 1, 2 and 3 reach 3, 3 and 4, all enough for the maxScore of 3, so index 2 is expected.
    present[0] = present[4] = present[9] = true;
    Join(0, 1, 3);
    Join(4, 3, 4);
    Join(9, 2, 3);
    EXPECT_EQ(EvaluateEliminate(*game, present), 2);
    // A team number out of range counts for no team.
    Join(0, 7, 9);
    // With 100 to reach, this evaluation ends without a winner. Team 1 must drop from 3 to 0,
    // which shows that the totals are built anew and not added to.
    game->winner = -1;
    game->maxScore = 100;
    EvaluateEliminate(*game, present);
    EXPECT_EQ(game->teamScore[0], 0);
}

} // namespace
