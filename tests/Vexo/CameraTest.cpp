/*
 * Checks the camera classes without a display, by pairing them with a window that has no real
 * window behind it and a software renderer that logs the calls it receives. A test usually builds
 * the renderer first and then a camera, which finds the renderer without being handed it, and then
 * reads back the logged calls, the projection values or the camera's transform. Timing tests also
 * swap the process-wide timer for one whose ticks they set by hand. Camera space here has x to the
 * right, y ahead and z up, and the expected positions rely on that.
 */
#include "Vexo/RendSysHelpers.h"

#include <Vexo/Camera.h>
#include <Vexo/Primitive.h>
#include <Utils/ClassList.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowSystem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Absolute tolerance. The expected values below are typed with about five decimals, so a much
// tighter bound would fail on their rounding alone.
constexpr float kTol = 1e-4f;

// A window that exists as a size and a flip counter. The window operations do nothing or report
// success, so cameras can take their viewport from it without a display.
class FakeWindow : public Window {
public:
    FakeWindow(int w, int h) : Window(nullptr, nullptr, nullptr, nullptr, false, w, h, 32, 0, 0, 0) {}
    WindowError Open(bool) override { return WINERR_NONE; }
    WindowError Close() override { return WINERR_NONE; }
    void Show(ShowWindowID) const override {}
    ShowWindowID GetShowState() const override { return SHOW_NORMAL; }
    void FlipBuffers() const override { ++flips; }
    // Mutable because FlipBuffers is const in the base class and still has to count.
    mutable int flips = 0;
};

// Keeps the last projection handed to it.
class ProjRenderer : public xformtest::SoftRenderer {
public:
    // The base class runs first because it writes the call log. Tests read both that log and the
    // values kept here.
    void SetPerspProjection(float l, float r, float b, float t, float n, float f) override
    {
        SoftRenderer::SetPerspProjection(l, r, b, t, n, f);
        persp = {l, r, b, t, n, f};
    }
    // The integer width and height are widened to float so that all four values fit one vector, in
    // the order width, height, near, far.
    void SetOrtoProjection(int w, int h, float n, float f) override
    {
        SoftRenderer::SetOrtoProjection(w, h, n, f);
        ortho = {float(w), float(h), n, f};
    }
    // Empty until the first perspective call, which lets a test prove that no projection has been
    // sent yet.
    std::vector<float> persp;
    std::vector<float> ortho;
};

// A clock the test sets by hand; installed as the process timer while it
// lives.
class ManualTimer : public TimeSystem {
public:
    // Does nothing, so the tick count stays exactly what the test last assigned, even if a camera
    // asks the timer to update.
    void Update() override {}
};

// Takes the current timer out of the global slot without destroying it, installs a manual one, and
// puts the old one back at the end. Declare it before the camera and renderer: locals are
// destroyed in reverse order, so those are gone before the timer changes again.
struct TimerScope {
    TimerScope() : previous(TimeSystem::instance.release())
    {
        timer = new ManualTimer;
        TimeSystem::instance = timer;
    }
    ~TimerScope()
    {
        // Clearing the slot first lets go of the manual timer before the previous one returns. The
        // timer member must not be used after this.
        TimeSystem::instance = nullptr;
        TimeSystem::instance = previous;
    }
    TimeSystem* previous;
    ManualTimer* timer;
};

void ExpectNear(const Point3Vexo& a, const Point3Vexo& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
    EXPECT_NEAR(a.z, b.z, kTol) << what;
}

