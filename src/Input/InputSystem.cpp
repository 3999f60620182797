/*
 * Collects input events between frames and presents them to readers as one steady state per frame.
 * Live events come in through TakeDeviceEvent() and replayed ones through PlayDueEvents(); both
 * end in ApplyEvent(), which changes only the pending fields. UpdateAt() then copies the pending
 * fields into the frame fields that KeyPressed(), KeyDown(), PadControl() and the others read, so
 * answers do not change in the middle of a frame. Recording taps the live path and is written at
 * the next update. While a replay runs, live events are dropped.
 */
#include <Input/InputSystem.h>

#include <Utils/Log.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>

s_ptr<InputSystem> InputSystem::instance;

namespace {

// Not owned here. The constructor copies the pointer, so a backend must be set before Create() to
// be used; a later change does not reach an existing system.
InputBackend* installedBackend = nullptr;

bool IsMouseKey(int key)
{
    return key >= KEY_MOUSE_LEFT && key <= MOUSE_AXIS_DOWN;
}

bool IsTrigger(int axis)
{
    return axis == PAD_LEFTTRIGGER || axis == PAD_RIGHTTRIGGER;
}

// A trigger counts as pulled from half way.
constexpr int kTriggerPressed = 16384;

bool IsModifier(int key)
{
    switch (key) {
    case KEY_LSHIFT:
    case KEY_RSHIFT:
    case KEY_LCTRL:
    case KEY_RCTRL:
    case KEY_LALT:
    case KEY_RALT:
    case KEY_LGUI:
    case KEY_RGUI:
        return true;
    default:
        return false;
    }
}

bool IsTypingKey(int key)
{
    return key >= 32 && key < 127;
}

// The US-layout character of a printable key with Shift held.
char ShiftedChar(int key)
{
    if (key >= 'a' && key <= 'z')
        return static_cast<char>(key - 'a' + 'A');
    static constexpr const char* kPlain = "1234567890-=[]\\;',./`";
    static constexpr const char* kShifted = "!@#$%^&*()_+{}|:\"<>?~";
    // The two strings pair up by index: '1' at index 0 gives '!'. strchr also finds the
    // terminating zero, hence the test for key 0. Characters without a partner, such as space, are
    // returned unchanged.
    if (const char* p = std::strchr(kPlain, key); p && key != 0)
        return kShifted[p - kPlain];
    return static_cast<char>(key);
}

} // namespace

void InputSystem::Create(Application* app, Window* window, unsigned flags)
{
    (void)app;
    (void)window;
    instance = new InputSystem(flags);
}

InputBackend::~InputBackend() = default;

void InputSystem::SetBackend(InputBackend* backend)
{
    installedBackend = backend;
}

InputBackend* InputSystem::GetBackend()
{
    return installedBackend;
}

InputSystem::InputSystem(unsigned flags) : createFlags(flags), backend(installedBackend)
{
    // The states must be zeroed before Attach(), which hands this object to the backend.
    ClearStates();
    if (backend)
        backend->Attach(*this);
}

InputSystem::~InputSystem()
{
    if (backend)
        backend->Detach(*this);
}

// Resets both the pending and the frame fields, so held keys are forgotten without a release edge.
// Recording and replay are left alone.
void InputSystem::ClearStates()
{
    std::memset(keys, 0, sizeof keys);
    std::memset(pendingDown, 0, sizeof pendingDown);
    std::memset(pendingEdges, 0, sizeof pendingEdges);
    std::memset(pendingRepeat, 0, sizeof pendingRepeat);
    std::memset(pendingChar, 0, sizeof pendingChar);
    std::memset(repeated, 0, sizeof repeated);
    std::memset(typedChar, 0, sizeof typedChar);
    pendingDx = pendingDy = frameDx = frameDy = 0;
    std::fill(std::begin(pendingAxes), std::end(pendingAxes), 0);
    std::fill(std::begin(pendingAxisMoved), std::end(pendingAxisMoved), false);
    std::fill(std::begin(frameAxes), std::end(frameAxes), 0);
    pendingText.clear();
    frameText.clear();
    lastKeyDown = -1;
}

