/*
 * Checks the text FormatExitReport makes from a filled ExitReport: once as a complete string, then
 * in the cases of a crash and of nothing to divide for the frame rate.
 */
#include <Game/App/GameApp.h>
#include <Game/Host/Reports.h>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ExitReport, HoldsEveryFieldInOrder)
{
    ExitReport r;
    r.day = 3;
    r.month = 7;
    r.year = 2025;
    r.hour = 9;
    r.minute = 5;
    r.second = 1;
    r.frames = 300;
    r.maxFrameTicks = 40;
    r.maxCollisionTicks = 7;
    r.collidersTotal = 15;
    r.collidersDuplicated = 18;
    r.collidersMin = 1;
    r.collidersMax = 2;
    // Printed with two decimals, so 1.034 comes out as 1.03.
    r.collidersAverage = 1.034f;
    r.maxScriptTicks = 3;
    r.totalTicks = 6500;
    // The frame rate comes from the loop time, not the total: 300 frames * 1000 / 5000 ticks =
    // 60.00, while 6500 ticks would give 46.15.
    r.loopTicks = 5000;
    const std::string text = FormatExitReport(r).data();
    EXPECT_EQ(text, "Game exits on 03.07.2025 9:05:01...\n"
                    "Total frames rendered: 300\n"
                    "Maximum frame time in ticks: 40\n"
                    "Maximum collisions time in ticks: 7\n"
                    "Colliders: total, duplicated: 15, 18\n"
                    "Colliders per sector: min, max, average: 1, 2, 1.03\n"
                    "Maximum scripts time in ticks: 3\n"
                    "Total running time in ticks: 6500\n"
                    "Average FPS: 60.00\n");
}

TEST(ExitReport, ACrashAndARunWithoutFramesOrTime)
{
    ExitReport r;
    r.crashed = true;
    r.loopTicks = 4000;
    const std::string noFrames = FormatExitReport(r).data();
    // rfind with position 0 can match only at the start, so this tests the prefix without fixing
    // the date after it.
    EXPECT_EQ(noFrames.rfind("Game *crashes* :( on ", 0), 0u);
    EXPECT_NE(noFrames.find("Average FPS: 0.00\n"), std::string::npos);
    r.frames = 10;
    r.loopTicks = 0; // ended within the tick it started
    EXPECT_NE(std::string(FormatExitReport(r).data()).find("Average FPS: 0.00\n"), std::string::npos);
}

} // namespace
