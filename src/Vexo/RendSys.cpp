/*
 * Keeps the recorded state of the renderer and draws simple helper shapes through the installed
 * one. Create installs a RenderSystem as the shared instance; Init then starts the driver and sets
 * the starting states. The typed setters copy a recorded slot, change one field and pass the copy
 * to SetStateVar, which stores it if ResolveStateValue accepts it. PushState and PopStates save
 * and restore whole slots by the same route. The free Draw functions work on the instance, do
 * nothing without one, and send vertices between BeginDraw and EndDraw.
 */
#include <Vexo/RendSys.h>

#include <Vexo/Geometry.h>
#include <Vexo/Light.h>
#include <Utils/ClassList.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/Profiler.h>
#include <Utils/Str.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

RenderSystem* RenderSystem::instance = nullptr;

namespace {

constexpr ClassID kRenderSystemID = MakeClassID("RND", 0);
constexpr ClassID kOpenGLRendererID = MakeClassID("RND", 2);

enum class StateKind { Bool, Int, Colour };

StateKind KindOf(RenderStateID id)
{
    // Relies on the order of RenderStateID: on/off states, then integers, then colours. A new
    // state placed outside its group would make PrintState read the wrong field.
    if (id <= RS_TEXTURING3)
        return StateKind::Bool;
    if (id <= RS_DEST_BLEND)
        return StateKind::Int;
    return StateKind::Colour;
}

// Indexed by RenderStateID, so the order must follow the enum. Entry 0 is blank because id 0 is no
// state; PrintState takes it as a request for the whole table.
const char* const kStateLabels[RS_NUM_STATES] = {
    "",
    "Depth Test",
    "Depth Write",
    "Cull Face",
    "Front Face CCW",
    "Lighting",
    "Blending",
    "Linesmooth",
    "Fog",
    "Texturing",
    "Texturing 1",
    "Texturing 2",
    "Texturing 3",
    "Active Texture",
    "Polymode",
    "Polymode Limit",
    "Shademode",
    "Fogmode",
    "Srcblend",
    "Destblend",
    "Clearcolor",
    "Ambientlight",
};

bool ValidState(RenderStateID id)
{
    return id >= RS_DEPTH_TEST && id < RS_NUM_STATES;
}

// Switches lighting and texturing on unit 0 off for the lifetime of the
// object and restores both afterwards.
class UnlitScope {
public:
    explicit UnlitScope(RenderSystem* r) : rs(r)
    {
        // Saved before being changed. Pushes made while this object lives must be popped before it
        // ends, because the destructor takes back whichever two entries are on top.
        rs->PushState(RS_LIGHTING);
        rs->PushState(RS_TEXTURING0);
        rs->SetStateBool(RS_LIGHTING, false);
        rs->SetStateBool(RS_TEXTURING0, false);
    }
    ~UnlitScope() { rs->PopStates(2); }
    UnlitScope(const UnlitScope&) = delete;
    UnlitScope& operator=(const UnlitScope&) = delete;

private:
    RenderSystem* rs;
};

void Line(RenderSystem* rs, const Point3Vexo& a, const Point3Vexo& b)
{
    rs->Vertex3(&a.x);
    rs->Vertex3(&b.x);
}

} // namespace

RenderSystem::RenderSystem()
{
    for (int i = 0; i < RS_NUM_STATES; ++i)
        states[i].id = RenderStateID(i);
}

RenderSystem::~RenderSystem()
{
    if (instance == this)
        instance = nullptr;
}

void RenderSystem::Create(ClassID id)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::Create");
    if (id != 0 && id != kOpenGLRendererID)
        return;
    Base* made = theClassList.CreateInstanceVexo(kOpenGLRendererID);
    RenderSystem* rs = dynamic_cast<RenderSystem*>(made);
    if (!rs) {
        // Not a render system (or none registered): keep the one in use.
        delete made;
    } else if (rs != instance) {
        // The new object already exists here, so a failed creation leaves the old renderer in use.
        // The pointer is cleared first so that code run by the old destructor finds no instance
        // rather than a half-destroyed one.
        RenderSystem* old = instance;
        instance = nullptr;
        delete old;
        instance = rs;
    }
    if (instance)
        LogPrint("Using OpenGL rendering\n");
}

