#pragma once
// Reading the game's data tables that scripts define as globals
// (ShipTool.distancePickup, levels, modeLevels, a ship class's shipName).
// Everything is read raw, so the globals lock never trips, and a missing
// table or a value of another type gives the default.

#include <Game/GameApi.h>
#include <Utils/Str.h>
#include <vector>

// A ship class: a global class table that is `Ship` or derives from it.
GAME_API bool ScriptIsShipClass(const Str& name);
// The ship classes a player picks from: every `Ship_<Name>` class, by name.
GAME_API std::vector<Str> ScriptShipClasses();

GAME_API Str ScriptGlobalString(const char* table, const char* key);
GAME_API Str ScriptGlobalListString(const char* table, int index);
GAME_API float ScriptGlobalNumber(const char* table, const char* key, float def);

// "%s/%s.lua" of the levels directory (`sys_dir_levels`) and a level name.
GAME_API Str LevelPath(const Str& level);
// The level of a mode (`modeLevels[gameType]`), "" when the list has none.
GAME_API Str ModeLevel(int gameType);
// The level a client plays on a server of `gameType`: the configured one,
// unless that is another mode's own level (a setting made for another mode,
// as a fresh home's Solo); then the server's mode's level, when the data
// search path has it.
GAME_API Str ClientLevelPath(const Str& configuredPath, int gameType);
