/*
 * Drives a Game without presentation through its frame timing, pausing, end request, message line
 * and received packets. Ticks are milliseconds: FrameDue decides whether enough of them have
 * passed since frameStart, AdvanceClock adds the ticks since gameTimeStamp to gameTime, and OnIdle
 * is the whole pass a host calls. The tests set these public fields directly to place the game at
 * a chosen moment, so most results don't depend on the real timer. Where OnIdle reads the real
 * timer, the checks leave a margin.
 */
#include <Game/Match/Game.h>
#include <Game/Match/GameHooks.h>
#include <Game/Core/Config.h>
#include <Game/Core/GameEnums.h>
#include <Game/Script/ScriptOutput.h>
#include <Utils/TimeSystem.h>
#include <gtest/gtest.h>

namespace {

// A game without window, font or sound, as the headless runner makes it.
class GameFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The timer comes before the game because OnIdle and the tests read TimeSystem::instance.
        TimeSystem::Create();
        headless = new Game();
    }
    void TearDown() override { delete headless; }
    Game* headless = nullptr;
};

TEST_F(GameFrameTest, StartsWithTheClockAtOneAndSixtyFramesPerSecond)
{
    EXPECT_EQ(&headless->Hooks(), &GameHooks::None()) << "a game without presentation";
    EXPECT_EQ(headless->gameTime, 1u);
    // Integer division: 1000 / 60 is 16 ticks and 1000 / 30 is 33.
    EXPECT_EQ(headless->minFrameTicks, 1000u / 60);
    EXPECT_EQ(headless->sendInterval, 1000u / 30);
    EXPECT_EQ(headless->winner, -1);
    for (int id : headless->modelIds)
        EXPECT_EQ(id, -1);
}

TEST_F(GameFrameTest, TwoPassesTenTicksApartRunOneFrameButTheClockCountsBoth)
{
    headless->frameStart = 1000;
    headless->gameTimeStamp = 1000;
    // 1016 - 1000 = 16 ticks, exactly the minimum, so the limit itself already counts as due.
    ASSERT_TRUE(headless->FrameDue(1016));
    EXPECT_FLOAT_EQ(headless->frameSeconds, 0.016f);
    // A frame start and the clock stamp are separate: the frame start moves only when a frame
    // runs, the stamp on both passes.
    headless->frameStart = 1016;
    headless->AdvanceClock(1016);
    // Only 10 of the 16 ticks have passed since the last frame. The clock still takes them, so it
    // gains 16 + 10 = 26 on top of its starting 1.
    EXPECT_FALSE(headless->FrameDue(1026));
    headless->AdvanceClock(1026);
    EXPECT_EQ(headless->gameTime, 1u + 26u);
}

TEST_F(GameFrameTest, FrameLimitFollowsTheMaxFpsSetting)
{
    // The setting written by CfgSetInt below lives in the script state, so that has to be open
    // first.
    ASSERT_NE(GameOpenLua(), nullptr);
    struct Case {
        int maxFPS;
        uint32_t elapsed;
        bool due;
    } cases[] = {
        {60, 15, false},  {60, 16, true},  // the default: 1000 / 60 ticks
        {30, 32, false},  {30, 33, true},  //
        {0, 0, true},                      // no limit: every pass runs a frame
        {5000, 0, false}, {5000, 1, true}, // clamped to 1000
    };
    for (const Case& c : cases) {
        CfgSetInt("gfx_maxfps", c.maxFPS);
        // Each case measures from the same start, whatever the case before it left behind.
        headless->frameStart = 1000;
        // At 30 the limit is 1000 / 30 = 33 ticks, so 32 is too early. At 5000 the clamp gives
        // 1000 / 1000 = 1 tick; without it 1000 / 5000 would round to 0 and a pass with no time
        // elapsed would be due.
        EXPECT_EQ(headless->FrameDue(1000 + c.elapsed), c.due) << c.maxFPS << " after " << c.elapsed;
    }
    GameCloseLua();
}

