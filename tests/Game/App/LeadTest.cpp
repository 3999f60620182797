// Where a bolt meets a moving target: the bots aim there and the HUD's lead
// marker stands there.
#include <Game/Core/Lead.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

float Dist(const Point3Vexo& a, const Point3Vexo& b)
{
    return (a - b).Length();
}

TEST(LeadPoint, TheBoltAndTheTargetArriveTogether)
{
    const Point3Vexo from(0, 0, 0);
    const struct {
        Point3Vexo at, velocity;
    } cases[] = {
        {{0, 300, 0}, {40, 0, 0}},  // crossing
        {{0, 300, 0}, {0, -80, 0}}, // coming head-on
        {{0, 300, 0}, {0, 120, 0}}, // running away, slower than the bolt
        {{100, 200, -50}, {30, 20, 60}},
    };
    const float speed = 320.0f;
    for (const auto& c : cases) {
        const Point3Vexo lead = LeadPoint(from, c.at, c.velocity, speed);
        // The time the target takes to the lead point is the bolt's time.
        const float t = Dist(lead, c.at) / c.velocity.Length();
        EXPECT_NEAR(Dist(lead, from), speed * t, 0.01f * speed * t + 0.01f) << c.at.x << " " << c.velocity.x;
        // And the lead point lies along the target's motion.
        EXPECT_NEAR(DotProd(lead - c.at, c.velocity), (lead - c.at).Length() * c.velocity.Length(), 0.5f);
    }
}

TEST(LeadPoint, StillTargetsFastTargetsAndNoSpeed)
{
    const Point3Vexo from(0, 0, 0), at(0, 300, 0);
    const Point3Vexo still = LeadPoint(from, at, Point3Vexo(), 320.0f);
    EXPECT_FLOAT_EQ(Dist(still, at), 0.0f);
    // Faster than the bolt and running away: never caught; led by the time
    // a bolt takes to where it is now.
    const Point3Vexo fast = LeadPoint(from, at, Point3Vexo(0, 400, 0), 320.0f);
    EXPECT_NEAR(fast.y, 300.0f + 400.0f * 300.0f / 320.0f, 0.1f);
    EXPECT_FLOAT_EQ(Dist(LeadPoint(from, at, Point3Vexo(10, 0, 0), 0.0f), at), 0.0f) << "no bolt speed";
    EXPECT_FLOAT_EQ(Dist(LeadPoint(at, at, Point3Vexo(10, 0, 0), 320.0f), at), 0.0f) << "at the target";
}

} // namespace
