/*
 * Draws one frame of a world and, separately, passes the ear and voice positions to the sound
 * system. World::Render sets the order: sky box, debug lines, light, opaque objects, star dust,
 * transparent objects, and last the sun's glow, which goes over the finished picture. Helpers wrap
 * their render state changes in a StateScope, and coloured points and lines go through one shared
 * vertex buffer. Glows are faded over time: GetGlowIntens tests by a ray whether a point can be
 * seen, and GlowStep moves an intensity, kept in the object or the world between frames, towards
 * that result.
 */
#include "Game/Core/Config.h"
#include "Game/Match/Game.h"
#include "Game/Render/ViewSwitches.h"
#include "Game/World/GameObject.h"
#include "Game/Render/WorldRenderer.h"
#include "Game/World/World.h"
#include <Sound/SoundSystem.h>
#include <Utils/LuaReg.h>
#include <Utils/Profiler.h>
#include <Utils/RandomVexo.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Collider.h>
#include <Vexo/Light.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The cube is centred on the eye and drawn without depth, so its size does not change how the sky
// looks. It still has to fit between the near and far planes; its corners lie about 86.6 from the
// eye.
constexpr float kSkyHalfSize = 50.0f;
// Pulled in slightly from 0 and 1 so that linear filtering at a face's edge does not mix in texels
// from beyond it and show a seam. On a texture 256 texels wide, 0.002 is about half a texel.
constexpr float kSkyTexLow = 0.002f;
constexpr float kSkyTexHigh = 0.998f;
// Glow rates are in intensity per second: from 0 to 1 takes 1/15 s, about 0.07 s, and from 1 back
// to 0 takes 1/4 s.
constexpr float kGlowFadeIn = 15.0f;
constexpr float kGlowFadeOut = 4.0f;
constexpr unsigned kGlowRayMask = 0x7FFFF;
// Also the number of entries used in World's sunRimFrom and sunRimTo, so those arrays must be at
// least this long.
constexpr int kSunRimPoints = 16;
constexpr float kSunRimVariation = 0.16f;
// Measured from the centre of a cross to the end of an arm, so a whole line is 0.3 long.
constexpr float kBigDustSize = 0.15f;
constexpr float kBigDustAlpha = 0.6f;
// A dust streak is the way the ship came in this time, at most this part
// of the dust cube's half-size; shorter trails are drawn as specks.
constexpr float kDustStreakSeconds = 0.05f;
constexpr float kDustStreakMaxPart = 0.1f;
constexpr float kDustStreakMin = 0.05f;
constexpr float kTwoPi = 6.28318530717958647692f;

// Blend factor values of the render states 18 and 19. Everything that
// glows is added to the picture as far as its texture's alpha reaches.
constexpr int kBlendOne = 1;
constexpr int kBlendSrcAlpha = 2;
constexpr int kBlendOneMinusSrcAlpha = 3;
constexpr int kAddSrc = kBlendSrcAlpha;
constexpr int kAddDest = kBlendOne;

const AColorVexo kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Without a game no time passes, so the fades stand still.
float FrameSeconds()
{
    return game ? game->frameSeconds : 0.0f;
}

// The offset from a speck to the tail of its streak: the dust stands still,
// so seen from the moving ship it came from along the ship's velocity.
Point3Vexo DustTrail(const Point3Vexo& velocity, float dustDist)
{
    // With a dust distance of 50 the longest trail is 5. A ship moving at 60 a second gets a trail
    // of 3; at 200 a second the trail would be 10 and is scaled down to 5, keeping its direction.
    Point3Vexo trail = velocity * kDustStreakSeconds;
    const float length = trail.Length();
    const float longest = dustDist * kDustStreakMaxPart;
    // The second test keeps a zero length out of the division below.
    if (length > longest && length > 0.0f)
        trail = trail * (longest / length);
    return trail;
}

// The corners of the sky cube's six faces, seen from inside: front (+y),
// right (+x), back (-y), left (-x), up (+z), down (-z); each from the lower
// left, counter-clockwise.
const float kSkyFaces[6][4][3] = {
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},
    {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
};
// In the same corner order as kSkyFaces: lower left, lower right, upper right, upper left.
// Changing one order without the other turns or mirrors the sky pictures.
const float kSkyTexCoords[4][2] = {{kSkyTexLow, kSkyTexLow},
                                   {kSkyTexHigh, kSkyTexLow},
                                   {kSkyTexHigh, kSkyTexHigh},
                                   {kSkyTexLow, kSkyTexHigh}};

