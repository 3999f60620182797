/*
 * Connects a game to the screen, the speakers and the input devices, and registers itself with the
 * game as its hooks. The font, the camera anchor and the menu camera live as long as the view,
 * while the match camera, the console and the interface voices belong to one match and are null
 * outside it. In a frame, ReadDevices turns keys into the local ship command, camera moves and
 * switches, and DrawFrame decides whether Render runs. Render copies the current settings first,
 * then updates the sounds and draws the world and the HUD. Match resources are made in
 * MatchOpening and MatchOpened and given back in MatchClosing and MatchClosed.
 */
#include "Game/Ui/GameView.h"
#include "Game/Session/Bots.h"
#include "Game/Core/Config.h"
#include "Game/Core/KeyTables.h"
#include "Game/Console/GameConsole.h"
#include "Game/Music/MemFile.h"
#include "Game/Music/Music.h"
#include "Game/Script/GameLua.h"
#include "Game/World/World.h"
#include <Input/InputSystem.h>
#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <cstdarg>
#include <typeinfo>

namespace {

constexpr float kCameraFar = 2600.0f;
constexpr int kMusicRate = 32000;

struct IconFile {
    int netClass;
    const char* file;
};
// The netClass value is used directly as an index into iconTextures, so it must stay inside that
// array. Classes not listed here keep the -1 set by the constructor.
const IconFile kIcons[] = {{2, "icon_defgun.tga"},    {3, "icon_grav.tga"}, {4, "icon_repair.tga"},
                           {5, "icon_container.tga"}, {6, "icon_tech.tga"}, {7, "icon_powerup.tga"}};

// The position in this list becomes the index in game.modelIds, and the loop in GamePresets has
// the same count written out, so change them together.
const char* const kMenuShips[5] = {"Ships/Bulldog.mdl", "Ships/Cadillac.mdl", "Ships/Rabbit.mdl",
                                   "Ships/Seacat.mdl", "Ships/Wasp.mdl"};

bool KeyPressed(int key)
{
    return InputSystem::instance && InputSystem::instance->KeyPressed(key, 0);
}

// Null means the sound did not load or there is no sound system. StartVoice accepts that, so a
// missing file costs only its sound.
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

void StartVoice(Voice* voice)
{
    if (voice)
        voice->command = VOICE_CMD_PLAY;
}

} // namespace

