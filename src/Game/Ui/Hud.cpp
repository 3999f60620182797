#include "Game/Ui/GameView.h"
#include "Game/Ui/Hud.h"
#include "Game/Console/GameConsole.h"
#include "Game/Demo/DemoSession.h"
#include "Game/Net/Network.h"
#include "Game/World/GameObject.h"
#include "Game/Ui/HudText.h"
#include "Game/Ui/WinScreen.h"
#include "Game/World/World.h"
#include "Ui/UiDraw.h"
#include <Sound/SoundSystem.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/RendSys.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <cmath>

// The head-up display over a running game: marks on the selection, the
// crosshair, the hit flash, the panel with health, ammunition and slots, the
// warning of being aimed at, the radar, the target information, the team
// scores, banners, the message line, the score table, the console and the
// status line.

namespace {

const AColorVexo kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const AColorVexo kGrey(0.7f, 0.7f, 0.7f, 1.0f);
const AColorVexo kMissileColour(1.0f, 0.85f, 0.5f, 1.0f);
const AColorVexo kHighlight(1.0f, 1.0f, 0.5f, 1.0f);
constexpr int kLineHeight = 16;

float SecondsSince(uint32_t then, uint32_t now)
{
    return static_cast<float>(Game::TicksBetween(then, now)) /
           static_cast<float>(TimeSystem::TicksPerSecond());
}

// What one frame of the HUD draws on.
struct View {
    Game& g;
    GameView& view;
    Hud::Memory& hud;
    CameraVexo* camera;
    TextureFont* font;
    float width, height, scale;
    uint32_t now;
    GameObject* ship; // the local ship, while it exists
    bool followed;    // the camera follows it
    float Line() const { return kLineHeight * scale; }
    float CharH() const { return 14.0f * scale; }
};

AColorVexo Dim(const AColorVexo& c, float f)
{
    return AColorVexo(c.r * f, c.g * f, c.b * f, c.a);
}

void Text(const View& v, const Str& s, float x, float y, const AColorVexo& c)
{
    UiText(v.font, UiFitText(v.font, s, v.scale, v.width - std::max(0.0f, x)), x, y, v.scale, c);
}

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

// A world point on the screen; false behind the eye.
bool Project(const View& v, const Point3Vexo& p, float& sx, float& sy, float& depth)
{
    const Point3Vexo q = v.camera->TransformToCamera(p);
    const float nearClip = v.camera->GetNear();
    const float right = v.camera->GetFrustumRight(), top = v.camera->GetFrustumTop();
    if (!(q.y > nearClip) || right <= 0.0f || top <= 0.0f)
        return false;
    sx = v.width * 0.5f * (1.0f + q.x * nearClip / q.y / right);
    sy = v.height * 0.5f * (1.0f + q.z * nearClip / q.y / top);
    depth = q.y;
    return std::isfinite(sx) && std::isfinite(sy);
}

void DrawSelectionMark(const View& v)
{
    World* world = v.g.world;
    GameObject* selection = world ? world->selection : nullptr;
    if (!world || !world->GetPlayer1() || !selection)
        return;
    float sx = 0, sy = 0, depth = 1;
    if (!Project(v, selection->GetCenter(), sx, sy, depth))
        return;
    const Box3Vexo& box = selection->bbox;
    const float worldRadius = box.IsEmpty() ? 5.0f : (box.max - box.min).Length() * 0.5f;
    const float top = v.camera->GetFrustumTop();
    float r = worldRadius * v.camera->GetNear() / depth / top * v.height * 0.5f;
    r = std::clamp(std::isfinite(r) ? r : 8.0f, 8.0f * v.scale, std::max(8.0f, v.height * 0.5f));
    AColorVexo colour;
    selection->GetTeamColor(colour);
    const GameObject* ship = world->GetPlayer1();
    const bool locked = (ship->targetFlag & TARGETF_HOLDS_LOCK) && selection->health >= 1;
    if (locked) {
        UiFrame(sx - r, sy - r, 2 * r, 2 * r, colour);
        UiBrackets(sx, sy, r * 1.3f, 45.0f, colour);
        for (int i = 0; i < 4; ++i)
            UiPointer(sx, sy, r * 1.05f, 90.0f * i, 6.0f * v.scale, colour);
    } else if (ship->inLockRange && selection->health != 0) {
        UiBrackets(sx, sy, r, v.hud.markerAngle, colour);
    } else {
        UiBrackets(sx, sy, r, 0.0f, colour);
    }
    const float pickup = v.g.distancePickup;
    if (pickup > 0.0f && selection->DistanceSquared(ship) <= pickup * pickup) {
        UiPointer(sx, sy, r * 1.15f, 45.0f, 7.0f * v.scale, kWhite);
        UiPointer(sx, sy, r * 1.15f, -45.0f, 7.0f * v.scale, kWhite);
    }
}

void DrawCrosshair(const View& v)
{
    AColorVexo colour;
    v.ship->GetTeamColor(colour);
    const float cx = std::floor(v.width * 0.5f), cy = std::floor(v.height * 0.5f);
    const float half = 32.0f * v.scale;
    if (UiTexturedRect(UiTexture(v.view.crosshairTexture), cx - half, cy - half, 2 * half, 2 * half, colour))
        return;
    // Without the picture: four ticks and a centre dot.
    const float gap = 6.0f * v.scale, len = 14.0f * v.scale;
    UiLine(cx - gap - len, cy, cx - gap, cy, colour);
    UiLine(cx + gap, cy, cx + gap + len, cy, colour);
    UiLine(cx, cy - gap - len, cx, cy - gap, colour);
    UiLine(cx, cy + gap, cx, cy + gap + len, colour);
    UiRect(cx - v.scale, cy - v.scale, 2 * v.scale, 2 * v.scale, colour);
}

void DrawHitFlash(const View& v)
{
    if (v.g.hitFlashTime == 0)
        return;
    const float t = SecondsSince(v.g.hitFlashTime, v.now);
    if (t >= 0.5f)
        return;
    UiRect(0, 0, v.width, v.height, AColorVexo(1.0f, 0.0f, 0.0f, 0.35f * std::sin(6.28f * t)));
}

// Bars fill against the largest value seen on the ship (at least 100).
void NoteBarPeaks(Hud::Memory& hud, const GameObject& ship)
{
    if (hud.barsShip != &ship) {
        hud.barsShip = &ship;
        hud.peakHealth = hud.peakAmmo = 100;
    }
    hud.peakHealth = std::max<int>(hud.peakHealth, ship.health);
    hud.peakAmmo = std::max<int>(hud.peakAmmo, ship.nAmmo);
}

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

PanelRect PanelPlace(const View& v)
{
    const float w = std::max(1.0f, std::min(512.0f * v.scale, v.width - 8.0f));
    const float h = w * 0.25f;
    return {std::floor((v.width - w) * 0.5f), 4.0f, w, h, w / 512.0f};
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
    const int client = HudLocalClient(v.g);
    UiRect(p.x, p.y, p.w, p.h, AColorVexo(0.0f, 0.0f, 0.0f, 0.3f));
    UiTexturedRect(UiTexture(v.view.panelTexture), p.x, p.y, p.w, p.h, kWhite);

    NoteBarPeaks(v.hud, *v.ship);
    Str text;
    const float left = p.x + 16.0f * p.u, barW = 160.0f * p.u, barH = std::max(3.0f, 8.0f * p.u);
    text.printf("Health %d", v.ship->health);
    UiText(v.font, text, left, p.y + 92.0f * p.u, v.scale, kWhite);
    DrawBar(left, p.y + 78.0f * p.u, barW, barH, v.ship->health, v.hud.peakHealth,
            AColorVexo(0.2f, 0.9f, 0.3f, 0.9f));
    text.printf("Ammo %d", v.ship->nAmmo);
    UiText(v.font, text, left, p.y + 44.0f * p.u, v.scale, kWhite);
    DrawBar(left, p.y + 30.0f * p.u, barW, barH, v.ship->nAmmo, v.hud.peakAmmo,
            AColorVexo(0.3f, 0.6f, 1.0f, 0.9f));

    DrawSlots(v, p, client);
    text.printf("Kills : %d", v.g.kills[client]);
    UiText(v.font, text, p.x + 200.0f * p.u, p.y + 100.0f * p.u, v.scale, kWhite);

    const int active = v.g.activeSlot[client];
    if (v.g.slotFlashTime != 0 && SecondsSince(v.g.slotFlashTime, v.now) < 2.0f && active < 4) {
        const Str name = HudSafeText(v.g.slotName[client][active], kSlotNameSize);
        if (!name.IsEmpty()) {
            text.printf("%s in active slot", name.data());
            TextCentred(v, text, p.y + p.h + 8.0f * v.scale, kHighlight);
        }
    }
}

void DrawWarning(const View& v)
{
    const int8_t flag = v.ship->targetFlag;
    if (flag & TARGETF_INCOMING) {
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
        if (flag & (TARGETF_LOCKED | TARGETF_AIMED))
            UiBrackets(cx, cy, 60.0f * v.scale, -v.hud.markerAngle, colour);
    }
    if (v.hud.incomingShown && std::fmod(SecondsSince(v.hud.lastIncoming, v.now) * 4.0f, 1.0f) < 0.6f) {
        const float w = std::min(v.width * 0.5f, 240.0f * v.scale);
        UiRect(cx - w * 0.5f, v.height * 0.75f, w, 6.0f * v.scale, colour);
        for (int i = 0; i < 4; ++i)
            UiPointer(cx, cy, 80.0f * v.scale, 45.0f + 90.0f * i, 12.0f * v.scale, colour);
    }
}

void DrawRadarFrame(const Hud::Memory& hud, float cx, float cy, float half)
{
    RenderSystem* rs = RenderSystem::instance;
    UiRect(cx - half, cy - half, 2 * half, 2 * half, AColorVexo(0.0f, 0.02f, 0.08f, 0.55f));
    const AColorVexo grid(0.3f, 0.5f, 0.8f, 0.8f);
    if (hud.radarBatch != 0 && !rs->RendBatchIsEmpty(hud.radarBatch)) {
        rs->PushState(RS_TEXTURING0);
        rs->SetStateBool(RS_TEXTURING0, false);
        rs->Color(grid);
        rs->PushXForm(nullptr);
        rs->Translate(Point3Vexo(cx, cy, 0.0f));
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

void DrawRadar(const View& v)
{
    World* world = v.g.world;
    GameObject* ship = world ? world->GetPlayer1() : nullptr;
    if (!ship || !ship->GetXForm())
        return;
    const float half = kRadarRange * v.scale;
    const float cx = v.width - half - 8.0f * v.scale, cy = half + 8.0f * v.scale;
    DrawRadarFrame(v.hud, cx, cy, half);
    const XForm* x = ship->GetXForm();
    const Point3Vexo right = x->GetRightDir(), front = x->GetFrontDir(), up = x->GetUpDir();
    const Point3Vexo centre = ship->GetCenter();
    const float dot = std::max(1.0f, 1.5f * v.scale);
    for (int i = std::max(0, world->GetWorldObjects()); i < world->NumObjs(); ++i) {
        const GameObject* obj = world->GetObj(i);
        if (!obj || !HudRadarShows(*obj, *ship))
            continue;
        const Point3Vexo p = HudRadarPoint(obj->GetCenter() - centre, right, front, up);
        AColorVexo colour;
        if (obj->nNetClass == NetClass_Missile) {
            colour = kMissileColour;
        } else {
            obj->GetTeamColor(colour);
            if (obj->nNetClass == NetClass_Container || obj->nNetClass == NetClass_Repair)
                colour = Dim(colour, 0.55f);
        }
        const float px = cx + p.x * v.scale, py = cy + p.y * v.scale;
        UiLine(px, py, px, py + p.z * v.scale * 0.3f, colour);
        UiRect(px - dot, py - dot, 2 * dot, 2 * dot, colour);
    }
}

void DrawTargetInfo(const View& v)
{
    World* world = v.g.world;
    v.g.target = HudChooseTarget(world ? world->selection : nullptr, v.g.target, v.hud.targetNoted, v.now,
                                 TimeSystem::TicksPerSecond());
    const GameObject* target = v.g.target;
    if (!target)
        return;
    Point3Vexo from = v.ship ? v.ship->GetCenter() : Point3Vexo();
    if (!v.ship && v.camera->GetXForm())
        from = v.camera->GetXForm()->GetWorldOrigin();
    const HudTargetLines lines = HudBuildTargetLines(v.g, *target, from);
    AColorVexo colour;
    target->GetTeamColor(colour);
    const Str* ordered[6] = {&lines.name, &lines.kind,   &lines.state,
                             &lines.dist, &lines.health, &lines.comment};
    const float right = v.width - 8.0f * v.scale;
    float y = v.height - 3.0f * v.Line() - 8.0f * v.scale;
    for (int i = 0; i < 6; ++i, y -= v.Line())
        TextRight(v, *ordered[i], right, y, i == 0 ? colour : kWhite);
}

void DrawTeamScores(const View& v)
{
    int order[kTeams];
    HudTeamsByScore(v.g.teamScore, order);
    const float cell = 7.0f * v.scale * 6.0f;
    float x = v.width - 8.0f * v.scale - cell * kTeams;
    const float y = v.height - v.Line() - 4.0f * v.scale;
    for (int team : order) {
        Str score;
        score.printf("%5d", v.g.teamScore[team]);
        UiText(v.font, score, x, y, v.scale, GameObject::TeamColor(team));
        x += cell;
    }
    Str max;
    max.printf("%d", v.g.maxScore);
    TextRight(v, max, v.width - 8.0f * v.scale, y - v.Line(), kGrey);
}

// The demo clock under the team scores while a demo plays.
void DrawDemoClock(const View& v)
{
    const Str line = DemoHudText(v.g);
    if (!line.IsEmpty())
        TextRight(v, line, v.width - 8.0f * v.scale, v.height - 3.0f * v.Line() - 8.0f * v.scale, kWhite);
}

// The objective line (the mission's progress, the mode's objective) under
// the team scores, on the row of the winning score and left of it (the
// target's details start on the row below).
void DrawObjectiveLine(const View& v)
{
    if (v.g.objectiveLine.empty())
        return;
    Str max;
    max.printf("%d", v.g.maxScore);
    const float right = v.width - 8.0f * v.scale - UiTextWidth(v.font, max, v.scale) - 24.0f * v.scale;
    const Str line = HudSafeText(v.g.objectiveLine.c_str(), 120);
    TextRight(v, line, right, v.height - 2.0f * v.Line() - 4.0f * v.scale, kHighlight);
}

void DrawBanners(const View& v)
{
    const GameObject* followed = v.g.world ? v.g.world->GetPlayer1() : nullptr;
    float y = std::floor(v.height * 0.68f);
    for (const Str& banner : HudBanners(v.g, followed, v.view.movieRecording)) {
        const float w = UiTextWidth(v.font, banner, v.scale);
        UiRect((v.width - w) * 0.5f - 6 * v.scale, y - 4 * v.scale, w + 12 * v.scale, v.CharH() + 8 * v.scale,
               AColorVexo(0.0f, 0.0f, 0.0f, 0.55f));
        TextCentred(v, banner, y, kHighlight);
        y -= v.Line() + 10.0f * v.scale;
    }
}

void DrawMessageLines(const View& v)
{
    for (int i = 0; i < v.g.messageLineCount && i < kMessageLines; ++i)
        Text(v, HudSafeText(v.g.messageLines[i].data(), 200), 0.0f, v.height - v.Line() * (i + 1), kWhite);
}

void DrawScoreTable(const View& v)
{
    std::vector<HudScoreEntry> entries = HudCollectScoreEntries(v.g);
    HudSortScoreEntries(entries);
    const HudScoreTable table = HudBuildScoreTable(v.g, entries);
    float widest = 0.0f;
    for (const Str& line : table.lines)
        widest = std::max(widest, UiTextWidth(v.font, line, v.scale));
    const float lineH = v.Line() + 2.0f * v.scale;
    const float boxH = lineH * static_cast<float>(table.lines.size()) + 16.0f * v.scale;
    const float boxW = std::min(v.width, widest + 32.0f * v.scale);
    const float x = std::floor((v.width - boxW) * 0.5f);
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
        if (i == 0)
            colour = AColorVexo(0.6f, 0.8f, 1.0f, 1.0f);
        else if (local)
            colour = kHighlight;
        Text(v, table.lines[static_cast<size_t>(i)], x + 16.0f * v.scale, y, colour);
    }
}

void DrawConsole(const View& v)
{
    GameConsole* console = v.view.console;
    UiRect(static_cast<float>(console->GetX() - 4), static_cast<float>(console->GetY() - 4),
           static_cast<float>(console->GetXSize() + 8), static_cast<float>(console->GetYSize() + 8),
           AColorVexo(0.0f, 0.0f, 0.1f, 0.6f));
    RenderSystem::instance->Color(AColorVexo(0.8f, 1.0f, 0.8f, 1.0f));
    console->Draw();
}

// The network's byte counters, turned into bytes per second once a second.
void SampleTraffic(Hud::Memory& hud, uint32_t now)
{
    if (!netSys || SecondsSince(hud.trafficTime, now) < 1.0f)
        return;
    unsigned sent = 0, received = 0;
    netSys->GetTraffic(sent, received);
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
    const float y = std::max(0.0f, v.height - v.Line() * (kMessageLines + 1) - 4.0f * v.scale);
    UiRect(0, y - 3 * v.scale, std::min(v.width, UiTextWidth(v.font, line, v.scale) + 8), v.Line(),
           AColorVexo(0.0f, 0.0f, 0.0f, 0.5f));
    Text(v, line, 4.0f, y, AColorVexo(1.0f, 1.0f, 0.6f, 1.0f));
}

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
    if (!rs || !rs->UseRendBatches() || memory.radarBatch != 0)
        return;
    // The radar's frame and cross in unit size, scaled where it is drawn.
    if (!rs->CreateRendBatch(memory.radarBatch))
        return;
    rs->StartRendBatch(memory.radarBatch);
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

void Hud::Draw(GameView& view)
{
    Game& game = view.game;
    OrbitCamera* camera = view.camera;
    game.UpdateMessageLine();
    RaiseMaxima(game, camera);
    view.switches.externalView = camera && camera->GetDist() != 0.0f;

    const uint32_t now = TimeSystem::LastTicks();
    memory.markerAngle = HudAdvanceMarkerAngle(memory.markerAngle,
                                               memory.lastFrame ? SecondsSince(memory.lastFrame, now) : 0.0f);
    memory.lastFrame = now;
    SampleTraffic(memory, now);

    RenderSystem* rs = RenderSystem::instance;
    if (!camera || !rs)
        return;
    {
        Scope2D screen(camera);
        const int width = std::max(1, camera->GetViewportWidth());
        const int height = std::max(1, camera->GetViewportHeight());
        World* world = game.world;
        GameObject* ship = world ? world->GetPlayer1() : nullptr;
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
                     ship && world->GetPlayerState() == 2};

        DrawSelectionMark(v);
        if (v.followed) {
            DrawCrosshair(v);
            DrawHitFlash(v);
            if (view.drawHUD)
                DrawPanel(v);
        }
        if (ship)
            DrawWarning(v);
        DrawRadar(v);
        if (view.drawHUD) {
            DrawTargetInfo(v);
            DrawTeamScores(v);
        }
        DrawMessageLines(v);
        DrawDemoClock(v);
        DrawObjectiveLine(v);
        DrawBanners(v);
        if (!DrawWinScreen(view, v.width, v.height, v.scale) && game.showScore)
            DrawScoreTable(v);
        if (view.consoleVisible && view.console)
            DrawConsole(v);
        if (view.showStatus)
            DrawStatusLine(v);
    }
    view.screenShotAt.FrameDone(camera->GetViewportWidth(), camera->GetViewportHeight());
}
