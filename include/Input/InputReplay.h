#pragma once

#include <Input/InputApi.h>

#include <cstdint>
#include <string>
#include <vector>

// One input event, as the devices deliver it and as a replay file holds it.
struct INPUT_API InputEvent {
    enum Type { KeyDown, KeyUp, Text, MouseMove, KeyRepeat, PadAxis };

    uint32_t time = 0; // milliseconds from the start of the replay
    Type type = KeyDown;
    int key = 0;        // KeyDown, KeyUp: a key code (KeyCodes.h); PadAxis: the axis (PadAxis)
    int dx = 0, dy = 0; // MouseMove: relative motion in pixels, y downwards
    int value = 0;      // PadAxis: the axis's new position, -32768 to 32767 (triggers 0 up)
    std::string text;   // Text: the characters typed (UTF-8)
};

// A file of timed input events, read whole before it plays.
//
// The format is line-based text. Blank lines and lines whose first
// non-blank character is '#' are ignored. Every other line is
//
//     <time> <verb> <arguments>
//
// where <time> is the event's time in milliseconds from the start of the
// replay (a decimal number; times never decrease from one line to the next)
// and the verb is one of
//
//     down <key>         a key or mouse button goes down
//     up <key>           it goes up again
//     repeat <key>       the keyboard repeats the held key
//     text <characters>  text typed; everything after the one space that
//                        follows the verb, spaces included, to the line end
//     move <dx> <dy>     relative mouse motion (integers, y grows downwards)
//     axis <axis> <pos>  a pad axis moves to pos (-32768 to 32767, a trigger
//                        0 to 32767); the axis is "leftx", "lefty", "rightx",
//                        "righty", "lefttrigger" or "righttrigger"
//
// Pad and joystick buttons are keys ("pada", "padlb", "joy1", ... see
// KeyCodes.h).
// A <key> is a single printable character ("w", "1", "/"), a key name
// ("space", "tab", "enter", "escape", "backspace", "left", "f1" ... "f12",
// "home", "pageup", "lctrl", "mouse1", "wheelup" ...) or a code such as
// "0x86". Example:
//
//     # turn left for half a second, then fire
//     0    down left
//     500  up left
//     520  down mouse1
//     540  up mouse1
//     600  text hello world
//     610  move -12 4
//     700  axis leftx -20000
//     720  down pada
//
// Events with equal times are delivered in file order.
//
// Times are "not before": an event is delivered by the first frame update at
// or after its time, in file order, and each frame gets the same discrete
// input however long the frames last. A frame takes the due events in order
// until one would merge with what the frame already holds; that event and
// every later one wait for the next frame. An event waits when
//
//   - it is a key's (or button's) "down" and the key already went down in
//     this frame, or its "up" and the key already went up (a down and the
//     up that follows it share a frame and count as one press, but down, up,
//     down never merge into one press);
//   - it is a "down" of a printable key and another key (not Shift, Ctrl,
//     Alt or GUI) already went down in this frame, or any key's "down" and
//     a printable key already went down: readers see a frame's presses
//     together and scan them in key order, so typed keys keep their order;
//   - it is a modifier's (Shift, Ctrl, Alt, GUI) "down" or "up" and another
//     key already went down in this frame: readers take the modifiers as
//     they stand at the frame's end, so each press keeps its modifiers;
//   - it is a "repeat" of a key that already repeated in this frame;
//   - it is "text" and a key other than a modifier went down in this frame
//     after the frame's last text (readers take a frame's text before its
//     keys), unless the text comes right after a printable key's "down":
//     then it is the character that key typed and stays with it;
//   - it is a "move" and a mouse button already changed in this frame (a
//     click happens where the pointer was when it clicked);
//   - it is an "axis" whose axis already moved in this frame (readers see
//     one position per frame; each one the file gives is seen).
//
// Holding an event back delays the rest of the replay by as much as the
// event was delayed, so the events after it keep their spacing from it:
// five presses 100 ms apart stay five presses, one frame or more apart,
// however slow the frames.
class INPUT_API InputReplay {
public:
    // Reads and checks a whole file. On a bad line, nothing is kept and the
    // error (file name, line number and what is wrong) is logged and kept.
    bool Load(const char* fileName);
    // The same for text held in memory; name stands for the file in messages.
    bool Parse(const std::string& text, const char* name);

    const std::vector<InputEvent>& Events() const { return events; }
    const std::string& GetError() const { return error; }
    void Clear();

private:
    std::vector<InputEvent> events;
    std::string error;
};