// Turns the out-parameter form of XFormPoint into a return value, so a transformed point can be
// used directly inside an expectation.
Point3Vexo Apply(const Matrix& m, const Point3Vexo& p)
{
    Point3Vexo out;
    m.XFormPoint(p, out);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Projection and viewport

TEST(CameraProjection, FrustumFollowsTheViewportShape)
{
    // Half of the default 60 degree field of view, in radians. With near at 1, t is about 0.57735,
    // and the longer side is that times the ratio of the sides: 0.57735 * 640 / 480 = 0.76980.
    const float t = std::tan(0.5236f); // tan 30 degrees, near 1
    struct Case {
        int w, h;
        float aspect, left, right, bottom, top;
    } cases[] = {
        {640, 480, 1.33333f, -0.76980f, 0.76980f, -t, t}, // landscape: vertical field of view
        {480, 640, 0.75f, -t, t, -0.76980f, 0.76980f},    // portrait: horizontal field of view
        {500, 500, 1.0f, -t, t, -t, t},                   // square takes the portrait branch
        {640, 0, 1.0f, -t, t, -t, t},                     // no height: drawn as a square
        {0, 0, 1.0f, -t, t, -t, t},
    };
    // A fresh renderer and camera for each case, so the first logged call belongs to this case and
    // nothing carries over from the one before.
    for (const Case& c : cases) {
        ProjRenderer rs;
        CameraVexo cam;
        cam.SetViewport(10, 20, c.w, c.h);
        cam.SetPersp();
        EXPECT_NEAR(cam.GetAspect(), c.aspect, kTol) << c.w << "x" << c.h;
        ASSERT_EQ(rs.persp.size(), 6u);
        const float expected[6] = {c.left, c.right, c.bottom, c.top, 1.0f, 2000.0f};
        for (int i = 0; i < 6; ++i) {
            // A zero height would turn a plain width / height into infinity or NaN. This check
            // names that failure apart from a merely wrong number.
            EXPECT_TRUE(std::isfinite(rs.persp[i])) << c.w << "x" << c.h << " #" << i;
            EXPECT_NEAR(rs.persp[i], expected[i], kTol) << c.w << "x" << c.h << " #" << i;
        }
        EXPECT_NEAR(cam.GetFrustumLeft(), c.left, kTol);
        EXPECT_NEAR(cam.GetFrustumTop(), c.top, kTol);
        // The viewport has to reach the renderer ahead of the projection.
        EXPECT_EQ(rs.calls.front(),
                  "Viewport(10,20," + std::to_string(c.w) + "," + std::to_string(c.h) + ")");
    }
}

TEST(CameraProjection, NearFarAndFieldOfViewApplyAtTheNextSetPersp)
{
    ProjRenderer rs;
    CameraVexo cam;
    cam.SetViewport(0, 0, 100, 100);
    cam.SetNear(2.0f);
    cam.SetFar(50.0f);
    cam.SetFOV(1.5707964f); // 90 degrees: t = near
    // The setters above only store their values. Nothing goes to the renderer until SetPersp.
    EXPECT_TRUE(rs.persp.empty());
    cam.SetPersp();
    ASSERT_EQ(rs.persp.size(), 6u);
    // Half of 90 degrees is 45, whose tangent is 1, so the top edge is 1 * near = 2. The viewport
    // is square, so the right edge is 2 as well.
    EXPECT_NEAR(rs.persp[1], 2.0f, kTol);
    EXPECT_NEAR(rs.persp[3], 2.0f, kTol);
    EXPECT_FLOAT_EQ(rs.persp[4], 2.0f);
    EXPECT_FLOAT_EQ(rs.persp[5], 50.0f);
}

TEST(CameraProjection, OrthoIsOneUnitPerPixel)
{
    ProjRenderer rs;
    CameraVexo cam;
    cam.SetViewport(0, 0, 800, 600);
    cam.SetOrtho();
    EXPECT_EQ(rs.calls.front(), "Viewport(0,0,800,600)");
    // The depth range is -100 to 100, not the perspective defaults of 1 and 2000, so flat drawing
    // at z = 0 lies inside it.
    EXPECT_EQ(rs.ortho, (std::vector<float>{800, 600, -100, 100}));
}

TEST(CameraViewport, ComesFromTheCamerasOrAGivenWindow)
{
    FakeWindow w(640, 480), other(320, 200);
    CameraVexo cam(&w, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(cam.GetViewportWidth(), 640);
    EXPECT_EQ(cam.GetViewportHeight(), 480);

    // An odd viewport is set first so that the reset of origin and size by the next call is
    // visible.
    cam.SetViewport(5, 6, 7, 8);
    cam.SetViewport(&other);
    EXPECT_EQ(cam.GetViewportX(), 0);
    EXPECT_EQ(cam.GetViewportY(), 0);
    EXPECT_EQ(cam.GetViewportWidth(), 320);
    EXPECT_EQ(cam.GetWindow(), &w); // a given window does not replace the camera's

    // The window changes size after the camera was built. A null window then means the camera's
    // own, and its size is read at the time of the call, not remembered from construction.
    w.SetWidth(1024);
    w.SetHeight(768);
    cam.SetViewport(static_cast<const Window*>(nullptr));
    EXPECT_EQ(cam.GetViewportWidth(), 1024);
    EXPECT_EQ(cam.GetViewportHeight(), 768);

    CameraVexo bare;
    bare.SetViewport(5, 6, 7, 8);
    bare.SetViewport(static_cast<const Window*>(nullptr)); // no window: only the origin is reset
    EXPECT_EQ(bare.GetViewportX(), 0);
    EXPECT_EQ(bare.GetViewportY(), 0);
    EXPECT_EQ(bare.GetViewportWidth(), 7);
    EXPECT_EQ(bare.GetViewportHeight(), 8);
    // Giving the camera a window updates the viewport at once, with no separate SetViewport call.
    bare.SetWindow(&other);
    EXPECT_EQ(bare.GetViewportWidth(), 320);
    EXPECT_EQ(bare.GetViewportHeight(), 200);
}

TEST(CameraSwitches, NegativeFlipsZeroClearsOtherSets)
{
    CameraVexo cam;
    EXPECT_TRUE(cam.GetLighting());
    EXPECT_TRUE(cam.GetTexturing());
    EXPECT_FALSE(cam.GetLineSmooth());
    cam.SetLighting(-1);
    EXPECT_FALSE(cam.GetLighting());
    // A second negative value flips back, which tells a toggle apart from a plain "off".
    cam.SetLighting(-1);
    EXPECT_TRUE(cam.GetLighting());
    cam.SetLighting(0);
    EXPECT_FALSE(cam.GetLighting());
    cam.SetLighting(5);
    EXPECT_TRUE(cam.GetLighting());
    // Any negative value toggles, not just -1. Line smoothing starts off, so one flip turns it on.
    cam.SetLineSmooth(-7);
    EXPECT_TRUE(cam.GetLineSmooth());
    cam.SetTexturing(0);
    EXPECT_FALSE(cam.GetTexturing());
}

// ---------------------------------------------------------------------------
// Orbit and target cameras

TEST(OrbitCamera, EyeSitsOnASphereAroundTheTarget)
{
    // The expected eye is (d sin h cos p, -d cos h cos p, -d sin p). For distance 10, heading 180
    // and pitch -45 that gives y = 7.07107 and z = 7.07107. A positive pitch therefore puts the
    // eye below the target, looking up.
    struct Case {
        float dist, heading, pitch;
        Point3Vexo pos;
    } cases[] = {
        {10, 0, 0, {0, -10, 0}},         {10, 90, 0, {10, 0, 0}},
        {10, 0, 30, {0, -8.66025f, -5}}, {10, 180, -45, {0, 7.07107f, 7.07107f}},
        {0, 45, 45, {0, 0, 0}},
    };
    // The front direction is the position negated and divided by the distance, so it is checked
    // only where the distance is above zero.
    for (const Case& c : cases) {
        OrbitCamera cam(nullptr, nullptr, c.dist, c.heading, c.pitch);
        ExpectNear(cam.GetXForm()->GetPos(), c.pos, "position");
        // The eye looks at the target's origin.
        if (c.dist > 0)
            ExpectNear(cam.GetXForm()->GetFrontDir(), -c.pos / c.dist, "front");
        // The cast relies on the camera owning an HPRXForm. The expected heading goes through
        // WrapAngle too, so 180 matches whichever end of the range the wrapping picks.
        const Point3Vexo rot = static_cast<HPRXForm*>(cam.GetXForm())->GetRot();
        EXPECT_NEAR(rot.x, c.pitch, kTol);
        EXPECT_NEAR(rot.z, HPRXForm::WrapAngle(c.heading), kTol);
    }
}

TEST(OrbitCamera, FollowsItsTargetInTheTargetsFrame)
{
    HPRXForm ship(100, 50, 0, 0, 0, 90); // heading 90: its front is world -x
    OrbitCamera cam(nullptr, &ship, 10, 0, 0);
    EXPECT_EQ(cam.GetXForm()->GetParent(), &ship);
    EXPECT_EQ(cam.GetTarget(), &ship);
    EXPECT_FLOAT_EQ(cam.GetFar(), 1000.0f);
    // Behind the ship, 10 units back along its own front axis.
    ExpectNear(cam.GetXForm()->GetWorldOrigin(), Point3Vexo(110, 50, 0), "world eye");
    ExpectNear(cam.TransformToCamera(Point3Vexo(100, 50, 0)), Point3Vexo(0, 10, 0), "target in view");

    HPRXForm other(0, 0, 0);
    // Attaching to another target changes the parent and keeps distance, heading and pitch. The
    // new target stands unturned at the world origin, so the local eye position is also the world
    // one.
    cam.AttachTo(&other);
    EXPECT_EQ(cam.GetXForm()->GetParent(), &other);
    ExpectNear(cam.GetXForm()->GetWorldOrigin(), Point3Vexo(0, -10, 0), "re-attached eye");
}

TEST(OrbitCamera, DistanceHeadingPitchOperations)
{
    OrbitCamera cam(nullptr, nullptr, 10, 0, 0);
    // SetDist stops at zero, while BackForward below may pass through the target: 10 - 20 leaves
    // -10 and puts the eye on the far side, at y = +10.
    cam.SetDist(-3);
    EXPECT_FLOAT_EQ(cam.GetDist(), 0.0f);
    cam.SetDist(10);
    cam.BackForward(-20); // not limited
    EXPECT_FLOAT_EQ(cam.GetDist(), -10.0f);
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(0, 10, 0), "negative distance");
    cam.SetDist(10);
    cam.HeadLeftRight(90);
    EXPECT_FLOAT_EQ(cam.GetHeading(), 90.0f);
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(10, 0, 0), "after heading");
    cam.PitchUpDown(30);
    // Resetting the heading must leave the pitch alone, so the eye returns to the pitch 30
    // position.
    cam.SetHeading(0);
    EXPECT_FLOAT_EQ(cam.GetPitch(), 30.0f);
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(0, -8.66025f, -5), "after pitch");
    cam.SetPitch(0);

    // The raw forms change the value only; Update places the eye.
    cam.BackForwardRaw(5);
    cam.HeadLeftRightRaw(90);
    cam.PitchUpDownRaw(10);
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(0, -10, 0), "raw, before update");
    EXPECT_FLOAT_EQ(cam.GetDist(), 15.0f);
    EXPECT_FLOAT_EQ(cam.GetHeading(), 90.0f);
    EXPECT_FLOAT_EQ(cam.GetPitch(), 10.0f);
    // Takes the pitch back to 0, so that after Update only distance 15 and heading 90 count and
    // the eye lands on (15, 0, 0).
    cam.PitchUpDownRaw(-10);
    cam.Update();
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(15, 0, 0), "raw, after update");
    // Unlike BackForward, the raw form does limit the distance: 15 - 40 would be -25 and becomes
    // 0.
    cam.BackForwardRaw(-40);
    EXPECT_FLOAT_EQ(cam.GetDist(), 0.0f);
}

