/*
 * Checks the math types against hand-worked values: points, the 4x4 matrix, their stream forms,
 * and the triangle, direction and angle helpers. The functions in the unnamed namespace compare
 * with a tolerance and build the matrices that the matrix tests share. A matrix is 16 floats in
 * one run, where elements 0 to 2, 4 to 6 and 8 to 10 are the images of the x, y and z axes.
 * Results that pass through rounding get a tolerance, while values that must stay unchanged are
 * compared exactly.
 */
#include <Utils/Matrix.h>
#include <Utils/Point.h>
#include <Utils/QuatVexo.h>
#include <Utils/Stream.h>
#include <Utils/VexoMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

void ExpectNear(const Point3Vexo& a, const Point3Vexo& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNearIdentity(const Matrix& m, float tol = 1e-5f)
{
    Matrix identity;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], identity[i], tol) << "element " << i;
}

Matrix Translation(float x, float y, float z)
{
    Matrix m;
    m.SetTranslation(Point3Vexo(x, y, z));
    return m;
}

// 90 degrees about z in the usual counter-clockwise sense: x -> y, y -> -x.
Matrix RotZ90()
{
    Matrix m;
    m[0] = 0;
    m[1] = 1;
    m[4] = -1;
    m[5] = 0;
    return m;
}

// A general affine matrix: rotation, uniform scale 2.5 and a translation.
Matrix SomeAffine()
{
    Point3Vexo axis(1, 2, 3);
    axis.Normalize();
    Matrix m;
    QFromAngAxis(0.7f, axis).MakeMatrix(m);
    // Scales only the 3x3 part: elements 3, 7 and 11 are skipped and stay 0, which keeps the
    // matrix affine. Each axis image grows from length 1 to 2.5, the number NoScale must later
    // give back.
    for (int i = 0; i < 12; ++i)
        if (i % 4 != 3)
            m[i] *= 2.5f;
    m.SetTranslation(Point3Vexo(4, -5, 6));
    return m;
}

} // namespace

TEST(Point3Vexo, NormalizeScalesToUnitAndLeavesZeroVectorAlone)
{
    Point3Vexo p(3, 0, 4);
    EXPECT_FLOAT_EQ(p.Normalize(), 5);
    ExpectNear(p, Point3Vexo(0.6f, 0, 0.8f));

    // A zero vector has no direction, and dividing by its length would give NaN. It is kept as it
    // is, and the returned 0 tells the caller.
    Point3Vexo zero;
    EXPECT_EQ(zero.Normalize(), 0);
    EXPECT_EQ(zero, Point3Vexo::zero);
    EXPECT_FALSE(std::isnan(Point3Vexo().Normalized().x));

    Point2Vexo p2(0, 0);
    EXPECT_EQ(p2.Normalize(), 0);
    EXPECT_EQ(p2, Point2Vexo(0, 0));
}

TEST(Point3Vexo, CrossAndDotFollowTheRightHandRule)
{
    EXPECT_EQ(CrossProd(Point3Vexo::xAxis, Point3Vexo::yAxis), Point3Vexo::zAxis);
    EXPECT_EQ(CrossProd(Point3Vexo::yAxis, Point3Vexo::zAxis), Point3Vexo::xAxis);
    EXPECT_EQ(CrossProd(Point3Vexo::yAxis, Point3Vexo::xAxis), -Point3Vexo::zAxis);
    // The product is (-14, -12.5, 13). Its dot with a is -14 - 25 + 39 = 0 and with b 56 - 62.5 +
    // 6.5 = 0, so it is perpendicular to both.
    Point3Vexo a(1, 2, 3), b(-4, 5, 0.5f);
    Point3Vexo c = CrossProd(a, b);
    EXPECT_NEAR(DotProd(c, a), 0, 1e-5f);
    EXPECT_NEAR(DotProd(c, b), 0, 1e-5f);
    EXPECT_FLOAT_EQ(DotProd(a, b), -4 + 10 + 1.5f);
}

