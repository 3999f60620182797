/*
 * Checks quaternion algebra, conversions to and from matrices, Euler angles and angle-axis form,
 * and interpolation. It also pins down the conventions that other code has to agree with: a * b
 * applies a first, and a quaternion built from a positive angle gives a matrix that turns the
 * other way from the usual counter-clockwise sense. Inputs come mainly from QFromAngAxis with unit
 * axes, and results are compared as components, as rotations without regard to sign, or by their
 * effect on points.
 */
#include <Utils/Matrix.h>
#include <Utils/QuatVexo.h>
#include <Utils/VexoMath.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const QuatVexo& a, const QuatVexo& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

void ExpectNear(const Point3Vexo& a, const Point3Vexo& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Same rotation: q and −q are equal rotations.
void ExpectSameRotation(const QuatVexo& a, const QuatVexo& b, float tol = 1e-5f)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so its absolute value ignores the sign. It is flat near 1: a tolerance of 1e-5 still admits
    // about 0.009 radians, so this check is looser than the one by components.
    EXPECT_NEAR(std::fabs(QuatDot(a, b)), 1, tol)
        << "(" << a.x << "," << a.y << "," << a.z << "," << a.w << ") vs (" << b.x << "," << b.y << "," << b.z
        << "," << b.w << ")";
}

void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tol = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

Point3Vexo Unit(float x, float y, float z)
{
    Point3Vexo p(x, y, z);
    p.Normalize();
    return p;
}

} // namespace

TEST(QuatVexo, HamiltonProductAndItsAliases)
{
    QuatVexo i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    ExpectNear(i * j, k);
    ExpectNear(j * i, QuatVexo(0, 0, -1, 0));
    ExpectNear(i * i, QuatVexo(0, 0, 0, -1));

    QuatVexo a = QFromAngAxis(0.4f, Unit(1, 2, 0)), b = QFromAngAxis(-1.3f, Unit(0, 1, 1));
    ExpectNear(a + b, a * b); // + composes, it is not a component sum
    // Minus composes with the inverse on the right, which is why (a * b) - b gives back a and a -
    // a gives the identity.
    ExpectNear(a - a, QuatVexo());
    ExpectNear((a * b) - b, a);
}

TEST(QuatVexo, InverseAndNormalizeOfDegenerateQuaternions)
{
    QuatVexo zero(0, 0, 0, 0);
    QuatVexo inv = zero.Inverse();
    EXPECT_EQ(inv, zero); // no division by zero
    EXPECT_FALSE(std::isnan(inv.w));
    zero.Normalize();
    EXPECT_EQ(zero, QuatVexo(0, 0, 0, 1));

    // A non-unit quaternion times its inverse is the identity.
    QuatVexo q(1, -2, 3, 4);
    // The squared length is 1 + 4 + 9 + 16 = 30. The inverse has to divide by it, since the
    // conjugate alone would leave w = 30 here.
    ExpectNear(q * q.Inverse(), QuatVexo());
    QuatVexo copy = q;
    EXPECT_EQ(copy.Invert(), &copy);
    EXPECT_EQ(copy, q.Inverse());
    q.Normalize();
    EXPECT_NEAR(q.Length(), 1, 1e-6f);
}

TEST(QuatVexo, MakeMatrixConventionAndComposition)
{
    Matrix m;
    m[3] = 5; // MakeMatrix starts from the identity
    QuatVexo().MakeMatrix(m);
    EXPECT_TRUE(m.IsIdentity());

    // The matrix of QFromAngAxis(a, z) turns the x axis by −a.
    QFromAngAxis(halfPiVexo, Point3Vexo::zAxis).MakeMatrix(m);
    Point3Vexo v;
    m.XFormVector(Point3Vexo::xAxis, v);
    ExpectNear(v, Point3Vexo(0, -1, 0));
    EXPECT_EQ(m[15], 1);
    EXPECT_EQ(m[12], 0);

    // Composition reverses order: matrix(a·b) = matrix(b)·matrix(a).
    QuatVexo a = QFromAngAxis(0.9f, Unit(1, 0, 1)), b = QFromAngAxis(2.1f, Unit(-1, 3, 2));
    Matrix ma, mb, mab, expected;
    a.MakeMatrix(ma);
    b.MakeMatrix(mb);
    (a * b).MakeMatrix(mab);
    // Multiply applies its argument first, so ma acts before mb.
    mb.Multiply(ma, expected);
    ExpectMatrixNear(mab, expected);

    // A scaled quaternion gives the same rotation matrix.
    QuatVexo scaled(a.x * 3, a.y * 3, a.z * 3, a.w * 3);
    Matrix ms;
    scaled.MakeMatrix(ms);
    ExpectMatrixNear(ms, ma);
}

