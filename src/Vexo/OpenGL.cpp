/*
 * Implements the renderer on fixed-function OpenGL, whose entry points are loaded at run time into
 * one process-wide table. InitDriver must come first, with the window's context current: it loads
 * a driver, reads its limits and sets the starting state, and until then drawing calls do nothing.
 * State changes go into the base class's table; six frequent switches reach the driver just before
 * a draw, a clear or a batch, the others at once. Texture bindings, applied switches and the
 * transform stack are mirrored here, so code that changes them behind the renderer's back must
 * also drop those caches.
 */
#include <Vexo/OpenGL.h>

#include "GLApi.h"

#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/PointChannel.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <Utils/ClassList.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/Profiler.h>
#include <Utils/WindowSystem.h>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vexogl {
// The entry points shared by all renderers in the process. They are null until LoadDriver resolves
// them, and a function the driver lacks stays null, so calls to optional functions are tested
// first.
Api gl;
} // namespace vexogl

using vexogl::gl;

// Stored by columns, as OpenGL reads it. It takes a point (x, y, z) to (x, z, -y), turning a z-up
// space into OpenGL's y-up eye space that looks along -z: (1, 2, 3) becomes (1, 3, -2).
const float OpenGLRenderer::kAxisConversion[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

namespace {

constexpr int kNumDrivers = 4;

// The driver libraries in the order they are tried.
std::array<GLDriver, kNumDrivers>& DriverTable()
{
    // Built once, on the first call. Each library is opened to see whether it loads and closed
    // again at once; the answer is kept, so a library installed later is not noticed while the
    // process runs.
    static std::array<GLDriver, kNumDrivers> table = [] {
        struct Row {
            const char* name;
            const char* gl;
            const char* glu;
        };
        const Row rows[kNumDrivers] = {
            {"OpenGL (libGL.so.1)", "libGL.so.1", "libGLU.so.1"},
            {"OpenGL (libGL.so)", "libGL.so", "libGLU.so.1"},
            {"OpenGL vendor-neutral (libOpenGL.so.0)", "libOpenGL.so.0", "libGLU.so.1"},
            {"OpenGL vendor-neutral (libOpenGL.so)", "libOpenGL.so", ""},
        };
        std::array<GLDriver, kNumDrivers> t;
        for (int i = 0; i < kNumDrivers; ++i) {
            t[i].name = rows[i].name;
            t[i].glLibrary = rows[i].gl;
            t[i].gluLibrary = rows[i].glu;
            t[i].fullScreenOnly = false;
            void* handle = dlopen(rows[i].gl, RTLD_LAZY | RTLD_LOCAL);
            t[i].available = handle != nullptr;
            if (handle)
                dlclose(handle);
        }
        return t;
    }();
    return table;
}

// Pointers into the static driver table, so they stay valid when the list is rebuilt. Positions
// here are not table positions: if just the rows 1 and 3 load, available driver 0 is row 1.
std::vector<const GLDriver*>& AvailDrivers()
{
    static std::vector<const GLDriver*> list;
    return list;
}

// Filters the table by the recorded availability and opens no library, so calling it again is
// cheap. Clearing first keeps repeated calls from listing a driver twice.
void BuildDriverList()
{
    auto& list = AvailDrivers();
    list.clear();
    for (const GLDriver& d : DriverTable())
        if (d.available)
            list.push_back(&d);
}

// Which driver libraries load is known as soon as the engine is loaded.
const bool driversProbed = [] {
    DriverTable();
    return true;
}();

// Indexed by the Extension enum, so the order must match it. DetectExtensions looks for these as
// substrings of the driver's list, which is why a name without its GL_ prefix can still be found.
const char* const kExtensionNames[OpenGLRenderer::EXT_COUNT] = {
    "GL_EXT_bgra",          "GL_EXT_paletted_texture", "GL_S3_s3tc",          "GL_EXT_compiled_vertex_array",
    "WGL_EXT_swap_control", "GL_WIN_swap_hint",        "GL_ARB_multitexture", "GL_EXT_clip_volume_hint",
    "EXT_point_parameters", "SGI_cull_vertex",
};

// The integer render states for blending are indices into this table: 1 stands for GL_ONE and 2
// for GL_SRC_ALPHA.
const GLenum kBlendFactors[4] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kPolygonModes[3] = {GL_POINT, GL_LINE, GL_FILL};
// Indexed directly by PrimTypeID, so a change in the order of that enum needs the same change
// here.
const GLenum kPrimModes[10] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_LINE_LOOP,  GL_TRIANGLES,
                               GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,      GL_QUAD_STRIP, GL_POLYGON};
const GLint kFilters[FILTER_COUNT] = {GL_NEAREST,
                                      GL_LINEAR,
                                      GL_NEAREST_MIPMAP_NEAREST,
                                      GL_NEAREST_MIPMAP_LINEAR,
                                      GL_LINEAR_MIPMAP_NEAREST,
                                      GL_LINEAR_MIPMAP_LINEAR};

// Types beyond PRIM_POLYGON fall back to points instead of reading past the table.
GLenum PrimMode(PrimTypeID type)
{
    return type <= PRIM_POLYGON ? kPrimModes[type] : GL_POINTS;
}

// A filter value past the table becomes plain GL_LINEAR, which needs no mip images and so cannot
// make a texture incomplete.
GLint Filter(FilterType f)
{
    return f < FILTER_COUNT ? kFilters[f] : GL_LINEAR;
}

// Renderers with a driver loaded. The entry points are process-wide, so they
// are cleared only when the last of them unloads.
int renderersLoaded = 0;

// The libraries LookupGL searches, set by LoadDriver before it resolves anything. They are copies
// of the renderer's own handles and are never closed through these names.
void* glModuleForLookup = nullptr;
void* gluModuleForLookup = nullptr;

// An entry point of the driver: through the window system's GL loader, else
// from the driver library itself.
void* LookupGL(const char* name)
{
    if (void* p = WindowSystem::GetGLProcAddress(name))
        return p;
    if (glModuleForLookup)
        if (void* p = dlsym(glModuleForLookup, name))
            return p;
    if (gluModuleForLookup)
        return dlsym(gluModuleForLookup, name);
    return nullptr;
}

// A missing function is logged and left null, but does not stop the load; InitDriver decides
// afterwards whether the driver has enough to run.
template <class Fn> void Resolve(Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn>(LookupGL(name));
    if (!fn)
        LogPrint("Missing GL function %s\n", name);
}

// Resolves one extension's functions in order and stops at the first that
// is missing. False when one is missing.
struct ExtResolver {
    // Used for one extension at a time. After the first miss the remaining functions are not
    // looked up, so the group may be half filled; DetectExtensions then nulls the pointers of an
    // extension that failed.
    const char* extension;
    bool ok = true;
    template <class Fn> void operator()(Fn& fn, const char* name)
    {
        if (!ok)
            return;
        fn = reinterpret_cast<Fn>(LookupGL(name));
        if (!fn) {
            LogPrint("Missing GL function %s for extension _%s\n", name, extension);
            ok = false;
        }
    }
};

// Mesa's drivers take a buffer from the heap for each draw of client arrays
// or immediate vertices and free it after the draw; with the C library's
// defaults the freed top of the heap (and blocks above its mapping
// threshold) went back to the system at once, so every frame of a busy HUD
// paid some hundred page faults to get the same memory again. Freed memory
// up to 64 MB now stays with the process.
void KeepFreedMemory()
{
    // 64 << 20 is 67,108,864 bytes. The setting belongs to the C library and therefore holds for
    // the whole process, not just for the renderer.
    constexpr int kKeep = 64 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeep);
    mallopt(M_MMAP_THRESHOLD, kKeep);
}

void EnableCap(GLenum cap, bool on)
{
    if (on)
        gl.Enable(cap);
    else
        gl.Disable(cap);
}

// Resets every entry point to null.
void ClearApi()
{
    gl = vexogl::Api();
}

