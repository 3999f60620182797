/*
 * Checks how the goods held by container keepers turn into team scores in the different modes, and
 * how scores turn into a winner and an objective line. AddContainer puts a container with a team
 * and a keeper into the world, and Hold sets what that keeper has in slot 4, which the rules read
 * as the container's stock. EvaluateModeScores then works on the shared game: RunFor calls it over
 * a stretch of game time, other tests call it for a single step. The scoreChanged flags are both a
 * cause and a result of an evaluation, so tests set or clear them with care.
 */
#include <Game/Match/Game.h>
#include <Game/Session/ModeRules.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>
#include <Vexo/XForm.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A headless game and an empty world on a real script state; containers
// are plain objects of the container class with a team and a keeper.
class ModeRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        SetLuaState(L);
        game = new Game();
        // Index -1 means the table just pushed, so the pop has to wait until the world has been
        // built from it.
        lua_newtable(L);
        world = new World(LuaRef(L, -1, false));
        lua_pop(L, 1);
        game->world = world;
        game->matchRunning = true;
        game->maxScore = 100;
    }

    void TearDown() override
    {
        // The game's pointer is cleared first so that it does not dangle while the world is
        // destroyed. The objects belong to the fixture and are deleted after the world. The Lua
        // state closes last, because the world was built on a reference into it.
        game->world = nullptr;
        delete world;
        for (GameObject* obj : objects)
            delete obj;
        delete game;
        game = nullptr;
        SetLuaState(nullptr);
        lua_close(L);
    }

    GameObject* Add(uint8_t netClass, uint32_t type, int client)
    {
        auto* obj = new GameObject();
        objects.push_back(obj);
        obj->SetXForm(new HPRXForm(0, 0, 0));
        obj->nNetClass = netClass;
        obj->nType = type;
        obj->iClient = client;
        // Creation is queued and then carried out at once, so the next evaluation already finds
        // the object.
        world->QueueCreatedObject(obj);
        world->AddCreatedObjects();
        return obj;
    }

    // team 0..3
    GameObject* AddContainer(int team, int keeper)
    {
        // The team bits start at the second bit: team 0 gives 2, team 1 gives 4, team 3 gives 16.
        return Add(NetClass_Container, ObjType_ToolContainer | (2u << team), keeper);
    }

    // The count is stored in a byte, so it must stay within 0 to 255.
    void Hold(int client, int count) { game->slotCount[client][4] = static_cast<uint8_t>(count); }

    // Server steps 16 ticks apart over `seconds` of game time.
    void RunFor(int seconds)
    {
        // Time moves on before each evaluation. Ten seconds are 10000 / 16 = 625 steps, and two
        // seconds are exactly 125, so a scoring interval ends on a step and the expected points
        // come out whole.
        const uint32_t end = game->gameTime + static_cast<uint32_t>(seconds) * 1000;
        while (game->gameTime < end) {
            game->gameTime += 16;
            EvaluateModeScores(*game, *world);
        }
    }

    std::vector<int> Scores() const { return {game->teamScore, game->teamScore + kTeams}; }

    lua_State* L = nullptr;
    World* world = nullptr;
    std::vector<GameObject*> objects;
};

TEST_F(ModeRulesTest, Capture_AContainerScoresOnePointEveryTwoSecondsWhileItsKeeperHoldsTech)
{
    game->gameType = GAMETYPE_CAPTURE;
    AddContainer(0, 1);
    AddContainer(1, 2);
    Hold(1, 3); // three pieces still score one point per interval
    Hold(2, 0);
    RunFor(10);
    // 10 seconds at one point per 2 seconds make 5. The second container's keeper holds nothing,
    // so its team stays at 0.
    EXPECT_EQ(Scores(), (std::vector<int>{5, 0, 0, 0}));
    EXPECT_TRUE(game->scoreChanged[0]);

    // Emptied (stolen): the points stop; filled: they come at the same pace.
    Hold(1, 0);
    // The roles are swapped: over the next 10 seconds team 0 stays at 5 and team 1 gains its own
    // 5.
    Hold(2, 1);
    RunFor(10);
    EXPECT_EQ(Scores(), (std::vector<int>{5, 5, 0, 0}));
}

