/*
 * Keeps the game's settings in one table of keys, types, defaults and ranges, and offers functions
 * that search it, print a default as script text and bring a number into a row's range.
 * ReadSettings copies the drawing, volume and debugging values from the config into a plain
 * struct, and CurrentSettings caches that struct until the config's change count moves. The
 * fallback values in ReadSettings repeat the defaults of the table, so a default changed in one
 * place has to be changed in the other.
 */
#include "Game/Core/Settings.h"
#include "Game/Core/Config.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Row limits are doubles, and a double holds a 32-bit int exactly, so both ends of the int range
// survive the conversion.
constexpr double kIntMin = INT_MIN;
constexpr double kIntMax = INT_MAX;
constexpr OutOfRange kClamp = OutOfRange::Clamp;
constexpr OutOfRange kDefault = OutOfRange::Default;

// The range 0 to 1 is only descriptive for a flag: SettingRowNumber turns a nonzero number into 1
// before it looks at the limits.
constexpr SettingRow Flag(const char* key, int def, const char* what)
{
    return {key, SettingType::Bool, static_cast<double>(def), nullptr, 0, 1, kClamp, what};
}

// The default is not compared with the range here. Each row has to name one inside it, because
// SettingRowNumber hands the default back unchecked.
constexpr SettingRow Int(const char* key, int def, double min, double max, OutOfRange outside,
                         const char* what)
{
    return {key, SettingType::Int, static_cast<double>(def), nullptr, min, max, outside, what};
}

// The default sits in the text field, while the number and both limits stay 0, so SettingRowNumber
// has nothing useful to say about such a row.
constexpr SettingRow Text(const char* key, const char* def, const char* what)
{
    return {key, SettingType::String, 0, def, 0, 0, kClamp, what};
}

// The default is script source already, and SettingDefaultText returns it as it stands instead of
// quoting it.
constexpr SettingRow Table(const char* key, const char* def, const char* what)
{
    return {key, SettingType::Table, 0, def, 0, 0, kClamp, what};
}

