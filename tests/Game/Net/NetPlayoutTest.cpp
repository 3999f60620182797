#include <Game/Net/NetPlayout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

// A server's send passes of one ship flying along x at `speed`, carried by a
// link of `delay` +- `jitter` seconds that keeps their order (as TCP does),
// with nothing coming through from `stallFrom` for `stallFor` seconds; a
// client draws the ship at 60 frames a second from its track. Returns the
// drawn x of every frame and, through `lags`, the playout's lag.
struct Link {
    double delay = 0.0;
    double jitter = 0.0;
    double stallFrom = 0.0;
    double stallFor = 0.0;
};

struct Drawn {
    std::vector<double> x;
    std::vector<double> behind; // seconds behind the server's ship, less the link's delay
};

constexpr double kSpeed = 80.0;
constexpr double kPass = 0.048;
constexpr double kFrame = 1.0 / 60.0;

Drawn Fly(const Link& link, double seconds)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(-link.jitter, link.jitter);
    struct Pass {
        double arrives;
        float x;
    };
    std::deque<Pass> inFlight;
    double lastArrival = 0.0;
    for (double sent = 0.0; sent < seconds; sent += kPass) {
        double arrives = std::max(sent + link.delay + spread(random), lastArrival);
        if (link.stallFor > 0.0 && arrives >= link.stallFrom && arrives < link.stallFrom + link.stallFor)
            arrives = link.stallFrom + link.stallFor;
        lastArrival = arrives;
        inFlight.push_back({arrives, static_cast<float>(kSpeed * sent)});
    }
    NetPlayout playout;
    NetTrack track;
    Drawn drawn;
    for (double now = 0.0; now < seconds; now += kFrame) {
        playout.Frame(kFrame);
        while (!inFlight.empty() && inFlight.front().arrives <= now) {
            const int pass = playout.Arrival(track.LastPass());
            track.Add(pass, playout.PassTime(), Point3Vexo(inFlight.front().x, 0, 0));
            inFlight.pop_front();
        }
        Point3Vexo at; // where the ship was made until its first update
        track.At(playout.PlayoutTime(), at);
        drawn.x.push_back(at.x);
        drawn.behind.push_back(now - link.delay - at.x / kSpeed);
    }
    return drawn;
}

// Mean and coefficient of variation of the frame-to-frame steps of frames
// [from, to).
struct Steps {
    double mean = 0.0;
    double cv = 0.0;
    double largest = 0.0;
};

Steps Measure(const std::vector<double>& x, size_t from, size_t to)
{
    std::vector<double> steps;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
        steps.push_back(x[i] - x[i - 1]);
    Steps s;
    for (double d : steps)
        s.mean += d / static_cast<double>(steps.size());
    double var = 0.0;
    for (double d : steps) {
        var += (d - s.mean) * (d - s.mean) / static_cast<double>(steps.size());
        s.largest = std::max(s.largest, d);
    }
    s.cv = std::sqrt(var) / s.mean;
    return s;
}

