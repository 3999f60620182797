/*
 * Takes a Game through its life, from the creation of its network over StartGame and repeated
 * calls of OnIdle to EndGame and FreeAll. StartGame reads the settings, has the script make the
 * world, connects a client or sets up a server, and loads the level. OnIdle then moves the world
 * in fixed steps in single player and by measured frame times otherwise, calling the hooks for
 * input and drawing. EndGame undoes a finished match as well as a start that failed half way, and
 * releases the libraries to the marks taken at the start.
 */
#include "Game/Match/Game.h"
#include "Game/Match/GameHooks.h"
#include "Game/Core/KeyTables.h"
#include "Game/Session/MatchFlow.h"
#include "Game/Net/Network.h"
#include "Game/Core/Config.h"
#include "Game/Core/Settings.h"
#include "Game/Demo/DemoSession.h"
#include "Game/World/GameObject.h"
#include "Game/Script/GameLua.h"
#include "Game/Script/ScriptGlobals.h"
#include "Game/Script/ScriptOutput.h"
#include "Game/Core/GameEnums.h"
#include "Game/World/World.h"
#include "Session/GameNetLink.h"
#include "Game/Session/Bots.h"
#include <Input/InputSystem.h>
#include <Sound/SoundLib.h>
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/ModelLib.h>
#include <Vexo/TexLib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

Game* game = nullptr;

