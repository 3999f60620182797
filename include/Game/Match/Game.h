#pragma once
#include "Game/GameApi.h"
#include "Game/Net/NetMessages.h"
#include "Game/Core/ShipCommand.h"
#include <Utils/Str.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class World;
class Network;
class GameObject;
class GameHooks;
class DemoSession;
struct MemFile;

// Result of Game::OnIdle.
enum GameResultCode : int {
    GAMERESULT_CONTINUE = 0,
    GAMERESULT_QUIT = 1,
    GAMERESULT_END_GAME = 2, // end the game and return to the menu
};

// Sizes of the match tables: client ids 0 to 16 (0 is the server's own
// player), five object slots per client, four teams.
constexpr int kGameClients = kNetPeerCount;
constexpr int kSlotsPerClient = 5;
constexpr int kSlotNameSize = 16;
constexpr int kTeams = 4;
constexpr int kMessageLines = 6;
constexpr int kMessageTextLength = 80;
constexpr int kModelIds = 20;
constexpr int kIconTextures = 32;
constexpr int kModelIdDebris = 10;

// The state of a match beside the world itself: its rules and scores, the
// slots and user information of every client, the message queue and the
// message line, the game clock, and the library marks that let a finished
// game give back what it loaded. OnIdle is the frame step every host runs;
// what a presentation adds to a frame (devices, drawing) comes through its
// hooks.
class GAME_API Game {
public:
    Game();
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void FreeAll();
    bool StartGame(const Str& configuredLevelPath);
    // Runs the level as a machine of the mode would (a server with its
    // SetupTools, or a client) without a network, a player or a match, and
    // ends it again: the names of the level's own objects in their order.
    // False when the level did not load.
    bool BuildLevelOnly(const Str& levelPath, int mode, bool asServer, std::vector<Str>& levelObjects);
    // Logs, prints and shows "Unknown <what> '<name>'"; false.
    bool RefuseUnknownName(const char* what, const Str& name);
    void EndGame();
    // One frame: when one is due, the presentation reads its devices, the
    // world steps and the presentation draws; the game clock advances.
    GameResultCode OnIdle();
    // The world's step of one frame: the server's or the client's.
    void StepWorld();
    // mode < 0 toggles, 0 resumes, > 0 pauses.
    void Pause(int mode);
    void SetShowScore(bool on) { showScore = on; }

    // The presentation above this game (GameHooks::None() without one);
    // it must outlive the game or be reset first.
    void SetHooks(GameHooks* presentation);
    GameHooks& Hooks() const { return *hooks; }

    // Match flow: records received from the server or made by scripts.
    // Appends a message-line entry; names are cut to 15 characters.
    void SetMSGOperator(short id, const char* name1, const char* name2, unsigned int kind);
    // Appends a free text line to the message line (this machine only), cut
    // to kMessageTextLength bytes and to its first line.
    void AddMessageText(const char* text);
    // Shows a banner beside the HUD's own, cut the same way; null or "" hides it.
    void SetScriptBanner(const char* text);
    void UpdateScore(const NetPackScore& record);
    void UpdateSlots(const NetPackSlots& record);
    void UpdateMessage(const NetPackMessage& record);
    // Clears every client's kills, deaths, slots, changed flags and user
    // information, the team scores and the winner (-1).
    void ResetMatchTables();
    // The message-line step, run every frame a view draws and by headless
    // hosts: ages the visible lines, turns pending messages into lines
    // (console or log, message sound) and empties the pending list.
    void UpdateMessageLine();
    // A line on the console (which logs what it shows) or, without one, in
    // the log.
    void ReportLine(const char* line) const;
    // Makes the local player's ship again (single player and a server's own
    // player, after the ship was lost).
    void RespawnLocalPlayer();

    // Fed by the frame loop; exposed so that the frame arithmetic is testable
    // without a world or a window.
    // Ticks between two timer readings; a reading below the earlier one is
    // taken as a wrap (reading - earlier - 1).
    static uint32_t TicksBetween(uint32_t earlier, uint32_t now);
    // Advances gameTime to the timer reading `now` (unless paused, the caller
    // decides) and stamps it.
    void AdvanceClock(uint32_t now);
    // Whether a frame is due at `now`; sets frameSeconds when it is.
    bool FrameDue(uint32_t now);
    // Single player steps the world in fixed steps of kFixedStepTicks of
    // game time, as the headless runner does, so that one seed and one
    // input give one outcome whatever the frame rate. Returns whether a
    // step ran.
    bool RunFixedSteps(uint32_t now);
    static constexpr uint32_t kFixedStepTicks = 16;
    static constexpr int kMaxStepsPerFrame = 4;

