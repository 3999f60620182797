#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Saveable.h>
#include <Utils/Point.h>
#include <Utils/Matrix.h>
#include <Utils/Str.h>

#include <cstdint>
#include <vector>

class XForm;
class Texture;
class MaterialVexo;
class PointChannel;
class LightVexo;
class Window;
struct Box3Vexo;

// The renderer's handle of an uploaded texture; 0 means not set up.
using TextureID = uint32_t;

// The renderer's handle of a compiled drawing (a render batch); 0 means none.
using RendBatchID = uint32_t;

// Which coordinate array a point channel is bound to: positions, normals,
// colours, a reserved slot, and the texture coordinates of units 0 to 3.
enum CoordinateArrayType : int {
    COORD_VERTEX = 0,
    COORD_NORMAL = 1,
    COORD_COLOR = 2,
    COORD_RESERVED = 3,
    COORD_TEXCOORD0 = 4,
    COORD_TEXCOORD1 = 5,
    COORD_TEXCOORD2 = 6,
    COORD_TEXCOORD3 = 7,
};

// Primitive kinds of immediate-mode and index-array drawing (one byte in model
// files).
enum PrimTypeID : unsigned char {
    PRIM_POINTS = 0,
    PRIM_LINES = 1,
    PRIM_LINE_STRIP = 2,
    PRIM_LINE_LOOP = 3,
    PRIM_TRIANGLES = 4,
    PRIM_TRI_STRIP = 5,
    PRIM_TRI_FAN = 6,
    PRIM_QUADS = 7,
    PRIM_QUAD_STRIP = 8,
    PRIM_POLYGON = 9,
};

// Render states 1 to 21; each has a fixed value kind (bool, int or colour).
enum RenderStateID : int {
    RS_DEPTH_TEST = 1,      // bool
    RS_DEPTH_WRITE = 2,     // bool
    RS_CULL_FACE = 3,       // bool
    RS_FRONT_CCW = 4,       // bool
    RS_LIGHTING = 5,        // bool
    RS_BLENDING = 6,        // bool
    RS_LINE_SMOOTH = 7,     // bool
    RS_FOG = 8,             // bool
    RS_TEXTURING0 = 9,      // bool, texture unit 0
    RS_TEXTURING1 = 10,     // bool
    RS_TEXTURING2 = 11,     // bool
    RS_TEXTURING3 = 12,     // bool
    RS_ACTIVE_TEXTURE = 13, // int 0-3
    RS_POLYGON_MODE = 14,   // int 0 points, 1 lines, 2 fill
    RS_POLYGON_LIMIT = 15,  // int, upper bound for materials' polygon mode
    RS_SHADE_MODEL = 16,    // int 0 flat, otherwise smooth
    RS_FOG_MODE = 17,       // int 0 linear, 1 exp, 2 exp2
    RS_SRC_BLEND = 18,      // int blend factor 0-3
    RS_DEST_BLEND = 19,     // int blend factor 0-3
    RS_CLEAR_COLOR = 20,    // colour
    RS_AMBIENT_LIGHT = 21,  // colour
    RS_NUM_STATES = 22,     // size of the state table (index 0 is unused)
};

// One record of the state table and of the state stack. Only the field that
// matches the state's kind is meaningful.
struct VEXO_API RendStateValue {
    RenderStateID id = RenderStateID(0);
    bool boolVal = false;
    int intVal = 0;
    float floatVal = 0.0f;
    AColorVexo colVal;
};

// The drawing interface every back end implements, plus the state common to all
// of them: the render-state table with its push/pop stack and the stack of the
// transforms pushed onto the model-view matrix.
//
// Matrix operations multiply the current model-view matrix on the right, so
// the transform given last applies first to points.
class VEXO_API RenderSystem : public Base {
public:
    // The process's one render system, or null (no display, tools, tests).
    // Every user checks it before drawing.
    static RenderSystem* instance;

    enum { MAX_XFORM_STACK = 64, MAX_TEXTURE_UNITS = 4 };

    // Makes the render system of class id (0 or "RND":2, both the OpenGL
    // renderer) through the class list and installs it as the instance,
    // destroying the one it replaces; logs "Using OpenGL rendering\n" when an
    // instance exists afterwards. Any other id does nothing.
    static void Create(ClassID id);