// Coloured vertices gathered for one draw, as (r, g, b, a, x, y, z)
// records; kept from frame to frame so that a frame allocates nothing.
class ColoredVertices {
public:
    // Emptying a vector leaves its capacity as it was, which is what saves the allocations in
    // later frames.
    void Clear() { data.clear(); }
    void Add(const AColorVexo& c, const Point3Vexo& p)
    {
        data.insert(data.end(), {c.r, c.g, c.b, c.a, p.x, p.y, p.z});
    }
    // Seven floats make one vertex, so 14 floats are passed as a count of 2. With nothing gathered
    // the count is 0.
    void Draw(RenderSystem* rs, PrimTypeID type) const
    {
        rs->DrawColoredArray3D(type, data.data(), static_cast<int>(data.size() / 7));
    }

private:
    std::vector<float> data;
};

// There is a single buffer, and asking for it empties it. A batch must therefore be drawn before
// the next call, as RenderStarDust does with its specks before it starts on the crosses.
ColoredVertices& FrameVertices()
{
    static ColoredVertices vertices;
    vertices.Clear();
    return vertices;
}

// Pushes the listed states and pops them again when the scope ends, so a
// drawing step never leaks its states into the next one.
class StateScope {
public:
    // Saves the states but does not set them; the caller does that next. A state that is changed
    // without being listed here, or in an enclosing scope, keeps its new value after the scope
    // ends.
    StateScope(RenderSystem* renderer, std::initializer_list<RenderStateID> ids) : rs(renderer)
    {
        for (RenderStateID id : ids) {
            rs->PushState(id);
            ++count;
        }
    }
    // Pops by count and not by name, so scopes have to end in the reverse order of their start.
    // Local variables in nested blocks give that order by themselves.
    ~StateScope() { rs->PopStates(count); }
    // A copy would pop the same states a second time and take away those of an outer scope.
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    RenderSystem* rs;
    int count = 0;
};

// The corners must start at the lower left and go round in the order of kTex. The texture,
// blending and transform are whatever the caller has set.
void DrawTexturedQuad(RenderSystem* rs, const Point3Vexo corners[4], const AColorVexo& colour)
{
    static const float kTex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    rs->Color(colour);
    rs->BeginDraw(PRIM_QUADS);
    for (int i = 0; i < 4; ++i) {
        rs->TexCoord2(kTex[i]);
        const float v[3] = {corners[i].x, corners[i].y, corners[i].z};
        rs->Vertex3(v);
    }
    rs->EndDraw();
}

// Compares by similar triangles without dividing by the depth. With near 1 and right edge 0.5, a
// point at depth 10 is inside up to x = 5. For a view with left below 0 and right above 0, a point
// behind the eye always fails one of the two x tests, so it counts as outside too. The near and
// far distances are not tested.
bool OutsideSidePlanes(CameraVexo* camera, const Point3Vexo& p)
{
    // Camera space: x right, y depth, z up. The side planes pass through the
    // eye and the frustum's edges at the near distance.
    const float n = camera->GetNear();
    // The planes cannot be built from a near distance of zero or less; the point then counts as in
    // view.
    if (n <= 0.0f)
        return false;
    return p.x * n < camera->GetFrustumLeft() * p.y || p.x * n > camera->GetFrustumRight() * p.y ||
           p.z * n < camera->GetFrustumBottom() * p.y || p.z * n > camera->GetFrustumTop() * p.y;
}

// Looks one level up: parts whose parent is the ship are hidden with it, but parts of those parts
// are not. The object must not be null, which both callers check first.
bool OwnShipHidden(const World& world, const GameObject* obj, bool externalView)
{
    if (externalView || !world.player1)
        return false;
    return obj == world.player1 || obj->parent == world.player1;
}

// An object without a transform gives a default-constructed point, so callers need no test of
// their own.
Point3Vexo WorldPos(const GameObject* obj)
{
    return obj->xform ? obj->xform->GetWorldOrigin() : Point3Vexo();
}

// A number of the world's script table, read raw; def when missing.
bool ReadAmbientLight(const World& world, AColorVexo& colour)
{
    lua_State* L = GetLuaState();
    if (!L)
        return false;
    LuaStackBlock block(L);
    // The table is expected on top of the stack afterwards. If it, or its ambientLight field, is
    // not a table, colour stays untouched and the caller keeps the light it had.
    world.GetObjLua();
    if (!lua_istable(L, -1))
        return false;
    lua_pushstring(L, "ambientLight");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return false;
    float c[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(L, -1, i + 1);
        // The type test is strict, so a numeric string is not converted. A missing or non-numeric
        // channel becomes 0: {1, 0.5} gives (1, 0.5, 0).
        c[i] = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
        lua_pop(L, 1);
    }
    colour = AColorVexo(c[0], c[1], c[2], 1.0f);
    return true;
}

