#pragma once
#include "Game/GameApi.h"
#include <cstdint>
#include <span>
#include <string>

// Every key of the settings table `cfg` that native code reads, with its
// type, default and range, and the typed snapshot of the keys the frame
// uses.
//
// Numbers of a row are read as the row says: a Bool is 1 for any non-zero
// number and 0 for zero; an Int is truncated toward zero; then a value out
// of [min, max] is clamped, or gives the default for the rows whose values
// outside the range mean nothing (ports, modes, window sizes). NaN gives
// the default. A value of another type than the row's gives the default.

enum class SettingType : uint8_t {
    Bool,
    Int,
    Float,
    String,
    // A table, or a value its own reader takes (CfgMaxScore, the key bindings).
    Table,
};

enum class OutOfRange : uint8_t {
    Clamp,
    Default,
};

struct SettingRow {
    const char* key;
    SettingType type;
    double number;    // the default of Bool, Int and Float rows
    const char* text; // the default of String rows; of Table rows, as script text
    double min;
    double max;
    OutOfRange outside;
    const char* what;
};

// Every row, in the order a settings file lists them.
GAME_API std::span<const SettingRow> SettingRows();
// The row of key, nullptr when native code does not read the key.
GAME_API const SettingRow* FindSettingRow(const char* key);
// The default as a script expression: 1, 2.5, "Player", { ... }.
GAME_API std::string SettingDefaultText(const SettingRow& row);
// The number a read of the row gives for a script number.
GAME_API double SettingRowNumber(const SettingRow& row, double value);

// The keys the frame's drawing uses, read from `cfg` when it has changed
// (see CfgChangeCount), never per frame.
struct Settings {
    // gfx_*
    bool drawHUD = true;
    int maxLOD = 0;
    int minLOD = 0; // never below maxLOD
    int polygonMode = 2;
    bool lighting = true;
    bool texturing = true;
    int fog = 0;
    bool detailTexture = false;
    int maxFPS = 60; // 0: no frame limit
    // Volumes, 0 to 100.
    int soundVolume = 10; // 0..10
    int musicVolume = 10; // 0..10
    // dbg_*
    bool drawColliders = false;
    bool drawAABBs = false;
    bool showStatus = false;
    bool devMode = false;
    bool drawGrid = false;
    bool drawAxes = false;
    bool drawSectors = false;
    bool drawSectorColliders = false;
    bool drawLights = false;
};

// Reads every field from `cfg` now.
GAME_API Settings ReadSettings();
// The snapshot, read again first when `cfg` changed since the last call.
GAME_API const Settings& CurrentSettings();
