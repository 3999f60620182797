/*
 * Implements the cameras: a base that owns a transform, sets up the projection and keeps frame
 * statistics, one that looks at a target, and one that circles it. A frame starts with
 * BeginRender, which sets the perspective and pushes the inverse transform. Drawing then reports
 * its counts through a hook to AddStats, and EndRender pops the transform, flips the buffers and
 * measures time. BeginRender and EndRender must therefore come in pairs. The subclasses supply
 * their own transform and recompute it in Update.
 */
#include <Vexo/Camera.h>

#include <Vexo/Primitive.h>
#include <Vexo/RendSys.h>
#include <Utils/ClassList.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Utils/VexoMath.h>
#include <Utils/WindowSystem.h>

#include <cmath>

namespace {

constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 2000.0f;
constexpr float kOrbitFar = 1000.0f;
constexpr float kDefaultFOV = 1.0471976f; // 60 degrees
constexpr float kOrthoNear = -100.0f;
constexpr float kOrthoFar = 100.0f;

// The drawing code reports its counts through this hook so that it does not
// depend on the camera class.
void AddCountsToCamera(CameraVexo* camera, const RenderCounts& counts)
{
    if (camera)
        camera->AddStats(counts);
}

} // namespace

// ---------------------------------------------------------------------------
// CameraVexo

CameraVexo::CameraVexo() : CameraVexo(nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f) {}

CameraVexo::CameraVexo(const Window* w, float x, float y, float z, float a, float b, float c)
    : CameraVexo(w, new HPRXForm(x, y, z, a, b, c))
{
}

// Takes ownership of xf, which must not be null, since the movement methods use it unchecked. The
// window is only pointed to.
CameraVexo::CameraVexo(const Window* w, HPRXForm* xf)
    : window(w), xform(xf), vpX(0), vpY(0), vpWidth(0), vpHeight(0), nearClip(kDefaultNear),
      farClip(kDefaultFar), aspect(1.0f), fov(kDefaultFOV), frustLeft(0.0f), frustRight(0.0f),
      frustBottom(0.0f), frustTop(0.0f), viewDist(0.0f), lighting(true), texturing(true), lineSmooth(false)
{
    // Not through the virtual table: a subclass is not built yet.
    CameraVexo::SetViewport(static_cast<const Window*>(nullptr));
}

CameraVexo::~CameraVexo()
{
    delete xform;
    xform = nullptr;
}

ClassID CameraVexo::GetClassID() const
{
    return ID_CAMERA;
}

bool CameraVexo::IsA(ClassID id) const
{
    return id == ID_CAMERA;
}

XForm* CameraVexo::GetXForm() const
{
    return xform;
}

void CameraVexo::ForwardBack(float d)
{
    xform->ForwardBack(d);
}

void CameraVexo::UpDown(float d)
{
    xform->UpDown(d);
}

void CameraVexo::LeftRight(float d)
{
    xform->LeftRight(d);
}

void CameraVexo::Move(Point3Vexo v)
{
    xform->Move(v);
}

void CameraVexo::RotLeftRight(float d)
{
    HPR()->RotLeftRight(d);
}

void CameraVexo::LookUpDown(float d)
{
    HPR()->LookUpDown(d);
}

void CameraVexo::RollRightLeft(float d)
{
    HPR()->RollRightLeft(d);
}

void CameraVexo::Rotate(const Point3Vexo& v)
{
    HPR()->Rotate(v);
}

void CameraVexo::SetWindow(const Window* w)
{
    window = w;
    SetViewport(static_cast<const Window*>(nullptr));
}

void CameraVexo::SetViewport(int x, int y, int width, int height)
{
    vpX = x;
    vpY = y;
    vpWidth = width;
    vpHeight = height;
}

// Copies the size of w, or of the camera's own window when w is null, so it has to be called again
// after a resize. With neither window, the corner goes to 0 and the old size stays.
void CameraVexo::SetViewport(const Window* w)
{
    if (!w)
        w = window;
    vpX = 0;
    vpY = 0;
    if (w) {
        vpWidth = w->GetWidth();
        vpHeight = w->GetHeight();
    }
}