// Draws the lattice as three sets of parallel lines, one along each axis, which is why the loops
// run to the sector counts inclusive. A world of 2 by 3 by 4 sectors takes 4*5 + 3*5 + 3*4 = 47
// lines. Positions are counted from the box's lower corner in steps of sectorSize; its upper
// corner is not read.
void DrawSectorLines(const World& world)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!world.HasSectors())
        return;
    StateScope states(rs, {RS_LIGHTING, RS_TEXTURING0});
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->Color(AColorVexo(1.0f, 0.0f, 0.0f, 1.0f));
    const Point3Vexo lo = world.worldBox.min;
    const float s = world.sectorSize;
    rs->BeginDraw(PRIM_LINES);
    for (int y = 0; y <= world.ySectors; ++y)
        for (int z = 0; z <= world.zSectors; ++z) {
            const float a[3] = {lo.x, lo.y + y * s, lo.z + z * s};
            const float b[3] = {lo.x + world.xSectors * s, lo.y + y * s, lo.z + z * s};
            rs->Vertex3(a);
            rs->Vertex3(b);
        }
    for (int x = 0; x <= world.xSectors; ++x)
        for (int z = 0; z <= world.zSectors; ++z) {
            const float a[3] = {lo.x + x * s, lo.y, lo.z + z * s};
            const float b[3] = {lo.x + x * s, lo.y + world.ySectors * s, lo.z + z * s};
            rs->Vertex3(a);
            rs->Vertex3(b);
        }
    for (int x = 0; x <= world.xSectors; ++x)
        for (int y = 0; y <= world.ySectors; ++y) {
            const float a[3] = {lo.x + x * s, lo.y + y * s, lo.z};
            const float b[3] = {lo.x + x * s, lo.y + y * s, lo.z + world.zSectors * s};
            rs->Vertex3(a);
            rs->Vertex3(b);
        }
    rs->EndDraw();
    // The current colour is not among the pushed states, so it is set back by hand. The other
    // drawing steps do the same.
    rs->Color(kWhite);
}

// Goes by the sectors' lists, so a collider listed in several sectors is drawn once for each of
// them.
void DrawSectorColliders(const World& world)
{
    RenderSystem* rs = RenderSystem::instance;
    StateScope states(rs, {RS_LIGHTING, RS_TEXTURING0});
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->Color(AColorVexo(1.0f, 0.5f, 0.0f, 1.0f));
    for (const Sector& sector : world.sectors)
        for (const Collider* c : sector.colliders)
            if (c)
                c->Draw();
    rs->Color(kWhite);
}

// The sphere is drawn around the origin, so the transform is moved to the point first and must be
// popped again, or later drawing would be shifted too.
void DrawWireSphereAt(const Point3Vexo& p, float radius)
{
    RenderSystem* rs = RenderSystem::instance;
    rs->PushXForm(nullptr);
    rs->Translate(p);
    DrawWireSphere(radius);
    rs->PopXForm();
}

// Shows the last hit collider and contact point in green and the last check point in blue. A point
// equal to a default-constructed one stands for "none", so a contact at exactly that place is not
// shown.
void DrawLastCollision(World& world)
{
    RenderSystem* rs = RenderSystem::instance;
    StateScope states(rs, {RS_LIGHTING, RS_TEXTURING0});
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->Color(AColorVexo(0.0f, 1.0f, 0.0f, 1.0f));
    if (const Collider* hit = world.GetLastHitCollider())
        hit->Draw();
    if (!(world.lastContact == Point3Vexo()))
        DrawWireSphereAt(world.lastContact, 2.0f);
    rs->Color(AColorVexo(0.0f, 0.0f, 1.0f, 1.0f));
    if (!(world.lastCheckPoint == Point3Vexo()))
        DrawWireSphereAt(world.lastCheckPoint, 2.0f);
    rs->Color(kWhite);
}

// True when every corner of the box, in camera space, lies on the outer
// side of one and the same plane of the view volume.
bool BoxOutsideView(CameraVexo* camera, const Box3Vexo& box)
{
    // One counter for each plane: near, far, left, right, bottom, top.
    int outside[6] = {};
    const float n = camera->GetNear();
    const float f = camera->GetFar();
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the corner: i = 5, binary 101, takes the largest x, the
        // smallest y and the largest z.
        const Point3Vexo corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                (i & 4) ? box.max.z : box.min.z);
        const Point3Vexo p = camera->TransformToCamera(corner);
        outside[0] += p.y < n;
        outside[1] += p.y > f;
        if (n > 0.0f) {
            outside[2] += p.x * n < camera->GetFrustumLeft() * p.y;
            outside[3] += p.x * n > camera->GetFrustumRight() * p.y;
            outside[4] += p.z * n < camera->GetFrustumBottom() * p.y;
            outside[5] += p.z * n > camera->GetFrustumTop() * p.y;
        }
    }
    // The eight corners must fail the same plane. A box whose corners fail different planes is
    // kept, since it may still cross the view; the test can therefore keep a box that is out of
    // sight near the view's edges.
    return std::any_of(std::begin(outside), std::end(outside), [](int count) { return count == 8; });
}

