#pragma once
#include "Game/GameApi.h"
#include <Utils/Str.h>

// Reads of the settings table `cfg` that the settings script leaves in the
// globals. Every read looks the key up again, so a script or the console can
// change a key while the program runs. When `cfg` or the key is missing, or
// the value has the wrong type, the default applies (a wrong type is logged
// once per key). Numbers are truncated toward zero, saturating; NaN reads
// as 0. The globals table is read raw, so the globals lock never trips.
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

// Keys with rules of their own.
// Window sizes: 0 or less gives 800 x 600.
GAME_API int CfgWindowWidth();
GAME_API int CfgWindowHeight();
// `net_timeout` in seconds, kept as a float; NaN, infinity and values of 0
// or less are ignored (the default 5).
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
