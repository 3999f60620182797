#pragma once
#include "Game/GameApi.h"
#include <Utils/Str.h>

struct lua_State;

// Opens the script state the game runs on: the safe standard libraries
// (base, table, string, math, and of io only `write`), the program's own
// `print`, `write`, `_ALERT`, `fwrite`, `NULL` and `default`. The state
// becomes the process's one state (SetLuaState), with the script limits of
// LuaSandbox.h (memory at its default until ApplyScriptLimits). Tests and
// tools that need one state call it; hosts make theirs with GameNewLua.
GAME_API lua_State* GameOpenLua();
// Sets the script memory limit from the setting script_memory_mb (default
// luaDefaultMemoryLimitMB; 0 or less gives the default). Read at game start.
GAME_API void ApplyScriptLimits();
// A new script state with the libraries GameOpenLua gives it, not made the
// process's state (a host selects it when it runs); closed by GameFreeLua.
GAME_API lua_State* GameNewLua();
GAME_API void GameFreeLua(lua_State* L);
// Closes the state opened by GameOpenLua (the process's state is cleared).
GAME_API void GameCloseLua();
// Emits pending script output (print without a newline) as the next print
// would; used before the state closes.
GAME_API void FlushPendingOutput();

// Script output (print without a newline) not yet shown.
GAME_API extern Str* pendingOutput;
// Runs one console line as a script statement: "?expr", or a line that is
// neither an assignment nor a call, prints its value with prt; errors go to
// _ALERT. The game console and the dedicated server's console run it.
GAME_API void RunConsoleCommand(const char* command);