// Takes the fade step after drawing, so a frame shows the intensity reached in the frame before.
// Only the two blend factors are chosen here; blending itself must already be on, which
// World::Render sees to.
void RenderGlowObject(World& world, GameObject* obj, CameraVexo* camera, const Point3Vexo& eye,
                      const ViewSwitches& switches)
{
    RenderSystem* rs = RenderSystem::instance;
    const float visible = world.GetGlowIntens(camera, eye, WorldPos(obj), switches.externalView);
    // A glow that has just been hidden is still drawn while its intensity runs down to 0.
    if (visible > 0.0f || obj->glowIntensity > 0.0f) {
        StateScope states(rs, {RS_SRC_BLEND, RS_DEST_BLEND, RS_DEPTH_TEST, RS_LIGHTING});
        rs->SetStateInt(RS_SRC_BLEND, kAddSrc);
        rs->SetStateInt(RS_DEST_BLEND, kAddDest);
        // Whether the glow can be seen was settled by the ray, so nearby surfaces must not cut
        // pieces out of it.
        rs->SetStateBool(RS_DEPTH_TEST, false);
        rs->SetStateBool(RS_LIGHTING, false);
        const float g = obj->glowIntensity;
        rs->Color(AColorVexo(g, g, g, 1.0f));
        obj->Render(camera, switches);
        rs->Color(kWhite);
    }
    obj->glowIntensity = GlowStep(obj->glowIntensity, visible > 0.0f, FrameSeconds());
}