    RenderSystem();
    ~RenderSystem() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    // Starts the back end on a window that already owns a current context
    // (InitDriver), then sets every render state to its starting value.
    // False when the back end cannot start; no state is set then.
    bool Init(const Window* window);

    // The back end's last error: GetError fetches it, IsError tells whether
    // one is pending, GetErrorString describes it (never null: "" when
    // there is no text).
    virtual int GetError() { return 0; }
    virtual bool IsError() const { return false; }
    virtual const char* GetErrorString() const { return ""; }

    // Whether the selected driver can only draw full screen.
    bool GetFullScreenOnly() const { return fullScreenOnly; }

    // States: the stored value of the state; ids outside 1 to 21 give the
    // zero value.
    virtual bool GetStateBool(RenderStateID id) const;
    virtual int GetStateInt(RenderStateID id) const;
    virtual float GetStateFloat(RenderStateID id) const;
    virtual const AColorVexo& GetStateCol(RenderStateID id) const;

    // Textures. SetupTexture uploads t's images under a new id (false when t
    // has no image, id is already set or the upload fails); UnsetupTexture
    // unbinds t wherever it is bound and gives the id back; SetTexture binds
    // t (null unbinds) on a unit with an optional texture matrix;
    // SetTextureMatrix loads m (null: the identity) for a unit. Back ends
    // that draw textures override them; without one nothing is uploaded.
    virtual bool SetupTexture(const Texture& t, TextureID& id)
    {
        (void)t;
        (void)id;
        return false;
    }
    virtual bool UnsetupTexture(const Texture& t, TextureID& id)
    {
        (void)t;
        if (id == 0)
            return false;
        id = 0;
        return true;
    }
    virtual bool SetTexture(const Texture* t, int unit, const Matrix* m)
    {
        (void)t;
        (void)unit;
        (void)m;
        return true;
    }
    virtual void SetTextureMatrix(const Matrix* m, int unit)
    {
        (void)m;
        (void)unit;
    }
    virtual bool TextureIDIsEmpty(const TextureID& id) const { return id == 0; }

    // Materials. SetMaterial applies m (null: the default material): with a
    // sub-material id other than 255 that sub-material (with its texture)
    // when it exists, else nothing; with 255 the culling, shading and polygon
    // states, the colours (ApplyMaterial) and, unless noTexture, the texture.
    // A material that is already current is skipped.
    void SetMaterial(MaterialVexo* m, unsigned char sub, bool noTexture);
    virtual void ApplyMaterial(const MaterialVexo* m) { (void)m; }
    MaterialVexo* GetCurMaterial() const { return curMaterial; }
    virtual bool HasMultiTexture() const { return false; }
    virtual int NumTextureUnits() const { return numTextureUnits; }
    // Detail texturing draws a texture's detail layer on unit 1.
    virtual bool GetDetailTexturing() const { return detailTexturing; }
    virtual void SetDetailTexturing(bool on) { detailTexturing = on; }
    // The texture recorded as bound on a unit (null for none or a unit
    // outside 0 to 3); whether the unit has a texture matrix loaded.
    const Texture* GetBoundTexture(int unit) const;
    bool IsTextureMatrixLoaded(int unit) const;

    // Lights. RenderLight hands light (null or disabled: switched off) to
    // light number index, placed by x when given. DrawLight draws a marker
    // for omni and spot lights (a small cube, and the spot direction).
    virtual void RenderLight(int index, const LightVexo* light, XForm* x) = 0;
    void DrawLight(const LightVexo* light, XForm* x);

    // Viewport and projections. SetOrtoProjection maps 0..width-1 and
    // 0..height-1 to the viewport; SetPerspProjection takes a frustum. Both
    // leave the matrix mode at model-view.
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetOrtoProjection(int width, int height, float zNear, float zFar) = 0;
    virtual void SetPerspProjection(float left, float right, float bottom, float top, float zNear,
                                    float zFar) = 0;
    // The current matrix becomes the identity / the axis conversion times m.
    virtual void ResetViewTransform() = 0;
    virtual void SetViewTransform(const Matrix& m) = 0;
    // 0 projection, 1 model-view, 2 texture; other values do nothing.
    virtual void SetMatrixMode(int mode) = 0;
    // Bit 0 the colour buffer, bit 1 the depth buffer, bit 2 the stencil.
    virtual void Clear(int flags) = 0;
    // Writes the lower-left width x height pixels of the frame buffer as a
    // 24-bit BMP file. False (and logged) when the file cannot be written.
    virtual bool ScreenShot(const char* fileName, int width, int height) = 0;
    // "Screens/scr" + number with six digits + ".bmp" (number clamped to 0
    // to 999999), relative to the working directory.
    static Str ScreenShotName(int number);
    // The first number from `from` on whose ScreenShotName no file has yet
    // (999999 when every one has), so that a shot never writes over an
    // earlier one, of this run or another.
    static int FreeScreenShotNumber(int from = 0);

