/*
 * Implements a 4x4 float transform for column vectors, stored column by column: the axes start at
 * m[0], m[4] and m[8], and the translation is in m[12] to m[14]. The products go through one
 * helper and a local result, so an output may be one of the operands. Points receive the
 * translation, vectors do not. Inverting and reading work on local copies and change the matrix
 * only on success.
 */
#include <Utils/Matrix.h>
#include <Utils/Stream.h>

#include <cmath>
#include <cstring>

namespace {

const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a·b with b applied first; out may not alias a or b.
void Product(const float* a, const float* b, float* out)
{
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) {
            // Column k of the result is a applied to column k of b. With b scaling by 2 and a
            // moving x by 1, out[0] is 2 and out[12] is 1, so x = 3 becomes 7.
            float sum = 0;
            for (int j = 0; j < 4; ++j)
                sum += b[4 * k + j] * a[4 * j + i];
            out[4 * k + i] = sum;
        }
}

} // namespace

Matrix::Matrix()
{
    std::memcpy(m, identity, sizeof(m));
}

// Copies 16 floats, so elements must point to at least that many, in the storage order of m.
Matrix::Matrix(const float* elements)
{
    std::memcpy(m, elements, sizeof(m));
}

// Compares exactly, without a tolerance: rounding differences make matrices unequal, and a NaN
// element makes a matrix unequal even to itself.
bool Matrix::operator==(const Matrix& b) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != b.m[i])
            return false;
    return true;
}

void Matrix::SetIdentity()
{
    std::memcpy(m, identity, sizeof(m));
}

bool Matrix::IsIdentity() const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != identity[i])
            return false;
    return true;
}

// Here b acts first and this matrix second; PreMultiply is the reverse order.
void Matrix::Multiply(const Matrix& b, Matrix& out) const
{
    float result[16];
    Product(m, b.m, result);
    std::memcpy(out.m, result, sizeof(result));
}

void Matrix::PreMultiply(const Matrix& b, Matrix& out) const
{
    float result[16];
    Product(b.m, m, result);
    std::memcpy(out.m, result, sizeof(result));
}

void Matrix::Multiply(const Matrix& b)
{
    Multiply(b, *this);
}

void Matrix::PreMultiply(const Matrix& b)
{
    PreMultiply(b, *this);
}

// Treats the point as having w = 1 and does not divide by a resulting w, so m[3], m[7], m[11] and
// m[15] have no effect.
void Matrix::XFormPoint(const Point3Vexo& in, Point3Vexo& out) const
{
    // Copied first because in and out may be the same object; otherwise the y and z rows would use
    // the x already overwritten.
    float x = in.x, y = in.y, z = in.z;
    out.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    out.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    out.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void Matrix::XFormPoint(Point3Vexo& p) const
{
    XFormPoint(p, p);
}

// Leaves out m[12] to m[14], since a direction does not change when the origin moves.
void Matrix::XFormVector(const Point3Vexo& in, Point3Vexo& out) const
{
    float x = in.x, y = in.y, z = in.z;
    out.x = m[0] * x + m[4] * y + m[8] * z;
    out.y = m[1] * x + m[5] * y + m[9] * z;
    out.z = m[2] * x + m[6] * y + m[10] * z;
}

void Matrix::XFormVector(Point3Vexo& v) const
{
    XFormVector(v, v);
}

// Measures only the first axis and divides all three by its length. Axis lengths 2, 2, 4 become 1,
// 1, 2 and the result is 2, so only a uniform scale is removed completely. The translation is
// kept. A first axis of length zero returns 0 and changes nothing.
float Matrix::NoScale()
{
    float s = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    if (s == 0)
        return 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 3; ++i)
            m[4 * axis + i] /= s;
    return s;
}

// Transposes the upper 3x3 part, which equals its inverse only when the axes are perpendicular and
// of unit length. The translation stays as it was.
void Matrix::RotInvert()
{
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
}

void Matrix::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[4 * r + c], m[4 * c + r]);
}

bool Matrix::Invert()
{
    // Cofactor expansion of the 4x4 inverse, in doubles to keep precision for
    // nearly singular matrices.
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i];
    double inv[16];
    // Each entry is a signed 3x3 determinant, already in transposed position, so only the division
    // by the determinant remains. For a scale of 2 with x translation 6, inv[0] is 4, inv[12] is
    // -24 and det is 8, giving 0.5 and -3.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero or a non-finite determinant is refused, and m is still unchanged here. A
    // nearly singular matrix passes and can give very large elements.
    if (det == 0 || !std::isfinite(det))
        return false;
    double invDet = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(inv[i] * invDet);
    return true;
}

bool Matrix::Read(Stream* s)
{
    if (!s)
        return false;
    // Collected here first so that a stream that ends early leaves the matrix intact, although the
    // values already read are consumed.
    float scratch[16];
    for (float& f : scratch)
        if (!s->ReadValue(f))
            return false;
    std::memcpy(m, scratch, sizeof(m));
    return true;
}

bool Matrix::Write(Stream* s) const
{
    if (!s)
        return false;
    // Same element order as Read. A failure part way leaves the earlier elements in the stream.
    for (float f : m)
        if (!s->WriteValue(f))
            return false;
    return true;
}