// The sun's glow: a fan around the sun whose rim points lie beyond its
// disc by amounts that drift to a new random set once a second.
void RenderSunGlow(World& world, CameraVexo* camera, const Point3Vexo& eye, bool externalView)
{
    RenderSystem* rs = RenderSystem::instance;
    Texture* glow = world.sun.glowTexture >= 0 ? texLib[world.sun.glowTexture] : nullptr;
    if (!glow || world.sun.glowSize <= 0.0f)
        return;
    // Visibility at the centre and eight points of the disc, tested as far
    // out as the camera sees along the sun's direction.
    const float skyDistance = world.sun.pos.Length();
    // A sun at the origin has no direction, and the distance is divided by below.
    if (skyDistance <= 0.0f)
        return;
    // Staying at nine tenths of the far distance keeps the test points inside the view. The disc
    // is scaled by the same factor and looks equally large: for a sun at distance 50 with size 10
    // and a far distance of 1000, the reach is 900 and the disc's radius becomes 5 * 18 = 90.
    const float reach = camera->GetFar() * 0.9f;
    const Point3Vexo centre = eye + world.sun.pos * (reach / skyDistance);
    Point3Vexo side = CrossProd(world.sun.pos, Point3Vexo(0.0f, 0.0f, 1.0f));
    // The cross product vanishes when the sun stands straight above or below, so the x axis is
    // taken instead of normalising a zero vector.
    if (side.LengthSq() == 0.0f)
        side = Point3Vexo(1.0f, 0.0f, 0.0f);
    side = side.Normalized();
    const Point3Vexo up = CrossProd(side, world.sun.pos.Normalized()).Normalized();
    const float discRadius = world.sun.size * 0.5f * reach / skyDistance;
    float visible = world.GetGlowIntens(camera, eye, centre, externalView);
    for (int i = 0; i < 8; ++i) {
        const float a = kTwoPi * static_cast<float>(i) / 8.0f;
        visible += world.GetGlowIntens(
            camera, eye, centre + side * (std::cos(a) * discRadius) + up * (std::sin(a) * discRadius),
            externalView);
    }
    // Nine tests of 0 or 1 are added up, and their share is the target: with 5 of 9 points in view
    // the glow rises to about 0.56. It fades out when all nine are hidden.
    world.sunGlowIntensity = GlowStep(world.sunGlowIntensity, visible > 0.0f, FrameSeconds(), visible / 9.0f);
    if (world.sunGlowIntensity <= 0.0f)
        return;

    const uint32_t now = game ? game->gameTime : 0;
    // A time of 0 means that no set has been drawn yet.
    if (world.sunRimTime == 0 || Game::TicksBetween(world.sunRimTime, now) >= 1000) {
        for (int i = 0; i < kSunRimPoints; ++i) {
            // The old goal becomes the new start, so the rim moves on from where it stood without
            // a jump.
            world.sunRimFrom[i] = world.sunRimTo[i];
            world.sunRimTo[i] = RandomVexo::Uniform() * kSunRimVariation;
        }
        // A game time of 0 is stored as 1, because 0 is the mark for "not set yet".
        world.sunRimTime = now ? now : 1;
    }
    const float blend =
        std::clamp(static_cast<float>(Game::TicksBetween(world.sunRimTime, now)) / 1000.0f, 0.0f, 1.0f);

    StateScope states(rs, {RS_BLENDING, RS_SRC_BLEND, RS_DEST_BLEND, RS_DEPTH_TEST, RS_DEPTH_WRITE,
                           RS_LIGHTING, RS_TEXTURING0});
    rs->SetStateBool(RS_BLENDING, true);
    rs->SetStateInt(RS_SRC_BLEND, kAddSrc);
    rs->SetStateInt(RS_DEST_BLEND, kAddDest);
    rs->SetStateBool(RS_DEPTH_TEST, false);
    rs->SetStateBool(RS_DEPTH_WRITE, false);
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, true);
    rs->SetTexture(glow, 0, nullptr);
    const float g = world.sunGlowIntensity;
    const AColorVexo colour(world.sun.color.r * g, world.sun.color.g * g, world.sun.color.b * g, 1.0f);
    const float radius = world.sun.glowSize * 0.5f;
    // The sun's position is an offset from the eye, as in the sky box, so flying does not bring
    // the glow nearer.
    rs->PushXForm(nullptr);
    rs->Translate(eye);
    rs->Color(colour);
    rs->BeginDraw(PRIM_TRI_FAN);
    const float mid[2] = {0.5f, 0.5f};
    rs->TexCoord2(mid);
    const float c[3] = {world.sun.pos.x, world.sun.pos.y, world.sun.pos.z};
    rs->Vertex3(c);
    // Runs one step past the last rim point and uses k = 0 again, which closes the fan. With the
    // centre this makes 18 vertices.
    for (int i = 0; i <= kSunRimPoints; ++i) {
        const int k = i % kSunRimPoints;
        const float amount = world.sunRimFrom[k] + (world.sunRimTo[k] - world.sunRimFrom[k]) * blend;
        const float a = kTwoPi * static_cast<float>(k) / kSunRimPoints;
        // With a glow size of 20 and an amount of 0.08, this rim point lies at 10 * 1.08 = 10.8.
        const float r = radius * (1.0f + amount);
        const Point3Vexo p = world.sun.pos + side * (std::cos(a) * r) + up * (std::sin(a) * r);
        // The texture coordinates stay on a fixed circle whatever r is, so the picture stretches
        // with the moving rim.
        const float t[2] = {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)};
        rs->TexCoord2(t);
        const float v[3] = {p.x, p.y, p.z};
        rs->Vertex3(v);
    }
    rs->EndDraw();
    rs->PopXForm();
    rs->Color(kWhite);
}

} // namespace

// Moves an intensity by one frame and stops at the limit instead of overshooting. From 0.2 and
// with a frame of 0.02 s, a visible glow rises by 0.3 to 0.5, or to 0.4 if that is the target; a
// hidden one falls by 0.08 to 0.12. A visible glow already at its target or above holds its value.
// The target must not be negative, as it is the upper bound of the clamp.
float GlowStep(float intensity, bool visible, float seconds, float target)
{
    if (visible && intensity < target)
        return std::clamp(intensity + kGlowFadeIn * seconds, 0.0f, target);
    if (!visible)
        return std::clamp(intensity - kGlowFadeOut * seconds, 0.0f, 1.0f);
    return intensity;
}