// Keys must be unique, since FindSettingRow stops at the first match. The choice between kClamp
// and kDefault matters where the nearest legal value would be arbitrary: a net_port of 70000
// becomes 2345, not 65535, while a sound_volume of 15 becomes 10.
constexpr SettingRow kRows[] = {
    // The window and the systems, read once at start.
    Int("window_width", 800, 1, 32767, kDefault, "window width in pixels"),
    Int("window_height", 600, 1, 32767, kDefault, "window height in pixels"),
    Int("window_depth", 0, 0, 32, kClamp, "colour bits per pixel; 0 takes the desktop's"),
    Flag("window_fullscreen", 0, "full screen instead of a window"),
    Int("input", 0, 0, kIntMax, kClamp, "the input system's creation flags"),
    {"input_mouse_sensitivity", SettingType::Float, 1, nullptr, 0.1, 10, kClamp,
     "how far the mouse turns the ship: a factor on its motion"},
    Flag("input_mouse_invert", 0, "moving the mouse forward pitches the nose up"),
    Int("sound_volume", 10, 0, 10, kClamp, "volume of the sounds, 0 to 10"),
    Int("music_volume", 10, 0, 10, kClamp, "volume of the music while it plays (cfg.music), 0 to 10"),
    {"input_pad_deadzone", SettingType::Float, 0.15, nullptr, 0, 0.9, kClamp,
     "pad sticks and triggers read 0 below this deflection (0 to 0.9)"},
    {"input_pad_curve", SettingType::Float, 1.5, nullptr, 1, 4, kClamp,
     "pad response curve: the deflection's power, 1 linear to 4 (finer near the centre)"},
    Int("sound", 0, 0, kIntMax, kClamp, "the sound system's creation flags"),
    Int("profile", 0, 0, kIntMax, kClamp, "the profiler's flags; 0 runs without it"),
    Flag("music", 0, "background music"),
    Text("sys_dir_textures", "Textures", "folder of the textures"),
    Text("sys_dir_models", "Models", "folder of the models"),
    Text("sys_dir_sounds", "Sounds", "folder of the sounds"),
    Text("sys_dir_levels", "Levels", "folder of the levels"),
    Table("keys", "{}", "key bindings: action = key name or list of names"),
    // The game a start from the menu or the command line plays.
    Int("game_type", 2, 1, 5, kDefault,
        "mode: 1 single player, 2 eliminate, 3 capture, 4 collect, 5 download"),
    Text("game_start_level", "", "level played; empty takes the mode's own"),
    Table("game_maxscore", "{ [2] = 10, [3] = 20, [4] = 10, [5] = 5 }",
          "score that wins: a number, or a table by mode; at least 1"),
    Text("player_name", "Player", "the player's name"),
    Text("player_ship", "Ship_Wasp", "the player's ship class"),
    Int("player_team", 1, 1, 4, kDefault, "the player's team, 1 to 4"),
    Flag("player_shipautolevel", 1, "the ship levels itself when not steered"),
    Flag("player_bot", 0, "the pilot brain flies the local player's ship"),
    Int("game_difficulty", 2, 1, 3, kClamp, "skill of the bots and enemy pilots: 1 easy, 2 normal, 3 hard"),
    Int("game_seed", 1, kIntMin, kIntMax, kClamp, "seed of the pilots' choices: the same seed, the same run"),
    Int("gfx_texturesize", 1, 0, 15, kClamp, "mipmap levels dropped from textures while a level loads"),
    Flag("dbg_demorecord", 0, "a client records the match into a demo file"),
    Text("dbg_drawlog", "", "file a client writes the drawn position of each remote ship to, every frame"),
    // The network.
    Int("net_machine_type", 1, kIntMin, kIntMax, kClamp, "1 server, 2 demo playback, any other client"),
    Text("net_server_address", "LAN", "server a client joins; LAN finds one announced"),
    Text("net_game_name", "TestGame", "name a server announces and a client looks for"),
    {"net_timeout", SettingType::Float, 5, nullptr, 0.001, 86400, kDefault,
     "seconds of silence that drop a peer"},
    Int("net_port", 2345, 1, 65535, kDefault, "TCP port of the game connections"),
    Int("net_lan_port", 22345, 1, 65535, kDefault, "UDP port of the game announcements"),
    Text("net_broadcast", "255.255.255.255", "address the announcements go to"),
    Int("net_bots", 0, 0, 16, kClamp, "bots a server seats in free client slots"),
    Int("net_send_queue", 1048576, 16384, 1073741824, kClamp,
        "bytes waiting to be sent to a peer (here and in the kernel) before it is cut"),
    // Drawing, read into the snapshot.
    Flag("gfx_drawHUD", 1, "the HUD is drawn"),
    Int("gfx_maxlod", 0, 0, 100, kClamp, "reduced topologies kept off at the finest end; 0 for none"),
    Int("gfx_minlod", 0, 0, 100, kClamp, "reduced topologies kept off at the coarsest end; 0 for none"),
    Int("gfx_polymode", 2, 0, 2, kClamp, "polygon limit of the renderer"),
    Flag("gfx_lighting", 1, "lighting"),
    Flag("gfx_texturing", 1, "texturing"),
    Int("gfx_fog", 0, 0, 2, kClamp, "fog: 0 off, else the fog mode"),
    Flag("gfx_detailtexture", 0, "the detail texture over the world"),
    Int("gfx_maxfps", 60, 0, 1000, kClamp, "frames per second the game draws at most; 0 for no limit"),
    // Debugging aids, read into the snapshot.
    Flag("dbg_cols", 0, "colliders and the last collision are drawn"),
    Flag("dbg_aabb", 0, "bounding boxes are drawn"),
    Flag("dbg_status", 0, "the status lines are shown"),
    Flag("dbg_devmode", 0, "developer keys (movie recording)"),
    Flag("dbg_grid", 0, "a grid on the ground plane"),
    Flag("dbg_axes", 0, "the coordinate axes"),
    Flag("dbg_sectors", 0, "the sector grid's lines"),
    Flag("dbg_sectorcols", 0, "the colliders in each sector"),
    Flag("dbg_lights", 0, "the player's light"),
};

// Script text of a string: quoted, with backslash escapes.
std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters. The cast keeps them out of it, so UTF-8 text goes through unchanged.
        const auto byte = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += *c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            // Three digits are written even for small codes, so that a digit following in the text
            // is not taken into the escape: a tab before "5" gives \0095, where \95 would name
            // another character. Backslash, digits and terminator use 5 of the 8 bytes.
            std::snprintf(escape, sizeof escape, "\\%03u", byte);
            out += escape;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

} // namespace

// The span views a constant table that lives as long as the program, so callers may keep it and
// the row pointers.
std::span<const SettingRow> SettingRows()
{
    return kRows;
}

