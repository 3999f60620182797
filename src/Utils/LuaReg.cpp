#include <Utils/LuaReg.h>
#include <Utils/DataPath.h>
#include <Utils/LuaSandbox.h>
#include <Utils/Log.h>
#include <Utils/Str.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

lua_State* processState = nullptr;

// Registry key (its address) of the weak-valued table of unlocked references.
const char weakRefsKey = 0;
// Key, inside that table, of the last unlocked reference number handed out.
// Numbers are never reused, so a holder whose value was collected never sees
// another value under its reference.
const char* const lastWeakRefField = "last";

// Unlocked references are handed out as -(n + 2) for n >= 1, below LUA_NOREF
// (-2) and LUA_REFNIL (-1), so they never meet the registry's own numbers.
constexpr int FirstWeakRef = -3;

int EncodeWeakRef(lua_Integer n)
{
    return static_cast<int>(-(n + 2));
}

lua_Integer DecodeWeakRef(int ref)
{
    return -static_cast<lua_Integer>(ref) - 2;
}

// Pushes the table of unlocked references, creating it on first use.
void PushWeakRefs(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &weakRefsKey) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &weakRefsKey);
}

// Message handler of LuaCall: turns the error object into text and appends a
// traceback of the failing call, while the failing frames are still there.
int MessageHandler(lua_State* L)
{
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            msg = lua_tostring(L, -1);
        else
            msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// Text of the error object a failed load or call left on top of the stack.
std::string ErrorText(lua_State* L)
{
    const char* msg = lua_tostring(L, -1);
    return msg ? std::string(msg) : std::string("(error object is not a string)");
}

// Warnings (errors in finalisers, `warn` calls) arrive in pieces; the whole
// message goes to _ALERT. Control messages ("@on", "@off") are ignored:
// warnings are always reported.
std::string pendingWarning;

void WarnFunction(void* ud, const char* msg, int toContinue)
{
    lua_State* L = static_cast<lua_State*>(ud);
    if (pendingWarning.empty() && !toContinue && msg[0] == '@')
        return;
    pendingWarning += msg;
    if (toContinue)
        return;
    std::string text = "Lua warning: " + pendingWarning;
    pendingWarning.clear();
    // A state that is no longer the process's state may be closing: only log.
    if (L == processState)
        LuaAlert(L, text.c_str());
    else
        LogPrint("%s\n", text.c_str());
}

struct TraversalArgs {
    int ref;
    LuaTableVisitor visit;
    void* a;
    void* b;
};

// Runs inside a protected call, so that an error from lua_next (a key the
// visitor invalidated) or from the visitor ends the traversal, not the process.
int TraversalBody(lua_State* L)
{
    auto* args = static_cast<TraversalArgs*>(lua_touserdata(L, 1));
    LuaGetRef(L, args->ref);
    if (!lua_istable(L, 2))
        return 0;
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        int key = lua_gettop(L) - 1;
        args->visit(L, key, key + 1, args->a, args->b);
        lua_settop(L, key);
    }
    return 0;
}

} // namespace

int LuaRegister(luaL_Reg* table, int& count, const char* name1, lua_CFunction fn1, const char* name2,
                lua_CFunction fn2)
{
    if (!table)
        return 0;
    bool second = name2 && fn2;
    int needed = second ? 2 : 1;
    if (count < 0 || count > luaFuncTableCapacity - needed) {
        LogPrint("LuaRegister(): The registration table is full, '%s' is not registered\n",
                 name1 ? name1 : "(null)");
        return 0;
    }
    table[count].name = name1;
    table[count].func = fn1;
    ++count;
    if (second) {
        table[count].name = name2;
        table[count].func = fn2;
        ++count;
    }
    return 1;
}

int GetLuaFuncTableSize(const luaL_Reg* table)
{
    if (!table)
        return 0;
    int n = 0;
    while (n < luaFuncTableCapacity && table[n].func)
        ++n;
    return n;
}

void LuaOpenLib(lua_State* L, const luaL_Reg* table, int count)
{
    if (!L || !table)
        return;
    if (count > luaFuncTableCapacity)
        count = luaFuncTableCapacity;
    LuaStackBlock block(L);
    if (!lua_checkstack(L, 3))
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    for (int i = 0; i < count && table[i].func && table[i].name; ++i) {
        lua_pushstring(L, table[i].name);
        lua_pushcfunction(L, table[i].func);
        lua_rawset(L, -3);
    }
}

void SetLuaState(lua_State* L)
{
    processState = L;
    if (L) {
        lua_setwarnf(L, WarnFunction, L);
        LuaOpenDataFiles(L);
        LuaInstallTimeLimit(L);
    }
}

lua_State* GetLuaState()
{
    return processState;
}