GameView::GameView(Game& g, Window* gameWindow) : game(g), window(gameWindow)
{
    // Texture ids count from 0 upwards as valid, so "none" has to be -1, not 0.
    std::fill(std::begin(iconTextures), std::end(iconTextures), -1);
    // The font's glyph batches come first, before anything else compiles a
    // render batch.
    auto* texture = new Texture();
    Str found;
    ResolveDataFile(Str("Textures/SysFont7x14.tex"), found);
    // A missing font ends the program, unlike a missing music module or sound, because the console
    // is built on it. The texture is still ours to delete here, as no font has taken it yet.
    if (!texture->Import(found, IMG_AUTO, 0)) {
        delete texture;
        FatalError("Could not load font");
    }
    font = new TextureFont();
    font->Init(texture, 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 0, FILTER_NEAREST);
    // The match camera is attached to this transform when it should stand still instead of
    // following a ship; AttachCamera copies the wanted pose into it.
    cameraAnchor = new HPRXForm(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    menuCamera = new CameraVexo(window, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // Registered last, when the font, the anchor and the menu camera already exist for any hook
    // call to use.
    game.SetHooks(this);
}

// A running game is ended first, while the view is still its hooks and its objects still exist.
// The hooks are then cleared before anything is deleted, so the game keeps no pointer to a dying
// view. The console goes before the font it was built with, and the camera before the anchor it
// may be attached to.
GameView::~GameView()
{
    if (game.running)
        game.EndGame();
    game.SetHooks(nullptr);
    delete camera;
    camera = nullptr;
    delete menuCamera;
    menuCamera = nullptr;
    delete console;
    console = nullptr;
    delete font;
    font = nullptr;
    ReleaseVoices();
    delete cameraAnchor;
    cameraAnchor = nullptr;
}

// Loads what the menu shows and plays. A ship model that fails to load leaves its negative id in
// modelIds and its textures are skipped.
void GameView::GamePresets()
{
    PreRender();
    for (int i = 0; i < 5; ++i) {
        game.modelIds[i] = modelLib.LoadModel(Str(kMenuShips[i]));
        // Their textures now, not on their first drawing: a game that draws
        // them first (a client started at once) would take them with it.
        Model* model = game.modelIds[i] >= 0 ? modelLib[game.modelIds[i]] : nullptr;
        if (MaterialVexo* material = model ? model->GetMtl() : nullptr)
            material->TexSetup();
    }
    // The sounds are named by bare file name, so the directory must be set before the first of
    // them is loaded.
    sndLib.SetBaseDir(CfgGetStr("sys_dir_sounds", "Sounds"));
    sounds.LoadMenuSounds();
    menu.LoadTextures();
}

void GameView::PreRender()
{
    hud.PreRender();
}

MenuAction GameView::MainMenu()
{
    return menu.Frame(*this);
}

bool GameView::WaitingFrame()
{
    return menu.WaitingFrame(*this);
}

void GameView::RenderHUD()
{
    hud.Draw(*this);
}

// Creates new voices without releasing earlier ones, so ReleaseVoices has to run between two
// calls; MatchClosed does that.
void GameView::LoadHudResources()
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

// The pointers are cleared even when the sound system is gone, so a late IncomingWarning or
// MessageLineSound does nothing.
void GameView::ReleaseVoices()
{
    if (SoundSystem::instance) {
        SoundSystem::instance->ReleaseVoice(messageVoice);
        SoundSystem::instance->ReleaseVoice(incomingVoice);
    }
    messageVoice = nullptr;
    incomingVoice = nullptr;
}

void GameView::StartMusic()
{
    // Must be in place before MusicLoadModule, which reads the module through these callbacks.
    MusicSetFileCallbacks(memopen, memclose, memread, memseek, memtell);
    if (!musicEnabled)
        return;
    // From here on musicPlaying means that the music device is open. StopMusic closes the device
    // only if it is set, so the failed load below has to close it and reset the flag itself.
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
        MusicClose();
        musicPlaying = false;
        return;
    }
    MusicPlayModule(musicModule);
}

// The module is stopped and freed while the device is still open. A second call returns at once
// because the flag is cleared.
void GameView::StopMusic()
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

// The detail textures a level names in w.detailTextures (a list of names).
void GameView::MarkLevelDetailTextures()
{
    lua_State* L = GetLuaState();
    if (!L || !game.world)
        return;
    // The world table and the list pushed below are not popped on any return path; that is left to
    // this block.
    LuaStackBlock block(L);
    GameLuaPushRef(L, game.world->GetLuaRef());
    if (!lua_istable(L, -1))
        return;
    lua_pushstring(L, "detailTextures");
    // A raw read, so looking up the field calls no metamethod of the level's table.
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return;
    const lua_Integer count = luaL_len(L, -1);
    // The cap bounds the work whatever length the level reports: of 300 names, the first 256 are
    // looked at.
    for (lua_Integer i = 1; i <= count && i <= 256; ++i) {
        lua_rawgeti(L, -1, i);
        // Testing for the exact string type leaves out numbers, which lua_tostring would convert
        // in place inside the list. The name must also be allowed before it reaches the texture
        // loader.
        if (lua_type(L, -1) == LUA_TSTRING && LuaAllowDataName(L, lua_tostring(L, -1), "detailTextures")) {
            const int id = texLib.LoadTexture(Str(lua_tostring(L, -1)));
            if (Texture* texture = id >= 0 ? texLib[id] : nullptr)
                texture->SetDetail(true);
        }
        // Takes the entry off again so that the list is back at index -1 for the next turn.
        lua_pop(L, 1);
    }
}

// Overwrites camera and console without deleting them, so MatchClosed must have run since the
// previous opening. The music switch is read here and used later by StartMusic.
void GameView::MatchOpening(Game&)
{
    movieRecording = false;
    musicEnabled = CfgGetInt("music", 0) != 0;
    camera = new OrbitCamera(window, nullptr, 0.0f, 0.0f, 0.0f);
    camera->SetFar(kCameraFar);
    camera->SetPersp();
    console = new GameConsole(font);
    console->SetDelimiters(Str(" ().,;:="));
    // Together with the position 64, 64 this leaves a margin of 64 on each side: a window of 1024
    // by 768 gives a console of 896 by 640.
    if (window)
        console->SetSize(window->GetWidth() - 128, window->GetHeight() - 128, true);
    console->SetPos(64, 64);
    console->printf("%s console\n", strGameName.data());
}

// The level's detail textures and the HUD textures are loaded before SetupTextures, so they are
// already in the library when it runs.
void GameView::MatchOpened(Game&)
{
    MarkLevelDetailTextures();
    LoadHudResources();
    sounds.OpenMatch();
    texLib.SetupTextures();
    StartMusic();
}

// Closing the sounds also drops the ship pointers they keep for comparing one frame with the next.
void GameView::MatchClosing(Game&)
{
    sounds.CloseMatch();
    StopMusic();
}

void GameView::MatchClosed(Game&)
{
    delete camera;
    camera = nullptr;
    delete console;
    console = nullptr;
    consoleVisible = false;
    ReleaseVoices();
}

// False tells the caller that no console exists and the line was not shown.
bool GameView::ConsoleLine(const char* text)
{
    if (!console)
        return false;
    console->Print(text);
    return true;
}

const XForm* GameView::EyeTransform() const
{
    return camera ? camera->GetXForm() : nullptr;
}

void GameView::IncomingWarning()
{
    StartVoice(incomingVoice);
}

void GameView::MessageLineSound()
{
    StartVoice(messageVoice);
}

void GameView::ScreenShot(const char* fileName)
{
    if (RenderSystem::instance && window)
        RenderSystem::instance->ScreenShot(fileName, window->GetWidth(), window->GetHeight());
}

// Each row's state is both the switch and the amount: zero skips the row, anything else scales the
// movement. While the console is open ReadDevices clears the table, so nothing moves. The target
// keys are handled here too and therefore also need a camera.
void GameView::RunCameraKeys()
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
            // At distance zero there is nothing left to zoom, so the key turns the view straight
            // ahead instead.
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
        case GENKEY_TARGET_NEXT:
            hud.PickTarget(game.world, HudTargetPick::Next);
            break;
        case GENKEY_TARGET_NEAREST:
            hud.PickTarget(game.world, HudTargetPick::Nearest);
            break;
        case GENKEY_TARGET_AHEAD:
            hud.PickTarget(game.world, HudTargetPick::Ahead);
            break;
        case GENKEY_CAMERA_ROTATE_RIGHT:
            camera->HeadLeftRight(s);
            break;
        default:
            break;
        }
    }
}

