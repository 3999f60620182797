#pragma once
#include "Game/GameApi.h"
#include "Game/Match/Game.h"
#include <Utils/Str.h>

struct lua_State;
class GameHooks;

// One running game and what it runs on: its script state (with every
// library's functions), its Game (match state and transport) and the
// presentation's hooks, if any. The windowed game, the dedicated server and
// the headless runner each own one, and run the same lifecycle:
//   OpenScripts   the script state, made this host's (the settings go into
//                 its cfg table next: a file, the command line)
//   MakeGame      the game and its transport
//   RunStartupScript  Scripts/InitGame.lua and the mods' Scripts/Mod.lua
//   StartMatch / Step / EndMatch   as often as matches are played
//   Shutdown      the match, the game, the script state, in that order
// Several hosts may live in one process (a server and a client in a test):
// the entry points `game`, `netSys` and the script state point at the
// current host, which MakeCurrent (or a HostScope) selects; a script state
// finds its own host with Of.
class GAME_API GameHost {
public:
    GameHost() = default;
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    bool OpenScripts();
    Game& MakeGame();
    // Scripts/InitGame.lua, then the Scripts/Mod.lua of every data
    // directory that has one, the game's own data first and the first
    // --data directory last (so a mod sees the game's classes and can change
    // them). False, with the reason logged and on stderr, when a script does
    // not run.
    bool RunStartupScript();
    bool StartMatch(const Str& levelPath);
    GameResultCode Step();
    void EndMatch();
    void Shutdown();

    void MakeCurrent();
    static GameHost* Current();
    static GameHost* Of(lua_State* L);

    lua_State* Script() const { return script; }
    Game* GetGame() const { return ownGame; }

private:
    bool RunModScripts();

    lua_State* script = nullptr;
    Game* ownGame = nullptr;
};

// Makes a host the current one for a scope; the previous one returns after.
class GAME_API HostScope {
public:
    explicit HostScope(GameHost& host);
    ~HostScope();
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;

private:
    GameHost* previous;
};
