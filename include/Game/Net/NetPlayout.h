#pragma once

#include <Game/GameApi.h>
#include <Utils/Point.h>

#include <array>

// How a client draws what the server's send passes say about moving
// objects: each pass is given a time on a pass clock (passes are
// `interval` apart, the interval measured from their arrivals), and every
// frame draws the objects at one playout time on that clock, a little behind
// the newest pass, between the two passes that bracket it. Updates that come
// late, early or bunched by a jittery link then move nothing in steps: the
// playout time runs at the frames' own pace and follows the link's delay
// only by small changes of pace.

// The positions and angles (heading, pitch and roll in degrees, or
// whatever the rotation field means) of one object in the last passes, with
// their pass times.
class GAME_API NetTrack {
public:
    static constexpr int kSize = 8;
    // Beyond its newest position an object goes on at its last velocity
    // for at most this long (seconds), then waits.
    static constexpr double kMaxExtrapolation = 0.25;

    // A position of the pass `pass` at pass time `time`; a second one of the
    // same pass replaces the first.
    void Add(int pass, double time, const Point3Vexo& pos, const Point3Vexo& rot = Point3Vexo());
    // The position at pass time `time`; false when the track is empty.
    bool At(double time, Point3Vexo& out) const;
    // The angles at pass time `time`, each the shorter way round between two
    // passes (the newer ones when any differs by more than a quarter turn:
    // such a change is no turn), the newest beyond the newest pass.
    bool RotationAt(double time, Point3Vexo& out) const;
    int LastPass() const { return count > 0 ? passes[Index(count - 1)] : -1; }
    int Count() const { return count; }
    void Clear() { count = 0; }

private:
    int Index(int i) const { return (head + i) % kSize; } // i-th oldest
    std::array<double, kSize> times{};
    std::array<Point3Vexo, kSize> positions{};
    std::array<Point3Vexo, kSize> rotations{};
    std::array<int, kSize> passes{};
    int head = 0;
    int count = 0;
};

// The pass clock and the playout time of one client world.
class GAME_API NetPlayout {
public:
    // Every frame first: `seconds` of the client's frame.
    void Frame(double seconds);
    // An update of an object whose track's last pass is `lastPass` came this
    // frame: returns the pass it belongs to (a new pass starts when the
    // object has one of the current pass already, or when the current pass
    // began more than half an interval ago).
    int Arrival(int lastPass);
    // The pass time of pass `pass` (the current one; earlier passes keep the
    // time they were given).
    double PassTime() const { return passTime; }
    // Where the frame draws tracks on the pass clock.
    double PlayoutTime() const { return clock - lag; }
    // The interval of the passes (seconds) as measured so far.
    double Interval() const { return interval; }
    double Lag() const { return lag; }
    int Pass() const { return pass; }

    // Before any measure: the server's nominal pass.
    static constexpr double kNominalInterval = 0.033;

private:
    void NotePass();

    static constexpr int kArrivals = 64;
    double clock = 0.0;     // the sum of the frames' seconds
    int pass = -1;          // the current pass
    double passTime = 0.0;  // its time on the pass clock
    double passStart = 0.0; // the clock when its first update came
    double interval = kNominalInterval;
    std::array<double, kArrivals> arrivals{}; // clock of each pass's first update, by pass % kArrivals
    // The delay of the passes behind the pass clock: a slow average, its
    // mean deviation, and the lag the frame draws at (moves toward the
    // average plus twice the deviation at a bounded pace).
    double delay = 0.0;
    double deviation = 0.0;
    double lag = 0.0;
    bool measured = false;
    double lastArrival = 0.0; // the clock when the last pass began
    int slowPasses = 0;       // late passes in a row that came spread out
};
