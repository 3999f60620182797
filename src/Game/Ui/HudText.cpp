/*
 * Turns game state into the words, lists and rectangles that a HUD shows, without drawing anything
 * itself. Names of players and objects go through HudSafeText before they are formatted. The score
 * table takes three steps: HudCollectScoreEntries gathers the known clients, HudSortScoreEntries
 * orders them, and HudBuildScoreTable prints them in the order given. Nothing is remembered
 * between calls, so what must last, such as the time of the last selection or the marker's angle,
 * is held by the caller and passed in.
 */
#include "Game/Ui/HudText.h"
#include "Game/Match/Game.h"
#include "Game/Net/Network.h"
#include "Game/World/GameObject.h"
#include "Game/Core/GameEnums.h"
#include "Game/World/World.h"
#include "Game/Core/KeyTables.h"
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Vexo/Camera.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Bytes outside 32 to 125 are replaced in HudSafeText, so '~' (126) is already outside.
// MainMenuModel::TypeInto repeats the same two numbers and must change with them.
constexpr int kGlyphFirst = 32;
constexpr int kGlyphLast = 125;
// Matches the %16s name column in HudBuildScoreTable; a longer cut would push the other columns
// out of line.
constexpr int kScoreNameChars = 16;
constexpr int kTargetNameChars = 15;

bool ValidClient(int client)
{
    return client >= 0 && client < kGameClients;
}

bool ValidTeam(int team)
{
    return team >= 0 && team < kTeams;
}

// Network classes held in a client's first four slots.
bool HoldsClass(const Game& g, int client, int netClass)
{
    if (!ValidClient(client))
        return false;
    for (int slot = 0; slot < 4; ++slot)
        if (g.slotType[client][slot] == netClass)
            return true;
    return false;
}

// Does not check the index, so callers must pass 0 to kGameClients - 1. Without a network system
// client 0 is the sole known one.
bool ClientKnown(const Game& g, int client)
{
    if (!netSys)
        return client == 0;
    // A bot is heard by no socket; between its death and its respawn it has no ship either.
    return netSys->clientLastHeard[client] != 0 || g.botSlot[client] ||
           (g.world && g.world->GetPlayerShip(client));
}

} // namespace

Str HudSafeText(const char* text, int maxChars)
{
    Str out;
    if (!text || maxChars <= 0)
        return out;
    std::string bytes;
    for (int i = 0; i < maxChars && text[i] != '\0'; ++i) {
        // Through unsigned char a byte above 127 stays positive, so the range test sees 200 and
        // not -56.
        const int c = static_cast<unsigned char>(text[i]);
        bytes += (c >= kGlyphFirst && c <= kGlyphLast) ? static_cast<char>(c) : '?';
    }
    out = bytes.c_str();
    return out;
}

namespace {

// The pad's controls by the names printed on a game controller.
struct PadControlName {
    int code;
    const char* label;
};
// Searched from the top by ControlLabel, which takes the first match. The triggers appear both as
// a key and as an axis, with the same label for both.
const PadControlName kPadControlNames[] = {
    {KEY_PAD_A, "Pad A"},
    {KEY_PAD_B, "Pad B"},
    {KEY_PAD_X, "Pad X"},
    {KEY_PAD_Y, "Pad Y"},
    {KEY_PAD_BACK, "Pad Back"},
    {KEY_PAD_GUIDE, "Pad Guide"},
    {KEY_PAD_START, "Pad Start"},
    {KEY_PAD_LEFTSTICK, "Left stick press"},
    {KEY_PAD_RIGHTSTICK, "Right stick press"},
    {KEY_PAD_LEFTSHOULDER, "Left shoulder"},
    {KEY_PAD_RIGHTSHOULDER, "Right shoulder"},
    {KEY_PAD_DPAD_UP, "Pad up"},
    {KEY_PAD_DPAD_DOWN, "Pad down"},
    {KEY_PAD_DPAD_LEFT, "Pad left"},
    {KEY_PAD_DPAD_RIGHT, "Pad right"},
    {KEY_PAD_LEFTTRIGGER, "Left trigger"},
    {KEY_PAD_RIGHTTRIGGER, "Right trigger"},
    {PAD_AXIS_LEFTX_MINUS, "Left stick left"},
    {PAD_AXIS_LEFTX_PLUS, "Left stick right"},
    {PAD_AXIS_LEFTY_MINUS, "Left stick up"},
    {PAD_AXIS_LEFTY_PLUS, "Left stick down"},
    {PAD_AXIS_RIGHTX_MINUS, "Right stick left"},
    {PAD_AXIS_RIGHTX_PLUS, "Right stick right"},
    {PAD_AXIS_RIGHTY_MINUS, "Right stick up"},
    {PAD_AXIS_RIGHTY_PLUS, "Right stick down"},
    {PAD_AXIS_LEFTTRIGGER, "Left trigger"},
    {PAD_AXIS_RIGHTTRIGGER, "Right trigger"},
};

} // namespace