TEST(TargetCamera, KeepsLookingAtItsTarget)
{
    HPRXForm target(10, 20, 0);
    // The last three arguments are the eye position here, not distance, heading and pitch as for
    // the orbit camera.
    TargetCamera cam(nullptr, &target, 10, 0, 0);
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(10, 0, 0), "stays put");
    ExpectNear(cam.TransformToCamera(Point3Vexo(10, 20, 0)), Point3Vexo(0, 20, 0), "target ahead");
    target.SetPos(30, 0, 0);
    // The eye stays at (10, 0, 0) and turns. The target is now 20 units away along +x, so it is
    // again straight ahead at depth 20.
    cam.Update();
    ExpectNear(cam.TransformToCamera(Point3Vexo(30, 0, 0)), Point3Vexo(0, 20, 0), "moved target");

    // Straight above the eye, where the heading is not determined by the direction. For that
    // reason only the front direction is compared, not the angles.
    HPRXForm other(10, 0, 5);
    cam.AttachTo(&other);
    EXPECT_EQ(cam.GetTarget(), &other);
    ExpectNear(cam.GetXForm()->GetFrontDir(), Point3Vexo(0, 0, 1), "looks up at the new target");
}

TEST(CameraTransform, WorldPointsToCameraSpace)
{
    CameraVexo cam(nullptr, 5, 6, 7, 0, 0, 90); // heading 90: front is -x
    const Point3Vexo eye(5, 6, 7);
    ExpectNear(cam.TransformToCamera(eye), Point3Vexo(0, 0, 0), "own position");
    ExpectNear(cam.TransformToCamera(eye + cam.GetXForm()->GetFrontDir()), Point3Vexo(0, 1, 0), "ahead");
    ExpectNear(cam.TransformToCamera(Point3Vexo(5, 6, 9)), Point3Vexo(0, 0, 2), "above");
    // The point is 4 units to the right of the eye, and a camera scale of 2 divides that to 2.
    cam.GetXForm()->SetScale(2);
    ExpectNear(cam.TransformToCamera(Point3Vexo(5, 10, 7)), Point3Vexo(2, 0, 0), "scaled, to the right (+y)");

    cam.GetXForm()->SetScale(0); // no division by a zero scale
    // Only finiteness is required. The test leaves open which point a zero scale gives.
    const Point3Vexo q = cam.TransformToCamera(Point3Vexo(1, 1, 1));
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}

