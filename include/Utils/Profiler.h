#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Str.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

struct lua_State;
struct lua_Debug;

// Profiler categories: an instrumented function reports only when its bit is
// set in the profiler's flags.
enum ProfilerCategory : unsigned {
    PROFILE_FRAME = 1,  // frame-level game functions
    PROFILE_ENGINE = 2, // render system, renderer, camera, font, model, transform
    PROFILE_SCRIPT = 4, // functions published to scripts; also hooks Lua calls
};

// Source location of an instrumented function, with the timing of one active
// call. Ordering uses only file and line.
struct UTILS_API SrcLocTime {
    Str file;
    int line = 0;
    uint32_t enterTicks = 0;
    uint32_t resumeTicks = 0; // since when this call has been the innermost
    uint32_t selfTicks = 0;   // innermost time collected before resumeTicks

    bool operator<(const SrcLocTime& other) const;
};

// Totals of one function.
struct UTILS_API FuncCallInfo {
    Str function;
    int calls = 0;
    uint32_t deepTicks = 0; // entry to exit, callees included
    uint32_t selfTicks = 0; // while the function was the innermost call
};

// Call profiler. Times are TimeSystem::instance->ticks after Update(); all tick
// arithmetic is unsigned 32-bit and wraps. The creator owns the profiler, and
// it must outlive every instrumented call that entered it.
class UTILS_API Profiler {
public:
    // The one profiler, or null.
    static Profiler* instance;

    // Becomes Profiler::instance; with PROFILE_SCRIPT the call hook is set on
    // the process's Lua state.
    explicit Profiler(unsigned flags);
    virtual ~Profiler();

    virtual void CallEnter(const char* file, int line, const char* function);
    // Ignored when no call is active.
    virtual void CallExit();
    virtual bool GetFuncCallInfo(const SrcLocTime& key, FuncCallInfo& info) const;
    // Replaces out by the report, one line per function in file/line order.
    virtual void PrintProfileInfo(Str& out) const;
    // Appends "<file>(<line>):\n" for every active call, innermost first.
    virtual void DumpCallStack(Str& out) const;

    // Lua call hook: a call enters (chunk name, line defined), a return exits,
    // a tail call exits the replaced function and enters the new one.
    static void ScriptHook(lua_State* L, lua_Debug* ar);
    // Sets or clears ScriptHook on a Lua state.
    static void InstallScriptHook(lua_State* L);
    static void RemoveScriptHook(lua_State* L);

    unsigned flags;
    std::map<SrcLocTime, FuncCallInfo> statistics;
    std::deque<SrcLocTime> callStack;
};

// Brackets a scope with CallEnter/CallExit when the profiler exists and the
// category is on; exits on every way out of the scope, exceptions included.
// Script frames that a script error unwound without reporting their return
// are closed on the way out, so the call stack is back where the scope found
// it.
class UTILS_API ProfileScope {
public:
    ProfileScope(unsigned category, const char* file, int line, const char* function)
    {
        Profiler* profiler = Profiler::instance;
        if (profiler && (profiler->flags & category)) {
            depth = profiler->callStack.size();
            profiler->CallEnter(file, line, function);
            entered = profiler;
        }
    }
    ~ProfileScope()
    {
        Profiler* profiler = Profiler::instance;
        if (!entered || profiler != entered)
            return;
        while (profiler->callStack.size() > depth)
            profiler->CallExit();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    Profiler* entered = nullptr;
    size_t depth = 0;
};

#define PROFILER_CONCAT_INNER(a, b) a##b
#define PROFILER_CONCAT(a, b) PROFILER_CONCAT_INNER(a, b)
// PROFILE_CALL(PROFILE_ENGINE, "Model::Draw") at the top of a function body.
#define PROFILE_CALL(category, function)                                                                     \
    ProfileScope PROFILER_CONCAT(profileScope_, __LINE__)((category), __FILE__, __LINE__, (function))
