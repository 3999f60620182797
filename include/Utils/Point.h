#pragma once

#include <Utils/UtilsApi.h>

class Stream;

// Plain value types of geometry and colour. They hold their floats and nothing
// else (no virtual table), so an array of them is an array of floats and a
// pointer to three consecutive matrix elements can be viewed as a Point3Vexo.
// On a stream each is its floats in order, 4 bytes each, little-endian.

struct UTILS_API Point2Vexo {
    float x, y;

    Point2Vexo() : x(0), y(0) {}
    Point2Vexo(float ax, float ay) : x(ax), y(ay) {}

    Point2Vexo operator+(const Point2Vexo& p) const { return Point2Vexo(x + p.x, y + p.y); }
    Point2Vexo operator-(const Point2Vexo& p) const { return Point2Vexo(x - p.x, y - p.y); }
    Point2Vexo operator-() const { return Point2Vexo(-x, -y); }
    Point2Vexo operator*(float s) const { return Point2Vexo(x * s, y * s); }
    Point2Vexo operator/(float s) const { return Point2Vexo(x / s, y / s); }
    Point2Vexo& operator+=(const Point2Vexo& p)
    {
        x += p.x;
        y += p.y;
        return *this;
    }
    Point2Vexo& operator-=(const Point2Vexo& p)
    {
        x -= p.x;
        y -= p.y;
        return *this;
    }
    Point2Vexo& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    bool operator==(const Point2Vexo& p) const { return x == p.x && y == p.y; }
    bool operator!=(const Point2Vexo& p) const { return !(*this == p); }
    float& operator[](int i) { return i == 0 ? x : y; }
    const float& operator[](int i) const { return i == 0 ? x : y; }

    float Length() const;
    // Scales to unit length and returns the old length; a zero vector stays
    // zero (and 0 is returned).
    float Normalize();

    bool Read(Stream* s);
    bool Write(Stream* s) const;
};

struct UTILS_API Point3Vexo {
    float x, y, z;

    Point3Vexo() : x(0), y(0), z(0) {}
    Point3Vexo(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    static const Point3Vexo origin; // (0, 0, 0)
    static const Point3Vexo zero;   // (0, 0, 0)
    static const Point3Vexo xAxis;  // (1, 0, 0)
    static const Point3Vexo yAxis;  // (0, 1, 0)
    static const Point3Vexo zAxis;  // (0, 0, 1)

    void Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }

    Point3Vexo operator+(const Point3Vexo& p) const { return Point3Vexo(x + p.x, y + p.y, z + p.z); }
    Point3Vexo operator-(const Point3Vexo& p) const { return Point3Vexo(x - p.x, y - p.y, z - p.z); }
    Point3Vexo operator-() const { return Point3Vexo(-x, -y, -z); }
    Point3Vexo operator*(float s) const { return Point3Vexo(x * s, y * s, z * s); }
    Point3Vexo operator/(float s) const { return Point3Vexo(x / s, y / s, z / s); }
    Point3Vexo& operator+=(const Point3Vexo& p)
    {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    Point3Vexo& operator-=(const Point3Vexo& p)
    {
        x -= p.x;
        y -= p.y;
        z -= p.z;
        return *this;
    }
    Point3Vexo& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Point3Vexo& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const Point3Vexo& p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const Point3Vexo& p) const { return !(*this == p); }
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    const float& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

    float Length() const;
    float LengthSq() const { return x * x + y * y + z * z; }
    // Scales to unit length and returns the old length; a zero vector stays
    // zero (and 0 is returned).
    float Normalize();
    // A unit-length copy (zero for a zero vector).
    Point3Vexo Normalized() const;

    bool Read(Stream* s);
    bool Write(Stream* s) const;
};

inline Point3Vexo operator*(float s, const Point3Vexo& p)
{
    return p * s;
}

inline float DotProd(const Point3Vexo& a, const Point3Vexo& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Point3Vexo CrossProd(const Point3Vexo& a, const Point3Vexo& b)
{
    return Point3Vexo(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

UTILS_API float Distance(const Point3Vexo& a, const Point3Vexo& b);

struct UTILS_API Point4Vexo {
    float x, y, z, w;

    Point4Vexo() : x(0), y(0), z(0), w(0) {}
    Point4Vexo(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    Point4Vexo(const Point3Vexo& p, float aw) : x(p.x), y(p.y), z(p.z), w(aw) {}

    bool operator==(const Point4Vexo& p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
    bool operator!=(const Point4Vexo& p) const { return !(*this == p); }
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    const float& operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    bool Read(Stream* s);
    bool Write(Stream* s) const;
};

// A colour with alpha, each component 0 to 1.
struct UTILS_API AColorVexo {
    float r, g, b, a;

    AColorVexo() : r(0), g(0), b(0), a(1) {}
    AColorVexo(float ar, float ag, float ab, float aa = 1) : r(ar), g(ag), b(ab), a(aa) {}

    static const AColorVexo black; // (0, 0, 0, 1)
    static const AColorVexo white; // (1, 1, 1, 1)
    static const AColorVexo red;   // (1, 0, 0, 1)
    static const AColorVexo green; // (0, 1, 0, 1)
    static const AColorVexo blue;  // (0, 0, 1, 1)

    AColorVexo operator*(float s) const { return AColorVexo(r * s, g * s, b * s, a * s); }
    AColorVexo operator+(const AColorVexo& c) const { return AColorVexo(r + c.r, g + c.g, b + c.b, a + c.a); }
    bool operator==(const AColorVexo& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const AColorVexo& c) const { return !(*this == c); }
    float& operator[](int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    const float& operator[](int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }

    bool Read(Stream* s);
    bool Write(Stream* s) const;
};

// Files, the renderer and views into matrix rows rely on these layouts.
static_assert(sizeof(Point2Vexo) == 8 && sizeof(Point3Vexo) == 12 && sizeof(Point4Vexo) == 16);
static_assert(sizeof(AColorVexo) == 16);
