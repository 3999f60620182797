/*
 * Counts calls and sums ticks per source location, keyed by file and line. CallEnter pushes an
 * entry on the call stack and CallExit pops it and adds its times to the statistics, so the two
 * must come in pairs. With PROFILE_SCRIPT set, a Lua hook drives the same pair for script
 * functions and finds the profiler through the static instance. The reports read the statistics
 * and the stack without changing them.
 */
#include <Utils/Profiler.h>
#include <Utils/FileName.h>
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>

#include <cstdio>
#include <cstring>
#include <string>

Profiler* Profiler::instance = nullptr;

// The tick fields take no part, so a stack entry with its times filled in still finds the record
// of its location in CallExit.
bool SrcLocTime::operator<(const SrcLocTime& other) const
{
    if (file < other.file)
        return true;
    if (file == other.file)
        return line < other.line;
    return false;
}

namespace {

uint32_t Now()
{
    // Without a timer every call takes no time rather than reading a null
    // instance.
    if (!TimeSystem::instance)
        return 0;
    TimeSystem::instance->Update();
    return TimeSystem::instance->ticks;
}

// Turns a Lua chunk name into a path: "@Scripts/a.lua" becomes the start directory followed by
// "/Scripts/a.lua", "@b.lua" becomes "b.lua", and a name without the @ is kept.
std::string ReportFileName(const Str& file)
{
    const char* name = file.data();
    if (std::strncmp(name, "@Scripts/", 9) == 0)
        return std::string(GetStartDir()) + "/Scripts/" + (name + 9);
    if (name[0] == '@')
        return name + 1;
    return name;
}

void AppendFormatted(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendFormatted(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0) {
        size_t oldSize = out.size();
        // One extra byte for the terminator vsnprintf writes; the second resize drops it again.
        out.resize(oldSize + needed + 1);
        std::vsnprintf(out.data() + oldSize, needed + 1, format, args);
        out.resize(oldSize + needed);
    }
    va_end(args);
}

} // namespace

Profiler::Profiler(unsigned flags) : flags(flags)
{
    // Set before the hook goes in, because ScriptHook does nothing without an instance.
    instance = this;
    if (flags & PROFILE_SCRIPT)
        InstallScriptHook(GetLuaState());
}

Profiler::~Profiler()
{
    if (flags & PROFILE_SCRIPT)
        RemoveScriptHook(GetLuaState());
    if (instance == this)
        instance = nullptr;
}

void Profiler::CallEnter(const char* file, int line, const char* function)
{
    SrcLocTime entry;
    entry.file = file;
    entry.line = line;

    auto found = statistics.find(entry);
    if (found != statistics.end()) {
        ++found->second.calls;
    } else {
        FuncCallInfo info;
        info.function = function;
        info.calls = 1;
        statistics.emplace(entry, info);
    }

    uint32_t now = Now();
    // Stops the caller's self time here; CallExit starts it again. A caller resumed at 100 whose
    // callee runs from 130 to 150 gains 30 self ticks now and counts on from 150.
    if (!callStack.empty()) {
        SrcLocTime& outer = callStack.back();
        outer.selfTicks += now - outer.resumeTicks;
    }
    entry.enterTicks = now;
    entry.resumeTicks = now;
    entry.selfTicks = 0;
    callStack.push_back(entry);
}

void Profiler::CallExit()
{
    // Script functions already running when the hook was installed report a return without a call.
    if (callStack.empty())
        return;
    const SrcLocTime& entry = callStack.back();
    uint32_t now = Now();
    auto found = statistics.find(entry);
    if (found != statistics.end()) {
        // A call from 100 to 150 with a 20-tick callee adds 50 deep ticks and 30 self ticks.
        found->second.deepTicks += now - entry.enterTicks;
        found->second.selfTicks += entry.selfTicks + (now - entry.resumeTicks);
    }
    callStack.pop_back();
    if (!callStack.empty())
        callStack.back().resumeTicks = now;
}

bool Profiler::GetFuncCallInfo(const SrcLocTime& key, FuncCallInfo& info) const
{
    auto found = statistics.find(key);
    if (found == statistics.end())
        return false;
    info = found->second;
    return true;
}

void Profiler::PrintProfileInfo(Str& out) const
{
    std::string report = "File(Line):\tfunction\tcalls\tdeep ticks\tself ticks\tticks/call\n";
    for (const auto& [key, info] : statistics) {
        AppendFormatted(report, "%s(%d):\t%s\t%d\t%u\t%u\t%.3f\n", ReportFileName(key.file).c_str(), key.line,
                        info.function.data(), info.calls, info.deepTicks, info.selfTicks,
                        info.calls ? static_cast<double>(info.selfTicks) / info.calls : 0.0);
    }
    out = report.c_str();
}

void Profiler::DumpCallStack(Str& out) const
{
    std::string lines;
    for (auto it = callStack.rbegin(); it != callStack.rend(); ++it)
        AppendFormatted(lines, "%s(%d):\n", it->file.data(), it->line);
    if (!lines.empty())
        out += lines.c_str();
}

void Profiler::ScriptHook(lua_State* L, lua_Debug* ar)
{
    Profiler* profiler = instance;
    if (!profiler)
        return;
    switch (ar->event) {
    case LUA_HOOKCALL:
    case LUA_HOOKTAILCALL:
        // A tail call replaces the running function, whose return is never
        // reported: count it as that function's exit.
        if (ar->event == LUA_HOOKTAILCALL)
            profiler->CallExit();
        // The source and the line of the definition form the key; C functions share "=[C]" and
        // line -1. An entry is pushed even when Lua gives no information, so that the coming
        // return does not pop the caller.
        if (lua_getinfo(L, "S", ar))
            profiler->CallEnter(ar->source, ar->linedefined, nullptr);
        else
            profiler->CallEnter("", 0, nullptr);
        break;
    case LUA_HOOKRET:
        profiler->CallExit();
        break;
    default:
        break;
    }
}

void Profiler::InstallScriptHook(lua_State* L)
{
    if (L)
        lua_sethook(L, &Profiler::ScriptHook, LUA_MASKCALL | LUA_MASKRET, 0);
}

void Profiler::RemoveScriptHook(lua_State* L)
{
    if (L)
        lua_sethook(L, nullptr, 0, 0);
}