// Drops errors left over from earlier calls, so the next check sees only
// what follows (bounded: a lost context can report errors for ever).
void DrainErrors()
{
    if (!gl.GetError)
        return;
    // OpenGL can hold several error flags and hands out one per call, so one read is not enough to
    // empty them. Sixteen reads is the bound.
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
}

// Writes the low byte first whatever the machine's own byte order: 24 becomes 24, 0. Screenshot
// headers rely on this.
void PutLE16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

// ---------------------------------------------------------------------------
// Drivers and start-up

int OpenGLRenderer::NumGLDrivers()
{
    return kNumDrivers;
}

const GLDriver* OpenGLRenderer::GetGLDriver(int i)
{
    return i >= 0 && i < kNumDrivers ? &DriverTable()[i] : nullptr;
}

// Rebuilds the list while it is empty, so callers may ask before any renderer has been
// constructed.
int OpenGLRenderer::NumAvailGLDrivers()
{
    if (AvailDrivers().empty())
        BuildDriverList();
    return static_cast<int>(AvailDrivers().size());
}

const GLDriver* OpenGLRenderer::GetAvailGLDriver(int i)
{
    int n = NumAvailGLDrivers();
    return i >= 0 && i < n ? AvailDrivers()[i] : nullptr;
}

const char* OpenGLRenderer::ExtensionName(Extension e)
{
    return e >= 0 && e < EXT_COUNT ? kExtensionNames[e] : "";
}

bool OpenGLRenderer::HasCurrentContext()
{
    using GetContextFn = void* (*)();
    // The window system's own answer: SDL is in the process whenever a
    // window is, though not always in the global symbol scope.
    static GetContextFn sdlCurrent = [] {
        // The lookup runs once, on the first call, and its result is kept. RTLD_NOLOAD yields a
        // handle only if SDL is already in the process, so asking the question never loads SDL.
        void* fn = dlsym(RTLD_DEFAULT, "SDL_GL_GetCurrentContext");
        if (!fn)
            if (void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD))
                fn = dlsym(sdl, "SDL_GL_GetCurrentContext");
        return reinterpret_cast<GetContextFn>(fn);
    }();
    if (sdlCurrent)
        return sdlCurrent() != nullptr;
    // Otherwise GLX's, from the loaded driver.
    if (glModuleForLookup)
        if (auto glx = reinterpret_cast<GetContextFn>(dlsym(glModuleForLookup, "glXGetCurrentContext")))
            return glx() != nullptr;
    // No way to ask: trust the caller, who must have made one current.
    return true;
}

// Gives a fresh list of available drivers and no preference; -1 makes InitDriver try them in
// order. No OpenGL call is made here, so a renderer can be built before there is a context.
OpenGLRenderer::OpenGLRenderer()
{
    BuildDriverList();
    requestedDriver = -1;
}

OpenGLRenderer::~OpenGLRenderer()
{
    if (driver) {
        // Textures live in the context: give them back while it is there.
        // Without a context UnsetupTexture only forgets the ids. The library
        // reaches the renderer through the instance, which an owner may
        // already have cleared or pointed at a successor.
        RenderSystem* current = instance;
        // The order matters: textures are released while the entry points still exist, and
        // UnloadDriver follows. If the instance pointed elsewhere, it is put back as it was; if it
        // pointed here, it becomes null.
        instance = this;
        texLib.UnsetupTextures();
        instance = current == this ? nullptr : current;
        UnloadDriver();
    }
    if (instance == this)
        instance = nullptr;
}

ClassID OpenGLRenderer::GetClassID() const
{
    return ID_OPENGLRENDERER;
}

bool OpenGLRenderer::IsA(ClassID id) const
{
    return id == ID_OPENGLRENDERER;
}

// Stores an index into the list of available drivers without checking it. InitDriver does the
// check, so true here does not mean the driver exists, and a driver already loaded is not changed.
// A negative index brings back the automatic choice.
bool OpenGLRenderer::SelectGLDriver(int i)
{
    requestedDriver = i;
    return true;
}

// Opens the new libraries before letting go of the old ones, so when the OpenGL library fails to
// open the renderer keeps the driver it had. A missing GLU is no failure; it just costs the error
// texts. The context must be current, because the driver is asked for its strings before this
// returns.
bool OpenGLRenderer::LoadDriver(const GLDriver* d)
{
    void* glLib = dlopen(d->glLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!glLib)
        return false;
    void* gluLib = nullptr;
    if (d->gluLibrary.Length() > 0)
        gluLib = dlopen(d->gluLibrary, RTLD_NOW | RTLD_LOCAL);

    // Must run before the new entry points are resolved, since unloading the last renderer's
    // driver resets the whole table. The count goes up straight after, and UnloadDriver takes it
    // down again only while driver is set.
    UnloadDriver();
    ++renderersLoaded;
    glModule = glLib;
    gluModule = gluLib;
    glModuleForLookup = glLib;
    gluModuleForLookup = gluLib;

// Expands to one Resolve call for each function in the core list, with "gl" put before the name:
// Enable is looked up as glEnable.
#define ZENDRAK_GL_RESOLVE(ret, name, params) Resolve(gl.name, "gl" #name);
    ZENDRAK_GL_CORE(ZENDRAK_GL_RESOLVE)
#undef ZENDRAK_GL_RESOLVE
    // Error texts come from GLU only; the window system's loader would hand
    // out a stub for any name.
    gl.ErrorString =
        gluLib ? reinterpret_cast<const GLubyte* (*)(GLenum)>(dlsym(gluLib, "gluErrorString")) : nullptr;
    if (!gl.ErrorString)
        LogPrint("Missing GL function %s\n", "gluErrorString");

    driver = d;
    fullScreenOnly = d->fullScreenOnly;
    // Each load turns both options back on, so a caller that wants batches or array locking off
    // has to say so after InitDriver.
    rendBatchOption = true;
    lockArraysOption = true;
    rendBatchesEnabled = rendBatchOption;
    lockArraysEnabled = lockArraysOption;
    DetectExtensions();
    auto text = [](GLenum name) {
        const GLubyte* s = gl.GetString ? gl.GetString(name) : nullptr;
        return Str(s ? reinterpret_cast<const char*>(s) : "");
    };
    vendor = text(GL_VENDOR);
    rendererName = text(GL_RENDERER);
    version = text(GL_VERSION);
    // Transforms recorded under an earlier driver have no counterpart on the new driver's matrix
    // stack, so the record is emptied and the count of refused pushes starts at zero.
    while (DropXForm()) {
    }
    xformTop = -1;
    refusedPushes = 0;
    return true;
}

// Can be called without a driver: the count is left alone when driver is null, and closed handles
// are nulled so they are not closed twice. While another renderer has a driver loaded the shared
// entry points stay filled.
void OpenGLRenderer::UnloadDriver()
{
    if (driver && --renderersLoaded == 0)
        ClearApi();
    if (gluModule)
        dlclose(gluModule);
    if (glModule)
        dlclose(glModule);
    gluModule = glModule = nullptr;
    glModuleForLookup = gluModuleForLookup = nullptr;
    driver = nullptr;
    multiTexture = false;
    for (bool& e : extensions)
        e = false;
}