TEST_F(GameFrameTest, TickDifferencesFollowTheWrapRule)
{
    EXPECT_EQ(Game::TicksBetween(10, 25), 15u);
    // The plain 32-bit difference is 21; across the wrap the rule takes one off. Code that
    // compares ticks has to go through this rule, as a simple "now > start" fails here.
    EXPECT_EQ(Game::TicksBetween(0xFFFFFFF0u, 5), 20u); // 5 - 0xFFFFFFF0 - 1 in 32 bits
    headless->frameStart = 0xFFFFFFF0u;
    // The 20 ticks across the wrap exceed the 16-tick minimum, so the limiter does not stall when
    // the counter starts again.
    EXPECT_TRUE(headless->FrameDue(5));
}

TEST_F(GameFrameTest, PausedTimeDoesNotCountAndPauseNeverGoesBackward)
{
    // As if the game had last advanced its clock long ago: resuming stamps
    // the clock with now, so nothing of the pause is added.
    headless->gameTimeStamp = 0;
    // The mode selects the action: positive pauses, 0 resumes and negative toggles.
    headless->Pause(1);
    EXPECT_TRUE(headless->paused);
    const uint32_t before = headless->gameTime;
    EXPECT_EQ(headless->OnIdle(), GAMERESULT_CONTINUE);
    EXPECT_EQ(headless->gameTime, before);
    headless->Pause(1);
    EXPECT_TRUE(headless->paused) << "a positive mode pauses, it never toggles";
    headless->Pause(0);
    EXPECT_FALSE(headless->paused);
    // Refreshes the tick count before comparing; the 50 ticks allow for the time between Pause(0)
    // and this line.
    TimeSystem::instance->Update();
    const uint32_t now = TimeSystem::instance->ticks;
    EXPECT_LE(Game::TicksBetween(headless->gameTimeStamp, now), 50u);
    // Resuming sets both stamps to the same moment, so neither the clock nor the frame limiter
    // sees the pause as elapsed time.
    EXPECT_EQ(headless->frameStart, headless->gameTimeStamp);
    headless->Pause(-1);
    EXPECT_TRUE(headless->paused);
    headless->Pause(-1);
    EXPECT_FALSE(headless->paused);
}

// An open console holds a single-player game (its clock and its steps) but
// not a server's.
TEST_F(GameFrameTest, AnOpenConsoleHoldsSinglePlayerButNotAServer)
{
    // A presentation with its console open or closed.
    struct ConsoleView : GameHooks {
        bool open = true;
        bool ConsoleOpen() const override { return open; }
    } view;
    headless->SetHooks(&view);
    headless->isServer = true;
    for (const int mode : {GAMETYPE_SINGLE, GAMETYPE_ELIMINATE}) {
        SCOPED_TRACE(mode);
        headless->gameType = mode;
        TimeSystem::instance->Update();
        // If the timer is below 5000 this wraps, and the wrap rule then yields 4999; the bound of
        // 4900 below has room for that.
        headless->gameTimeStamp = TimeSystem::instance->ticks - 5000; // the last frame was long ago
        headless->frameStart = headless->gameTimeStamp;
        const uint32_t before = headless->gameTime;
        EXPECT_EQ(headless->OnIdle(), GAMERESULT_CONTINUE);
        if (mode == GAMETYPE_SINGLE)
            EXPECT_EQ(headless->gameTime, before);
        else
            EXPECT_GE(headless->gameTime - before, 4900u);
    }
    // Closing the console resumes from now: the time it was open is lost.
    headless->gameType = GAMETYPE_SINGLE;
    // An old stamp makes the time behind the console as long as the timer's whole count. If the
    // held pass or the one after closing did not restamp, all of it would land in gameTime.
    headless->gameTimeStamp = 0;
    headless->OnIdle();
    view.open = false;
    const uint32_t before = headless->gameTime;
    headless->OnIdle();
    EXPECT_LE(headless->gameTime - before, 50u);
    // The view is local to this test while the game lives until TearDown, so it has to be detached
    // before it goes out of scope.
    headless->SetHooks(nullptr);
}

TEST_F(GameFrameTest, EndRequestEndsTheGameOnTheSameFrameOnce)
{
    headless->endRequested = true;
    EXPECT_EQ(headless->OnIdle(), GAMERESULT_END_GAME);
    // OnIdle clears the request as it reports it; left set, the next pass would end the game
    // again.
    EXPECT_FALSE(headless->endRequested);
    EXPECT_EQ(headless->OnIdle(), GAMERESULT_CONTINUE);
}