// An empty result means "not bound", which ActionControlsText relies on to skip a control. The pad
// table is tried first, then the joystick range, and what is left goes to KeyName.
Str ControlLabel(int key)
{
    Str label;
    if (key <= 0)
        return label;
    for (const PadControlName& pad : kPadControlNames)
        if (pad.code == key)
            return Str(pad.label);
    // The range must be consecutive codes, since the number shown is the distance from KEY_JOY_1
    // plus one: KEY_JOY_1 + 4 reads "Joystick 5".
    if (key >= KEY_JOY_1 && key <= KEY_JOY_16) {
        label.printf("Joystick %d", key - KEY_JOY_1 + 1);
        return label;
    }
    const char* name = KeyName(key);
    if (key == KEY_SPACE)
        name = "Space";
    else if (key == KEY_TAB)
        name = "Tab";
    label = HudSafeText(name, 16);
    // Raises a plain a to z by hand, so "left" becomes "Left" whatever the locale; digits and
    // signs stay as they are.
    if (label.Length() > 0 && label[0] >= 'a' && label[0] <= 'z')
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

// With a pad the action has one code, otherwise up to three: two keys and a mouse button. Unbound
// codes are skipped before the separator is added, so labels "W", "" and "Up" give "W / Up", and
// no label at all gives "-".
Str ActionControlsText(const ActionDesc& d, bool pad)
{
    Str keys;
    const std::vector<int> codes = pad ? std::vector<int>{d.pad} : std::vector<int>{d.key, d.key2, d.mouse};
    for (int key : codes) {
        const Str label = ControlLabel(key);
        if (label.IsEmpty())
            continue;
        if (!keys.IsEmpty())
            keys += " / ";
        keys += label;
    }
    return keys.IsEmpty() ? Str("-") : keys;
}

bool PadShown()
{
    return InputSystem::instance && InputSystem::instance->PadUsedLast();
}

// The result can be used as a client index without a further test: a server, a demo, a missing
// network system and a local id out of range all give 0.
int HudLocalClient(const Game& g)
{
    if (g.isServer || g.demoMode || !netSys)
        return 0;
    return ValidClient(netSys->localClientId) ? netSys->localClientId : 0;
}

const char* HudStateText(int netClass, int state)
{
    switch (netClass) {
    case NetClass_Player:
        return "Live";
    case NetClass_Gravity:
        // Gravity objects have a signed state: -1 reads "Neg", 0 "Off" and 1 "Pos". The default
        // case below merges both signs into "On".
        return state == 0 ? "Off" : (state < 0 ? "Neg" : "Pos");
    case NetClass_Tech:
        return "Alien";
    case NetClass_PowerUP:
        return "OK";
    case NetClass_Static:
        return "Ready";
    default:
        return state == 0 ? "Off" : "On";
    }
}

// Health below 1 reads as INF, so 0 and negative values are never printed as numbers.
Str HudHealthText(int health)
{
    Str text;
    if (health < 1)
        text = "Health : INF";
    else
        text.printf("Health : %d", health);
    return text;
}

const char* HudTargetComment(const Game& g, const GameObject& target)
{
    const int client = target.iClient;
    // A container is judged by slot 4 of its client, which lies outside the slots 0 to 3 that
    // HoldsClass searches for a player. A client index out of range counts as empty, and the index
    // is tested before slotCount is read.
    if (target.nNetClass == NetClass_Container)
        return ValidClient(client) && g.slotCount[client][4] != 0 ? "Tech Inside" : "Empty";
    if (target.nNetClass == NetClass_Player) {
        const bool powerup = HoldsClass(g, client, NetClass_PowerUP);
        const bool tech = HoldsClass(g, client, NetClass_Tech);
        // The combined case has to come first, or a ship with both would be reported as having
        // just the powerup.
        if (powerup && tech)
            return "Tech/Powerup";
        if (powerup)
            return "with Powerup";
        if (tech)
            return "Tech Inside";
        return "Empty";
    }
    return "No comments";
}

// The distance runs from the given point to the target's centre, not to its surface, and is
// rounded to one decimal.
HudTargetLines HudBuildTargetLines(const Game& g, const GameObject& target, const Point3Vexo& from)
{
    HudTargetLines lines;
    lines.name = HudSafeText(target.GetName(), kTargetNameChars);
    lines.kind = KindName(target.nNetClass);
    lines.state.printf("State : %s", HudStateText(target.nNetClass, target.nState));
    lines.dist.printf("Dist : %.1f", static_cast<double>((target.GetCenter() - from).Length()));
    lines.health = HudHealthText(target.health);
    lines.comment = HudTargetComment(g, target);
    return lines;
}

// Keeps a lost target on show for up to one second. The caller owns noted, which moves just when
// there is a real selection; returning previous leaves it alone, so the second counts from the
// last true selection. With 1000 ticks per second a gap of 999 still returns previous and 1000
// returns null.
GameObject* HudChooseTarget(GameObject* selection, GameObject* previous, uint32_t& noted, uint32_t now,
                            uint32_t ticksPerSecond)
{
    if (selection) {
        noted = now;
        return selection;
    }
    if (previous && Game::TicksBetween(noted, now) < ticksPerSecond)
        return previous;
    return nullptr;
}

// Fills order with team numbers, highest score first. The stable sort leaves tied teams in number
// order: scores 3, 7, 7, 1 give 1, 2, 0, 3. Both arrays need four elements.
void HudTeamsByScore(const int score[4], int order[4])
{
    for (int i = 0; i < 4; ++i)
        order[i] = i;
    std::stable_sort(order, order + 4, [score](int a, int b) { return score[a] > score[b]; });
}

std::vector<HudScoreEntry> HudCollectScoreEntries(const Game& g)
{
    std::vector<HudScoreEntry> entries;
    const int local = HudLocalClient(g);
    for (int client = 0; client < kGameClients; ++client) {
        if (!ClientKnown(g, client))
            continue;
        HudScoreEntry e;
        e.client = client;
        const NetPackUserInfo& info = g.userInfo[client];
        const GameObject* ship = g.world ? g.world->GetPlayerShip(client) : nullptr;
        // The name in the user info wins, then the ship's. A client with neither keeps the entry's
        // initial name.
        if (info.name[0] != '\0')
            e.name = HudSafeText(info.name, NetPackUserInfo::kNameField);
        else if (ship)
            e.name = HudSafeText(ship->GetName(), kObjectNameSize);
        // The user info counts teams from 1, the entry from 0, so 3 becomes 2. A value outside 1
        // to kTeams falls back to the ship's team, and without a ship to -1, which ValidTeam
        // rejects.
        e.team = info.team >= 1 && info.team <= kTeams ? info.team - 1 : (ship ? ship->GetTeam() : -1);
        e.kills = g.kills[client];
        e.deaths = g.deaths[client];
        // The team is tested first because teamScore must not be indexed with -1.
        e.allianceScore = ValidTeam(e.team) ? g.teamScore[e.team] : 0;
        e.local = client == local;
        e.bot = g.botSlot[client];
        entries.push_back(e);
    }
    return entries;
}

void HudSortScoreEntries(std::vector<HudScoreEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const HudScoreEntry& a, const HudScoreEntry& b) {
        // Players without a valid team go last, whatever their kills.
        const bool aTeam = ValidTeam(a.team), bTeam = ValidTeam(b.team);
        if (aTeam != bTeam)
            return aTeam;
        if (a.allianceScore != b.allianceScore)
            return a.allianceScore > b.allianceScore;
        // Two alliances can have equal points. Comparing the team before the kills keeps the
        // players of each together instead of mixing them by kills.
        if (a.team != b.team)
            return a.team < b.team;
        if (a.kills != b.kills)
            return a.kills > b.kills;
        // Compares bytes, so "Zed" comes before "adam". Equal names return false, as
        // std::stable_sort requires, and such entries keep the order they came in.
        return std::strcmp(a.name.data(), b.name.data()) < 0;
    });
}

