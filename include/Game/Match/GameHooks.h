#pragma once
#include "Game/GameApi.h"
#include <cstdint>

class Game;
class XForm;

// What the simulation tells the presentation above it. A headless host (the
// dedicated server, the runner, a test) has no presentation: the defaults
// do nothing, so the simulation never asks whether there is a screen.
class GAME_API GameHooks {
public:
    virtual ~GameHooks() = default;

    // A line for the console the player reads; false when there is none.
    virtual bool ConsoleLine(const char* /*text*/) { return false; }
    // Shows the console (a script error is shown there).
    virtual void OpenConsole() {}
    // Whether the console is taking the keyboard.
    virtual bool ConsoleOpen() const { return false; }
    // The player's ship appeared (follow: the view follows xform) or is gone
    // (the view stays where xform was; null: where it is).
    virtual void FollowPlayerShip(XForm* /*xform*/, bool /*follow*/) {}
    // The transform of the eye that billboards face; null without a view.
    virtual const XForm* EyeTransform() const { return nullptr; }
    // A missile has locked on the player's ship.
    virtual void IncomingWarning() {}
    // A line entered the message line.
    virtual void MessageLineSound() {}
    // Writes a picture of the next frame drawn.
    virtual void ScreenShot(const char* /*fileName*/) {}
    // The start of a match, before the level loads (cameras and console
    // exist for what the level does), and after it loaded.
    virtual void MatchOpening(Game& /*game*/) {}
    virtual void MatchOpened(Game& /*game*/) {}
    // The end of a match: before the world goes, and once it is gone.
    virtual void MatchClosing(Game& /*game*/) {}
    virtual void MatchClosed(Game& /*game*/) {}

    // A frame is due: the devices are read into the key tables. Paused, the
    // simulation stands; only the function keys and the console run. The
    // default reads what a headless host has: a replayed input file.
    virtual void ReadDevices(Game& game, bool paused);
    // Draws the frame once the world has stepped; standing: the world stood
    // still this frame (a pause, or the console holding single player).
    virtual void DrawFrame(Game& /*game*/, uint32_t /*now*/, bool /*standing*/) {}

    // The hooks of a host without presentation.
    static GameHooks& None();
};
