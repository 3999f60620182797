#pragma once
#include <Utils/Point.h>

#include <cmath>

// Where to shoot a bolt of the given speed from `from` so that it meets a
// target at `at` moving at a constant `velocity`: the target's position at
// the time of flight t, the smallest positive root of
// |at + velocity t - from| = boltSpeed t. A target too fast to be caught
// (no root) is led by the time a bolt takes to reach where it is now. The
// bots aim with it and the HUD draws it as the lead marker.
inline Point3Vexo LeadPoint(const Point3Vexo& from, const Point3Vexo& at, const Point3Vexo& velocity,
                            float boltSpeed)
{
    const Point3Vexo d = at - from;
    const float dist = d.Length();
    if (!(boltSpeed > 0.0f) || !(dist > 0.0f))
        return at;
    // (v.v - s^2) t^2 + 2 (d.v) t + d.d = 0
    const float a = DotProd(velocity, velocity) - boltSpeed * boltSpeed;
    const float b = 2.0f * DotProd(d, velocity);
    const float c = DotProd(d, d);
    float t = dist / boltSpeed;
    if (std::fabs(a) < 1e-6f) {
        if (b < 0.0f)
            t = -c / b;
    } else {
        const float disc = b * b - 4.0f * a * c;
        if (disc >= 0.0f) {
            const float root = std::sqrt(disc);
            const float t1 = (-b - root) / (2.0f * a), t2 = (-b + root) / (2.0f * a);
            const float best = t1 > 0.0f && (t1 < t2 || t2 <= 0.0f) ? t1 : t2;
            if (best > 0.0f)
                t = best;
        }
    }
    if (!std::isfinite(t))
        return at;
    return at + velocity * t;
}