// The lines are in display order, and teams holds the alliance of a line at the same index, with
// -1 for lines that belong to none. Entries are printed as they come, so sort them first.
HudScoreTable HudBuildScoreTable(const Game& g, const std::vector<HudScoreEntry>& sortedEntries)
{
    HudScoreTable table;
    Str line;
    line.printf("The Game is running in %s mode.", GameTypeName(g.gameType));
    table.lines.push_back(line);
    // The alliances' points on a line of their own, so that the column of
    // each player says which alliance the player flies for.
    std::string points = "Alliance points:";
    for (int team = 0; team < kTeams; ++team)
        points += std::string(" ") + AllianceName(team) + " " + std::to_string(g.teamScore[team]);
    points += " (" + std::to_string(g.maxScore) + " to win)";
    table.lines.emplace_back(points.c_str());
    line.printf("%16s | %5s | %6s | %s", "Player", "Kills", "Deaths", "Alliance");
    table.lines.push_back(line);
    for (const HudScoreEntry& e : sortedEntries) {
        const Str name = HudSafeText(e.name.data(), kScoreNameChars);
        line.printf("%16s | %5d | %6d | %s%s", name.data(), e.kills, e.deaths,
                    ValidTeam(e.team) ? AllianceName(e.team) : "-", e.bot ? " (bot)" : "");
        if (e.local)
            table.highlighted = static_cast<int>(table.lines.size());
        // Fills up the heading lines with -1 before the first player's team is added; for later
        // players the sizes already agree and this changes nothing.
        table.teams.resize(table.lines.size(), -1);
        table.teams.push_back(ValidTeam(e.team) ? e.team : -1);
        table.lines.push_back(line);
    }
    // Needed when there are no players, since then the loop has not filled in the headings.
    table.teams.resize(table.lines.size(), -1);
    // A winner outside the valid teams means nobody has won. Once there is a winner, the waiting
    // text is not shown even if the match has stopped.
    if (ValidTeam(g.winner)) {
        line.printf("The %s alliance wins the game !", AllianceName(g.winner));
        table.lines.push_back(line);
    } else if (!g.matchRunning) {
        table.lines.push_back(!g.isServer  ? Str("Waiting for server to start...")
                              : PadShown() ? Str("Waiting for others to join... Press 'Pad Start' to start")
                                           : Str("Waiting for others to join... Press 'Enter' to start"));
    }
    return table;
}

