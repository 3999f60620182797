#include "Game/Host/GameHost.h"
#include "Game/Net/Network.h"
#include "Game/Script/GameLua.h"
#include "Game/Script/ScriptOutput.h"
#include <Input/InputLua.h>
#include <Sound/SoundLua.h>
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Vexo/VexoLua.h>
#include <cstring>

namespace {

GameHost* currentHost = nullptr;

// The extra space of a script state holds its host.
void SetHostOf(lua_State* L, GameHost* host)
{
    std::memcpy(lua_getextraspace(L), &host, sizeof(host));
}

} // namespace

GameHost::~GameHost()
{
    Shutdown();
}

bool GameHost::OpenScripts()
{
    if (script)
        return true;
    script = GameNewLua();
    if (!script)
        return false;
    SetHostOf(script, this);
    MakeCurrent();
    // The libraries register into the current state.
    VexoInitLua();
    InputInitLua();
    SoundInitLua();
    GameInitLua();
    return true;
}

Game& GameHost::MakeGame()
{
    if (!ownGame)
        ownGame = new Game();
    MakeCurrent();
    return *ownGame;
}

bool GameHost::RunStartupScript()
{
    MakeCurrent();
    Str found;
    if (!script || !ResolveDataFile(Str("Scripts/InitGame.lua"), found) ||
        LuaDoFile(script, found) != LUA_OK) {
        LogPrint("Could not load Scripts/InitGame.lua\n");
        return false;
    }
    return true;
}

bool GameHost::StartMatch(const Str& levelPath)
{
    MakeCurrent();
    return ownGame && ownGame->StartGame(levelPath);
}

GameResultCode GameHost::Step()
{
    MakeCurrent();
    return ownGame ? ownGame->OnIdle() : GAMERESULT_QUIT;
}

void GameHost::EndMatch()
{
    MakeCurrent();
    if (ownGame && ownGame->running)
        ownGame->EndGame();
}

void GameHost::Shutdown()
{
    if (!script && !ownGame)
        return;
    MakeCurrent();
    EndMatch();
    delete ownGame;
    ownGame = nullptr;
    game = nullptr;
    GameFreeLua(script);
    script = nullptr;
    if (currentHost == this)
        currentHost = nullptr;
}

void GameHost::MakeCurrent()
{
    currentHost = this;
    game = ownGame;
    netSys = ownGame ? ownGame->network : nullptr;
    if (script && GetLuaState() != script)
        SetLuaState(script);
}

GameHost* GameHost::Current()
{
    return currentHost;
}

GameHost* GameHost::Of(lua_State* L)
{
    GameHost* host = nullptr;
    if (L)
        std::memcpy(&host, lua_getextraspace(L), sizeof(host));
    return host;
}

HostScope::HostScope(GameHost& host) : previous(GameHost::Current())
{
    host.MakeCurrent();
}

HostScope::~HostScope()
{
    if (previous)
        previous->MakeCurrent();
}
