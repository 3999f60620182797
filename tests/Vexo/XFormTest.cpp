/*
 * Checks the transform classes against results worked out independently: rotations against
 * products of single-axis matrices, positions against hand-computed points, saved records against
 * bytes built by hand. Angles are degrees in the order pitch, roll, heading, and the unrotated
 * pose looks along +y with +x to the right and +z up. Tests that need drawing declare a local
 * SoftRenderer, which the transforms reach without being handed it; its current matrix, call list
 * and stack depth then show what they did. AllKinds feeds the copy and record tests, so a kind
 * added there goes through their loops as well.
 */
#include <Vexo/XForm.h>

#include <Vexo/Animation.h>
#include <Vexo/RendSys.h>
#include <Utils/ClassList.h>
#include <Utils/QuatVexo.h>
#include <Utils/VexoMath.h>

#include "Vexo/RendSysHelpers.h"
#include "Vexo/XFormHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

using namespace xformtest;

// The arguments are evaluated a second time for the message when the check fails, so they must not
// have side effects.
#define EXPECT_NEAR3(a, b) EXPECT_TRUE(Near((a), (b))) << ToString(a) << " vs " << ToString(b)
#define EXPECT_NEARM(a, b) EXPECT_TRUE(Near((a), (b))) << ToString(a) << "\n vs " << ToString(b)

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Exposes the protected parts the tests look at.
class OpenHPR : public HPRXForm {
public:
    using HPRXForm::GetAngles;
    using HPRXForm::HPRXForm;
    // Writable access to the matrix alone: a change made through it leaves the stored angles and
    // the cached sines and cosines as they were, which lets a test plant a rounding error that
    // GetAngles has to cope with.
    Matrix& Rot() { return rot; }
    Point3Vexo Cos() const { return Point3Vexo(cosX, cosY, cosZ); }
    Point3Vexo Sin() const { return Point3Vexo(sinX, sinY, sinZ); }
};

// Rz(heading) Rx(pitch) Ry(roll), built from single-axis rotations.
Matrix Reference(float pitch, float roll, float heading)
{
    // Each Multiply puts its factor on the right, so a vector is rolled first, then pitched, then
    // turned by the heading. Swapping two of these lines would still pass for single angles but
    // not for mixed ones.
    Matrix m = RotationMatrix(Point3Vexo::zAxis, heading);
    m.Multiply(RotationMatrix(Point3Vexo::xAxis, pitch));
    m.Multiply(RotationMatrix(Point3Vexo::yAxis, roll));
    return m;
}

// Difference of two angles in degrees, taken round the circle.
float AngleDiff(float a, float b)
{
    // 179 and -179 differ by 358 in plain numbers, which becomes 2 here; 180 and -180 differ by
    // 360, which becomes 0. Without this, equal rotations named by different angles would count as
    // errors.
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

Matrix Translation(const Point3Vexo& t)
{
    Matrix m;
    m.SetTranslation(t);
    return m;
}

// The matrix a back end would hold for an HPR transform without animation.
Matrix LocalMatrix(const HPRXForm& x)
{
    // Position, then rotation, then scale, multiplied from the left, so that a point is scaled
    // first and moved last. Elements 0, 5 and 10 are the diagonal that carries the uniform scale.
    Matrix m = Translation(x.pos);
    m.Multiply(x.GetRotMatrix());
    Matrix s;
    s[0] = s[5] = s[10] = x.scale;
    m.Multiply(s);
    return m;
}

// Two position keys from (0, 0, 0) to (10, 0, 0), one second apart.
KeyAnimation* MakeSlide()
{
    // The caller owns the result. Transforms are given only the bare pointer, so the tests hold it
    // in a unique_ptr declared before the transforms that play it.
    KeyAnimation* a = new KeyAnimation("slide");
    a->SetFrameDelta(1.0f);
    a->GetKeys().resize(2);
    // Both keys carry all three position flags, so the slide drives every axis although only x
    // changes. Half a second in, its position is (5, 0, 0).
    for (XFormKey& k : a->GetKeys())
        k.flags = XFormKey::KEY_POS_X | XFormKey::KEY_POS_Y | XFormKey::KEY_POS_Z;
    a->GetKeys()[1].pos = Point3Vexo(10, 0, 0);
    return a;
}

} // namespace

// ---------------------------------------------------------------------------
// Angles and the rotation matrix

TEST(HPRXForm, MatrixIsHeadingTimesPitchTimesRoll)
{
    // The cases with one angle check each factor by itself; the last two mix all three and so
    // depend on the order of multiplication.
    const float cases[][3] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {30, 40, 50}, {-80, 170, -120}};
    for (const auto& c : cases) {
        HPRXForm x(0, 0, 0, c[0], c[1], c[2]);
        EXPECT_NEARM(x.GetRotMatrix(), Reference(c[0], c[1], c[2]));
        // Translation and the fourth row stay those of the identity.
        EXPECT_EQ(x.GetRotMatrix()[12], 0.0f);
        EXPECT_EQ(x.GetRotMatrix()[15], 1.0f);
    }
}

