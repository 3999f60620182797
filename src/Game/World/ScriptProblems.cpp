/*
 * Finds the script line behind a problem, joins it to a text and delivers the result. The place
 * comes either from the running Lua stack (ScriptWhere) or, for a field of a level table that has
 * already been built, from a text search of the level's file (FieldWhere). CheckLevelFields runs a
 * level table through LevelCheck, whose findings, like the other reports here, end in
 * ReportScriptProblem. That function passes them to the installed hook, or else prints a given
 * line once per run.
 */
#include "Game/World/ScriptProblems.h"
#include "Game/Match/Game.h"
#include "Game/Match/GameHooks.h"
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Vexo/TexLib.h>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

ScriptProblemHook problemHook = nullptr;

// A problem is said once per run: a level that loads a missing model for
// each of its rocks says so once.
std::set<std::string>& SaidBefore()
{
    static std::set<std::string> said;
    return said;
}

} // namespace

Str ScriptWhere(lua_State* L)
{
    if (!L)
        return Str();
    // The innermost script line, and the level's line that led to it when
    // that is another (a shared script called from a level).
    std::string inner, level;
    lua_Debug ar;
    for (int depth = 0; depth < 64 && lua_getstack(L, depth, &ar); ++depth) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0 || !ar.source)
            continue;
        // A file's chunk is named "@path"; anything else by its short name.
        const std::string where = std::string(ar.source[0] == '@' ? ar.source + 1 : ar.short_src) + ":" +
                                  std::to_string(ar.currentline);
        if (inner.empty())
            inner = where;
        const std::string file = ar.source[0] == '@' ? ar.source + 1 : "";
        // The folder must be a whole path part: "Levels/a.lua" and "Data/Levels/a.lua" match,
        // "OldLevels/a.lua" does not.
        if (file.rfind("Levels/", 0) == 0 || file.find("/Levels/") != std::string::npos) {
            level = where;
            break;
        }
    }
    if (!level.empty() && level != inner)
        inner += " (from " + level + ")";
    return Str(inner.c_str());
}

void SetScriptProblemHook(ScriptProblemHook hook)
{
    problemHook = hook;
}

ScriptProblemHook GetScriptProblemHook()
{
    return problemHook;
}

void ReportScriptProblem(const Str& where, const Str& text)
{
    std::string line = where.IsEmpty() ? std::string() : std::string(where.data()) + ": ";
    line += text.data();
    // A checker that collects the problems says them itself.
    if (problemHook) {
        problemHook(where.data(), text.data());
        return;
    }
    // The place is part of the remembered line, so the same text from two script lines is printed
    // twice.
    if (!SaidBefore().insert(line).second)
        return;
    std::fprintf(stderr, "%s\n", line.c_str());
    // The console logs what it shows.
    if (!game || !game->Hooks().ConsoleLine(line.c_str()))
        LogPrint("%s\n", line.c_str());
}

// With no Lua state or no script line on the stack the place is empty, and the report is the bare
// text.
void ReportScriptProblemHere(const Str& text)
{
    ReportScriptProblem(ScriptWhere(GetLuaState()), text);
}

void NotOnDataPath(const char* kind, const Str& folder, const Str& name)
{
    std::string path = folder.data();
    // Folder "Models" and name "a.x" are shown as "Models/a.x"; a folder of "/" is dropped, so the
    // name stands alone.
    if (!path.empty() && path != "/" && path.back() != '/')
        path += '/';
    if (path == "/")
        path.clear();
    Str text;
    text.printf("%s '%s' could not be loaded: no readable %s%s on the data path", kind, name.data(),
                path.c_str(), name.data());
    ReportScriptProblemHere(text);
}

