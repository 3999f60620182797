/*
 * Paints the 2D overlay for one frame. Hud::Draw first refreshes per-frame figures, then gathers
 * what the drawing needs into a View, which is handed by const reference from one drawing function
 * to the next, so later calls paint over earlier ones. What has to last between frames, such as
 * the picked target, the marker angle, the bar peaks and the hit direction, lives in Hud::Memory
 * and is reached through the View. Remembered object pointers are looked up in the world before
 * they are read. Screen coordinates start at the bottom left with y growing upwards, so stacked
 * text moves down by subtracting the line height.
 */
#include "Game/Ui/GameView.h"
#include "Game/Ui/Hud.h"
#include "Game/Console/GameConsole.h"
#include "Game/Demo/DemoSession.h"
#include "Game/Net/Network.h"
#include "Game/World/GameObject.h"
#include "Game/Ui/HudText.h"
#include "Game/Ui/WinScreen.h"
#include "Game/World/World.h"
#include "Game/Core/Lead.h"
#include "Game/Session/ModeRules.h"
#include "Game/Session/Pilot.h"
#include "Game/World/ScriptCall.h"
#include "Ui/UiDraw.h"
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>
#include <Sound/SoundSystem.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/RendSys.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <cmath>

// The head-up display over a running game: marks on the target and on far
// ships, the lead marker, arrows towards what is off screen, incoming
// missiles, the crosshair, the hit flash at the screen's edge, the panel
// with health, ammunition and slots, the warning of being aimed at, the
// radar, the target information, the team scores, the objective, banners,
// the message line, the score table, the console and the status line. The
// places come from HudComputeLayout.

namespace {

const AColorVexo kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const AColorVexo kGrey(0.7f, 0.7f, 0.7f, 1.0f);
const AColorVexo kMissileColour(1.0f, 0.85f, 0.5f, 1.0f);
const AColorVexo kHighlight(1.0f, 1.0f, 0.5f, 1.0f);
const AColorVexo kLeadColour(1.0f, 1.0f, 1.0f, 1.0f);
// Pixels at scale 1. CharH() uses 14 of them, so stacked lines keep a gap of 2: at scale 2 a line
// advances 32 pixels and its characters take 28.
constexpr int kLineHeight = 16;
// A ship whose picture is smaller than this (pixels at scale 1) gets a marker.
constexpr float kFarMarkPixels = 8.0f;
// Hostile missiles closer than this and closing are marked.
constexpr float kMissileMarkDistance = 900.0f;
// How long the hit flash lasts, and how far its likely source is looked for.
constexpr float kHitFlashSeconds = 0.35f;
constexpr float kHitSourceDistance = 1500.0f;

// Both values are TimeSystem ticks, the earlier one first. Callers that use 0 for "not happened"
// have to test for it before they ask for the age.
float SecondsSince(uint32_t then, uint32_t now)
{
    return static_cast<float>(Game::TicksBetween(then, now)) /
           static_cast<float>(TimeSystem::TicksPerSecond());
}

// What one frame of the HUD draws on.
struct View {
    // These are references, so a const View still lets the drawing functions write through them:
    // DrawTargetInfo stores the shown target in g, and DrawHitFlash and DrawPanel update hud.
    Game& g;
    GameView& view;
    Hud::Memory& hud;
    CameraVexo* camera;
    TextureFont* font;
    float width, height, scale;
    uint32_t now;
    GameObject* ship; // the local ship, while it exists
    bool followed;    // the camera follows it
    HudLayout layout;
    GameObject* target; // what the target marks and information show (null: none)
    float Line() const { return kLineHeight * scale; }
    float CharH() const { return 14.0f * scale; }
};

// Only the colour channels are scaled. Alpha stays, so a dimmed line gets darker and not more
// transparent.
AColorVexo Dim(const AColorVexo& c, float f)
{
    return AColorVexo(c.r * f, c.g * f, c.b * f, c.a);
}

// The text gets the room between x and the right edge of the screen; a negative x counts as 0, so
// the room never exceeds the screen's width.
void Text(const View& v, const Str& s, float x, float y, const AColorVexo& c)
{
    UiText(v.font, UiFitText(v.font, s, v.scale, v.width - std::max(0.0f, x)), x, y, v.scale, c);
}

// The text grows leftwards from right, so the room it has is right itself, the distance to the
// screen's left edge. It is fitted before it is measured, because the start depends on the width
// of the shortened string.
void TextRight(const View& v, const Str& s, float right, float y, const AColorVexo& c)
{
    const Str fitted = UiFitText(v.font, s, v.scale, right);
    UiText(v.font, fitted, right - UiTextWidth(v.font, fitted, v.scale), y, v.scale, c);
}

void TextCentred(const View& v, const Str& s, float y, const AColorVexo& c)
{
    const Str fitted = UiFitText(v.font, s, v.scale, v.width);
    UiText(v.font, fitted, (v.width - UiTextWidth(v.font, fitted, v.scale)) * 0.5f, y, v.scale, c);
}

// ---- what the marks are about

// obj if it is still one of the world's objects; a remembered pointer is
// only compared until it is found here.
GameObject* Live(const World* world, const GameObject* remembered)
{
    // The scan compares addresses and reads nothing through the remembered pointer, which may
    // belong to an object that is gone. The result comes from the world's own list, which also
    // gives back a non-const pointer.
    if (!world || !remembered)
        return nullptr;
    for (int i = 0; i < world->NumObjs(); ++i)
        if (world->GetObj(i) == remembered)
            return world->GetObj(i);
    return nullptr;
}

// Null is accepted, so a target can be passed without a test. A ship whose health has dropped to 0
// no longer counts, even while it is still in the world's list.
bool IsLiveShip(const GameObject* obj)
{
    return obj && obj->nNetClass == NetClass_Player && (obj->nType & ObjType_Player) != 0 && obj->health > 0;
}

// A team mask of 0 belongs to no team and is hostile to everyone, including another 0. Masks 2 and
// 2 are friends; 2 and 4, 0 and 0, or 2 and 0 are hostile. The zero test on one side is enough,
// since a lone zero on the other side differs anyway.
bool Hostile(const GameObject& a, const GameObject& b)
{
    const uint32_t ta = a.GetTeamMask();
    return ta == 0 || ta != b.GetTeamMask();
}

// A number of the object's script table or of its class and the classes
// above it (the class is the global named by the instance's raw "class"
// field, its parent the class's raw "__parent"), read raw, so that no
// script runs; def when there is none.
float ScriptNumber(const GameObject& obj, const char* key, float def)
{
    lua_State* L = GetLuaState();
    if (!L || obj.GetLuaRef() == -1)
        return def;
    // The stack height is kept here so that the single lua_settop at the end clears whatever the
    // chosen path has left, however far the lookup came.
    const int top = lua_gettop(L);
    float value = def;
    // Leaves the stack as it found it, with the table still on top, so the caller can go on to
    // another key. The exact type test refuses numeric strings, which lua_isnumber would accept.
    auto number = [&]() { // takes table[key] of the table on top, raw
        lua_pushstring(L, key);
        lua_rawget(L, -2);
        const bool found = lua_type(L, -1) == LUA_TNUMBER;
        if (found)
            value = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return found;
    };
    GameLuaPushRef(L, obj.GetLuaRef());
    // The instance's own value wins; the class is consulted only when number() found nothing here.
    if (lua_istable(L, -1) && !number()) {
        lua_pushstring(L, "class");
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TSTRING) {
            // The class name is on top at this point. The globals table is pushed and moved
            // beneath it, so that the raw get takes the name as its key and leaves the class in
            // its place.
            lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
            lua_insert(L, -2);
            lua_rawget(L, -2);
            // The limit of 16 steps ends the walk even if the parents form a loop. A parent that
            // is not a table, nil included, ends it as well.
            for (int depth = 0; depth < 16 && lua_istable(L, -1) && !number(); ++depth) {
                lua_pushstring(L, "__parent");
                lua_rawget(L, -2);
                // Removing the child from under its parent keeps one table on the stack per step,
                // so the next round finds the parent on top.
                lua_remove(L, -2);
            }
        }
    }
    lua_settop(L, top);
    // A script may hold an infinity or a NaN; those are replaced by def, so callers can convert
    // the result to int or divide by it after their own lower limit.
    return std::isfinite(value) ? value : def;
}