    World* world = nullptr;
    // This game's transport (`netSys` while the game is the current one).
    Network* network = nullptr;
    // The local player's selected target.
    GameObject* target = nullptr;

    // Modes and switches.
    bool showScore = false;
    bool running = false;
    bool isServer = true;
    bool preloaded = false;
    bool paused = false;
    bool editMode = false;
    bool endRequested = false;
    bool matchRunning = false;
    // The start key (Enter) was pressed this frame, outside the console: a
    // server's waiting match starts, a won one ends. Set by the host from
    // its devices; the server step reads it, never a device.
    bool startPressed = false;
    // The local player's ship command of this frame, set by the host from
    // its devices (or a replayed input file) before the world steps.
    ShipCommand localCommand;
    bool demoRecording = false;
    bool demoMode = false;
    // A dedicated server: the server's own slot (client 0) holds no ship,
    // neither at the start nor by respawning.
    bool noLocalPlayer = false;
    // The pilot brain builds localCommand instead of the devices.
    bool localBot = false;
    // Server: the bots wanted in free client slots, and the slots bots hold
    // (a bot's ship is steered on the server, by its pilot).
    int botsWanted = 0;
    bool botSlot[kGameClients] = {};
    // Pilots' skill (1 easy, 2 normal, 3 hard) and the seed of their choices.
    int difficulty = 2;
    int seed = 1;

    // Rules, clock and statistics.
    int gameType = 0;
    int maxScore = 1;
    int teamScore[kTeams] = {};
    int winner = -1;
    // Once a match is won its scores stand: later kills, deaths and points
    // (a shot that was still flying) are not counted.
    bool MatchWon() const { return winner >= 0 && winner < kTeams; }
    float distancePickup = 0.0f;
    uint32_t gameTime = 1;
    uint32_t gameTimeStamp = 0;
    uint32_t frameStart = 0;
    uint32_t stepDebt = 0; // real time not yet stepped (fixed steps)
    uint32_t minFrameTicks = 16;
    uint32_t sendInterval = 33;
    float frameSeconds = 0.0f;
    uint32_t gameStartTicks = 0;
    uint32_t maxFrameTicks = 0;
    uint32_t maxScriptTicks = 0;
    uint32_t maxCollisionTicks = 0;

    // Resources.
    int modelIds[kModelIds];
    int secondIds[kModelIds];
    int libraryMarks[5] = {-1, -1, -1, -1, -1}; // material, model, texture, sound, music
    void* demoFile = nullptr;                   // FILE* of the demo being recorded or played
    MemFile* demoMemFile = nullptr;
    // The demo this game plays, and the file it reads.
    DemoSession& Demo() { return *demoSession; }
    const DemoSession& Demo() const { return *demoSession; }

    // Match tables, per client id.
    int kills[kGameClients] = {};
    int deaths[kGameClients] = {};
    bool scoreChanged[kGameClients] = {};
    uint8_t slotType[kGameClients][kSlotsPerClient] = {};
    uint8_t slotCount[kGameClients][kSlotsPerClient] = {};
    char slotName[kGameClients][kSlotsPerClient][kSlotNameSize] = {};
    uint8_t activeSlot[kGameClients] = {};
    bool slotsChanged[kGameClients] = {};
    NetPackUserInfo userInfo[kGameClients];
    // The hit flash and the active slot's text are stamped with the timer
    // reading the HUD compares them with (HudClock), never with gameTime,
    // which stands still in the menu and in pause.
    uint32_t slotFlashTime = 0;
    uint32_t hitFlashTime = 0;
    static uint32_t HudClock();
    void FlashHit() { hitFlashTime = HudClock(); }
    void FlashSlot() { slotFlashTime = HudClock(); }
    std::vector<NetPackMessage> pendingMessages;
    std::vector<std::string> pendingTexts; // free text lines waiting for the message line
    // A banner a script shows beside the HUD's own (empty: none).
    Str scriptBanner;
    std::string objectiveLine; // one line under the scores: the mode's objective or the mission's progress
    Str messageLines[kMessageLines];
    int messageLineCount = 0;
    uint32_t lastLineTime = 0;

    // Shown by the menu: the last script error or failed game start.
    Str menuMessage;
    // The last start failed on a level or ship class that no script or
    // data directory has (menuMessage names it); a start from the command
    // line ends the program then.
    bool startNameUnknown = false;

    // Bookkeeping of the frame loop.
    uint32_t shipLostTime = 0; // when the local ship was found missing (0: it is there)
    uint32_t lastGarbageCollect = 0;

private:
    void CreateLocalPlayer();
    GameHooks* hooks;
    std::unique_ptr<DemoSession> demoSession;
};

// The game of the running host: the one entry point scripts and the
// start-up order reach it by. Set by the host that makes the game.
GAME_API extern Game* game;