// Decides which extensions may be used. A flag set from the driver's list is withdrawn again if a
// needed function is missing, so for compiled arrays and multitexture a true flag means the
// functions are there. When the driver does not list swap control, the test is a real call, which
// leaves the interval at one frame if it is accepted.
void OpenGLRenderer::DetectExtensions()
{
    // OpenGL returns null here without a current context and in core profiles; the empty list then
    // finds nothing.
    const GLubyte* raw = gl.GetString ? gl.GetString(GL_EXTENSIONS) : nullptr;
    std::string all = raw ? reinterpret_cast<const char*>(raw) : "";
    for (int i = 0; i < EXT_COUNT; ++i) {
        extensions[i] = all.find(kExtensionNames[i]) != std::string::npos;
    }
    // Paletted textures are never used: the texture formats have no palettes.
    extensions[EXT_PALETTED_TEXTURE] = false;
    // Swap control goes through the window system; it is there when the
    // driver takes the usual interval of one frame.
    if (window)
        extensions[EXT_SWAP_CONTROL] = extensions[EXT_SWAP_CONTROL] || window->SetSwapInterval(1);
    // Logged before the functions are resolved, so an extension reported here can still be turned
    // off below, with its missing function named in the log.
    for (int i = 0; i < EXT_COUNT; ++i)
        if (extensions[i])
            LogPrint("Supported extension: _%s\n", kExtensionNames[i]);

    if (extensions[EXT_COMPILED_VERTEX_ARRAY]) {
        ExtResolver r{kExtensionNames[EXT_COMPILED_VERTEX_ARRAY]};
#define ZENDRAK_GL_RESOLVE(ret, name, params) r(gl.name, "gl" #name);
        ZENDRAK_GL_CVA(ZENDRAK_GL_RESOLVE)
        extensions[EXT_COMPILED_VERTEX_ARRAY] = r.ok;
    }
    if (extensions[EXT_MULTITEXTURE]) {
        ExtResolver r{kExtensionNames[EXT_MULTITEXTURE]};
        ZENDRAK_GL_MULTITEX(ZENDRAK_GL_RESOLVE)
#undef ZENDRAK_GL_RESOLVE
        extensions[EXT_MULTITEXTURE] = r.ok;
    }
    if (!extensions[EXT_COMPILED_VERTEX_ARRAY])
        gl.LockArraysEXT = nullptr, gl.UnlockArraysEXT = nullptr;
    if (!extensions[EXT_MULTITEXTURE])
        gl.ActiveTextureARB = nullptr, gl.ClientActiveTextureARB = nullptr;
}

// Checks the window and its context, loads a driver, reads the limits and then sets the state the
// rest of the class takes for granted: modelview matrix mode and texture unit 0. It returns false
// with no driver loaded by this call if any check up to the entry points fails.
bool OpenGLRenderer::InitDriver(const Window* win)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::InitDriver");
    if (!win || !win->GetWinID() || NumAvailGLDrivers() == 0)
        return false;
    if (!HasCurrentContext()) {
        LogPrint("OpenGLRenderer::InitDriver(): the window has no current OpenGL context\n");
        return false;
    }
    // Set before loading because DetectExtensions asks the window about swap control. It is taken
    // back if no driver can be used.
    window = win;
    KeepFreedMemory();
    int n = NumAvailGLDrivers();
    bool loaded = false;
    // A driver chosen by index is the only one tried: if it is out of range or does not load,
    // start-up fails and no other driver takes its place.
    if (requestedDriver >= 0) {
        loaded = requestedDriver < n && LoadDriver(AvailDrivers()[requestedDriver]);
    } else {
        for (int i = 0; i < n && !loaded; ++i)
            loaded = LoadDriver(AvailDrivers()[i]);
    }
    // These two functions are needed right below, so a library that opened but lacks either of
    // them is unloaded again.
    if (!loaded || !gl.GetIntegerv || !gl.Enable) {
        if (loaded)
            UnloadDriver();
        window = nullptr;
        return false;
    }

    // Zeroed first so that a query the driver rejects, which leaves the variable untouched, gives
    // a limit of 0 and not a random number.
    GLint value = 0;
    gl.GetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &value);
    maxModelViewDepth = value;
    value = 0;
    gl.GetIntegerv(GL_MAX_LIGHTS, &value);
    maxLights = value;
    multiTexture = gl.ActiveTextureARB && gl.ClientActiveTextureARB;
    // Without multitexture the query is not made, since the driver would not know the name; one
    // unit is assumed. A zero or negative answer also becomes one.
    value = 1;
    if (multiTexture)
        gl.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
    numTextureUnits = value > 0 ? value : 1;
    DrainErrors();

    // What OpenGL starts with, recorded without a call.
    std::fill(std::begin(appliedStates), std::end(appliedStates), static_cast<signed char>(-1));
    recordingBatch = false;
    // Blend factors 1 and 0 index GL_ONE and GL_ZERO, OpenGL's own defaults. The table is written
    // directly because a blend change reads the other factor from here, and a switch of texture
    // unit compares against the recorded unit.
    states[RS_SRC_BLEND].intVal = 1;
    states[RS_DEST_BLEND].intVal = 0;
    states[RS_ACTIVE_TEXTURE].intVal = 0;

    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CCW);
    gl.MatrixMode(GL_MODELVIEW);
    // The current colour drives the front faces' diffuse colour.
    gl.ColorMaterial(GL_FRONT, GL_DIFFUSE);
    // Enabled after the face and mode have been chosen; the other way round, the current colour
    // would for a moment overwrite OpenGL's default ambient as well as diffuse.
    gl.Enable(GL_COLOR_MATERIAL);
    detailTexturing = false;
    gl.PointSize(2.0f);
    gl.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    // Start and end serve linear fog, density the exponential modes. With linear fog a point at
    // distance 900 is half fogged: (1000 - 900) / (1000 - 800) = 0.5.
    const GLfloat fogColour[4] = {143.0f / 255.0f, 218.0f / 255.0f, 253.0f / 255.0f, 1.0f};
    gl.Fogfv(GL_FOG_COLOR, fogColour);
    gl.Fogf(GL_FOG_DENSITY, 0.002f);
    gl.Fogf(GL_FOG_START, 800.0f);
    gl.Fogf(GL_FOG_END, 1000.0f);
    gl.Hint(GL_FOG_HINT, GL_NICEST);
    return true;
}

bool OpenGLRenderer::HasExtension(Extension e) const
{
    return e >= 0 && e < EXT_COUNT && extensions[e];
}

// Works after InitDriver and only when DetectExtensions found that the interval can be set;
// otherwise it returns false and changes nothing.
bool OpenGLRenderer::SetSwapInterval(int interval)
{
    return driver && extensions[EXT_SWAP_CONTROL] && window && window->SetSwapInterval(interval);
}

void OpenGLRenderer::SetRendBatchOption(bool on)
{
    rendBatchOption = on;
    rendBatchesEnabled = on;
}

void OpenGLRenderer::SetLockArraysOption(bool on)
{
    lockArraysOption = on;
    lockArraysEnabled = on;
}

// ---------------------------------------------------------------------------
// Errors

int OpenGLRenderer::GetError()
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::OpenGLRenderer::GetError");
    lastError = gl.GetError ? static_cast<int>(gl.GetError()) : 0;
    return lastError;
}

bool OpenGLRenderer::IsError() const
{
    return lastError != GL_NO_ERROR;
}

// The text comes from GLU; without that library the result is an empty string, never null, so it
// can go straight into a log line.
const char* OpenGLRenderer::GetErrorString() const
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::GetErrorString");
    const GLubyte* s = gl.ErrorString ? gl.ErrorString(static_cast<GLenum>(lastError)) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "";
}

// ---------------------------------------------------------------------------
// States

void OpenGLRenderer::SetStateVar(RendStateValue& v)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetStateVar");
    if (!ResolveStateValue(v))
        return;
    if (!driver) {
        // Nothing to apply to yet; the value waits in the table.
        RenderSystem::SetStateVar(v);
        return;
    }
    if (IsDeferred(v.id)) {
        if (recordingBatch) {
            // A batch records the call; the driver's own state stays as it
            // was, and what it is after a replay is not known.
            ApplyNow(v);
            appliedStates[v.id] = -1;
        }
        RenderSystem::SetStateVar(v);
        return;
    }
    // Applied before it is stored, because ApplyNow compares with the old table. Stored first, a
    // change of the active texture unit would look as if it had already happened and the driver
    // would not be told.
    ApplyNow(v);
    RenderSystem::SetStateVar(v);
}