namespace {

// With a pad in hand the banner names the pad's Fire.
Str RejoinBanner()
{
    if (!PadShown())
        return Str("Your ship was destroyed. Press Fire to rejoin the game");
    Str line;
    // The temporary string lives until printf returns, so its data can be passed on directly. An
    // unbound pad control reads "Fire (-)".
    line.printf("Your ship was destroyed. Press Fire (%s) to rejoin the game",
                ActionControlsText(player1KeyDescs[P1KEY_FIRE], true).data());
    return line;
}

} // namespace

// Conditions are independent, so several banners can appear at once; they are listed in the order
// tested, with the script's own last.
std::vector<Str> HudBanners(const Game& g, const GameObject* followed, bool movieRecording)
{
    std::vector<Str> banners;
    if (g.paused)
        banners.emplace_back("Game paused. Press F4 to continue");
    if (g.editMode)
        banners.emplace_back("Edit mode. Press F5 to cancel");
    if (movieRecording)
        banners.emplace_back("Movie recording. Press F8 to stop");
    if (g.demoRecording)
        banners.emplace_back("Demo recording in progress.");
    // followed may be null and is tested before it is used. A destroyed ship, with health 0 or
    // less, gives no line.
    if (g.demoMode && followed && followed->health > 0) {
        Str line;
        line.printf("Inside %s's battleship", HudSafeText(followed->GetName(), kObjectNameSize).data());
        banners.push_back(line);
    }
    if (g.world && g.world->GetPlayerState() == 3 && !g.demoMode)
        banners.push_back(RejoinBanner());
    if (!g.scriptBanner.IsEmpty())
        banners.push_back(g.scriptBanner);
    return banners;
}

