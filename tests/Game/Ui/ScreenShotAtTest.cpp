// The screenshot of a chosen frame, without a renderer: what is counted,
// when the picture is tried, and that each view counts its own frames.
#include <Game/Ui/ScreenShotAt.h>

#include <gtest/gtest.h>

namespace {

TEST(ScreenShotAt, TriesThePictureAtTheChosenFrameOnly)
{
    // Frames are numbered from 1, so with a request for frame 3 the first two calls leave the
    // result at 0 and the third turns it to -1. The fourth only raises the count.
    ScreenShotAt shot;
    shot.Request(3, "frame.bmp");
    shot.FrameDone(800, 600);
    shot.FrameDone(800, 600);
    EXPECT_EQ(shot.Result(), 0) << "not yet";
    shot.FrameDone(800, 600);
    EXPECT_EQ(shot.Result(), -1) << "no renderer: the picture cannot be written";
    shot.FrameDone(800, 600);
    EXPECT_EQ(shot.FramesDone(), 4);
    EXPECT_EQ(shot.Result(), -1) << "later frames leave the result as it was";
}

TEST(ScreenShotAt, NoPictureWithoutAUsableRequest)
{
    struct Case {
        const char* what;
        long frame;
        const char* file;
    };
    for (const Case& c : {Case{"no frame", 0, "frame.bmp"}, Case{"negative frame", -2, "frame.bmp"},
                          Case{"no file", 1, ""}}) {
        SCOPED_TRACE(c.what);
        ScreenShotAt shot;
        shot.Request(c.frame, c.file);
        // Three frames go past the frame 1 that the last case asks for, so its 0 means the request
        // was not taken up, not that its frame was never reached.
        for (int i = 0; i < 3; ++i)
            shot.FrameDone(800, 600);
        EXPECT_EQ(shot.Result(), 0);
        EXPECT_EQ(shot.FramesDone(), 3);
    }
}

TEST(ScreenShotAt, RequestReplacesTheEarlierOneAndEachViewCountsItsOwnFrames)
{
    ScreenShotAt first, second;
    first.Request(1, "first.bmp");
    first.FrameDone(800, 600);
    ASSERT_EQ(first.Result(), -1);
    // Frame 0 cancels, but the frame count carries on: one frame before this and one after give
    // the 2 checked at the end.
    first.Request(0, "first.bmp");
    EXPECT_EQ(first.Result(), 0) << "a new request clears the result";
    first.FrameDone(800, 600);
    EXPECT_EQ(first.Result(), 0) << "cancelled";

    second.Request(1, "second.bmp");
    EXPECT_EQ(second.FramesDone(), 0);
    second.FrameDone(800, 600);
    EXPECT_EQ(second.Result(), -1) << "the second view's first frame is its own frame 1";
    EXPECT_EQ(first.FramesDone(), 2);
}

} // namespace
