/*
 * Scatters a World's stars and star dust, and keeps the dust around the player. The stars lie on a
 * sphere about the origin, and those near the sun shrink or vanish, so the sun must be set before
 * they are made. Dust starts in a cube around a given centre, and each later update folds specks
 * that fell outside back into a cube around player1, so a fixed number of records serves a moving
 * player.
 */
#include <Game/World/World.h>

#include <Game/World/GameObject.h>
#include <Utils/RandomVexo.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kStarSphereRadius = 25.0f;
constexpr float kTwoPi = 6.28318530717958647692f;

} // namespace

void World::InitStars()
{
    const int count = std::clamp(stars, 0, ParticleSysVexo::MAX_PARTICLES);
    starParticles.SetPosUsage(PSYSU_VALUE);
    starParticles.SetSizeUsage(PSYSU_VALUE);
    starParticles.SetNumParticles(count, false);
    starSizes.assign(static_cast<size_t>(count), 0.0f);
    const Point3Vexo sunDir = sun.pos.Normalized();
    const bool hasSun = sun.size > 0.0f && sunDir.LengthSq() > 0.0f;
    for (int i = 0; i < count; ++i) {
        float size = 0.3f + 0.7f * RandomVexo::Uniform();
        const float a = RandomVexo::Uniform() * kTwoPi;
        const float b = RandomVexo::Uniform() * kTwoPi;
        // Here a is the elevation and b the turn about the y axis. The squares of the three
        // factors add up to 1, so each star lies exactly kStarSphereRadius from the origin.
        const Point3Vexo pos(std::cos(b) * std::cos(a) * kStarSphereRadius, std::sin(a) * kStarSphereRadius,
                             std::sin(b) * std::cos(a) * kStarSphereRadius);
        if (hasSun) {
            // Stars behind the sun's disc vanish, those at its rim fade.
            const float cosine = std::clamp(DotProd(pos.Normalized(), sunDir), -1.0f, 1.0f);
            const float degrees = std::acos(cosine) * 180.0f / (kTwoPi / 2.0f);
            const float inner = sun.size * 0.8f;
            // With sun.size 10, inner is 8: a star 7 degrees from the sun's centre gets size 0,
            // one at 9 degrees keeps half its size, and one at 10 or more is untouched.
            if (degrees <= inner)
                size = 0.0f;
            else if (degrees < sun.size)
                size *= (degrees - inner) / (sun.size - inner);
        }
        starSizes[static_cast<size_t>(i)] = size;
        starParticles.SetPos(i, pos);
        starParticles.SetSize(i, size);
    }
}

void World::InitStarDust(const Point3Vexo& centre)
{
    const int count = std::max(0, starDust);
    starDustRecords.assign(static_cast<size_t>(count), StarDustRecord{});
    const float d = static_cast<float>(starDustDist);
    for (StarDustRecord& dust : starDustRecords) {
        dust.pos = Point3Vexo(centre.x + RandomVexo::Uniform(-d, d), centre.y + RandomVexo::Uniform(-d, d),
                              centre.z + RandomVexo::Uniform(-d, d));
        dust.angle = RandomVexo::Uniform() * 90.0f;
    }
}

void World::UpdateStarDust()
{
    if (!player1 || !player1->xform || starDustDist <= 0)
        return;
    const Point3Vexo c = player1->xform->GetWorldOrigin();
    const float d = static_cast<float>(starDustDist);
    for (StarDustRecord& dust : starDustRecords)
        for (int axis = 0; axis < 3; ++axis) {
            float& v = dust.pos[axis];
            // With d = 50 and an offset of 130, the remainder over the cube's width of 100 is 30,
            // so the speck lands 30 units from the player on this axis.
            const float offset = v - c[axis];
            // One wrap per frame is enough for ordinary speeds; a jump (a
            // respawn far away) is folded back in one step.
            if (std::fabs(offset) > d)
                v = c[axis] + std::remainder(offset, 2.0f * d);
        }
}