namespace {

constexpr uint32_t kGarbageIntervalSeconds = 5;
// net_machine_type of a demo playback started without the menu (--start).
constexpr int kMachineTypeDemo = 2;

void RunStatement(const char* statement)
{
    if (lua_State* L = GetLuaState())
        LuaDoString(L, statement, "=Game");
}

void CollectGarbage()
{
    if (lua_State* L = GetLuaState())
        lua_gc(L, LUA_GCCOLLECT, 0);
}

// Reads the global w with raw access, which skips metamethods on the table of globals. Gives null
// when w is not a table, as when the statement that should make the world failed.
World* WorldFromScriptGlobal()
{
    lua_State* L = GetLuaState();
    if (!L)
        return nullptr;
    LuaStackBlock block(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "w");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return nullptr;
    return GameLuaToWorld(L, lua_gettop(L));
}

// Calls w:<method>(args...) with string arguments; false when the call
// failed or the method returned false.
bool CallWorldMethod(World* world, const char* method, const char* argument = nullptr)
{
    lua_State* L = GetLuaState();
    if (!L || !world)
        return false;
    LuaStackBlock block(L);
    int nargs = 0;
    if (argument) {
        lua_pushstring(L, argument);
        nargs = 1;
    }
    if (!GameLuaCallMethod(L, world->GetLuaRef(), method, nargs, 1, true))
        return false;
    // Only a returned false counts as failure. A method that returns nothing leaves nil here and
    // has succeeded.
    return !(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
}

FileLib* MarkedLibrary(int i)
{
    // The order is shared by the marking in StartGame and the releasing in EndGame, which use the
    // same index from 0 to 4.
    FileLib* libraries[5] = {&mtlLib, &modelLib, &texLib, &sndLib, &musLib};
    return libraries[i];
}

} // namespace

Game::Game() : hooks(&GameHooks::None()), demoSession(std::make_unique<DemoSession>())
{
    network = new Network();
    netSys = network;
    // Starting values of 60 frames and 30 sends a second; at 1000 ticks a second that is 16 and 33
    // ticks. FrameDue later replaces the first from the settings.
    minFrameTicks = TimeSystem::TicksPerSecond() / 60;
    sendInterval = TimeSystem::TicksPerSecond() / 30;
    std::fill(std::begin(modelIds), std::end(modelIds), -1);
    std::fill(std::begin(secondIds), std::end(secondIds), -1);
    ResetMatchTables();
}

Game::~Game()
{
    FreeAll();
    pendingMessages.clear();
}

void Game::SetHooks(GameHooks* presentation)
{
    // Null selects the default hooks, so the other methods can call through the pointer without a
    // test. The caller keeps ownership.
    hooks = presentation ? presentation : &GameHooks::None();
}

void Game::FreeAll()
{
    // A match still running has to end first, since EndGame uses the libraries and the network
    // that are freed below.
    if (running)
        EndGame();
    mtlLib.FreeThis();
    modelLib.FreeThis();
    texLib.FreeThis();
    sndLib.FreeThis();
    musLib.FreeThis();
    // The global may already point to another game's network and is cleared only when it is this
    // one's.
    if (netSys == network)
        netSys = nullptr;
    delete network;
    network = nullptr;
}

// Puts the local player into slot 0, both as an object in the world and as the userInfo entry.
// Does nothing on a server without a local player. Settings that are present but empty fall back
// to the default name and ship.
void Game::CreateLocalPlayer()
{
    if (!world || noLocalPlayer)
        return;
    const Str name = CfgGetStr("player_name", "Player");
    const Str ship = CfgGetStr("player_ship", "Ship_Wasp");
    const int team = CfgGetInt("player_team", 1);
    GameObject* created = world->CreatePlayerObject(0, name.IsEmpty() ? Str("Player") : name, team,
                                                    ship.IsEmpty() ? Str("Ship_Wasp") : ship);
    if (created)
        created->SetName(name.IsEmpty() ? "Player" : name.data());
    NetPackUserInfo& info = userInfo[0];
    info = NetPackUserInfo();
    info.clientId = 0;
    std::strncpy(info.name, name.IsEmpty() ? "Player" : name.data(), NetPackUserInfo::kNameField - 1);
    std::strncpy(info.ship, ship.IsEmpty() ? "Ship_Wasp" : ship.data(), NetPackUserInfo::kShipField - 1);
    info.team = static_cast<signed char>(std::clamp(team, 1, 4));
    shipLostTime = 0;
}

// Leaves the reason in the menu message, the log and the error output. It returns false in every
// case, so that StartGame can return its result directly.
bool Game::RefuseUnknownName(const char* what, const Str& name)
{
    menuMessage.printf("Unknown %s '%s'", what, name.data());
    LogPrint("%s\n", menuMessage.data());
    std::fprintf(stderr, "zendrak: %s\n", menuMessage.data());
    startNameUnknown = true;
    return false;
}

// Sets up a whole match and returns false at the first step that fails. Once running is set, a
// failure leaves the parts made so far, and EndGame must be called to clear them. A refused ship
// class returns before that and leaves nothing to clear.
bool Game::StartGame(const Str& configuredLevelPath)
{
    Str levelPath = configuredLevelPath;
    startNameUnknown = false;
    // The local player's ship class must exist where it is made (a server,
    // single player): a misspelt one is an error, not a plain ship. (A
    // server takes what a client asks for only if it has that class.)
    const bool hasLocalShip = CfgGetInt("net_machine_type", 1) == NET_MACHINE_TYPE_SERVER && !noLocalPlayer;
    const Str shipClass = CfgGetStr("player_ship", kDefaultShipClass);
    if (hasLocalShip && !shipClass.IsEmpty() && !ScriptIsShipClass(shipClass))
        return RefuseUnknownName("ship class", shipClass);
    running = true;
    menuMessage.Empty();
    int serverLevelCount = 0;
    int serverMaxScore = 1;
    matchRunning = false;
    showScore = true;
    endRequested = false;
    if (CfgGetInt("net_machine_type", 1) == kMachineTypeDemo)
        demoMode = true;
    // A playback is not recorded again, even with the setting on.
    demoRecording = CfgGetInt("dbg_demorecord", 0) == 1 && !demoMode;
    demoFile = nullptr;

    gameStartTicks = TimeSystem::Now();
    // Taken before the match loads anything, so that EndGame can go back to exactly this point.
    for (int i = 0; i < 5; ++i)
        libraryMarks[i] = MarkedLibrary(i)->Mark();

    gameType = CfgGetInt("game_type", 2);
    ApplyScriptLimits();
    texLib.SetBaseDir(CfgGetStr("sys_dir_textures", "Textures"));
    modelLib.SetBaseDir(CfgGetStr("sys_dir_models", "Models"));
    sndLib.SetBaseDir(CfgGetStr("sys_dir_sounds", "Sounds"));

    LogPrint("\nStarting new game, level %s, mode %s\n", levelPath.data(), GameTypeName(gameType));

    isServer = CfgGetInt("net_machine_type", 1) == NET_MACHINE_TYPE_SERVER;
    Str address = CfgGetStr("net_server_address", "LAN");
    // Lower case makes the default "LAN" match the test for "lan" further down.
    address.toLower();
    // A demo plays without a connection: it opens no sockets. A client
    // always needs them (its mode comes from the server it finds).
    GameNetStart(isServer, (gameType != GAMETYPE_SINGLE || !isServer) && !demoMode, address,
                 CfgGetStr("net_game_name", "TestGame"), CfgNetTimeout(), gameType);

    maxScore = CfgMaxScore(gameType);
    distancePickup = ScriptGlobalNumber("ShipTool", "distancePickup", 0.0f);

    hooks->MatchOpening(*this);
    modelIds[kModelIdDebris] = modelLib.LoadModel(Str("Debris.mdl"));

    ResetMatchTables();
    objectiveLine.clear();
    localBot = CfgGetInt("player_bot", 0) != 0;
    difficulty = std::clamp(CfgGetInt("game_difficulty", 2), 1, 3);
    seed = CfgGetInt("game_seed", 1);
    botsWanted =
        isServer && gameType != GAMETYPE_SINGLE ? std::clamp(CfgGetInt("net_bots", 0), 0, kNetMaxClients) : 0;

    // The script owns the world: the global w holds its table, and the pointer read back here
    // stays good while w does. EndGame lets go of both.
    RunStatement("w = new(World)");
    world = WorldFromScriptGlobal();
    if (!world) {
        LogPrint("Game::StartGame(): the script did not make a world\n");
        return false;
    }
    LockScriptGlobals(false);

    // A demo that cannot be read takes the player back to the menu with the
    // reason rather than off to a server they did not ask for.
    if (demoMode && !DemoOpenPlayback(*this)) {
        menuMessage.printf("Could not open demo file %s", Demo().PlaybackPath(gameType).data());
        return false;
    }
    // The level named in the demo takes the place of the configured one, and the mode may change
    // with it, so this has to happen before the level is loaded.
    if (demoMode)
        levelPath = DemoPlaybackLevel(*this, levelPath);
    if (!isServer && !demoMode) {
        if (address == "lan")
            LogPrint("Searching for game \"%s\" on local server\n",
                     CfgGetStr("net_game_name", "TestGame").data());
        else
            LogPrint("Connecting to server %s\n", address.data());
        // Has to come before the loading, because the server's mode decides which level is loaded.
        // The two numbers it is given are passed on to MatchIntroduce once the level stands.
        if (!MatchConnect(*this, serverLevelCount, serverMaxScore))
            return false;
        // The server's mode is known now: a level set for another mode
        // gives way to this mode's own.
        const Str serverModeLevel = ClientLevelPath(levelPath, gameType);
        if (serverModeLevel != levelPath) {
            LogPrint("The server plays %s: loading level %s\n", GameTypeName(gameType),
                     serverModeLevel.data());
            levelPath = serverModeLevel;
        }
    }

    if (!DataFileExists(levelPath))
        return RefuseUnknownName("level", levelPath);
    texLib.SetDropMipLevels(CfgGetInt("gfx_texturesize", 1));
    // Preload is not called when Load fails. Either way the mip setting goes back to 0 below, so
    // it holds for the level's textures only.
    const bool loaded = CallWorldMethod(world, "Load", levelPath) && CallWorldMethod(world, "Preload");
    preloaded = loaded;
    texLib.SetDropMipLevels(0);
    if (!loaded) {
        LogPrint("Game::StartGame(): Could not load level %s\n", levelPath.data());
        return false;
    }
    if (isServer)
        CallWorldMethod(world, "SetupTools");
    LogPrint("Total texture memory used: %d\n", texLib.Size());

    if (!isServer && !demoMode && !MatchIntroduce(*this, *world, serverLevelCount, serverMaxScore))
        return false;
    if (isServer) {
        // The player exists before the match is started, so a single player match does not begin
        // without its ship.
        CreateLocalPlayer();
        // Single player needs nobody to join: the match runs at once.
        if (gameType == GAMETYPE_SINGLE)
            StartServerMatch(*this);
        if (botsWanted > 0)
            SetBotCount(*world, botsWanted);
    }
    // Opened only now that level and mode are settled, since both go into the file's first record.
    if (!isServer && !demoMode && demoRecording)
        DemoOpenRecording(*this, levelPath);

    hooks->MatchOpened(*this);
    paused = false;
    // The clocks start again here, so the time spent loading is not played as one huge first
    // frame.
    frameStart = gameTimeStamp = TimeSystem::Now();
    stepDebt = 0;
    lastGarbageCollect = frameStart;
    return true;
}

// Loads a level only to list the names of its objects, with no player and no connection, and ends
// the game again whether or not the loading worked. The mode and machine type are written to the
// settings and stay there afterwards.
bool Game::BuildLevelOnly(const Str& levelPath, int mode, bool asServer, std::vector<Str>& levelObjects)
{
    levelObjects.clear();
    running = true;
    for (int i = 0; i < 5; ++i)
        libraryMarks[i] = MarkedLibrary(i)->Mark();
    gameType = mode;
    isServer = asServer;
    CfgSetInt("game_type", mode);
    CfgSetInt("net_machine_type", asServer ? NET_MACHINE_TYPE_SERVER : NET_MACHINE_TYPE_CLIENT);
    ApplyScriptLimits();
    texLib.SetBaseDir(CfgGetStr("sys_dir_textures", "Textures"));
    modelLib.SetBaseDir(CfgGetStr("sys_dir_models", "Models"));
    sndLib.SetBaseDir(CfgGetStr("sys_dir_sounds", "Sounds"));
    RunStatement("w = new(World)");
    world = WorldFromScriptGlobal();
    bool loaded = false;
    if (world) {
        LockScriptGlobals(false);
        loaded = CallWorldMethod(world, "Load", levelPath) && CallWorldMethod(world, "Preload");
        preloaded = loaded;
        // The names are gathered here because EndGame below destroys the world.
        for (int i = 0; loaded && i < world->GetWorldObjects() && i < world->NumObjs(); ++i)
            levelObjects.emplace_back(world->GetObj(i)->name);
        if (loaded && asServer)
            CallWorldMethod(world, "SetupTools");
    }
    EndGame();
    return loaded;
}

// Takes the match down in the reverse order of its making. Hooks, demo and script methods come
// first, while the world still exists; then the world goes, then the script's hold on it, and the
// libraries last. It also copes with a start that failed before there was a world.
void Game::EndGame()
{
    hooks->MatchClosing(*this);
    DemoClose(*this);
    if (world) {
        CallWorldMethod(world, "UnPreload");
        preloaded = false;
        world->Destroy();
    }
    LockScriptGlobals(true);
    // The world is no longer the running one, so its table may free it.
    world = nullptr;
    target = nullptr;
    // A level's banner and unshown texts belong to the game that ends.
    scriptBanner.Empty();
    pendingTexts.clear();
    if (lua_State* L = GetLuaState()) {
        // With w set to nil the world's table can no longer be reached, so the collection that
        // follows can free it before the libraries are released.
        lua_pushnil(L);
        lua_setglobal(L, "w");
    }
    CollectGarbage();
    hooks->MatchClosed(*this);
    for (int i = 4; i >= 0; --i) {
        // -1 stands for no mark taken. Resetting it below keeps a second call from releasing the
        // library again.
        if (libraryMarks[i] >= 0)
            MarkedLibrary(i)->Release(libraryMarks[i]);
        libraryMarks[i] = -1;
    }
    GameNetStop(isServer);
    running = false;
    LogPrint("Game ends\n\n");
}

uint32_t Game::HudClock()
{
    return TimeSystem::LastTicks();
}

// Gives the span also when the counter has wrapped: from 0xFFFFFFFE to 1 the plain difference is
// 3, and one is taken off, giving 2. The times must be passed in their real order, as swapped ones
// look like a wrap and give a huge span.
uint32_t Game::TicksBetween(uint32_t earlier, uint32_t now)
{
    return now >= earlier ? now - earlier : now - earlier - 1;
}

void Game::AdvanceClock(uint32_t now)
{
    // Adds only what has passed since the last stamp and moves the stamp along, so no time is
    // counted twice however often this is called.
    gameTime += TicksBetween(gameTimeStamp, now);
    gameTimeStamp = now;
}

bool Game::FrameDue(uint32_t now)
{
    // The limit follows the setting as it changes (0: a frame every pass).
    const int maxFPS = CurrentSettings().maxFPS;
    // The division rounds down: at 1000 ticks a second, 60 frames give 16 ticks each.
    minFrameTicks = maxFPS > 0 ? TimeSystem::TicksPerSecond() / static_cast<uint32_t>(maxFPS) : 0;
    const uint32_t elapsed = TicksBetween(frameStart, now);
    if (elapsed < minFrameTicks)
        return false;
    // At least one tick is counted, so a frame without a limit never has a length of zero.
    frameSeconds =
        static_cast<float>(std::max<uint32_t>(elapsed, 1)) / static_cast<float>(TimeSystem::TicksPerSecond());
    return true;
}

// Turns the time passed into whole steps of equal length and keeps the rest for later. If a step
// were 10 ticks, a debt of 4 and 27 new ticks would make 31, which is three steps with 1 left
// over. Returns whether the world moved at all.
bool Game::RunFixedSteps(uint32_t now)
{
    stepDebt += TicksBetween(frameStart, now);
    frameStart = now;
    gameTimeStamp = now;
    int steps = 0;
    // A request to end stops the catching up, so no further step runs in a game that is over. The
    // step limit bounds the work of one pass.
    while (stepDebt >= kFixedStepTicks && steps < kMaxStepsPerFrame && !endRequested) {
        stepDebt -= kFixedStepTicks;
        ++steps;
        gameTime += kFixedStepTicks;
        frameSeconds = static_cast<float>(kFixedStepTicks) / 1000.0f;
        hooks->ReadDevices(*this, false);
        StepWorld();
    }
    // A machine too slow to keep up plays slower rather than jumping.
    stepDebt = std::min(stepDebt, kFixedStepTicks);
    return steps > 0;
}

void Game::Pause(int mode)
{
    // A negative mode switches over, 0 resumes and a positive one pauses.
    paused = mode < 0 ? !paused : mode > 0;
    if (!paused) {
        // Starting the clocks afresh keeps the paused time from being played in one jump.
        frameStart = TimeSystem::Now();
        gameTimeStamp = frameStart;
    }
}

void Game::RespawnLocalPlayer()
{
    CreateLocalPlayer();
}

namespace {

// In single player an open console holds the game as a pause does; on a
// server the game goes on for the players who are not typing.
bool ConsoleHoldsGame(const Game& g)
{
    return g.Hooks().ConsoleOpen() && g.isServer && g.gameType == GAMETYPE_SINGLE && !g.demoMode;
}

} // namespace

// One pass of the game, in one of three ways: held, it only draws, reads the devices and keeps the
// network alive; in single player it runs fixed steps; otherwise it runs one measured frame when
// that is due. It returns without waiting, so pacing between passes is left to the caller.
GameResultCode Game::OnIdle()
{
    PROFILE_CALL(PROFILE_FRAME, "Game::OnIdle");
    const bool held = !paused && ConsoleHoldsGame(*this);
    if (paused || held) {
        hooks->DrawFrame(*this, TimeSystem::Now(), true);
        hooks->ReadDevices(*this, true);
        // Peers keep being heard and answered while the simulation stands.
        if (world && gameType != GAMETYPE_SINGLE)
            world->NetworkIdle();
        // The time the console was open does not count when it closes.
        if (held)
            frameStart = gameTimeStamp = TimeSystem::Now();
    } else if (gameType == GAMETYPE_SINGLE && isServer && !demoMode) {
        const uint32_t now = TimeSystem::Now();
        const bool stepped = RunFixedSteps(now);
        // With the frame limit off a picture is drawn on every pass, a step
        // due or not; one drawn without a step saw no time go by.
        const bool uncapped = CurrentSettings().maxFPS == 0;
        if (stepped || uncapped) {
            if (!stepped)
                frameSeconds = 0.0f;
            hooks->DrawFrame(*this, now, false);
        }
        if (TicksBetween(lastGarbageCollect, now) > kGarbageIntervalSeconds * TimeSystem::TicksPerSecond()) {
            CollectGarbage();
            lastGarbageCollect = now;
        }
    } else {
        const uint32_t now = TimeSystem::Now();
        if (FrameDue(now)) {
            // Input, step and picture follow in this order, so the picture already shows what the
            // newest input did.
            hooks->ReadDevices(*this, false);
            StepWorld();
            hooks->DrawFrame(*this, now, false);
            frameStart = now;
            if (isServer && TicksBetween(lastGarbageCollect, now) >
                                kGarbageIntervalSeconds * TimeSystem::TicksPerSecond()) {
                CollectGarbage();
                lastGarbageCollect = now;
            }
        }
        // Runs on passes without a frame too, so the game clock keeps pace with real time between
        // frames.
        AdvanceClock(TimeSystem::Now());
    }
    if (endRequested) {
        // Cleared as it is reported, so one request gives exactly one end result.
        endRequested = false;
        return GAMERESULT_END_GAME;
    }
    return GAMERESULT_CONTINUE;
}

void Game::StepWorld()
{
    if (world && isServer)
        world->ServerLive();
    else if (world)
        world->ClientLive();
}

GameHooks& GameHooks::None()
{
    static GameHooks none;
    return none;
}

void GameHooks::ReadDevices(Game& game, bool paused)
{
    if (InputSystem::instance)
        InputSystem::instance->Update();
    // While paused, Start counts as not pressed and the general and player keys are not checked,
    // but the devices themselves are still updated.
    game.startPressed = !paused && StartKeyPressed();
    if (!paused) {
        generalKeys.Check();
        player1Keys.Check();
    }
    game.localCommand = LocalShipCommand();
    FlyLocalShipByBot(game);
}