TEST(QuatVexo, MatrixRoundTripNearZeroAndHalfTurns)
{
    const Point3Vexo axes[] = {Point3Vexo::xAxis, Point3Vexo::yAxis, Point3Vexo::zAxis,
                               Unit(1, 1, 0),     Unit(-1, 2, 3),    Unit(0.2f, -0.1f, -1)};
    // The angles crowd around the hard places: near 0 the vector part almost vanishes, and near
    // 180 w does. At 179.99 degrees w is only about 0.00009, so dividing by it would magnify
    // rounding errors. The quaternion may come back with the opposite sign, hence the comparison
    // as a rotation.
    const float degrees[] = {0, 0.01f, 1, 45, 90, 135, 179, 179.99f, 180, 181, 270, -90};
    for (const Point3Vexo& axis : axes)
        for (float d : degrees) {
            QuatVexo q = QFromAngAxis(d * degToRad, axis);
            Matrix m;
            q.MakeMatrix(m);
            QuatVexo back;
            EXPECT_EQ(back.Set(m), &back);
            // The helper's own failure message does not say which pair was being tested, so the
            // trace adds axis and angle.
            SCOPED_TRACE(testing::Message()
                         << "axis " << axis.x << "," << axis.y << "," << axis.z << " angle " << d);
            ExpectSameRotation(back, q, 1e-4f);
            EXPECT_NEAR(back.Length(), 1, 1e-4f);
        }
}

TEST(QuatVexo, EulerAnglesRoundTrip)
{
    // GetEuler returns (ax, ay, az) for the rotation Qx(−ax)·Qy(−ay)·Qz(−az).
    const float cases[][3] = {{0.3f, -0.5f, 1.1f}, {0, 0, 0}, {-1.2f, 0.8f, -2.9f}, {2.5f, 0.1f, 0.2f}};
    // The same angles come back only because each middle angle lies within 90 degrees of 0; beyond
    // that another triple describes the same rotation.
    for (const auto& c : cases) {
        QuatVexo q = QFromAngAxis(-c[0], Point3Vexo::xAxis) * QFromAngAxis(-c[1], Point3Vexo::yAxis) *
                     QFromAngAxis(-c[2], Point3Vexo::zAxis);
        float angles[3];
        QuatToEuler(q, angles);
        EXPECT_NEAR(angles[0], c[0], 1e-4f);
        EXPECT_NEAR(angles[1], c[1], 1e-4f);
        EXPECT_NEAR(angles[2], c[2], 1e-4f);
    }
    // Straight pitch of 90 degrees about y: the locked case puts all the
    // remaining turn into ax.
    QuatVexo locked = QFromAngAxis(-halfPiVexo, Point3Vexo::yAxis) * QFromAngAxis(-0.5f, Point3Vexo::zAxis);
    // At 90 degrees the x and z turns share one axis, so only their combination is defined. az
    // must be exactly 0, and ax is only checked for not being NaN.
    float ax, ay, az;
    locked.GetEuler(&ax, &ay, &az);
    EXPECT_NEAR(ay, halfPiVexo, 1e-3f);
    EXPECT_EQ(az, 0);
    EXPECT_FALSE(std::isnan(ax));
}