    // Index-array drawing from coordinate arrays. A null or empty channel
    // switches its array off. Back ends that draw override these.
    virtual void SetCoordArray(CoordinateArrayType type, const PointChannel* channel)
    {
        (void)type;
        (void)channel;
    }
    virtual void DrawIndexArray(PrimTypeID type, int count, int bytesPerIndex, const void* indices)
    {
        (void)type;
        (void)count;
        (void)bytesPerIndex;
        (void)indices;
    }
    // Draws count vertices stored as interleaved (u, v, x, y) records, the
    // texture coordinates of unit 0 and a position in the current
    // transform's z = 0 plane. The base sends them one by one between
    // BeginDraw and EndDraw; a back end with vertex arrays draws them in one
    // call and leaves no coordinate array switched on.
    virtual void DrawTexturedArray2D(PrimTypeID type, const float* uvxy, int count);
    // Draws count vertices stored as interleaved (r, g, b, a, x, y, z)
    // records, each with its own colour, untextured. As above, the base
    // sends them one by one; a back end with vertex arrays draws them in
    // one call and leaves no coordinate array switched on. The current
    // colour is undefined afterwards: set it before the next draw.
    virtual void DrawColoredArray3D(PrimTypeID type, const float* rgbaxyz, int count);
    virtual bool CanLockArrays() const { return false; }
    virtual void LockVertexArrays(int first, int count)
    {
        (void)first;
        (void)count;
    }
    virtual void UnlockVertexArrays() {}

    // Render batches: a drawing recorded once and replayed. CreateRendBatch
    // stores a new batch in id (false and id 0 when none can be made).
    virtual bool UseRendBatches() const { return false; }
    virtual bool RendBatchIsEmpty(const RendBatchID& id) const
    {
        (void)id;
        return true;
    }
    virtual bool CreateRendBatch(RendBatchID& id)
    {
        id = 0;
        return false;
    }
    virtual void FreeRendBatch(RendBatchID& id) { id = 0; }
    virtual void StartRendBatch(const RendBatchID& id) { (void)id; }
    virtual void EndRendBatch() {}
    virtual void ExecuteRendBatch(const RendBatchID& id) { (void)id; }
    // Drawing code switches batching off when a batch cannot be made.
    void EnableRendBatches(bool on) { rendBatchesEnabled = on; }
    bool RendBatchesEnabled() const { return rendBatchesEnabled; }

    // Model-view matrix. The axis conversion (engine x right, y forward, z up
    // to the back end's eye convention) is part of Reset/SetModelTransform.
    virtual void ResetModelTransform() = 0;
    virtual void SetModelTransform(const Matrix& m) = 0;
    // Saves the current matrix, applies x->MultMatrix() (or MultInverseMatrix)
    // when x is not null, and records x; PopXForm restores and drops it.
    virtual void PushXForm(XForm* x) = 0;
    virtual void PushXFormInv(XForm* x) = 0;
    virtual void PopXForm() = 0;
    virtual void GetMatrixFromStack(Matrix& out) = 0;
    virtual void Translate(const Point3Vexo& v) = 0;
    virtual void Scale(const Point3Vexo& v) = 0;
    virtual void ScaleUniform(float s) = 0;
    virtual void Rotate(const Point3Vexo& axis, float degrees) = 0;
    virtual void MultMatrix(const Matrix& m) = 0;

    // Immediate-mode drawing in the current transform.
    virtual void BeginDraw(PrimTypeID type) = 0;
    virtual void Vertex2(const float* v) = 0;
    virtual void Vertex3(const float* v) = 0;
    virtual void Vertex4(const float* v) = 0;
    virtual void Normal3(const float* n) = 0;
    virtual void Color(const AColorVexo& c) = 0;
    virtual void TexCoord2(const float* t) = 0;
    virtual void EndDraw() = 0;