TEST_F(ModeRulesTest, Capture_ContainersWithoutTeamOrKeeperAndOtherObjectsNeverScore)
{
    game->gameType = GAMETYPE_CAPTURE;
    Add(NetClass_Container, ObjType_ToolContainer, 1); // teamless
    AddContainer(2, -1);                               // no keeper
    AddContainer(2, kGameClients);                     // keeper outside the tables
    // This one has a team and a keeper who holds tech, so it is kept from scoring by what it is,
    // not by a lack of either.
    Add(NetClass_Tech, ObjType_Powerup | ObjType_Team4, 1);
    Hold(1, 1);
    // Six seconds would be worth three points to a container that counted, so zeros are not just a
    // matter of too little time.
    RunFor(6);
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(game->scoreChanged[0]);
}

TEST_F(ModeRulesTest, Capture_NothingScoresBeforeTheMatchRunsOrInAModeWithoutContainerRules)
{
    AddContainer(0, 1);
    Hold(1, 1);
    game->gameType = GAMETYPE_CAPTURE;
    // First the right mode with the match stopped, then a running match in modes that take no
    // points from containers.
    game->matchRunning = false;
    RunFor(6);
    game->matchRunning = true;
    for (int mode : {GAMETYPE_SINGLE, GAMETYPE_ELIMINATE, GAMETYPE_DOWNLOAD}) {
        game->gameType = mode;
        // A raised flag is what makes Collect recompute its scores, so these modes get the same
        // prompt and still must not sum up the containers.
        game->scoreChanged[1] = true;
        RunFor(6);
    }
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(ModeRulesTest, Collect_ScoresAreTheSumOfTheContainersRecomputedWhenAScoreIsMarkedChanged)
{
    game->gameType = GAMETYPE_COLLECT;
    AddContainer(2, 3);
    AddContainer(2, 4);
    AddContainer(0, 5);
    Hold(3, 2);
    Hold(4, 3);
    Hold(5, 1);
    // Team 2 gets 2 + 3 = 5 from its two containers and team 0 gets 1. Pieces count here, not
    // time.
    game->scoreChanged[3] = true;
    EvaluateModeScores(*game, *world);
    EXPECT_EQ(Scores(), (std::vector<int>{1, 0, 5, 0}));

    // A change that nobody marked waits for the next marked one.
    game->scoreChanged[3] = false;
    game->scoreChanged[0] = false;
    Hold(4, 0);
    EvaluateModeScores(*game, *world);
    EXPECT_EQ(Scores(), (std::vector<int>{1, 0, 5, 0}));
    // Keeper 4 is empty by now, so team 2 falls to 2 + 0 = 2.
    game->scoreChanged[4] = true; // ScoreUpdate(4)
    EvaluateModeScores(*game, *world);
    EXPECT_EQ(Scores(), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_TRUE(game->scoreChanged[0]) << "the recomputed scores must reach the clients";
}

TEST_F(ModeRulesTest, Download_OnlyScriptsChangeTheScoresAndTheirScoreWins)
{
    game->gameType = GAMETYPE_DOWNLOAD;
    game->maxScore = 2;
    // A well-filled container that would score in Capture or Collect; here the 1 set by hand must
    // remain.
    AddContainer(1, 1);
    Hold(1, 9);
    game->teamScore[1] = 1; // what IncScore leaves
    game->scoreChanged[1] = true;
    RunFor(6);
    EXPECT_EQ(Scores(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(game->winner, -1);

    // The score reaches the maxScore of 2, and the next evaluation has to find the winner by
    // itself.
    game->teamScore[1] = 2;
    game->scoreChanged[1] = true;
    EvaluateModeScores(*game, *world);
    EXPECT_EQ(game->winner, 1);
    EXPECT_FALSE(game->matchRunning);
}

TEST_F(ModeRulesTest, Win_AtMaxScoreTheHighestNumberedTeamWinsAndTheMatchEnds)
{
    struct Case {
        std::vector<int> scores;
        int winner;
    };
    // The number decides, not the order of arrival: four teams level at 5 give index 3. A negative
    // score, as in the last case, is simply not enough.
    const Case cases[] = {
        {{2, 0, 0, 0}, -1}, {{3, 0, 0, 0}, 0}, {{3, 0, 4, 1}, 2}, {{5, 5, 5, 5}, 3}, {{0, 7, 0, -2}, 1},
    };
    for (const Case& c : cases) {
        // All that a win changes is reset for each case, or the marks of one win would pass for
        // the result of the next.
        game->maxScore = 3;
        game->winner = -1;
        game->showScore = false;
        game->matchRunning = true;
        game->scoreChanged[0] = false;
        for (int t = 0; t < kTeams; ++t)
            game->teamScore[t] = c.scores[static_cast<size_t>(t)];
        EXPECT_EQ(CheckForWinner(*game), c.winner);
        EXPECT_EQ(game->winner, c.winner);
        EXPECT_EQ(game->showScore, c.winner >= 0);
        EXPECT_EQ(game->matchRunning, c.winner < 0);
        EXPECT_EQ(game->scoreChanged[0], c.winner >= 0);
    }
}

TEST_F(ModeRulesTest, Win_CaptureStopsScoringOnceATeamHasWon)
{
    game->gameType = GAMETYPE_CAPTURE;
    game->maxScore = 2;
    AddContainer(3, 0);
    Hold(0, 1);
    // 20 seconds would be worth 10 points, but the score has to stop at the 2 that win the match.
    RunFor(20);
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0, 2}));
    EXPECT_EQ(game->winner, 3);
    EXPECT_TRUE(game->showScore);
}

} // namespace