// The switches that tend to flip between draws. Each one listed here must also be in the loop of
// ApplyDeferredStates, or its changes would be stored and never reach the driver.
bool OpenGLRenderer::IsDeferred(RenderStateID id)
{
    switch (id) {
    case RS_DEPTH_TEST:
    case RS_DEPTH_WRITE:
    case RS_CULL_FACE:
    case RS_LIGHTING:
    case RS_BLENDING:
    case RS_TEXTURING0:
        return true;
    default:
        return false;
    }
}

// Brings the driver in line with the table just before something depends on it. If blending was on
// at the last draw and is then switched off and on again, nothing is sent. During recording
// SetStateVar has already issued the calls, so there is nothing to catch up.
void OpenGLRenderer::ApplyDeferredStates()
{
    if (!driver || recordingBatch)
        return;
    for (RenderStateID id :
         {RS_DEPTH_TEST, RS_DEPTH_WRITE, RS_CULL_FACE, RS_LIGHTING, RS_BLENDING, RS_TEXTURING0}) {
        const signed char wanted = states[id].boolVal ? 1 : 0;
        // The applied value is 0 or 1, or -1 when unknown. As -1 equals neither wanted value, an
        // unknown switch is always sent.
        if (appliedStates[id] == wanted)
            continue;
        ApplyNow(states[id]);
        appliedStates[id] = wanted;
    }
}

// Sends one value to the driver without storing it. It reads the table for the active texture unit
// and for the other blend factor, so those entries must still describe the driver when it is
// called.
void OpenGLRenderer::ApplyNow(const RendStateValue& v)
{
    switch (v.id) {
    case RS_DEPTH_TEST:
        EnableCap(GL_DEPTH_TEST, v.boolVal);
        break;
    case RS_DEPTH_WRITE:
        gl.DepthMask(v.boolVal ? GL_TRUE : GL_FALSE);
        break;
    case RS_CULL_FACE:
        EnableCap(GL_CULL_FACE, v.boolVal);
        break;
    case RS_FRONT_CCW:
        gl.FrontFace(v.boolVal ? GL_CCW : GL_CW);
        break;
    case RS_LIGHTING:
        EnableCap(GL_LIGHTING, v.boolVal);
        break;
    case RS_BLENDING:
        EnableCap(GL_BLEND, v.boolVal);
        break;
    case RS_LINE_SMOOTH:
        EnableCap(GL_LINE_SMOOTH, v.boolVal);
        break;
    case RS_FOG:
        EnableCap(GL_FOG, v.boolVal);
        break;
    case RS_TEXTURING0:
    case RS_TEXTURING1:
    case RS_TEXTURING2:
    case RS_TEXTURING3: {
        // Texturing is switched for the active unit, so another unit is made active for the call
        // and the old one restored. With unit 0 active, RS_TEXTURING2 selects unit 2, switches it
        // and returns to unit 0; the recorded active unit never changes.
        int unit = v.id - RS_TEXTURING0;
        int active = states[RS_ACTIVE_TEXTURE].intVal;
        if (multiTexture && active != unit) {
            gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
            EnableCap(GL_TEXTURE_2D, v.boolVal);
            gl.ActiveTextureARB(GL_TEXTURE0_ARB + active);
        } else {
            EnableCap(GL_TEXTURE_2D, v.boolVal);
        }
        break;
    }
    case RS_ACTIVE_TEXTURE:
        if (multiTexture && v.intVal != states[RS_ACTIVE_TEXTURE].intVal)
            gl.ActiveTextureARB(GL_TEXTURE0_ARB + v.intVal);
        break;
    case RS_POLYGON_MODE:
        gl.PolygonMode(GL_FRONT_AND_BACK, kPolygonModes[v.intVal]);
        break;
    // OpenGL has no such setting; the value just lives in the state table.
    case RS_POLYGON_LIMIT:
        break;
    case RS_SHADE_MODEL:
        gl.ShadeModel(v.intVal == 0 ? GL_FLAT : GL_SMOOTH);
        break;
    case RS_FOG_MODE:
        gl.Fogi(GL_FOG_MODE, v.intVal == 0 ? GL_LINEAR : v.intVal == 1 ? GL_EXP : GL_EXP2);
        break;
    // OpenGL sets both factors in one call, so the one that is not changing comes from the table.
    // The mask with 3 keeps that index within the four entries.
    case RS_SRC_BLEND:
        gl.BlendFunc(kBlendFactors[v.intVal], kBlendFactors[states[RS_DEST_BLEND].intVal & 3]);
        break;
    case RS_DEST_BLEND:
        gl.BlendFunc(kBlendFactors[states[RS_SRC_BLEND].intVal & 3], kBlendFactors[v.intVal]);
        break;
    case RS_CLEAR_COLOR:
        gl.ClearColor(v.colVal.r, v.colVal.g, v.colVal.b, v.colVal.a);
        break;
    case RS_AMBIENT_LIGHT:
        // Passes the address of r as an array of four, which relies on r, g, b and a lying next to
        // each other in that order. Materials, lights and Color do the same.
        gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, &v.colVal.r);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Textures and materials

bool OpenGLRenderer::SetupTexture(const Texture& t, TextureID& id)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetupTexture");
    const Image* image = t.GetImage();
    if (!driver || !image || image->IsEmpty() || id != 0)
        return false;
    // Uploads one level. An unknown format or an empty size is refused before the format table is
    // read; the same format serves as the driver's internal format and as the layout of the data.
    auto upload = [](const Image* img, int level) {
        const int format = img->Format();
        if (!IsValidTexFormat(format) || img->XSize() <= 0 || img->YSize() <= 0)
            return false;
        const TexFormatDesc& desc = TexFormats[format];
        gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(desc.glFormat), img->XSize(), img->YSize(), 0,
                      desc.glFormat, desc.glType, img->Data());
        return true;
    };
    // Errors left by earlier calls would otherwise be blamed on this texture by the checks after
    // each upload.
    DrainErrors();
    // Image rows follow each other without padding. A row of five 3-byte pixels is 15 bytes, and
    // with the default alignment of 4 the driver would step 16 and shear the picture.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    id = name;
    gl.BindTexture(GL_TEXTURE_2D, name);
    // The unit now shows this texture, whatever was recorded there. The
    // first SetTexture of it still does a whole bind, so that the detail
    // unit and the texture matrix follow it.
    const int active = states[RS_ACTIVE_TEXTURE].intVal;
    // The flag set to false keeps the next SetTexture from taking its shortcut even though the
    // pointer already matches.
    if (active >= 0 && active < MAX_TEXTURE_UNITS) {
        boundTex[active] = &t;
        boundKnown[active] = false;
    }
    curMaterial = nullptr;

    // Wrapping and filters belong to the texture object: set them at once,
    // so the texture is complete even before its first SetTexture (the
    // driver's mip-map default would leave a texture without mip images
    // incomplete, drawn white).
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.GetTileU() ? GL_REPEAT : GL_CLAMP);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.GetTileV() ? GL_REPEAT : GL_CLAMP);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filter(t.GetMagFilter()));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Filter(t.GetMinFilter()));

    bool formatOk = upload(image, 0);
    GetError();
    if (!formatOk || IsError()) {
        LogPrint("Texture::Setup(): Could not setup texture '%s', error string: %s\n", t.GetFileName().data(),
                 formatOk ? GetErrorString() : "unsupported image format");
        return false;
    }
    // Level 0 is the main image, so level i comes from mip image i - 1. One missing or refused
    // level fails the whole setup.
    for (int i = 1; i <= t.NumMipMaps(); ++i) {
        const Image* mip = t.GetMipImage(i - 1);
        formatOk = mip && !mip->IsEmpty() && upload(mip, i);
        GetError();
        if (!formatOk || IsError()) {
            LogPrint("Texture::Setup(): Could not setup texture '%s', GL error string: %s\n",
                     t.GetFileName().data(), formatOk ? GetErrorString() : "unsupported image format");
            return false;
        }
    }
    return true;
}