TEST(CameraMovement, GoesThroughTheTransform)
{
    CameraVexo cam(nullptr, 0, 0, 0, 0, 0, 0);
    // The camera is still unturned, so these three moves in its own axes equal moves along the
    // world axes. After the turn below, "forward" is world -x.
    cam.ForwardBack(3);
    cam.UpDown(2);
    cam.LeftRight(1); // positive is left
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(-1, 3, 2), "moved");
    cam.RotLeftRight(90);
    ExpectNear(cam.GetXForm()->GetFrontDir(), Point3Vexo(-1, 0, 0), "turned left");
    cam.Move(Point3Vexo(0, 1, 0)); // along the new front
    ExpectNear(cam.GetXForm()->GetPos(), Point3Vexo(-2, 3, 2), "moved forward");
}

// ---------------------------------------------------------------------------
// Frame bracket and statistics

TEST(CameraFrame, BeginRenderSetsUpTheViewAndEndRenderShowsIt)
{
    ProjRenderer rs;
    // Smoothing is switched on beforehand, so finding it off later proves that BeginRender writes
    // the camera's own setting. The counts added below serve the same purpose for the statistics
    // reset.
    rs.SetStateBool(RS_LINE_SMOOTH, true);
    FakeWindow w(640, 480);
    CameraVexo cam(&w, 0, -10, 0, 0, 0, 0);
    cam.SetLighting(0);
    cam.AddStatTris(7);
    cam.AddStatParticles(3);

    cam.BeginRender();
    ASSERT_GE(rs.calls.size(), 3u);
    EXPECT_EQ(rs.calls[0], "Viewport(0,0,640,480)");
    EXPECT_EQ(rs.calls[1], "Persp");
    EXPECT_EQ(rs.calls[2], "Clear(2)"); // the depth buffer only
    EXPECT_EQ(cam.GetStats().tris, 0);
    EXPECT_EQ(cam.GetStats().particles, 0);
    EXPECT_FALSE(rs.GetStateBool(RS_LIGHTING));
    EXPECT_TRUE(rs.GetStateBool(RS_TEXTURING0));
    EXPECT_FALSE(rs.GetStateBool(RS_LINE_SMOOTH));
    // The eye's position measured along the viewing direction: (0, -10, 0) times (0, 1, 0) is -10.
    EXPECT_FLOAT_EQ(cam.GetViewDist(), -10.0f);
    // The model-view matrix maps the world into the camera's space.
    ExpectNear(Apply(rs.current, Point3Vexo(0, -10, 0)), Point3Vexo(0, 0, 0), "eye at the origin");
    ExpectNear(Apply(rs.current, Point3Vexo(0, 0, 0)), Point3Vexo(0, 10, 0), "origin ahead");
    // BeginRender leaves one matrix pushed and EndRender must pop it, so the two have to be called
    // in pairs.
    EXPECT_EQ(rs.StackDepth(), 1);

    cam.EndRender();
    EXPECT_EQ(rs.StackDepth(), 0);
    EXPECT_EQ(w.flips, 1);
    EXPECT_EQ(cam.GetStats().frames, 1u);
}