// A world point on the screen; false behind the eye.
bool Project(const View& v, const Point3Vexo& p, float& sx, float& sy, float& depth)
{
    // In camera space y runs forwards, x to the right and z upwards. Scaling x and z by near / y
    // gives the crossing with the near plane, and dividing by the frustum's extent gives -1 to 1.
    // With width 800, near 1, right 1, x 5 and y 10 this is 0.5, so sx is 600.
    const Point3Vexo q = v.camera->TransformToCamera(p);
    const float nearClip = v.camera->GetNear();
    const float right = v.camera->GetFrustumRight(), top = v.camera->GetFrustumTop();
    // Written as a negated comparison so that a NaN depth is refused too. Points beyond the sides
    // still succeed, which is why callers add OnScreen when they need a visible point.
    if (!(q.y > nearClip) || right <= 0.0f || top <= 0.0f)
        return false;
    sx = v.width * 0.5f * (1.0f + q.x * nearClip / q.y / right);
    sy = v.height * 0.5f * (1.0f + q.z * nearClip / q.y / top);
    // The depth is measured along the view direction and not as the straight distance, which is
    // what ScreenRadius needs.
    depth = q.y;
    return std::isfinite(sx) && std::isfinite(sy);
}

bool OnScreen(const View& v, float sx, float sy)
{
    return sx >= 0.0f && sy >= 0.0f && sx < v.width && sy < v.height;
}

// The projected radius in pixels of an object of worldRadius at depth.
float ScreenRadius(const View& v, float worldRadius, float depth)
{
    // The same near-plane scaling as Project, measured vertically. A radius of 5 at depth 100 with
    // near 1, frustum top 1 and height 600 gives 15 pixels. A division that yields no finite
    // number counts as 0.
    const float r = worldRadius * v.camera->GetNear() / depth / v.camera->GetFrustumTop() * v.height * 0.5f;
    return std::isfinite(r) ? r : 0.0f;
}

// Half the diagonal of the bounding box, which is the radius of a sphere around it: a box of 2 x 4
// x 4 has the diagonal 6 and gives 3. An object with an empty box is treated as having radius 5.
float WorldRadius(const GameObject& obj)
{
    const Box3Vexo& box = obj.bbox;
    return box.IsEmpty() ? 5.0f : (box.max - box.min).Length() * 0.5f;
}

// "Name 300": what a marker says under its bracket.
Str MarkerLabel(const GameObject& obj, const Point3Vexo& from)
{
    Str label;
    // The distance is never negative, so adding 0.5 before the cast rounds to the nearest whole
    // number: 299.6 is shown as 300.
    label.printf("%s %d", HudSafeText(obj.GetName(), kObjectNameSize).data(),
                 static_cast<int>((obj.GetCenter() - from).Length() + 0.5f));
    return label;
}

// Here top is the lower edge of the mark; the label goes one character height and a small gap
// beneath it. Flooring both coordinates puts the text on whole pixels.
void LabelUnder(const View& v, const Str& label, float sx, float top, const AColorVexo& colour)
{
    const float w = UiTextWidth(v.font, label, v.scale);
    UiText(v.font, label, std::floor(sx - w * 0.5f), std::floor(top - v.CharH() - 2.0f * v.scale), v.scale,
           colour);
}

// Distances in the labels are measured from the ship while there is one, so moving an outside
// camera does not change them. Without a ship they are measured from the camera.
Point3Vexo EyePoint(const View& v)
{
    if (v.ship)
        return v.ship->GetCenter();
    return v.camera->GetXForm() ? v.camera->GetXForm()->GetWorldOrigin() : Point3Vexo();
}

// An arrow at the screen's edge pointing towards a point off screen, with
// a label beside it.
void DrawEdgeArrow(const View& v, const Point3Vexo& p, const Str& label, const AColorVexo& colour)
{
    // Only the sideways and upward parts in camera space are used, without dividing by depth. That
    // keeps the direction right for points behind the eye, which Project refuses.
    const Point3Vexo q = v.camera->TransformToCamera(p);
    float dx = q.x, dy = q.z;
    // A point straight behind has no sideways direction; the arrow then points down, which asks
    // for a turn and avoids a zero length.
    if (q.y <= 0.0f && std::fabs(dx) + std::fabs(dy) < 1e-3f)
        dy = -1.0f;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0f))
        return;
    dx /= len;
    dy /= len;
    const float cx = v.width * 0.5f, cy = v.height * 0.5f;
    const float inset = 28.0f * v.scale;
    const float hx = std::max(1.0f, cx - inset), hy = std::max(1.0f, cy - inset);
    // The distance along the direction to the inset rectangle is the smaller of the two side
    // distances. On 800 x 600 at scale 1 the half sizes are 372 and 272; for the direction (0.6,
    // 0.8) they give 620 and 340, so the arrow sits at (604, 572). The 1e9 stands in for a side
    // that a nearly parallel direction does not reach.
    const float t = std::min(std::fabs(dx) > 1e-4f ? hx / std::fabs(dx) : 1e9f,
                             std::fabs(dy) > 1e-4f ? hy / std::fabs(dy) : 1e9f);
    const float ex = cx + dx * t, ey = cy + dy * t;
    // With dx as the first argument the angle is counted from straight up towards the right, in
    // degrees: up gives 0 and right gives 90.
    const float angle = std::atan2(dx, dy) * 57.29578f;
    // A pointer drawn from a far centre back at the edge point points outwards.
    const float far = 1000.0f;
    UiPointer(ex + dx * far, ey + dy * far, far, angle + 180.0f, 12.0f * v.scale, colour);
    // The far centre lies outside the screen, so the greater radius puts this second, smaller
    // pointer further in than the first.
    UiPointer(ex + dx * far, ey + dy * far, far + 10.0f * v.scale, angle + 180.0f, 8.0f * v.scale, colour);
    const float w = UiTextWidth(v.font, label, v.scale);
    // The label inwards of the arrow, clear of it.
    const float lx = std::clamp(ex - dx * (34.0f * v.scale + w * 0.5f) - w * 0.5f, 2.0f, v.width - w - 2.0f);
    const float ly = std::clamp(ey - dy * (34.0f * v.scale + v.CharH() * 0.5f) - v.CharH() * 0.5f, 2.0f,
                                v.height - v.CharH() - 2.0f);
    UiText(v.font, label, lx, ly, v.scale, colour);
}

