/*
 * Checks the static clock functions, which read through TimeSystem::instance, and the two timers
 * that can stand behind them. The instance owns its timer and deletes it on replacement, so tests
 * that set it reset it to null before they end. Timing checks on real clocks use lower bounds
 * after a sleep and loose upper bounds after a start or reset.
 */
#include <Utils/TimeSystem.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace {

// sleep_for waits at least this long and may take longer, so elapsed time can be checked from
// below only.
void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Counts its destructions so ownership of the instance can be checked.
class CountedTimer : public TimeSystem {
public:
    // The counter has to outlive the timer, because the destructor writes to it.
    explicit CountedTimer(int* deaths) : deaths(deaths) {}
    ~CountedTimer() override { ++*deaths; }
    int* deaths;
};

// Steps by 10 ticks on every update, so that a reading tells whether it
// updated the timer.
class SteppingTimer : public TimeSystem {
public:
    void Update() override { ticks += 10; }
};

} // namespace

// Callers need no null check: without a timer the time reads 0, and the rate falls back to 1000.
TEST(TimeSystem, ClockHelpersWithoutAnInstance)
{
    TimeSystem::instance = nullptr;
    EXPECT_EQ(TimeSystem::TicksPerSecond(), 1000u);
    EXPECT_EQ(TimeSystem::Now(), 0u);
    EXPECT_EQ(TimeSystem::LastTicks(), 0u);
}

TEST(TimeSystem, NowUpdatesTheInstanceAndLastTicksOnlyReadsIt)
{
    // The instance owns this object. The raw pointer stays valid until the instance is reset at
    // the end.
    auto* timer = new SteppingTimer;
    TimeSystem::instance = timer;
    timer->ticks = 500;
    EXPECT_EQ(TimeSystem::LastTicks(), 500u);
    EXPECT_EQ(TimeSystem::LastTicks(), 500u) << "reading does not update";
    // Now updates first and then reads, so 500 becomes 510.
    EXPECT_EQ(TimeSystem::Now(), 510u);
    EXPECT_EQ(TimeSystem::Now(), 520u);
    EXPECT_EQ(TimeSystem::LastTicks(), 520u) << "the reading of the last update";

    // A rate of 0 is replaced by 1000, so callers can divide by the result. Other rates, such as
    // 250, pass unchanged.
    for (const auto& [rate, expected] : {std::pair<uint32_t, uint32_t>{1000, 1000}, {250, 250}, {0, 1000}}) {
        timer->ticksPerSecond = rate;
        EXPECT_EQ(TimeSystem::TicksPerSecond(), expected) << "rate " << rate;
    }
    TimeSystem::instance = nullptr;
}

TEST(TimeSystem, CreateInstallsTheHighResolutionTimer)
{
    TimeSystem::Create();
    ASSERT_TRUE(TimeSystem::instance);
    auto* timer = dynamic_cast<TimerHPC*>(TimeSystem::instance.get());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->ticksPerSecond, 1000u);
    EXPECT_GE(timer->countsPerTick, 1);
    TimeSystem::instance = nullptr;
}

TEST(TimeSystem, HighResolutionTicksAreMonotonicMilliseconds)
{
    TimerHPC timer;
    ASSERT_TRUE(timer.Start());
    timer.Update();
    uint32_t previous = timer.ticks;
    EXPECT_LT(previous, 1000u) << "counted from Start";
    for (int i = 0; i < 200; ++i) {
        timer.Update();
        // Back-to-back updates can fall within the same millisecond, so equal readings are
        // allowed.
        ASSERT_GE(timer.ticks, previous);
        previous = timer.ticks;
    }
    SleepMs(30);
    timer.Update();
    EXPECT_GE(timer.ticks, 30u);

    // Reset has to move the starting point as well as clear ticks. Otherwise the next update would
    // again read 30 or more.
    timer.Reset();
    EXPECT_EQ(timer.ticks, 0u);
    timer.Update();
    EXPECT_LT(timer.ticks, 30u) << "counted from the reset";
}

TEST(TimeSystem, FallbackTimerFollowsWallTimeWhileTheProcessSleeps)
{
    TimeSystem timer;
    EXPECT_TRUE(timer.Start());
    EXPECT_EQ(timer.ticks, 0u);
    timer.Update();
    uint32_t before = timer.ticks;
    // A processor-time clock would stand still here.
    SleepMs(40);
    timer.Update();
    // Requires 35 ms of the 40 slept, which leaves room for the clock's granularity.
    EXPECT_GE(timer.ticks - before, 35u);
    timer.Reset();
    EXPECT_EQ(timer.ticks, 0u);
}

TEST(TimeSystem, InstanceOwnsItsTimer)
{
    int deaths = 0;
    TimeSystem::instance = new CountedTimer(&deaths);
    TimeSystem* same = TimeSystem::instance;
    // Self-assignment must not delete the object, or the instance would be left pointing at freed
    // memory.
    TimeSystem::instance = same;
    EXPECT_EQ(deaths, 0) << "assigning the same object keeps it";
    TimeSystem::instance = new CountedTimer(&deaths);
    EXPECT_EQ(deaths, 1) << "replacing deletes the previous timer";
    TimeSystem::instance = nullptr;
    EXPECT_EQ(deaths, 2);
}
