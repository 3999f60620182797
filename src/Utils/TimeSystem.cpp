/*
 * Keeps a millisecond tick count that the rest of the program reads through static functions on
 * one shared instance. Create picks the timer: the one reading the monotonic system clock if it
 * starts, otherwise the base class with its steady_clock fallback. Now refreshes the count before
 * returning it, while LastTicks returns what the latest update stored, so code can reuse one time
 * value without reading the clock again.
 */
#include <Utils/TimeSystem.h>
#include <Utils/Log.h>

#include <chrono>

#include <time.h>

s_ptr<TimeSystem> TimeSystem::instance;

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// Reference point of the fallback clock: when the library was loaded.
const std::chrono::steady_clock::time_point loadTime = std::chrono::steady_clock::now();

// On failure count is left untouched, so callers keep their earlier value.
bool ReadCounter(int64_t& count)
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    // The cast comes before the multiplication so that the product is computed in 64 bits. 2 s and
    // 5 ns give 2000000005.
    count = static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return true;
}

} // namespace

void TimeSystem::Create()
{
    TimeSystem* timer = new TimerHPC;
    if (!timer->Start()) {
        delete timer;
        LogPrint("Could not create any system timer, using clock()!\n");
        timer = new TimeSystem;
    }
    instance = timer;
}

uint32_t TimeSystem::TicksPerSecond()
{
    const TimeSystem* timer = instance.get();
    // 1000 also covers the time before Create and a stored zero, so the result can be used as a
    // divisor.
    return timer && timer->ticksPerSecond ? timer->ticksPerSecond : 1000;
}

uint32_t TimeSystem::Now()
{
    TimeSystem* timer = instance.get();
    if (!timer)
        return 0;
    timer->Update();
    return timer->ticks;
}

uint32_t TimeSystem::LastTicks()
{
    const TimeSystem* timer = instance.get();
    return timer ? timer->ticks : 0;
}

TimeSystem::TimeSystem() : ticks(0), ticksPerSecond(1000) {}

TimeSystem::~TimeSystem() = default;

void TimeSystem::CheckMessages(Application*) {}

bool TimeSystem::Start()
{
    ticks = 0;
    return true;
}

void TimeSystem::Reset()
{
    ticks = 0;
}

void TimeSystem::Update()
{
    // clock() would count processor time, which stands still while the
    // process waits; wall time from a monotonic clock is what callers expect.
    auto elapsed = std::chrono::steady_clock::now() - loadTime;
    ticks = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

TimerHPC::TimerHPC() : countsPerTick(1), startCount(0) {}

bool TimerHPC::Start()
{
    if (!ReadCounter(startCount))
        return false;
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        return false;
    // The counter counts nanoseconds; a tick is one millisecond.
    ticksPerSecond = 1000;
    countsPerTick = kNanosecondsPerSecond / 1000;
    if (countsPerTick < 1)
        countsPerTick = 1;
    ticks = 0;
    return true;
}

void TimerHPC::Reset()
{
    ticks = 0;
    // Moving the start point makes the next Update count from here.
    ReadCounter(startCount);
}

void TimerHPC::Update()
{
    int64_t now = 0;
    if (!ReadCounter(now))
        return;
    // Part ticks are dropped: 2500000 ns after the start gives 2. The 32-bit result wraps after
    // about 49.7 days.
    ticks = static_cast<uint32_t>((now - startCount) / countsPerTick);
}
