#pragma once

#include <Input/InputApi.h>
#include <Input/InputRecorder.h>
#include <Input/InputReplay.h>
#include <Input/KeyCodes.h>
#include <Utils/TimeSystem.h>

#include <cstdint>
#include <string>
#include <vector>

class Application;
class InputSystem;
class Window;

// What an input system needs of the platform, set by the platform's input
// library (InstallSDLInput in Input/InputSDL.h). Without one a system takes
// input from replays and TakeDeviceEvent only, and has no pointer to capture.
class INPUT_API InputBackend {
public:
    virtual ~InputBackend();
    // Starts and stops handing the platform's device events to input (through
    // TakeDeviceEvent); called by the input system's constructor and
    // destructor.
    virtual void Attach(InputSystem& input) = 0;
    virtual void Detach(InputSystem& input) = 0;
    // Keeps the pointer inside the window while the mouse steers (true), or
    // lets it go.
    virtual void SetRelativeMouse(bool on) = 0;
};

// Bits of one entry of InputSystem::keys.
enum KeyStateBits : uint8_t {
    KEYSTATE_DOWN = 0x01,     // held at the end of the frame
    KEYSTATE_PRESSED = 0x02,  // went down during the frame
    KEYSTATE_RELEASED = 0x04, // went up during the frame
};

// Flags of KeyPressed's second argument.
enum : unsigned {
    KEYPRESS_REPEAT = 0x01, // also true on frames in which the keyboard repeats the held key
};

// Creation flags (the settings value cfg.input).
enum : unsigned {
    INPUTF_NO_MOUSE = 0x01, // mouse buttons, wheel and motion are ignored
};

// Keyboard, mouse and pads. The platform's input library hands every device event
// to TakeDeviceEvent (this library knows no platform); Update() turns
// what arrived since the previous frame into the frame's key states, which
// stay fixed until the next Update(). A key that goes down and up between two
// updates still counts as pressed for that one frame.
//
// Besides the devices, the system plays replay files (InputReplay): while a
// replay runs, its events are delivered at their times and device events are
// ignored, so that a replayed run is exactly the recorded one. Events that
// would merge within one frame are spread over frames (see InputReplay.h),
// so slow frames change when a replay's input arrives, never what it is.
class INPUT_API InputSystem {
public:
    // Owning: replacing it deletes the previous input system.
    static s_ptr<InputSystem> instance;

    // The platform backend, borrowed and process-wide; null (the default)
    // for none. An input system attaches to the backend installed when it is
    // made and keeps it for its life.
    static void SetBackend(InputBackend* backend);
    static InputBackend* GetBackend();

    // Makes a new input system the instance (not yet initialised). flags:
    // INPUTF_* bits. The instance is null afterwards only when it could not
    // be made.
    static void Create(Application* app, Window* window, unsigned flags);

    explicit InputSystem(unsigned flags = 0);
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;
    virtual ~InputSystem();

    // Starts taking input. mode: true lets mouse motion steer the action
    // tables (and captures the mouse when there is a window); false leaves
    // the mouse to the menu. When the environment variable
    // ZENDRAK_INPUT_REPLAY names a file, that replay starts at the first Init
    // (a bad file is logged and ignored). Always succeeds here.
    virtual bool Init(Application* app, Window* window, bool mode);
    // Stops taking input (the application lost the focus): every key is up,
    // pending events are dropped and IsInitialized() is false until Init. A
    // running replay goes on undisturbed.
    virtual void Release();
    virtual bool IsInitialized() const;
    // Latches the events that arrived since the previous call into this
    // frame's states, reading the clock of TimeSystem::instance (or a
    // monotonic clock without one).
    virtual void Update();
    // Update with an explicit time in milliseconds.
    virtual void UpdateAt(uint32_t nowMs);
    virtual void SetMode(bool mode);
    virtual bool GetMode() const;
    // Scales mouse motion fed into action tables (a sensitivity, default 1).
    virtual void SetFactor(float factor);
    virtual float GetFactor() const;
    // How pad axes answer (the settings' dead zone and response curve): a
    // deflection below deadZone (0 to 0.9) reads 0, the rest of the way is
    // rescaled to 0..1 and raised to the power curve (1: linear, 1 to 4).
    void SetPadResponse(float deadZone, float curve);
    // A pad axis's position this frame, -1 to 1 (a trigger 0 to 1), as the
    // device gives it; 0 for an axis outside PadAxis.
    float PadAxisPosition(int axis) const;
    // The deflection this frame in the direction a pad axis code names
    // (PAD_AXIS_*), 0 to 1, after the dead zone and response curve.
    float PadControl(int code) const;
    // True when the last device event that changed something came from a
    // pad or joystick (what the HUD shows bindings for).
    bool PadUsedLast() const { return padUsedLast; }