void GameView::RunFunctionKeys()
{
    // One key with two uses: with the console open it only closes it, and it takes another press
    // to ask for the end of the game.
    if (KeyPressed(27)) {
        if (consoleVisible)
            consoleVisible = false;
        else
            game.endRequested = true;
    }
    if (KeyPressed(96))
        consoleVisible = !consoleVisible;
    if (KeyPressed(0x8A))
        game.showScore = !game.showScore;
    // Only the setting is changed here; drawHUD itself follows when ApplySettings copies the
    // settings at the next Render.
    if (KeyPressed(0x8B))
        CfgSetInt("gfx_drawHUD", drawHUD ? 0 : 1);
    if (KeyPressed(0x8C)) {
        inputMode = !inputMode;
        if (InputSystem::instance)
            InputSystem::instance->SetMode(inputMode);
    }
    if (KeyPressed(0x8D))
        game.Pause(-1);
    if (KeyPressed(0x8E))
        game.editMode = !game.editMode;
    if (KeyPressed(0x94))
        CfgSetInt("dbg_status", CurrentSettings().showStatus ? 0 : 1);
    if (KeyPressed(0x91) && CurrentSettings().devMode)
        movieRecording = !movieRecording;
    if (KeyPressed(0x92) && game.world)
        game.world->MakeScreenShot();
}

void GameView::ApplySettings(const Settings& settings)
{
    switches.Take(settings);
    drawHUD = settings.drawHUD;
    showStatus = settings.showStatus;
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->SetStateInt(RS_POLYGON_LIMIT, settings.polygonMode);
    if (camera) {
        camera->SetLighting(settings.lighting ? 1 : 0);
        camera->SetTexturing(settings.texturing ? 1 : 0);
    }
    // One number serves as switch and mode: 0 turns fog off, while 2 turns it on and selects mode
    // 2.
    rs->SetStateBool(RS_FOG, settings.fog != 0);
    rs->SetStateInt(RS_FOG_MODE, settings.fog);
    rs->SetDetailTexturing(settings.detailTexture);
    ApplyVolumes(settings);
}