bool RenderSystem::Init(const Window* window)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::Init");
    if (!InitDriver(window))
        return false;
    SetStateBool(RS_DEPTH_TEST, true);
    // Recorded as well as applied: a pushed and popped depth-write state
    // would otherwise come back as off and leave every later frame without
    // depth writes (and without depth clears).
    SetStateBool(RS_DEPTH_WRITE, true);
    SetStateBool(RS_CULL_FACE, true);
    SetStateBool(RS_FRONT_CCW, true);
    SetStateBool(RS_LIGHTING, false);
    SetStateBool(RS_TEXTURING0, false);
    SetStateBool(RS_BLENDING, false);
    SetStateBool(RS_LINE_SMOOTH, false);
    SetStateBool(RS_FOG, false);
    SetStateInt(RS_POLYGON_MODE, 2);
    SetStateInt(RS_POLYGON_LIMIT, 2);
    SetStateInt(RS_SHADE_MODEL, 1);
    SetStateInt(RS_FOG_MODE, 2);
    SetStateInt(RS_SRC_BLEND, 2);
    SetStateInt(RS_DEST_BLEND, 3);
    SetStateCol(RS_CLEAR_COLOR, AColorVexo(0.0f, 1.0f / 255.0f, 0.0f, 1.0f));
    SetStateCol(RS_AMBIENT_LIGHT, AColorVexo(0.0f, 0.0f, 0.0f, 1.0f));
    return true;
}

const Texture* RenderSystem::GetBoundTexture(int unit) const
{
    return unit >= 0 && unit < MAX_TEXTURE_UNITS ? boundTex[unit] : nullptr;
}

bool RenderSystem::IsTextureMatrixLoaded(int unit) const
{
    return unit >= 0 && unit < MAX_TEXTURE_UNITS && texMatrixLoaded[unit];
}

Str RenderSystem::ScreenShotName(int number)
{
    // Number 42 gives Screens/scr000042.bmp, 21 characters. The clamp keeps negative or longer
    // numbers from changing that width.
    char name[32];
    std::snprintf(name, sizeof name, "Screens/scr%06d.bmp", std::clamp(number, 0, 999999));
    return Str(name);
}

int RenderSystem::FreeScreenShotNumber(int from)
{
    constexpr int kLastNumber = 999999;
    // The last number is never tested: when all from the start up to 999998 are taken, the result
    // is 999999 whether or not that file exists.
    for (int n = std::clamp(from, 0, kLastNumber); n < kLastNumber; ++n)
        if (!ExistsFile(ScreenShotName(n)))
            return n;
    return kLastNumber;
}

const char* RenderSystem::StateLabel(RenderStateID id)
{
    return ValidState(id) ? kStateLabels[id] : "";
}

void RenderSystem::PrintState(Str& out, RenderStateID id) const
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::PrintState");
    out = "";
    int first = id == 0 ? RS_DEPTH_TEST : id;
    int last = id == 0 ? RS_NUM_STATES - 1 : id;
    if (id != 0 && !ValidState(id))
        return;
    std::string text;
    char line[160];
    for (int i = first; i <= last; ++i) {
        const RendStateValue& v = states[i];
        const char* label = kStateLabels[i];
        switch (KindOf(RenderStateID(i))) {
        case StateKind::Bool:
            std::snprintf(line, sizeof line, "%s: %s\n", label, v.boolVal ? "1" : "0");
            break;
        case StateKind::Int:
            std::snprintf(line, sizeof line, "%s: %d\n", label, v.intVal);
            break;
        case StateKind::Colour:
            std::snprintf(line, sizeof line, "%s: %.2f %.2f %.2f %.2f\n", label, v.colVal.r, v.colVal.g,
                          v.colVal.b, v.colVal.a);
            break;
        }
        text += line;
    }
    out = text.c_str();
}

ClassID RenderSystem::GetClassID() const
{
    return kRenderSystemID;
}

bool RenderSystem::IsA(ClassID id) const
{
    return id == kRenderSystemID;
}

bool RenderSystem::GetStateBool(RenderStateID id) const
{
    return ValidState(id) ? states[id].boolVal : false;
}

int RenderSystem::GetStateInt(RenderStateID id) const
{
    return ValidState(id) ? states[id].intVal : 0;
}

float RenderSystem::GetStateFloat(RenderStateID id) const
{
    return ValidState(id) ? states[id].floatVal : 0.0f;
}