// The two tick counts are printed with "ms" behind them and are not converted, so they must be
// passed in milliseconds.
Str HudStatusLine(const CameraStats& stats, int objects, uint32_t collisionTicks, uint32_t scriptTicks,
                  unsigned sentPerSecond, unsigned receivedPerSecond)
{
    Str line;
    line.printf("fps=%3.2f frame=%ums tris=%d p=%d objs=%d cols=%ums lua=%ums net=%d/%d",
                static_cast<double>(stats.fps), stats.frameTime, stats.tris, stats.points, objects,
                collisionTicks, scriptTicks, static_cast<int>(sentPerSecond),
                static_cast<int>(receivedPerSecond));
    return line;
}

// Turns the angle by 70 degrees a second and wraps it to the half turn on either side of 0. The
// 180 is added before fmod and taken off at the end: 170 after one second is 170 + 70 + 180 = 420,
// which leaves 60 and returns -120. A broken angle restarts at 0, and a broken or negative time
// does not turn it.
float HudAdvanceMarkerAngle(float angle, float seconds)
{
    if (!std::isfinite(angle))
        angle = 0.0f;
    if (!std::isfinite(seconds) || seconds < 0.0f)
        seconds = 0.0f;
    angle = std::fmod(angle + 70.0f * seconds + 180.0f, 360.0f);
    // fmod keeps the sign of its input, so an angle of -400 leaves -220 here; adding 360 gives
    // 140, and the result is -40.
    if (angle < 0.0f)
        angle += 360.0f;
    return angle - 180.0f;
}

// Players, missiles and tech show for every team, containers and repair objects just for the
// ship's own. The ship itself and objects without the visible flag are ruled out first.
bool HudRadarShows(const GameObject& obj, const GameObject& ship)
{
    if (&obj == &ship || !obj.GetFlag(OBJF_VISIBLE))
        return false;
    switch (obj.nNetClass) {
    case NetClass_Player:
    case NetClass_Missile:
    case NetClass_Tech:
        return true;
    case NetClass_Container:
    case NetClass_Repair:
        return obj.GetTeam() == ship.GetTeam();
    default:
        return false;
    }
}

// Projects the offset on the ship's three directions, which should have unit length for distances
// to be true. Limits apply to each axis alone, so a far object sits on the edge of a cube, not of
// a sphere.
Point3Vexo HudRadarPoint(const Point3Vexo& offset, const Point3Vexo& right, const Point3Vexo& front,
                         const Point3Vexo& up)
{
    auto axis = [&](const Point3Vexo& dir) {
        const float v = DotProd(offset, dir) * kRadarScale;
        // std::clamp would hand a NaN straight through, hence the test. An infinite value also
        // becomes 0 and does not go to the edge.
        return std::isfinite(v) ? std::clamp(v, -kRadarRange, kRadarRange) : 0.0f;
    };
    return Point3Vexo(axis(right), axis(front), axis(up));
}

// The team sits in the top three bits. Without the cast to unsigned a negative flag would shift in
// sign bits. For 0x45 the shift gives 2; a number that is no team gives -1.
int HudWarningTeam(int8_t targetFlag)
{
    const int team = (static_cast<uint8_t>(targetFlag) >> 5) & 7;
    return ValidTeam(team) ? team : -1;
}

