/*
 * Turns keys, mouse motion and pad axes into one byte per action. Check() runs Evaluate() on each
 * action, which reads the input system's current frame and the action's own StateHistory, and the
 * result is pushed as the newest state for GetState() to read. The history also carries what must
 * last between checks: the toggle, the next repeat time and the smoothed mouse level. Check()
 * belongs once after each input update, since a second call would see the same presses again.
 */
#include <Input/ActionTable.h>

#include <Input/InputSystem.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool KeyHeld(const InputSystem& input, int key)
{
    return key > 0 && !IsAxisCode(key) && input.KeyDown(key);
}
bool KeyWentDown(const InputSystem& input, int key)
{
    return key > 0 && !IsAxisCode(key) && input.KeyPressed(key, 0);
}

// The pad part of a held action: the largest deflection of the pad axes in
// its places, scaled to the key's magnitude.
int PadPart(const ActionDesc& d, const InputSystem& input, int magnitude)
{
    float deflection = 0.0f;
    for (int code : {d.key, d.key2, d.mouse, d.pad})
        if (IsPadAxisCode(code))
            deflection = std::max(deflection, input.PadControl(code));
    if (deflection <= 0.0f)
        return 0;
    // The lower bound of 1 keeps a slight deflection from rounding to "not held": 0.001 * 255
    // rounds to 0 and comes out as 1.
    return std::clamp(static_cast<int>(std::lround(deflection * static_cast<float>(magnitude))), 1, 255);
}

bool IsMouseAxis(int code)
{
    return code >= MOUSE_AXIS_LEFT && code <= MOUSE_AXIS_DOWN;
}

// Pixels moved this frame in the axis's direction (0 when moving the other way).
int AxisMotion(const InputSystem& input, int axis)
{
    const int dx = input.MouseDx();
    const int dy = input.MouseDy();
    switch (axis) {
    case MOUSE_AXIS_LEFT:
        return dx < 0 ? -dx : 0;
    case MOUSE_AXIS_RIGHT:
        return dx > 0 ? dx : 0;
    case MOUSE_AXIS_UP:
        return dy < 0 ? -dy : 0;
    case MOUSE_AXIS_DOWN:
        return dy > 0 ? dy : 0;
    default:
        return 0;
    }
}

// Zero means "not configured" and selects the caller's default. Other values are forced into 1 to
// 255, so an active action never reads as 0 through a negative or oversized setting.
uint8_t Magnitude(int32_t value, int32_t whenZero)
{
    if (value == 0)
        return static_cast<uint8_t>(whenZero);
    return static_cast<uint8_t>(std::clamp<int32_t>(value, 1, 255));
}

