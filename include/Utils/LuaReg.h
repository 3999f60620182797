#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/LuaInc.h>

// Script registration tables and the process's one script state.
//
// Every library that publishes native functions to scripts keeps them in one
// static table of luaFuncTableCapacity entries: a literal list at compile
// time, then entries appended by LuaRegister from static initialisers. The
// library publishes the table from its *InitLua function with LuaOpenLib.

constexpr int luaFuncTableCapacity = 200;

// Stores (name1, fn1) at table[count] and advances count; then the same for
// (name2, fn2) when both are given. Neither string nor function is copied.
// Returns 1, so that a call can initialise a static variable. An entry that
// would land at or past luaFuncTableCapacity (or a negative count) is not
// written: it is logged and 0 is returned.
UTILS_API int LuaRegister(luaL_Reg* table, int& count, const char* name1, lua_CFunction fn1,
                          const char* name2 = nullptr, lua_CFunction fn2 = nullptr);

// Number of leading entries whose function is non-null (the name is not
// looked at), never more than luaFuncTableCapacity.
UTILS_API int GetLuaFuncTableSize(const luaL_Reg* table);

// Sets the first `count` entries of the table (at most luaFuncTableCapacity,
// stopping at a null function or name) as global functions of their names.
// The globals table is written raw, so a lock on the globals does not stop it.
UTILS_API void LuaOpenLib(lua_State* L, const luaL_Reg* table, int count);

// The process's one script state, set when the game opens the interpreter and
// cleared (null) when it closes it. Functions without a state argument use it.
// Setting a state also routes its warnings (errors in finalisers) to _ALERT,
// installs the data search path's loaders (LuaOpenDataFiles) and puts the
// time limit on it (LuaSandbox.h).
UTILS_API void SetLuaState(lua_State* L);
UTILS_API lua_State* GetLuaState();

// Restores the stack top it found when it goes out of scope, however the
// block is left.
class LuaStackBlock {
public:
    explicit LuaStackBlock(lua_State* state) : L(state), top(state ? lua_gettop(state) : 0) {}
    ~LuaStackBlock()
    {
        if (L)
            lua_settop(L, top);
    }
    LuaStackBlock(const LuaStackBlock&) = delete;
    LuaStackBlock& operator=(const LuaStackBlock&) = delete;

    int Top() const { return top; }

private:
    lua_State* L;
    int top;
};

// Calls the function below the nargs arguments on the stack in protected mode
// (like lua_pcall; an entry from native code for the time limit). On an error the message, with a stack
// traceback, is handed to the script global _ALERT (called protected too) or, when there is no _ALERT or it
// fails, to the log; nothing is left on the stack for a failed call. Returns the lua_pcall status (LUA_OK = 0
// on success, results on the stack as lua_pcall leaves them).
UTILS_API int LuaCall(lua_State* L, int nargs, int nresults);

// Runs a chunk of source text or a script file through LuaCall. chunkName is
// the name errors show (e.g. "=console" or "@path"). Load errors are reported
// to _ALERT the same way. Return the status (0 on success). LuaDoFile finds
// the file through the data search path (ResolveDataFile); a name found
// nowhere is reported as "cannot open NAME: not found on the data search
// path" (LUA_ERRFILE). Errors name the file found: "path:line: ...". Both
// load text only: a binary chunk is refused. The name LuaDoFile is given
// comes from native code and may be absolute.
UTILS_API int LuaDoString(lua_State* L, const char* text, const char* chunkName);
UTILS_API int LuaDoFile(lua_State* L, const char* fileName);

// Replaces the globals dofile, loadfile and load with the scripts' own:
// dofile and loadfile find their file through the data search path the same
// way and refuse absolute names and names that climb out
// ("dofile: refused file name 'NAME' ..."); all three load text only, and a
// binary chunk raises "CALL: binary chunks are refused ...". Otherwise they
// behave as the standard functions (loadfile and load give nil and the
// message for a missing file or a syntax error; dofile raises), except that
// the mode argument is not taken and a file name is required.
UTILS_API void LuaOpenDataFiles(lua_State* L);

// Reports a message through _ALERT (or the log when that fails or is absent).
UTILS_API void LuaAlert(lua_State* L, const char* message);

// References to script values held by native code. A locked reference keeps
// its value alive; an unlocked one does not (the value may be collected, then
// LuaGetRef pushes nil). Values are kept in the registry (locked) and in a
// weak-valued table in the registry (unlocked). LUA_NOREF and LUA_REFNIL
// keep their meanings.
UTILS_API int LuaRef(lua_State* L, int index, bool lock);
UTILS_API void LuaGetRef(lua_State* L, int ref);
UTILS_API void LuaUnref(lua_State* L, int ref);

// Visitor of TraverseLuaTable: key and value are absolute stack indices in the
// traversing state, valid during the call. A visitor must not add keys to the
// table it visits; whatever it leaves on the stack is removed.
using LuaTableVisitor = void (*)(lua_State* L, int key, int value, void* a, void* b);

// Calls visit for every key/value pair of the table held by the reference, in
// lua_next order, handing a and b through. Nothing happens when the reference
// does not hold a table. An error raised by the visitor or by the traversal
// ends it silently. The stack is left as it was. The first form uses the
// process's state.
UTILS_API void TraverseLuaTable(int ref, LuaTableVisitor visit, void* a, void* b);
UTILS_API void TraverseLuaTable(lua_State* L, int ref, LuaTableVisitor visit, void* a, void* b);
