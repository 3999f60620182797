#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/RendSys.h>
#include <Utils/Str.h>

constexpr ClassID ID_RENDERSYSTEM = MakeClassID("RND", 0);   // 0x00444E52
constexpr ClassID ID_OPENGLRENDERER = MakeClassID("RND", 2); // 0x02444E52

// One OpenGL driver library the renderer can load: its display name, the GL
// library file, the GLU library file (empty when it has none), whether it can
// only draw full screen, and whether the library could be loaded when the
// engine started.
struct VEXO_API GLDriver {
    Str name;
    Str glLibrary;
    Str gluLibrary;
    bool fullScreenOnly = false;
    bool available = false;
};

// The render system on fixed-function OpenGL 1.1. The driver library is
// loaded by name at run time and every entry point is resolved from it, so
// the engine does not link OpenGL. Multitexturing, compiled vertex arrays and
// swap control are used when the driver offers them.
//
// Engine axes (x right, y forward, z up) reach OpenGL through the axis
// conversion: a point (x, y, z) becomes (x, z, -y), so engine forward looks
// into the screen and engine up is screen up.
//
// The renderer must be used on the thread that owns the GL context. With no
// context current its destructor and UnsetupTexture make no GL call.
class VEXO_API OpenGLRenderer : public RenderSystem {
public:
    // Extensions the renderer looks for, in the order it reports them.
    enum Extension {
        EXT_BGRA = 0,
        EXT_PALETTED_TEXTURE,
        EXT_S3TC,
        EXT_COMPILED_VERTEX_ARRAY,
        EXT_SWAP_CONTROL,
        EXT_SWAP_HINT,
        EXT_MULTITEXTURE,
        EXT_CLIP_VOLUME_HINT,
        EXT_POINT_PARAMETERS,
        EXT_CULL_VERTEX,
        EXT_COUNT
    };

    // The axis conversion, 16 floats in OpenGL's column-major order.
    static const float kAxisConversion[16];

    OpenGLRenderer();
    ~OpenGLRenderer() override;
    OpenGLRenderer(const OpenGLRenderer&) = delete;
    OpenGLRenderer& operator=(const OpenGLRenderer&) = delete;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    // Fetches the driver's pending error (0 for none) and keeps it for
    // IsError and GetErrorString.
    int GetError() override;
    bool IsError() const override;
    // The text of the kept error; "" without GLU's error texts.
    const char* GetErrorString() const override;

    bool SetupTexture(const Texture& t, TextureID& id) override;
    bool UnsetupTexture(const Texture& t, TextureID& id) override;
    bool SetTexture(const Texture* t, int unit, const Matrix* m) override;
    void SetTextureMatrix(const Matrix* m, int unit) override;
    bool HasMultiTexture() const override;

    void ApplyMaterial(const MaterialVexo* m) override;
    void RenderLight(int index, const LightVexo* light, XForm* x) override;

    void SetViewport(int x, int y, int width, int height) override;
    void SetOrtoProjection(int width, int height, float zNear, float zFar) override;
    void SetPerspProjection(float left, float right, float bottom, float top, float zNear,
                            float zFar) override;
    void ResetViewTransform() override;
    void SetViewTransform(const Matrix& m) override;
    void ResetModelTransform() override;
    void SetModelTransform(const Matrix& m) override;
    // A push past the 64-entry transform stack is refused (logged, nothing
    // changes) and so is the pop that matches it.
    void PushXForm(XForm* x) override;
    void PushXFormInv(XForm* x) override;
    void PopXForm() override;
    void GetMatrixFromStack(Matrix& out) override;
    void Translate(const Point3Vexo& v) override;
    void Scale(const Point3Vexo& v) override;
    void ScaleUniform(float s) override;
    void Rotate(const Point3Vexo& axis, float degrees) override;
    void MultMatrix(const Matrix& m) override;
    bool ScreenShot(const char* fileName, int width, int height) override;
    void Clear(int flags) override;
    void SetMatrixMode(int mode) override;

    void SetCoordArray(CoordinateArrayType type, const PointChannel* channel) override;
    // bytesPerIndex 1, 2 or 4; other sizes draw nothing.
    void DrawIndexArray(PrimTypeID type, int count, int bytesPerIndex, const void* indices) override;
    void DrawTexturedArray2D(PrimTypeID type, const float* uvxy, int count) override;
    void DrawColoredArray3D(PrimTypeID type, const float* rgbaxyz, int count) override;
    void BeginDraw(PrimTypeID type) override;
    void Vertex2(const float* v) override;
    void Vertex3(const float* v) override;
    void Vertex4(const float* v) override;
    void Normal3(const float* n) override;
    void Color(const AColorVexo& c) override;
    void TexCoord2(const float* t) override;
    void EndDraw() override;
    bool CanLockArrays() const override;
    void LockVertexArrays(int first, int count) override;
    void UnlockVertexArrays() override;