// Marks the frame's target in one of three ways: framed brackets with pointers when the ship holds
// a lock on it, turning brackets when it is selected and in lock range, and still brackets
// otherwise. A target that is not on screen gets an edge arrow and nothing else.
void DrawTargetMark(const View& v)
{
    World* world = v.g.world;
    GameObject* target = v.target;
    const GameObject* ship = world ? world->GetPlayer1() : nullptr;
    if (!ship || !target)
        return;
    AColorVexo colour;
    target->GetTeamColor(colour);
    const Point3Vexo from = EyePoint(v);
    float sx = 0, sy = 0, depth = 1;
    if (!Project(v, target->GetCenter(), sx, sy, depth) || !OnScreen(v, sx, sy)) {
        DrawEdgeArrow(v, target->GetCenter(), MarkerLabel(*target, from), colour);
        return;
    }
    float r = ScreenRadius(v, WorldRadius(*target), depth);
    // The lower limit keeps a far target's bracket visible, and the upper one keeps a near
    // target's bracket from growing past half the screen's height.
    r = std::clamp(r, 8.0f * v.scale, std::max(8.0f, v.height * 0.5f));
    // The picked target in Hud::Memory can differ from the world's selection. The lock state
    // belongs to the selection, so another target is shown with still brackets even while a lock
    // is held.
    const bool selected = target == world->selection;
    const bool locked = selected && (ship->targetFlag & TARGETF_HOLDS_LOCK) && target->health >= 1;
    if (locked) {
        UiFrame(sx - r, sy - r, 2 * r, 2 * r, colour);
        UiBrackets(sx, sy, r * 1.3f, 45.0f, colour);
        for (int i = 0; i < 4; ++i)
            UiPointer(sx, sy, r * 1.05f, 90.0f * i, 6.0f * v.scale, colour);
    } else if (selected && ship->inLockRange && target->health != 0) {
        UiBrackets(sx, sy, r, v.hud.markerAngle, colour);
    } else {
        UiBrackets(sx, sy, r, 0.0f, colour);
    }
    // The offset of 1.3 radii matches the larger brackets of the locked state, so the label keeps
    // its place when the state changes.
    LabelUnder(v, MarkerLabel(*target, from), sx, sy - r * 1.3f, colour);
    // Compared as squares to save the root: a pickup distance of 50 tests against 2500. A value of
    // 0 or less turns the two extra pointers off.
    const float pickup = v.g.distancePickup;
    if (pickup > 0.0f && target->DistanceSquared(ship) <= pickup * pickup) {
        UiPointer(sx, sy, r * 1.15f, 45.0f, 7.0f * v.scale, kWhite);
        UiPointer(sx, sy, r * 1.15f, -45.0f, 7.0f * v.scale, kWhite);
    }
}

// Where to shoot at a hostile target ship: its place when a bolt of the
// lasers' speed would reach it, drawn as a ring with a line from the ship.
void DrawLeadMarker(const View& v)
{
    const GameObject* target = v.target;
    if (!v.ship || !IsLiveShip(target) || !Hostile(*v.ship, *target))
        return;
    const Point3Vexo lead =
        LeadPoint(v.ship->GetCenter(), target->GetCenter(), target->velMove, Pilot::BoltSpeed());
    float lx = 0, ly = 0, ld = 1, tx = 0, ty = 0, td = 1;
    if (!Project(v, lead, lx, ly, ld) || !OnScreen(v, lx, ly))
        return;
    const float r = 7.0f * v.scale;
    // The target only has to lie in front of the eye for the line, not on the screen, so the line
    // may come in from beyond the edge.
    if (Project(v, target->GetCenter(), tx, ty, td)) {
        const float dx = lx - tx, dy = ly - ty, len = std::sqrt(dx * dx + dy * dy);
        // The line stops one radius short, at the diamond's rim, and is left out when the two
        // points almost meet. At scale 1 the radius is 7: a gap of 50 pixels gives a line of 43,
        // and a gap of 10 gives none. The test also keeps the division away from a zero length.
        if (len > r * 1.5f)
            UiLine(tx, ty, lx - dx / len * r, ly - dy / len * r, Dim(kLeadColour, 0.6f));
    }
    // A diamond with a centre dot.
    UiLine(lx - r, ly, lx, ly + r, kLeadColour);
    UiLine(lx, ly + r, lx + r, ly, kLeadColour);
    UiLine(lx + r, ly, lx, ly - r, kLeadColour);
    UiLine(lx, ly - r, lx - r, ly, kLeadColour);
    UiRect(lx - v.scale, ly - v.scale, 2 * v.scale, 2 * v.scale, kLeadColour);
}

// Every other ship that projects to a few pixels or less gets a small
// bracket in its team's colour with its name and distance; hostile
// missiles coming at the local ship are marked on screen or at the edge.
void DrawFarMarkers(const View& v)
{
    World* world = v.g.world;
    if (!world)
        return;
    const Point3Vexo from = EyePoint(v);
    for (int i = 0; i < world->NumObjs(); ++i) {
        GameObject* obj = world->GetObj(i);
        // The own ship needs no marker, and the current target already gets a larger one from
        // DrawTargetMark.
        if (!obj || obj == v.ship || obj == v.target)
            continue;
        if (obj->nNetClass == NetClass_Missile) {
            if (!v.ship || !Hostile(*v.ship, *obj))
                continue;
            const Point3Vexo to = v.ship->GetCenter() - obj->GetCenter();
            const float dist = to.Length();
            // The vector runs from the missile to the ship, so a positive product with the
            // relative velocity means the gap is closing. With the ship 100 ahead of the missile
            // and a relative speed of 50 towards it the product is 5000; a missile flying away
            // gives a negative one and is left out.
            if (dist > kMissileMarkDistance || DotProd(obj->velMove - v.ship->velMove, to) <= 0.0f)
                continue;
            Str label;
            label.printf("MISSILE %d", static_cast<int>(dist + 0.5f));
            float sx = 0, sy = 0, depth = 1;
            if (Project(v, obj->GetCenter(), sx, sy, depth) && OnScreen(v, sx, sy)) {
                UiBrackets(sx, sy, 6.0f * v.scale, 45.0f, kMissileColour);
                LabelUnder(v, label, sx, sy - 8.0f * v.scale, kMissileColour);
            } else {
                // Missiles get an arrow when they are out of sight, unlike the ships further down,
                // which are simply skipped there.
                DrawEdgeArrow(v, obj->GetCenter(), label, kMissileColour);
            }
            continue;
        }
        if (!IsLiveShip(obj))
            continue;
        float sx = 0, sy = 0, depth = 1;
        if (!Project(v, obj->GetCenter(), sx, sy, depth) || !OnScreen(v, sx, sy))
            continue;
        // A ship that is drawn larger than this can be seen without help, so only small ones are
        // marked. The limit is a radius and grows with the HUD scale.
        if (ScreenRadius(v, WorldRadius(*obj), depth) > kFarMarkPixels * v.scale)
            continue;
        AColorVexo colour;
        obj->GetTeamColor(colour);
        const float r = 6.0f * v.scale;
        UiBrackets(sx, sy, r, 0.0f, colour);
        LabelUnder(v, MarkerLabel(*obj, from), sx, sy - r, Dim(colour, 0.85f));
    }
}