void World::RenderSkyBox(CameraVexo* camera)
{
    PROFILE_CALL(PROFILE_FRAME, "World::RenderSkyBox");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !camera)
        return;
    // The faces are looked up before any state or transform is pushed, so that the early return
    // has nothing to undo. One missing face drops the whole sky, stars, planet and sun included.
    Texture* faces[6];
    for (int i = 0; i < 6; ++i) {
        faces[i] = skyTex[i] >= 0 ? texLib[skyTex[i]] : nullptr;
        if (!faces[i]) {
            rs->Clear(1);
            return;
        }
    }
    StateScope states(rs, {RS_LIGHTING, RS_TEXTURING0, RS_DEPTH_TEST, RS_DEPTH_WRITE, RS_BLENDING,
                           RS_SRC_BLEND, RS_DEST_BLEND, RS_CULL_FACE});
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, true);
    // Without depth test and depth writes the sky leaves no trace in the depth buffer, and
    // whatever is drawn later covers it at any distance.
    rs->SetStateBool(RS_DEPTH_TEST, false);
    rs->SetStateBool(RS_DEPTH_WRITE, false);
    rs->SetStateBool(RS_BLENDING, false);
    rs->SetStateBool(RS_CULL_FACE, false);
    rs->PushXForm(nullptr);
    // Follows the eye's position but not its rotation: turning the camera moves over the sky,
    // while flying does not get closer to it.
    rs->Translate(camera->GetXForm()->GetWorldOrigin());
    rs->Color(kWhite);
    for (int f = 0; f < 6; ++f) {
        rs->SetTexture(faces[f], 0, nullptr);
        rs->BeginDraw(PRIM_QUADS);
        for (int i = 0; i < 4; ++i) {
            rs->TexCoord2(kSkyTexCoords[i]);
            const float v[3] = {kSkyFaces[f][i][0] * kSkyHalfSize, kSkyFaces[f][i][1] * kSkyHalfSize,
                                kSkyFaces[f][i][2] * kSkyHalfSize};
            rs->Vertex3(v);
        }
        rs->EndDraw();
    }

    // The star count is cut to the sizes that exist. The first bigStars stars are drawn as
    // textured particles and the others as points: with 500 stars, 400 sizes and 20 big ones, the
    // points are stars 20 to 399.
    const int starCount = std::min(stars, static_cast<int>(starSizes.size()));
    if (starCount > bigStars) {
        StateScope untextured(rs, {RS_TEXTURING0});
        rs->SetStateBool(RS_TEXTURING0, false);
        // Every small star in one draw, each with its own grey.
        ColoredVertices& points = FrameVertices();
        for (int i = std::max(bigStars, 0); i < starCount; ++i) {
            // The size serves as brightness here: a size of 1 gives a grey of 0.5, and a size of 0
            // is left out.
            const float level = starSizes[static_cast<size_t>(i)] * 0.5f;
            if (level > 0.0f)
                points.Add(AColorVexo(level, level, level, 1.0f), starParticles.GetPos(i));
        }
        points.Draw(rs, PRIM_POINTS);
        rs->Color(kWhite);
    }
    if (bigStars > 0 && !starParticles.IsEmpty()) {
        Texture* starTex = starTexture >= 0 ? texLib[starTexture] : nullptr;
        // Lists blending alone; the blend factors set below are restored by the outer scope.
        StateScope blended(rs, {RS_BLENDING});
        rs->SetStateBool(RS_BLENDING, true);
        rs->SetStateInt(RS_SRC_BLEND, kAddSrc);
        rs->SetStateInt(RS_DEST_BLEND, kAddDest);
        starParticles.Render(nullptr, camera, nullptr, starTex, nullptr, std::min(bigStars, starCount));
    }

    // Set again because the block above may have been skipped, and its scope has switched blending
    // back.
    rs->SetStateBool(RS_BLENDING, true);
    rs->SetStateInt(RS_SRC_BLEND, kAddSrc);
    rs->SetStateInt(RS_DEST_BLEND, kAddDest);
    for (const SkyBody* body : {&planet, &sun}) {
        Texture* tex = body->texture >= 0 ? texLib[body->texture] : nullptr;
        if (!tex)
            continue;
        rs->SetTexture(tex, 0, nullptr);
        // The corners are offsets from the eye, as the sky's transform is still in force.
        DrawTexturedQuad(rs, body->corners, body->color);
    }
    rs->Color(kWhite);
    rs->PopXForm();
    // Objects without a texture of their own must not pick up the sky's.
    rs->SetTexture(nullptr, 0, nullptr);
}

