#pragma once
#include "Game/GameApi.h"
#include <Utils/Str.h>
#include <cstdint>

struct lua_State;

// Reads and writes of the settings table `cfg` that the settings script
// leaves in the globals. Every read looks the key up again, so a script or
// the console can change a key while the program runs. When `cfg` or the
// key is missing, or the value has the wrong type, the default applies (a
// wrong type is logged once per key). A key with a row in the settings
// table (Settings.h) takes the row's default, whatever default the caller
// gives, and its range; other keys take the caller's. Numbers are truncated
// toward zero, saturating; NaN reads as 0 (as the row's default for a key
// with a row). The globals table is read raw, so the globals lock never
// trips.
//
// The first read or write after a table was put into the global `cfg`
// moves its entries into a store behind it: `cfg` stays the same table but
// stays empty, and its metatable reads the store (__index, __pairs, __len)
// and writes it (__newindex), so that every assignment `cfg.x = v` from a
// script or the console is seen. `pairs(cfg)` and `cfg.x` work as before;
// rawget(cfg, "x") and next(cfg) see nothing.
//
// All reads use the process's script state (GetLuaState); without one every
// read gives its default and every write does nothing.

GAME_API bool CfgHasKey(const char* key);
GAME_API int CfgGetInt(const char* key, int def);
GAME_API float CfgGetFloat(const char* key, float def);
GAME_API Str CfgGetStr(const char* key, const char* def);
// Sets cfg[key] to an integer, creating the table `cfg` when there is none.
GAME_API void CfgSetInt(const char* key, int value);
// Sets cfg[key] to a script string, creating `cfg` when there is none.
GAME_API void CfgSetStr(const char* key, const Str& text);
// Sets cfg[key] from text: a number when the whole text reads as one, else
// a string. Creates `cfg` when there is none.
GAME_API void CfgSetFromText(const char* key, const char* value);

// The default settings: the file Config.lua of the data directories (the
// working directory, where a home's own settings live, is not searched).
GAME_API bool CfgFindDefaults(Str& found);
// Gives every key the settings file left out its default from that file; a
// table of the defaults (the winning scores per mode) has its missing entries
// filled too. Keys already set are kept. Nothing happens without the file.
GAME_API void CfgFillDefaults();
// Pushes cfg[key] (the store's value; nil when cfg or the key is missing)
// and returns its type, for readers of the values that are tables.
GAME_API int CfgPushValue(lua_State* L, const char* key);
// Grows on every change of cfg: an assignment to a key from native code, a
// script or the console, another table put into the global `cfg` (or it
// removed), another script state. Readers keep what they read until it
// grows. Nested tables' own keys (cfg.keys.Fire = ...) do not count.
GAME_API uint64_t CfgChangeCount();
// How many values native code has read from cfg so far, so that a test
// can check that a path reads none.
GAME_API uint64_t CfgValueReads();

// Keys with rules of their own.
// Window sizes: 0 or less gives 800 x 600.
GAME_API int CfgWindowWidth();
GAME_API int CfgWindowHeight();
// `net_timeout` in seconds, kept as a float; NaN, infinity and values out
// of its row's range (0.001 to a day) are ignored (the default 5).
GAME_API float CfgNetTimeout();
// cfg.game_maxscore[gameType] clamped to 1..32767 (it travels in 16 bits);
// a number instead of the table holds for every mode; missing, 0 or another
// type gives 1.
GAME_API int CfgMaxScore(int gameType);
// A server others can join plays a team mode: a `game_type` of single
// player (which opens no sockets) or out of range becomes ELIMINATE.
GAME_API void CfgEnsureTeamMode();
// Saturating conversion of a script number to int: NaN gives 0.
GAME_API int CfgNumberToInt(double value);

// The settings file the game runs (changed by the launcher's argument), the
// game's name and version: globals of the game library for the whole run.
GAME_API extern Str configFile;
GAME_API extern Str strGameName;
GAME_API extern int nVersionMajor;
GAME_API extern int nVersionMinor;