// Settings count in tenths, so 7 becomes 0.7. The last applied value is remembered to pass on
// changes only, and for sound it is stored only once a sound system has received it.
void GameView::ApplyVolumes(const Settings& settings)
{
    const float soundVolume = static_cast<float>(settings.soundVolume) / 10.0f;
    if (soundVolume != appliedSoundVolume && SoundSystem::instance) {
        SoundSystem::instance->SetVolume(soundVolume);
        appliedSoundVolume = soundVolume;
    }
    const float musicVolume = static_cast<float>(settings.musicVolume) / 10.0f;
    if (musicVolume != appliedMusicVolume) {
        MusicSetVolume(musicVolume);
        appliedMusicVolume = musicVolume;
    }
}

void GameView::Render()
{
    PROFILE_CALL(PROFILE_FRAME, "Game::Render");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !camera)
        return;
    ApplySettings(CurrentSettings());
    if (rs->HasMultiTexture() && rs->GetDetailTexturing() && detailTexture >= 0)
        rs->SetTexture(texLib[detailTexture], 1, nullptr);
    sounds.Update(game, game.frameSeconds);
    if (game.world)
        game.world->RenderSound(camera);
    camera->Update();
    camera->BeginRender();
    rs->Color(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    if (game.world)
        game.world->Render(camera, switches);
    // Drawn after the world so that it lies on top, and before EndRender. Blending is switched off
    // afterwards so it does not carry over.
    RenderHUD();
    rs->SetStateBool(RS_BLENDING, false);
    camera->EndRender();
}

void GameView::AttachCamera(XForm* xform, bool follow)
{
    if (!camera)
        return;
    auto* hpr = dynamic_cast<HPRXForm*>(xform);
    // The cast also accepts classes derived from HPRXForm; the typeid test narrows this to exactly
    // that class. Others fall through to the fixed anchor.
    if (follow && hpr && typeid(*hpr) == typeid(HPRXForm)) {
        camera->AttachTo(hpr);
        return;
    }
    if (follow && xform)
        LogPrint("GameView::AttachCamera(): the camera follows only a heading-pitch-roll transform\n");
    // A null transform leaves the anchor at its last pose. One without heading, pitch and roll
    // moves it but keeps the old rotation.
    if (xform && xform != cameraAnchor) {
        cameraAnchor->SetPos(xform->GetWorldOrigin());
        if (hpr)
            cameraAnchor->SetRot(hpr->GetRot());
    }
    camera->AttachTo(cameraAnchor);
}

void GameView::ReadDevices(Game&, bool paused)
{
    if (InputSystem::instance)
        InputSystem::instance->Update();
    // A paused game gets no new ship command, but the function keys still run, since one of them
    // is the pause key.
    if (paused) {
        game.startPressed = false;
        if (consoleVisible && console)
            console->HandleInput();
        RunFunctionKeys();
        return;
    }
    if (consoleVisible && console) {
        console->HandleInput();
        // Cleared rather than left alone, so a key held while the console opens does not go on
        // steering.
        generalKeys.Clear();
        player1Keys.Clear();
    } else {
        generalKeys.Check();
        player1Keys.Check();
    }
    game.localCommand = LocalShipCommand();
    // Runs after the assignment above, which would otherwise overwrite anything the bot puts into
    // the command.
    FlyLocalShipByBot(game);
    RunCameraKeys();
    RunFunctionKeys();
    game.startPressed = !ConsoleOpen() && StartKeyPressed();
}

void GameView::DrawFrame(Game&, uint32_t now, bool standing)
{
    if (standing) {
        Render();
        return;
    }
    // At most ten pictures a second: with 1000 ticks per second, the next one waits until 100
    // ticks have passed.
    if (movieRecording && game.world &&
        Game::TicksBetween(lastMovieFrame, now) >= TimeSystem::TicksPerSecond() / 10) {
        game.world->MakeScreenShot();
        lastMovieFrame = now;
    }
    if (!(game.world && game.world->GetPlayerState() == 1))
        Render();
}