void LuaAlert(lua_State* L, const char* message)
{
    if (!message)
        message = "";
    if (!L || !lua_checkstack(L, 3)) {
        LogPrint("%s\n", message);
        return;
    }
    LuaStackBlock block(L);
    // Read raw: a lock on the globals must not raise an error here.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "_ALERT");
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        LogPrint("%s\n", message);
        return;
    }
    lua_pushstring(L, message);
    if (LuaProtectedCall(L, 1, 0, 0) != LUA_OK) {
        std::string failure = ErrorText(L);
        LogPrint("%s\n", message);
        LogPrint("_ALERT failed: %s\n", failure.c_str());
    }
}

int LuaCall(lua_State* L, int nargs, int nresults)
{
    if (!L)
        return LUA_ERRRUN;
    int function = lua_gettop(L) - nargs;
    if (nargs < 0 || function < 1)
        return LUA_ERRRUN;
    if (!lua_checkstack(L, 2)) {
        lua_settop(L, function - 1);
        LuaAlert(L, "LuaCall(): stack overflow");
        return LUA_ERRMEM;
    }
    lua_pushcfunction(L, MessageHandler);
    lua_insert(L, function);
    int status = LuaProtectedCall(L, nargs, nresults, function);
    lua_remove(L, function);
    if (status != LUA_OK) {
        std::string text = ErrorText(L);
        lua_pop(L, 1);
        if (status == LUA_ERRMEM && LuaMemoryLimit(L) > 0)
            text += " (scripts may use at most " + std::to_string(LuaMemoryLimit(L) >> 20) + " MB)";
        LuaAlert(L, text.c_str());
    }
    return status;
}

int LuaDoString(lua_State* L, const char* text, const char* chunkName)
{
    if (!L || !text)
        return LUA_ERRRUN;
    int status = luaL_loadbufferx(L, text, std::strlen(text), chunkName ? chunkName : text, "t");
    if (status != LUA_OK) {
        std::string error = ErrorText(L);
        lua_pop(L, 1);
        LuaAlert(L, error.c_str());
        return status;
    }
    return LuaCall(L, 0, 0);
}

