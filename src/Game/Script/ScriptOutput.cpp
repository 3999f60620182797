#include <cstdio>
#include "Game/Match/Game.h"
#include "Game/Match/GameHooks.h"
#include "Game/Core/Config.h"
#include "Game/Script/ScriptOutput.h"
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/TimeSystem.h>
#include <algorithm>
#include <string>

Str* pendingOutput = nullptr;

namespace {

// Output that piles up without a print is flushed at this size.
constexpr int kMaxPendingOutput = 64 * 1024;
constexpr uint32_t kAlertRepeatTicks = 1000;

lua_State* ownedState = nullptr;

void EmitPending()
{
    if (!pendingOutput)
        return;
    Str* text = pendingOutput;
    pendingOutput = nullptr;
    if (game)
        game->ReportLine(*text);
    else
        LogPrint("%s\n", text->data());
    delete text;
}

void AppendPending(const char* text, size_t length)
{
    if (!pendingOutput)
        pendingOutput = new Str();
    *pendingOutput += std::string(text, length).c_str();
    if (pendingOutput->Length() >= kMaxPendingOutput)
        EmitPending();
}

// write(x): the text of argument 1 through the script's tostring.
int ScriptWrite(lua_State* L)
{
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    const char* fallback = "error in `tostring' called by `print'";
    if (lua_pcall(L, 1, 1, 0) != LUA_OK || !lua_isstring(L, -1)) {
        AppendPending(fallback, strlen(fallback));
    } else {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        AppendPending(text, length);
    }
    lua_pop(L, 1);
    return 0;
}

// print(x): only the first argument is shown.
int ScriptPrint(lua_State* L)
{
    lua_settop(L, 1);
    ScriptWrite(L);
    EmitPending();
    return 0;
}

// Repeats of one message within a second are counted, not logged again.
struct AlertRepeat {
    std::string message;
    uint32_t loggedAt = 0;
    int suppressed = 0;
};
AlertRepeat alertRepeat;

bool ShouldReportAlert(const std::string& message)
{
    uint32_t now = TimeSystem::Now();
    if (message == alertRepeat.message && now - alertRepeat.loggedAt < kAlertRepeatTicks) {
        ++alertRepeat.suppressed;
        return false;
    }
    if (alertRepeat.suppressed > 0)
        LogPrint("(the last script error was repeated %d more times)\n", alertRepeat.suppressed);
    alertRepeat.message = message;
    alertRepeat.loggedAt = now;
    alertRepeat.suppressed = 0;
    return true;
}

// _ALERT(msg): a script error. In a running game it is logged, shown on
// the console and pauses the game (a pause, never a toggle, so a handler
// failing every frame cannot unpause it). Without a console (the menu,
// start-up) it is logged and kept for the menu to show.
int ScriptAlert(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_tolstring(L, 1, &length);
    std::string message(text, length);
    lua_pop(L, 1);
    if (!ShouldReportAlert(message))
        return 0;
    // The terminal that started the game shows it too.
    std::fprintf(stderr, "%s\n", message.c_str());
    // The console logs what it prints.
    if (game && game->Hooks().ConsoleLine(message.c_str())) {
        game->Hooks().OpenConsole();
        game->Pause(1);
        return 0;
    }
    LogPrint("%s\n", message.c_str());
    // The menu shows one line: the error without its traceback.
    if (game)
        game->menuMessage = message.substr(0, message.find('\n')).c_str();
    return 0;
}

// Closes the file fwrite writes to unless it is standard output, so that what
// was written is on disk when writeto switches. Expects the globals table on
// top of the stack and leaves the stack as it was.
void CloseFileOutput(lua_State* L)
{
    lua_getfield(L, -1, "__io_output");
    lua_call(L, 0, 1);
    lua_getfield(L, -2, "__io_stdout");
    const bool isStandardOutput = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    if (!isStandardOutput) {
        lua_getfield(L, -1, "close");
        lua_pushvalue(L, -2);
        lua_call(L, 1, 0);
    }
    lua_pop(L, 1);
}

// writeto(name) sends fwrite's output to a file of the working directory
// (names that are absolute or climb out are refused); writeto() goes back to
// standard output. This is all a settings script needs to save itself.
int ScriptWriteTo(lua_State* L)
{
    const bool toStandardOutput = lua_isnoneornil(L, 1);
    if (!toStandardOutput) {
        LuaCheckDataName(L, luaL_checkstring(L, 1), "writeto");
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    CloseFileOutput(L);
    lua_getfield(L, -1, "__io_output");
    if (toStandardOutput)
        lua_getfield(L, -2, "__io_stdout");
    else
        lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

void OpenSafeLibraries(lua_State* L)
{
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_pop(L, 4);
    // Of io only output: io.write, plus the means for writeto. The full
    // library is opened without publishing it and taken apart.
    luaL_requiref(L, LUA_IOLIBNAME, luaopen_io, 0);
    lua_newtable(L);
    lua_getfield(L, -2, "write");
    lua_setfield(L, -2, "write");
    lua_setglobal(L, "io");
    lua_getfield(L, -1, "write");
    lua_setglobal(L, "fwrite");
    lua_getfield(L, -1, "output");
    lua_setglobal(L, "__io_output");
    lua_getfield(L, -1, "stdout");
    lua_setglobal(L, "__io_stdout");
    lua_pop(L, 1);
    // dofile searches the data path: SetLuaState installs it.
}

} // namespace

lua_State* GameNewLua()
{
    lua_State* L = LuaNewLimitedState();
    if (!L)
        return nullptr;
    OpenSafeLibraries(L);
    lua_register(L, "_ALERT", ScriptAlert);
    lua_register(L, "print", ScriptPrint);
    lua_register(L, "write", ScriptWrite);
    lua_register(L, "writeto", ScriptWriteTo);
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "NULL");
    lua_pushinteger(L, 0);
    lua_setglobal(L, "default");
    return L;
}

lua_State* GameOpenLua()
{
    GameCloseLua();
    lua_State* L = GameNewLua();
    if (!L)
        return nullptr;
    ownedState = L;
    SetLuaState(L);
    return L;
}

void GameFreeLua(lua_State* L)
{
    if (!L)
        return;
    if (L == ownedState) {
        GameCloseLua();
        return;
    }
    FlushPendingOutput();
    if (GetLuaState() == L)
        SetLuaState(nullptr);
    LuaCloseLimitedState(L);
}

void ApplyScriptLimits()
{
    const int megabytes = CfgGetInt("script_memory_mb", luaDefaultMemoryLimitMB);
    const size_t limit =
        static_cast<size_t>(megabytes > 0 ? std::min(megabytes, 1 << 20) : luaDefaultMemoryLimitMB);
    LuaSetMemoryLimit(GetLuaState(), limit << 20);
}

void FlushPendingOutput()
{
    EmitPending();
}

void GameCloseLua()
{
    FlushPendingOutput();
    if (!ownedState)
        return;
    if (GetLuaState() == ownedState)
        SetLuaState(nullptr);
    LuaCloseLimitedState(ownedState);
    ownedState = nullptr;
    alertRepeat = AlertRepeat();
}

void RunConsoleCommand(const char* command)
{
    lua_State* L = GetLuaState();
    if (!command || !L)
        return;
    while (*command == ' ')
        ++command;
    if (*command == '\0')
        return;
    LuaStackBlock block(L);
    std::string text(command);
    const bool forced = text[0] == '?';
    if (forced)
        text.erase(0, 1);
    const bool printsValue = forced || (text.find('=') == std::string::npos && text.back() != ')');
    if (printsValue)
        text = "prt(" + text + ")";
    const int base = lua_gettop(L);
    if (luaL_loadbuffer(L, text.data(), text.size(), "=console") != LUA_OK) {
        const char* error = lua_tostring(L, -1);
        LuaAlert(L, error ? error : "console: the command does not compile");
        return;
    }
    if (LuaCall(L, 0, LUA_MULTRET) != LUA_OK)
        return;
    const int results = lua_gettop(L) - base;
    for (int i = 1; i <= results; ++i) {
        lua_getglobal(L, "prt");
        lua_pushvalue(L, base + i);
        LuaCall(L, 1, 0);
    }
}