// Compares keys exactly, case included, from the front of the table. A null or unknown key gives
// nullptr, which callers have to test for.
const SettingRow* FindSettingRow(const char* key)
{
    if (!key)
        return nullptr;
    for (const SettingRow& row : kRows)
        if (std::strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

std::string SettingDefaultText(const SettingRow& row)
{
    char number[32];
    switch (row.type) {
    case SettingType::Bool:
    case SettingType::Int:
        // Bool and Int defaults are stored as doubles but entered as ints, so the cast loses
        // nothing. A flag prints as 0 or 1, not as false or true.
        std::snprintf(number, sizeof number, "%d", static_cast<int>(row.number));
        return number;
    case SettingType::Float:
        // %g drops trailing zeros, so 0.15 prints as 0.15 and 5 as 5. It keeps six significant
        // digits, and a default with more would be rounded.
        std::snprintf(number, sizeof number, "%g", row.number);
        return number;
    case SettingType::String:
        return Quoted(row.text);
    case SettingType::Table:
        break;
    }
    return row.text;
}

// Maps any number to one the row accepts, for Bool, Int and Float rows. The steps depend on their
// order: NaN, then flags, then truncation, then the range.
double SettingRowNumber(const SettingRow& row, double value)
{
    // NaN has to go first: it is unequal to 0 and would switch a flag on, and it compares false
    // with both limits, so clamping could not catch it.
    if (std::isnan(value))
        return row.number;
    if (row.type == SettingType::Bool)
        return value != 0.0 ? 1.0 : 0.0;
    // The fraction goes before the range test, so the test sees the final whole number: a
    // window_width of 0.5 becomes 0, falls below 1 and gives the default 800, while a sound_volume
    // of 10.9 becomes 10 and is accepted.
    if (row.type == SettingType::Int)
        value = std::trunc(value);
    if (value >= row.min && value <= row.max)
        return value;
    // A net_timeout of 0 returns to its default 5, while an input_mouse_sensitivity of 50 is cut
    // to 10. Infinities take the same path.
    return row.outside == OutOfRange::Default ? row.number : std::clamp(value, row.min, row.max);
}

// Builds a fresh snapshot with one config query per field. Flags are compared with 0, so any
// nonzero int counts as on.
Settings ReadSettings()
{
    Settings s;
    s.drawHUD = CfgGetInt("gfx_drawHUD", 1) != 0;
    s.maxLOD = CfgGetInt("gfx_maxlod", 0);
    // minLOD is never below maxLOD: with gfx_maxlod 3 and gfx_minlod 1 both become 3. The line
    // above must therefore run first.
    s.minLOD = std::max(CfgGetInt("gfx_minlod", 0), s.maxLOD);
    s.polygonMode = CfgGetInt("gfx_polymode", 2);
    s.lighting = CfgGetInt("gfx_lighting", 1) != 0;
    s.texturing = CfgGetInt("gfx_texturing", 1) != 0;
    s.fog = CfgGetInt("gfx_fog", 0);
    s.detailTexture = CfgGetInt("gfx_detailtexture", 0) != 0;
    s.maxFPS = CfgGetInt("gfx_maxfps", 60);
    s.soundVolume = CfgGetInt("sound_volume", 10);
    s.musicVolume = CfgGetInt("music_volume", 10);
    s.drawColliders = CfgGetInt("dbg_cols", 0) != 0;
    s.drawAABBs = CfgGetInt("dbg_aabb", 0) != 0;
    s.showStatus = CfgGetInt("dbg_status", 0) != 0;
    s.devMode = CfgGetInt("dbg_devmode", 0) != 0;
    s.drawGrid = CfgGetInt("dbg_grid", 0) != 0;
    s.drawAxes = CfgGetInt("dbg_axes", 0) != 0;
    s.drawSectors = CfgGetInt("dbg_sectors", 0) != 0;
    s.drawSectorColliders = CfgGetInt("dbg_sectorcols", 0) != 0;
    s.drawLights = CfgGetInt("dbg_lights", 0) != 0;
    return s;
}

// Returns a reference to a single snapshot that is refilled in place. A caller that holds on to it
// sees later changes, and one that needs steady values has to copy it.
const Settings& CurrentSettings()
{
    // The change count starts above 0, so the first call reads.
    static Settings current;
    static uint64_t readAt = 0;
    // The count is taken before the values are read, so a change made during the read leaves the
    // counts unequal and the next call reads again.
    const uint64_t count = CfgChangeCount();
    if (count != readAt) {
        current = ReadSettings();
        readAt = count;
    }
    return current;
}