// Needs a ship: v.ship is read without a test, which holds because Hud::Draw calls this only when
// followed is set, and followed implies a ship.
void DrawCrosshair(const View& v)
{
    AColorVexo colour;
    v.ship->GetTeamColor(colour);
    const float cx = std::floor(v.width * 0.5f), cy = std::floor(v.height * 0.5f);
    const float half = 32.0f * v.scale;
    if (!UiTexturedRect(UiTexture(v.view.crosshairTexture), cx - half, cy - half, 2 * half, 2 * half,
                        colour)) {
        // Without the picture: four ticks and a centre dot.
        const float gap = 6.0f * v.scale, len = 14.0f * v.scale;
        UiLine(cx - gap - len, cy, cx - gap, cy, colour);
        UiLine(cx + gap, cy, cx + gap + len, cy, colour);
        UiLine(cx, cy - gap - len, cx, cy - gap, colour);
        UiLine(cx, cy + gap, cx, cy + gap + len, colour);
        UiRect(cx - v.scale, cy - v.scale, 2 * v.scale, 2 * v.scale, colour);
    }
    // Health where the eye is: a thin bar left of the crosshair, green to red.
    const float maxHealth = std::max(1.0f, ScriptNumber(*v.ship, "maxHealth", 100.0f));
    // The bar measures against the script's maxHealth, not the peak used by the panel, so health
    // above that maximum just shows a full bar. At 30 of 100 the fill is 0.3: the bar is 0.3 of
    // its height and its colour is (0.7, 0.48, 0.2).
    const float fill = std::clamp(static_cast<float>(v.ship->health) / maxHealth, 0.0f, 1.0f);
    const float bx = cx - half - 10.0f * v.scale, bh = 2 * half, bw = 3.0f * v.scale;
    UiRect(bx, cy - half, bw, bh, AColorVexo(0.0f, 0.0f, 0.0f, 0.5f));
    UiRect(bx, cy - half, bw, bh * fill, AColorVexo(1.0f - fill, 0.3f + 0.6f * fill, 0.2f, 0.85f));
}

// The direction of a fresh hit on the screen: towards the nearest hostile
// ship or missile (what most likely fired), zero when none is near.
void NoteHitDirection(const View& v)
{
    Hud::Memory& hud = v.hud;
    // The hit's time is stored before the search, so the search runs once per hit even when it
    // finds nothing. The direction then stays as it was at that moment while the view turns.
    hud.flashNoted = v.g.hitFlashTime;
    hud.flashDx = hud.flashDy = 0.0f;
    World* world = v.g.world;
    if (!world || !v.ship)
        return;
    const GameObject* nearest = nullptr;
    // The starting value is the squared range, 1500 * 1500 = 2250000, so one comparison both
    // limits the search and keeps the nearest object.
    float best = kHitSourceDistance * kHitSourceDistance;
    for (int i = 0; i < world->NumObjs(); ++i) {
        const GameObject* obj = world->GetObj(i);
        if (!obj || obj == v.ship || !Hostile(*v.ship, *obj) ||
            !(IsLiveShip(obj) || obj->nNetClass == NetClass_Missile || obj->nNetClass == NetClass_Defgun))
            continue;
        const float d = obj->DistanceSquared(v.ship);
        if (d < best) {
            best = d;
            nearest = obj;
        }
    }
    if (!nearest)
        return;
    const Point3Vexo q = v.camera->TransformToCamera(nearest->GetCenter());
    float dx = q.x, dy = q.z;
    // A source straight behind lights the bottom edge, the same choice as for the edge arrows.
    if (q.y < 0.0f && std::fabs(dx) + std::fabs(dy) < 1e-3f)
        dy = -1.0f;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A source dead ahead has no sideways part; the direction stays zero and DrawHitFlash then
    // lights the edges evenly.
    if (len > 1e-4f) {
        hud.flashDx = dx / len;
        hud.flashDy = dy / len;
    }
}

// A hit: a short red glow along the screen's edge, strongest on the side
// it came from, fading within kHitFlashSeconds; the centre stays clear.
void DrawHitFlash(const View& v)
{
    if (v.g.hitFlashTime == 0)
        return;
    // A time different from the noted one means a new hit, which also restarts the fade for a hit
    // that lands during an earlier flash.
    if (v.hud.flashNoted != v.g.hitFlashTime)
        NoteHitDirection(v);
    const float t = SecondsSince(v.g.hitFlashTime, v.now);
    if (t >= kHitFlashSeconds)
        return;
    const float fade = 1.0f - t / kHitFlashSeconds;
    const float band = std::floor(std::min(v.width, v.height) * 0.07f);
    const bool aimed = v.hud.flashDx != 0.0f || v.hud.flashDy != 0.0f;
    // left, right, bottom, top and their outward directions
    const float nx[4] = {-1, 1, 0, 0}, ny[4] = {0, 0, -1, 1};
    for (int edge = 0; edge < 4; ++edge) {
        // The product with an edge's outward direction is 1 when the hit came exactly from that
        // side and is cut to 0 on the opposite one. Without a direction all four edges share 0.6.
        const float facing =
            aimed ? std::max(0.0f, nx[edge] * v.hud.flashDx + ny[edge] * v.hud.flashDy) : 0.6f;
        // Even the far side keeps a faint glow of 0.15, and the facing side reaches 0.7 at the
        // start. Without a direction each edge starts at 0.48. Halfway through the flash these
        // values are halved.
        const float strength = fade * (0.15f + 0.55f * facing);
        // Three strips, brighter at the edge.
        for (int k = 0; k < 3; ++k) {
            // The strips overlap at the screen's edge: a band of 30 pixels is painted 30, 20 and
            // 10 wide, so the outermost third gets three layers of colour and the innermost one.
            const float inner = band * static_cast<float>(3 - k) / 3.0f;
            const AColorVexo c(1.0f, 0.1f, 0.05f, strength * 0.45f);
            switch (edge) {
            case 0:
                UiRect(0, 0, inner, v.height, c);
                break;
            case 1:
                UiRect(v.width - inner, 0, inner, v.height, c);
                break;
            case 2:
                UiRect(0, 0, v.width, inner, c);
                break;
            default:
                UiRect(0, v.height - inner, v.width, inner, c);
                break;
            }
        }
    }
}

// Bars fill against the ship's own maximum (its class's maxHealth and
// missiles), or the largest value seen on it when that is larger.
void NoteBarPeaks(Hud::Memory& hud, const GameObject& ship)
{
    // The pointer serves only to notice a change of ship, so the script tables are read once per
    // ship and not in each frame. The old ship's peaks are dropped here.
    if (hud.barsShip != &ship) {
        hud.barsShip = &ship;
        hud.peakHealth = std::max(1, static_cast<int>(ScriptNumber(ship, "maxHealth", 100.0f)));
        hud.peakAmmo = std::max(1, static_cast<int>(ScriptNumber(ship, "missiles", 4.0f)));
    }
    // Peaks only grow while the ship stays the same. With a maximum of 100 and health raised to
    // 150 the peak becomes 150, and a later 75 shows as half a bar.
    hud.peakHealth = std::max<int>(hud.peakHealth, ship.health);
    hud.peakAmmo = std::max<int>(hud.peakAmmo, ship.nAmmo);
}