const AColorVexo& RenderSystem::GetStateCol(RenderStateID id) const
{
    // A reference has to point somewhere, so a bad id yields the colour in slot 0.
    return ValidState(id) ? states[id].colVal : states[0].colVal;
}

XForm* RenderSystem::GetCurXForm() const
{
    return xformTop >= 0 ? xformStack[xformTop] : nullptr;
}

void RenderSystem::SetStateBool(RenderStateID id, bool value)
{
    // Starting from the recorded slot keeps its other fields. A bad id starts from a fresh value
    // instead of reading outside the table, and ResolveStateValue then refuses it.
    RendStateValue v = ValidState(id) ? states[id] : RendStateValue();
    v.id = id;
    v.boolVal = value;
    SetStateVar(v);
}

void RenderSystem::SetStateInt(RenderStateID id, int value)
{
    RendStateValue v = ValidState(id) ? states[id] : RendStateValue();
    v.id = id;
    v.intVal = value;
    SetStateVar(v);
}

void RenderSystem::SetStateCol(RenderStateID id, const AColorVexo& value)
{
    RendStateValue v = ValidState(id) ? states[id] : RendStateValue();
    v.id = id;
    v.colVal = value;
    SetStateVar(v);
}

void RenderSystem::PushState(RenderStateID id)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::PushState");
    if (ValidState(id))
        stateStack.push_back(states[id]);
}

void RenderSystem::PopStates(int n)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::PopStates");
    // Entries return in reverse order, so a state pushed twice ends with its oldest value. Asking
    // for more than the stack holds stops once it is empty.
    for (; n > 0 && !stateStack.empty(); --n) {
        RendStateValue v = stateStack.back();
        stateStack.pop_back();
        SetStateVar(v);
    }
}

// Decides whether a value may be stored and edits v in place to turn special requests into real
// values. For the polygon states -1 asks for the next of three modes: from 1 it becomes 2, from 2
// it wraps to 0.
bool RenderSystem::ResolveStateValue(RendStateValue& v) const
{
    if (!ValidState(v.id))
        return false;
    int cur = states[v.id].intVal;
    switch (v.id) {
    case RS_ACTIVE_TEXTURE:
        return v.intVal >= 0 && v.intVal < MAX_TEXTURE_UNITS;
    case RS_POLYGON_MODE:
    case RS_POLYGON_LIMIT:
        if (v.intVal == -1)
            v.intVal = (cur + 1) % 3;
        return v.intVal >= 0 && v.intVal <= 2;
    case RS_SHADE_MODEL:
        // Here -1 toggles: 0 becomes 1 and any other current value becomes 0.
        if (v.intVal == -1)
            v.intVal = cur == 0 ? 1 : 0;
        if (v.intVal == 2)
            v.intVal = 1;
        return true;
    case RS_FOG_MODE:
        if (v.intVal == -1)
            v.intVal = (cur + 1) % 3;
        return true;
    case RS_SRC_BLEND:
    case RS_DEST_BLEND:
        // Indexes the four blend factors.
        return v.intVal >= 0 && v.intVal <= 3;
    default:
        return true;
    }
}

void RenderSystem::SetStateVar(RendStateValue& v)
{
    // A refused value leaves the slot untouched, and the caller gets no sign of it. An accepted
    // one is stored after resolving, so a -1 that asked for the next polygon mode is recorded as
    // that mode.
    if (ResolveStateValue(v))
        states[v.id] = v;
}

void RenderSystem::DrawTexturedArray2D(PrimTypeID type, const float* uvxy, int count)
{
    if (!uvxy || count <= 0)
        return;
    BeginDraw(type);
    // Four floats per vertex, u, v, x, y, so vertex 2 starts at offset 8. The texture coordinate
    // goes first because a vertex takes the attributes current when it is issued.
    for (int i = 0; i < count; ++i, uvxy += 4) {
        TexCoord2(uvxy);
        Vertex2(uvxy + 2);
    }
    EndDraw();
}

void RenderSystem::DrawColoredArray3D(PrimTypeID type, const float* rgbaxyz, int count)
{
    if (!rgbaxyz || count <= 0)
        return;
    BeginDraw(type);
    // Seven floats per vertex: r, g, b, a at offsets 0 to 3, then x, y, z at 4 to 6.
    for (int i = 0; i < count; ++i, rgbaxyz += 7) {
        Color(AColorVexo(rgbaxyz[0], rgbaxyz[1], rgbaxyz[2], rgbaxyz[3]));
        Vertex3(rgbaxyz + 4);
    }
    EndDraw();
}

