#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/LuaInc.h>

#include <cstddef>

// Limits that keep a script from taking the machine: levels and ship classes
// are shared by players, so their scripts are outside input.
//
// Memory: a state made by LuaNewLimitedState allocates through a counting
// allocator that refuses to grow past its limit; the script then gets Lua's
// "not enough memory" error.
//
// Time: the process's state (SetLuaState) carries an instruction-count hook
// that stops a script running longer than the time limit since native code
// last entered it (LuaProtectedCall, which LuaCall and the loaders use).
// The error names the file and line the script was at.
//
// File names: a script names files only on the data search path; absolute
// names and names that climb out ("..") are refused (IsUnsafeDataName).

constexpr int luaDefaultMemoryLimitMB = 256;
constexpr int luaDefaultTimeLimitMs = 5000;

// A new state whose allocations stop at limitBytes (0: the default limit).
// Close it with LuaCloseLimitedState. Null when even the state cannot be made.
UTILS_API lua_State* LuaNewLimitedState(size_t limitBytes = 0);
UTILS_API void LuaCloseLimitedState(lua_State* L);

// The limit, the bytes in use and the most ever in use of a state made by
// LuaNewLimitedState; 0 for another state (setting its limit does nothing).
// A limit below what is in use refuses growth until enough is freed.
UTILS_API void LuaSetMemoryLimit(lua_State* L, size_t limitBytes);
UTILS_API size_t LuaMemoryLimit(lua_State* L);
UTILS_API size_t LuaMemoryInUse(lua_State* L);
UTILS_API size_t LuaMemoryPeak(lua_State* L);

// How long one entry from native code may run, in milliseconds (at least 1;
// process-wide). LuaInstallTimeLimit puts the hook on a state; SetLuaState
// does that for the process's state.
UTILS_API void LuaSetTimeLimit(int milliseconds);
UTILS_API int LuaTimeLimit();
UTILS_API void LuaInstallTimeLimit(lua_State* L);

// lua_pcall counted as an entry from native code: the outermost one starts
// the time limit afresh. Use it (or LuaCall) wherever native code runs
// script code.
UTILS_API int LuaProtectedCall(lua_State* L, int nargs, int nresults, int messageHandler);

// The check for a file name a script function was given: a null name passes
// (the function treats it as missing); an absolute name or one that climbs
// out raises the script error "CALL: refused file name 'NAME' ...".
UTILS_API void LuaCheckDataName(lua_State* L, const char* name, const char* call);

// The same check for a name native code read from a script's tables (not in
// a call from the script): a refused name is reported through LuaAlert and
// false returned.
UTILS_API bool LuaAllowDataName(lua_State* L, const char* name, const char* what);

// Loads a chunk as text only, through a reader as lua_load takes it. A
// binary chunk is refused: *binary is set and the message on the stack is
// "CALL: binary chunks are refused ...". Returns the lua_load status.
UTILS_API int LuaLoadText(lua_State* L, lua_Reader reader, void* data, const char* chunkName,
                          const char* call, bool* binary);