// The fill is clamped, so a negative value draws an empty bar and a value above the peak cannot
// run past the frame. A peak of 0 or less gives an empty bar instead of a division by zero.
void DrawBar(float x, float y, float width, float height, int value, int peak, const AColorVexo& colour)
{
    UiRect(x, y, width, height, AColorVexo(0.0f, 0.0f, 0.0f, 0.6f));
    const float fill =
        peak > 0 ? std::clamp(static_cast<float>(value) / static_cast<float>(peak), 0.0f, 1.0f) : 0;
    UiRect(x, y, width * fill, height, colour);
    UiFrame(x, y, width, height, Dim(colour, 0.8f));
}

struct PanelRect {
    float x, y, w, h, u; // u: panel pixels per unit of the 512 x 128 design
};

// Places inside the panel are given in design units times u, so they follow the panel's size: on a
// panel 1024 wide u is 2, and a margin of 16 units takes 32 pixels.
PanelRect PanelPlace(const View& v)
{
    const HudRect& r = v.layout.panel;
    return {r.x, r.y, r.w, r.h, r.w / 512.0f};
}

void DrawSlots(const View& v, const PanelRect& p, int client)
{
    const float size = 44.0f * p.u, step = 52.0f * p.u;
    const float x0 = p.x + 200.0f * p.u, y0 = p.y + 40.0f * p.u;
    for (int slot = 0; slot < kSlotsPerClient; ++slot) {
        const float x = x0 + step * slot;
        const bool active = v.g.activeSlot[client] == slot;
        UiRect(x, y0, size, size, AColorVexo(0.0f, 0.05f, 0.15f, 0.7f));
        const int type = v.g.slotType[client][slot];
        // A type beyond the icon table gets -1 instead of an index outside it. Type 0 draws no
        // icon, only the empty box and its count.
        const int icon = type < kIconTextures ? v.view.iconTextures[type] : -1;
        if (type != 0)
            UiTexturedRect(UiTexture(icon), x + 2 * p.u, y0 + 2 * p.u, size - 4 * p.u, size - 4 * p.u,
                           kWhite);
        UiFrame(x, y0, size, size, active ? kHighlight : AColorVexo(0.4f, 0.5f, 0.7f, 1.0f));
        Str count;
        count.printf("%d", v.g.slotCount[client][slot]);
        UiText(v.font, count, x + 3 * p.u, y0 - v.CharH() - 2 * p.u, v.scale, active ? kHighlight : kWhite);
    }
}

void DrawPanel(const View& v)
{
    const PanelRect p = PanelPlace(v);
    // In a demo the panel is the followed ship's.
    const int own = v.ship->iClient;
    // The result indexes the per-client arrays below, so the followed ship's number is used only
    // when it lies within range; otherwise the local client is shown.
    const int client = v.g.demoMode && own >= 0 && own < kGameClients ? own : HudLocalClient(v.g);
    UiRect(p.x, p.y, p.w, p.h, AColorVexo(0.0f, 0.0f, 0.0f, 0.3f));
    UiTexturedRect(UiTexture(v.view.panelTexture), p.x, p.y, p.w, p.h, kWhite);

    // Must come before the texts and bars below, which divide by the peaks: after a change of ship
    // they would still hold the previous ship's values.
    NoteBarPeaks(v.hud, *v.ship);
    Str text;
    const float left = p.x + 16.0f * p.u, barW = 160.0f * p.u, barH = std::max(3.0f, 8.0f * p.u);
    text.printf("Health %d/%d", v.ship->health, v.hud.peakHealth);
    UiText(v.font, text, left, p.y + 92.0f * p.u, v.scale, kWhite);
    DrawBar(left, p.y + 78.0f * p.u, barW, barH, v.ship->health, v.hud.peakHealth,
            AColorVexo(0.2f, 0.9f, 0.3f, 0.9f));
    text.printf("Missiles %d/%d", v.ship->nAmmo, v.hud.peakAmmo);
    UiText(v.font, text, left, p.y + 44.0f * p.u, v.scale, kWhite);
    DrawBar(left, p.y + 30.0f * p.u, barW, barH, v.ship->nAmmo, v.hud.peakAmmo,
            AColorVexo(0.3f, 0.6f, 1.0f, 0.9f));

    DrawSlots(v, p, client);
    text.printf("Kills : %d", v.g.kills[client]);
    UiText(v.font, text, p.x + 200.0f * p.u, p.y + 100.0f * p.u, v.scale, kWhite);

    const int active = v.g.activeSlot[client];
    // The note stays for two seconds after the slot flash was set; a time of 0 means there was
    // none. A slot without a name shows nothing.
    if (v.g.slotFlashTime != 0 && SecondsSince(v.g.slotFlashTime, v.now) < 2.0f && active < 4) {
        const Str name = HudSafeText(v.g.slotName[client][active], kSlotNameSize);
        if (!name.IsEmpty()) {
            text.printf("%s in active slot", name.data());
            TextCentred(v, text, v.layout.slotNote.y, kHighlight);
        }
    }
}

void DrawWarning(const View& v)
{
    const int8_t flag = v.ship->targetFlag;
    if (flag & TARGETF_INCOMING) {
        // True only on the first frame of a warning. Since incomingShown lasts until a second
        // after the flag goes out, a flag that flickers does not start the voice again.
        const bool fresh = !v.hud.incomingShown;
        v.hud.lastIncoming = v.now ? v.now : 1;
        v.hud.incomingShown = true;
        if (fresh && v.g.isServer && v.view.incomingVoice)
            v.view.incomingVoice->command = VOICE_CMD_PLAY;
    } else if (v.hud.incomingShown && SecondsSince(v.hud.lastIncoming, v.now) >= 1.0f) {
        v.hud.incomingShown = false;
    }
    const AColorVexo colour = GameObject::TeamColor(HudWarningTeam(flag));
    const float cx = v.width * 0.5f, cy = v.height * 0.5f;
    if (flag != 0) {
        for (int i = 0; i < 4; ++i)
            UiPointer(cx, cy, 44.0f * v.scale, v.hud.markerAngle + 90.0f * i, 9.0f * v.scale, colour);
        // The brackets turn against the pointers because they use the same angle with the opposite
        // sign.
        if (flag & (TARGETF_LOCKED | TARGETF_AIMED))
            UiBrackets(cx, cy, 60.0f * v.scale, -v.hud.markerAngle, colour);
    }
    // While the flag is set lastIncoming equals now, so the age is 0 and the bar is steady. After
    // that it blinks four times a second until incomingShown ends: at 0.1 s the fraction is 0.4
    // and it shows, at 0.2 s it is 0.8 and it is hidden.
    if (v.hud.incomingShown && std::fmod(SecondsSince(v.hud.lastIncoming, v.now) * 4.0f, 1.0f) < 0.6f) {
        const HudRect& bar = v.layout.warning;
        UiRect(bar.x, bar.y, bar.w, bar.h, colour);
        for (int i = 0; i < 4; ++i)
            UiPointer(cx, cy, 80.0f * v.scale, 45.0f + 90.0f * i, 12.0f * v.scale, colour);
    }
}

