#pragma once

#include <Input/InputApi.h>
#include <Input/InputReplay.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Writes input events to a file in the replay format (InputReplay.h), so that
// a recorded session plays back through InputSystem::StartReplay. Times never
// go back in the file: an event stamped earlier than the one before it is
// written with the earlier event's time.
class INPUT_API InputRecorder {
public:
    InputRecorder() = default;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;
    ~InputRecorder();

    // Creates (or empties) the file and writes its header comment. False,
    // logged, when the file cannot be written; a recording already open is
    // closed first.
    bool Open(const char* fileName);
    void Close();
    bool IsOpen() const { return file != nullptr; }
    const std::string& FileName() const { return name; }

    // Appends one event at `time` ms from the start of the recording. Events
    // the format cannot hold (no key, a mouse axis, text that is empty after
    // its control characters are dropped) are skipped.
    void Write(const InputEvent& event, uint32_t time);
    // Pushes what was written to the file (once per frame, so that a crash
    // leaves the input that led to it).
    void Flush();

    // The line Write would write for the event, without the line end; ""
    // for an event that is skipped.
    static std::string FormatLine(const InputEvent& event, uint32_t time);

private:
    FILE* file = nullptr;
    std::string name;
    uint32_t lastTime = 0;
};
