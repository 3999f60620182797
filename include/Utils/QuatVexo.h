#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Point.h>

class Matrix;
class Stream;

// A rotation quaternion (x, y, z, w), w last; (0, 0, 0, 1) is the identity.
struct UTILS_API QuatVexo {
    float x, y, z, w;

    QuatVexo() : x(0), y(0), z(0), w(1) {}
    QuatVexo(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    bool operator==(const QuatVexo& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const QuatVexo& q) const { return !(*this == q); }
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    const float& operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    // Hamilton product this·b.
    QuatVexo operator*(const QuatVexo& b) const;
    // Composes rotations like operator* (it is not a component sum).
    QuatVexo operator+(const QuatVexo& b) const;
    // this · b.Inverse().
    QuatVexo operator-(const QuatVexo& b) const;

    // (−x, −y, −z, w) / n with n the squared norm (taken as 1 when it is 0).
    QuatVexo Inverse() const;
    QuatVexo* Invert();
    // Unit length; a zero quaternion becomes the identity.
    void Normalize();
    float Length() const;

    // The rotation matrix (identity elsewhere) of this quaternion.
    void MakeMatrix(Matrix& m) const;
    // The quaternion of the rotation part of m.
    QuatVexo* Set(const Matrix& m);
    // Euler angles in radians: ax about x, ay about y, az about z.
    void GetEuler(float* ax, float* ay, float* az) const;

    bool Read(Stream* s);
    bool Write(Stream* s) const;
};

UTILS_API float QuatDot(const QuatVexo& a, const QuatVexo& b);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc;
// nearly equal rotations are interpolated linearly and normalized.
UTILS_API QuatVexo QuatSlerp(const QuatVexo& a, const QuatVexo& b, float t);

// m = m·R with R the matrix of q (the rotation is applied first).
UTILS_API void RotateMatrix(Matrix& m, const QuatVexo& q);
// m = R·m.
UTILS_API void PreRotateMatrix(Matrix& m, const QuatVexo& q);
// The vector part carried through m (without translation), w unchanged.
UTILS_API QuatVexo TransformQuat(const Matrix& m, const QuatVexo& q);
// angles[0..2] = q.GetEuler.
UTILS_API void QuatToEuler(QuatVexo& q, float* angles);
// (sin(angle/2)·axis, cos(angle/2)); the axis is used as given (pass a unit axis).
UTILS_API QuatVexo QFromAngAxis(float angle, const Point3Vexo& axis);
// Angle (radians) and unit axis of q; the axis is (0, 0, 0) for no rotation.
UTILS_API void AngAxisFromQ(const QuatVexo& q, float& angle, Point3Vexo& axis);
// The rotation from a to b (a.Inverse()·b) as an angle, returned, and an axis.
UTILS_API float QangAxis(const QuatVexo& a, const QuatVexo& b, Point3Vexo& axis);

static_assert(sizeof(QuatVexo) == 16);