void DrawRadarFrame(const Hud::Memory& hud, float cx, float cy, float half)
{
    RenderSystem* rs = RenderSystem::instance;
    UiRect(cx - half, cy - half, 2 * half, 2 * half, AColorVexo(0.0f, 0.02f, 0.08f, 0.55f));
    const AColorVexo grid(0.3f, 0.5f, 0.8f, 0.8f);
    // The batch exists only if PreRender could build it. Otherwise the frame and cross are drawn
    // as separate lines below, without the small ticks.
    if (hud.radarBatch != 0 && !rs->RendBatchIsEmpty(hud.radarBatch)) {
        // The texturing state is saved before it is switched off, as plain lines need no texture,
        // and is restored by PopStates; the transform is pushed and popped in the same way, so
        // later drawing is not shifted or scaled.
        rs->PushState(RS_TEXTURING0);
        rs->SetStateBool(RS_TEXTURING0, false);
        rs->Color(grid);
        rs->PushXForm(nullptr);
        rs->Translate(Point3Vexo(cx, cy, 0.0f));
        // The batch is in unit size from -1 to 1, so scaling by half after the move to the centre
        // makes it cover exactly the backing square.
        rs->ScaleUniform(half);
        rs->ExecuteRendBatch(hud.radarBatch);
        rs->PopXForm();
        rs->PopStates(1);
        return;
    }
    UiFrame(cx - half, cy - half, 2 * half, 2 * half, grid);
    UiLine(cx - half, cy, cx + half, cy, grid);
    UiLine(cx, cy - half, cx, cy + half, grid);
}

// One blip: its alliance's colour, its shape by kind (a filled square for a
// ship, a cross for a missile, a hollow square for an objective).
void DrawBlip(const View& v, const GameObject& obj, float px, float py)
{
    AColorVexo colour;
    obj.GetTeamColor(colour);
    const float d = std::max(1.5f, 2.5f * v.scale);
    if (obj.nNetClass == NetClass_Missile) {
        UiLine(px - d, py - d, px + d, py + d, colour);
        UiLine(px - d, py + d, px + d, py - d, colour);
    } else if (obj.nNetClass == NetClass_Player) {
        UiRect(px - d, py - d, 2 * d, 2 * d, colour);
    } else {
        UiFrame(px - d - v.scale, py - d - v.scale, 2 * (d + v.scale), 2 * (d + v.scale), colour);
    }
    // The current target is framed in white at twice the blip's half size, so it stands out
    // whatever its team's colour is.
    if (&obj == v.target)
        UiFrame(px - 2 * d, py - 2 * d, 4 * d, 4 * d, kWhite);
}

void DrawRadar(const View& v)
{
    World* world = v.g.world;
    GameObject* ship = world ? world->GetPlayer1() : nullptr;
    if (!ship || !ship->GetXForm())
        return;
    const HudRect& r = v.layout.radar;
    // Pixels per world unit: an offset of kRadarRange reaches from the centre to the radar's edge.
    const float half = r.w * 0.5f, units = half / kRadarRange;
    const float cx = r.x + half, cy = r.y + half;
    DrawRadarFrame(v.hud, cx, cy, half);
    const XForm* x = ship->GetXForm();
    // Offsets are expressed along the ship's own axes, so the radar turns with the ship and what
    // lies ahead stays ahead on it.
    const Point3Vexo right = x->GetRightDir(), front = x->GetFrontDir(), up = x->GetUpDir();
    const Point3Vexo centre = ship->GetCenter();
    for (int i = 0; i < world->NumObjs(); ++i) {
        const GameObject* obj = world->GetObj(i);
        if (!obj || !HudRadarShows(*obj, *ship))
            continue;
        const Point3Vexo p = HudRadarPoint(obj->GetCenter() - centre, right, front, up);
        AColorVexo colour;
        obj->GetTeamColor(colour);
        const float px = cx + p.x * units, py = cy + p.y * units;
        // The stem shows the height part, shortened to 0.3 so that it does not hide the position:
        // with 0.1 pixels per unit a p.z of 200 gives a stem of 6 pixels upwards, and a negative
        // one goes down.
        UiLine(px, py, px, py + p.z * units * 0.3f, Dim(colour, 0.7f));
        DrawBlip(v, *obj, px, py);
    }
}

// A dark backing with a thin frame behind a block of the HUD.
void Backing(const HudRect& r)
{
    UiRect(r.x, r.y, r.w, r.h, AColorVexo(0.0f, 0.02f, 0.08f, 0.6f));
    UiFrame(r.x, r.y, r.w, r.h, AColorVexo(0.25f, 0.4f, 0.65f, 0.8f));
}

void DrawTargetInfo(const View& v)
{
    World* world = v.g.world;
    // The choice is stored in the game and fed back in the next frame, so it can depend on the
    // target shown before. That remembered object may have left the world since, hence the lookup
    // by Live before anything is read from it.
    v.g.target =
        HudChooseTarget(v.target, v.g.target, v.hud.targetNoted, v.now, TimeSystem::TicksPerSecond());
    const GameObject* target = Live(world, v.g.target);
    if (!target)
        return;
    const HudTargetLines lines = HudBuildTargetLines(v.g, *target, EyePoint(v));
    AColorVexo colour;
    target->GetTeamColor(colour);
    const Str* ordered[kHudTargetLines] = {&lines.name, &lines.kind,   &lines.state,
                                           &lines.dist, &lines.health, &lines.comment};
    const HudRect& r = v.layout.targetInfo;
    Backing(r);
    const float right = r.x + r.w - 4.0f * v.scale;
    // This is the top row, set in from the upper edge of the box; the loop then steps down one
    // line at a time, the name first and in the target's team colour.
    float y = r.y + r.h - 4.0f * v.scale - v.Line() + 2.0f * v.scale;
    for (int i = 0; i < kHudTargetLines; ++i, y -= v.Line())
        TextRight(v, UiFitText(v.font, *ordered[i], v.scale, r.w - 8.0f * v.scale), right, y,
                  i == 0 ? colour : kWhite);
}

void DrawTeamScores(const View& v)
{
    // A mission alone has no alliances to race: its progress is the
    // objective line.
    if (v.g.gameType == GAMETYPE_SINGLE)
        return;
    const HudRect& r = v.layout.scores;
    Backing(r);
    int order[kTeams];
    HudTeamsByScore(v.g.teamScore, order);
    const float cell = (r.w - 8.0f * v.scale) / kTeams;
    float x = r.x + 4.0f * v.scale;
    const float y = r.y + r.h - 4.0f * v.scale - v.Line() + 2.0f * v.scale;
    for (int team : order) {
        Str score;
        score.printf("%5d", v.g.teamScore[team]);
        UiText(v.font, score, x, y, v.scale, GameObject::TeamColor(team));
        x += cell;
    }
    Str max;
    max.printf("to win: %d", v.g.maxScore);
    TextRight(v, max, r.x + r.w - 4.0f * v.scale, y - v.Line(), kGrey);
}

