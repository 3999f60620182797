#pragma once
#include "Game/GameApi.h"
#include "Game/Match/Game.h"
#include "Game/Match/GameHooks.h"
#include "Game/Render/ViewSwitches.h"
#include "Game/Ui/GameViewSound.h"
#include "Game/Ui/Hud.h"
#include "Game/Ui/MenuAction.h"
#include "Game/Ui/MenuScreen.h"
#include "Game/Ui/ScreenShotAt.h"
#include <cstdint>

class Window;
class GameConsole;
class CameraVexo;
class OrbitCamera;
class HPRXForm;
class XForm;
class TextureFont;
class Voice;
struct MusicModule;

// The presentation of a game in a window: the cameras, the font and the
// console, the HUD with its textures and voices, the music, the function and
// camera keys, the display switches, the menu, the screenshot of a chosen
// frame. It attaches to a Game as its hooks; the game runs the same with or
// without it, and each view keeps its own state.
class GAME_API GameView : public GameHooks {
public:
    GameView(Game& game, Window* window);
    ~GameView() override;
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // Once after construction: the HUD's display lists and the menu models.
    void GamePresets();
    // Builds the HUD's fixed display lists.
    void PreRender();
    // One frame of the main menu.
    MenuAction MainMenu();
    // A frame of the menu while a game starts; false: Escape gave it up.
    bool WaitingFrame();
    void Render();
    void RenderHUD();
    // follow: the game camera circles xform; otherwise it circles
    // cameraAnchor, which takes xform's place first.
    void AttachCamera(XForm* xform, bool follow);

    // GameHooks.
    bool ConsoleLine(const char* text) override;
    bool ConsoleOpen() const override { return consoleVisible && console; }
    void OpenConsole() override { consoleVisible = true; }
    void FollowPlayerShip(XForm* xform, bool follow) override { AttachCamera(xform, follow); }
    const XForm* EyeTransform() const override;
    void IncomingWarning() override;
    void MessageLineSound() override;
    void ScreenShot(const char* fileName) override;
    void MatchOpening(Game& game) override;
    void MatchOpened(Game& game) override;
    void MatchClosing(Game& game) override;
    void MatchClosed(Game& game) override;
    void ReadDevices(Game& game, bool paused) override;
    void DrawFrame(Game& game, uint32_t now, bool standing) override;

    Game& game;
    Window* window = nullptr;
    OrbitCamera* camera = nullptr;
    CameraVexo* menuCamera = nullptr;
    HPRXForm* cameraAnchor = nullptr;
    TextureFont* font = nullptr;
    GameConsole* console = nullptr;

    bool consoleVisible = false;
    bool inputMode = true;
    bool musicEnabled = false;
    bool showStatus = false;
    bool drawHUD = true;
    bool movieRecording = false;
    ViewSwitches switches;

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

    bool menuFrameRan = false; // the last MainMenu call drew a frame
    uint32_t menuFrameStart = 0;
    uint32_t lastMovieFrame = 0;
    // The volumes last handed to the sound system and the music (-1: none yet).
    float appliedSoundVolume = -1.0f;
    float appliedMusicVolume = -1.0f;

    Hud hud;
    MenuScreen menu;
    // Engines, the player's feedback and the menu's clicks.
    ViewSounds sounds;
    // The frame the launcher asked a picture of; the menu and the HUD count
    // the frames they finish.
    ScreenShotAt screenShotAt;

private:
    void RunFunctionKeys();
    void RunCameraKeys();
    // The frame's switches and render states from the settings' snapshot.
    void ApplySettings(const Settings& settings);
    // The sound and music volume settings, handed on when they change.
    void ApplyVolumes(const Settings& settings);
    void StartMusic();
    void StopMusic();
    void LoadHudResources();
    void ReleaseVoices();
    void MarkLevelDetailTextures();
};
