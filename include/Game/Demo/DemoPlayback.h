#pragma once

#include <Game/Demo/DemoFile.h>
#include <Game/GameApi.h>
#include <Utils/Str.h>

#include <cstdint>
#include <functional>
#include <vector>

// A demo being played: its bytes, how far the records have been applied,
// and the demo clock. The clock counts timer ticks since the game's start,
// as the records do; it runs at a chosen speed (1/4x to 8x), can jump
// ahead, and stands still while the game is paused (the caller simply does
// not advance it). Playback reads forward only.
class GAME_API DemoPlayback {
public:
    // Speeds in quarters of real time: 1/4x, 1/2x, 1x, 2x, 4x, 8x.
    static constexpr int kSpeedCount = 6;
    static constexpr int kNormalSpeed = 2;

    // Takes the demo's bytes; `name` is what messages call the demo.
    void SetBytes(std::vector<unsigned char> bytes, const Str& name);
    // Reads the demo file. False when it cannot be read.
    bool Load(const Str& path);
    const Str& Name() const { return name; }
    // The level and mode the demo names (DemoReadLevel); "" and 0 for a demo
    // that names none.
    const Str& Level() const { return level; }
    int LevelGameType() const { return levelGameType; }

    // ---- clock
    // Puts the clock at `ticks` since the game's start (the first frame).
    void StartClock(uint32_t ticks);
    bool ClockStarted() const { return clockStarted; }
    // Moves the clock on by `realTicks` of real time at the current speed.
    void Advance(uint32_t realTicks);
    // Jumps the clock ahead; the records passed over are applied by the next
    // ApplyDue, in order.
    void Skip(uint32_t ticks);
    uint32_t Elapsed() const;
    void Faster();
    void Slower();
    int SpeedIndex() const { return speedIndex; }
    // "1/4x", "1/2x", "1x", "2x", "4x" or "8x".
    const char* SpeedText() const;
    // Time of the last record played: the length of the demo.
    uint32_t Duration() const { return duration; }

    // ---- records
    // Hands every record that is due by Elapsed() to `apply`, in file order.
    // A record that is cut off or cannot be framed, or whose time breaks
    // DemoTimeFault's rule, ends the playback when it is reached: nothing
    // from it on is applied and Failed() tells why. Returns the number
    // applied.
    int ApplyDue(const std::function<void(const DemoRecord&)>& apply);
    // Every record has been applied, or playback was ended by a bad record.
    bool Finished() const { return finished; }
    bool Failed() const { return !failure.IsEmpty(); }
    // "Demo NAME: bad record at offset N (reason)".
    const Str& Failure() const { return failure; }
    size_t Position() const { return position; }
    size_t Size() const { return bytes.size(); }

    // The client whose ship the viewer follows (0 to 16).
    int viewedClient = 0;
    // The game clock at the last frame, to measure the frame's real time.
    uint32_t lastGameTime = 0;
    // The end (or the bad record) has been reported once.
    bool endReported = false;

private:
    std::vector<unsigned char> bytes;
    Str name;
    Str level;
    int levelGameType = 0;
    size_t position = 0;
    bool finished = false;
    Str failure;
    bool clockStarted = false;
    uint64_t elapsedQuarters = 0; // quarter ticks, so that 1/4x loses nothing
    int speedIndex = kNormalSpeed;
    uint32_t duration = 0;
    size_t playableEnd = 0;          // offset of the first bad record, or the size
    const char* badReason = nullptr; // what is wrong with it; null when none is
};

// "Demo 1:02.5 / 3:10.0  2x" (and "  paused" while the game is paused): the
// demo clock, the demo's length and the speed, for the screen.
GAME_API Str DemoTimeText(const DemoPlayback& playback, bool paused);
