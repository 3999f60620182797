#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/XForm.h>
#include <Utils/Base.h>
#include <Utils/Point.h>

#include <cstdint>

class Window;
struct RenderCounts;

// Class ids of the camera family ("CAM" and the number in the high byte).
constexpr ClassID ID_CAMERA = MakeClassID("CAM", 0);       // 0x004D4143
constexpr ClassID ID_TARGETCAMERA = MakeClassID("CAM", 1); // 0x014D4143
constexpr ClassID ID_ORBITCAMERA = MakeClassID("CAM", 2);  // 0x024D4143

// What a camera drew and how fast it draws. The per-frame counters are
// cleared by BeginRender; the frame rate is measured every 32 frames.
struct VEXO_API CameraStats {
    uint32_t frames = 0; // frames finished since construction
    int32_t points = 0;
    int32_t lines = 0;
    int32_t tris = 0;
    int32_t quads = 0;
    int32_t particles = 0;
    int32_t prims = 0;
    int32_t verts = 0;
    float fps = 0.0f;
    uint32_t frameTime = 0;  // ticks between the last two frames
    uint32_t markFrames = 0; // frame count of the last rate measurement
    uint32_t markTime = 0;   // tick time of the last rate measurement
    uint32_t lastTime = 0;   // tick time of the last finished frame, 0 before it
};

// A free camera: owns the transform that places the eye (an HPRXForm or a
// subclass), knows the window it draws into and its viewport, builds the
// projection from a vertical field of view (horizontal in a portrait
// viewport) and brackets the drawing of a frame.
class VEXO_API CameraVexo : public Base {
public:
    static constexpr int kFpsInterval = 32; // frames between rate measurements

    CameraVexo();
    // The eye at (x, y, z) with the angles (a, b, c) as HPRXForm::SetRot takes
    // them; the viewport is the window's size (0 x 0 without one).
    CameraVexo(const Window* w, float x, float y, float z, float a, float b, float c);
    ~CameraVexo() override;
    CameraVexo(const CameraVexo&) = delete;
    CameraVexo& operator=(const CameraVexo&) = delete;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    virtual XForm* GetXForm() const;
    virtual void ForwardBack(float d);
    virtual void UpDown(float d);
    virtual void LeftRight(float d);
    virtual void Move(Point3Vexo v);
    virtual void RotLeftRight(float d);
    virtual void LookUpDown(float d);
    virtual void RollRightLeft(float d);
    virtual void Rotate(const Point3Vexo& v);
    virtual void SetWindow(const Window* w);
    virtual void SetViewport(int x, int y, int width, int height);
    // (0, 0, w's size), w defaulting to the camera's window; without any
    // window only the origin is reset.
    virtual void SetViewport(const Window* w);
    // One unit per pixel, origin at the lower left.
    virtual void SetOrtho();
    virtual void SetPersp();
    virtual void BeginRender();
    virtual void EndRender();
    virtual void Update();
    // A world point in camera space: x right, y the depth in front of the
    // eye, z the height above the line of sight. Only the transform's direct
    // parent is undone.
    virtual Point3Vexo TransformToCamera(const Point3Vexo& p);

    float GetNear() const { return nearClip; }
    void SetNear(float d) { nearClip = d; }
    float GetFar() const { return farClip; }
    void SetFar(float d) { farClip = d; }
    // Radians; near, far and the field of view apply at the next SetPersp.
    float GetFOV() const { return fov; }
    void SetFOV(float radians) { fov = radians; }
    const CameraStats& GetStats() const { return stats; }

    // A negative argument flips the switch, 0 clears it, anything else sets it.
    bool GetLighting() const { return lighting; }
    bool GetTexturing() const { return texturing; }
    bool GetLineSmooth() const { return lineSmooth; }
    void SetLighting(int on) { lighting = Switch(lighting, on); }
    void SetTexturing(int on) { texturing = Switch(texturing, on); }
    void SetLineSmooth(int on) { lineSmooth = Switch(lineSmooth, on); }

    // Drawing code adds what it drew in the current frame.
    void AddStatPoints(int n) { stats.points += n; }
    void AddStatLines(int n) { stats.lines += n; }
    void AddStatTris(int n) { stats.tris += n; }
    void AddStatQuads(int n) { stats.quads += n; }
    void AddStatParticles(int n) { stats.particles += n; }
    void AddStatPrims(int n) { stats.prims += n; }
    void AddStatVerts(int n) { stats.verts += n; }
    void AddStats(const RenderCounts& c);

    const Window* GetWindow() const { return window; }
    int GetViewportX() const { return vpX; }
    int GetViewportY() const { return vpY; }
    int GetViewportWidth() const { return vpWidth; }
    int GetViewportHeight() const { return vpHeight; }
    float GetAspect() const { return aspect; }
    float GetFrustumLeft() const { return frustLeft; }
    float GetFrustumRight() const { return frustRight; }
    float GetFrustumBottom() const { return frustBottom; }
    float GetFrustumTop() const { return frustTop; }
    float GetViewDist() const { return viewDist; }

protected:
    // Takes xf over as the camera's transform; the window and the defaults
    // are set as for the free camera.
    CameraVexo(const Window* w, HPRXForm* xf);
    HPRXForm* HPR() const { return static_cast<HPRXForm*>(xform); }

    static bool Switch(bool current, int request) { return request < 0 ? !current : request != 0; }

    const Window* window;
    XForm* xform; // owned, always an HPRXForm
    int vpX, vpY, vpWidth, vpHeight;
    float nearClip;
    float farClip;
    float aspect;
    float fov;
    float frustLeft, frustRight, frustBottom, frustTop;
    float viewDist;
    bool lighting;
    bool texturing;
    bool lineSmooth;
    CameraStats stats;
};

// Keeps looking at a target transform from where it is put.
class VEXO_API TargetCamera : public CameraVexo {
public:
    TargetCamera();
    TargetCamera(const Window* w, HPRXForm* target, float x, float y, float z);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    void Update() override;

    virtual void AttachTo(HPRXForm* t);
    HPRXForm* GetTarget() const { return target; }

protected:
    HPRXForm* target; // not owned
};

// Circles its target (the transform's parent) on a sphere: the game camera.
// Angles are degrees; heading turns about the target's z axis, pitch raises
// the eye below (positive) or above (negative) the target's horizon so that
// it looks at the target's origin from `distance` away.
class VEXO_API OrbitCamera : public CameraVexo {
public:
    OrbitCamera();
    OrbitCamera(const Window* w, HPRXForm* target, float dist, float heading, float pitch);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    void Update() override;

    virtual void AttachTo(HPRXForm* t);
    virtual float GetDist() const;
    virtual float GetHeading() const;
    virtual float GetPitch() const;
    // A negative distance becomes 0.
    virtual void SetDist(float d);
    virtual void SetHeading(float h);
    virtual void SetPitch(float p);
    // Not limited: the distance may become negative (the eye passes through
    // the target and looks away from it).
    virtual void BackForward(float d);
    virtual void HeadLeftRight(float a);
    virtual void PitchUpDown(float a);
    // As above without Update(); BackForwardRaw keeps the distance at 0 or
    // more.
    virtual void BackForwardRaw(float d);
    virtual void HeadLeftRightRaw(float a);
    virtual void PitchUpDownRaw(float a);

    HPRXForm* GetTarget() const { return target; }

protected:
    HPRXForm* target; // not owned
    float distance;
    float heading;
    float pitch;
};
