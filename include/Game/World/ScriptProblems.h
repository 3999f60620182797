#pragma once
#include <Game/GameApi.h>
#include <Utils/Str.h>

struct lua_State;

// Problems a modder has to see that are not script errors: a model,
// texture or sound that is not on the data path, a resource a running game
// was asked for that the level did not load in its Preload. Each is said
// with the script's file and line where a script asked for it.

// "Levels/Mine.lua:12" of the innermost script function that has a line
// (the script that called into the engine); "" outside any script.
GAME_API Str ScriptWhere(lua_State* L);

// Receives every problem reported (the level checker collects them).
using ScriptProblemHook = void (*)(const char* where, const char* text);
GAME_API void SetScriptProblemHook(ScriptProblemHook hook);
GAME_API ScriptProblemHook GetScriptProblemHook();

// "where: text" into the log and onto stderr (repeats of one problem are
// said once); to the hook instead when one is set.
GAME_API void ReportScriptProblem(const Str& where, const Str& text);
// The same where the current script state stands now.
GAME_API void ReportScriptProblemHere(const Str& text);
// "<kind> 'name' could not be loaded: no readable <folder>/<name> on the
// data path", where the current script stands.
GAME_API void NotOnDataPath(const char* kind, const Str& folder, const Str& name);

// Where a level file sets a field: "path:line" of the first line of the
// file that assigns `key` ("key =" or "key="), after the first line that
// names `within` when that is given; the file's path alone when no line
// does, "" when the file is not on the data path.
GAME_API Str FieldWhere(const Str& file, const char* key, const char* within = nullptr);

// Checks the fields of the world table at the stack index that the game
// reads (w.stars, w.sun.pos, w.skyTex, ...) against their types, and that
// the textures they name are on the data path; reports each problem with
// the level file's line.
GAME_API void CheckLevelFields(lua_State* L, int worldTable, const Str& levelFile);
