/*
 * Wraps angles given in degrees and derives triangle normals and viewing angles, with a fixed
 * result where the input has no direction.
 */
#include <Utils/VexoMath.h>

#include <algorithm>
#include <cmath>

// Both ends are kept, so 180 and -180 stay as they are, while 270 becomes -90.
float WrapAngle180(float degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    if (degrees >= -180.0f && degrees <= 180.0f)
        return degrees;
    float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f)
        a -= 360.0f;
    else if (a < -180.0f)
        a += 360.0f;
    return a;
}

float WrapAngle360(float degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    float a = std::fmod(degrees, 360.0f);
    if (a < 0)
        a += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360, which lies outside the range.
    if (a >= 360.0f)
        a = 0;
    return a;
}

Point3Vexo GetTriNormal(const Point3Vexo& p0, const Point3Vexo& p1, const Point3Vexo& p2)
{
    Point3Vexo n = CrossProd(p1 - p0, p2 - p1);
    if (n.Normalize() == 0)
        return Point3Vexo(1, 0, 0);
    return n;
}

void GetAngles(const Point3Vexo& from, const Point3Vexo& to, float& elevation, float& azimuth)
{
    Point3Vexo d = to - from;
    if (d.Normalize() == 0)
        d = Point3Vexo(1, 0, 0);
    // Rounding may push a unit component just past 1.
    elevation = std::asin(std::clamp(d.z, -1.0f, 1.0f)) * radToDeg;
    float planar = std::sqrt(d.x * d.x + d.y * d.y);
    if (planar == 0) {
        // Straight up or down: no direction in the plane.
        azimuth = 0;
        return;
    }
    // acos yields 0 to 180 only; the sign of y picks the side, so direction (0, -1, 0) gives -90.
    azimuth = std::acos(std::clamp(d.x / planar, -1.0f, 1.0f)) * radToDeg;
    if (d.y < 0)
        azimuth = -azimuth;
}