// Releases the texture and clears it from the units that show it. Without a context there is
// nothing left to delete, so the records alone are cleaned up. An id of 0 gives false.
bool OpenGLRenderer::UnsetupTexture(const Texture& t, TextureID& id)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::UnsetupTexture");
    if (id == 0)
        return false;
    const bool live = driver && HasCurrentContext();
    // The cache compares addresses: a new texture created at the same address as a freed one would
    // otherwise be taken for already bound.
    for (int unit = 0; unit < MAX_TEXTURE_UNITS; ++unit) {
        if (boundTex[unit] == &t) {
            if (live)
                SetTexture(nullptr, unit, nullptr);
            else
                boundTex[unit] = nullptr;
        }
    }
    if (live) {
        GLuint name = id;
        gl.DeleteTextures(1, &name);
    }
    id = 0;
    return true;
}

// Binds a texture, or none for null, and sets its matrix. The bind is skipped when the cache knows
// the unit already shows it, while the matrix is looked at on each call, because an animated
// texture moves without being rebound. A unit the driver does not have is ignored and still
// returns true.
bool OpenGLRenderer::SetTexture(const Texture* t, int unit, const Matrix* m)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetTexture");
    // Only units the driver has, and at most the four the cache keeps.
    if (!driver || unit < 0 || unit >= MAX_TEXTURE_UNITS || unit >= numTextureUnits ||
        (unit > 0 && !multiTexture))
        return true;
    if (boundTex[unit] != t || !boundKnown[unit]) {
        // Unit 0 is taken to be the active one, so other units are selected through the state
        // stack and popped afterwards. Going through the states keeps the recorded unit in step
        // with the driver.
        const bool switchUnit = multiTexture && unit > 0;
        if (switchUnit) {
            PushState(RS_ACTIVE_TEXTURE);
            SetStateInt(RS_ACTIVE_TEXTURE, unit);
        }
        if (t) {
            gl.BindTexture(GL_TEXTURE_2D, t->GetTextureID());
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->GetTileU() ? GL_REPEAT : GL_CLAMP);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->GetTileV() ? GL_REPEAT : GL_CLAMP);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filter(t->GetMagFilter()));
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Filter(t->GetMinFilter()));
        } else {
            gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        if (multiTexture) {
            if (switchUnit)
                PopStates(1);
            // Set after the pop, and through the state table, so the detail unit is on just for
            // textures with a detail layer while detail texturing is enabled.
            SetStateBool(RS_TEXTURING1, t && t->HasDetail() && detailTexturing);
        }
        boundTex[unit] = t;
        boundKnown[unit] = true;
        curMaterial = nullptr;
    }
    // A matrix from the caller comes before the texture's own animation. With neither, identity is
    // loaded only if an earlier matrix is still in place, which saves a driver call for ordinary
    // textures.
    if (m) {
        SetTextureMatrix(m, unit);
    } else if (t && t->IsAnimated()) {
        Matrix frame;
        frame.SetIdentity();
        t->GetFrameMatrix(frame);
        SetTextureMatrix(&frame, unit);
    } else if (texMatrixLoaded[unit]) {
        SetTextureMatrix(nullptr, unit);
    }
    return true;
}

// Each unit has its own texture matrix, so the unit is selected before the load. Null loads
// identity. Matrix mode goes back to modelview before leaving, because the transform methods
// multiply whatever matrix is current.
void OpenGLRenderer::SetTextureMatrix(const Matrix* m, int unit)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetTextureMatrix");
    if (!driver || unit < 0 || unit >= MAX_TEXTURE_UNITS || unit >= numTextureUnits ||
        (unit > 0 && !multiTexture))
        return;
    const bool switchUnit = multiTexture && unit > 0;
    if (switchUnit) {
        PushState(RS_ACTIVE_TEXTURE);
        SetStateInt(RS_ACTIVE_TEXTURE, unit);
    }
    gl.MatrixMode(GL_TEXTURE);
    if (m) {
        gl.LoadMatrixf(m->m);
        texMatrixLoaded[unit] = true;
    } else {
        gl.LoadIdentity();
        texMatrixLoaded[unit] = false;
    }
    gl.MatrixMode(GL_MODELVIEW);
    if (switchUnit)
        PopStates(1);
    curMaterial = nullptr;
}

bool OpenGLRenderer::HasMultiTexture() const
{
    return multiTexture;
}

// Sends all five material values with no comparison against the last material. While colour
// material is on, as InitDriver leaves it, the front faces' diffuse follows the current colour and
// the diffuse given here counts for the back faces.
void OpenGLRenderer::ApplyMaterial(const MaterialVexo* m)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::ApplyMaterial");
    if (!driver || !m)
        return;
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m->GetAmbient().r);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m->GetDiffuse().r);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m->GetSpecular().r);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m->GetEmitted().r);
    gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, m->GetShininess());
}

// Sets up one OpenGL light, or turns it off when light is null or disabled. A null x means the
// light is given in the current space.
void OpenGLRenderer::RenderLight(int index, const LightVexo* light, XForm* x)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::RenderLight");
    // Only the light numbers the driver has.
    if (!driver || index < 0 || index >= maxLights)
        return;
    const GLenum number = GL_LIGHT0 + static_cast<GLenum>(index);
    if (!light || !light->enabled) {
        gl.Disable(number);
        return;
    }
    gl.Enable(number);
    const auto* omni = light->IsA(ID_OMNILIGHT) ? static_cast<const OmniLight*>(light) : nullptr;
    const auto* spot = light->IsA(ID_SPOTLIGHT) ? static_cast<const SpotLight*>(light) : nullptr;
    // OpenGL transforms a light's position and spot direction by the modelview matrix at the
    // moment they are set. The light's transform must therefore be pushed before those calls and
    // can be popped right after; colours and attenuation are not transformed.
    if (x)
        x->Push();
    if (omni) {
        // The fourth value 1 makes this a position. For the other lights it comes from the
        // direction itself, where 0 means a light infinitely far away.
        const GLfloat position[4] = {omni->pos.x, omni->pos.y, omni->pos.z, 1.0f};
        gl.Lightfv(number, GL_POSITION, position);
    } else {
        const GLfloat direction[4] = {light->dir.x, light->dir.y, light->dir.z, light->dir.w};
        gl.Lightfv(number, GL_POSITION, direction);
    }
    if (spot) {
        const GLfloat spotDirection[3] = {spot->spotDir.x, spot->spotDir.y, spot->spotDir.z};
        gl.Lightfv(number, GL_SPOT_DIRECTION, spotDirection);
    }
    if (x)
        x->Pop();
    gl.Lightfv(number, GL_DIFFUSE, &light->diffuse.r);
    gl.Lightfv(number, GL_SPECULAR, &light->specular.r);
    if (omni) {
        gl.Lightf(number, GL_CONSTANT_ATTENUATION, omni->atten.x);
        gl.Lightf(number, GL_LINEAR_ATTENUATION, omni->atten.y);
        gl.Lightf(number, GL_QUADRATIC_ATTENUATION, omni->atten.z);
    }
    if (spot) {
        gl.Lightf(number, GL_SPOT_CUTOFF, spot->spotCutoff);
        gl.Lightf(number, GL_SPOT_EXPONENT, spot->spotExp);
    }
}

// ---------------------------------------------------------------------------
// Transforms and projection

void OpenGLRenderer::SetViewport(int x, int y, int width, int height)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetViewport");
    if (driver)
        gl.Viewport(x, y, width, height);
}

// Maps one unit to one pixel with the origin at the bottom left. The far edges are the last
// pixel's coordinates: 640 x 480 gives 0 to 639 and 0 to 479.
void OpenGLRenderer::SetOrtoProjection(int width, int height, float zNear, float zFar)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetOrtoProjection");
    if (!driver)
        return;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0.0, width - 1.0, 0.0, height - 1.0, zNear, zFar);
    gl.MatrixMode(GL_MODELVIEW);
}