    // The mouse motion of this frame in pixels (y grows downwards).
    virtual void GetMouseMove(int* dx, int* dy);
    // The same for readers that hold a const system.
    int MouseDx() const { return frameDx; }
    int MouseDy() const { return frameDy; }

    // True on the frame the key went down (KEYPRESS_REPEAT: also on frames in
    // which it repeated). Codes outside the table are never pressed.
    bool KeyPressed(int key, unsigned flags) const;
    bool KeyDown(int key) const;
    bool KeyReleased(int key) const;
    // The character the key types this frame: the text the keyboard produced
    // for it when there was some, else the key's character under the held
    // Shift key (US layout). With Control held a letter gives its control
    // character (Control+C 3, Control+V 22). 0 for keys that type nothing.
    char GetKeyChar(int key) const;
    // The text typed this frame.
    const std::string& GetText() const { return frameText; }
    // Time of the last Update in milliseconds.
    uint32_t GetFrameTime() const { return frameTime; }

    // Takes one event from a device, as the platform's input library
    // translates it (a wheel step is a KeyDown and a KeyUp). Ignored while not
    // initialised and while a replay runs.
    void TakeDeviceEvent(const InputEvent& event);
    // Delivers one event as if a device had sent it now.
    void ApplyEvent(const InputEvent& event);

    // Starts a replay whose time 0 is the next Update. False (logged, and any
    // running replay stopped) when the file does not load.
    bool StartReplay(const char* fileName);
    bool StartReplay(const InputReplay& replay);
    void StopReplay();
    bool IsReplaying() const { return replaying; }

    // Writes the live input (what the devices deliver, never a replay's
    // events) to a file in the replay format. Events are stamped with the
    // time of the Update that latches them, counted from the first Update
    // after this call, so that replaying the file from the same point gives
    // each frame the same input. Keys held when the focus is lost are
    // recorded as released. False (logged) when the file cannot be written.
    bool StartRecording(const char* fileName);
    void StopRecording();
    bool IsRecording() const { return recorder.IsOpen(); }

    // Key states of the current frame, indexed by key code: KEYSTATE_* bits.
    uint8_t keys[KEY_COUNT];

private:
    void ClearStates();
    static uint32_t ClockNow();
    // A device event: applied, and kept for the recording when there is one.
    void Deliver(const InputEvent& event);
    // Notes whether the event's device was a pad (PadUsedLast), for live and
    // replayed events alike.
    void NoteDevice(const InputEvent& event);
    // A pad axis moves; a trigger crossing half way presses or lets go of
    // its key.
    void ApplyPadAxis(int axis, int position);
    void WriteRecordedEvents(uint32_t nowMs);
    // Delivers the replay's events due at elapsed ms, up to the first one
    // that would merge with what this frame already holds.
    void PlayDueEvents(uint32_t elapsed);
    // What the replay has put into the frame being gathered.
    struct ReplayFrame {
        bool buttonChanged = false;    // a mouse button went down or up
        bool keyPressed = false;       // a key other than a modifier went down
        bool typingKeyPressed = false; // a printable key went down
        bool pressSinceText = false;   // ... since the frame's last text
        bool afterTypingPress = false; // the last event pressed a printable key
    };
    bool MergesIntoThisFrame(const InputEvent& event, const ReplayFrame& frame) const;
    static void NoteReplayedChange(const InputEvent& event, ReplayFrame& frame);

    unsigned createFlags;
    InputBackend* backend; // the one attached to, or null
    bool initialized = false;
    bool mouseMode = true;
    float factor = 1.0f;

    // Gathered between updates.
    bool pendingDown[KEY_COUNT];
    uint8_t pendingEdges[KEY_COUNT];
    bool pendingRepeat[KEY_COUNT];
    char pendingChar[KEY_COUNT];
    int pendingDx = 0, pendingDy = 0;
    std::string pendingText;
    int lastKeyDown = -1; // the key that text arriving now belongs to
    // Pad axes are positions: they stay until the device moves them.
    int pendingAxes[PAD_AXIS_COUNT] = {};
    bool pendingAxisMoved[PAD_AXIS_COUNT] = {};
    float padDeadZone = 0.15f;
    float padCurve = 1.0f;
    bool padUsedLast = false;

    // Latched by Update.
    bool repeated[KEY_COUNT];
    char typedChar[KEY_COUNT];
    int frameDx = 0, frameDy = 0;
    int frameAxes[PAD_AXIS_COUNT] = {};
    std::string frameText;
    uint32_t frameTime = 0;

    InputReplay replay;
    bool replaying = false;
    bool envReplayChecked = false;
    bool replayClockSet = false;
    uint32_t replayStart = 0;
    size_t replayNext = 0;
    uint32_t replayDelay = 0; // ms the replay runs behind its file's times
    bool replayHeld = false;  // the next event waited for a later frame

    InputRecorder recorder;
    std::vector<InputEvent> recordPending; // device events since the last Update
    bool recordClockSet = false;
    uint32_t recordStart = 0;
};