TEST(NetPlayout, ShipFlyingStraightIsDrawnAtAnEvenPaceWhateverTheLink)
{
    const double step = kSpeed * kFrame;
    struct Case {
        const char* name;
        Link link;
    } cases[] = {
        {"no delay", {0.0, 0.0}},
        {"25 ms +- 30", {0.025, 0.030}},
        {"75 ms +- 30", {0.075, 0.030}},
        {"150 ms +- 30", {0.150, 0.030}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = Fly(c.link, 20.0);
        // After the first three seconds, in which the pass clock settles.
        const Steps s = Measure(drawn.x, 180, drawn.x.size());
        EXPECT_NEAR(s.mean, step, step * 0.02);
        EXPECT_LT(s.cv, 0.05);
        EXPECT_LT(s.largest, step * 1.1);
        // Drawn behind the server by the link's delay and about its spread.
        EXPECT_GT(drawn.behind.back(), -c.link.jitter - 0.01);
        EXPECT_LT(drawn.behind.back(), 2 * c.link.jitter + 2 * kPass);
    }
}

TEST(NetPlayout, AfterAStallTheShipCatchesUpAndMovesEvenlyAgain)
{
    const double step = kSpeed * kFrame;
    const Drawn drawn = Fly({0.075, 0.030, 8.0, 3.0}, 20.0);
    const size_t stallFrame = static_cast<size_t>(8.0 / kFrame);
    const size_t healed = static_cast<size_t>(11.0 / kFrame);
    // In the stall the ship goes on a little, then waits.
    const double waited = drawn.x[healed - 2] - drawn.x[stallFrame + 60];
    EXPECT_NEAR(waited, 0.0, 1e-3);
    // Two seconds after the backlog came it is drawn where the passes say,
    // at the pace of before, and the lag is what it was.
    const Steps after = Measure(drawn.x, healed + 120, drawn.x.size());
    EXPECT_NEAR(after.mean, step, step * 0.02);
    EXPECT_LT(after.cv, 0.05);
    EXPECT_NEAR(drawn.behind.back(), drawn.behind[stallFrame - 1], 0.02);
}

TEST(NetTrack, InterpolatesBetweenPassesAndGoesOnBrieflyBeyondTheNewest)
{
    NetTrack track;
    Point3Vexo at;
    EXPECT_FALSE(track.At(0.0, at));
    track.Add(0, 1.0, Point3Vexo(10, 0, 0));
    ASSERT_TRUE(track.At(5.0, at));
    EXPECT_FLOAT_EQ(at.x, 10.0f); // one position: no velocity to go on with
    track.Add(1, 2.0, Point3Vexo(20, 0, 0));
    track.Add(1, 2.0, Point3Vexo(30, 0, 0)); // the same pass again replaces it
    ASSERT_TRUE(track.At(1.5, at));
    EXPECT_FLOAT_EQ(at.x, 20.0f);
    ASSERT_TRUE(track.At(0.5, at));
    EXPECT_FLOAT_EQ(at.x, 10.0f); // before the oldest: the oldest
    ASSERT_TRUE(track.At(2.1, at));
    EXPECT_NEAR(at.x, 32.0f, 1e-4);
    ASSERT_TRUE(track.At(9.0, at));
    EXPECT_NEAR(at.x, 30.0f + 20.0f * NetTrack::kMaxExtrapolation, 1e-4);
    // The oldest positions give way to new ones.
    for (int pass = 2; pass < 2 + NetTrack::kSize; ++pass)
        track.Add(pass, pass + 1.0, Point3Vexo(static_cast<float>(pass * 10), 0, 0));
    EXPECT_EQ(track.Count(), NetTrack::kSize);
    ASSERT_TRUE(track.At(0.0, at));
    EXPECT_FLOAT_EQ(at.x, 20.0f);
}

TEST(NetTrack, TurnsTheShorterWayRoundAndTakesNoTurnForAJump)
{
    NetTrack track;
    Point3Vexo at;
    EXPECT_FALSE(track.RotationAt(0.0, at));
    track.Add(0, 0.0, Point3Vexo(), Point3Vexo(170, 0, 10));
    track.Add(1, 1.0, Point3Vexo(), Point3Vexo(-170, 0, 30)); // 20 degrees on, across the wrap
    ASSERT_TRUE(track.RotationAt(0.5, at));
    EXPECT_NEAR(std::remainder(at.x, 360.0f), 180.0f * (at.x > 0 ? 1 : -1), 1e-3);
    EXPECT_NEAR(at.z, 20.0f, 1e-4);
    ASSERT_TRUE(track.RotationAt(1.5, at));
    EXPECT_FLOAT_EQ(at.x, -170.0f);                             // beyond the newest: the newest
    track.Add(2, 2.0, Point3Vexo(), Point3Vexo(-170, 120, 30)); // no ship turns that far in a pass
    ASSERT_TRUE(track.RotationAt(1.5, at));
    EXPECT_FLOAT_EQ(at.y, 120.0f);
}

} // namespace