// The field of view spans the shorter side. With 60 degrees and near 1, t is tan 30° ≈ 0.577: a
// viewport of 800 × 400 gets right 1.155 and top 0.577, one of 400 × 800 the reverse. The frustum
// fields are filled even without a render system.
void CameraVexo::SetPersp()
{
    RenderSystem* rs = RenderSystem::instance;
    if (rs)
        rs->SetViewport(vpX, vpY, vpWidth, vpHeight);

    // A viewport without area (a minimised window) has no shape of its own:
    // it is drawn as a square rather than with an infinite frustum.
    aspect =
        (vpWidth > 0 && vpHeight > 0) ? static_cast<float>(vpWidth) / static_cast<float>(vpHeight) : 1.0f;
    const float t = std::tan(fov * 0.5f) * nearClip;
    if (aspect > 1.0f) {
        frustRight = aspect * t;
        frustLeft = -frustRight;
        frustTop = t;
        frustBottom = -t;
    } else {
        frustRight = t;
        frustLeft = -t;
        frustTop = t / aspect;
        frustBottom = -frustTop;
    }
    if (rs)
        rs->SetPerspProjection(frustLeft, frustRight, frustBottom, frustTop, nearClip, farClip);
}

// Holds only until the next BeginRender, which sets the perspective projection again.
void CameraVexo::SetOrtho()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->SetViewport(vpX, vpY, vpWidth, vpHeight);
    rs->SetOrtoProjection(vpWidth, vpHeight, kOrthoNear, kOrthoFar);
}

void CameraVexo::BeginRender()
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Camera", __LINE__, "CameraVexo::BeginRender");
    SetPersp();

    // Only the drawing counts start over; the frame count, times and rate run on from frame to
    // frame.
    stats.points = 0;
    stats.lines = 0;
    stats.tris = 0;
    stats.quads = 0;
    stats.particles = 0;
    stats.prims = 0;
    stats.verts = 0;

    RenderSystem* rs = RenderSystem::instance;
    if (rs) {
        rs->Clear(2);
        rs->ResetModelTransform();
    }
    xform->PushInv();
    // How far the camera lies along its own view direction, measured from the origin: front (0, 1,
    // 0) at position (3, 5, 0) gives 5.
    viewDist = DotProd(xform->GetFrontDir(), xform->GetPos());
    if (rs) {
        rs->SetStateBool(RS_LIGHTING, lighting);
        rs->SetStateBool(RS_TEXTURING0, texturing);
        rs->SetStateBool(RS_LINE_SMOOTH, lineSmooth);
    }
}

void CameraVexo::EndRender()
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Camera", __LINE__, "CameraVexo::EndRender");
    xform->PopInv();
    if (window)
        window->FlipBuffers();

    ++stats.frames;
    TimeSystem* timer = TimeSystem::instance;
    if (!timer)
        return;
    timer->Update();
    const uint32_t now = timer->ticks;

    // A lastTime of 0 stands for no earlier frame, so there is no frameTime to work out yet.
    if (stats.lastTime != 0)
        stats.frameTime = now - stats.lastTime;
    stats.lastTime = now;

    const uint32_t framesSinceMark = stats.frames - stats.markFrames;
    if (framesSinceMark % kFpsInterval != 0)
        return;
    // Unsigned differences stay right across a wrap of the tick counter. A
    // measurement that took no time keeps the old rate and the old mark, so
    // the next one spans all frames since.
    const uint32_t elapsed = now - stats.markTime;
    if (elapsed == 0)
        return;
    // For example, 20 frames in 400 ticks at 1000 ticks a second give 50. The cast to double comes
    // first, so that the product is not formed in integers, where it could wrap.
    stats.fps = static_cast<float>(static_cast<double>(timer->ticksPerSecond) * framesSinceMark / elapsed);
    stats.markTime = now;
    stats.markFrames = stats.frames;
}

void CameraVexo::Update() {}

Point3Vexo CameraVexo::TransformToCamera(const Point3Vexo& p)
{
    // The rows of the rotation are right, front and up, so undoing the
    // rotation yields (right, depth, height) components.
    return xform->InverseTransformFromWorld(p);
}

// Adds rather than sets, as drawing can report many times within one frame.
void CameraVexo::AddStats(const RenderCounts& c)
{
    stats.points += c.points;
    stats.lines += c.lines;
    stats.tris += c.tris;
    stats.quads += c.quads;
    stats.prims += c.prims;
    stats.verts += c.verts;
}

// ---------------------------------------------------------------------------
// TargetCamera

TargetCamera::TargetCamera() : TargetCamera(nullptr, nullptr, 0.0f, 0.0f, 0.0f) {}

// The base class takes over the LookatXForm made here; the target itself is not deleted by the
// camera.
TargetCamera::TargetCamera(const Window* w, HPRXForm* t, float x, float y, float z)
    : CameraVexo(w, new LookatXForm(t, x, y, z)), target(t)
{
    TargetCamera::Update();
}