TEST(CameraFrame, BracketUndoesAnOrbitCamerasWholeChain)
{
    ProjRenderer rs;
    HPRXForm ship(100, 0, 0);
    OrbitCamera cam(nullptr, &ship, 10, 0, 0);
    cam.BeginRender();
    ExpectNear(Apply(rs.current, Point3Vexo(100, 0, 0)), Point3Vexo(0, 10, 0), "target ahead");
    cam.EndRender();
    // The camera hangs below the ship, so the view involves two transforms. Both the matrix stack
    // and the transform stack must be empty afterwards, or the next frame would start from
    // leftovers.
    EXPECT_EQ(rs.StackDepth(), 0);
    EXPECT_EQ(rs.XFormStackTop(), -1);
}

TEST(CameraFrame, DrawingCodeReportsToTheCamera)
{
    CameraVexo cam;
    // Drawing code reports its counts through this function pointer, passing the camera along, so
    // it needs no direct call on the camera class.
    CameraStatsFunc add = GetCameraStatsFunc();
    ASSERT_NE(add, nullptr);
    RenderCounts c;
    c.points = 1;
    c.lines = 2;
    c.tris = 3;
    c.quads = 4;
    c.prims = 5;
    c.verts = 6;
    add(&cam, c);
    // Reporting the same counts twice shows that they add up instead of replacing each other.
    // There is no BeginRender in between, as that would set the counts back to zero.
    add(&cam, c);
    cam.AddStatParticles(9);
    const CameraStats& s = cam.GetStats();
    EXPECT_EQ(s.points, 2);
    EXPECT_EQ(s.lines, 4);
    EXPECT_EQ(s.tris, 6);
    EXPECT_EQ(s.quads, 8);
    EXPECT_EQ(s.prims, 10);
    EXPECT_EQ(s.verts, 12);
    EXPECT_EQ(s.particles, 9);
}

