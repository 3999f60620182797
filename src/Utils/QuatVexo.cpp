/*
 * Implements quaternion algebra and the conversions to and from matrices, Euler angles and
 * angle-axis pairs, with w as the scalar part and angles in radians. The Euler conversion and both
 * matrix rotations go through MakeMatrix, and Set leads back from a matrix. Zero lengths are
 * caught before the divisions they would spoil.
 */
#include <Utils/QuatVexo.h>
#include <Utils/Matrix.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <cmath>

QuatVexo QuatVexo::operator*(const QuatVexo& b) const
{
    const QuatVexo& a = *this;
    return QuatVexo(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Adding means composing rotations, not summing components. Subtraction multiplies by the inverse,
// so (a + b) - b gives a back for a non-zero b.
QuatVexo QuatVexo::operator+(const QuatVexo& b) const
{
    return *this * b;
}

QuatVexo QuatVexo::operator-(const QuatVexo& b) const
{
    return *this * b.Inverse();
}

// Divides the conjugate by the squared length, which holds for lengths other than 1 too: (0, 0, 0,
// 2) gives (0, 0, 0, 0.5). A zero quaternion gives zero.
QuatVexo QuatVexo::Inverse() const
{
    float n = x * x + y * y + z * z + w * w;
    if (n == 0)
        n = 1;
    return QuatVexo(-x / n, -y / n, -z / n, w / n);
}

QuatVexo* QuatVexo::Invert()
{
    *this = Inverse();
    return this;
}

float QuatVexo::Length() const
{
    return std::sqrt(x * x + y * y + z * z + w * w);
}

void QuatVexo::Normalize()
{
    float len = Length();
    if (len == 0) {
        *this = QuatVexo();
        return;
    }
    x /= len;
    y /= len;
    z /= len;
    w /= len;
}

void QuatVexo::MakeMatrix(Matrix& m) const
{
    m.SetIdentity();
    if (x == 0 && y == 0 && z == 0 && w == 1)
        return;
    float n = x * x + y * y + z * z + w * w;
    // The division by the squared length keeps scale out of the matrix when the quaternion is not
    // of unit length. A quarter turn about z, (0, 0, 0.7071, 0.7071), has s = 2 and gives m[1] =
    // -1 and m[4] = 1.
    float s = n == 0 ? 1 : 2 / n;
    m[0] = 1 - s * (y * y + z * z);
    m[1] = s * (x * y - z * w);
    m[2] = s * (x * z + y * w);
    m[4] = s * (x * y + z * w);
    m[5] = 1 - s * (x * x + z * z);
    m[6] = s * (y * z - x * w);
    m[8] = s * (x * z - y * w);
    m[9] = s * (y * z + x * w);
    m[10] = 1 - s * (x * x + y * y);
}

QuatVexo* QuatVexo::Set(const Matrix& m)
{
    float t = m[0] + m[5] + m[10];
    // For a rotation the trace is 4w² - 1, so a positive one means w is large enough to divide by.
    // The identity has t = 3, r = 2 and w = 1.
    if (t > 0) {
        float r = std::sqrt(t + 1);
        w = r / 2;
        float k = 0.5f / r;
        x = (m[9] - m[6]) * k;
        y = (m[2] - m[8]) * k;
        z = (m[4] - m[1]) * k;
        return this;
    }
    // Largest-diagonal case. The second comparison is against m5 even when the
    // first one chose x; any axis with a non-zero component gives the right
    // result, and the one chosen here always has one.
    int i = m[0] < m[5] ? 1 : 0;
    if (m[5] < m[10])
        i = 2;
    // Keeps i, j and k in cyclic order, on which the sign of w below depends.
    static const int next[3] = {1, 2, 0};
    int j = next[i];
    int k = next[j];
    // m[5 * i] is the diagonal element of axis i. Rounding can push the sum just below zero, where
    // sqrt has no value.
    float r = std::sqrt(std::max(0.0f, m[5 * i] - (m[5 * k] + m[5 * j]) + 1));
    QuatVexo& q = *this;
    q[i] = r / 2;
    float f = r == 0 ? 0 : 0.5f / r;
    w = (m[j + 4 * k] - m[k + 4 * j]) * f;
    q[j] = (m[i + 4 * j] + m[j + 4 * i]) * f;
    q[k] = (m[i + 4 * k] + m[k + 4 * i]) * f;
    return this;
}

void QuatVexo::GetEuler(float* ax, float* ay, float* az) const
{
    Matrix m;
    MakeMatrix(m);
    float s = std::clamp(m[2], -1.0f, 1.0f);
    float c = std::sqrt(1 - s * s);
    // The root yields the positive cosine; with both elements negative the other sign is taken,
    // which keeps ax and az within a quarter turn of zero.
    if (m[0] < 0 && m[10] < 0)
        c = -c;
    // Near a quarter turn of the middle angle the outer two turn about the same axis, and dividing
    // by c would magnify rounding. The whole turn goes into ax.
    if (std::fabs(c) <= 0.001f) {
        *ax = std::atan2(-m[9], m[5]);
        *ay = -std::asin(s);
        *az = 0;
    } else {
        *ax = std::atan2(m[6] / c, m[10] / c);
        *ay = -std::atan2(s, c);
        *az = std::atan2(m[1] / c, m[0] / c);
    }
}

bool QuatVexo::Read(Stream* s)
{
    if (!s)
        return false;
    float v[4];
    for (float& f : v)
        if (!s->ReadValue(f))
            return false;
    *this = QuatVexo(v[0], v[1], v[2], v[3]);
    return true;
}

bool QuatVexo::Write(Stream* s) const
{
    return s && s->WriteValue(x) && s->WriteValue(y) && s->WriteValue(z) && s->WriteValue(w);
}

float QuatDot(const QuatVexo& a, const QuatVexo& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

QuatVexo QuatSlerp(const QuatVexo& a, const QuatVexo& b, float t)
{
    QuatVexo to = b;
    float cosAngle = QuatDot(a, b);
    // q and −q are the same rotation: go the short way round.
    if (cosAngle < 0) {
        cosAngle = -cosAngle;
        to = QuatVexo(-b.x, -b.y, -b.z, -b.w);
    }
    float wa, wb;
    // For nearly equal rotations sinAngle approaches 0, so linear weights replace the division;
    // Normalize below restores unit length.
    if (cosAngle > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        float angle = std::acos(std::min(cosAngle, 1.0f));
        float sinAngle = std::sin(angle);
        wa = std::sin((1 - t) * angle) / sinAngle;
        wb = std::sin(t * angle) / sinAngle;
    }
    QuatVexo q(wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z, wa * a.w + wb * to.w);
    q.Normalize();
    return q;
}

void RotateMatrix(Matrix& m, const QuatVexo& q)
{
    Matrix r;
    q.MakeMatrix(r);
    m.Multiply(r);
}

void PreRotateMatrix(Matrix& m, const QuatVexo& q)
{
    Matrix r;
    q.MakeMatrix(r);
    m.PreMultiply(r);
}

QuatVexo TransformQuat(const Matrix& m, const QuatVexo& q)
{
    Point3Vexo v(q.x, q.y, q.z);
    m.XFormVector(v);
    return QuatVexo(v.x, v.y, v.z, q.w);
}

void QuatToEuler(QuatVexo& q, float* angles)
{
    q.GetEuler(&angles[0], &angles[1], &angles[2]);
}

// The axis must have unit length for a unit result, as it is not normalised here. A half turn
// about z gives (0, 0, 1, 0).
QuatVexo QFromAngAxis(float angle, const Point3Vexo& axis)
{
    float s = std::sin(angle / 2);
    return QuatVexo(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2));
}

void AngAxisFromQ(const QuatVexo& q, float& angle, Point3Vexo& axis)
{
    QuatVexo n = q;
    n.Normalize();
    // Rounding can leave w just outside [−1, 1], where acos has no value.
    float half = std::acos(std::clamp(n.w, -1.0f, 1.0f));
    angle = 2 * half;
    float s = std::sin(half);
    // At no turn or a full turn the axis is undefined and is reported as the zero vector.
    if (std::fabs(s) <= 1e-6f)
        axis = Point3Vexo(0, 0, 0);
    else
        axis = Point3Vexo(n.x / s, n.y / s, n.z / s);
}

// Measures the rotation r for which a * r = b. Equal rotations give no usable axis.
float QangAxis(const QuatVexo& a, const QuatVexo& b, Point3Vexo& axis)
{
    float angle;
    AngAxisFromQ(a.Inverse() * b, angle, axis);
    return angle;
}