TEST(HPRXForm, SetRotWrapsAnglesIntoHalfCircle)
{
    struct Case {
        Point3Vexo in, out;
    };
    // Whole turns are taken off until the angle fits: 190 - 360 = -170, 540 - 360 = 180, -900 +
    // 720 = -180. Both ends of the range are allowed, so 180 and -180 keep their sign. Infinite
    // and NaN angles become 0.
    const Case cases[] = {
        {{190, -190, 540}, {-170, 170, 180}},
        {{180, -180, 0}, {180, -180, 0}},
        {{720.5f, -900, 359}, {0.5f, -180, -1}},
        {{kInf, kNaN, -kInf}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        HPRXForm x;
        x.SetRot(c.in);
        EXPECT_NEAR3(x.GetRot(), c.out);
    }
    // Huge values end at once, inside the range.
    HPRXForm x;
    // At 1e30 neighbouring floats lie much further apart than 360, so taking off one turn at a
    // time would not change the value and would never end. Only the range is checked, as the
    // remainder of such a number means nothing.
    x.SetRot(1e30f, -3e38f, 1e20f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(x.GetRot()[i], -180.0f);
        EXPECT_LE(x.GetRot()[i], 180.0f);
    }
}

TEST(HPRXForm, OneAngleTurnsMoveTheExpectedRow)
{
    struct Case {
        const char* name;
        std::function<void(HPRXForm&)> turn;
        std::function<Point3Vexo(const HPRXForm&)> row;
        Point3Vexo expected;
    };
    // Positive heading turns left, from +y to -x; positive pitch lifts the front towards +z;
    // positive roll tips the top to the right, from +z to +x.
    const Case cases[] = {
        {"heading 90",
         [](HPRXForm& x) { x.RotLeftRight(90); },
         [](const HPRXForm& x) { return x.GetFrontDir(); },
         {-1, 0, 0}},
        {"pitch 90",
         [](HPRXForm& x) { x.LookUpDown(90); },
         [](const HPRXForm& x) { return x.GetFrontDir(); },
         {0, 0, 1}},
        {"roll 90",
         [](HPRXForm& x) { x.RollRightLeft(90); },
         [](const HPRXForm& x) { return x.GetUpDir(); },
         {1, 0, 0}},
        {"tiny heading",
         [](HPRXForm& x) { x.RotLeftRight(0.0005f); },
         [](const HPRXForm& x) { return x.GetFrontDir(); },
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HPRXForm x;
        c.turn(x);
        EXPECT_NEAR3(c.row(x), c.expected);
    }
    // The table's tolerance would also accept a heading of 0.0005 degrees that was really applied.
    // The exact comparison here shows that so small a turn is dropped and the stored angles stay
    // at zero.
    HPRXForm still;
    still.RotLeftRight(0.0005f);
    EXPECT_EQ(still.GetRot(), Point3Vexo(0, 0, 0));
}

TEST(HPRXForm, TurnsKeepAnglesCachesAndMatrixInStep)
{
    OpenHPR x(0, 0, 0, 10, 20, 30);
    x.RotLeftRight(25);
    x.LookUpDown(-15);
    x.RollRightLeft(200);
    x.Rotate(Point3Vexo(0, 0, 170));
    // Pitch is 10 - 15 = -5. Roll is 20 + 200 = 220, which wraps to -140. Heading is 30 + 25 + 170
    // = 225, which wraps to -135. So the turns simply add to the angles, and Rotate adds to all
    // three at once.
    EXPECT_NEAR3(x.GetRot(), Point3Vexo(-5, -140, -135));
    EXPECT_NEARM(x.GetRotMatrix(), Reference(-5, -140, -135));
    const Point3Vexo a = x.GetRot();
    // The cached values must belong to the wrapped angles after the last turn, since a stale sine
    // or cosine would spoil whatever is next built from it.
    EXPECT_NEAR3(x.Cos(),
                 Point3Vexo(std::cos(a.x * degToRad), std::cos(a.y * degToRad), std::cos(a.z * degToRad)));
    EXPECT_NEAR3(x.Sin(),
                 Point3Vexo(std::sin(a.x * degToRad), std::sin(a.y * degToRad), std::sin(a.z * degToRad)));
}

TEST(HPRXForm, GetAnglesRecoversAnglesAwayFromStraightUp)
{
    // Pitch stops short of 90 on both sides because roll and heading are no longer separate there;
    // the next test covers that. At 89 the matrix elements that carry roll and heading are scaled
    // by the cosine of pitch, about 0.017, so rounding weighs more and they get a wider tolerance.
    for (float p : {-85.0f, -45.0f, 0.0f, 30.0f, 89.0f})
        for (float r : {-170.0f, -60.0f, 0.0f, 40.0f, 179.0f})
            for (float h : {-179.0f, -90.0f, 0.0f, 50.0f, 180.0f}) {
                OpenHPR x(0, 0, 0, p, r, h);
                x.GetAngles();
                SCOPED_TRACE(ToString(Point3Vexo(p, r, h)) + " -> " + ToString(x.GetRot()));
                EXPECT_LT(AngleDiff(x.GetRot().x, p), 0.02f);
                EXPECT_LT(AngleDiff(x.GetRot().y, r), 0.05f);
                EXPECT_LT(AngleDiff(x.GetRot().z, h), 0.05f);
                // Rebuilding the matrix from the recovered angles checks the three together, not
                // just one by one.
                EXPECT_NEARM(Reference(x.GetRot().x, x.GetRot().y, x.GetRot().z), x.GetRotMatrix());
            }
}

TEST(HPRXForm, GetAnglesStraightUpOrDownFoldsRollIntoHeading)
{
    // At pitch +90 roll and heading add up, at -90 they subtract.
    const float cases[][4] = {{90, 30, 20, 50}, {-90, 30, 20, -10}};
    // The fourth number is the heading expected once roll is zero: 20 + 30 = 50 looking straight
    // up, 20 - 30 = -10 looking straight down. The drawn rotation must stay the same although the
    // angles change.
    for (const auto& c : cases) {
        OpenHPR x(0, 0, 0, c[0], c[1], c[2]);
        Matrix before = x.GetRotMatrix();
        x.GetAngles();
        EXPECT_NEAR3(x.GetRot(), Point3Vexo(c[0], 0, c[3]));
        EXPECT_NEARM(Reference(x.GetRot().x, x.GetRot().y, x.GetRot().z), before);
    }
    // Rounding just past 1 must not give not-a-number.
    OpenHPR up(0, 0, 0, 90, 0, 0);
    // Element 6 holds the sine of the pitch, and the arc sine of a value above 1 is not a number.
    // Element 10, cosine of pitch times cosine of roll, gets a tiny remainder such as rounding
    // leaves at 90 degrees.
    up.Rot()[6] = 1.0000002f;
    up.Rot()[10] = 1e-8f;
    up.GetAngles();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(up.GetRot()[i]));
    EXPECT_NEAR(up.GetRot().x, 90.0f, 1e-3f);
}

TEST(HPRXForm, RotationSurvivesQuaternionRoundTrip)
{
    const float cases[][3] = {{0, 0, 0}, {30, 40, 50}, {-60, 120, -170}, {10, -179, 90}};
    for (const auto& c : cases) {
        HPRXForm x(1, 2, 3, c[0], c[1], c[2]);
        QuatVexo q;
        // Matrices are compared rather than quaternions, because a quaternion and its negative
        // stand for the same rotation.
        q.Set(x.GetRotMatrix());
        Matrix back;
        q.MakeMatrix(back);
        EXPECT_NEARM(back, x.GetRotMatrix());

        // Heading, pitch and roll composed as quaternions draw the same
        // rotation through a quaternion transform.
        QuatVexo composed = QFromAngAxis(c[2] * degToRad, Point3Vexo::zAxis) *
                            QFromAngAxis(c[0] * degToRad, Point3Vexo::xAxis) *
                            QFromAngAxis(c[1] * degToRad, Point3Vexo::yAxis);
        SoftRenderer rs;
        QuatXForm qx(composed);
        qx.pos = x.pos;
        qx.MultMatrix();
        Matrix viaQuat = rs.current;
        // MultMatrix multiplies onto the current matrix, so it has to start from the identity
        // again; otherwise the second result would contain the first.
        rs.current.SetIdentity();
        x.MultMatrix();
        EXPECT_NEARM(viaQuat, rs.current);
    }
}

TEST(HPRXForm, DirectionRowsAreTheTransformedAxes)
{
    HPRXForm x(4, 5, 6, 30, -40, 110);
    // VectorTransform also applies the scale, so these equalities rely on the scale still being 1.
    EXPECT_NEAR3(x.GetFrontDir(), x.VectorTransform(Point3Vexo::yAxis));
    EXPECT_NEAR3(x.GetRightDir(), x.VectorTransform(Point3Vexo::xAxis));
    EXPECT_NEAR3(x.GetUpDir(), x.VectorTransform(Point3Vexo::zAxis));
    Point3Vexo front;
    Reference(30, -40, 110).XFormVector(Point3Vexo::yAxis, front);
    EXPECT_NEAR3(x.GetFrontDir(), front);
    // The rows are views of this object's matrix, also in a copy.
    HPRXForm copy(x);
    // If the copy's rows still pointed into the matrix of x, its front would not follow its own
    // turn, or x would turn with it. The two checks below rule out both.
    copy.RotLeftRight(90);
    EXPECT_NEAR3(x.GetFrontDir(), front);
    EXPECT_NEAR3(copy.GetFrontDir(), copy.VectorTransform(Point3Vexo::yAxis));
}

TEST(HPRXForm, SetDirFacesAlongTheDirectionWithoutRoll)
{
    struct Case {
        Point3Vexo dir, angles;
    };
    const float s3 = 1.0f / std::sqrt(3.0f);
    // The heading is measured from +y with left positive, so +x gives -90. For the diagonal, the
    // pitch is the arc sine of 0.577, about 35.3 degrees, and the heading is -45. Straight up
    // leaves the heading open, and 0 is expected.
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, -90}}, {{0, 1, 0}, {0, 0, 0}},
        {{-1, 0, 0}, {0, 0, 90}}, {{s3, s3, s3}, {std::asin(s3) * radToDeg, 0, -45}},
        {{0, 0, 1}, {90, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starting from a turned and rolled pose shows that SetDir replaces the old angles,
        // including the roll of 20.
        HPRXForm x(0, 0, 0, 10, 20, 30);
        x.SetDir(c.dir);
        SCOPED_TRACE(ToString(c.dir));
        EXPECT_NEAR3(x.GetFrontDir(), c.dir);
        EXPECT_NEAR3(x.GetRot(), c.angles);
        EXPECT_NEARM(Reference(x.GetRot().x, x.GetRot().y, x.GetRot().z), x.GetRotMatrix());
    }
}