bool RenderSystem::RecordXForm(XForm* x)
{
    // xformTop is the index of the top entry, negative when the stack is empty. A full stack is
    // left unchanged. Just the pointer is kept, so x must outlive its entry.
    if (xformTop + 1 >= MAX_XFORM_STACK)
        return false;
    xformStack[++xformTop] = x;
    return true;
}

bool RenderSystem::DropXForm()
{
    if (xformTop < 0)
        return false;
    xformStack[xformTop--] = nullptr;
    return true;
}

void DrawCoordAxes(float a, float b, float c)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::DrawCoordAxes");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    // b is where the arrow tip sits and c the size of its head. The order matters, as c's default
    // uses the b just filled in: a = 20 with zeros for the rest gives b = 20 and c = 2.
    if (b == 0.0f)
        b = a;
    if (c == 0.0f)
        c = 0.1f * b;
    // Built before BeginDraw and destroyed after EndDraw, since OpenGL forbids such state changes
    // inside a primitive.
    UnlitScope unlit(rs);
    const AColorVexo* colours[3] = {&AColorVexo::red, &AColorVexo::green, &AColorVexo::blue};
    rs->BeginDraw(PRIM_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        // The two axes across this one carry the arrow head's four lines.
        int u = (axis + 1) % 3;
        int w = (axis + 2) % 3;
        Point3Vexo from, to, tip, back;
        from[axis] = -a;
        to[axis] = a;
        tip[axis] = b;
        back[axis] = b - c;
        rs->Color(*colours[axis]);
        Line(rs, from, to);
        for (int side = 0; side < 4; ++side) {
            Point3Vexo barb = back;
            // With b = 20 and c = 2 on the x axis, the barbs end at (18, 2, 0), (18, -2, 0), (18,
            // 0, 2) and (18, 0, -2).
            barb[side < 2 ? u : w] = (side % 2 == 0) ? c : -c;
            Line(rs, tip, barb);
        }
    }
    rs->EndDraw();
}

void RenderSystem::DrawLight(const LightVexo* light, XForm* x)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::DrawLight");
    if (!light || !light->IsA(ID_OMNILIGHT))
        return;
    const auto* omni = static_cast<const OmniLight*>(light);
    PushXForm(x);
    PushState(RS_POLYGON_MODE);
    PushState(RS_LIGHTING);
    PushState(RS_TEXTURING0);
    SetStateInt(RS_POLYGON_MODE, 2);
    SetStateBool(RS_LIGHTING, false);
    SetStateBool(RS_TEXTURING0, false);
    Translate(Point3Vexo(omni->pos.x, omni->pos.y, omni->pos.z));
    Color(light->color);
    // The shape helpers draw through RenderSystem::instance, while the states and colour above are
    // set on this object, so DrawLight has to be called on the installed instance.
    DrawCube(0.5f);
    if (light->IsA(ID_SPOTLIGHT))
        DrawPyramid(2.0f, static_cast<const SpotLight*>(light)->spotDir);
    PopXForm();
    PopStates(3);
}

void DrawCoordAxes(const Box3Vexo* box)
{
    float length = 15.0f;
    // A null box, or one with min above max on some axis, counts as empty and gets the base length
    // of 15. A 10 by 4 by 2 box gives 15 + 10 = 25.
    if (box && box->min.x <= box->max.x && box->min.y <= box->max.y && box->min.z <= box->max.z) {
        Point3Vexo extent = box->max - box->min;
        length += std::max(extent.x, std::max(extent.y, extent.z));
    }
    DrawCoordAxes(length, 0.0f, 0.0f);
}

