/*
 * Moves a DemoPlayback's clock by hand and checks which records it hands out and when it stops.
 * SetBytes loads a demo and StartClock sets the starting time; Advance adds real ticks scaled by
 * the speed, and Skip jumps ahead. Neither hands out anything by itself: ApplyDue passes the
 * records now due to a callback, in file order. A bad record ends playback for good and leaves a
 * message that names the file, the offset and the reason.
 */
#include "DemoTestHelpers.h"

#include <Game/Demo/DemoPlayback.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace demotest;

namespace {

// The playback under test and the order in which it handed out records
// (each score record's client is its position in the demo).
struct Played {
    DemoPlayback playback;
    std::vector<int> clients;
    // Returns how many records were handed out by this call. The callback reads each message as a
    // score without looking at its id, so use it only with demos whose good records are scores.
    int Apply()
    {
        return playback.ApplyDue([this](const DemoRecord& r) {
            clients.push_back(NetRecordFrom<NetPackScore>(r.message).client.Get());
        });
    }
};

TEST(DemoPlayback, RecordsAreHandedOutWhenTheirTimeHasComeAndSameTimesInOneFrame)
{
    Played p;
    p.playback.SetBytes(ScoresAt({0, 100, 100, 100, 250}), Str("t"));
    // The length of a demo is the time of its last record.
    EXPECT_EQ(p.playback.Duration(), 250u);
    p.playback.StartClock(50);
    EXPECT_EQ(p.Apply(), 1);
    p.playback.Advance(49); // 99: the three records at 100 wait
    EXPECT_EQ(p.Apply(), 0);
    // A record is due as soon as the clock equals its time, so at exactly 100 all three go out
    // together.
    p.playback.Advance(1);
    EXPECT_EQ(p.Apply(), 3);
    EXPECT_EQ(p.clients, (std::vector<int>{0, 1, 2, 3}));
    p.playback.Advance(1000);
    EXPECT_EQ(p.Apply(), 1);
    EXPECT_TRUE(p.playback.Finished());
    EXPECT_FALSE(p.playback.Failed());
    EXPECT_EQ(p.Apply(), 0) << "after the last record nothing more happens";
}

TEST(DemoPlayback, SpeedScalesRealTimeFromAQuarterToEightTimes)
{
    struct Case {
        // Each step doubles or halves the speed. Nine steps either way test that it stops at 8x
        // and 1/4x.
        int stepsFromNormal; // + faster, - slower
        uint32_t realTicks;
        uint32_t demoTicks;
        const char* text;
    };
    const Case cases[] = {
        {0, 100, 100, "1x"},   {1, 100, 200, "2x"},   {3, 100, 800, "8x"},   {9, 100, 800, "8x"},
        {-1, 100, 50, "1/2x"}, {-2, 100, 25, "1/4x"}, {-9, 100, 25, "1/4x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DemoPlayback playback;
        playback.StartClock(1000);
        for (int i = 0; i < c.stepsFromNormal; ++i)
            playback.Faster();
        for (int i = 0; i > c.stepsFromNormal; --i)
            playback.Slower();
        playback.Advance(c.realTicks);
        // Only the ticks that pass are scaled, not the starting time: at 2x, 100 real ticks take
        // the clock from 1000 to 1200.
        EXPECT_EQ(playback.Elapsed(), 1000 + c.demoTicks);
        EXPECT_STREQ(playback.SpeedText(), c.text);
    }

    // At a quarter speed single ticks add up instead of being lost.
    DemoPlayback slow;
    slow.StartClock(0);
    slow.Slower();
    slow.Slower();
    for (int i = 0; i < 8; ++i)
        slow.Advance(1);
    // Eight single ticks at a quarter make 2. Rounding each tick down by itself would leave the
    // clock at 0.
    EXPECT_EQ(slow.Elapsed(), 2u);
}

TEST(DemoPlayback, SkipAppliesEveryRecordPassedOverInOrder)
{
    Played p;
    p.playback.SetBytes(ScoresAt({100, 2000, 5000, 12000, 30000}), Str("t"));
    p.playback.StartClock(0);
    EXPECT_EQ(p.Apply(), 0);
    // The clock is now at 10000, past the records at 100, 2000 and 5000. The next skip takes it to
    // 20000, which passes 12000 but leaves the one at 30000 to come.
    p.playback.Skip(10000);
    EXPECT_EQ(p.Apply(), 3);
    EXPECT_EQ(p.clients, (std::vector<int>{0, 1, 2}));
    p.playback.Skip(10000);
    EXPECT_EQ(p.Apply(), 1);
    EXPECT_FALSE(p.playback.Finished());
}

TEST(DemoPlayback, BadRecordEndsPlaybackAfterTheGoodOnesWithAMessage)
{
    struct Case {
        const char* what;
        size_t cutTo; // 0: no cut
        size_t byte;  // changed byte when not cut
        unsigned char value;
        const char* reason;
    };
    // Three score records of 30 bytes each.
    const Case cases[] = {
        {"cut", 75, 0, 0, "offset 60 (record cut off"},
        {"unknown id", 0, 60 + 8, 99, "offset 60 (unknown message id)"},
        {"trailer", 0, 30 + 29, 1, "offset 30 (trailer differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With all times at 0, a single Apply gets as far as the bad record. The cut at 75 leaves
        // 15 bytes of the third one, its header and 3 bytes of message.
        std::vector<unsigned char> demo = ScoresAt({0, 0, 0});
        if (c.cutTo)
            demo.resize(c.cutTo);
        else
            demo[c.byte] = c.value;
        Played p;
        p.playback.SetBytes(demo, Str("Samples/x.frd"));
        p.playback.StartClock(0);
        p.Apply();
        EXPECT_TRUE(p.playback.Finished());
        EXPECT_TRUE(p.playback.Failed());
        const std::string failure = p.playback.Failure().data();
        EXPECT_NE(failure.find("Demo Samples/x.frd: bad record at " + std::string(c.reason)),
                  std::string::npos)
            << failure;
        // Damage in the second record leaves one good record before it; in the other cases the
        // third is bad and two get through.
        EXPECT_EQ(p.clients.size(), (c.byte == 30 + 29) ? 1u : 2u);
        // Moving the clock on does not restart a failed playback.
        p.playback.Skip(100000);
        EXPECT_EQ(p.Apply(), 0);
    }
}

// A record hours after the one before it ends playback there with the
// checker's reason instead of leaving the player waiting for it.
TEST(DemoPlayback, TimeJumpOfHoursEndsPlaybackWithAMessage)
{
    Played p;
    // The gap is 10800000 ticks, three hours. The record at 200 after it is not reached, although
    // the clock passes its time.
    p.playback.SetBytes(ScoresAt({0, 100, 100 + 3 * 3600 * 1000, 200}), Str("Samples/x.frd"));
    // The length counts only the records before the bad one, so the player is not shown hours that
    // will never play.
    EXPECT_EQ(p.playback.Duration(), 100u);
    p.playback.StartClock(0);
    p.playback.Advance(1000);
    EXPECT_EQ(p.Apply(), 2);
    EXPECT_TRUE(p.playback.Finished());
    EXPECT_STREQ(p.playback.Failure().data(),
                 "Demo Samples/x.frd: bad record at offset 60 (time jumps more than an hour ahead)");
}

TEST(DemoPlayback, TimeTextShowsClockLengthSpeedAndPause)
{
    DemoPlayback playback;
    playback.SetBytes(ScoresAt({0, 190000}), Str("t"));
    // 62540 ticks are 1 minute and 2.54 seconds, shown cut to tenths as 1:02.5; the length of
    // 190000 gives 3:10.0.
    playback.StartClock(62540);
    playback.Faster();
    EXPECT_STREQ(DemoTimeText(playback, false).data(), "Demo 1:02.5 / 3:10.0  2x");
    EXPECT_STREQ(DemoTimeText(playback, true).data(), "Demo 1:02.5 / 3:10.0  2x  paused");
}

} // namespace
