/*
 * Gives the vector and colour types their constants, lengths and stream input and output. A Read
 * gathers its floats in a local array through ReadFloats and assigns the object once the last one
 * has arrived, so a failed read leaves the old value whole. A Write passes its components to
 * WriteFloats in the order the matching Read takes them back.
 */
#include <Utils/Point.h>
#include <Utils/Stream.h>

#include <cmath>
#include <initializer_list>

const Point3Vexo Point3Vexo::origin(0, 0, 0);
const Point3Vexo Point3Vexo::zero(0, 0, 0);
const Point3Vexo Point3Vexo::xAxis(1, 0, 0);
const Point3Vexo Point3Vexo::yAxis(0, 1, 0);
const Point3Vexo Point3Vexo::zAxis(0, 0, 1);

const AColorVexo AColorVexo::black(0, 0, 0, 1);
const AColorVexo AColorVexo::white(1, 1, 1, 1);
const AColorVexo AColorVexo::red(1, 0, 0, 1);
const AColorVexo AColorVexo::green(0, 1, 0, 1);
const AColorVexo AColorVexo::blue(0, 0, 1, 1);

namespace {

// Reads n floats into v; false at the first short read.
bool ReadFloats(Stream* s, float* v, int n)
{
    if (!s)
        return false;
    for (int i = 0; i < n; ++i)
        if (!s->ReadValue(v[i]))
            return false;
    return true;
}

// A null stream counts as a failure. Floats written before the failing one have already gone out
// and are not taken back.
bool WriteFloats(Stream* s, std::initializer_list<float> values)
{
    if (!s)
        return false;
    for (float f : values)
        if (!s->WriteValue(f))
            return false;
    return true;
}

} // namespace

float Point2Vexo::Length() const
{
    return std::sqrt(x * x + y * y);
}

// Returns the length from before the scaling: (3, 4) returns 5 and becomes (0.6, 0.8). A zero
// vector stays as it is and returns 0.
float Point2Vexo::Normalize()
{
    float len = Length();
    if (len > 0) {
        x /= len;
        y /= len;
    }
    return len;
}

bool Point2Vexo::Read(Stream* s)
{
    float v[2];
    if (!ReadFloats(s, v, 2))
        return false;
    *this = Point2Vexo(v[0], v[1]);
    return true;
}

bool Point2Vexo::Write(Stream* s) const
{
    return WriteFloats(s, {x, y});
}

float Point3Vexo::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

float Point3Vexo::Normalize()
{
    float len = Length();
    if (len > 0) {
        x /= len;
        y /= len;
        z /= len;
    }
    return len;
}

// Works on a copy, so a zero vector comes back as zero and not with unit length.
Point3Vexo Point3Vexo::Normalized() const
{
    Point3Vexo p(*this);
    p.Normalize();
    return p;
}

bool Point3Vexo::Read(Stream* s)
{
    float v[3];
    if (!ReadFloats(s, v, 3))
        return false;
    *this = Point3Vexo(v[0], v[1], v[2]);
    return true;
}

bool Point3Vexo::Write(Stream* s) const
{
    return WriteFloats(s, {x, y, z});
}

float Distance(const Point3Vexo& a, const Point3Vexo& b)
{
    return (a - b).Length();
}

bool Point4Vexo::Read(Stream* s)
{
    float v[4];
    if (!ReadFloats(s, v, 4))
        return false;
    *this = Point4Vexo(v[0], v[1], v[2], v[3]);
    return true;
}

bool Point4Vexo::Write(Stream* s) const
{
    return WriteFloats(s, {x, y, z, w});
}

bool AColorVexo::Read(Stream* s)
{
    float v[4];
    if (!ReadFloats(s, v, 4))
        return false;
    *this = AColorVexo(v[0], v[1], v[2], v[3]);
    return true;
}

bool AColorVexo::Write(Stream* s) const
{
    return WriteFloats(s, {r, g, b, a});
}
