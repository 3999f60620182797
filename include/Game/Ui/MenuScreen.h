#pragma once
#include "Game/Net/LanBrowser.h"
#include "Game/Ui/MainMenuModel.h"
#include "Game/Ui/MenuAction.h"
#include "Game/Ui/SettingsPage.h"
#include <cstdint>

class CameraVexo;
class GameView;
class TextureFont;

// The main menu of one view: its model, textures, mouse cursor, the turning
// ship, and the games heard on the local network while it shows.
class MenuScreen {
public:
    // One frame of the menu (when one is due): input, the model's step and
    // the drawing; counts the frame for the view's screenshot.
    MenuAction Frame(GameView& view);
    // A frame while a game is being started (a client waiting for its
    // server): the menu stands with the start banner; false when Escape
    // gives the start up.
    bool WaitingFrame(GameView& view);

    // The backdrop's four quarters, the cursor and the highlight bar.
    static constexpr int kTextureCount = 6;
    // Loads them once, before any game: loaded while a game starts (a
    // client started at once waits in the menu's picture), they would go
    // with that game's files.
    void LoadTextures();

private:
    MenuInput ReadInput(const MenuLayout& layout, float width, float height);
    void Draw(GameView& view, const MenuLayout& layout, const char* banner);
    void DrawBackdrop(float w, float h) const;
    void DrawRows(TextureFont* font, const MenuLayout& l) const;
    void DrawShip(CameraVexo* camera, const MenuLayout& l, int ship) const;
    void DrawCursor(float x, float y, float scale) const;
    void ListenForLanGames();
    void StopListening();

    MainMenuModel model;
    SettingsPage settingsPage;
    bool configRead = false;
    uint32_t configGameStart = 0; // gameStartTicks when the settings were read
    bool texturesLoaded = false;
    int textures[kTextureCount] = {-1, -1, -1, -1, -1, -1};
    float cursorX = -1, cursorY = -1;
    float shipAngle = 0.0f;
    uint32_t lastFrame = 0;
    // The games announced on the local network, heard while the menu shows.
    LanBrowser lan;
    bool lanTried = false;
    // F9 was pressed: the next drawn frame is written to a file.
    bool shotWanted = false;
};