bool InputSystem::Init(Application* app, Window* window, bool mode)
{
    (void)app;
    (void)window;
    // Regaining the focus must not wipe the keys a running replay holds.
    if (!replaying)
        ClearStates();
    // Set before SetMode(), which passes the mode to the backend only when the system is
    // initialized.
    initialized = true;
    SetMode(mode);
    // Only the first Init: later ones follow a lost focus and must not start
    // the file over.
    if (!envReplayChecked) {
        envReplayChecked = true;
        if (const char* file = std::getenv("ZENDRAK_INPUT_REPLAY"); file && *file)
            StartReplay(file);
    }
    return true;
}

// Stops live input, for instance on a lost focus. The releases queued for the recorder are written
// at the next update. mouseMode keeps its value; only the backend's pointer is let go.
void InputSystem::Release()
{
    // The keys the loss of focus lets go of are let go of in the recording
    // too, or its replay would keep them held.
    if (recorder.IsOpen() && !replaying)
        for (int k = 1; k < KEY_COUNT; ++k)
            if (pendingDown[k]) {
                InputEvent up;
                up.type = InputEvent::KeyUp;
                up.key = k;
                recordPending.push_back(up);
            }
    // A replay is no device that loses the focus: its keys stay as they are.
    if (!replaying)
        ClearStates();
    initialized = false;
    if (backend)
        backend->SetRelativeMouse(false);
}

bool InputSystem::IsInitialized() const
{
    return initialized;
}