uint8_t Evaluate(const ActionDesc& d, StateHistory& h, const InputSystem& input)
{
    // A mouse button as mouse control works like a third key.
    const int mouseKey = (d.mouse >= KEY_MOUSE_LEFT && d.mouse < MOUSE_AXIS_LEFT) ? d.mouse : 0;
    const bool held =
        KeyHeld(input, d.key) || KeyHeld(input, d.key2) || KeyHeld(input, mouseKey) || KeyHeld(input, d.pad);
    const bool wentDown = KeyWentDown(input, d.key) || KeyWentDown(input, d.key2) ||
                          KeyWentDown(input, mouseKey) || KeyWentDown(input, d.pad);
    const uint32_t now = input.GetFrameTime();

    switch (d.kind) {
    // One pulse on the press, then repeats while held: the first after value1 ms, later ones every
    // value2 ms, each on the first check at or past its time. With 500 and 100, a press at 1000
    // pulses again at 1500 and 1600. A value1 of 0 or less turns repeats off. The signed
    // difference keeps the comparison right when the 32-bit clock wraps.
    case ACTION_PRESS: {
        uint8_t state = 0;
        if (wentDown) {
            state = 1;
            h.nextRepeat = now + static_cast<uint32_t>(std::max(d.value1, 0));
        } else if (held && h.wasHeld && d.value1 > 0 && static_cast<int32_t>(now - h.nextRepeat) >= 0) {
            state = 1;
            h.nextRepeat = now + static_cast<uint32_t>(std::max(d.value2, 0));
        }
        h.wasHeld = held;
        return state;
    }
    case ACTION_TOGGLE:
        if (wentDown)
            h.toggledOn = !h.toggledOn;
        h.wasHeld = held;
        return h.toggledOn ? Magnitude(d.value1, 1) : 0;
    case ACTION_HOLD: {
        const int keyPart = held ? Magnitude(d.value1, 255) : 0;
        int mousePart = 0;
        if (IsMouseAxis(d.mouse) && input.GetMode()) {
            const float scale = d.value2 > 0 ? static_cast<float>(d.value2) : 1.0f;
            const float raw = static_cast<float>(AxisMotion(input, d.mouse)) * scale * input.GetFactor();
            float weight = std::isfinite(d.value3) ? std::clamp(d.value3, 0.0f, 0.95f) : 0.0f;
            // Each check mixes the old level with the new motion. With weight 0.5 and a steady raw
            // of 100 the level goes 50, 75, 87.5. The cap is applied to the stored level, so after
            // a violent flick it decays from 255 and not from some huge value.
            h.mouseLevel = std::min(weight * h.mouseLevel + (1.0f - weight) * raw, 255.0f);
            mousePart = static_cast<int>(std::lround(h.mouseLevel));
        } else {
            h.mouseLevel = 0.0f;
        }
        h.wasHeld = held;
        const int padPart = PadPart(d, input, Magnitude(d.value1, 255));
        // The strongest source wins; the parts are not added, so a held key and a moving mouse do
        // not exceed either one's own strength.
        return static_cast<uint8_t>(std::clamp(std::max({keyPart, mousePart, padPart}), 0, 255));
    }
    default:
        return 0;
    }
}

} // namespace

uint8_t StateHistory::GetState(int framesAgo) const
{
    return (framesAgo >= 0 && framesAgo < kLength) ? states[framesAgo] : 0;
}

void StateHistory::Push(uint8_t state)
{
    // The ranges overlap, which memmove allows and memcpy does not. The oldest state drops off the
    // end.
    std::memmove(states + 1, states, kLength - 1);
    states[0] = state;
}

void StateHistory::Clear()
{
    std::memset(states, 0, sizeof states);
    mouseLevel = 0.0f;
    toggledOn = false;
    wasHeld = false;
    nextRepeat = 0;
}

ActionTableVexo::ActionTableVexo(const char* tableName, int rows, const ActionDesc* descs)
    : name(tableName ? tableName : "")
{
    if (!descs || rows <= 0)
        return;
    actions.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        actions.push_back(Action{descs[i], StateHistory()});
}

void ActionTableVexo::Check()
{
    Check(InputSystem::instance.get());
}

void ActionTableVexo::Check(const InputSystem* input)
{
    for (Action& a : actions) {
        if (!input) {
            // Without an input system the actions read as released, yet a toggle keeps its
            // toggledOn and shows its old state again once input is back.
            a.history.Push(0);
            continue;
        }
        // One push per call makes GetState's framesAgo count calls of Check(), not milliseconds.
        a.history.Push(Evaluate(a.desc, a.history, *input));
    }
}

void ActionTableVexo::Clear()
{
    for (Action& a : actions)
        a.history.Clear();
}

uint8_t ActionTableVexo::GetState(int i) const
{
    return (i >= 0 && i < NumActions()) ? actions[static_cast<size_t>(i)].history.GetState() : 0;
}

int ActionTableVexo::FindAction(const char* actionName) const
{
    // The search is case-sensitive, skips rows without a name and returns the first match when
    // names repeat.
    if (!actionName)
        return -1;
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i].desc.name && std::strcmp(actions[i].desc.name, actionName) == 0)
            return static_cast<int>(i);
    return -1;
}