// The four bounds are measured on the near plane, and OpenGL accepts only positive zNear and zFar.
// Like the orthographic version it replaces the old projection and returns to modelview mode.
void OpenGLRenderer::SetPerspProjection(float left, float right, float bottom, float top, float zNear,
                                        float zFar)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetPerspProjection");
    if (!driver)
        return;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(left, right, bottom, top, zNear, zFar);
    gl.MatrixMode(GL_MODELVIEW);
}

// Loads plain identity, without the axis conversion that ResetModelTransform loads, so what
// follows is given directly in OpenGL's eye axes.
void OpenGLRenderer::ResetViewTransform()
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::ResetViewTransform");
    if (driver)
        gl.LoadIdentity();
}

// Replaces the current matrix. Points go through m first and the axis conversion second: if m
// yields (0, 10, 0), the eye sees it at (0, 0, -10), ten units straight ahead.
void OpenGLRenderer::SetViewTransform(const Matrix& m)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetViewTransform");
    if (!driver)
        return;
    gl.LoadMatrixf(kAxisConversion);
    gl.MultMatrixf(m.m);
}

void OpenGLRenderer::ResetModelTransform()
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::ResetModelTransform");
    if (driver)
        gl.LoadMatrixf(kAxisConversion);
}

void OpenGLRenderer::SetModelTransform(const Matrix& m)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetModelTransform");
    if (!driver)
        return;
    gl.LoadMatrixf(kAxisConversion);
    gl.MultMatrixf(m.m);
}

// Records the transform, saves the current matrix and multiplies the new one in. A null x saves
// the matrix and leaves it unchanged, but still needs its pop.
void OpenGLRenderer::PushXFormImpl(XForm* x, bool inverse)
{
    if (!driver)
        return;
    // A push beyond the limit is counted instead of made, so that its pop can be matched later.
    // The message appears for the first refusal and not for the ones nested inside it.
    if (!RecordXForm(x)) {
        if (refusedPushes == 0)
            LogPrint("OpenGLRenderer::PushXForm(): more than %d transforms pushed\n", int(MAX_XFORM_STACK));
        ++refusedPushes;
        return;
    }
    // Entries beyond the driver's matrix stack are saved here instead.
    if (xformTop < maxModelViewDepth - 1) {
        // OpenGL's depth counts the current matrix too, so a depth of 32 allows 31 pushes: entries
        // 0 to 30 go here and entry 31 and up into savedMatrices.
        gl.PushMatrix();
    } else {
        gl.GetFloatv(GL_MODELVIEW_MATRIX, savedMatrices[xformTop].m);
    }
    if (x) {
        if (inverse)
            x->MultInverseMatrix();
        else
            x->MultMatrix();
    }
}

void OpenGLRenderer::PushXForm(XForm* x)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::PushXForm");
    PushXFormImpl(x, false);
}

void OpenGLRenderer::PushXFormInv(XForm* x)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::PushXFormInv");
    PushXFormImpl(x, true);
}

void OpenGLRenderer::PopXForm()
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::PopXForm");
    // Refused pushes are the innermost, so their pops come first and must leave the matrix alone.
    if (refusedPushes > 0) {
        --refusedPushes;
        return;
    }
    // Taken before DropXForm removes the entry, and tested against the same limit as in the push,
    // so each matrix is restored from the place where it was saved.
    const int entry = xformTop;
    if (!driver || !DropXForm())
        return;
    if (entry < maxModelViewDepth - 1)
        gl.PopMatrix();
    else
        gl.LoadMatrixf(savedMatrices[entry].m);
}

// Reads the current modelview matrix from the driver, whatever the matrix mode is. Without a
// driver the output keeps its old contents.
void OpenGLRenderer::GetMatrixFromStack(Matrix& out)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::GetMatrixFromStack");
    if (driver)
        gl.GetFloatv(GL_MODELVIEW_MATRIX, out.m);
}

// This method and the next four multiply the current matrix from the right, so the call made last
// acts on points first. They obey the matrix mode, which is modelview unless SetMatrixMode changed
// it.
void OpenGLRenderer::Translate(const Point3Vexo& v)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::Translate");
    if (driver)
        gl.Translatef(v.x, v.y, v.z);
}

void OpenGLRenderer::Scale(const Point3Vexo& v)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::Scale");
    if (driver)
        gl.Scalef(v.x, v.y, v.z);
}

void OpenGLRenderer::ScaleUniform(float s)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::ScaleUniform");
    if (driver)
        gl.Scalef(s, s, s);
}

void OpenGLRenderer::Rotate(const Point3Vexo& axis, float degrees)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::Rotate");
    if (driver)
        gl.Rotatef(degrees, axis.x, axis.y, axis.z);
}

void OpenGLRenderer::MultMatrix(const Matrix& m)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::MultMatrix");
    if (driver)
        gl.MultMatrixf(m.m);
}

// 0 is projection, 1 modelview, 2 texture; other values are ignored. A caller that leaves
// modelview has to come back, since the transform methods do not set the mode themselves.
void OpenGLRenderer::SetMatrixMode(int mode)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetMatrixMode");
    if (!driver)
        return;
    static const GLenum modes[3] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
    if (mode >= 0 && mode <= 2)
        gl.MatrixMode(modes[mode]);
}

// The flags are bits: 1 colour, 2 depth, 4 stencil, so 3 clears colour and depth together.
void OpenGLRenderer::Clear(int flags)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::Clear");
    if (!driver)
        return;
    GLbitfield bits = 0;
    if (flags & 1)
        bits |= GL_COLOR_BUFFER_BIT;
    if (flags & 2)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & 4)
        bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits)
        return;
    // OpenGL leaves the depth buffer alone while depth writes are off; a
    // caller that asks for it cleared means it, whatever was drawn last.
    ApplyDeferredStates();
    // The mask is opened directly and closed again, without going through the states, so the table
    // and the record of applied states stay true.
    const bool depthMasked = (bits & GL_DEPTH_BUFFER_BIT) && !states[RS_DEPTH_WRITE].boolVal;
    if (depthMasked)
        gl.DepthMask(GL_TRUE);
    gl.Clear(bits);
    if (depthMasked)
        gl.DepthMask(GL_FALSE);
}

// ---------------------------------------------------------------------------
// Screenshots

bool OpenGLRenderer::ScreenShot(const char* fileName, int width, int height)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::ScreenShot");
    if (!fileName || !driver || width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        LogPrint("OpenGLRenderer::ScreenShot(): Cannot take a %d x %d screenshot\n", width, height);
        return false;
    }
    const size_t pixelBytes = static_cast<size_t>(width) * 3;
    // Rows in the file are padded to a multiple of four bytes. A width of 5 gives 15 bytes of
    // pixels and a row of 16; with two rows the file has 54 + 32 = 86 bytes.
    const size_t rowSize = (pixelBytes + 3) & ~static_cast<size_t>(3);
    const uint64_t fileSize = 54 + static_cast<uint64_t>(rowSize) * static_cast<uint64_t>(height);
    if (fileSize > 0xFFFFFFFFu) {
        LogPrint("OpenGLRenderer::ScreenShot(): Cannot take a %d x %d screenshot\n", width, height);
        return false;
    }

    // Rows come bottom row first, tightly packed, as the file wants them.
    std::vector<unsigned char> pixels(pixelBytes * static_cast<size_t>(height));
    // With the default alignment of 4 the driver would pad its rows and write past the tightly
    // sized buffer.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL delivers red first and the file wants blue first, so the outer two bytes of each
    // pixel change places.
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        std::swap(pixels[i], pixels[i + 2]);

    // Fields not written stay zero, which for the compression field means none. Pixel data starts
    // at 54, after 14 bytes of file header and 40 of image header; the positive height says that
    // the bottom row comes first.
    unsigned char header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLE32(header + 2, static_cast<uint32_t>(fileSize));
    PutLE32(header + 10, 54);
    PutLE32(header + 14, 40);
    PutLE32(header + 18, static_cast<uint32_t>(width));
    PutLE32(header + 22, static_cast<uint32_t>(height));
    PutLE16(header + 26, 1);
    PutLE16(header + 28, 24);

    MakeDirsFor(Str(fileName)); // "Screens/" in a fresh home
    FILE* f = std::fopen(fileName, "wb");
    if (!f) {
        LogPrint("OpenGLRenderer::ScreenShot(): Could not open '%s' for writing\n", fileName);
        return false;
    }
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    const unsigned char padding[3] = {0, 0, 0};
    // Stops at the first short write, for instance on a full disk.
    for (int row = 0; ok && row < height; ++row) {
        ok = std::fwrite(pixels.data() + pixelBytes * static_cast<size_t>(row), 1, pixelBytes, f) ==
             pixelBytes;
        if (ok && rowSize > pixelBytes)
            ok = std::fwrite(padding, 1, rowSize - pixelBytes, f) == rowSize - pixelBytes;
    }
    // Buffered data may reach the disk only now, so an error on closing counts as a failed
    // screenshot.
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        LogPrint("OpenGLRenderer::ScreenShot(): Could not write '%s'\n", fileName);
    return ok;
}