TEST(HPRXForm, LocalTurnsRotateAboutTheOwnAxes)
{
    // With a pitch of 20 the object's own up axis is not the world z axis, so a turn about the
    // wrong one would show. A quarter turn then maps one old axis onto another: yaw takes front to
    // -right, and pitch takes front to up and up to -front.
    HPRXForm x(0, 0, 0, 20, 0, 30);
    const Point3Vexo right = x.GetRightDir(), front = x.GetFrontDir(), up = x.GetUpDir();
    HPRXForm yaw(x);
    yaw.RotLeftRightLocal(90);
    EXPECT_NEAR3(yaw.GetFrontDir(), -right);
    EXPECT_NEAR3(yaw.GetUpDir(), up);
    EXPECT_NEARM(Reference(yaw.GetRot().x, yaw.GetRot().y, yaw.GetRot().z), yaw.GetRotMatrix());
    HPRXForm pitch(x);
    pitch.LookUpDownLocal(90);
    EXPECT_NEAR3(pitch.GetFrontDir(), up);
    EXPECT_NEAR3(pitch.GetRightDir(), right);
    EXPECT_NEAR3(pitch.GetUpDir(), -front);
    HPRXForm none(x);
    // A turn this small is ignored, and the exact comparison shows that the matrix is not even
    // recomputed with slightly different rounding.
    none.LookUpDownLocal(0.0001f);
    EXPECT_EQ(none.GetRotMatrix(), x.GetRotMatrix());
}

// ---------------------------------------------------------------------------
// Point transforms, parents and movement

TEST(XForm, TransformAppliesRotationScaleThenPosition)
{
    // The point (1, 0, 0) turns to (0, 1, 0), grows to (0, 2, 0) and moves to (1, 4, 3).
    // VectorTransform stops before the move and gives (0, 2, 0), since a direction has no place.
    HPRXForm x(1, 2, 3, 0, 0, 90);
    x.SetScale(2);
    EXPECT_NEAR3(x.Transform(Point3Vexo(1, 0, 0)), Point3Vexo(1, 4, 3));
    EXPECT_NEAR3(x * Point3Vexo(0, 1, 0), Point3Vexo(-1, 2, 3));
    EXPECT_NEAR3(x.VectorTransform(Point3Vexo(1, 0, 0)), Point3Vexo(0, 2, 0));
}

TEST(XForm, InverseTransformsUndoTheTransforms)
{
    HPRXForm a(1, -2, 3, 30, 40, 50);
    a.SetScale(2.5f);
    XForm b(7, 8, 9);
    b.SetScale(0.5f);
    for (XForm* x : {static_cast<XForm*>(&a), &b})
        for (Point3Vexo p : {Point3Vexo(0, 0, 0), Point3Vexo(1, 2, 3), Point3Vexo(-5, 0.5f, 9)}) {
            EXPECT_NEAR3(x->InverseTransform(x->Transform(p)), p);
            EXPECT_NEAR3(x->InverseVectorTransform(x->VectorTransform(p)), p);
        }
    // A zero scale is not divided by.
    XForm flat(1, 1, 1);
    flat.SetScale(0);
    Point3Vexo q = flat.InverseTransform(Point3Vexo(3, 3, 3));
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}

TEST(XForm, ParentChainsMatchTheRendererMatrix)
{
    // The chain is c inside b inside a. The origin of c is (1, 1, 1) in b, which becomes (2,
    // 5.732, 2.732) in a and (4.268, 2, 2.732) in the world. The scale of b reaches c's position
    // and directions too.
    HPRXForm a(10, 0, 0, 0, 0, 90);
    HPRXForm b(0, 5, 0, 30, 0, 0);
    b.SetScale(2);
    HPRXForm c(1, 1, 1, 0, 45, 0);
    ASSERT_TRUE(b.SetParent(&a));
    ASSERT_TRUE(c.SetParent(&b));

    SoftRenderer rs;
    // One Push puts the whole chain on the stack, outermost first, which is why the depth is 3
    // while the current transform is c. One Pop must take all three off again.
    c.Push();
    for (Point3Vexo p : {Point3Vexo(0, 0, 0), Point3Vexo(1, 2, 3)}) {
        Point3Vexo viaMatrix, dirViaMatrix;
        rs.current.XFormPoint(p, viaMatrix);
        rs.current.XFormVector(p, dirViaMatrix);
        EXPECT_NEAR3(c.TransformToWorld(p), viaMatrix);
        EXPECT_NEAR3(c.VectorTransformToWorld(p), dirViaMatrix);
    }
    EXPECT_NEAR3(c.GetWorldOrigin(), c.TransformToWorld(Point3Vexo()));
    EXPECT_EQ(rs.GetCurXForm(), &c);
    EXPECT_EQ(rs.StackDepth(), 3);
    c.Pop();
    EXPECT_EQ(rs.StackDepth(), 0);
    EXPECT_TRUE(rs.current.IsIdentity());

    // Only the nearest ancestor is undone.
    Point3Vexo p(3, -1, 2);
    // b sits directly below a, and a has no parent, so undoing one level covers the whole chain
    // here.
    EXPECT_NEAR3(b.InverseTransformFromWorld(b.TransformToWorld(p)), p);
}

TEST(XForm, SetParentRefusesItselfAndCycles)
{
    XForm a, b, c;
    // A refused call returns false and leaves the old parent, here null, in place. A cycle would
    // make every walk up the chain endless, so grandparents have to be caught as well as direct
    // ones.
    EXPECT_FALSE(a.SetParent(&a));
    ASSERT_TRUE(b.SetParent(&a));
    ASSERT_TRUE(c.SetParent(&b));
    EXPECT_FALSE(a.SetParent(&c));
    EXPECT_FALSE(a.SetParent(&b));
    EXPECT_EQ(a.GetParent(), nullptr);
    // Once c is cut loose from b, the chain is only b below a, and a may go below c.
    EXPECT_TRUE(c.SetParent(nullptr));
    EXPECT_TRUE(a.SetParent(&c));
    EXPECT_EQ(a.GetParent(), &c);
}