void World::RenderStarDust()
{
    RenderSystem* rs = RenderSystem::instance;
    // A dust distance of 0 must be caught here, since the brightness below is divided by it.
    if (!rs || !player1 || starDustDist == 0 || starDustRecords.empty())
        return;
    const Point3Vexo ship = WorldPos(player1);
    const float d = static_cast<float>(starDustDist);
    const int total = static_cast<int>(starDustRecords.size());
    // The big dust takes the last records and the specks take those before it. The clamp keeps
    // both loops inside the list if bigDust is negative or larger than the list.
    const int big = std::clamp(bigDust, 0, total);
    const Point3Vexo trail = DustTrail(player1->velMove, d);
    // Decided once for the whole batch, because one draw has one primitive type. With streaks,
    // vertices must come in pairs of head and tail.
    const bool streaks = trail.Length() >= kDustStreakMin;
    StateScope states(rs, {RS_LIGHTING, RS_TEXTURING0, RS_BLENDING, RS_SRC_BLEND, RS_DEST_BLEND});
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->SetStateBool(RS_BLENDING, true);
    rs->SetStateInt(RS_SRC_BLEND, kBlendSrcAlpha);
    rs->SetStateInt(RS_DEST_BLEND, kBlendOneMinusSrcAlpha);
    // A still ship sees specks; a moving one sees each speck drawn out into
    // a streak towards where it was a moment ago, fading along its length.
    ColoredVertices& specks = FrameVertices();
    for (int i = 0; i < total - big; ++i) {
        const Point3Vexo& p = starDustRecords[static_cast<size_t>(i)].pos;
        // Uses the largest distance along one axis, which suits a cube around the ship: brightness
        // falls to 0 exactly at its faces. With d = 50 and a speck 40 away, b is 0.2 and the
        // colour (0.14, 0.1, 0.1).
        const float m = std::max({std::fabs(p.x - ship.x), std::fabs(p.y - ship.y), std::fabs(p.z - ship.z)});
        const float b = std::clamp(1.0f - m / d, 0.0f, 1.0f);
        const AColorVexo colour(0.7f * b, 0.5f * b, 0.5f * b, 1.0f);
        specks.Add(colour, p);
        if (streaks)
            specks.Add(AColorVexo(colour.r, colour.g, colour.b, 0.0f), p + trail);
    }
    specks.Draw(rs, streaks ? PRIM_LINES : PRIM_POINTS);
    // The big dust: small faint crosses turned by their angles.
    const AColorVexo bigColour(0.5f, 0.4f, 0.4f, kBigDustAlpha);
    ColoredVertices& crosses = FrameVertices();
    for (int i = total - big; i < total; ++i) {
        const StarDustRecord& r = starDustRecords[static_cast<size_t>(i)];
        // The record's angle is in degrees.
        const float a = r.angle * kTwoPi / 360.0f;
        const float dx = std::cos(a) * kBigDustSize;
        const float dz = std::sin(a) * kBigDustSize;
        // The two lines run along (dx, dz) and (-dz, dx), which are at right angles, so the cross
        // turns in the x-z plane and its y stays fixed.
        crosses.Add(bigColour, Point3Vexo(r.pos.x - dx, r.pos.y, r.pos.z - dz));
        crosses.Add(bigColour, Point3Vexo(r.pos.x + dx, r.pos.y, r.pos.z + dz));
        crosses.Add(bigColour, Point3Vexo(r.pos.x - dz, r.pos.y, r.pos.z + dx));
        crosses.Add(bigColour, Point3Vexo(r.pos.x + dz, r.pos.y, r.pos.z - dx));
    }
    crosses.Draw(rs, PRIM_LINES);
    rs->Color(kWhite);
}

// Answers with 0 or 1, nothing between; partial cover comes from the caller testing several
// points. It changes world state for the length of the ray cast, so the steps after the cast must
// run on every path.
float World::GetGlowIntens(CameraVexo* camera, const Point3Vexo& eye, const Point3Vexo& point,
                           bool externalView)
{
    PROFILE_CALL(PROFILE_FRAME, "World::CheckGlow");
    if (!camera)
        return 0.0f;
    if (OutsideSidePlanes(camera, camera->TransformToCamera(point)))
        return 0.0f;
    // Without sectors no ray is cast, and a point in view counts as visible.
    if (!HasSectors())
        return 1.0f;
    // The own ship never hides a glow from its cockpit.
    GameObject* ownShip = (!externalView && player1) ? player1 : nullptr;
    const uint32_t ownType = ownShip ? ownShip->nType : 0;
    // A type of 0 has no bit in common with the ray's mask. The real type is kept in ownType and
    // put back after the cast; leaving it at 0 would lose the ship's type flags.
    if (ownShip)
        ownShip->nType = 0;
    Force2SidedCollisions(true);
    CollisionResult result;
    result.NoNormal();
    // The segment runs from t = 0 at the eye to t = 1 at the point, so a hit farther on does not
    // hide the glow.
    const bool hit = IntersectSegment(Segment(eye, point, 0.0f), kGlowRayMask, result) && result.t <= 1.0f;
    Force2SidedCollisions(false);
    if (ownShip)
        ownShip->nType = ownType;
    return hit ? 0.0f : 1.0f;
}

