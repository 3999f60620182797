/*
 * Writes input events as text lines that InputReplay can read back. Write() takes an event and its
 * time, FormatLine() turns them into one line or an empty string for what cannot be replayed, and
 * non-empty lines go to the open file. Since the reader rejects a whole file for one bad line,
 * keys, text, motion and times are filtered or clamped here to what it accepts.
 */
#include <Input/InputRecorder.h>

#include <Input/KeyCodes.h>
#include <Utils/Log.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The replay reader's limit on mouse motion per event.
constexpr long kMaxMotion = 1000000;

// Axis codes are left out because the reader refuses them in key events; axes and motion have line
// kinds of their own.
bool RecordableKey(int key)
{
    return key > 0 && key < KEY_COUNT && !IsAxisCode(key);
}

// Typed text without line breaks and other control characters, which would
// end or corrupt the line.
std::string PrintableText(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32 && c != 127)
            out += c;
    return out;
}

// The key as the replay reads it back: its name, or its number where the
// name would read as another key (names are read without case, so 'P' is
// 'p').
std::string RecordedKeyName(int key)
{
    const char* name = KeyName(key);
    // The name is used only if it survives the round trip. Code 80, 'P', would come back as 'p',
    // so it is written as 0x50.
    if (name && KeyFromName(name) == key)
        return name;
    char number[16];
    std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(key));
    return number;
}

} // namespace

InputRecorder::~InputRecorder()
{
    Close();
}

// A recording already under way is closed first, even if the new file then cannot be opened.
bool InputRecorder::Open(const char* fileName)
{
    Close();
    if (!fileName || !*fileName) {
        LogPrint("InputRecorder::Open(): no file name\n");
        return false;
    }
    file = std::fopen(fileName, "wb");
    if (!file) {
        LogPrint("InputRecorder::Open(): could not write %s: %s\n", fileName, std::strerror(errno));
        return false;
    }
    name = fileName;
    lastTime = 0;
    std::fputs("# Zendrak input recording: <ms from the first game frame> <event>\n", file);
    return true;
}

void InputRecorder::Close()
{
    if (!file)
        return;
    std::fclose(file);
    file = nullptr;
}

// An example line is "1500 move -3 4". An empty result means there is nothing to record.
std::string InputRecorder::FormatLine(const InputEvent& e, uint32_t time)
{
    std::string line = std::to_string(time) + " ";
    switch (e.type) {
    case InputEvent::KeyDown:
    case InputEvent::KeyUp:
    case InputEvent::KeyRepeat:
        if (!RecordableKey(e.key))
            return std::string();
        line += e.type == InputEvent::KeyDown ? "down " : e.type == InputEvent::KeyUp ? "up " : "repeat ";
        line += RecordedKeyName(e.key);
        return line;
    case InputEvent::Text: {
        const std::string text = PrintableText(e.text);
        if (text.empty())
            return std::string();
        return line + "text " + text;
    }
    case InputEvent::MouseMove: {
        const long dx = std::clamp<long>(e.dx, -kMaxMotion, kMaxMotion);
        const long dy = std::clamp<long>(e.dy, -kMaxMotion, kMaxMotion);
        if (dx == 0 && dy == 0)
            return std::string();
        return line + "move " + std::to_string(dx) + " " + std::to_string(dy);
    }
    case InputEvent::PadAxis:
        if (e.key < 0 || e.key >= PAD_AXIS_COUNT)
            return std::string();
        return line + "axis " + PadAxisName(e.key) + " " + std::to_string(std::clamp(e.value, -32768, 32767));
    }
    return std::string();
}

void InputRecorder::Write(const InputEvent& event, uint32_t time)
{
    if (!file)
        return;
    // The reader fails on times that go backwards, so an event at 480 after one at 500 is written
    // as 500.
    time = std::max(time, lastTime);
    const std::string line = FormatLine(event, time);
    if (line.empty())
        return;
    // Moved on only for lines really written, so skipped events do not affect later times.
    lastTime = time;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
}

void InputRecorder::Flush()
{
    if (file)
        std::fflush(file);
}