// ---------------------------------------------------------------------------
// Drawing

void OpenGLRenderer::SetCoordArray(CoordinateArrayType type, const PointChannel* channel)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::SetCoordArray");
    if (!driver)
        return;
    const bool on = channel && channel->HasPoints();
    const float* data = on ? channel->GetData() : nullptr;
    const int elems = on ? channel->NumElems() : 0;
    switch (type) {
    case COORD_VERTEX:
        if (on && elems >= 2) {
            gl.VertexPointer(elems, GL_FLOAT, 0, data);
            gl.EnableClientState(GL_VERTEX_ARRAY);
        } else {
            gl.DisableClientState(GL_VERTEX_ARRAY);
        }
        break;
    case COORD_NORMAL:
        // Normals always have three elements; another count would make the
        // driver read past the channel.
        if (on && elems == 3) {
            gl.NormalPointer(GL_FLOAT, 0, data);
            gl.EnableClientState(GL_NORMAL_ARRAY);
        } else {
            gl.DisableClientState(GL_NORMAL_ARRAY);
        }
        break;
    case COORD_COLOR:
        if (on && elems >= 3) {
            gl.ColorPointer(elems, GL_FLOAT, 0, data);
            gl.EnableClientState(GL_COLOR_ARRAY);
        } else {
            gl.DisableClientState(GL_COLOR_ARRAY);
        }
        break;
    case COORD_TEXCOORD0:
    case COORD_TEXCOORD1:
    case COORD_TEXCOORD2:
    case COORD_TEXCOORD3: {
        const int unit = type - COORD_TEXCOORD0;
        if (unit > 0 && (!multiTexture || unit >= numTextureUnits))
            break;
        // Array calls for texture coordinates act on the client's active unit, which is separate
        // from the active unit in the states. It is put back to 0 because the other array code
        // counts on that.
        if (unit > 0)
            gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        if (on) {
            gl.TexCoordPointer(elems, GL_FLOAT, 0, data);
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (unit > 0)
            gl.ClientActiveTextureARB(GL_TEXTURE0_ARB);
        break;
    }
    default:
        break;
    }
}

void OpenGLRenderer::DrawIndexArray(PrimTypeID type, int count, int bytesPerIndex, const void* indices)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::DrawIndexArray");
    if (!driver || count <= 0 || !indices)
        return;
    // The index size selects the OpenGL type; a size other than 1, 2 or 4 draws nothing.
    GLenum indexType;
    switch (bytesPerIndex) {
    case 1:
        indexType = GL_UNSIGNED_BYTE;
        break;
    case 2:
        indexType = GL_UNSIGNED_SHORT;
        break;
    case 4:
        indexType = GL_UNSIGNED_INT;
        break;
    default:
        return;
    }
    ApplyDeferredStates();
    gl.DrawElements(PrimMode(type), count, indexType, indices);
}

// Each vertex is four floats, u, v, x, y, so the stride is 16 bytes and positions begin two floats
// in: vertex 3 has its coordinates at floats 12 and 13 and its position at 14 and 15.
void OpenGLRenderer::DrawTexturedArray2D(PrimTypeID type, const float* uvxy, int count)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::DrawTexturedArray2D");
    if (!driver || !uvxy || count <= 0)
        return;
    // Arrays a model left switched on would be read for every vertex drawn
    // here, past their end: only positions and unit 0's coordinates stay on.
    gl.DisableClientState(GL_NORMAL_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    DisableTexCoordArrays(1);
    const GLsizei stride = 4 * sizeof(float);
    gl.TexCoordPointer(2, GL_FLOAT, stride, uvxy);
    gl.VertexPointer(2, GL_FLOAT, stride, uvxy + 2);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    ApplyDeferredStates();
    gl.DrawArrays(PrimMode(type), 0, count);
    // The pointers are the caller's: nothing may read them later.
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Turns off coordinate arrays from fromUnit up to the last unit in use and leaves unit 0 active.
// Without multitexture only unit 0 exists, so a start at 1 does nothing.
void OpenGLRenderer::DisableTexCoordArrays(int fromUnit)
{
    for (int unit = fromUnit;
         unit < MAX_TEXTURE_UNITS && (unit == 0 || (multiTexture && unit < numTextureUnits)); ++unit) {
        if (multiTexture && numTextureUnits > 1)
            gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (multiTexture && numTextureUnits > 1)
        gl.ClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// Each vertex is seven floats, r, g, b, a, x, y, z, giving a stride of 28 bytes with the position
// four floats in. OpenGL leaves the current colour undefined after drawing from a colour array, so
// a later draw that needs one must set it.
void OpenGLRenderer::DrawColoredArray3D(PrimTypeID type, const float* rgbaxyz, int count)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::DrawColoredArray3D");
    if (!driver || !rgbaxyz || count <= 0)
        return;
    // Only positions and colours are read: arrays a model left on would be
    // read past their end.
    gl.DisableClientState(GL_NORMAL_ARRAY);
    DisableTexCoordArrays(0);
    const GLsizei stride = 7 * sizeof(float);
    gl.ColorPointer(4, GL_FLOAT, stride, rgbaxyz);
    gl.VertexPointer(3, GL_FLOAT, stride, rgbaxyz + 4);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    ApplyDeferredStates();
    gl.DrawArrays(PrimMode(type), 0, count);
    // The pointers are the caller's: nothing may read them later.
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
}

void OpenGLRenderer::BeginDraw(PrimTypeID type)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::BeginDraw");
    if (!driver)
        return;
    // Must come before Begin: OpenGL does not accept state switches between Begin and End, and one
    // deferred in there waits for the next draw.
    ApplyDeferredStates();
    gl.Begin(PrimMode(type));
}

// A vertex takes the normal, colour and texture coordinate that are current when it is issued, so
// those calls go before the vertex they belong to. All of them belong between BeginDraw and
// EndDraw.
void OpenGLRenderer::Vertex2(const float* v)
{
    if (driver)
        gl.Vertex2fv(v);
}

void OpenGLRenderer::Vertex3(const float* v)
{
    if (driver)
        gl.Vertex3fv(v);
}

void OpenGLRenderer::Vertex4(const float* v)
{
    if (driver)
        gl.Vertex4fv(v);
}

void OpenGLRenderer::Normal3(const float* n)
{
    if (driver)
        gl.Normal3fv(n);
}

void OpenGLRenderer::Color(const AColorVexo& c)
{
    if (driver)
        gl.Color4fv(&c.r);
}

void OpenGLRenderer::TexCoord2(const float* t)
{
    if (driver)
        gl.TexCoord2fv(t);
}

void OpenGLRenderer::EndDraw()
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::EndDraw");
    if (driver)
        gl.End();
}