TEST(MathTypes, StreamFormIsLittleEndianFloatsAndShortReadsFailWithoutChange)
{
    // The values lie back to back without header or padding: 3, 4 and 4 floats of 4 bytes make 44
    // bytes. The reads further down must therefore follow the order of the writes.
    MemStream s;
    ASSERT_TRUE(s.Create());
    Point3Vexo p(1, -2, 0.5f);
    AColorVexo c(0.25f, 0.5f, 0.75f, 1);
    QuatVexo q(0.1f, 0.2f, 0.3f, 0.9f);
    ASSERT_TRUE(p.Write(&s));
    ASSERT_TRUE(c.Write(&s));
    ASSERT_TRUE(q.Write(&s));
    ASSERT_EQ(s.Size(), 12 + 16 + 16);
    // 1.0f little-endian is 00 00 80 3F.
    const unsigned char one[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(std::memcmp(s.Addr(), one, 4), 0);

    ASSERT_TRUE(s.Seek(0, Stream::SeekBegin));
    Point3Vexo p2;
    AColorVexo c2;
    QuatVexo q2;
    EXPECT_TRUE(p2.Read(&s));
    EXPECT_TRUE(c2.Read(&s));
    EXPECT_TRUE(q2.Read(&s));
    EXPECT_EQ(p2, p);
    EXPECT_EQ(c2, c);
    EXPECT_EQ(q2, q);

    // Only 8 of 12 bytes left: the read fails and the point keeps its value.
    ASSERT_TRUE(s.Seek(s.Size() - 8, Stream::SeekBegin));
    Point3Vexo untouched(7, 8, 9);
    EXPECT_FALSE(untouched.Read(&s));
    EXPECT_EQ(untouched, Point3Vexo(7, 8, 9));
    EXPECT_FALSE(untouched.Read(nullptr));
}

TEST(Matrix, ProductAppliesTheArgumentFirst)
{
    Matrix a = Translation(1, 0, 0);
    Matrix b = RotZ90();

    // The point (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0). A vector is only turned
    // and ignores the translation.
    Matrix ab;
    a.Multiply(b, ab); // translate after rotating
    Point3Vexo p;
    ab.XFormPoint(Point3Vexo::origin, p);
    ExpectNear(p, Point3Vexo(1, 0, 0));
    ab.XFormPoint(Point3Vexo(1, 0, 0), p);
    ExpectNear(p, Point3Vexo(1, 1, 0));
    Point3Vexo v;
    ab.XFormVector(Point3Vexo::xAxis, v);
    ExpectNear(v, Point3Vexo::yAxis);

    Matrix ba;
    a.PreMultiply(b, ba); // rotate after translating
    ba.XFormPoint(Point3Vexo::origin, p);
    ExpectNear(p, Point3Vexo(0, 1, 0));

    // The in-place forms may use the matrix itself as an operand.
    Matrix inPlace = a;
    inPlace.Multiply(b);
    EXPECT_EQ(inPlace, ab);
    inPlace = a;
    inPlace.PreMultiply(b);
    EXPECT_EQ(inPlace, ba);
}

TEST(Matrix, InverseUndoesAGeneralAffineMatrix)
{
    Matrix m = SomeAffine();
    Matrix inv = m;
    ASSERT_TRUE(inv.Invert());
    Matrix product;
    m.Multiply(inv, product);
    ExpectNearIdentity(product);
    inv.Multiply(m, product);
    ExpectNearIdentity(product);

    Point3Vexo p(1, 2, 3), q;
    // The two-argument form writes to q, the one-argument form changes q in place. The tolerance
    // is wider because the rounding errors of both transforms add up.
    m.XFormPoint(p, q);
    inv.XFormPoint(q);
    ExpectNear(q, p, 1e-4f);
}

TEST(Matrix, SingularMatrixIsNotInverted)
{
    Matrix flat;
    flat[10] = 0; // squashes z
    Matrix copy = flat;
    EXPECT_FALSE(flat.Invert());
    EXPECT_EQ(flat, copy);
}

TEST(Matrix, TransposeAndRotInvert)
{
    Matrix m = SomeAffine();
    Matrix t = m;
    t.Transpose();
    // Transposing only moves elements, so the comparison can be exact. For r = 0 and c = 3,
    // element 3 must hold the old element 12.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t[4 * r + c], m[4 * c + r]);
    t.Transpose();
    EXPECT_EQ(t, m);

    // RotInvert inverts a pure rotation and keeps the translation.
    Matrix rot;
    QFromAngAxis(1.1f, Point3Vexo(0, 0.6f, 0.8f)).MakeMatrix(rot);
    rot.SetTranslation(Point3Vexo(1, 2, 3));
    Matrix inv = rot;
    inv.RotInvert();
    EXPECT_EQ(inv.GetTranslation(), Point3Vexo(1, 2, 3));
    // Cleared on both sides because RotInvert leaves the translation alone; kept in, it would give
    // the product an offset and the identity check would fail.
    rot.SetTranslation(Point3Vexo());
    inv.SetTranslation(Point3Vexo());
    Matrix product;
    rot.Multiply(inv, product);
    ExpectNearIdentity(product);
}

TEST(Matrix, NoScaleRemovesUniformScaleAndSkipsZeroScale)
{
    Matrix m = SomeAffine();
    EXPECT_NEAR(m.NoScale(), 2.5f, 1e-5f);
    for (int axis = 0; axis < 3; ++axis) {
        Point3Vexo image(m[4 * axis], m[4 * axis + 1], m[4 * axis + 2]);
        EXPECT_NEAR(image.Length(), 1, 1e-5f);
    }
    EXPECT_EQ(m.GetTranslation(), Point3Vexo(4, -5, 6));

    Matrix degenerate;
    degenerate[0] = 0;
    Matrix before = degenerate;
    EXPECT_EQ(degenerate.NoScale(), 0);
    EXPECT_EQ(degenerate, before); // no division by zero, no NaN
}

TEST(Matrix, StreamFormIs64BytesAndAShortReadFails)
{
    Matrix m = SomeAffine();
    MemStream s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(m.Write(&s));
    ASSERT_EQ(s.Size(), 64);
    EXPECT_EQ(std::memcmp(s.Addr(), m.m, 64), 0); // element order, little-endian

    ASSERT_TRUE(s.Seek(0, Stream::SeekBegin));
    Matrix back;
    ASSERT_TRUE(back.Read(&s));
    EXPECT_EQ(back, m);

    // 60 bytes hold 15 of the 16 floats. The target starts as the identity, so a partly stored
    // read would show up.
    MemStream shortStream(60, s.Addr());
    ASSERT_TRUE(shortStream.Open());
    Matrix untouched;
    EXPECT_FALSE(untouched.Read(&shortStream));
    EXPECT_TRUE(untouched.IsIdentity());
}

TEST(VexoMath, TriangleNormal)
{
    ExpectNear(GetTriNormal(Point3Vexo(0, 0, 0), Point3Vexo(2, 0, 0), Point3Vexo(2, 3, 0)),
               Point3Vexo::zAxis);
    ExpectNear(GetTriNormal(Point3Vexo(0, 0, 0), Point3Vexo(2, 3, 0), Point3Vexo(2, 0, 0)),
               -Point3Vexo::zAxis);
    // Collinear and coincident points have no normal.
    EXPECT_EQ(GetTriNormal(Point3Vexo(0, 0, 0), Point3Vexo(1, 1, 1), Point3Vexo(3, 3, 3)), Point3Vexo::xAxis);
    EXPECT_EQ(GetTriNormal(Point3Vexo(1, 1, 1), Point3Vexo(1, 1, 1), Point3Vexo(1, 1, 1)), Point3Vexo::xAxis);
}

TEST(VexoMath, GetAnglesOfDirections)
{
    // Angles are in degrees: elevation is measured from the xy plane, azimuth about z from +x
    // toward +y. For (3, 0, 3) the rise equals the run, which gives 45.
    struct Case {
        Point3Vexo to;
        float elevation, azimuth;
    } cases[] = {
        {{1, 0, 0}, 0, 0},  {{0, 1, 0}, 0, 90},      {{0, -1, 0}, 0, -90}, {{-1, 0, 0}, 0, 180},
        {{1, 1, 0}, 0, 45}, {{-1, -1, 0}, 0, -135},  {{3, 0, 3}, 45, 0},   {{0, -2, -2}, -45, -90},
        {{0, 0, 5}, 90, 0}, {{0, 0, -0.1f}, -90, 0}, // straight up and down: azimuth 0
        {{0, 0, 0}, 0, 0},                           // no direction: taken as +x
    };
    Point3Vexo from(0, 0, 0);
    for (const Case& c : cases) {
        float elevation = -1000, azimuth = -1000;
        GetAngles(from, c.to, elevation, azimuth);
        EXPECT_NEAR(elevation, c.elevation, 1e-3f) << c.to.x << "," << c.to.y << "," << c.to.z;
        EXPECT_NEAR(azimuth, c.azimuth, 1e-3f) << c.to.x << "," << c.to.y << "," << c.to.z;
    }
    // Only the difference matters.
    float e, a;
    GetAngles(Point3Vexo(10, 10, 10), Point3Vexo(10, 9, 10), e, a);
    EXPECT_NEAR(a, -90, 1e-3f);
}

TEST(VexoMath, WrapAngleNeverLoopsAndKeepsAnglesInRange)
{
    // WrapAngle180 keeps both 180 and -180, while WrapAngle360 excludes its upper end. For -725,
    // adding 720 gives -5, and another 360 gives 355.
    struct Case {
        float in, wrapped180, wrapped360;
    } cases[] = {
        {0, 0, 0},       {180, 180, 180}, {-180, -180, 180}, {190, -170, 190},        {-190, 170, 170},
        {540, 180, 180}, {720, 0, 0},     {-725, -5, 355},   {359.5f, -0.5f, 359.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(WrapAngle180(c.in), c.wrapped180, 1e-3f) << c.in;
        EXPECT_NEAR(WrapAngle360(c.in), c.wrapped360, 1e-3f) << c.in;
    }
    // At this size neighbouring floats lie far more than 360 apart, so subtracting one turn
    // changes nothing and a loop doing so would not end. Only the range is checked.
    const float huge[] = {1e30f, -1e30f, 3.4e38f};
    for (float h : huge) {
        float a = WrapAngle180(h);
        EXPECT_TRUE(a >= -180 && a <= 180) << h;
        float b = WrapAngle360(h);
        EXPECT_TRUE(b >= 0 && b < 360) << h;
    }
    // Infinity and NaN have no remainder, so they become 0 instead of spreading NaN into later
    // math.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(WrapAngle180(inf), 0);
    EXPECT_EQ(WrapAngle180(-inf), 0);
    EXPECT_EQ(WrapAngle360(std::nanf("")), 0);
}
