#pragma once

#include <Input/InputApi.h>

#include <cstdint>
#include <string>
#include <vector>

class InputSystem;

// Kinds of action.
enum ActionKind : int32_t {
    // State 1 on the frame a key goes down. With value1 > 0 a held key
    // repeats: state 1 again value1 ms after the press and then every value2
    // ms (every frame when value2 is 0).
    ACTION_PRESS = 1,
    // Each press flips the state between 0 and value1 (1 when value1 is 0).
    ACTION_TOGGLE = 2,
    // State value1 (1 to 255; 0 counts as 255) while a key is held. A mouse
    // axis as mouse control adds motion: pixels this frame in the axis's
    // direction x value2 (1 when 0) x the input system's factor, smoothed
    // over frames with weight value3 (0 to 0.95) on the previous level; the
    // state is the larger of the key part and the mouse part, at most 255.
    // A pad axis direction in any place adds the pad part: the key part's
    // value1 times the axis's deflection (InputSystem::PadControl), at least
    // 1 while the stick is out of its dead zone.
    ACTION_HOLD = 3,
};

// One row of an action table: ten values. Any of the key places (key, key2,
// pad, and a mouse button as mouse control) holds the action down. name and label are static text.
struct INPUT_API ActionDesc {
    int32_t kind;      // ActionKind
    const char* name;  // name scripts know the action by ("" for none)
    const char* label; // shown to the player
    int32_t key;       // key code, 0 for none
    int32_t key2;      // second key code, 0 for none
    int32_t mouse;     // mouse button (0x100...) or axis (0x10E...), 0 for none
    int32_t pad;       // pad button (0x112...) or pad axis direction (0x133...), 0 for none
    int32_t value1;
    int32_t value2;
    float value3;
};

// The recent states of one action, newest first. GetState() is this frame's
// state, an unsigned magnitude with 0 meaning idle.
class INPUT_API StateHistory {
public:
    static constexpr int kLength = 8;

    uint8_t GetState() const { return states[0]; }
    // The state framesAgo frames back (0 = now); 0 beyond the kept length.
    uint8_t GetState(int framesAgo) const;
    // Shifts the history and stores this frame's state.
    void Push(uint8_t state);
    // Forgets everything: all states 0, no toggle, no repeat, no mouse level.
    void Clear();

    // Working values of the table's rules, kept with the history so that
    // Clear() resets them too.
    float mouseLevel = 0.0f;
    bool toggledOn = false;
    bool wasHeld = false;
    uint32_t nextRepeat = 0;

private:
    uint8_t states[kLength] = {};
};

// A named table of actions, checked once per frame against the input system.
class INPUT_API ActionTableVexo {
public:
    struct Action {
        ActionDesc desc;
        StateHistory history;
    };

    ActionTableVexo() = default;
    // Copies rows descs[0..rows-1]; a null table or rows <= 0 gives none.
    ActionTableVexo(const char* name, int rows, const ActionDesc* descs);

    // Evaluates every row once with InputSystem::instance (no instance: every
    // state becomes 0).
    void Check();
    void Check(const InputSystem* input);
    // Empties the state history of every row.
    void Clear();

    int NumActions() const { return static_cast<int>(actions.size()); }
    // Row i's state; 0 for a row that does not exist.
    uint8_t GetState(int i) const;
    // Index of the row with that script name, -1 when none.
    int FindAction(const char* name) const;
    const std::string& GetName() const { return name; }

    std::vector<Action> actions;

private:
    std::string name;
};
