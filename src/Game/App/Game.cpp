/*
 * Runs one game session from start to end and the per-frame loop between. StartGame marks the
 * resource libraries, starts networking, makes the script's World, loads the level and then the
 * HUD textures and music. OnIdle is then called repeatedly: it reads input, steps the world as
 * server or client, draws, and returns GAMERESULT_END_GAME once an end has been requested. EndGame
 * undoes the start, finishing by releasing the libraries back to their marks and stopping the
 * network. The world is shared with Lua through the global `w`, and settings are read from the
 * configuration, many of them again each frame.
 */
#include "Game/App/Game.h"
#include "Game/Match/MatchFlow.h"
#include "Game/App/Config.h"
#include "Game/App/GameApp.h"
#include "Game/Console/GameConsole.h"
#include "Game/Demo/DemoSession.h"
#include "Game/Music/MemFile.h"
#include "Game/Music/Music.h"
#include "Game/Objects/GameObject.h"
#include "Game/Script/GameLua.h"
#include "Game/Script/ScriptGlobals.h"
#include "Game/World/GameEnums.h"
#include "Game/World/World.h"
#include "GameNetLink.h"
#include <Input/InputSystem.h>
#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/ModelLib.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <typeinfo>
#include <cstring>

Game* game = nullptr;

namespace {

constexpr float kCameraFar = 2600.0f;
constexpr uint32_t kGarbageIntervalSeconds = 5;
constexpr int kMusicRate = 32000;
// net_machine_type of a demo playback started without the menu (--start).
constexpr int kMachineTypeDemo = 2;

// GamePresets stores the model of entry i in modelIds[i], so the order here decides which id each
// ship gets.
const char* const kMenuShips[5] = {"Ships/Bulldog.mdl", "Ships/Cadillac.mdl", "Ships/Rabbit.mdl",
                                   "Ships/Seacat.mdl", "Ships/Wasp.mdl"};

struct IconFile {
    int netClass;
    const char* file;
};
// netClass is used directly as the index into iconTextures, so a new entry needs a class number
// that fits that array. Classes without an entry keep the -1 the constructor filled in.
const IconFile kIcons[] = {{2, "icon_defgun.tga"},    {3, "icon_grav.tga"}, {4, "icon_repair.tga"},
                           {5, "icon_container.tga"}, {6, "icon_tech.tga"}, {7, "icon_powerup.tga"}};

// The fallback of 1000 keeps the divisions and frame limits that use this rate meaningful when
// there is no time system.
uint32_t TicksPerSecond()
{
    return TimeSystem::instance ? TimeSystem::instance->ticksPerSecond : 1000;
}

// Updates the time system before reading it, so two calls within one frame can give different
// values. Code that needs one consistent time should call it once and keep the result, as OnIdle
// does. HudClock reads the ticks without this update.
uint32_t Now()
{
    if (!TimeSystem::instance)
        return 0;
    TimeSystem::instance->Update();
    return TimeSystem::instance->ticks;
}

bool KeyPressed(int key)
{
    return InputSystem::instance && InputSystem::instance->KeyPressed(key, 0);
}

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

World* WorldFromScriptGlobal()
{
    lua_State* L = GetLuaState();
    if (!L)
        return nullptr;
    LuaStackBlock block(L);
    // Fetches the globals table from the registry and reads `w` with a raw get, so no metamethod
    // on the globals table can run or raise an error here.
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
    // Only an explicit false counts as failure. A method that returns nothing yields nil for the
    // one requested result and is taken as success.
    return !(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
}

// The detail textures a level names in w.detailTextures (a list of names).
void MarkLevelDetailTextures(World* world)
{
    lua_State* L = GetLuaState();
    if (!L || !world)
        return;
    LuaStackBlock block(L);
    GameLuaPushRef(L, world->GetLuaRef());
    if (!lua_istable(L, -1))
        return;
    lua_pushstring(L, "detailTextures");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return;
    const lua_Integer count = luaL_len(L, -1);
    // The cap of 256 bounds the work a level script can cause, whatever length it reports. Entries
    // that are not strings are skipped, and so are names whose texture does not load.
    for (lua_Integer i = 1; i <= count && i <= 256; ++i) {
        lua_rawgeti(L, -1, i);
        if (lua_type(L, -1) == LUA_TSTRING) {
            const int id = texLib.LoadTexture(Str(lua_tostring(L, -1)));
            if (Texture* texture = id >= 0 ? texLib[id] : nullptr)
                texture->SetDetail(true);
        }
        // Drops the entry so that the list is at index -1 again for the next lua_rawgeti.
        lua_pop(L, 1);
    }
}

// Gives null for a negative id, for a missing sound system or for an unknown sound, so a sound
// that failed to load simply leaves its voice null.
Voice* CreateInterfaceVoice(int soundId)
{
    if (soundId < 0 || !SoundSystem::instance)
        return nullptr;
    WaveSound* sound = sndLib.GetSound(soundId);
    if (!sound)
        return nullptr;
    Voice* voice = SoundSystem::instance->CreateVoice(sound, 0);
    if (voice) {
        voice->flags |= VOICE_INTERFACE;
        voice->attenuation = 0;
    }
    return voice;
}

// Fixes the order of the library marks. StartGame marks from index 0 to 4 and EndGame releases
// from 4 to 0; i must be within 0 to 4, as nothing checks it.
FileLib* MarkedLibrary(int i)
{
    FileLib* libraries[5] = {&mtlLib, &modelLib, &texLib, &sndLib, &musLib};
    return libraries[i];
}

} // namespace

Game::Game(Window* gameWindow, GameDisplay display)
    : window(gameWindow), headless(display == GameDisplay::Headless)
{
    // The font's glyph batches come first, before anything else compiles a
    // render batch.
    if (!headless) {
        auto* texture = new Texture();
        Str found;
        ResolveDataFile(Str("Textures/SysFont7x14.tex"), found);
        if (!texture->Import(found, IMG_AUTO, 0)) {
            delete texture;
            FatalError("Could not load font");
        }
        font = new TextureFont();
        font->Init(texture, 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 0, FILTER_NEAREST);
    }
    // A transform owned by the game that the camera hangs on whenever AttachCamera does not follow
    // an object directly. It is made in headless mode too and lives until the destructor.
    cameraAnchor = new HPRXForm(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (!headless)
        menuCamera = new CameraVexo(window, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    GameCreateNetwork();
    // Integer division: at 1000 ticks per second a frame is due after 16 ticks and the send
    // interval is 33 ticks.
    minFrameTicks = TicksPerSecond() / 60;
    sendInterval = TicksPerSecond() / 30;
    std::fill(std::begin(modelIds), std::end(modelIds), -1);
    std::fill(std::begin(secondIds), std::end(secondIds), -1);
    std::fill(std::begin(iconTextures), std::end(iconTextures), -1);
    ResetMatchTables();
}

Game::~Game()
{
    // FreeAll deletes the camera first, and only then does the anchor go, because the camera may
    // still be attached to it.
    FreeAll();
    delete cameraAnchor;
    cameraAnchor = nullptr;
    pendingMessages.clear();
}

void Game::FreeAll()
{
    // EndGame has to run before the libraries are emptied below, since it still calls into the
    // world and releases library marks. `running` is set at the very start of StartGame, so this
    // also cleans up after a start that failed halfway.
    if (running)
        EndGame();
    delete camera;
    camera = nullptr;
    delete menuCamera;
    menuCamera = nullptr;
    // The console was built on the font, so it is deleted before the font.
    delete console;
    console = nullptr;
    delete font;
    font = nullptr;
    ReleaseVoices();
    mtlLib.FreeThis();
    modelLib.FreeThis();
    texLib.FreeThis();
    sndLib.FreeThis();
    musLib.FreeThis();
    GameDeleteNetwork();
}

void Game::GamePresets()
{
    PreRender();
    for (int i = 0; i < 5; ++i)
        modelIds[i] = modelLib.LoadModel(Str(kMenuShips[i]));
}

void Game::CreateLocalPlayer()
{
    if (!world || noLocalPlayer)
        return;
    const Str name = CfgGetStr("player_name", "Player");
    const Str ship = CfgGetStr("player_ship", "Ship_Wasp");
    const int team = CfgGetInt("player_team", 1);
    // Client id 0 is the local player. An empty name or ship in the configuration is replaced by
    // the default here and again in the user info below, so both places have to agree.
    GameObject* created = world->CreatePlayerObject(0, name.IsEmpty() ? Str("Player") : name, team,
                                                    ship.IsEmpty() ? Str("Ship_Wasp") : ship);
    if (created)
        created->SetName(name.IsEmpty() ? "Player" : name.data());
    NetPackUserInfo& info = userInfo[0];
    info = NetPackUserInfo();
    info.clientId = 0;
    // Copies at most one byte less than the field, so a long name is cut and the last byte keeps
    // the value from the fresh NetPackUserInfo.
    std::strncpy(info.name, name.IsEmpty() ? "Player" : name.data(), NetPackUserInfo::kNameField - 1);
    std::strncpy(info.ship, ship.IsEmpty() ? "Ship_Wasp" : ship.data(), NetPackUserInfo::kShipField - 1);
    info.team = static_cast<signed char>(std::clamp(team, 1, 4));
    shipLostTime = 0;
}

void Game::LoadHudResources()
{
    detailTexture = texLib.LoadTexture(Str("detail.tga"));
    crosshairTexture = texLib.LoadTexture(Str("crosshair.tga"));
    panelTexture = texLib.LoadTexture(Str("panel.tga"));
    for (const IconFile& icon : kIcons)
        iconTextures[icon.netClass] = texLib.LoadTexture(Str(icon.file));
    messageSound = sndLib.LoadSound(Str("message.wav"));
    incomingSound = sndLib.LoadSound(Str("incoming.wav"));
    messageVoice = CreateInterfaceVoice(messageSound);
    incomingVoice = CreateInterfaceVoice(incomingSound);
}

// Nulls the voices after releasing them, so that EndGame and a later FreeAll can both call this
// without releasing the same voice twice.
void Game::ReleaseVoices()
{
    if (SoundSystem::instance) {
        SoundSystem::instance->ReleaseVoice(messageVoice);
        SoundSystem::instance->ReleaseVoice(incomingVoice);
    }
    messageVoice = nullptr;
    incomingVoice = nullptr;
}

void Game::StartMusic()
{
    // The file callbacks are installed even when music is off or the game is headless; only
    // opening the device depends on those settings.
    MusicSetFileCallbacks(memopen, memclose, memread, memseek, memtell);
    if (!musicEnabled || headless)
        return;
    musicPlaying = MusicInit(kMusicRate);
    if (!musicPlaying) {
        LogPrint("Game::StartGame(): Could not open the sound device for music; playing without music\n");
        return;
    }
    Str found;
    ResolveDataFile(Str("Zendrak.xm"), found);
    musicModule = MusicLoadModule(found);
    if (!musicModule) {
        LogPrint("Game::StartGame(): Could not load music Zendrak.xm\n");
        // The device is already open at this point, so it is closed again and musicPlaying
        // cleared. Otherwise StopMusic would close it a second time.
        MusicClose();
        musicPlaying = false;
        return;
    }
    MusicPlayModule(musicModule);
}

// Takes the music down in the reverse of StartMusic: stop and free the module, then close the
// device. It does nothing when no device was opened, so EndGame can call it unconditionally.
void Game::StopMusic()
{
    if (!musicPlaying)
        return;
    if (musicModule) {
        MusicStopModule(musicModule);
        MusicFreeModule(musicModule);
        musicModule = nullptr;
    }
    MusicClose();
    musicPlaying = false;
}

// Returns false on failure without undoing what was already set up: `running` stays true, and
// EndGame does the cleaning. The steps depend on their order: marks before any load, the world
// before the demo or connection, the server's mode before the level is chosen.
bool Game::StartGame(const Str& configuredLevelPath)
{
    Str levelPath = configuredLevelPath;
    running = true;
    menuMessage.Empty();
    int serverLevelCount = 0;
    int serverMaxScore = 1;
    matchRunning = false;
    showScore = true;
    endRequested = false;
    movieRecording = false;
    if (CfgGetInt("net_machine_type", 1) == kMachineTypeDemo)
        demoMode = true;
    // Recording needs the value to be exactly 1 and is ruled out during playback. The recording is
    // opened further down, and only on a client.
    demoRecording = CfgGetInt("dbg_demorecord", 0) == 1 && !demoMode;
    demoFile = nullptr;

    gameStartTicks = Now();
    // Everything loaded after these marks, including the debris model and the HUD textures,
    // belongs to this game and is handed back in EndGame.
    for (int i = 0; i < 5; ++i)
        libraryMarks[i] = MarkedLibrary(i)->Mark();

    gameType = CfgGetInt("game_type", 2);
    texLib.SetBaseDir(CfgGetStr("sys_dir_textures", "Textures"));
    modelLib.SetBaseDir(CfgGetStr("sys_dir_models", "Models"));
    sndLib.SetBaseDir(CfgGetStr("sys_dir_sounds", "Sounds"));

    LogPrint("\nStarting new game, level %s, mode %s\n", levelPath.data(), GameTypeName(gameType));

    // A machine type other than the server's makes this a client, unless demoMode is set; many
    // conditions below therefore test both isServer and demoMode.
    isServer = CfgGetInt("net_machine_type", 1) == NET_MACHINE_TYPE_SERVER;
    musicEnabled = CfgGetInt("music", 0) != 0;
    Str address = CfgGetStr("net_server_address", "LAN");
    address.toLower();
    // A demo plays without a connection: it opens no sockets. A client
    // always needs them (its mode comes from the server it finds).
    GameNetStart(isServer, (gameType != GAMETYPE_SINGLE || !isServer) && !demoMode, address,
                 CfgGetStr("net_game_name", "TestGame"), CfgNetTimeout(), gameType);

    maxScore = CfgMaxScore(gameType);
    distancePickup = ScriptGlobalNumber("ShipTool", "distancePickup", 0.0f);

    if (!headless) {
        camera = new OrbitCamera(window, nullptr, 0.0f, 0.0f, 0.0f);
        camera->SetFar(kCameraFar);
        camera->SetPersp();
    }
    modelIds[kModelIdDebris] = modelLib.LoadModel(Str("Debris.mdl"));

    if (!headless) {
        console = new GameConsole(font);
        console->SetDelimiters(Str(" ().,;:="));
        if (window)
            console->SetSize(window->GetWidth() - 128, window->GetHeight() - 128, true);
        console->SetPos(64, 64);
        console->printf("%s console\n", strGameName.data());
    }

    ResetMatchTables();

    // The script creates the world and stores it in the global `w`; the next line reads it back as
    // a native pointer. If the statement fails, `w` holds no world and the start is given up.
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
        menuMessage.printf("Could not open demo file %s", DemoPlaybackPath(gameType).data());
        return false;
    }
    if (demoMode)
        levelPath = DemoPlaybackLevel(*this, levelPath);
    if (!isServer && !demoMode) {
        if (address == "lan")
            LogPrint("Searching for game \"%s\" on local server\n",
                     CfgGetStr("net_game_name", "TestGame").data());
        else
            LogPrint("Connecting to server %s\n", address.data());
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

    // The mip level reduction covers only the level's Load and Preload. It is set back to 0 before
    // the failure check, so it is also undone when loading fails, and the HUD textures loaded
    // later keep full size.
    texLib.SetDropMipLevels(CfgGetInt("gfx_texturesize", 1));
    // Preload runs only if Load succeeded, and `preloaded` is true only when both did.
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

    MarkLevelDetailTextures(world);

    // The client introduces itself only after its level is loaded, passing on the level count and
    // score limit that MatchConnect filled in.
    if (!isServer && !demoMode && !MatchIntroduce(*this, *world, serverLevelCount, serverMaxScore))
        return false;
    if (isServer) {
        CreateLocalPlayer();
        // Single player needs nobody to join: the match runs at once.
        if (gameType == GAMETYPE_SINGLE) {
            matchRunning = true;
            showScore = false;
        }
    }
    if (!isServer && !demoMode && demoRecording)
        DemoOpenRecording(*this, levelPath);

    if (!headless)
        LoadHudResources();

    if (!headless)
        texLib.SetupTextures();
    paused = false;
    // Restarts the clocks after the slow loading, so the first frame is not measured from before
    // the level load.
    frameStart = gameTimeStamp = Now();
    lastGarbageCollect = frameStart;

    StartMusic();
    return true;
}

// The order matters: the world is unloaded through its script and destroyed first, then its last
// script reference is dropped and collected, and only afterwards are the library entries it may
// use released.
void Game::EndGame()
{
    StopMusic();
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
    // Clearing `w` removes the script's global reference, so the collection that follows can
    // reclaim the world's table unless something else still holds it.
    if (lua_State* L = GetLuaState()) {
        lua_pushnil(L);
        lua_setglobal(L, "w");
    }
    CollectGarbage();
    delete camera;
    camera = nullptr;
    delete console;
    console = nullptr;
    consoleVisible = false;
    ReleaseVoices();
    for (int i = 4; i >= 0; --i) {
        // A mark of -1 means none is held, so that library is left alone. Resetting each mark to
        // -1 keeps a second EndGame from releasing it again.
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
    return TimeSystem::instance ? TimeSystem::instance->ticks : 0;
}

uint32_t Game::TicksBetween(uint32_t earlier, uint32_t now)
{
    return now >= earlier ? now - earlier : now - earlier - 1;
}

// Adds the time since the last stamp to gameTime and moves the stamp. Pause and the console hold
// move the stamp without adding, which is how standing time is left out of gameTime.
void Game::AdvanceClock(uint32_t now)
{
    gameTime += TicksBetween(gameTimeStamp, now);
    gameTimeStamp = now;
}

// Tells whether enough time has passed for a new frame and, only then, stores its length in
// frameSeconds. With 1000 ticks per second, 16 elapsed ticks give 0.016 seconds; at least one tick
// is counted, so the length is never zero.
bool Game::FrameDue(uint32_t now)
{
    const uint32_t elapsed = TicksBetween(frameStart, now);
    if (elapsed < minFrameTicks)
        return false;
    frameSeconds = static_cast<float>(std::max<uint32_t>(elapsed, 1)) / static_cast<float>(TicksPerSecond());
    return true;
}

// A negative mode toggles, 0 resumes and a positive mode pauses. Resuming restarts both clocks, so
// the paused time neither makes one huge frame nor counts as game time.
void Game::Pause(int mode)
{
    paused = mode < 0 ? !paused : mode > 0;
    if (!paused) {
        frameStart = Now();
        gameTimeStamp = frameStart;
    }
}

void Game::RunCameraKeys()
{
    if (!camera)
        return;
    for (int row = 0; row < GENKEY_COUNT; ++row) {
        const float s = generalKeys.GetState(row);
        if (s == 0.0f)
            continue;
        switch (row) {
        case GENKEY_CAMERA_PITCH_UP:
            camera->PitchUpDownRaw(-s);
            break;
        case GENKEY_CAMERA_PITCH_DOWN:
            camera->PitchUpDownRaw(s);
            break;
        case GENKEY_CAMERA_ZOOM_IN:
            // At distance zero the camera cannot move closer, so zooming in straightens the view
            // instead by clearing pitch and heading.
            if (camera->GetDist() == 0.0f) {
                camera->SetPitch(0.0f);
                camera->SetHeading(0.0f);
            } else {
                camera->BackForwardRaw(-s);
            }
            break;
        case GENKEY_CAMERA_ZOOM_OUT:
            camera->BackForwardRaw(s);
            break;
        case GENKEY_CAMERA_ROTATE_LEFT:
            camera->HeadLeftRight(-s);
            break;
        case GENKEY_CAMERA_ROTATE_RIGHT:
            camera->HeadLeftRight(s);
            break;
        default:
            break;
        }
    }
}

void Game::RunFunctionKeys()
{
    // With the console open this key only closes it; ending the game takes another press. The end
    // is just a request, which OnIdle picks up at the end of the same call.
    if (KeyPressed(27)) {
        if (consoleVisible)
            consoleVisible = false;
        else
            endRequested = true;
    }
    if (KeyPressed(96))
        consoleVisible = !consoleVisible;
    if (KeyPressed(0x8A))
        showScore = !showScore;
    // Writes the setting rather than drawHUD, because ReadFrameConfig overwrites drawHUD from the
    // configuration on every rendered frame.
    if (KeyPressed(0x8B))
        CfgSetInt("gfx_drawHUD", drawHUD ? 0 : 1);
    if (KeyPressed(0x8C)) {
        inputMode = !inputMode;
        if (InputSystem::instance)
            InputSystem::instance->SetMode(inputMode);
    }
    if (KeyPressed(0x8D))
        Pause(-1);
    if (KeyPressed(0x8E))
        editMode = !editMode;
    if (KeyPressed(0x94))
        CfgSetInt("dbg_status", CfgGetInt("dbg_status", 0) == 0 ? 1 : 0);
    if (KeyPressed(0x91) && CfgGetInt("dbg_devmode", 0) != 0)
        movieRecording = !movieRecording;
    if (KeyPressed(0x92) && world)
        world->MakeScreenShot();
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
    return g.consoleVisible && g.isServer && g.gameType == GAMETYPE_SINGLE && !g.demoMode;
}

} // namespace

// Called over and over by the main loop. While paused or held it draws and handles input but does
// not step the world; otherwise it runs a whole frame when one is due and just advances the clock
// when not.
GameResultCode Game::OnIdle()
{
    PROFILE_CALL(PROFILE_FRAME, "Game::OnIdle");
    // A pause takes precedence over the console hold, since Pause restarts the clocks itself on
    // resuming.
    const bool held = !paused && ConsoleHoldsGame(*this);
    if (paused || held) {
        if (!headless)
            Render();
        if (InputSystem::instance)
            InputSystem::instance->Update();
        if (consoleVisible && console)
            console->HandleInput();
        RunFunctionKeys();
        // Peers keep being heard and answered while the simulation stands.
        if (world && gameType != GAMETYPE_SINGLE)
            world->NetworkIdle();
        // The time the console was open does not count when it closes.
        if (held)
            frameStart = gameTimeStamp = Now();
    } else {
        const uint32_t now = Now();
        if (FrameDue(now)) {
            if (InputSystem::instance)
                InputSystem::instance->Update();
            if (consoleVisible && console) {
                console->HandleInput();
                // Clears the key states so that typing in the console does not also steer the ship
                // or the camera.
                generalKeys.Clear();
                player1Keys.Clear();
            } else {
                generalKeys.Check();
                player1Keys.Check();
            }
            RunCameraKeys();
            RunFunctionKeys();
            if (world && isServer)
                world->ServerLive();
            else if (world)
                world->ClientLive();
            // Takes at most ten pictures per second: at 1000 ticks per second, one whenever 100 or
            // more ticks have passed since the last.
            if (movieRecording && world && TicksBetween(lastMovieFrame, now) >= TicksPerSecond() / 10) {
                world->MakeScreenShot();
                lastMovieFrame = now;
            }
            if (!headless && !(world && world->GetPlayerState() == 1))
                Render();
            // Uses the time read at the start of the frame, so the work done in this frame counts
            // towards the next one's length.
            frameStart = now;
            // A server forces a full Lua collection when more than five seconds have passed since
            // the last, which is 5000 ticks at 1000 per second.
            if (isServer &&
                TicksBetween(lastGarbageCollect, now) > kGarbageIntervalSeconds * TicksPerSecond()) {
                CollectGarbage();
                lastGarbageCollect = now;
            }
        }
        // Runs on every call, whether a frame was due or not, so gameTime follows real time and
        // not the frame rate.
        AdvanceClock(Now());
    }
    if (endRequested) {
        endRequested = false;
        return GAMERESULT_END_GAME;
    }
    return GAMERESULT_CONTINUE;
}

void Game::ReadFrameConfig()
{
    maxLOD = std::clamp(CfgGetInt("gfx_maxlod", 0), 0, 100);
    // maxLOD is the lower bound here, so minLOD can never fall below it: with gfx_maxlod 30 and
    // gfx_minlod 10, both become 30.
    minLOD = std::clamp(CfgGetInt("gfx_minlod", 0), maxLOD, 100);
    drawHUD = CfgGetInt("gfx_drawHUD", 1) != 0;
    drawColliders = CfgGetInt("dbg_cols", 0) != 0;
    drawAABBs = CfgGetInt("dbg_aabb", 0) != 0;
    showStatus = CfgGetInt("dbg_status", 0) != 0;
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->SetStateInt(RS_POLYGON_LIMIT, std::clamp(CfgGetInt("gfx_polymode", 2), 0, 2));
    if (camera) {
        camera->SetLighting(CfgGetInt("gfx_lighting", 1) != 0 ? 1 : 0);
        camera->SetTexturing(CfgGetInt("gfx_texturing", 1) != 0 ? 1 : 0);
    }
    const int fog = CfgGetInt("gfx_fog", 0);
    rs->SetStateBool(RS_FOG, fog != 0);
    // Any nonzero value switches fog on, but the mode changes only for 0 to 2; a value of 5 gives
    // fog in whatever mode was set before.
    if (fog >= 0 && fog <= 2)
        rs->SetStateInt(RS_FOG_MODE, fog);
    rs->SetDetailTexturing(CfgGetInt("gfx_detailtexture", 0) != 0);
}

// Draws nothing without a render system or camera, so a headless game passes through harmlessly.
// The configuration is read first because the detail texture and the camera settings depend on it.
void Game::Render()
{
    PROFILE_CALL(PROFILE_FRAME, "Game::Render");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !camera)
        return;
    ReadFrameConfig();
    if (rs->HasMultiTexture() && rs->GetDetailTexturing() && detailTexture >= 0)
        rs->SetTexture(texLib[detailTexture], 1, nullptr);
    // Sound is updated before camera->Update, so it works with the camera as the previous update
    // left it, apart from changes made directly since.
    if (world)
        world->RenderSound(camera);
    camera->Update();
    camera->BeginRender();
    rs->Color(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    if (world)
        world->Render(camera);
    RenderHUD();
    rs->SetStateBool(RS_BLENDING, false);
    camera->EndRender();
}

void Game::AttachCamera(XForm* xform, bool follow)
{
    if (!camera)
        return;
    auto* hpr = dynamic_cast<HPRXForm*>(xform);
    // The exact type is compared, so classes derived from HPRXForm, such as bones and billboards,
    // are not followed but handled through the anchor below.
    if (follow && hpr && typeid(*hpr) == typeid(HPRXForm)) {
        camera->AttachTo(hpr);
        return;
    }
    if (follow && xform)
        LogPrint("Game::AttachCamera(): the camera follows only a heading-pitch-roll transform\n");
    // Places the anchor at the object's world position, so the camera stays there when the object
    // moves on. The heading, pitch and roll are copied only from a transform that has them. With a
    // null xform the anchor stays where it was.
    if (xform && xform != cameraAnchor) {
        cameraAnchor->SetPos(xform->GetWorldOrigin());
        if (hpr)
            cameraAnchor->SetRot(hpr->GetRot());
    }
    camera->AttachTo(cameraAnchor);
}