// The mode's objective or the mission's progress, one line under the scores.
void DrawObjectiveLine(const View& v)
{
    // Returning before the backing is drawn keeps an empty box off the screen when there is
    // nothing to say.
    if (v.g.objectiveLine.empty())
        return;
    const HudRect& r = v.layout.objective;
    Backing(r);
    const Str line =
        UiFitText(v.font, HudSafeText(v.g.objectiveLine.c_str(), 200), v.scale, r.w - 8.0f * v.scale);
    TextRight(v, line, r.x + r.w - 4.0f * v.scale, r.y + 4.0f * v.scale, kHighlight);
}

// The demo clock under the objective while a demo plays.
void DrawDemoClock(const View& v)
{
    const Str line = DemoHudText(v.g);
    if (line.IsEmpty())
        return;
    const HudRect& r = v.layout.demoClock;
    Backing(r);
    TextRight(v, UiFitText(v.font, line, v.scale, r.w - 8.0f * v.scale), r.x + r.w - 4.0f * v.scale,
              r.y + 4.0f * v.scale, kWhite);
}

void DrawBanners(const View& v)
{
    const GameObject* followed = v.g.world ? v.g.world->GetPlayer1() : nullptr;
    const HudRect& area = v.layout.banners;
    float y = area.y + area.h - v.Line() - 4.0f * v.scale;
    int shown = 0;
    for (const Str& banner : HudBanners(v.g, followed, v.view.movieRecording)) {
        // Stops once kHudBanners have been drawn, so further entries of the list are dropped from
        // its end.
        if (shown++ == kHudBanners)
            break;
        // The text is fitted 12 units narrower than the area because the dark box adds 6 on either
        // side. The box uses the fitted width and the screen's middle, just as TextCentred does,
        // so the two line up.
        const Str fitted = UiFitText(v.font, banner, v.scale, area.w - 12.0f * v.scale);
        const float w = UiTextWidth(v.font, fitted, v.scale);
        UiRect((v.width - w) * 0.5f - 6 * v.scale, y - 4 * v.scale, w + 12 * v.scale, v.CharH() + 8 * v.scale,
               AColorVexo(0.0f, 0.0f, 0.0f, 0.55f));
        TextCentred(v, fitted, y, kHighlight);
        y -= v.Line() + 10.0f * v.scale;
    }
}

void DrawMessageLines(const View& v)
{
    const HudRect& r = v.layout.messages;
    for (int i = 0; i < v.g.messageLineCount && i < kMessageLines; ++i) {
        const Str line =
            UiFitText(v.font, HudSafeText(v.g.messageLines[i].data(), 200), v.scale, r.w - 4.0f * v.scale);
        UiText(v.font, line, 0.0f, r.y + r.h - v.Line() * (i + 1), v.scale, kWhite);
    }
}

void DrawScoreTable(const View& v)
{
    std::vector<HudScoreEntry> entries = HudCollectScoreEntries(v.g);
    // Sorting comes before the table is built, so that the rows, their teams and the highlighted
    // index are all made from the same order.
    HudSortScoreEntries(entries);
    const HudScoreTable table = HudBuildScoreTable(v.g, entries);
    float widest = 0.0f;
    for (const Str& line : table.lines)
        widest = std::max(widest, UiTextWidth(v.font, line, v.scale));
    const float lineH = v.Line() + 2.0f * v.scale;
    const float boxH = lineH * static_cast<float>(table.lines.size()) + 16.0f * v.scale;
    const float boxW = std::min(v.width, widest + 32.0f * v.scale);
    const float x = std::floor((v.width - boxW) * 0.5f);
    // Centres the box but keeps its top on the screen. With height 480 and a box of 600 the
    // centred top would be 540; it becomes 480, so the heading and the first rows stay visible and
    // the bottom is cut off.
    const float top = std::floor(std::min(v.height, (v.height + boxH) * 0.5f));
    UiRect(x, top - boxH, boxW, boxH, AColorVexo(0.0f, 0.02f, 0.1f, 0.75f));
    UiFrame(x, top - boxH, boxW, boxH, AColorVexo(0.4f, 0.6f, 1.0f, 1.0f));
    float y = top - 8.0f * v.scale - lineH;
    for (int i = 0; i < static_cast<int>(table.lines.size()); ++i, y -= lineH) {
        const bool local = i == table.highlighted;
        if (local)
            UiRect(x + 4 * v.scale, y - 3 * v.scale, boxW - 8 * v.scale, lineH,
                   AColorVexo(0.9f, 0.8f, 0.2f, 0.35f));
        AColorVexo colour = kWhite;
        const size_t row = static_cast<size_t>(i);
        // The team list may be shorter than the lines; a row beyond it, or one with a negative
        // team, keeps the plain white.
        const int team = row < table.teams.size() ? table.teams[row] : -1;
        if (i == 0)
            colour = AColorVexo(0.6f, 0.8f, 1.0f, 1.0f);
        else if (local)
            colour = kHighlight;
        else if (team >= 0) {
            // The alliance's colour, lightened to read on the dark box.
            const AColorVexo c = GameObject::TeamColor(team);
            // Lifts each channel from the range 0 to 1 into 0.35 to 1: pure blue (0, 0, 1) becomes
            // (0.35, 0.35, 1).
            colour = AColorVexo(0.35f + 0.65f * c.r, 0.35f + 0.65f * c.g, 0.35f + 0.65f * c.b, 1.0f);
        }
        Text(v, table.lines[static_cast<size_t>(i)], x + 16.0f * v.scale, y, colour);
    }
}

void DrawConsole(const View& v)
{
    GameConsole* console = v.view.console;
    // The backing reaches 4 pixels beyond the console on each side, hence 4 off the origin and 8
    // on the size. The caller has already checked that a console exists.
    UiRect(static_cast<float>(console->GetX() - 4), static_cast<float>(console->GetY() - 4),
           static_cast<float>(console->GetXSize() + 8), static_cast<float>(console->GetYSize() + 8),
           AColorVexo(0.0f, 0.0f, 0.1f, 0.6f));
    RenderSystem::instance->Color(AColorVexo(0.8f, 1.0f, 0.8f, 1.0f));
    console->Draw();
}

// The network's byte counters, turned into bytes per second once a second.
void SampleTraffic(Hud::Memory& hud, uint32_t now)
{
    // Between samples the previous rates stay in memory, so the status line shows steady figures
    // instead of changing in each frame.
    if (!netSys || SecondsSince(hud.trafficTime, now) < 1.0f)
        return;
    unsigned sent = 0, received = 0;
    netSys->GetTraffic(sent, received);
    // A total below the last one means that the counter has started again, so what it holds now is
    // taken as the whole amount: after 5000 a reading of 1200 gives 1200, where the unsigned
    // difference would wrap to a huge number.
    hud.sentPerSecond = sent >= hud.lastSent ? sent - hud.lastSent : sent;
    hud.receivedPerSecond = received >= hud.lastReceived ? received - hud.lastReceived : received;
    hud.lastSent = sent;
    hud.lastReceived = received;
    hud.trafficTime = now;
}