namespace {

// The objective line under the scores: in CAPTURE how many of each
// alliance's stores hold technology, in DOWNLOAD what to do next and the
// leading alliance's progress; other modes keep the line they were given.
TEST_F(ModeRulesTest, ObjectiveLineSaysWhatTheModeAsks)
{
    // The line counts stores, not pieces: keeper 1 holds two pieces in one store, which gives R1.
    // Teams without a store are left out.
    game->gameType = GAMETYPE_CAPTURE;
    AddContainer(0, 1);
    AddContainer(1, 2);
    game->slotCount[1][4] = 2;
    UpdateModeObjective(*game, *world, 0);
    EXPECT_EQ(game->objectiveLine, "Stores with tech: R1 G0");

    // The last argument is the client the line is for: what lies in slot 4 of client 0 picks the
    // sentence. The end shows team 2, which leads with 3 of the 5 points needed.
    game->gameType = GAMETYPE_DOWNLOAD;
    game->maxScore = 5;
    game->teamScore[2] = 3;
    UpdateModeObjective(*game, *world, 0);
    EXPECT_EQ(game->objectiveLine, "Get data: Use at a port  B 3/5");
    game->slotType[0][4] = NetClass_Static;
    UpdateModeObjective(*game, *world, 0);
    EXPECT_EQ(game->objectiveLine, "Data aboard: fly home  B 3/5");

    // The 5 in this line is the maxScore set above for Download.
    game->gameType = GAMETYPE_ELIMINATE;
    UpdateModeObjective(*game, *world, 0);
    EXPECT_EQ(game->objectiveLine, "Eliminate: 5 kills win");

    game->gameType = GAMETYPE_SINGLE;
    // In this mode the text set beforehand must come through unchanged.
    game->objectiveLine = "Wave 2/3: 3 left";
    UpdateModeObjective(*game, *world, 0);
    EXPECT_EQ(game->objectiveLine, "Wave 2/3: 3 left");
}

} // namespace
