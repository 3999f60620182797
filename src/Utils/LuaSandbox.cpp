#include <Utils/LuaSandbox.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <Utils/Str.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// ---- memory

struct MemoryAccount {
    size_t limit = 0;
    size_t inUse = 0;
    size_t peak = 0;
};

size_t DefaultMemoryLimit()
{
    return static_cast<size_t>(luaDefaultMemoryLimitMB) * 1024 * 1024;
}

// lua_Alloc that counts. Only growth can be refused: Lua relies on frees and
// shrinks succeeding. For a new block (ptr null) oldSize is a type tag, not
// a size.
void* LimitedAlloc(void* ud, void* ptr, size_t oldSize, size_t newSize)
{
    auto* account = static_cast<MemoryAccount*>(ud);
    const size_t old = ptr ? oldSize : 0;
    if (newSize == 0) {
        std::free(ptr);
        account->inUse -= old;
        return nullptr;
    }
    if (newSize > old && newSize - old > account->limit - std::min(account->inUse, account->limit))
        return nullptr;
    void* block = std::realloc(ptr, newSize);
    if (!block)
        return newSize <= old ? ptr : nullptr; // a shrink that fails keeps the block
    account->inUse = account->inUse - old + newSize;
    if (account->inUse > account->peak)
        account->peak = account->inUse;
    return block;
}

MemoryAccount* AccountOf(lua_State* L)
{
    if (!L)
        return nullptr;
    void* ud = nullptr;
    return lua_getallocf(L, &ud) == LimitedAlloc ? static_cast<MemoryAccount*>(ud) : nullptr;
}

// ---- time

using Clock = std::chrono::steady_clock;

// The hook looks at the clock once per this many instructions.
constexpr int kInstructionsPerCheck = 10000;

int timeLimitMs = luaDefaultTimeLimitMs;
int entryDepth = 0;
Clock::time_point deadline;
// Once a script is past its time every instruction raises the error again,
// so that a pcall in the script cannot catch its way back into the loop.
lua_State* trippedState = nullptr;

void TimeLimitHook(lua_State* L, lua_Debug* ar)
{
    if (entryDepth == 0 || Clock::now() < deadline)
        return;
    if (trippedState != L) {
        trippedState = L;
        lua_sethook(L, TimeLimitHook, LUA_MASKCOUNT, 1);
    }
    lua_getinfo(L, "Sl", ar);
    lua_pushfstring(L, "%s:%d: script stopped: it ran for more than %f seconds without returning",
                    ar->short_src, ar->currentline, static_cast<lua_Number>(timeLimitMs) / 1000);
    lua_error(L);
}

// xpcall's message handler runs with hooks off when the error came from the
// hook, so a handler of a script that is out of time is not called: the
// error goes on as it is.
int GuardedHandler(lua_State* L)
{
    if (trippedState)
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall(f, handler, ...) with the handler guarded; the standard xpcall is
// the upvalue.
int GuardedXpcall(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Counts one entry from native code for as long as it lives.
class ScriptEntry {
public:
    ScriptEntry()
    {
        if (entryDepth++ == 0)
            deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    }
    ~ScriptEntry()
    {
        if (--entryDepth == 0 && trippedState) {
            lua_sethook(trippedState, TimeLimitHook, LUA_MASKCOUNT, kInstructionsPerCheck);
            trippedState = nullptr;
        }
    }
    ScriptEntry(const ScriptEntry&) = delete;
    ScriptEntry& operator=(const ScriptEntry&) = delete;
};

// ---- names and chunks

// The messages start with the script's file and line when a script called.
void PushRefusedName(lua_State* L, const char* name, const char* call)
{
    luaL_where(L, 1);
    lua_pushfstring(L, "%s: refused file name '%s' (absolute, or outside the data path)", call, name);
    lua_concat(L, 2);
}

struct TextOnlySource {
    lua_Reader reader;
    void* data;
    bool started = false;
    bool binary = false;
};

const char* TextOnlyRead(lua_State* L, void* ud, size_t* size)
{
    auto* source = static_cast<TextOnlySource*>(ud);
    const char* piece = source->reader(L, source->data, size);
    if (!source->started && piece && *size > 0) {
        source->started = true;
        source->binary = piece[0] == LUA_SIGNATURE[0];
    }
    return piece;
}

} // namespace

lua_State* LuaNewLimitedState(size_t limitBytes)
{
    auto* account = new MemoryAccount;
    account->limit = limitBytes ? limitBytes : DefaultMemoryLimit();
    lua_State* L = lua_newstate(LimitedAlloc, account);
    if (!L)
        delete account;
    return L;
}

void LuaCloseLimitedState(lua_State* L)
{
    MemoryAccount* account = AccountOf(L);
    if (!L)
        return;
    lua_close(L);
    delete account;
}

void LuaSetMemoryLimit(lua_State* L, size_t limitBytes)
{
    if (MemoryAccount* account = AccountOf(L))
        account->limit = limitBytes;
}

size_t LuaMemoryLimit(lua_State* L)
{
    const MemoryAccount* account = AccountOf(L);
    return account ? account->limit : 0;
}

size_t LuaMemoryInUse(lua_State* L)
{
    const MemoryAccount* account = AccountOf(L);
    return account ? account->inUse : 0;
}

size_t LuaMemoryPeak(lua_State* L)
{
    const MemoryAccount* account = AccountOf(L);
    return account ? account->peak : 0;
}

void LuaSetTimeLimit(int milliseconds)
{
    timeLimitMs = milliseconds < 1 ? 1 : milliseconds;
}

int LuaTimeLimit()
{
    return timeLimitMs;
}

void LuaInstallTimeLimit(lua_State* L)
{
    if (!L)
        return;
    lua_sethook(L, TimeLimitHook, LUA_MASKCOUNT, kInstructionsPerCheck);
    // Raw: a lock on the globals must not stop it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "xpcall");
    lua_rawget(L, -2);
    if (lua_tocfunction(L, -1) && lua_tocfunction(L, -1) != GuardedXpcall) {
        lua_pushcclosure(L, GuardedXpcall, 1);
        lua_pushliteral(L, "xpcall");
        lua_insert(L, -2);
        lua_rawset(L, -3);
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

int LuaProtectedCall(lua_State* L, int nargs, int nresults, int messageHandler)
{
    ScriptEntry entry;
    return lua_pcall(L, nargs, nresults, messageHandler);
}

void LuaCheckDataName(lua_State* L, const char* name, const char* call)
{
    if (!name || !IsUnsafeDataName(Str(name)))
        return;
    PushRefusedName(L, name, call);
    lua_error(L);
}

bool LuaAllowDataName(lua_State* L, const char* name, const char* what)
{
    if (!name || !IsUnsafeDataName(Str(name)))
        return true;
    if (!L || !lua_checkstack(L, 1))
        return false;
    PushRefusedName(L, name, what);
    const Str message(lua_tostring(L, -1));
    lua_pop(L, 1);
    LuaAlert(L, message);
    return false;
}

int LuaLoadText(lua_State* L, lua_Reader reader, void* data, const char* chunkName, const char* call,
                bool* binary)
{
    TextOnlySource source{reader, data};
    const int status = lua_load(L, TextOnlyRead, &source, chunkName, "t");
    if (binary)
        *binary = source.binary;
    if (status != LUA_OK && source.binary) {
        lua_pop(L, 1);
        luaL_where(L, 1);
        lua_pushfstring(L, "%s: binary chunks are refused (scripts are loaded as text only)", call);
        lua_concat(L, 2);
    }
    return status;
}
