#pragma once
#include "Game/GameApi.h"
#include <Utils/Str.h>
#include <string>
#include <vector>

class GameView;

// The settings page of the main menu (its "Settings" row): the window's
// size and full screen, music and sound volume, mouse sensitivity and
// invert, the pad's dead zone, the difficulty, and a key for each of the
// ship's actions, bound by pressing it. Each change goes into cfg at once
// and is applied where that can be done while the game runs (the window's
// size and full screen, the sound volume, the bindings, the pad's
// response); leaving the page (Escape or its last row) writes the settings
// file, so the choices are there at the next start.

// One frame of input in the page's terms.
struct SettingsInput {
    bool up = false, down = false, left = false, right = false;
    bool enter = false, escape = false;
    // The first key (or mouse or pad button) that went down this frame,
    // Escape and Enter aside; 0 for none. A key row waiting for its key
    // takes it.
    int pressedKey = 0;
};

// The rows, their values and what a frame of input does, apart from the
// drawing and from the window and sound systems.
class GAME_API SettingsModel {
public:
    // The rows before the key rows.
    enum Row : int {
        ROW_RESOLUTION = 0,
        ROW_FULLSCREEN,
        ROW_MUSIC_VOLUME,
        ROW_SOUND_VOLUME,
        ROW_MOUSE_SENSITIVITY,
        ROW_MOUSE_INVERT,
        ROW_PAD_DEADZONE,
        ROW_DIFFICULTY,
        ROW_FIRST_KEY // one row per ship action, then the Back row
    };
    // What a step changed, for the page to apply.
    enum Change : unsigned {
        CHANGED_NOTHING = 0,
        CHANGED_WINDOW = 1,   // the size or full screen
        CHANGED_SOUND = 2,    // a volume
        CHANGED_CONTROLS = 4, // a key, the mouse's invert or sensitivity, the pad
        CHANGED_OTHER = 8,
        CLOSED = 16, // the page was left (the settings file is written)
    };

    // Takes every value from cfg and shows the first row.
    void Open();
    // One frame: moves between the rows, changes the current one (left and
    // right, or Enter), binds a key, leaves on Escape or Back. Returns the
    // Change bits.
    unsigned Step(const SettingsInput& input);

    int RowCount() const;
    int CurrentRow() const { return row; }
    Str RowLabel(int row) const;
    Str RowValue(int row) const;
    // True for a key row whose key another action also has.
    bool RowConflicts(int row) const;
    // A line under the rows: the key awaited, or the conflict a binding made.
    const Str& Message() const { return message; }
    bool WaitingForKey() const { return waitingForKey; }

    // The window sizes offered (the current size joins them when it is none of them).
    static const std::vector<std::pair<int, int>>& Resolutions();

    int row = 0;

private:
    void Change(int delta, unsigned& changed);
    void BindKey(int action, int key);
    void WriteValues() const;
    int KeyRowAction(int r) const; // the ship action of a key row, -1 for another row

    int resolution = 0; // index into the offered sizes
    int width = 800, height = 600;
    bool fullscreen = false;
    int musicVolume = 10, soundVolume = 10; // 0..10
    int sensitivity = 3;                    // index into the sensitivity steps
    bool invert = false;
    int deadZone = 3; // in steps of 0.05
    int difficulty = 2;
    bool waitingForKey = false;
    Str message;
};

// The page on the menu screen: its input, its drawing, and applying what
// changed.
class GAME_API SettingsPage {
public:
    void Open();
    bool IsOpen() const { return open; }
    // A frame of the page while it is open (input, step, drawing; the
    // frame that leaves it too); false when it is not open (then the menu
    // has the frame).
    bool Frame(GameView& view);

    const SettingsModel& Model() const { return model; }

private:
    SettingsInput ReadInput() const;
    void Apply(GameView& view, unsigned changed);
    static void FollowWindowSize(GameView& view);
    void Draw(GameView& view) const;

    SettingsModel model;
    bool open = false;
};

// Writes cfg to the settings file now (the script function SaveConfig).
GAME_API bool SaveSettingsFile();
