#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Point.h>

// The math constants and the geometric helpers shared by engine and game.
// Angles are radians except where degrees are named.

constexpr float piVexo = 3.14159265358979f;
constexpr float twoPiVexo = 6.28318530717959f;
constexpr float halfPiVexo = 1.57079632679490f;
// Degrees to radians and back, as the engine converts its angles.
constexpr float degToRad = 0.017453292f;
constexpr float radToDeg = 57.29578f;

// Wraps an angle in degrees into [−180, 180] (angles already inside are kept
// as they are, so 180 stays 180) by fmod rather than by adding or subtracting
// 360 in a loop, which huge values would hang; a non-finite angle becomes 0.
UTILS_API float WrapAngle180(float degrees);
// Wraps an angle in degrees into [0, 360); a non-finite angle becomes 0.
UTILS_API float WrapAngle360(float degrees);

// Unit normal of the triangle: normalized (p1 − p0) × (p2 − p1), or (1, 0, 0)
// for a degenerate triangle.
UTILS_API Point3Vexo GetTriNormal(const Point3Vexo& p0, const Point3Vexo& p1, const Point3Vexo& p2);

// Direction from `from` to `to` as elevation (degrees above the x-y plane)
// and azimuth (degrees in the x-y plane from the x axis, −180 to 180,
// negative towards −y). A straight up or down direction has azimuth 0; equal
// points count as the direction (1, 0, 0).
UTILS_API void GetAngles(const Point3Vexo& from, const Point3Vexo& to, float& elevation, float& azimuth);