// The 32-bit value may wrap, so users of this clock should compare differences and not absolute
// times.
uint32_t InputSystem::ClockNow()
{
    if (TimeSystem::instance)
        return TimeSystem::instance->ticks;
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void InputSystem::Update()
{
    UpdateAt(ClockNow());
}

// The order matters. Recorded events are stamped with the time of the frame that will show them,
// due replay events are applied to the pending fields, and only then are those fields copied.
// Copying first would delay replayed input by a frame.
void InputSystem::UpdateAt(uint32_t nowMs)
{
    WriteRecordedEvents(nowMs);
    if (replaying) {
        if (!replayClockSet) {
            replayStart = nowMs;
            replayClockSet = true;
        }
        PlayDueEvents(nowMs - replayStart);
        // Stopping here does not lose the last events: they are already in the pending fields,
        // which StopReplay() leaves alone.
        if (replayNext >= replay.Events().size())
            StopReplay();
    }

    for (int k = 0; k < KEY_COUNT; ++k) {
        // A key tapped between two frames has both edges set but is no longer down. The edges are
        // cleared after one frame, while pendingDown lasts until a KeyUp.
        keys[k] = static_cast<uint8_t>((pendingDown[k] ? KEYSTATE_DOWN : 0) | pendingEdges[k]);
        pendingEdges[k] = 0;
        repeated[k] = pendingRepeat[k];
        pendingRepeat[k] = false;
        typedChar[k] = pendingChar[k];
        pendingChar[k] = 0;
    }
    frameDx = pendingDx;
    frameDy = pendingDy;
    // Axes are positions and carry over to the next frame, whereas mouse motion is a sum and
    // starts again from 0.
    std::copy(std::begin(pendingAxes), std::end(pendingAxes), frameAxes);
    std::fill(std::begin(pendingAxisMoved), std::end(pendingAxisMoved), false);
    pendingDx = pendingDy = 0;
    // The swap gives the frame its text and lets both strings reuse their storage.
    frameText.swap(pendingText);
    pendingText.clear();
    frameTime = nowMs;
}

// True means the event would blend with what this frame already holds and must wait for the next
// one. Live play spreads such events over frames; a replay on a slow frame may find them all due
// at once. For down, up, down of one key, the second down waits, because one pressed flag cannot
// show two presses.
bool InputSystem::MergesIntoThisFrame(const InputEvent& event, const ReplayFrame& frame) const
{
    const bool validKey = event.key > 0 && event.key < KEY_COUNT;
    const bool modifier = IsModifier(event.key);
    switch (event.type) {
    case InputEvent::KeyDown:
        if (!validKey)
            return false;
        if (pendingEdges[event.key] & KEYSTATE_PRESSED)
            return true;
        // Readers see a frame's presses together, scanned in key order and
        // under the modifiers as they stand at its end: a typing key's press
        // shares its frame with no other press but the modifiers', and a
        // modifier does not change after a press.
        if (modifier)
            return frame.keyPressed;
        // With 'a' and 'b' due together, 'a' goes out and 'b' waits a frame, so both are read in
        // the order typed.
        return frame.typingKeyPressed || (IsTypingKey(event.key) && frame.keyPressed);
    case InputEvent::KeyUp:
        if (!validKey)
            return false;
        return (pendingEdges[event.key] & KEYSTATE_RELEASED) || (modifier && frame.keyPressed);
    case InputEvent::KeyRepeat:
        return validKey && pendingRepeat[event.key];
    case InputEvent::Text:
        // Readers take a frame's text before its keys: text typed after a
        // press (Enter, the console's key) would overtake it. The character
        // a key typed comes right after its press and stays with it.
        return frame.pressSinceText && !frame.afterTypingPress;
    case InputEvent::MouseMove:
        // Motion after a button change waits, so a frame does not mix movement made before a click
        // with movement made after it.
        return frame.buttonChanged;
    case InputEvent::PadAxis:
        // One position per axis and frame; a second would overwrite the first before anyone read
        // it.
        return event.key >= 0 && event.key < PAD_AXIS_COUNT && pendingAxisMoved[event.key];
    }
    return false;
}

// Applies events in order until one is not yet due or has to wait. A waiting event blocks all
// those behind it, so the order in the file is kept even when the timing slips.
void InputSystem::PlayDueEvents(uint32_t elapsed)
{
    const auto& events = replay.Events();
    ReplayFrame frame;
    while (replayNext < events.size()) {
        const InputEvent& event = events[replayNext];
        // A held event was due already, so its time is not tested again. The sum is made in 64
        // bits so that a late event plus the delay cannot wrap and seem due.
        if (!replayHeld && uint64_t(event.time) + replayDelay > elapsed)
            return;
        if (MergesIntoThisFrame(event, frame)) {
            replayHeld = true;
            return;
        }
        // An event of time 100 that goes out at 116 sets the delay to 16, so the next one, of time
        // 150, is due at 166.
        if (replayHeld) {
            // The held event goes out now; the rest keep their spacing from it.
            replayDelay = elapsed - event.time;
            replayHeld = false;
        }
        const bool keyEvent = (event.type == InputEvent::KeyDown || event.type == InputEvent::KeyUp) &&
                              event.key > 0 && event.key < KEY_COUNT;
        // Comparing the edges before and after tells real changes from events without effect, such
        // as a second KeyDown for a held key, which must not hold up later events.
        const uint8_t edgesBefore = keyEvent ? pendingEdges[event.key] : 0;
        ApplyEvent(event);
        // A replayed pad is the device used last as a live one is.
        NoteDevice(event);
        const bool changed = keyEvent && pendingEdges[event.key] != edgesBefore;
        frame.afterTypingPress = changed && event.type == InputEvent::KeyDown && IsTypingKey(event.key);
        if (changed)
            NoteReplayedChange(event, frame);
        if (event.type == InputEvent::Text)
            frame.pressSinceText = false;
        ++replayNext;
    }
}

// Called only for key events that changed an edge. Mouse buttons count on press and release alike,
// while the key flags ignore releases and modifiers.
void InputSystem::NoteReplayedChange(const InputEvent& event, ReplayFrame& frame)
{
    if (IsMouseKey(event.key))
        frame.buttonChanged = true;
    if (event.type != InputEvent::KeyDown || IsModifier(event.key))
        return;
    frame.keyPressed = true;
    frame.pressSinceText = true;
    if (IsTypingKey(event.key))
        frame.typingKeyPressed = true;
}

// The mode is stored even before Init() or without a backend, so GetMode() reports it in either
// case.
void InputSystem::SetMode(bool mode)
{
    mouseMode = mode;
    // Relative mode keeps the pointer inside the window while the mouse
    // steers; only a platform has a pointer to keep.
    if (initialized && backend && !(createFlags & INPUTF_NO_MOUSE))
        backend->SetRelativeMouse(mode);
}

bool InputSystem::GetMode() const
{
    return mouseMode;
}

void InputSystem::SetFactor(float f)
{
    // A sensitivity: non-finite or negative values would poison every state.
    factor = (f >= 0.0f && f <= 1000.0f) ? f : 1.0f;
}

float InputSystem::GetFactor() const
{
    return factor;
}

void InputSystem::GetMouseMove(int* dx, int* dy)
{
    if (dx)
        *dx = frameDx;
    if (dy)
        *dy = frameDy;
}

// The press edge lasts one frame. KEYPRESS_REPEAT also lets in the repeats of a held key, as text
// editing wants.
bool InputSystem::KeyPressed(int key, unsigned flags) const
{
    if (key < 0 || key >= KEY_COUNT)
        return false;
    if (keys[key] & KEYSTATE_PRESSED)
        return true;
    return (flags & KEYPRESS_REPEAT) && repeated[key];
}

// The press edge counts as down, so a key pressed and released between two frames is still seen as
// held for one frame.
bool InputSystem::KeyDown(int key) const
{
    return key >= 0 && key < KEY_COUNT && (keys[key] & (KEYSTATE_DOWN | KEYSTATE_PRESSED));
}

bool InputSystem::KeyReleased(int key) const
{
    return key >= 0 && key < KEY_COUNT && (keys[key] & KEYSTATE_RELEASED);
}

// The sources are tried in order: Ctrl with a letter gives a control code (Ctrl+C is 3), then
// comes the character really typed, then the fixed characters of Enter and the like, and last a
// US-layout guess from the key and Shift. The typed character goes before the guess so that other
// keyboard layouts come out right.
char InputSystem::GetKeyChar(int key) const
{
    if (key < 0 || key >= KEY_COUNT)
        return 0;
    const bool ctrl = KeyDown(KEY_LCTRL) || KeyDown(KEY_RCTRL);
    if (ctrl && key >= 'a' && key <= 'z')
        return static_cast<char>(key - 'a' + 1);
    if (typedChar[key])
        return typedChar[key];
    if (key == KEY_ENTER || key == KEY_KP_ENTER)
        return '\r';
    if (key == KEY_BACKSPACE || key == KEY_TAB || key == KEY_ESCAPE)
        return static_cast<char>(key);
    if (key < 32 || key >= 127)
        return 0;
    const bool shift = KeyDown(KEY_LSHIFT) || KeyDown(KEY_RSHIFT);
    return shift ? ShiftedChar(key) : static_cast<char>(key);
}

// Touches only pending fields, so nothing shows before the next UpdateAt(). Keys out of range are
// ignored.
void InputSystem::ApplyEvent(const InputEvent& event)
{
    switch (event.type) {
    case InputEvent::KeyDown:
        if (event.key <= 0 || event.key >= KEY_COUNT)
            return;
        if ((createFlags & INPUTF_NO_MOUSE) && IsMouseKey(event.key))
            return;
        // A KeyDown for a key already held makes no new edge, so duplicates do not look like fresh
        // presses.
        if (!pendingDown[event.key])
            pendingEdges[event.key] |= KEYSTATE_PRESSED;
        pendingDown[event.key] = true;
        lastKeyDown = event.key;
        break;
    case InputEvent::KeyUp:
        if (event.key <= 0 || event.key >= KEY_COUNT)
            return;
        if (pendingDown[event.key])
            pendingEdges[event.key] |= KEYSTATE_RELEASED;
        pendingDown[event.key] = false;
        break;
    case InputEvent::KeyRepeat:
        // A repeat counts only while the key is held; one arriving after the release is dropped.
        if (event.key > 0 && event.key < KEY_COUNT && pendingDown[event.key])
            pendingRepeat[event.key] = true;
        break;
    case InputEvent::Text:
        pendingText += event.text;
        // Text that follows a key's press is what that key typed; only single
        // ASCII characters can be handed out per key.
        if (lastKeyDown >= 0 && event.text.size() == 1) {
            const unsigned char c = static_cast<unsigned char>(event.text[0]);
            if (c >= 32 && c < 127)
                pendingChar[lastKeyDown] = static_cast<char>(c);
        }
        // Each press can claim one text event at most; further text without a new press belongs to
        // no key.
        lastKeyDown = -1;
        break;
    case InputEvent::MouseMove:
        if (createFlags & INPUTF_NO_MOUSE)
            return;
        // Saturate: a flood of motion events must not overflow the sums.
        pendingDx = static_cast<int>(
            std::clamp<long long>(static_cast<long long>(pendingDx) + event.dx, -1000000, 1000000));
        pendingDy = static_cast<int>(
            std::clamp<long long>(static_cast<long long>(pendingDy) + event.dy, -1000000, 1000000));
        break;
    case InputEvent::PadAxis:
        ApplyPadAxis(event.key, event.value);
        break;
    }
}

// Stores the position and, for triggers, also acts as a key when the half-way mark is crossed:
// going from 10000 to 20000 makes a KeyDown, falling to 5000 a KeyUp. That key event goes straight
// to ApplyEvent() and is not recorded; a replay makes it anew from the recorded axis event.
void InputSystem::ApplyPadAxis(int axis, int position)
{
    if (axis < 0 || axis >= PAD_AXIS_COUNT)
        return;
    position = std::clamp(position, IsTrigger(axis) ? 0 : -32768, 32767);
    // Taken before the old position is overwritten, as a crossing can only be seen by comparing
    // the two.
    const bool wasPulled = pendingAxes[axis] >= kTriggerPressed;
    pendingAxes[axis] = position;
    pendingAxisMoved[axis] = true;
    if (!IsTrigger(axis) || wasPulled == (position >= kTriggerPressed))
        return;
    InputEvent key;
    key.type = position >= kTriggerPressed ? InputEvent::KeyDown : InputEvent::KeyUp;
    key.key = axis == PAD_LEFTTRIGGER ? KEY_PAD_LEFTTRIGGER : KEY_PAD_RIGHTTRIGGER;
    ApplyEvent(key);
}

void InputSystem::SetPadResponse(float deadZone, float curve)
{
    // The dead zone stays at or below 0.9, so the divisor 1 - padDeadZone in PadControl() cannot
    // reach zero.
    padDeadZone = std::isfinite(deadZone) ? std::clamp(deadZone, 0.0f, 0.9f) : 0.15f;
    padCurve = std::isfinite(curve) ? std::clamp(curve, 1.0f, 4.0f) : 1.0f;
}

float InputSystem::PadAxisPosition(int axis) const
{
    if (axis < 0 || axis >= PAD_AXIS_COUNT)
        return 0.0f;
    // The range is lopsided: -32768 / 32767 lies slightly below -1 and is cut off there.
    return std::max(static_cast<float>(frameAxes[axis]) / 32767.0f, -1.0f);
}

// Deflection in the code's own direction, from 0 to 1; a stick pushed the other way comes out
// negative and gives 0. Past the dead zone the rest is stretched to the full range, so there is no
// jump at its edge. With dead zone 0.2, curve 2 and a stick at 0.6, beyond is 0.4 / 0.8 = 0.5 and
// the result 0.25.
float InputSystem::PadControl(int code) const
{
    int sign = 1;
    const int axis = PadAxisOf(code, &sign);
    if (axis < 0)
        return 0.0f;
    const float deflection = PadAxisPosition(axis) * static_cast<float>(sign);
    if (deflection <= padDeadZone)
        return 0.0f;
    const float beyond = std::min((deflection - padDeadZone) / (1.0f - padDeadZone), 1.0f);
    return std::pow(beyond, padCurve);
}

void InputSystem::TakeDeviceEvent(const InputEvent& event)
{
    if (initialized && !replaying)
        Deliver(event);
}

// Applied at once but only queued for the recorder, since the time of the frame that will show the
// event is not known yet.
void InputSystem::Deliver(const InputEvent& event)
{
    ApplyEvent(event);
    NoteDevice(event);
    if (recorder.IsOpen())
        recordPending.push_back(event);
}

// Mouse motion and pad axes short of half way leave the last device as it was; key and text events
// always decide it.
void InputSystem::NoteDevice(const InputEvent& event)
{
    const bool fromPad =
        event.type == InputEvent::PadAxis ||
        ((event.type == InputEvent::KeyDown || event.type == InputEvent::KeyUp) && IsPadKey(event.key));
    // A resting stick's small drift does not take the HUD from the keyboard.
    if (fromPad && (event.type != InputEvent::PadAxis || std::abs(event.value) >= kTriggerPressed))
        padUsedLast = true;
    else if (!fromPad && event.type != InputEvent::MouseMove)
        padUsedLast = false;
}

void InputSystem::WriteRecordedEvents(uint32_t nowMs)
{
    if (!recorder.IsOpen())
        return;
    // The first update after opening becomes time 0 of the recording.
    if (!recordClockSet) {
        recordStart = nowMs;
        recordClockSet = true;
    }
    if (recordPending.empty())
        return;
    // Unsigned subtraction stays right even if the clock wraps during the recording.
    const uint32_t time = nowMs - recordStart;
    for (const InputEvent& event : recordPending)
        recorder.Write(event, time);
    recordPending.clear();
    // Flushed on each frame that had events, so if the program dies the lines of earlier frames
    // are already handed to the system.
    recorder.Flush();
}

bool InputSystem::StartRecording(const char* fileName)
{
    StopRecording();
    if (!recorder.Open(fileName))
        return false;
    LogPrint("InputSystem::StartRecording(): recording input to %s\n", fileName);
    return true;
}

// Events queued since the last update are discarded, not written.
void InputSystem::StopRecording()
{
    recorder.Close();
    recordPending.clear();
    recordClockSet = false;
}

bool InputSystem::StartReplay(const char* fileName)
{
    // A running replay ends here even if the new file then fails to load.
    StopReplay();
    InputReplay loaded;
    if (!loaded.Load(fileName))
        return false;
    LogPrint("InputSystem::StartReplay(): playing %s (%d events)\n", fileName,
             static_cast<int>(loaded.Events().size()));
    return StartReplay(loaded);
}

bool InputSystem::StartReplay(const InputReplay& r)
{
    StopReplay();
    replay = r;
    replaying = true;
    // Leaves the clock unset, so the next UpdateAt() becomes the replay's time 0, however long
    // loading took.
    replayClockSet = false;
    replayNext = 0;
    replayDelay = 0;
    replayHeld = false;
    return true;
}

// Resets the playback and its timing only; keys the replay pressed stay in the pending fields
// until a KeyUp or ClearStates().
void InputSystem::StopReplay()
{
    replaying = false;
    replayClockSet = false;
    replayNext = 0;
    replayDelay = 0;
    replayHeld = false;
    replay.Clear();
}