// Returns "path:line" for the first assignment to key, the bare resolved path when there is none,
// and an empty string when the file cannot be resolved. This is a text search, not a parse. With
// within given, matching starts on the first line containing that text, that line included, so
// "sun = { size = 3 }" is found on one line.
Str FieldWhere(const Str& file, const char* key, const char* within)
{
    Str found;
    if (file.IsEmpty() || !ResolveDataFile(file, found))
        return Str();
    std::ifstream in(found.data());
    std::string line;
    bool inside = !within;
    const std::string name = key;
    for (int number = 1; std::getline(in, line); ++number) {
        // Dropping what follows "--" keeps a commented-out assignment from being taken for the
        // real one.
        const std::string code = line.substr(0, line.find("--"));
        if (!inside && within && code.find(within) != std::string::npos)
            inside = true;
        if (!inside)
            continue;
        for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
            // For the key "size", "glowsize = 2" fails because a letter precedes it, "sizes = 2"
            // because no "=" follows, and "size == 2" because it is a comparison.
            const bool startsWord =
                at == 0 || !(std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_');
            std::size_t after = at + name.size();
            while (after < code.size() && code[after] == ' ')
                ++after;
            if (startsWord && after < code.size() && code[after] == '=' &&
                (after + 1 >= code.size() || code[after + 1] != '=')) {
                Str where;
                where.printf("%s:%d", found.data(), number);
                return where;
            }
        }
    }
    return found;
}

namespace {

const char* TypeOf(lua_State* L, int index)
{
    return lua_typename(L, lua_type(L, index));
}

// The value at index as the problem text quotes it.
std::string Shown(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING)
        return std::string("\"") + lua_tostring(L, index) + "\"";
    if (lua_type(L, index) == LUA_TNUMBER || lua_type(L, index) == LUA_TBOOLEAN) {
        // lua_tostring turns a number into a string in its stack slot, so a copy is converted and
        // the caller's value keeps its type.
        lua_pushvalue(L, index);
        std::string text =
            lua_type(L, -1) == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false") : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    return TypeOf(L, index);
}

// Checks fields of one level table and reports through Problem. Each check pops what it pushes, so
// the stack height is the same before and after.
struct LevelCheck {
    lua_State* L;
    Str file;

    // field is the full name the reader sees, such as "w.sun.size", while key and within ("size",
    // "sun") are the words searched for in the file.
    void Problem(const std::string& field, const char* key, const char* within, const std::string& text) const
    {
        ReportScriptProblem(FieldWhere(file, key, within), Str((field + " " + text).c_str()));
    }

    void Wrong(const std::string& field, const char* key, const char* within, int index,
               const char* wants) const
    {
        // Only scalars are quoted, as in: w.gravity is a string ("low"); the game wants a number.
        // For a table or function the type alone is named.
        const bool scalar = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER ||
                            lua_type(L, index) == LUA_TBOOLEAN;
        Problem(field, key, within,
                std::string("is a ") + TypeOf(L, index) +
                    (scalar ? " (" + Shown(L, index) + ")" : std::string()) + "; the game wants " + wants);
    }

    // table[key] pushed; nil is no problem (the game's default).
    void Number(int table, const std::string& prefix, const char* key, const char* within = nullptr) const
    {
        lua_getfield(L, table, key);
        // Testing the exact type also reports the string "5", which lua_isnumber would accept as
        // convertible.
        if (!lua_isnil(L, -1) && lua_type(L, -1) != LUA_TNUMBER)
            Wrong(prefix + key, key, within, -1, "a number");
        lua_pop(L, 1);
    }

    void Texture(int index, const std::string& field, const char* key, const char* within) const
    {
        if (lua_type(L, index) != LUA_TSTRING) {
            Wrong(field, key, within, index, "a texture's file name");
            return;
        }
        const Str name(lua_tostring(L, index));
        Str converted;
        // An empty name passes, and so does one that NameConvert2Tex accepts; only then is the
        // name itself looked for under the base directory.
        if (!name.IsEmpty() && !texLib.NameConvert2Tex(name, converted) &&
            !DataFileExists((texLib.GetBaseDir() == "/" ? Str() : texLib.GetBaseDir()) + name))
            Problem(field, key, within,
                    std::string("names the texture ") + Shown(L, index) +
                        ", which is not on the data path (" + texLib.GetBaseDir().data() + name.data() + ")");
    }