TEST(XForm, MovesAlongItsOwnAxes)
{
    struct Case {
        const char* name;
        float heading;
        std::function<void(XForm&)> move;
        Point3Vexo expected;
    };
    // At heading 90 the front is (-1, 0, 0) and the right is (0, 1, 0). Move(1, 2, 3) therefore
    // gives one step right and two forward, (-2, 1, 3). LeftRight counts left as positive, the
    // opposite of Move's x, and AddPos ignores the rotation.
    const Case cases[] = {
        {"left on identity", 0, [](XForm& x) { x.LeftRight(1); }, {-1, 0, 0}},
        {"forward turned left", 90, [](XForm& x) { x.ForwardBack(2); }, {-2, 0, 0}},
        {"up turned left", 90, [](XForm& x) { x.UpDown(3); }, {0, 0, 3}},
        {"left turned left", 90, [](XForm& x) { x.LeftRight(1); }, {0, -1, 0}},
        {"move turned left", 90, [](XForm& x) { x.Move(Point3Vexo(1, 2, 3)); }, {-2, 1, 3}},
        {"add", 90, [](XForm& x) { x.AddPos(Point3Vexo(1, 2, 3)); }, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HPRXForm x(0, 0, 0, 0, 0, c.heading);
        c.move(x);
        EXPECT_NEAR3(x.GetPos(), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Copying

namespace {

// One configured object of each transform kind, with a small tree on the
// first three.
std::vector<std::unique_ptr<XForm>> AllKinds(const XForm* camera)
{
    // The order matters to the callers: the first three get trees, and the cut-record test takes
    // index 2 as the bone. The camera is kept as a bare pointer, so it must outlive the returned
    // objects.
    std::vector<std::unique_ptr<XForm>> v;
    v.emplace_back(new XForm(1, 2, 3));
    v.emplace_back(new HPRXForm(4, 5, 6, 10, 20, 30));
    auto* bone = new BoneXForm(1, 0, 0, 0, 0, 45);
    bone->offsetTM = Translation(Point3Vexo(-1, -2, -3));
    v.emplace_back(bone);
    v.emplace_back(new QuatXForm(QFromAngAxis(0.5f, Point3Vexo(0, 0, 1))));
    v.emplace_back(new BillboardXForm(camera, 1, 1, 1));
    v.emplace_back(new LineBillboardXForm(camera, 2, 2, 2));
    v.emplace_back(new LookatXForm(camera, 3, 3, 3));
    for (size_t i = 0; i < v.size(); ++i) {
        // Each object gets its own scale and, where it has angles, its own angles, which replace
        // those given to the constructor. The bone at index 2 ends up with scale 3.5 and angles
        // (10, -6, 14), so values mixed up between objects would show.
        v[i]->SetScale(1.5f + static_cast<float>(i));
        if (auto* h = dynamic_cast<HPRXForm*>(v[i].get()))
            h->SetRot(5.0f * i, -3.0f * i, 7.0f * i);
        if (i < 3) {
            // Node 0 is an HPR transform, node 1 a bone below it and node 2 a billboard beside
            // node 0. That gives a child link, a sibling link and three different classes to carry
            // through copying and saving.
            XFormTree* t = new XFormTree;
            unsigned short n0 = t->AddNode(new HPRXForm(1, 0, 0, 0, 0, 90), Tree::kRootID);
            t->AddNode(new BoneXForm(0, 2, 0), n0);
            t->AddNode(new BillboardXForm(nullptr, 0, 0, 3), Tree::kRootID);
            v[i]->SetSubXForms(t);
        }
    }
    return v;
}

} // namespace

TEST(XForm, CloneOfEveryKindIsADeepEqualCopy)
{
    HPRXForm camera;
    for (const auto& x : AllKinds(&camera)) {
        SCOPED_TRACE(x->GetClassID());
        std::unique_ptr<XForm> c(dynamic_cast<XForm*>(x->Clone()));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetClassID(), x->GetClassID());
        EXPECT_TRUE(c->EqualStructure(x.get()));
        // Equal records mean that everything the class saves is equal to the last bit, including
        // the nodes of the tree. What a record cannot show, such as separate node objects, is
        // checked by address below.
        EXPECT_EQ(WriteRecord(*c), WriteRecord(*x));
        if (x->GetSubXForms()) {
            ASSERT_NE(c->GetSubXForms(), x->GetSubXForms());
            EXPECT_EQ(c->GetSubXForms()->GetRoot(), c.get());
            for (unsigned short n = 0; n < x->NumSubXForms(); ++n) {
                EXPECT_NE((*c->GetSubXForms())[n], (*x->GetSubXForms())[n]);
                EXPECT_EQ((*c->GetSubXForms())[n]->GetClassID(), (*x->GetSubXForms())[n]->GetClassID());
            }
        }
        // The camera is a reference to something outside, so the clone looks at the same camera
        // and does not get one of its own.
        if (auto* b = dynamic_cast<BillboardXForm*>(c.get())) {
            EXPECT_EQ(b->GetLookat(), &camera);
        }
    }
}

TEST(XForm, EqualStructureComparesClassAndTreeShape)
{
    HPRXForm a, b;
    XForm plain;
    EXPECT_TRUE(a.EqualStructure(&b));
    EXPECT_FALSE(a.EqualStructure(&plain));
    XFormTree* t = new XFormTree;
    t->AddNode(new XForm, Tree::kRootID);
    a.SetSubXForms(t);
    EXPECT_FALSE(a.EqualStructure(&b));
    // Copying brings the tree along, which makes the two alike again; one more node below node 0
    // then changes the shape without changing the class of either object.
    b.Copy(&a);
    EXPECT_TRUE(a.EqualStructure(&b));
    b.GetSubXForms()->AddNode(new XForm, static_cast<unsigned short>(0));
    EXPECT_FALSE(a.EqualStructure(&b));
}

TEST(XForm, CopyOfAnAnimatingTransformIsIdleAtThePose)
{
    std::unique_ptr<KeyAnimation> slide(MakeSlide());
    HPRXForm source(100, 0, 0, 0, 0, 30);
    source.StartAnim(slide.get(), 1, false);
    ASSERT_TRUE(source.UpdateAnim(0.5f));
    // The slide has reached (5, 0, 0), which is added to the starting position: 100 + 5 = 105. The
    // copy gets the bare pose, (5, 0, 0), as its own position and no running animation.
    ASSERT_TRUE(Near(source.GetPos(), Point3Vexo(105, 0, 0)));
    HPRXForm copy;
    copy.Copy(&source);
    EXPECT_FALSE(copy.HasAnim());
    EXPECT_NEAR3(copy.GetPos(), Point3Vexo(5, 0, 0));
}

TEST(XForm, CopyNeverHangsATransformBelowItself)
{
    XForm parent, child;
    ASSERT_TRUE(child.SetParent(&parent));
    // Copy also takes over the parent, and here the source's parent is the target itself, so the
    // link is left empty. The sibling shows the normal case, where the parent is taken.
    parent.Copy(&child);
    EXPECT_EQ(parent.GetParent(), nullptr);
    XForm sibling;
    sibling.Copy(&child);
    EXPECT_EQ(sibling.GetParent(), &parent);

    // Copying from a node of the own tree.
    XForm owner(1, 2, 3);
    XFormTree* t = new XFormTree;
    unsigned short n = t->AddNode(new XForm(7, 8, 9), Tree::kRootID);
    XFormTree* grand = new XFormTree;
    grand->AddNode(new XForm, Tree::kRootID);
    (*t)[n]->SetSubXForms(grand);
    owner.SetSubXForms(t);
    // The source lives in the very tree that the copy replaces. If the old tree were freed first,
    // the position and the nested tree would be read from deleted memory. The single node counted
    // afterwards comes from the nested tree.
    owner.Copy((*t)[n]);
    EXPECT_EQ(owner.GetPos(), Point3Vexo(7, 8, 9));
    EXPECT_EQ(owner.NumSubXForms(), 1);
}

TEST(XForm, SetTakesPositionScaleAndMatchingRotation)
{
    HPRXForm src(1, 2, 3, 10, 20, 30);
    src.SetScale(3);
    HPRXForm h;
    h.Set(&src);
    EXPECT_EQ(h.GetPos(), src.GetPos());
    EXPECT_EQ(h.GetScale(), 3.0f);
    EXPECT_NEAR3(h.GetRot(), src.GetRot());
    // A plain transform has no rotation to offer, so only position and scale are taken and the
    // heading of 45 stays.
    HPRXForm keep(0, 0, 0, 0, 0, 45);
    XForm plain(4, 5, 6);
    keep.Set(&plain);
    EXPECT_EQ(keep.GetPos(), Point3Vexo(4, 5, 6));
    EXPECT_NEAR3(keep.GetRot(), Point3Vexo(0, 0, 45));

    HPRXForm ident(1, 2, 3, 4, 5, 6);
    ident.SetScale(2);
    // SetIdent clears position, angles and matrix but not the scale, so a caller who wants a scale
    // of 1 has to set it separately.
    ident.SetIdent();
    EXPECT_EQ(ident.GetPos(), Point3Vexo());
    EXPECT_EQ(ident.GetRot(), Point3Vexo());
    EXPECT_TRUE(ident.GetRotMatrix().IsIdentity());
    EXPECT_EQ(ident.GetScale(), 2.0f);
}

// ---------------------------------------------------------------------------
// Chunk forms

TEST(XFormChunks, LoadingTheLibraryRegistersItsCreatableClasses)
{
    struct Case {
        ClassID id;
        bool registered;
    };
    const Case cases[] = {
        {ID_XFORM, true},          {ID_HPRXFORM, true},
        {ID_BILLBOARDXFORM, true}, {ID_LINEBILLBOARDXFORM, true},
        {ID_BONEXFORM, true},      {ID_QUATXFORM, false},
        {ID_LOOKATXFORM, false},   {ID_ANIMATION, true},
        {ID_KEYANIMATION, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(theClassList.IsSaveable(c.id), c.registered);
        // The list hands out a new object that the caller must delete, or null for a class it does
        // not know, as for the quaternion and look-at transforms.
        std::unique_ptr<Base> made(theClassList.CreateInstanceVexo(c.id));
        if (c.registered) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetClassID(), c.id);
        } else {
            EXPECT_EQ(made, nullptr);
        }
    }
    // Kind-of tests answer for the whole chain of bases.
    LineBillboardXForm line;
    for (ClassID id : {ID_LINEBILLBOARDXFORM, ID_BILLBOARDXFORM, ID_HPRXFORM, ID_XFORM})
        EXPECT_TRUE(line.IsA(id));
    EXPECT_FALSE(line.IsA(ID_BONEXFORM));
    EXPECT_FALSE(line.IsA(ID_ANIMATION));
    EXPECT_TRUE(LookatXForm().IsA(ID_BILLBOARDXFORM));
    EXPECT_FALSE(QuatXForm().IsA(ID_HPRXFORM));
    EXPECT_TRUE(KeyAnimation().IsA(ID_ANIMATION));
}

TEST(XFormChunks, EveryKindRoundTripsBitExact)
{
    HPRXForm camera;
    for (const auto& x : AllKinds(&camera)) {
        SCOPED_TRACE(x->GetClassID());
        Bytes bytes = WriteRecord(*x);
        ASSERT_FALSE(bytes.empty());
        // A clone gives an object of the right class even for the two kinds that the class list
        // cannot create. Resetting its pose first means that position and rotation have to come
        // back from the record.
        std::unique_ptr<XForm> fresh(dynamic_cast<XForm*>(x->Clone()));
        fresh->FreeAll();
        fresh->SetIdent();
        ASSERT_TRUE(ReadRecord(*fresh, bytes));
        EXPECT_EQ(WriteRecord(*fresh), bytes);
        EXPECT_TRUE(fresh->EqualStructure(x.get()));
    }
}

TEST(XFormChunks, RegisteredKindsAreRecreatedByClassId)
{
    HPRXForm camera;
    for (const auto& x : AllKinds(&camera)) {
        ClassID id = x->GetClassID();
        if (id == ID_QUATXFORM || id == ID_LOOKATXFORM)
            continue; // not in the class list
        SCOPED_TRACE(id);
        Bytes bytes = WriteRecord(*x);
        std::unique_ptr<Saveable> loaded = LoadRecord(bytes);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetClassID(), id);
        EXPECT_EQ(WriteRecord(*loaded), bytes);
        auto* lx = dynamic_cast<XForm*>(loaded.get());
        ASSERT_NE(lx, nullptr);
        // The loaded tree must point to the loaded object as its root, and the nodes must keep
        // their numbers: the bone is still 1 and the billboard still 2.
        if (lx->GetSubXForms()) {
            EXPECT_EQ(lx->GetSubXForms()->GetRoot(), lx);
            EXPECT_EQ((*lx->GetSubXForms())[1]->GetClassID(), ID_BONEXFORM);
            EXPECT_EQ((*lx->GetSubXForms())[2]->GetClassID(), ID_BILLBOARDXFORM);
        }
    }
}

TEST(XFormChunks, ChunksAreWrittenInOrder)
{
    HPRXForm withTree;
    XFormTree* t = new XFormTree;
    t->AddNode(new XForm, Tree::kRootID);
    withTree.SetSubXForms(t);
    // Position (1), scale (3) and the tree (4) come first, then the rotation (2) and last the bone
    // offset (5), so the ids do not rise in order. The tree chunk appears only when there is a
    // tree.
    EXPECT_EQ(ChunkIds(WriteRecord(withTree)), (std::vector<unsigned char>{1, 3, 4, 2}));
    EXPECT_EQ(ChunkIds(WriteRecord(BoneXForm())), (std::vector<unsigned char>{1, 3, 2, 5}));
    EXPECT_EQ(ChunkIds(WriteRecord(XForm())), (std::vector<unsigned char>{1, 3}));
    // 0.36 + 0.64 = 1, so this quaternion already has unit length, and normalizing it would not
    // change the stored numbers beyond rounding.
    Bytes quat = WriteRecord(QuatXForm(QuatVexo(0, 0, 0.6f, 0.8f)));
    EXPECT_EQ(ChunkIds(quat), (std::vector<unsigned char>{1, 3, 2}));
    Bytes expected;
    for (float f : {0.0f, 0.0f, 0.6f, 0.8f})
        PutF32(expected, f);
    EXPECT_EQ(ChunkPayload(quat, 2), expected);
    // The angles of an HPR record are the degrees as stored.
    Bytes angles;
    for (float f : {10.0f, -20.0f, 170.0f})
        PutF32(angles, f);
    EXPECT_EQ(ChunkPayload(WriteRecord(HPRXForm(0, 0, 0, 10, -20, 170)), 2), angles);
}

TEST(XFormChunks, ReadingAnglesRebuildsTheMatrix)
{
    // The record has no position or scale chunk, which is allowed. The heading of 410 shows that
    // angles are wrapped on reading too, 410 - 360 = 50, and that the matrix is built from the
    // wrapped value.
    Bytes rec;
    PutU32(rec, ID_HPRXFORM);
    Bytes a;
    for (float f : {30.0f, 40.0f, 410.0f})
        PutF32(a, f);
    PutChunk(rec, 2, a);
    PutChunk(rec, 99, Bytes{1, 2, 3}); // unknown chunks are skipped
    PutU8(rec, 0);
    std::unique_ptr<Saveable> loaded = LoadRecord(rec);
    auto* h = dynamic_cast<HPRXForm*>(loaded.get());
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR3(h->GetRot(), Point3Vexo(30, 40, 50));
    EXPECT_NEARM(h->GetRotMatrix(), Reference(30, 40, 50));
}

namespace {

// Builds a tree record: chunk 1 holds the node count and three links for each node, then one chunk
// 2 per object holds its node number and its whole record. The count comes from the links alone,
// so a test can announce a node and leave its object out. Nothing is checked, because broken trees
// are wanted too.
Bytes TreeRecord(const std::vector<std::array<unsigned, 3>>& links, const std::vector<Bytes>& objects)
{
    Bytes rec;
    PutU32(rec, MakeClassID("TRE", 0));
    Bytes c1;
    PutU16(c1, static_cast<unsigned>(links.size()));
    for (const auto& l : links) {
        PutU16(c1, l[0]); // child
        PutU16(c1, l[1]); // parent
        PutU16(c1, l[2]); // sibling
    }
    PutChunk(rec, 1, c1);
    for (size_t i = 0; i < objects.size(); ++i) {
        Bytes c2;
        PutU16(c2, static_cast<unsigned>(i));
        c2.insert(c2.end(), objects[i].begin(), objects[i].end());
        PutChunk(rec, 2, c2);
    }
    PutU8(rec, 0);
    return rec;
}

Bytes HPRWithSubTree(const Bytes& tree)
{
    Bytes rec;
    PutU32(rec, ID_HPRXFORM);
    // The payload is a complete record with its own class id, so any record can be put where a
    // tree is expected.
    PutChunk(rec, 4, tree);
    PutU8(rec, 0);
    return rec;
}

// Takes as many values as it is given, so that too short a payload can be built: two floats make 8
// bytes where a position needs 12.
Bytes FloatsChunkRecord(ClassID id, unsigned char chunk, std::initializer_list<float> values)
{
    Bytes rec, payload;
    PutU32(rec, id);
    for (float f : values)
        PutF32(payload, f);
    PutChunk(rec, chunk, payload);
    PutU8(rec, 0);
    return rec;
}

} // namespace

TEST(XFormChunks, HostileRecordsFailCleanly)
{
    KeyAnimation anim;
    // One NaN among sixteen otherwise ordinary numbers, so a reader that looks only at some of the
    // elements would let the matrix through.
    Bytes floats16;
    for (int i = 0; i < 16; ++i)
        PutF32(floats16, i == 5 ? kNaN : 1.0f);
    Bytes boneNaN;
    PutU32(boneNaN, ID_BONEXFORM);
    PutChunk(boneNaN, 5, floats16);
    PutU8(boneNaN, 0);

    struct Case {
        const char* name;
        Bytes record;
    };
    // Each record breaks one rule, and the whole load must fail, even when the fault lies in a
    // nested tree. In the cycle, nodes 0 and 1 each name the other as child. In the last case a
    // chunk announces 200 bytes and none follow.
    const Case cases[] = {
        {"short position", FloatsChunkRecord(ID_XFORM, 1, {1, 2})},
        {"NaN position", FloatsChunkRecord(ID_XFORM, 1, {1, kNaN, 3})},
        {"infinite scale", FloatsChunkRecord(ID_HPRXFORM, 3, {kInf})},
        {"infinite angle", FloatsChunkRecord(ID_HPRXFORM, 2, {0, -kInf, 0})},
        {"NaN bone offset", boneNaN},
        {"sub-tree is not a tree", HPRWithSubTree(WriteRecord(XForm()))},
        {"sub-tree node is an animation", HPRWithSubTree(TreeRecord({{255, 254, 255}}, {WriteRecord(anim)}))},
        {"sub-tree node without object", HPRWithSubTree(TreeRecord({{255, 254, 255}}, {}))},
        {"sub-tree links a cycle", HPRWithSubTree(TreeRecord({{1, 254, 255}, {0, 0, 255}},
                                                             {WriteRecord(XForm()), WriteRecord(XForm())}))},
        {"sub-tree cut short", HPRWithSubTree(Bytes{'T', 'R', 'E', 0, 1, 200, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadRecord(c.record), nullptr);
    }
    // Quaternion transforms are not in the class list, so LoadRecord would return null even for a
    // good record and prove nothing. Reading into an existing object tests the chunk itself.
    QuatXForm q;
    EXPECT_FALSE(ReadRecord(q, FloatsChunkRecord(ID_QUATXFORM, 2, {0, 0, kNaN, 1})));
    EXPECT_FALSE(ReadRecord(q, FloatsChunkRecord(ID_QUATXFORM, 2, {0, 0, 1})));
}

TEST(XFormChunks, DeeplyNestedTreesAreRefused)
{
    // Each level is a transform whose tree holds the level below.
    auto nested = [](int levels) {
        // Built from the inside out: the plain transform is the innermost, and each pass wraps
        // what is there in one more tree with a single node.
        Bytes rec = WriteRecord(XForm());
        for (int i = 0; i < levels; ++i)
            rec = HPRWithSubTree(TreeRecord({{255, 254, 255}}, {rec}));
        return rec;
    };
    std::unique_ptr<Saveable> shallow = LoadRecord(nested(10));
    ASSERT_NE(shallow, nullptr);
    int depth = 0;
    // Follows node 0 down through each tree and counts the levels, so ten levels must really have
    // been loaded and not just accepted at the top.
    for (auto* x = dynamic_cast<XForm*>(shallow.get()); x && x->GetSubXForms(); x = (*x->GetSubXForms())[0])
        ++depth;
    EXPECT_EQ(depth, 10);
    // Each level is read from within the one above, so without a limit the data would decide how
    // deep the calls go. The test only requires the limit to lie somewhere from 10 up to 499
    // levels.
    EXPECT_EQ(LoadRecord(nested(500)), nullptr);
}

TEST(XFormChunks, RecordCutInsideAChunkFails)
{
    HPRXForm camera;
    auto kinds = AllKinds(&camera);
    Bytes full = WriteRecord(*kinds[2]); // a bone with a tree
    // Without its closing byte a record may still end at the end of the data,
    // but only between two chunks.
    std::vector<size_t> boundaries{4};
    // Collects each position at which a top-level chunk ends, beginning with 4, right behind the
    // class id. The last one is the record without its closing byte. Ends of chunks inside the
    // nested tree do not count, as a cut there still splits the outer chunk.
    for (size_t at = 4; at < full.size() - 1;) {
        uint32_t len = full[at + 1] | full[at + 2] << 8 | full[at + 3] << 16 | uint32_t(full[at + 4]) << 24;
        at += 5 + len;
        boundaries.push_back(at);
    }
    // Tries each shorter length, including 0 to 3, where not even the class id is complete. Both
    // directions are checked: a cut between chunks must load, and any other must fail.
    for (size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        Bytes cut(full.begin(), full.begin() + static_cast<long>(len));
        bool atBoundary = std::find(boundaries.begin(), boundaries.end(), len) != boundaries.end();
        EXPECT_EQ(LoadRecord(cut) != nullptr, atBoundary);
    }
}

// ---------------------------------------------------------------------------
// Renderer hand-off

TEST(XFormRender, MultMatrixHandsOverTheExpectedOperations)
{
    std::unique_ptr<KeyAnimation> slide(MakeSlide());
    struct Case {
        const char* name;
        std::function<XForm*()> make;
        std::vector<std::string> calls;
    };
    // In the expected calls T is a translation, S a scale and M a matrix. A scale of 1 and an
    // identity quaternion send nothing. While an animation runs, the transform's own placement
    // goes first and the animated pose after it, so the motion happens within that placement.
    const Case cases[] = {
        {"plain", [] { return new XForm(1, 2, 3); }, {"T(1,2,3)"}},
        {"plain scaled",
         [] {
             auto* x = new XForm(1, 2, 3);
             x->SetScale(2);
             return x;
         },
         {"T(1,2,3)", "S(2)"}},
        {"plain animating",
         [&] {
             auto* x = new XForm(5, 0, 0);
             x->SetScale(2);
             x->StartAnim(slide.get(), 1, true);
             return x;
         },
         {"T(5,0,0)", "S(2)", "T(0,0,0)"}},
        {"hpr", [] { return new HPRXForm(1, 2, 3, 0, 0, 90); }, {"T(1,2,3)", "M"}},
        {"hpr animating",
         [&] {
             auto* x = new HPRXForm(5, 0, 0);
             x->StartAnim(slide.get(), 1, true);
             return x;
         },
         {"M", "T(0,0,0)", "M"}},
        {"quat identity", [] { return new QuatXForm(); }, {"T(0,0,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftRenderer rs;
        // The unique_ptr takes over the object made by the case. The slide is declared before the
        // table and so outlives each object that plays it.
        std::unique_ptr<XForm> x(c.make());
        x->MultMatrix();
        EXPECT_EQ(rs.calls, c.calls);
    }
}

TEST(XFormRender, InverseMatrixUndoesTheMatrix)
{
    HPRXForm h(1, 2, 3, 30, 40, 50);
    h.SetScale(2);
    XForm p(-4, 5, 6);
    p.SetScale(0.25f);
    QuatXForm q(QFromAngAxis(1.0f, Point3Vexo(0, 0.6f, 0.8f)));
    q.pos = Point3Vexo(7, 8, 9);
    q.SetScale(3);
    for (XForm* x : std::initializer_list<XForm*>{&h, &p, &q}) {
        SoftRenderer rs;
        // The transform followed by its inverse must leave the identity. Position, rotation and
        // scale are all set on h, so undoing them in the wrong order would leave a remainder.
        rs.PushXForm(x);
        rs.PushXFormInv(x);
        EXPECT_NEARM(rs.current, Matrix());
        rs.PopXForm();
        rs.PopXForm();
    }
    // PushInv walks the chain the other way round.
    HPRXForm parent(0, 10, 0, 0, 0, 90);
    // With a parent P and the transform H, Push gives P times H. The inverse has to continue with
    // H undone first and then P, or the product would not cancel. The pops come in the reverse
    // order of the pushes.
    ASSERT_TRUE(h.SetParent(&parent));
    SoftRenderer rs;
    h.Push();
    h.PushInv();
    EXPECT_NEARM(rs.current, Matrix());
    h.PopInv();
    h.Pop();
    EXPECT_EQ(rs.StackDepth(), 0);
}

TEST(XFormRender, GetFromStackTakesTheRendererRotation)
{
    SoftRenderer rs;
    rs.SetModelTransform(Reference(20, -30, 40));
    HPRXForm x;
    // The renderer holds only a matrix, so the transform has to recover its angles from it.
    x.GetFromStack();
    EXPECT_NEAR3(x.GetRot(), Point3Vexo(20, -30, 40));
}

TEST(XFormRender, WithoutRenderSystemNothingHappens)
{
    // Stops the test if a renderer is still registered, because the calls below would then reach
    // it and the case without one would not be tested.
    ASSERT_EQ(RenderSystem::instance, nullptr);
    HPRXForm camera;
    for (const auto& x : AllKinds(&camera)) {
        x->Push();
        x->Pop();
        x->PushInv();
        x->PopInv();
        x->MultMatrix();
        x->MultInverseMatrix();
        x->Render(XFORM_NODE_SELF, 0);
        if (auto* b = dynamic_cast<BoneXForm*>(x.get()))
            b->UpdateApplyTMs();
    }
    HPRXForm h(0, 0, 0, 10, 0, 0);
    // With no stack to read from, the angles keep their old values instead of being reset.
    h.GetFromStack();
    EXPECT_NEAR3(h.GetRot(), Point3Vexo(10, 0, 0));
}

TEST(XFormRender, RenderDrawsAxesForTheTransformAndEveryNode)
{
    XForm root(100, 0, 0);
    XFormTree* t = new XFormTree;
    unsigned short a = t->AddNode(new XForm(5, 0, 0), Tree::kRootID);
    t->AddNode(new XForm(0, 7, 0), a);
    t->AddNode(new XForm(0, 0, 9), Tree::kRootID);
    root.SetSubXForms(t);

    SoftRenderer rs;
    // The first argument asks for the transform itself with its whole tree; the second names the
    // node to highlight, here node 0, which is drawn with length 15 instead of 10. The drawings
    // come in tree order, each node followed by its children.
    root.Render(XFORM_NODE_SELF, a);
    ASSERT_EQ(rs.primitives.size(), 4u);
    // The first line of each drawing is the x axis from -length to +length,
    // in the transform's place.
    struct Expect {
        Point3Vexo from, to;
    };
    const Expect expected[] = {
        {{90, 0, 0}, {110, 0, 0}}, // root, length 10
        {{90, 0, 0}, {120, 0, 0}}, // node 0 at (105, 0, 0), highlighted: 15
        {{95, 7, 0}, {115, 7, 0}}, // node 1 inside node 0
        {{90, 0, 9}, {110, 0, 9}}, // node 2
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(rs.primitives[i].vertices.size(), 2u);
        EXPECT_NEAR3(rs.primitives[i].vertices[0].pos, expected[i].from);
        EXPECT_NEAR3(rs.primitives[i].vertices[1].pos, expected[i].to);
    }
    EXPECT_EQ(rs.StackDepth(), 0);
    // The renderer keeps collecting, so the list is emptied before counting again. An unknown node
    // draws nothing and the leaf draws itself once, which makes one primitive for both calls.
    rs.primitives.clear();
    root.Render(3, 0); // no such node
    root.Render(2, 0); // a leaf
    EXPECT_EQ(rs.primitives.size(), 1u);
}

// ---------------------------------------------------------------------------
// Billboards and bones

TEST(BillboardXForm, TakesTheCameraWorldRotationInItsParentSpace)
{
    HPRXForm rig(0, 0, 0, 0, 0, 30);
    HPRXForm camera(0, 0, 0, 20, 0, 70);
    ASSERT_TRUE(camera.SetParent(&rig));
    HPRXForm holder(5, 5, 5, 45, 10, -60);
    BillboardXForm b(&camera, 1, 2, 3);
    ASSERT_TRUE(b.SetParent(&holder));

    SoftRenderer rs;
    // MultMatrix brings the billboard's rotation up to date by itself, with no call to Update
    // before it. That rotation has to cancel the holder's, so that holder times billboard equals
    // rig times camera.
    b.MultMatrix();
    Matrix cameraWorld = rig.GetRotMatrix();
    cameraWorld.Multiply(camera.GetRotMatrix());
    Matrix billboardWorld = holder.GetRotMatrix();
    billboardWorld.Multiply(b.GetRotMatrix());
    EXPECT_NEARM(billboardWorld, cameraWorld);

    // Without a camera there is nothing to copy, and the rotation stays as it was.
    BillboardXForm alone(nullptr, 0, 0, 0);
    alone.Update();
    EXPECT_TRUE(alone.GetRotMatrix().IsIdentity());
}

TEST(LineBillboardXForm, TurnsAboutItsLineToFaceTheCamera)
{
    HPRXForm rig(4, 3, 4);
    XForm camera(1, 0, 0); // world position (5, 3, 4)
    ASSERT_TRUE(camera.SetParent(&rig));
    LineBillboardXForm b(&camera, 0, 0, 0);
    b.SetDir(Point3Vexo(0, 1, 0));
    b.Update();
    // The line runs along y, so only the (5, 0, 4) part of the way to the camera matters. The
    // right axis must be perpendicular to both, which gives about (0.62, 0, -0.78).
    const Point3Vexo toCamera = Point3Vexo(5, 3, 4) - b.GetPos();
    EXPECT_NEAR3(b.GetFrontDir(), Point3Vexo(0, 1, 0));
    EXPECT_NEAR(DotProd(b.GetRightDir(), toCamera), 0.0f, 1e-4f);
    EXPECT_NEAR(DotProd(b.GetRightDir(), b.GetFrontDir()), 0.0f, 1e-4f);
    EXPECT_NEAR(b.GetRightDir().Length(), 1.0f, 1e-4f);
    // Perpendicular axes alone would also fit a billboard turned away from the camera; the sign of
    // this product decides which side is shown.
    EXPECT_GT(DotProd(b.GetUpDir(), toCamera), 0.0f);

    // A camera on the line leaves no direction to face: right falls back to x.
    XForm onLine(0, 7, 0);
    b.SetLookat(&onLine);
    b.Update();
    EXPECT_NEAR3(b.GetRightDir(), Point3Vexo(1, 0, 0));
}

TEST(LookatXForm, FacesTheTargetUprightAndRolled)
{
    XForm target(0, 10, 0);
    LookatXForm l(&target, 0, 0, 0);
    l.Update();
    EXPECT_NEAR3(l.GetFrontDir(), Point3Vexo(0, 1, 0));
    EXPECT_NEAR3(l.GetRightDir(), Point3Vexo(1, 0, 0));
    EXPECT_NEAR3(l.GetUpDir(), Point3Vexo(0, 0, 1));

    // The roll is kept as a setting and applied on top of the look direction at the next Update:
    // 90 degrees tips up from +z to +x while the front stays on the target.
    l.SetRot(0, 90, 0);
    l.Update();
    EXPECT_NEAR3(l.GetUpDir(), Point3Vexo(1, 0, 0));
    EXPECT_NEAR3(l.GetFrontDir(), Point3Vexo(0, 1, 0));

    target.SetPos(3, 4, 5);
    // The roll is cleared so that the upright rule can be checked again: the right axis stays
    // level and up points upwards, even with the front at about (0.42, 0.57, 0.71).
    l.SetRot(0, 0, 0);
    l.Update();
    EXPECT_NEAR3(l.GetFrontDir(), Point3Vexo(3, 4, 5).Normalized());
    EXPECT_NEAR(l.GetRightDir().z, 0.0f, 1e-6f);
    EXPECT_NEAR(l.GetRightDir().Length(), 1.0f, 1e-4f);
    EXPECT_GT(l.GetUpDir().z, 0.0f);

    // Target and transform share one place, so there is no direction to normalize, and the front
    // falls back to +x.
    target.SetPos(0, 0, 0); // on top of it
    l.Update();
    EXPECT_NEAR3(l.GetFrontDir(), Point3Vexo(1, 0, 0));
}

TEST(BoneXForm, ApplyMatricesFollowTheBoneChainTimesOffset)
{
    BoneXForm root;
    XFormTree* t = new XFormTree;
    auto* a = new BoneXForm(1, 0, 0, 0, 0, 90);
    auto* b = new BoneXForm(0, 2, 0, 30, 0, 0);
    auto* c = new BoneXForm(0, 0, 3);
    a->offsetTM = Translation(Point3Vexo(-1, 0, 0));
    b->offsetTM = Translation(Point3Vexo(-1, -1, -1));
    unsigned short na = t->AddNode(a, Tree::kRootID);
    t->AddNode(b, na);
    t->AddNode(c, Tree::kRootID);
    root.SetSubXForms(t);

    SoftRenderer rs;
    const Matrix base = Translation(Point3Vexo(10, 0, 0));
    rs.SetModelTransform(base);
    root.UpdateApplyTMs();

    Matrix ea = base, eb, ec = base;
    ea.Multiply(LocalMatrix(*a));
    // The chain is copied before a's offset goes in. An offset belongs to one bone's own matrix
    // and must not be passed on to its children, so swapping these steps would shift b.
    eb = ea;
    eb.Multiply(LocalMatrix(*b));
    eb.Multiply(b->offsetTM);
    ea.Multiply(a->offsetTM);
    ec.Multiply(LocalMatrix(*c));
    // For a, the base and its position give (11, 0, 0), and the offset (-1, 0, 0), turned by 90
    // degrees, adds (0, -1, 0), so the translation is (11, -1, 0).
    EXPECT_NEARM(a->applyTM, ea);
    EXPECT_NEARM(b->applyTM, eb);
    EXPECT_NEARM(c->applyTM, ec);
    // The walk uses the renderer's stack as working space and must leave both its depth and the
    // current matrix as it found them.
    EXPECT_EQ(rs.StackDepth(), 0);
    EXPECT_EQ(rs.current, base);

    BoneXForm lonely;
    lonely.UpdateApplyTMs(); // no tree: nothing to do
    EXPECT_TRUE(lonely.applyTM.IsIdentity());
}