    // Render batches are display lists. Recording one and replaying one
    // bind textures and apply materials behind the caches, so after
    // EndRendBatch and ExecuteRendBatch the next SetMaterial and SetTexture
    // always reach OpenGL.
    bool UseRendBatches() const override;
    bool RendBatchIsEmpty(const RendBatchID& id) const override;
    bool CreateRendBatch(RendBatchID& id) override;
    void FreeRendBatch(RendBatchID& id) override;
    void StartRendBatch(const RendBatchID& id) override;
    void EndRendBatch() override;
    void ExecuteRendBatch(const RendBatchID& id) override;

    // Chooses the driver (an index into the available drivers, -1 for the
    // first that loads) for the next InitDriver. Always true.
    virtual bool SelectGLDriver(int i);

    // The drivers whose library could be loaded, in table order.
    static int NumAvailGLDrivers();
    static const GLDriver* GetAvailGLDriver(int i);
    // The whole driver table (available or not).
    static int NumGLDrivers();
    static const GLDriver* GetGLDriver(int i);

    // Clears out and writes the driver's strings, its extensions one per line
    // and its limits.
    void PrintOpenGLInfo(Str& out) const;

    bool HasExtension(Extension e) const;
    // "GL_EXT_bgra" ... "SGI_cull_vertex"; "" for an unknown value.
    static const char* ExtensionName(Extension e);
    const GLDriver* GetSelectedDriver() const { return driver; }
    bool IsDriverLoaded() const { return driver != nullptr; }
    const Str& GetVendor() const { return vendor; }
    const Str& GetRenderer() const { return rendererName; }
    const Str& GetVersion() const { return version; }

    // Swap interval of the window the renderer started on (0 immediate, 1
    // with the display's refresh). False without swap control.
    bool SetSwapInterval(int interval);

    // Options applied when a driver loads; switching one off afterwards
    // stops that feature at once.
    void SetRendBatchOption(bool on);
    void SetLockArraysOption(bool on);

    void ApplyStates() override { ApplyDeferredStates(); }

    // Whether an OpenGL context is current on this thread.
    static bool HasCurrentContext();

protected:
    void SetStateVar(RendStateValue& v) override;
    // Loads the driver, detects the extensions, reads the limits and sets
    // the fixed OpenGL state. False without a window with a native handle,
    // or when no driver loads.
    bool InitDriver(const Window* window) override;

private:
    bool LoadDriver(const GLDriver* d);
    void UnloadDriver();
    void DetectExtensions();
    void PushXFormImpl(XForm* x, bool inverse);
    void ForgetCaches();
    // The switches that only matter when something is drawn (depth test and
    // writes, culling, lighting, blending, texturing of unit 0) reach the
    // driver at the next draw, and only those that differ from what the
    // driver has: a state set and set back between two draws (a 2D shape
    // that turns texturing off and back) costs the driver nothing.
    static bool IsDeferred(RenderStateID id);
    void ApplyDeferredStates();
    // Switches off the texture coordinate arrays of unit fromUnit and those
    // above it; unit 0 is the client's active unit afterwards.
    void DisableTexCoordArrays(int fromUnit);
    void ApplyNow(const RendStateValue& v);
    // What the driver has for each deferred state: 0 off, 1 on, -1 unknown
    // (at the start, after a batch replay, while a batch is recorded).
    signed char appliedStates[RS_NUM_STATES] = {};
    bool recordingBatch = false;

    bool extensions[EXT_COUNT] = {};
    const GLDriver* driver = nullptr;
    int requestedDriver = -1;
    void* glModule = nullptr;
    void* gluModule = nullptr;
    Str vendor;
    Str rendererName;
    Str version;
    bool rendBatchOption = false;
    bool lockArraysOption = false;
    bool lockArraysEnabled = false;
    int lastError = 0;
    // Pushes refused because the transform stack was full; their pops are
    // refused too, so the stack stays balanced.
    int refusedPushes = 0;
    // False while OpenGL may hold another texture on the unit than the one
    // recorded (after a batch replay).
    bool boundKnown[MAX_TEXTURE_UNITS] = {true, true, true, true};
    // Matrices of the transform-stack entries the driver's own matrix stack
    // has no room for.
    Matrix savedMatrices[MAX_XFORM_STACK];
    const Window* window = nullptr;
};