    void Numbers(int table, const std::string& prefix, const char* key, const char* within, int count,
                 const char* wants) const
    {
        lua_getfield(L, table, key);
        // The absolute index stays valid while the loop pushes entries above the value.
        const int value = lua_gettop(L);
        bool ok = lua_isnil(L, value);
        if (lua_istable(L, value)) {
            ok = true;
            // One bad entry fails the whole list, which is reported once: with count 3, {1, 2}
            // fails because its third entry reads as nil.
            for (int i = 1; i <= count; ++i) {
                lua_rawgeti(L, value, i);
                ok = ok && (lua_type(L, -1) == LUA_TNUMBER || (i > 3 && lua_isnil(L, -1)));
                lua_pop(L, 1);
            }
        }
        if (!ok)
            Wrong(prefix + key, key, within, value, wants);
        lua_pop(L, 1);
    }

    void Body(int w, const char* key) const
    {
        lua_getfield(L, w, key);
        const int body = lua_gettop(L);
        const std::string prefix = std::string("w.") + key + ".";
        if (lua_istable(L, body)) {
            for (const char* texture : {"texture", "glowtexture"}) {
                lua_getfield(L, body, texture);
                if (!lua_isnil(L, -1))
                    Texture(lua_gettop(L), prefix + texture, texture, key);
                lua_pop(L, 1);
            }
            // The body's key goes along as within, so the planet's "size" is searched for from the
            // first line mentioning "planet", not from the top of the file.
            Number(body, prefix, "size", key);
            Number(body, prefix, "glowsize", key);
            Numbers(body, prefix, "pos", key, 3, "a table of 3 numbers {x, y, z}");
            Numbers(body, prefix, "color", key, 3, "a table of numbers {r, g, b [, a]}");
        } else if (!lua_isnil(L, body)) {
            Wrong(std::string("w.") + key, key, nullptr, body, "a table");
        }
        lua_pop(L, 1);
    }
};

} // namespace

void CheckLevelFields(lua_State* L, int w, const Str& levelFile)
{
    if (!L || !lua_istable(L, w))
        return;
    LuaStackBlock block(L);
    // A relative index such as -1 would mean another slot after the first push, so it is made
    // absolute beforehand.
    w = lua_absindex(L, w);
    const LevelCheck check{L, levelFile};
    for (const char* key :
         {"stars", "bigstars", "stardust", "bigdust", "stardustdist", "starblink", "collisions", "xSectors",
          "ySectors", "zSectors", "sectorSize", "gravity", "airResist", "cushionForceRange"})
        check.Number(w, "w.", key);
    lua_getfield(L, w, "starTex");
    if (!lua_isnil(L, -1))
        check.Texture(lua_gettop(L), "w.starTex", "starTex", nullptr);
    lua_pop(L, 1);
    check.Body(w, "sun");
    check.Body(w, "planet");
    check.Numbers(w, "w.", "ambientLight", nullptr, 3, "a table of 3 numbers {r, g, b}");
    lua_getfield(L, w, "skyTex");
    const int sky = lua_gettop(L);
    if (lua_istable(L, sky)) {
        // Empty entries are skipped, so a shorter list is no problem. A bad one is named by its
        // number, such as w.skyTex[3], but located by the word "box".
        for (int i = 1; i <= 6; ++i) {
            lua_rawgeti(L, sky, i);
            const std::string field = "w.skyTex[" + std::to_string(i) + "]";
            // LevelKit.Sky fills the list from the sky's box name.
            if (!lua_isnil(L, -1))
                check.Texture(lua_gettop(L), field, "box", nullptr);
            lua_pop(L, 1);
        }
    } else if (!lua_isnil(L, sky)) {
        check.Wrong("w.skyTex", "skyTex", nullptr, sky, "a table of 6 texture names");
    }
}
