/*
 * Plays a demo held in memory against a clock of adjustable speed. SetBytes scans the records once
 * to find the duration and the offset where playback has to end. After that the clock is started
 * and moved by Advance or Skip, and ApplyDue hands out, in file order, the records whose time has
 * come. The clock counts quarter ticks, which keeps the slowest speed exact in whole numbers.
 */
#include <Game/Demo/DemoPlayback.h>

#include <algorithm>
#include <utility>

namespace {

// Quarter ticks added per real tick, so 4 is normal speed. kSpeedNames has to keep the same order.
constexpr int kSpeedQuarters[DemoPlayback::kSpeedCount] = {1, 2, 4, 8, 16, 32};
constexpr const char* kSpeedNames[DemoPlayback::kSpeedCount] = {"1/4x", "1/2x", "1x", "2x", "4x", "8x"};

void AppendClock(Str& text, uint32_t ticks)
{
    // With 1000 ticks to a second, 83450 ticks are 834 tenths and print as 1:23.4.
    const uint32_t tenths = ticks / 100;
    Str part;
    part.printf("%u:%02u.%u", tenths / 600, tenths / 10 % 60, tenths % 10);
    text += part;
}

} // namespace

void DemoPlayback::SetBytes(std::vector<unsigned char> demoBytes, const Str& demoName)
{
    bytes = std::move(demoBytes);
    name = demoName;
    position = 0;
    finished = false;
    failure.Empty();
    level.Empty();
    levelGameType = 0;
    // The result may be ignored: without a usable level record, level stays empty and the demo
    // still plays.
    DemoReadLevel(bytes.data(), bytes.size(), level, levelGameType);
    duration = 0;
    // Playback ends at the first record that cannot be framed or whose time
    // does not follow the one before it (a jump of hours would stall the
    // player, not end it).
    playableEnd = bytes.size();
    badReason = nullptr;
    uint32_t lastTime = 0;
    DemoRecord record;
    for (size_t at = 0; at < bytes.size(); at = record.End()) {
        const DemoReadStatus status = DemoReadRecord(bytes.data(), bytes.size(), at, record);
        badReason = status != DemoReadStatus::Record ? DemoReadStatusText(status)
                                                     : DemoTimeFault(lastTime, record.time);
        if (badReason) {
            playableEnd = at;
            break;
        }
        lastTime = record.time;
        duration = record.time;
    }
}

bool DemoPlayback::Load(const Str& path)
{
    std::vector<unsigned char> read;
    if (!DemoReadFile(path, read))
        return false;
    SetBytes(std::move(read), path);
    return true;
}

void DemoPlayback::StartClock(uint32_t ticks)
{
    // Widened before multiplying, as four times a large 32-bit tick count would overflow.
    elapsedQuarters = static_cast<uint64_t>(ticks) * 4;
    clockStarted = true;
}

void DemoPlayback::Advance(uint32_t realTicks)
{
    elapsedQuarters += static_cast<uint64_t>(realTicks) * static_cast<uint64_t>(kSpeedQuarters[speedIndex]);
}

void DemoPlayback::Skip(uint32_t ticks)
{
    elapsedQuarters += static_cast<uint64_t>(ticks) * 4;
}

uint32_t DemoPlayback::Elapsed() const
{
    // Capped instead of cut to 32 bits, so a very long run does not wrap back to 0 and leave
    // records waiting.
    return static_cast<uint32_t>(std::min<uint64_t>(elapsedQuarters / 4, UINT32_MAX));
}

void DemoPlayback::Faster()
{
    speedIndex = std::min(speedIndex + 1, kSpeedCount - 1);
}

void DemoPlayback::Slower()
{
    speedIndex = std::max(speedIndex - 1, 0);
}

const char* DemoPlayback::SpeedText() const
{
    return kSpeedNames[speedIndex];
}

int DemoPlayback::ApplyDue(const std::function<void(const DemoRecord&)>& apply)
{
    int applied = 0;
    const uint32_t now = Elapsed();
    while (!finished) {
        if (position >= playableEnd) {
            if (badReason)
                failure.printf("Demo %s: bad record at offset %zu (%s)", name.data(), position, badReason);
            finished = true;
            break;
        }
        DemoRecord record;
        // The status needs no test, since SetBytes has framed each record before playableEnd.
        DemoReadRecord(bytes.data(), bytes.size(), position, record);
        if (record.time > now)
            break;
        // The position moves on before apply runs, so a nested call would not repeat this record.
        // apply must not replace the bytes, because record.message points into them.
        position = record.End();
        apply(record);
        ++applied;
    }
    return applied;
}

Str DemoTimeText(const DemoPlayback& playback, bool paused)
{
    Str text("Demo ");
    AppendClock(text, playback.Elapsed());
    text += " / ";
    AppendClock(text, playback.Duration());
    text += "  ";
    text += playback.SpeedText();
    // Paused wins over end, so a demo paused after its last record shows only "paused".
    if (paused)
        text += "  paused";
    else if (playback.Finished())
        text += "  end";
    return text;
}