// Callers ask this before locking, because LockVertexArrays itself looks at the entry point and
// not at the option.
bool OpenGLRenderer::CanLockArrays() const
{
    return lockArraysEnabled && extensions[EXT_COMPILED_VERTEX_ARRAY] && gl.LockArraysEXT;
}

// Promises the driver that vertices first to first + count - 1 will not change until
// UnlockVertexArrays, so it may transform them once for several draws. An empty or negative range
// is ignored.
void OpenGLRenderer::LockVertexArrays(int first, int count)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::LockVertexArrays");
    if (driver && gl.LockArraysEXT && first >= 0 && count > 0)
        gl.LockArraysEXT(first, count);
}

void OpenGLRenderer::UnlockVertexArrays()
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::UnlockVertexArrays");
    if (driver && gl.UnlockArraysEXT)
        gl.UnlockArraysEXT();
}

// ---------------------------------------------------------------------------
// Render batches

void OpenGLRenderer::ForgetCaches()
{
    curMaterial = nullptr;
    for (bool& known : boundKnown)
        known = false;
    // A replayed batch may have switched any of them.
    std::fill(std::begin(appliedStates), std::end(appliedStates), static_cast<signed char>(-1));
}

bool OpenGLRenderer::UseRendBatches() const
{
    return rendBatchesSupported && rendBatchesEnabled && driver;
}

bool OpenGLRenderer::RendBatchIsEmpty(const RendBatchID& id) const
{
    return id == 0;
}

// A batch is an OpenGL display list, and 0 is never a valid list name. It therefore marks both an
// empty batch and a failed creation.
bool OpenGLRenderer::CreateRendBatch(RendBatchID& id)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::CreateRendBatch");
    id = driver ? gl.GenLists(1) : 0;
    return id != 0;
}

// Without a context the list cannot be deleted, and the id is simply dropped. Clearing it makes a
// second call harmless.
void OpenGLRenderer::FreeRendBatch(RendBatchID& id)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::FreeRendBatch");
    if (id == 0)
        return;
    if (driver && HasCurrentContext())
        gl.DeleteLists(id, 1);
    id = 0;
}

// Starts recording; the calls up to EndRendBatch are stored and not carried out. Batches cannot be
// nested, as OpenGL allows one open list at a time.
void OpenGLRenderer::StartRendBatch(const RendBatchID& id)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::StartRendBatch");
    if (!driver || id == 0)
        return;
    // Pending switches go to the driver before the list opens, so they are not recorded as part of
    // it. This has to precede setting recordingBatch, which makes ApplyDeferredStates return at
    // once.
    ApplyDeferredStates();
    gl.NewList(id, GL_COMPILE);
    recordingBatch = true;
}

void OpenGLRenderer::EndRendBatch()
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::EndRendBatch");
    if (!driver)
        return;
    gl.EndList();
    recordingBatch = false;
    // Binds and switches made during recording went into the list and not to the driver, yet the
    // caches noted them as done.
    ForgetCaches();
}

void OpenGLRenderer::ExecuteRendBatch(const RendBatchID& id)
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::ExecuteRendBatch");
    if (!driver || id == 0)
        return;
    // The batch replays only what it recorded, so switches it never touched must already hold the
    // wanted values.
    ApplyDeferredStates();
    gl.CallList(id);
    ForgetCaches();
}

// ---------------------------------------------------------------------------
// Driver report

void OpenGLRenderer::PrintOpenGLInfo(Str& out) const
{
    PROFILE_CALL(PROFILE_ENGINE, "OpenGLRenderer::PrintOpenGLInfo");
    out = "";
    std::string text;
    // Longer lines are cut to fit. The extension list can be far longer than this, so it is
    // appended to the text directly.
    char line[512];
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        text += line;
    };
    text += "\n---------- OpenGL info -----------\n";
    add("GL_VENDOR: %s\n", vendor.data());
    add("GL_RENDERER: %s\n", rendererName.data());
    add("GL_VERSION: %s\n", version.data());

    // One extension per line: the first space of every run of spaces
    // becomes a line break.
    const GLubyte* raw = driver && gl.GetString ? gl.GetString(GL_EXTENSIONS) : nullptr;
    const std::string original = raw ? reinterpret_cast<const char*>(raw) : "";
    // Changes go into a copy while the test reads the original. In one string, a run of two spaces
    // would become two line breaks, since the second space would no longer see a space before it;
    // this way "a  b" gives a break followed by one space.
    std::string extensionsText = original;
    for (size_t i = 0; i < original.size(); ++i)
        if (original[i] == ' ' && (i == 0 || original[i - 1] != ' '))
            extensionsText[i] = '\n';
    text += "GL_EXTENSIONS:\n\n";
    text += extensionsText;
    text += "\n\n";

    // Four zeroed elements leave room for queries that return more than one value, and give 0 when
    // there is no driver to ask.
    auto integer = [&](const char* name, GLenum e) {
        GLint v[4] = {};
        if (driver && gl.GetIntegerv)
            gl.GetIntegerv(e, v);
        add("%s: %d\n", name, v[0]);
    };
    auto real = [&](const char* name, GLenum e) {
        GLfloat v[4] = {};
        if (driver && gl.GetFloatv)
            gl.GetFloatv(e, v);
        add("%s: %.2f\n", name, static_cast<double>(v[0]));
    };
    // For limits that come as a pair, smallest first.
    auto range = [&](const char* name, GLenum e) {
        GLfloat v[4] = {};
        if (driver && gl.GetFloatv)
            gl.GetFloatv(e, v);
        add("%s: %.2f %.2f\n", name, static_cast<double>(v[0]), static_cast<double>(v[1]));
    };
    integer("GL_AUX_BUFFERS", GL_AUX_BUFFERS);
    range("GL_LINE_WIDTH_RANGE", GL_LINE_WIDTH_RANGE);
    real("GL_LINE_WIDTH_GRANULARITY", GL_LINE_WIDTH_GRANULARITY);
    integer("GL_MAX_ATTRIB_STACK_DEPTH", GL_MAX_ATTRIB_STACK_DEPTH);
    integer("GL_MAX_CLIP_PLANES", GL_MAX_CLIP_PLANES);
    integer("GL_MAX_EVAL_ORDER", GL_MAX_EVAL_ORDER);
    integer("GL_MAX_LIGHTS", GL_MAX_LIGHTS);
    integer("GL_MAX_LIST_NESTING", GL_MAX_LIST_NESTING);
    integer("GL_MAX_MODELVIEW_STACK_DEPTH", GL_MAX_MODELVIEW_STACK_DEPTH);
    integer("GL_MAX_NAME_STACK_DEPTH", GL_MAX_NAME_STACK_DEPTH);
    integer("GL_MAX_PIXEL_MAP_TABLE", GL_MAX_PIXEL_MAP_TABLE);
    integer("GL_MAX_PROJECTION_STACK_DEPTH", GL_MAX_PROJECTION_STACK_DEPTH);
    integer("GL_MAX_TEXTURE_SIZE", GL_MAX_TEXTURE_SIZE);
    integer("GL_MAX_TEXTURE_STACK_DEPTH", GL_MAX_TEXTURE_STACK_DEPTH);
    real("GL_POINT_SIZE_GRANULARITY", GL_POINT_SIZE_GRANULARITY);
    range("GL_POINT_SIZE_RANGE", GL_POINT_SIZE_RANGE);
    integer("GL_SUBPIXEL_BITS", GL_SUBPIXEL_BITS);
    text += "----------------------------------\n\n";
    out = text.c_str();
}

// ---------------------------------------------------------------------------
// Registration with the class list when the library is loaded.

namespace {

// Runs during static initialisation, so the class can be found by its ID without any call from the
// program. The count passed must match the table.
const bool rendererClassRegistered = [] {
    const ClassReg table[] = {
        ClassRegOf<OpenGLRenderer>(ID_OPENGLRENDERER, "OpenGLRenderer", "Vexo"),
    };
    return RegisterClasses(table, 1);
}();

} // namespace
