#pragma once
#include "Game/GameApi.h"
#include "Game/Host/GameHost.h"
#include <memory>
#include <Utils/GenericApp.h>
#include <Utils/Str.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Game;
class Profiler;
struct lua_State;

// What a host asks of the application beyond the settings file.
struct GAME_API GameAppOptions {
    // cfg keys set after the settings file ran (a value that reads whole as
    // a number is set as a number, else as a string).
    std::vector<std::pair<std::string, std::string>> cfgOverrides;
    // Start the configured game at the end of start-up instead of showing
    // the menu; a game that does not start then ends the program (exit 1).
    bool startAtOnce = false;
    // The game started at once is a server for others to join (--host): a
    // configured single player becomes a team mode.
    bool hostForOthers = false;
    // A file of timed input replayed from the first frame of the first game.
    std::string inputReplay;
    // A file the live input is written to (in the replay format) from the
    // first frame of the first game on.
    std::string inputRecord;
    // Quit through APPMSG_QUIT after this many frames (menu or game) or this
    // many seconds from the end of start-up; 0 or less: never.
    long quitAfterFrames = 0;
    double quitAfterSeconds = 0.0;
    // A screenshot (BMP) of this frame (menu or game, counted from 1) is
    // written to shotFile; 0 or less: none.
    long shotFrame = 0;
    std::string shotFile;
    // The demo file a playback reads instead of the mode's sample; empty:
    // the sample.
    std::string demoFile;
};

// The game's application: start-up in a fixed order, the three message
// handlers that drive menu and game, and the orderly end with its report.
class GameView;

class GAME_API GameApp : public GenericApp {
public:
    GameApp();
    ~GameApp() override;

    void EntryPoint(int argc, char** argv) override;
    virtual void ExitPoint(bool crashed);

    bool OnIdleMsg(const Message& msg);
    bool OnActivateMsg(const Message& msg);
    bool OnSizeMsg(const Message& msg);

    uint32_t startTicks = 0;
    uint32_t loopTicks = 0;
    unsigned year = 0, month = 0, day = 0, weekday = 0;
    unsigned hour = 0, minute = 0, second = 0;
    bool inMenu = true;
    Profiler* profiler = nullptr;

    GameAppOptions options;
    // The game's script state, game and transport; the presentation of the
    // game (made with it, deleted before it).
    GameHost host;
    std::unique_ptr<GameView> view;
    // Frames run so far (menu and game), for quitAfterFrames.
    long framesRun = 0;

    // Starts the game the settings name (the menu's "start"): saves the
    // settings (when asked), finds the level and starts it. False, with the
    // reason logged and kept for the menu, when it cannot start.
    bool StartConfiguredGame(bool saveSettings);

private:
    void ApplyConfigOverrides();
    void CheckQuitLimits(bool frameRan);
    // Starts the --input replay once (on the menu or with the first game).
    void StartInputReplay();
    bool replayStarted = false;
    bool recordStarted = false;
    bool quitPosted = false;
};