// The listener and the voices are filled in first and Commit comes last, so the new positions take
// effect together. The camera's y axis is the front and its z axis the top, as in the drawing
// code.
void World::RenderSound(CameraVexo* camera)
{
    PROFILE_CALL(PROFILE_FRAME, "World::RenderSound");
    SoundSystem* sound = SoundSystem::instance;
    if (!sound || !camera)
        return;
    XForm* eye = camera->GetXForm();
    Listener& listener = sound->listener;
    listener.position = eye->GetWorldOrigin();
    listener.front = eye->VectorTransformToWorld(Point3Vexo(0.0f, 1.0f, 0.0f));
    listener.up = eye->VectorTransformToWorld(Point3Vexo(0.0f, 0.0f, 1.0f));
    // Marks which fields are new and keeps flags that others have set.
    listener.flags |= LISTENER_POSITION | LISTENER_ORIENTATION;
    for (int i = 0; i < allObjects.Length(); ++i) {
        GameObject* obj = allObjects[i];
        if (obj && obj->voice) {
            obj->voice->position = WorldPos(obj);
            obj->voice->flags |= VOICE_POSITION;
        }
    }
    sound->Commit();
}

void World::Render(CameraVexo* camera, const ViewSwitches& switches)
{
    PROFILE_CALL(PROFILE_FRAME, "World::Render");
    RenderSystem* rs = RenderSystem::instance;
    lua_State* L = GetLuaState();
    LuaStackBlock scriptBlock(L);
    if (!rs || !camera)
        return;

    RenderSkyBox(camera);

    if (switches.drawGrid)
        DrawGrid(500.0f, 25.0f);
    if (switches.drawAxes)
        DrawCoordAxes(500.0f, 50.0f, 10.0f);
    if (switches.drawSectors)
        DrawSectorLines(*this);
    if (switches.drawSectorColliders)
        DrawSectorColliders(*this);

    AColorVexo ambient;
    // Without an ambient colour from the script, the ambient light stays as it was.
    if (ReadAmbientLight(*this, ambient))
        rs->SetStateCol(RS_AMBIENT_LIGHT, ambient);
    if (player1 && player1->light) {
        rs->RenderLight(0, player1->light, player1->xform);
        if (switches.drawLights)
            rs->DrawLight(player1->light, player1->xform);
    }

    const Point3Vexo eye = camera->GetXForm()->GetWorldOrigin();
    // The squared distances must be fresh before the two lists are sorted below. Squared values
    // put objects in the same order as true distances and save a square root.
    for (int i = 0; i < allObjects.Length(); ++i)
        if (GameObject* obj = allObjects[i])
            obj->sortDistance = obj->DistanceSquared(eye);

    // An insertion sort is quick on a list that is nearly in order already, as is usual from one
    // frame to the next.
    opaqueObjects.InsertionSort(2);
    for (int i = opaqueObjects.Length() - 1; i >= 0; --i) {
        GameObject* obj = opaqueObjects[i];
        if (!obj || OwnShipHidden(*this, obj, switches.externalView) || !obj->model)
            continue;
        // Spares drawing objects that are wholly out of view. The transparent objects below do not
        // go through this test.
        if (BoxOutsideView(camera, obj->bbox))
            continue;
        obj->Render(camera, switches);
    }

    if (switches.drawColliders)
        DrawLastCollision(*this);

    // Comes after the opaque objects because the dust is blended with what is already in the
    // picture.
    RenderStarDust();
    rs->Color(kWhite);

    {
        StateScope states(rs, {RS_BLENDING, RS_DEPTH_WRITE, RS_LIGHTING, RS_SRC_BLEND, RS_DEST_BLEND});
        rs->SetStateBool(RS_BLENDING, true);
        rs->SetStateInt(RS_SRC_BLEND, kBlendSrcAlpha);
        rs->SetStateInt(RS_DEST_BLEND, kBlendOneMinusSrcAlpha);
        transparentObjects.InsertionSort(2);
        // Transparent objects do not write depth, so one does not cut out another drawn after it.
        // The depth test is not changed here, apart from glows, which switch it off for
        // themselves.
        rs->SetStateBool(RS_DEPTH_WRITE, false);
        rs->SetStateBool(RS_LIGHTING, false);
        for (int i = transparentObjects.Length() - 1; i >= 0; --i) {
            GameObject* obj = transparentObjects[i];
            if (!obj || OwnShipHidden(*this, obj, switches.externalView) || !obj->model)
                continue;
            if (obj->nType & ObjType_Glow)
                RenderGlowObject(*this, obj, camera, eye, switches);
            else
                obj->Render(camera, switches);
        }
    }

    RenderSunGlow(*this, camera, eye, switches.externalView);
}