TEST_F(GameFrameTest, MessagesCutNamesAndTheLineKeepsSixEntries)
{
    // Twenty letters go in and fifteen, A to O, are kept. A null second name is stored as an empty
    // string.
    headless->SetMSGOperator(10, "ABCDEFGHIJKLMNOPQRST", nullptr, 0);
    ASSERT_EQ(headless->pendingMessages.size(), 1u);
    EXPECT_STREQ(headless->pendingMessages[0].name1, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(headless->pendingMessages[0].name2[0], '\0');
    // With the long name before them this makes eight messages for six lines; the newest has to
    // end up last.
    for (int i = 0; i < 7; ++i)
        headless->SetMSGOperator(10, ("P" + std::to_string(i)).c_str(), nullptr, 0);
    headless->UpdateMessageLine();
    EXPECT_TRUE(headless->pendingMessages.empty());
    EXPECT_EQ(headless->messageLineCount, kMessageLines);
    EXPECT_EQ(headless->messageLines[kMessageLines - 1], "P6 respawns");
}

TEST_F(GameFrameTest, FreeTextsJoinTheMessageLineAsTheyAreAfterTheFormattedOnes)
{
    // The pending messages are formatted first and the free texts follow, whatever order they were
    // queued in.
    headless->SetMSGOperator(10, "Alpha", nullptr, 0);
    headless->AddMessageText("Mission complete");
    headless->AddMessageText("100% done %s %n\nsecond line");
    headless->AddMessageText(std::string(200, 'y').c_str());
    headless->UpdateMessageLine();
    EXPECT_TRUE(headless->pendingTexts.empty());
    ASSERT_EQ(headless->messageLineCount, 4);
    EXPECT_EQ(headless->messageLines[0], "Alpha respawns");
    EXPECT_EQ(headless->messageLines[1], "Mission complete");
    EXPECT_EQ(headless->messageLines[2], "100% done %s %n") << "never a format, and only its first line";
    EXPECT_EQ(std::string(headless->messageLines[3].data()), std::string(kMessageTextLength, 'y'));
    // Eight more texts on top of the four lines already shown overflow the line again, now through
    // the free texts.
    for (int i = 0; i < 8; ++i)
        headless->AddMessageText(("T" + std::to_string(i)).c_str());
    headless->UpdateMessageLine();
    EXPECT_EQ(headless->messageLineCount, kMessageLines);
    EXPECT_EQ(headless->messageLines[kMessageLines - 1], "T7");
}

TEST_F(GameFrameTest, ReceivedScoresAndSlotsOutsideTheTablesAreIgnored)
{
    NetPackScore score;
    // No such client. Checking kills[0] shows that the record is not redirected to the first entry
    // either.
    score.client = 40;
    score.kills = 3;
    headless->UpdateScore(score);
    EXPECT_EQ(headless->kills[0], 0);
    score.client = 2;
    // The client is valid now but the winner is not, and that drops the whole record, kills
    // included.
    score.winner = 9;
    headless->UpdateScore(score);
    EXPECT_EQ(headless->kills[2], 0);
    score.winner = 1;
    headless->matchRunning = true;
    headless->UpdateScore(score);
    EXPECT_EQ(headless->kills[2], 3);
    EXPECT_EQ(headless->winner, 1);
    EXPECT_TRUE(headless->showScore);
    EXPECT_FALSE(headless->matchRunning) << "a won match is over on the client too";

    NetPackSlots slots;
    slots.client = 3;
    slots.activeSlot = 7; // no such slot: the types and counts still arrive, no name is written
    slots.slotCount[4] = 2;
    // Fills the name to its last byte, without a terminator, so a write into any slot's name would
    // show in the loop below.
    std::memset(slots.activeName, 'x', sizeof(slots.activeName));
    headless->UpdateSlots(slots);
    EXPECT_EQ(headless->slotCount[3][4], 2);
    for (const auto& name : headless->slotName[3])
        EXPECT_EQ(name[0], '\0');
}

} // namespace