TEST(CameraFrame, RateIsMeasuredEvery32Frames)
{
    TimerScope clock;
    ProjRenderer rs;
    CameraVexo cam;
    auto frame = [&](uint32_t ticks) {
        // The ticks must be set before the bracket, since the camera reads the clock while the
        // frame runs.
        clock.timer->ticks = ticks;
        cam.BeginRender();
        cam.EndRender();
    };
    // 32 frames 20 ticks apart; the first measurement counts from tick 0.
    for (uint32_t i = 1; i <= 31; ++i)
        frame(20 * i);
    // Frame 31 is one short of a measurement, so the rate still has its starting value, while the
    // frame time is already updated: 620 - 600 = 20.
    EXPECT_EQ(cam.GetStats().fps, 0.0f);
    EXPECT_EQ(cam.GetStats().frameTime, 20u);
    frame(640);
    // A tick is a millisecond: 32 frames in 640 ticks give 32 * 1000 / 640 = 50 frames per second.
    EXPECT_FLOAT_EQ(cam.GetStats().fps, 50.0f);
    EXPECT_EQ(cam.GetStats().markTime, 640u);
    EXPECT_EQ(cam.GetStats().markFrames, 32u);
    EXPECT_EQ(cam.GetStats().lastTime, 640u);

    // 32 frames within one tick keep the old rate; the next measurement
    // spans all 64 frames since the mark.
    for (int i = 0; i < 32; ++i)
        frame(640);
    EXPECT_FLOAT_EQ(cam.GetStats().fps, 50.0f);
    EXPECT_EQ(cam.GetStats().frameTime, 0u);
    // With no time elapsed there is nothing to divide by, so the mark stays at frame 32 and tick
    // 640 for the next measurement to start from.
    EXPECT_EQ(cam.GetStats().markFrames, 32u);
    for (uint32_t i = 1; i <= 32; ++i)
        frame(640 + 10 * i);
    EXPECT_FLOAT_EQ(cam.GetStats().fps, 200.0f); // 64 frames in 320 ticks
    EXPECT_EQ(cam.GetStats().markFrames, 96u);
    EXPECT_EQ(cam.GetStats().frames, 96u);
}