    // The transform on top of the transform stack, or null when it is empty
    // (a pushed null is recorded as null too).
    XForm* GetCurXForm() const;

    // Build a record and apply it with SetStateVar.
    void SetStateBool(RenderStateID id, bool value);
    void SetStateInt(RenderStateID id, int value);
    void SetStateCol(RenderStateID id, const AColorVexo& value);
    // Pushes a copy of the state's current record.
    void PushState(RenderStateID id);
    // Applies and removes the top n records; stops early at an empty stack.
    void PopStates(int n);
    int StateStackSize() const { return static_cast<int>(stateStack.size()); }
    // A back end may hand some states to its driver only at the next draw
    // (so that a state set and set back between two draws costs nothing);
    // this hands them over at once, for code that reads the driver's state.
    virtual void ApplyStates() {}
    // Clears out and writes "Label: value\n" for state id, or for every state
    // 1 to 21 when id is 0.
    void PrintState(Str& out, RenderStateID id) const;
    // The label PrintState shows for a state ("" outside 1 to 21).
    static const char* StateLabel(RenderStateID id);

    int GetMaxModelViewDepth() const { return maxModelViewDepth; }
    int GetMaxLights() const { return maxLights; }

protected:
    // Applies the record to the back end and stores it. The base only stores
    // it (ids outside 1 to 21 are ignored); a back end resolves the record
    // with ResolveStateValue, does its own work and then calls this.
    virtual void SetStateVar(RendStateValue& v);
    // Turns a step request (-1) into the stepped value and normalises the
    // record (a shade model of 2 becomes 1). False when the record cannot be
    // applied: an id outside 1 to 21, or an out-of-range unit, polygon mode
    // or blend factor; such a record is neither applied nor stored.
    bool ResolveStateValue(RendStateValue& v) const;
    // Starts the back end on the window. The base has nothing to start.
    virtual bool InitDriver(const Window* window)
    {
        (void)window;
        return true;
    }

    // Transform-stack bookkeeping for PushXForm/PopXForm implementations.
    // RecordXForm refuses a push past MAX_XFORM_STACK entries (false).
    bool RecordXForm(XForm* x);
    // False when the stack was already empty.
    bool DropXForm();

    bool fullScreenOnly = false;
    bool rendBatchesSupported = true;
    int maxModelViewDepth = 0;
    int maxLights = 0;
    int numTextureUnits = 1;
    const Texture* boundTex[MAX_TEXTURE_UNITS] = {};
    bool texMatrixLoaded[MAX_TEXTURE_UNITS] = {};
    bool multiTexture = false;
    bool detailTexturing = false;
    int xformTop = -1;
    XForm* xformStack[MAX_XFORM_STACK] = {};
    RendStateValue states[RS_NUM_STATES];
    std::vector<RendStateValue> stateStack;
    bool rendBatchesEnabled = true;
    // The material last applied by SetMaterial; binding a texture or changing
    // a texture matrix forgets it.
    MaterialVexo* curMaterial = nullptr;
};

// Debug drawings in the current transform of RenderSystem::instance; each does
// nothing without a render system. The unlit ones switch lighting and
// texturing (unit 0) off and restore them afterwards.

// Three axes from -a to a (x red, y green, z blue), each with an arrow head at
// b (a when 0) of size c (0.1 * b when 0). Unlit.
VEXO_API void DrawCoordAxes(float a, float b, float c);
// Axes 15 units longer than the box's largest extent (15 without a valid box).
VEXO_API void DrawCoordAxes(const Box3Vexo* box);
// Grid lines in the z = 0 plane every step (0.1 * size when 0), leaving out the
// lines through the origin. Unlit.
VEXO_API void DrawGrid(float size, float step);
// Solid cube from -s to s, one normal per face, with the current states.
VEXO_API void DrawCube(float s);
// Triangle strip around the four side faces of the cube from -s to s, corners
// coloured white, red, green, blue in turn with the given alpha.
VEXO_API void DrawColorCube(float s, float alpha);
// One line from the origin to s * dir.
VEXO_API void DrawPyramid(float s, const Point3Vexo& dir);
// Circles of radius r in the xy, xz and yz planes, 24 segments each.
VEXO_API void DrawWireSphere(float r);