void DrawGrid(float size, float step)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::DrawGrid");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    if (step == 0.0f)
        step = 0.1f * size;
    step = std::fabs(step);
    // A grid finer than this would only stall the frame (or never end for a
    // step that no longer changes t).
    if (!(step > 0.0f) || !std::isfinite(size) || size / step > 10000.0f)
        return;
    UnlitScope unlit(rs);
    rs->Color(AColorVexo(0.1f, 0.1f, 0.1f, 1.0f));
    rs->BeginDraw(PRIM_LINES);
    // size is half the width. Size 10 with step 1 gives 20, so the loop visits 21 positions. The
    // small addition keeps a quotient such as 19.9999 from being cut to 19, which would lose the
    // last line.
    int lines = static_cast<int>(std::floor(2.0f * size / step + 0.001f));
    for (int i = 0; i <= lines; ++i) {
        float t = -size + step * static_cast<float>(i);
        // Leaves out the two lines through the origin, with a tolerance because rounding can make
        // t miss zero.
        if (std::fabs(t) < step * 0.001f)
            continue;
        Line(rs, Point3Vexo(t, -size, 0), Point3Vexo(t, size, 0));
        Line(rs, Point3Vexo(-size, t, 0), Point3Vexo(size, t, 0));
    }
    rs->EndDraw();
}

void DrawCube(float s)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::DrawCube");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->BeginDraw(PRIM_QUADS);
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            int u = (axis + 1) % 3;
            int w = (axis + 2) % 3;
            Point3Vexo n;
            n[axis] = static_cast<float>(sign);
            rs->Normal3(&n.x);
            // Corners counter-clockwise seen from outside the face.
            static const float cu[4] = {-1, 1, 1, -1};
            static const float cw[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                // u and w follow axis in cyclic order, so the table suits the positive face. The
                // negative face is seen from the other side and needs the reverse order, or the
                // face culling that Init turns on would drop it.
                int idx = sign > 0 ? k : 3 - k;
                Point3Vexo p;
                p[axis] = sign * s;
                p[u] = cu[idx] * s;
                p[w] = cw[idx] * s;
                rs->Vertex3(&p.x);
            }
        }
    }
    rs->EndDraw();
}

void DrawColorCube(float s, float alpha)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::DrawColorCube");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    const AColorVexo colours[4] = {AColorVexo(1, 1, 1, alpha), AColorVexo(1, 0, 0, alpha),
                                   AColorVexo(0, 1, 0, alpha), AColorVexo(0, 0, 1, alpha)};
    // Around the four side faces: the corners of the square at z = -s and
    // z = s in turn, closing at the first pair again.
    static const float cx[5] = {-1, 1, 1, -1, -1};
    static const float cy[5] = {-1, -1, 1, 1, -1};
    rs->BeginDraw(PRIM_TRI_STRIP);
    int colour = 0;
    // Ten vertices make eight triangles, two per side face; the ends at z = -s and z = s stay
    // open.
    for (int k = 0; k < 5; ++k) {
        for (int z = -1; z <= 1; z += 2) {
            Point3Vexo p(cx[k] * s, cy[k] * s, z * s);
            rs->Color(colours[colour]);
            // Eight corners use the four colours exactly twice, so the closing pair gets colours 0
            // and 1 like the first pair, and the seam does not show.
            colour = (colour + 1) % 4;
            rs->Vertex3(&p.x);
        }
    }
    rs->EndDraw();
}

void DrawPyramid(float s, const Point3Vexo& dir)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::DrawPyramid");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->BeginDraw(PRIM_LINES);
    // A single line from the origin along dir. dir is not normalised here, so the line is s times
    // as long as dir.
    Line(rs, Point3Vexo(), dir * s);
    rs->EndDraw();
}

void DrawWireSphere(float r)
{
    PROFILE_CALL(PROFILE_ENGINE, "RenderSystem::DrawSphere");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    constexpr int kSegments = 24;
    struct Circle {
        float c[kSegments], s[kSegments];
        Circle()
        {
            for (int i = 0; i < kSegments; ++i) {
                double a = i * (2.0 * M_PI / kSegments);
                c[i] = static_cast<float>(std::cos(a));
                s[i] = static_cast<float>(std::sin(a));
            }
        }
    };
    // Filled on the first call and reused; the radius is applied per vertex, so one table serves
    // all sizes.
    static const Circle circle;
    // Planes xy, xz and yz: the two axes each circle spans.
    static const int planes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& plane : planes) {
        // The loop joins the last point to the first, so the 24 points, 15 degrees apart, need no
        // repeated start.
        rs->BeginDraw(PRIM_LINE_LOOP);
        for (int i = 0; i < kSegments; ++i) {
            Point3Vexo p;
            p[plane[0]] = circle.c[i] * r;
            p[plane[1]] = circle.s[i] * r;
            rs->Vertex3(&p.x);
        }
        rs->EndDraw();
    }
}