TEST(CameraFrame, RateAndFrameTimeSurviveTheTickCounterWrapping)
{
    TimerScope clock;
    CameraVexo cam; // no render system: the bracket still counts
    // This is 1024 ticks below 2^32. The first 32 frames use 640 of them, so the counter wraps in
    // the second loop, at its 20th frame, where it reads 16.
    const uint32_t start = 0xFFFFFC00u;
    uint32_t now = start;
    // No expectations in this loop: the first frame and the first measurement count from tick 0,
    // so their values are huge spans.
    for (int i = 0; i < 32; ++i) {
        now += 20;
        clock.timer->ticks = now;
        cam.BeginRender();
        cam.EndRender();
    }
    for (int i = 0; i < 32; ++i) { // crosses 2^32 on the way
        now += 20;
        clock.timer->ticks = now;
        cam.BeginRender();
        cam.EndRender();
        EXPECT_EQ(cam.GetStats().frameTime, 20u);
    }
    // Confirms that the wrap really happened: the counter ends at 256. Unsigned subtraction still
    // gives a span of 640 ticks for the last 32 frames, hence the rate of 50.
    EXPECT_LT(now, start);
    EXPECT_FLOAT_EQ(cam.GetStats().fps, 50.0f);
}

// ---------------------------------------------------------------------------
// Class ids

TEST(CameraClasses, IdsBasesAndCreationById)
{
    struct Case {
        ClassID id;
        uint32_t value;
        bool isCamera, isTarget, isOrbit;
    } cases[] = {
        {ID_CAMERA, 0x004D4143u, true, false, false},
        {ID_TARGETCAMERA, 0x014D4143u, true, true, false},
        {ID_ORBITCAMERA, 0x024D4143u, true, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.value);
        // The caller owns the created instance. Target and orbit cameras both count as cameras,
        // but neither counts as the other.
        std::unique_ptr<Base> b(theClassList.CreateInstanceVexo(c.id));
        ASSERT_NE(b, nullptr) << std::hex << c.id;
        EXPECT_EQ(b->GetClassID(), c.id);
        EXPECT_EQ(b->IsA(ID_CAMERA), c.isCamera);
        EXPECT_EQ(b->IsA(ID_TARGETCAMERA), c.isTarget);
        EXPECT_EQ(b->IsA(ID_ORBITCAMERA), c.isOrbit);
        EXPECT_FALSE(theClassList.IsSaveable(c.id)); // cameras are never read from files
        auto* cam = dynamic_cast<CameraVexo*>(b.get());
        ASSERT_NE(cam, nullptr);
        EXPECT_TRUE(cam->GetXForm()->IsA(ID_HPRXFORM));
        // 60 degrees in radians, the default behind the tan 30 in the projection test.
        EXPECT_FLOAT_EQ(cam->GetFOV(), 1.0471976f);
        EXPECT_FLOAT_EQ(cam->GetNear(), 1.0f);
    }
}
