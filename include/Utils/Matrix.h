#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Point.h>

class Stream;

// A 4x4 matrix of 16 floats in OpenGL's element order: m[0..2], m[4..6] and
// m[8..10] are the images of the unit x, y and z axes, m[12..14] the
// translation. A point p is carried to
//   x' = m0·x + m4·y + m8·z + m12
//   y' = m1·x + m5·y + m9·z + m13
//   z' = m2·x + m6·y + m10·z + m14
// The product a·b applies b first: (a·b)(p) = a(b(p)).
// On a stream a matrix is its 16 floats in this order (64 bytes).
class UTILS_API Matrix {
public:
    float m[16];

    // The identity.
    Matrix();
    explicit Matrix(const float* elements);

    float& operator[](int i) { return m[i]; }
    const float& operator[](int i) const { return m[i]; }
    operator const float*() const { return m; }
    bool operator==(const Matrix& b) const;
    bool operator!=(const Matrix& b) const { return !(*this == b); }

    void SetIdentity();
    bool IsIdentity() const;

    // out = this·b (b applied first).
    void Multiply(const Matrix& b, Matrix& out) const;
    // out = b·this (this applied first).
    void PreMultiply(const Matrix& b, Matrix& out) const;
    // this = this·b.
    void Multiply(const Matrix& b);
    // this = b·this.
    void PreMultiply(const Matrix& b);

    void XFormPoint(const Point3Vexo& in, Point3Vexo& out) const;
    void XFormPoint(Point3Vexo& p) const;
    // As XFormPoint without the translation.
    void XFormVector(const Point3Vexo& in, Point3Vexo& out) const;
    void XFormVector(Point3Vexo& v) const;

    // Takes the length s of the x axis image as a uniform scale, divides the
    // three axis images by it and returns s. A zero x axis leaves the matrix
    // as it is (and 0 is returned). A non-uniform scale is not removed.
    float NoScale();
    // Transposes the upper-left 3x3 block, leaving the translation: inverts a
    // pure rotation.
    void RotInvert();

    // Full transpose of all 16 elements.
    void Transpose();
    // General inverse. Returns false (and leaves the matrix unchanged) when
    // the matrix is singular.
    bool Invert();

    Point3Vexo GetTranslation() const { return Point3Vexo(m[12], m[13], m[14]); }
    void SetTranslation(const Point3Vexo& t)
    {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
    }

    // Reads or writes the 16 floats; both stop at the first short transfer
    // and return false.
    bool Read(Stream* s);
    bool Write(Stream* s) const;
};

// The renderer hands the 16 floats to OpenGL as they are.
static_assert(sizeof(Matrix) == 64);
