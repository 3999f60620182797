#pragma once
#include "Game/GameApi.h"
#include <Utils/Point.h>
#include <Utils/Str.h>
#include <cstdint>
#include <vector>

class Game;
class GameObject;
struct CameraStats;
struct ActionDesc;

// The decisions of the head-up display and the score table, apart from the
// drawing: which texts, in which order, which objects. Everything here reads
// the game and its objects but draws nothing, so it runs without a window.

// Text from outside (names typed by players, received from the network,
// set by scripts): at most maxChars bytes, stopping at the first NUL, every
// byte without a glyph (control bytes, bytes above 125) shown as '?'.
GAME_API Str HudSafeText(const char* text, int maxChars);

// ---- the controls a player reads
// "W", "Space", "Mouse 1", "Pad A", "Right trigger", "Left stick left": the
// name of a key, mouse or pad control ("" for none).
GAME_API Str ControlLabel(int code);
// The controls bound to an action: its keys and mouse control ("W / Mouse
// 1"), or with `pad` its pad control; "-" when there are none.
GAME_API Str ActionControlsText(const ActionDesc& action, bool pad);
// True when the device used last was a pad or joystick: the HUD's hints and
// the Controls page then name the pad's controls.
GAME_API bool PadShown();

// The client id whose slots, kills and score line are the local player's:
// 0 on the server and in demo playback, else the id the server gave.
GAME_API int HudLocalClient(const Game& g);

// ---- target information
// "Live", "Off", "Neg", "Pos", "Alien", "OK", "Ready", "On".
GAME_API const char* HudStateText(int netClass, int state);
// "Health : %d", or "Health : INF" below 1.
GAME_API Str HudHealthText(int health);
// The comment line of a target: what a container or a ship carries.
GAME_API const char* HudTargetComment(const Game& g, const GameObject& target);

struct HudTargetLines {
    Str name;
    Str kind;
    Str state;
    Str dist;
    Str health;
    Str comment;
};
// The six lines describing target as seen from `from`.
GAME_API HudTargetLines HudBuildTargetLines(const Game& g, const GameObject& target, const Point3Vexo& from);

// The object the target information shows this frame: the selection when
// there is one (noted is set to now), else the previous target while less
// than a second has passed since it was last selected, else none.
GAME_API GameObject* HudChooseTarget(GameObject* selection, GameObject* previous, uint32_t& noted,
                                     uint32_t now, uint32_t ticksPerSecond);

// ---- team scores
// Team indices 0..3 ordered by score, higher first, equal scores by the
// lower team.
GAME_API void HudTeamsByScore(const int score[4], int order[4]);

// ---- score table
struct HudScoreEntry {
    int client = 0;
    Str name;
    int kills = 0;
    int deaths = 0;
    int team = -1; // 0..3, -1 without a team
    int allianceScore = 0;
    bool local = false;
    bool bot = false; // a bot this machine seated (a client knows bots by their names)
};
// Every client the network knows (present, or with a ship), with its name
// from its user information or its ship.
GAME_API std::vector<HudScoreEntry> HudCollectScoreEntries(const Game& g);
// By alliance score (higher first, equal scores by lower team, clients
// without a team last), then kills (more first), then name.
GAME_API void HudSortScoreEntries(std::vector<HudScoreEntry>& entries);

struct HudScoreTable {
    std::vector<Str> lines;
    int highlighted = -1;   // index into lines of the local client's row
    std::vector<int> teams; // per line: the alliance 0..3 of a player's row, else -1
};
// Mode line, the alliances' points, the heading, one row per entry (name,
// kills, deaths, alliance name), then the waiting or winner text.
GAME_API HudScoreTable HudBuildScoreTable(const Game& g, const std::vector<HudScoreEntry>& sortedEntries);

// ---- banners, status line
// The banners whose conditions hold, in a fixed order, the script's banner
// last. followed: the ship the camera follows in demo playback (may be null);
// movieRecording: the view is writing a movie.
GAME_API std::vector<Str> HudBanners(const Game& g, const GameObject* followed, bool movieRecording = false);
GAME_API Str HudStatusLine(const CameraStats& stats, int objects, uint32_t collisionTicks,
                           uint32_t scriptTicks, unsigned sentPerSecond, unsigned receivedPerSecond);

// ---- marks and radar
// The marker angle after `seconds` of real time: 70 degrees per second,
// kept in -180..180.
GAME_API float HudAdvanceMarkerAngle(float angle, float seconds);

constexpr float kRadarScale = 0.10666667f;
constexpr float kRadarRange = 44.352f;
// Whether the radar shows obj for the local ship.
GAME_API bool HudRadarShows(const GameObject& obj, const GameObject& ship);
// offset projected on the ship's right, front and up directions, scaled and
// clamped to the radar's range per coordinate.
GAME_API Point3Vexo HudRadarPoint(const Point3Vexo& offset, const Point3Vexo& right, const Point3Vexo& front,
                                  const Point3Vexo& up);
// The team whose colour a warning takes: bits 5 to 7 of the target flag;
// -1 (no team) for 4 and above.
GAME_API int HudWarningTeam(int8_t targetFlag);

// ---- layout
// A rectangle of the screen in pixels, origin at the lower left.
struct HudRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Overlaps(const HudRect& o) const
    {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// Where every lasting element of the HUD stands on a screen of a size: a
// pure function of the size, so that the places can be checked without a
// window. The crosshair, the marks on ships and the score table (a box over
// everything while F1 is held) float over these.
struct HudLayout {
    float scale = 1;    // text cells of the bitmap font, whole steps
    float line = 16;    // height of one text line
    HudRect messages;   // top left: the message lines
    HudRect status;     // under the messages: the status line (F2)
    HudRect scores;     // top right: team scores and the score to reach
    HudRect objective;  // under the scores: the mode's objective
    HudRect demoClock;  // under the objective: the demo's clock
    HudRect targetInfo; // right, over the radar: the target's lines
    HudRect radar;      // bottom right
    HudRect panel;      // bottom centre: health, ammunition, slots
    HudRect slotNote;   // over the panel: the slot just chosen
    HudRect banners;    // over the centre: up to three banners
    HudRect warning;    // the bar of an incoming missile
};
// The number of lines the target information holds.
constexpr int kHudTargetLines = 6;
// The number of banners the layout leaves room for.
constexpr int kHudBanners = 3;
GAME_API HudLayout HudComputeLayout(int width, int height);

// ---- target keys
// Of the hostile ships, the nearest to ship (next == false), or the one
// after current in the order of distance from ship, round to the nearest
// (next == true; the nearest when current is not among them). Null when
// there is none.
GAME_API GameObject* HudNextTarget(const std::vector<GameObject*>& hostiles, const GameObject& ship,
                                   const GameObject* current, bool next);