TEST(QuatVexo, SlerpAtEndsMiddleAndTheShortWay)
{
    // The angles are 1.2 apart, so halfway is 0.2 + 0.6 = 0.8 and a quarter of the way is 0.2 +
    // 0.3 = 0.5.
    QuatVexo a = QFromAngAxis(0.2f, Point3Vexo::zAxis), b = QFromAngAxis(1.4f, Point3Vexo::zAxis);
    ExpectSameRotation(QuatSlerp(a, b, 0), a);
    ExpectSameRotation(QuatSlerp(a, b, 1), b);
    ExpectSameRotation(QuatSlerp(a, b, 0.5f), QFromAngAxis(0.8f, Point3Vexo::zAxis));
    ExpectSameRotation(QuatSlerp(a, b, 0.25f), QFromAngAxis(0.5f, Point3Vexo::zAxis));

    // −b is the same rotation; the path must not go the long way round.
    QuatVexo negB(-b.x, -b.y, -b.z, -b.w);
    ExpectSameRotation(QuatSlerp(a, negB, 0.5f), QFromAngAxis(0.8f, Point3Vexo::zAxis));

    // Nearly equal rotations stay finite and unit.
    QuatVexo c = QFromAngAxis(0.2000001f, Point3Vexo::zAxis);
    // The sine of the angle between the two is almost 0 here, and slerp weights that divide by it
    // could become infinite or NaN.
    QuatVexo mid = QuatSlerp(a, c, 0.5f);
    EXPECT_NEAR(mid.Length(), 1, 1e-6f);
}

TEST(QuatVexo, AngleAxisConversions)
{
    float angle = -1;
    Point3Vexo axis(9, 9, 9);
    AngAxisFromQ(QuatVexo(), angle, axis);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis, Point3Vexo(0, 0, 0));

    Point3Vexo dir = Unit(1, -2, 2);
    QuatVexo q = QFromAngAxis(1.2f, dir);
    // Scaling makes w about 3.3, outside the range of an arc cosine, so skipping the normalization
    // would not give 1.2.
    QuatVexo scaled(q.x * 4, q.y * 4, q.z * 4, q.w * 4); // normalized before use
    AngAxisFromQ(scaled, angle, axis);
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    ExpectNear(axis, dir);

    AngAxisFromQ(QuatVexo(0, 0, 0, 0), angle, axis); // zero counts as no rotation
    EXPECT_EQ(angle, 0);

    Point3Vexo between;
    // The turn leads from the first rotation to the second: 1.0 - 0.3 = 0.7 about +z.
    float turn =
        QangAxis(QFromAngAxis(0.3f, Point3Vexo::zAxis), QFromAngAxis(1.0f, Point3Vexo::zAxis), between);
    EXPECT_NEAR(turn, 0.7f, 1e-5f);
    ExpectNear(between, Point3Vexo::zAxis);
}

TEST(QuatVexo, MatrixHelpers)
{
    QuatVexo q = QFromAngAxis(0.8f, Unit(1, 1, 1));
    Matrix r;
    q.MakeMatrix(r);
    Matrix t;
    t.SetTranslation(Point3Vexo(5, 0, 0));

    Matrix m = t;
    RotateMatrix(m, q); // rotation applied first, then the translation
    Point3Vexo p, expected;
    m.XFormPoint(Point3Vexo(1, 2, 3), p);
    r.XFormPoint(Point3Vexo(1, 2, 3), expected);
    ExpectNear(p, expected + Point3Vexo(5, 0, 0));

    m = t;
    PreRotateMatrix(m, q); // translation first, then the rotation
    m.XFormPoint(Point3Vexo(1, 2, 3), p);
    // The point is moved by 5 before it is turned, so the rotation alone must be given (6, 2, 3)
    // to match.
    r.XFormPoint(Point3Vexo(6, 2, 3), expected);
    ExpectNear(p, expected);

    // The vector part goes through the matrix (no translation), w stays.
    Matrix withMove = r;
    withMove.SetTranslation(Point3Vexo(100, 100, 100));
    QuatVexo moved = TransformQuat(withMove, QuatVexo(1, 0, 0, 0.25f));
    Point3Vexo image;
    r.XFormVector(Point3Vexo::xAxis, image);
    ExpectNear(Point3Vexo(moved.x, moved.y, moved.z), image);
    EXPECT_EQ(moved.w, 0.25f);
}
