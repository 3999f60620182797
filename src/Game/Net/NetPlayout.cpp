#include <Game/Net/NetPlayout.h>

#include <algorithm>
#include <cmath>

namespace {

// The delay's average takes each pass by this weight once it has settled
// (the first passes count more, so it settles within a few).
constexpr double kDelayWeight = 0.02;
constexpr double kDeviationWeight = 0.02;
constexpr int kSettlingPasses = 16;
// A pass later than the usual spread by more than this is not counted into
// the averages; this many such passes that came spread out restart them.
constexpr double kOutlierDeviations = 4.0;
constexpr double kOutlierSlack = 0.05;
constexpr int kSlowerLinkPasses = 20;
// A pass early by more than this counts as only this early.
constexpr double kMaxSpread = 0.1;
// The frame's lag moves toward its target by at most this share of the
// frame's time (a drawn motion faster or slower by as much), a larger share
// when it is far off, and jumps when it is further off than a stall.
constexpr double kSlewShare = 0.02;
constexpr double kFastSlewShare = 0.15;
constexpr double kFastSlewFrom = 0.06;
constexpr double kJumpFrom = 0.3;
// The lag the frame draws at: the usual delay and this many deviations.
constexpr double kLagDeviations = 2.0;
// Intervals measured over at least this many passes are believed.
constexpr int kMinIntervalPasses = 8;
constexpr double kIntervalWeight = 0.05;

Point3Vexo Lerp(const Point3Vexo& a, const Point3Vexo& b, double t)
{
    const float f = static_cast<float>(t);
    return a + (b - a) * f;
}

} // namespace

void NetTrack::Add(int pass, double time, const Point3Vexo& pos, const Point3Vexo& rot)
{
    if (count > 0 && passes[Index(count - 1)] == pass) {
        positions[Index(count - 1)] = pos;
        rotations[Index(count - 1)] = rot;
        return;
    }
    if (count == kSize) {
        head = (head + 1) % kSize;
        --count;
    }
    const int at = Index(count);
    times[at] = time;
    positions[at] = pos;
    rotations[at] = rot;
    passes[at] = pass;
    ++count;
}

bool NetTrack::At(double time, Point3Vexo& out) const
{
    if (count == 0)
        return false;
    const int newest = Index(count - 1);
    if (time >= times[newest]) {
        out = positions[newest];
        if (count < 2)
            return true;
        const int before = Index(count - 2);
        const double span = times[newest] - times[before];
        if (span > 0.0)
            out = Lerp(positions[before], positions[newest],
                       1.0 + std::min(time - times[newest], kMaxExtrapolation) / span);
        return true;
    }
    for (int i = count - 2; i >= 0; --i) {
        const int a = Index(i);
        if (times[a] > time)
            continue;
        const int b = Index(i + 1);
        out = Lerp(positions[a], positions[b], (time - times[a]) / (times[b] - times[a]));
        return true;
    }
    out = positions[Index(0)];
    return true;
}

bool NetTrack::RotationAt(double time, Point3Vexo& out) const
{
    if (count == 0)
        return false;
    out = rotations[Index(count - 1)];
    for (int i = count - 2; i >= 0; --i) {
        const int a = Index(i);
        if (times[a] > time)
            continue;
        const int b = Index(i + 1);
        if (time >= times[b])
            return true;
        const double t = (time - times[a]) / (times[b] - times[a]);
        Point3Vexo turned;
        for (int axis = 0; axis < 3; ++axis) {
            const float d = std::remainder(rotations[b][axis] - rotations[a][axis], 360.0f);
            if (std::fabs(d) > 90.0f)
                return true;
            turned[axis] = rotations[a][axis] + d * static_cast<float>(t);
        }
        out = turned;
        return true;
    }
    out = rotations[Index(0)];
    return true;
}

void NetPlayout::Frame(double seconds)
{
    clock += seconds;
    if (!measured)
        return;
    const double target = delay + kLagDeviations * deviation;
    const double error = target - lag;
    if (std::fabs(error) > kJumpFrom) {
        lag = target;
        return;
    }
    const double share = std::fabs(error) > kFastSlewFrom ? kFastSlewShare : kSlewShare;
    const double step = share * seconds;
    lag += std::clamp(error, -step, step);
}

int NetPlayout::Arrival(int lastPass)
{
    if (pass < 0 || lastPass == pass || clock - passStart > 0.5 * interval)
        NotePass();
    return pass;
}

void NetPlayout::NotePass()
{
    ++pass;
    passStart = clock;
    if (pass == 0) {
        passTime = 0.0;
        arrivals[0] = clock;
        return;
    }
    passTime += interval;
    // How late this pass is on the pass clock. A pass far later than the
    // usual spread counts as having come when it should have: a stall's
    // backlog, coming at once, moves neither the averages nor the interval.
    // Late passes that keep coming spread out are a link that got slower:
    // the averages start again from them.
    const double late = clock - passTime;
    const bool outlier = measured && late > delay + kOutlierDeviations * deviation + kOutlierSlack;
    const bool spreadOut = clock - lastArrival > 0.5 * interval;
    lastArrival = clock;
    slowPasses = outlier && spreadOut ? slowPasses + 1 : outlier ? slowPasses : 0;
    const bool restart = slowPasses >= kSlowerLinkPasses;
    arrivals[pass % kArrivals] = outlier && !restart ? passTime + delay : clock;
    const int span = std::min(pass, kArrivals - 1);
    if (span >= kMinIntervalPasses) {
        const double measuredInterval =
            (arrivals[pass % kArrivals] - arrivals[(pass - span) % kArrivals]) / span;
        interval += (measuredInterval - interval) * (span < kArrivals - 1 ? 1.0 : kIntervalWeight);
    }
    if (!measured || restart) {
        delay = late;
        deviation = 0.0;
        if (!measured)
            lag = delay;
        measured = true;
        slowPasses = 0;
        return;
    }
    if (outlier)
        return;
    const double settle = pass < kSettlingPasses ? 1.0 / (pass + 1) : 0.0;
    delay += (late - delay) * std::max(settle, kDelayWeight);
    const double spread = std::min(std::fabs(late - delay), kMaxSpread);
    deviation += (spread - deviation) * std::max(settle, kDeviationWeight);
}