void DrawStatusLine(const View& v)
{
    const Str line = HudStatusLine(
        v.camera->GetStats(), v.g.world ? v.g.world->NumObjs() : 0, v.g.world ? v.g.world->collisionTicks : 0,
        v.g.world ? v.g.world->scriptTicks : 0, v.hud.sentPerSecond, v.hud.receivedPerSecond);
    const HudRect& r = v.layout.status;
    const Str fitted = UiFitText(v.font, line, v.scale, r.w - 8.0f * v.scale);
    // The backing is only as wide as the fitted text plus its margins, and never wider than the
    // place given by the layout.
    UiRect(r.x, r.y, std::min(r.w, UiTextWidth(v.font, fitted, v.scale) + 8 * v.scale), r.h,
           AColorVexo(0.0f, 0.0f, 0.0f, 0.5f));
    UiText(v.font, fitted, r.x + 4.0f * v.scale, r.y + 2.0f * v.scale, v.scale,
           AColorVexo(1.0f, 1.0f, 0.6f, 1.0f));
}

// Keeps the largest tick counts seen; nothing is lowered here. Hud::Draw calls it before its early
// return, so the camera and the world are tested separately.
void RaiseMaxima(Game& g, const CameraVexo* camera)
{
    if (camera)
        g.maxFrameTicks = std::max(g.maxFrameTicks, camera->GetStats().frameTime);
    if (g.world) {
        g.maxCollisionTicks = std::max(g.maxCollisionTicks, g.world->collisionTicks);
        g.maxScriptTicks = std::max(g.maxScriptTicks, g.world->scriptTicks);
    }
}

} // namespace

void Hud::PreRender()
{
    RenderSystem* rs = RenderSystem::instance;
    // A batch number other than 0 means the batch is already built, so repeated calls cost
    // nothing. DrawRadarFrame manages without it when batches are not in use.
    if (!rs || !rs->UseRendBatches() || memory.radarBatch != 0)
        return;
    // The radar's frame and cross in unit size, scaled where it is drawn.
    if (!rs->CreateRendBatch(memory.radarBatch))
        return;
    rs->StartRendBatch(memory.radarBatch);
    // Two entries make one line: four for the frame, two for the cross, then short ticks halfway
    // along the left, right and upper arms.
    const float lines[][2] = {{-1, -1},      {1, -1},        {1, -1},         {1, 1},         {1, 1},
                              {-1, 1},       {-1, 1},        {-1, -1},        {-1, 0},        {1, 0},
                              {0, -1},       {0, 1},         {-0.5f, -0.05f}, {-0.5f, 0.05f}, {0.5f, -0.05f},
                              {0.5f, 0.05f}, {-0.05f, 0.5f}, {0.05f, 0.5f}};
    rs->BeginDraw(PRIM_LINES);
    for (const auto& p : lines)
        rs->Vertex2(p);
    rs->EndDraw();
    rs->EndRendBatch();
}

// A target picked by the player goes before the world's selection, but only while it is still in
// the world and has health left.
GameObject* Hud::CurrentTarget(World* world)
{
    GameObject* chosen = Live(world, memory.chosen);
    if (chosen && chosen->health > 0)
        return chosen;
    // Forgetting the pick makes the HUD follow the selection again until the player picks anew,
    // and leaves no old pointer behind.
    memory.chosen = nullptr;
    return world ? world->selection : nullptr;
}

void Hud::PickTarget(World* world, HudTargetPick how)
{
    GameObject* ship = world ? world->GetPlayer1() : nullptr;
    if (!ship)
        return;
    if (how == HudTargetPick::Ahead) {
        // Copies the current selection, so the pick stays on that object when the selection moves
        // on. With nothing selected this clears the pick.
        memory.chosen = world->selection;
        return;
    }
    std::vector<GameObject*> hostiles;
    for (int i = 0; i < world->NumObjs(); ++i) {
        GameObject* obj = world->GetObj(i);
        if (obj && obj != ship && IsLiveShip(obj) && Hostile(*ship, *obj))
            hostiles.push_back(obj);
    }
    // The old pick goes through Live first, so HudNextTarget receives either an object of this
    // world or null, never an outdated pointer. Any request other than Next passes false.
    memory.chosen = HudNextTarget(hostiles, *ship, Live(world, memory.chosen), how == HudTargetPick::Next);
}

// The message line, the maxima, the marker angle and the traffic figures are updated first, even
// when there is no camera or renderer to draw with. The drawing then follows in a 2D scope, from
// the marks in the scene up to the status line.
void Hud::Draw(GameView& view)
{
    Game& game = view.game;
    OrbitCamera* camera = view.camera;
    game.UpdateMessageLine();
    RaiseMaxima(game, camera);
    view.switches.externalView = camera && camera->GetDist() != 0.0f;

    const uint32_t now = TimeSystem::LastTicks();
    // On the first frame lastFrame is 0 and no time is counted, which avoids a jump. The old frame
    // time has to be used here before it is overwritten on the next line.
    memory.markerAngle = HudAdvanceMarkerAngle(memory.markerAngle,
                                               memory.lastFrame ? SecondsSince(memory.lastFrame, now) : 0.0f);
    memory.lastFrame = now;
    SampleTraffic(memory, now);

    RenderSystem* rs = RenderSystem::instance;
    if (!camera || !rs)
        return;
    {
        Scope2D screen(camera);
        // At least one pixel in each direction, so that the scale, the layout and the divisions by
        // sizes work with a viewport of zero size.
        const int width = std::max(1, camera->GetViewportWidth());
        const int height = std::max(1, camera->GetViewportHeight());
        World* world = game.world;
        GameObject* ship = world ? world->GetPlayer1() : nullptr;
        // The values are matched to View's fields by position, so the two lists must be kept in
        // the same order. The target is settled once here, so the marks, the radar and the
        // information panel agree within a frame.
        const View v{game,
                     view,
                     memory,
                     camera,
                     view.font,
                     static_cast<float>(width),
                     static_cast<float>(height),
                     static_cast<float>(UiScale(width, height)),
                     now,
                     ship,
                     ship && world->GetPlayerState() == 2,
                     HudComputeLayout(width, height),
                     CurrentTarget(world)};

        // A client holds no mode rules of its own: the line is made from
        // what it sees, as on the server.
        if (world)
            UpdateModeObjective(game, *world, HudLocalClient(game));
        // The marks come first so that the panels and text drawn afterwards lie over them.
        DrawFarMarkers(v);
        DrawTargetMark(v);
        if (v.followed) {
            DrawLeadMarker(v);
            DrawCrosshair(v);
            DrawHitFlash(v);
            if (view.drawHUD)
                DrawPanel(v);
        }
        if (ship)
            DrawWarning(v);
        // The radar, messages, demo clock and banners do not depend on drawHUD; that switch covers
        // the panel, the target information, the scores and the objective.
        DrawRadar(v);
        if (view.drawHUD) {
            DrawTargetInfo(v);
            DrawTeamScores(v);
            DrawObjectiveLine(v);
        }
        DrawMessageLines(v);
        DrawDemoClock(v);
        DrawBanners(v);
        // The win screen is tried in each frame and takes the place of the score table when it
        // draws, even if the table was asked for.
        if (!DrawWinScreen(view, v.width, v.height, v.scale) && game.showScore)
            DrawScoreTable(v);
        if (view.consoleVisible && view.console)
            DrawConsole(v);
        if (view.showStatus)
            DrawStatusLine(v);
    }
    // Called after the block above has closed the 2D scope, when the whole HUD has been drawn. It
    // gets the viewport's own size, without the minimum of 1 used for the layout.
    view.screenShotAt.FrameDone(camera->GetViewportWidth(), camera->GetViewportHeight());
}