namespace {

struct FileChunk {
    std::FILE* file = nullptr;
    char buffer[4096];
};

const char* ReadFileChunk(lua_State*, void* ud, size_t* size)
{
    auto* chunk = static_cast<FileChunk*>(ud);
    *size = std::fread(chunk->buffer, 1, sizeof chunk->buffer, chunk->file);
    return *size > 0 ? chunk->buffer : nullptr;
}

// Loads a script found through the data search path, as text only; its
// chunk is named after the file it came from, so errors read "path:line:
// ...". On failure the error text is on the stack. *refused is set when the
// failure is one a script may not shrug off as a missing file: a binary
// chunk (a refused name is checked by the callers that take script names).
int LoadDataFile(lua_State* L, const char* fileName, const char* call, bool* refused)
{
    *refused = false;
    Str found;
    if (!ResolveDataFile(Str(fileName), found)) {
        lua_pushfstring(L, "cannot open %s: not found on the data search path", fileName);
        return LUA_ERRFILE;
    }
    FileChunk chunk;
    chunk.file = std::fopen(found.data(), "rb");
    if (!chunk.file) {
        lua_pushfstring(L, "cannot open %s", found.data());
        return LUA_ERRFILE;
    }
    // A UTF-8 byte order mark is not part of the script.
    unsigned char mark[3] = {};
    if (std::fread(mark, 1, 3, chunk.file) != 3 || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF)
        std::rewind(chunk.file);
    lua_pushfstring(L, "@%s", found.data());
    int status = LuaLoadText(L, ReadFileChunk, &chunk, lua_tostring(L, -1), call, refused);
    const bool readError = std::ferror(chunk.file) != 0;
    std::fclose(chunk.file);
    lua_remove(L, -2);
    if (status == LUA_OK && readError) {
        lua_pop(L, 1);
        lua_pushfstring(L, "cannot read %s", found.data());
        status = LUA_ERRFILE;
    }
    return status;
}

// dofile(name) for scripts: the name is looked for on the data search path;
// errors propagate to the caller as with the standard dofile.
int DataDofile(lua_State* L)
{
    const char* fileName = luaL_checkstring(L, 1);
    LuaCheckDataName(L, fileName, "dofile");
    lua_settop(L, 1);
    bool refused = false;
    if (LoadDataFile(L, fileName, "dofile", &refused) != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// The result of load and loadfile: the function (with env as its first
// upvalue when given), or nil and the message.
int LoadResult(lua_State* L, int status, int env)
{
    if (status != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

// loadfile(name [, mode [, env]]) for scripts: on the data search path, text
// only (the mode is not taken). A refused name or a binary file raises an
// error; a missing file or a syntax error gives nil and the message.
int DataLoadfile(lua_State* L)
{
    const char* fileName = luaL_checkstring(L, 1);
    LuaCheckDataName(L, fileName, "loadfile");
    const int env = lua_isnone(L, 3) ? 0 : 3;
    bool refused = false;
    const int status = LoadDataFile(L, fileName, "loadfile", &refused);
    if (refused)
        return lua_error(L);
    return LoadResult(L, status, env);
}

// Slot of load's reader function while it is read (above the four arguments).
constexpr int kReaderSlot = 5;

struct StringChunk {
    const char* text;
    size_t size;
};

const char* ReadStringChunk(lua_State*, void* ud, size_t* size)
{
    auto* chunk = static_cast<StringChunk*>(ud);
    *size = chunk->size;
    chunk->size = 0;
    return *size > 0 ? chunk->text : nullptr;
}

// Pieces from load's reader function: strings, until nil or an empty one.
const char* ReadFunctionChunk(lua_State* L, void*, size_t* size)
{
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, kReaderSlot);
    return lua_tolstring(L, kReaderSlot, size);
}

// load(chunk [, chunkname [, mode [, env]]]) for scripts: text only (the
// mode is not taken). A binary chunk raises an error; a syntax error gives
// nil and the message.
int TextLoad(lua_State* L)
{
    size_t size = 0;
    const char* text = lua_tolstring(L, 1, &size);
    const int env = lua_isnone(L, 4) ? 0 : 4;
    bool binary = false;
    int status;
    if (text) {
        const char* chunkName = luaL_optstring(L, 2, text);
        StringChunk chunk{text, size};
        status = LuaLoadText(L, ReadStringChunk, &chunk, chunkName, "load", &binary);
    } else {
        const char* chunkName = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kReaderSlot);
        status = LuaLoadText(L, ReadFunctionChunk, nullptr, chunkName, "load", &binary);
    }
    if (binary)
        return lua_error(L);
    return LoadResult(L, status, env);
}

} // namespace

int LuaDoFile(lua_State* L, const char* fileName)
{
    if (!L || !fileName)
        return LUA_ERRFILE;
    bool refused = false;
    int status = LoadDataFile(L, fileName, "dofile", &refused);
    if (status != LUA_OK) {
        std::string error = ErrorText(L);
        lua_pop(L, 1);
        LuaAlert(L, error.c_str());
        return status;
    }
    return LuaCall(L, 0, 0);
}

void LuaOpenDataFiles(lua_State* L)
{
    if (!L)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const luaL_Reg loaders[] = {{"dofile", DataDofile}, {"loadfile", DataLoadfile}, {"load", TextLoad}};
    for (const luaL_Reg& loader : loaders) {
        lua_pushstring(L, loader.name);
        lua_pushcfunction(L, loader.func);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

int LuaRef(lua_State* L, int index, bool lock)
{
    if (!L || !lua_checkstack(L, 4))
        return LUA_NOREF;
    if (lua_isnoneornil(L, index))
        return LUA_REFNIL;
    index = lua_absindex(L, index);
    if (lock) {
        lua_pushvalue(L, index);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    LuaStackBlock block(L);
    PushWeakRefs(L);
    lua_getfield(L, -1, lastWeakRefField);
    lua_Integer last = lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (last < 0 || last >= static_cast<lua_Integer>(INT_MAX) - 3)
        return LUA_NOREF;
    lua_Integer n = last + 1;
    lua_pushinteger(L, n);
    lua_setfield(L, -2, lastWeakRefField);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, n);
    return EncodeWeakRef(n);
}

void LuaGetRef(lua_State* L, int ref)
{
    if (!L)
        return;
    if (ref > 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    } else if (ref <= FirstWeakRef) {
        PushWeakRefs(L);
        lua_rawgeti(L, -1, DecodeWeakRef(ref));
        lua_remove(L, -2);
    } else {
        lua_pushnil(L);
    }
}

void LuaUnref(lua_State* L, int ref)
{
    if (!L)
        return;
    if (ref > 0) {
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    } else if (ref <= FirstWeakRef) {
        LuaStackBlock block(L);
        PushWeakRefs(L);
        lua_pushnil(L);
        lua_rawseti(L, -2, DecodeWeakRef(ref));
    }
}

void TraverseLuaTable(int ref, LuaTableVisitor visit, void* a, void* b)
{
    TraverseLuaTable(processState, ref, visit, a, b);
}

void TraverseLuaTable(lua_State* L, int ref, LuaTableVisitor visit, void* a, void* b)
{
    if (!L || !visit)
        return;
    LuaStackBlock block(L);
    if (!lua_checkstack(L, 4))
        return;
    TraversalArgs args{ref, visit, a, b};
    lua_pushcfunction(L, TraversalBody);
    lua_pushlightuserdata(L, &args);
    LuaProtectedCall(L, 1, 0, 0);
}
