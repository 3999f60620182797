#pragma once
#include "Game/GameApi.h"
#include "Game/App/KeyTables.h"
#include "Game/Net/NetMessages.h"
#include <Utils/Str.h>
#include <cstdint>
#include <string>
#include <vector>

class Window;
class World;
class GameObject;
class GameConsole;
class CameraVexo;
class OrbitCamera;
class HPRXForm;
class XForm;
class TextureFont;
class Voice;
struct MusicModule;
struct MemFile;

// Result of Game::OnIdle.
enum GameResultCode : int {
    GAMERESULT_CONTINUE = 0,
    GAMERESULT_QUIT = 1,
    GAMERESULT_END_GAME = 2, // end the game and return to the menu
};

// Result of Game::MainMenu.
enum MenuAction : int {
    MENU_STAY = 0,
    MENU_QUIT = 1,
    MENU_START_GAME = 2,
    MENU_QUIT_ESCAPE = 3, // Escape or the quit entry
};

// How a Game is built. A windowed game has a window, the system font, the
// menu camera and sound; a headless one (the headless runner, a dedicated
// server) has none of them and never renders, but runs the same world steps.
enum class GameDisplay { Windowed, Headless };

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

// The running game beyond the world itself: cameras, font and console,
// display and debug switches, rules and scores, the game clock, the HUD's
// sounds and textures, and the library marks that let a finished game give
// back what it loaded. OnIdle is the per-frame driver of a running game.
class GAME_API Game {
public:
    explicit Game(Window* window, GameDisplay display = GameDisplay::Windowed);
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void FreeAll();
    // Once after construction: the HUD's display lists and the menu models.
    void GamePresets();
    // Builds the HUD's fixed display lists.
    void PreRender();
    // One frame of the main menu.
    MenuAction MainMenu();
    bool StartGame(const Str& configuredLevelPath);
    void EndGame();
    // One frame of a running game.
    GameResultCode OnIdle();
    // mode < 0 toggles, 0 resumes, > 0 pauses.
    void Pause(int mode);
    void Render();
    void RenderHUD();
    void SetShowScore(bool on) { showScore = on; }
    // follow: the game camera circles xform; otherwise it circles
    // cameraAnchor, which takes xform's place first.
    void AttachCamera(XForm* xform, bool follow);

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
    // The message-line step, run every frame: ages the visible lines, turns
    // pending messages into lines (console, log, message sound) and empties
    // the pending list. Drawing is the HUD's.
    void UpdateMessageLine();
    // Makes the local player's ship again (single player and a server's own
    // player, after the ship was lost).
    void RespawnLocalPlayer();

    bool IsHeadless() const { return headless; }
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

    // World, view and text.
    World* world = nullptr;
    Window* window = nullptr;
    OrbitCamera* camera = nullptr;
    CameraVexo* menuCamera = nullptr;
    HPRXForm* cameraAnchor = nullptr;
    TextureFont* font = nullptr;
    GameConsole* console = nullptr;
    GameObject* target = nullptr;

    // Modes and switches.
    bool consoleVisible = false;
    bool inputMode = true;
    bool showScore = false;
    bool musicEnabled = false;
    bool drawColliders = false;
    bool drawAABBs = false;
    bool externalView = false;
    bool showStatus = false;
    bool drawHUD = true;
    bool running = false;
    bool isServer = true;
    bool preloaded = false;
    bool paused = false;
    bool editMode = false;
    bool endRequested = false;
    bool matchRunning = false;
    bool demoRecording = false;
    bool demoMode = false;
    bool movieRecording = false;
    // A dedicated server: the server's own slot (client 0) holds no ship,
    // neither at the start nor by respawning.
    bool noLocalPlayer = false;

    // Rules, clock and statistics.
    int gameType = 0;
    int maxScore = 1;
    int teamScore[kTeams] = {};
    int winner = -1;
    float distancePickup = 0.0f;
    int maxLOD = 0;
    int minLOD = 0;
    uint32_t gameTime = 1;
    uint32_t gameTimeStamp = 0;
    uint32_t frameStart = 0;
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
    int detailTexture = -1;
    int crosshairTexture = -1;
    int panelTexture = -1;
    int iconTextures[kIconTextures];
    int messageSound = -1;
    int incomingSound = -1;
    Voice* messageVoice = nullptr;
    Voice* incomingVoice = nullptr;
    bool musicPlaying = false;
    MusicModule* musicModule = nullptr;
    void* demoFile = nullptr; // FILE* of the demo being recorded or played
    MemFile* demoMemFile = nullptr;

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
    Str messageLines[kMessageLines];
    int messageLineCount = 0;
    uint32_t lastLineTime = 0;

    // Shown by the menu: the last script error or failed game start.
    Str menuMessage;

    // Bookkeeping of the frame loop.
    bool menuFrameRan = false; // the last MainMenu call drew a frame
    uint32_t menuFrameStart = 0;
    uint32_t shipLostTime = 0; // when the local ship was found missing (0: it is there)
    uint32_t lastMovieFrame = 0;
    uint32_t lastGarbageCollect = 0;

private:
    void RunFunctionKeys();
    void RunCameraKeys();
    void ReadFrameConfig();
    void StartMusic();
    void StopMusic();
    void LoadHudResources();
    void ReleaseVoices();
    void CreateLocalPlayer();
    bool headless = false;
};

// The one Game object; created by GameApp::EntryPoint (or a headless host),
// deleted at exit.
GAME_API extern Game* game;
