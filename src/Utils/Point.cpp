#include <Utils/Point.h>
#include <Utils/Stream.h>

#include <cmath>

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

// Reads n floats into a scratch copy first, so a short read leaves the
// destination untouched.
bool ReadFloats(Stream* s, float* dest, int n)
{
    if (!s)
        return false;
    float scratch[4];
    for (int i = 0; i < n; ++i)
        if (!s->ReadValue(scratch[i]))
            return false;
    for (int i = 0; i < n; ++i)
        dest[i] = scratch[i];
    return true;
}

bool WriteFloats(Stream* s, const float* src, int n)
{
    if (!s)
        return false;
    for (int i = 0; i < n; ++i)
        if (!s->WriteValue(src[i]))
            return false;
    return true;
}

} // namespace

float Point2Vexo::Length() const
{
    return std::sqrt(x * x + y * y);
}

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
    return ReadFloats(s, &x, 2);
}

bool Point2Vexo::Write(Stream* s) const
{
    return WriteFloats(s, &x, 2);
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

Point3Vexo Point3Vexo::Normalized() const
{
    Point3Vexo p(*this);
    p.Normalize();
    return p;
}

bool Point3Vexo::Read(Stream* s)
{
    return ReadFloats(s, &x, 3);
}

bool Point3Vexo::Write(Stream* s) const
{
    return WriteFloats(s, &x, 3);
}

float Distance(const Point3Vexo& a, const Point3Vexo& b)
{
    return (a - b).Length();
}

bool Point4Vexo::Read(Stream* s)
{
    return ReadFloats(s, &x, 4);
}

bool Point4Vexo::Write(Stream* s) const
{
    return WriteFloats(s, &x, 4);
}

bool AColorVexo::Read(Stream* s)
{
    return ReadFloats(s, &r, 4);
}

bool AColorVexo::Write(Stream* s) const
{
    return WriteFloats(s, &r, 4);
}
