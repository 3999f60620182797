/*
 * Owns one script state and one Game, and keeps the process-wide pointers (game, netSys and the
 * current Lua state) set to the host in use. The game and script code reaches its objects through
 * those pointers, which is why the methods call MakeCurrent before they run any of it. The calls
 * follow an order: OpenScripts, MakeGame, RunStartupScript, StartMatch, then Step again and again,
 * and Shutdown at the end. HostScope makes another host current for one block.
 */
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

GameHost* currentHost = nullptr;

// The data directories of the search path, lowest priority first: the
// entries of ZENDRAK_DATA from the last, then the added directories from the
// last (the game's own data is added after every mod).
std::vector<std::string> DataDirsLowestFirst()
{
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("ZENDRAK_DATA")) {
        std::string list = env;
        std::size_t start = 0;
        std::vector<std::string> entries;
        while (start <= list.size()) {
            // Without a further colon the end is the end of the text, and the next start lies past
            // it, which ends the loop. "a::b" gives a and b; the empty entry is skipped.
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start)
                entries.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        dirs.insert(dirs.end(), entries.rbegin(), entries.rend());
    }
    for (int i = NumDataDirs() - 1; i >= 0; --i)
        dirs.emplace_back(GetDataDir(i).data());
    return dirs;
}

// The extra space of a script state holds its host.
void SetHostOf(lua_State* L, GameHost* host)
{
    // The extra space is raw memory with room for one pointer, so the bytes are copied. Lua gives
    // new coroutines a copy of the main thread's space, so Of finds the host from them too.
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
    // Comes after the creation so that game and netSys point to the new game and its network.
    MakeCurrent();
    return *ownGame;
}

bool GameHost::RunStartupScript()
{
    MakeCurrent();
    Str found;
    if (!script || !ResolveDataFile(Str("Scripts/InitGame.lua"), found) ||
        LuaDoFile(script, found) != LUA_OK) {
        LogPrint("Script error during start-up in Scripts/InitGame.lua\n");
        std::fprintf(stderr,
                     "Script error during start-up in Scripts/InitGame.lua (the error is above and in "
                     "Vexo.log)\n");
        return false;
    }
    return RunModScripts();
}

// Runs each directory's Mod.lua, lowest priority first, so that a mod of higher priority runs
// later and can replace what an earlier one set. The first script that fails stops the start-up.
bool GameHost::RunModScripts()
{
    namespace fs = std::filesystem;
    std::set<std::string> seen;
    for (const std::string& dir : DataDirsLowestFirst()) {
        std::error_code ec;
        const fs::path mod = fs::path(dir) / "Scripts" / "Mod.lua";
        if (!fs::is_regular_file(mod, ec))
            continue;
        // One directory can be listed twice under different spellings. The resolved path makes its
        // script run once; if it cannot be resolved, the plain path serves as the key.
        const std::string key = fs::weakly_canonical(mod, ec).string();
        if (!seen.insert(key.empty() ? mod.string() : key).second)
            continue;
        LogPrint("Running the mod script %s\n", mod.c_str());
        if (LuaDoFile(script, mod.c_str()) != LUA_OK) {
            LogPrint("Script error during start-up in the mod script %s\n", mod.c_str());
            std::fprintf(stderr,
                         "Script error during start-up in the mod script %s (the error is above and in "
                         "Vexo.log)\n",
                         mod.c_str());
            return false;
        }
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
    // Without a game the caller is told to quit rather than to go on stepping.
    return ownGame ? ownGame->OnIdle() : GAMERESULT_QUIT;
}

void GameHost::EndMatch()
{
    MakeCurrent();
    if (ownGame && ownGame->running)
        ownGame->EndGame();
}

// The game is ended and deleted while the script state is still open, because EndGame calls script
// methods and collects garbage in it. A second call finds nothing and returns.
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
    // Another host may have become current in the meantime; its entry is left alone.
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

// Goes back to the host that was current before, which must therefore outlive the scope. If there
// was none, the scope's host stays current.
HostScope::~HostScope()
{
    if (previous)
        previous->MakeCurrent();
}