ClassID TargetCamera::GetClassID() const
{
    return ID_TARGETCAMERA;
}

bool TargetCamera::IsA(ClassID id) const
{
    return id == ID_TARGETCAMERA || CameraVexo::IsA(id);
}

void TargetCamera::Update()
{
    // The cast holds because the constructor gives this class a LookatXForm; AttachTo relies on
    // the same.
    static_cast<LookatXForm*>(xform)->Update();
}

void TargetCamera::AttachTo(HPRXForm* t)
{
    target = t;
    static_cast<LookatXForm*>(xform)->SetLookat(t);
    Update();
}

// ---------------------------------------------------------------------------
// OrbitCamera

OrbitCamera::OrbitCamera() : OrbitCamera(nullptr, nullptr, 0.0f, 0.0f, 0.0f) {}

OrbitCamera::OrbitCamera(const Window* w, HPRXForm* t, float dist, float h, float p)
    : CameraVexo(w, new LookatXForm(nullptr, 0.0f, 0.0f, 0.0f)), target(t), distance(dist), heading(h),
      pitch(p)
{
    farClip = kOrbitFar;
    // With the target as parent, Update can work with offsets around the origin.
    xform->SetParent(t);
    OrbitCamera::Update();
}

ClassID OrbitCamera::GetClassID() const
{
    return ID_ORBITCAMERA;
}

bool OrbitCamera::IsA(ClassID id) const
{
    return id == ID_ORBITCAMERA || CameraVexo::IsA(id);
}

// Places the camera on a sphere around the parent. At distance 10, heading 0 and pitch 0 give (0,
// −10, 0), behind the target; heading 90 gives (10, 0, 0); pitch −30 at heading 0 gives about (0,
// −8.66, 5), above it. The current y rotation is passed back in, because no orbit value covers it
// and it would otherwise be lost.
void OrbitCamera::Update()
{
    HPRXForm* x = HPR();
    x->SetRot(pitch, x->GetRot().y, heading);
    const float h = heading * degToRad;
    const float p = pitch * degToRad;
    const float cp = std::cos(p);
    x->SetPos(distance * cp * std::sin(h), -distance * cp * std::cos(h), -distance * std::sin(p));
}

void OrbitCamera::AttachTo(HPRXForm* t)
{
    target = t;
    xform->SetParent(t);
    Update();
}

float OrbitCamera::GetDist() const
{
    return distance;
}

float OrbitCamera::GetHeading() const
{
    return heading;
}

float OrbitCamera::GetPitch() const
{
    return pitch;
}

void OrbitCamera::SetDist(float d)
{
    // A distance below 0 becomes 0, which puts the camera on the target.
    distance = d < 0.0f ? 0.0f : d;
    Update();
}

void OrbitCamera::SetHeading(float h)
{
    heading = h;
    Update();
}

void OrbitCamera::SetPitch(float p)
{
    pitch = p;
    Update();
}

void OrbitCamera::BackForward(float d)
{
    distance += d;
    Update();
}

void OrbitCamera::HeadLeftRight(float a)
{
    heading += a;
    Update();
}

void OrbitCamera::PitchUpDown(float a)
{
    pitch += a;
    Update();
}

// The Raw methods change a value without calling Update, so several changes can share one
// recomputation. The camera does not move until Update runs.
void OrbitCamera::BackForwardRaw(float d)
{
    distance += d;
    if (distance < 0.0f)
        distance = 0.0f;
}

void OrbitCamera::HeadLeftRightRaw(float a)
{
    heading += a;
}

void OrbitCamera::PitchUpDownRaw(float a)
{
    pitch += a;
}

// ---------------------------------------------------------------------------
// Registration with the class list and the drawing code's statistics hook,
// when the library is loaded.

namespace {

// The table's length follows from sizeof, so a new camera class needs only its row here.
[[maybe_unused]] const bool cameraClassesRegistered = [] {
    SetCameraStatsFunc(&AddCountsToCamera);
    const ClassReg table[] = {
        ClassRegOf<CameraVexo>(ID_CAMERA, "Camera", "Vexo"),
        ClassRegOf<TargetCamera>(ID_TARGETCAMERA, "TargetCamera", "Vexo"),
        ClassRegOf<OrbitCamera>(ID_ORBITCAMERA, "OrbitCamera", "Vexo"),
    };
    return RegisterClasses(table, static_cast<int>(sizeof(table) / sizeof(table[0])));
}();

} // namespace