HudLayout HudComputeLayout(int width, int height)
{
    HudLayout l;
    const float w = static_cast<float>(std::max(1, width)), h = static_cast<float>(std::max(1, height));
    // Whole-number division keeps the scale an integer: 1280x720 gives min(1, 0), raised to 1, and
    // 3840x2160 gives min(3, 2) = 2.
    const float s = static_cast<float>(std::max(1, std::min(width / 1000, height / 750)));
    const float margin = 8.0f * s, gap = 4.0f * s, pad = 4.0f * s;
    l.scale = s;
    l.line = 16.0f * s;
    const float boxLine = l.line + pad; // a panel of one line with its padding
    // The right column holds about 32 characters of the 7-pixel font.
    const float column = std::min(w * 0.3f, 230.0f * s);

    const float radar = std::min(128.0f * s, h * 0.25f);
    l.radar = {w - margin - radar, margin, radar, radar};

    // The three boxes are chained, each placed from the y of the one before, so a change to scores
    // moves the others. For 1280x720 they start at y 672, 648 and 624.
    l.scores = {w - margin - column, h - margin - (2 * l.line + 2 * pad), column, 2 * l.line + 2 * pad};
    l.objective = {w - margin - column, l.scores.y - gap - boxLine, column, boxLine};
    l.demoClock = {w - margin - column, l.objective.y - gap - boxLine, column, boxLine};

    l.messages = {0, h - kMessageLines * l.line, std::max(1.0f, w - column - 3 * margin),
                  kMessageLines * l.line};
    l.status = {0, l.messages.y - gap - l.line, l.messages.w, l.line};

    // The panel keeps its 4:1 shape and leaves the radar's column free on
    // both sides, so that it stays centred.
    const float side = radar + 2 * margin;
    // At 1280x720 the radar side is 128 + 16 = 144, which leaves 992, so the panel takes its full
    // 512 and starts at x 384. The lower limit of 1 keeps the width positive in tiny windows.
    const float panelW = std::max(1.0f, std::min(512.0f * s, w - 2 * side));
    l.panel = {std::floor((w - panelW) * 0.5f), 4.0f * s, panelW, panelW * 0.25f};
    l.slotNote = {l.panel.x, l.panel.y + l.panel.h + gap, l.panel.w, l.line};
    // The target box must clear both the radar and the slot note: at 1280x720 these end at 136 and
    // 152, so it starts at 160.
    const float overRadar = std::max(l.radar.y + radar, l.slotNote.y + l.slotNote.h) + margin;
    l.targetInfo = {w - margin - column, overRadar, column, kHudTargetLines * l.line + 2 * pad};

    const float bannerStep = l.line + 10.0f * s;
    const float bannerTop = std::floor(h * 0.68f) + l.line + 4.0f * s;
    const float bannerW = std::max(1.0f, w - 2 * (column + 2 * margin));
    // The edge at bannerTop is fixed, and the box extends toward smaller y; raising kHudBanners
    // also moves the warning strip, which is placed from l.banners.y.
    l.banners = {std::floor((w - bannerW) * 0.5f), bannerTop - kHudBanners * bannerStep, bannerW,
                 kHudBanners * bannerStep};
    const float warnW = std::min(w * 0.5f, 240.0f * s);
    l.warning = {std::floor((w - warnW) * 0.5f), l.banners.y - gap - 6.0f * s, warnW, 6.0f * s};
    return l;
}

// Steps through the hostiles from near to far and wraps: with A, B, C in that order, C leads back
// to A. Without next, or when current is null or no longer listed, the nearest is returned; null
// means there are no hostiles. The order is made afresh on each call, so it follows the ships as
// they move.
GameObject* HudNextTarget(const std::vector<GameObject*>& hostiles, const GameObject& ship,
                          const GameObject* current, bool next)
{
    std::vector<GameObject*> order;
    for (GameObject* obj : hostiles)
        if (obj)
            order.push_back(obj);
    if (order.empty())
        return nullptr;
    // Squared distances sort the same as true ones and save the square roots.
    std::stable_sort(order.begin(), order.end(), [&ship](const GameObject* a, const GameObject* b) {
        return a->DistanceSquared(&ship) < b->DistanceSquared(&ship);
    });
    if (!next)
        return order.front();
    const auto at = std::find(order.begin(), order.end(), current);
    if (at == order.end() || at + 1 == order.end())
        return order.front();
    return *(at + 1);
}
