// Feeds arbitrary bytes to the input replay reader (the --input files), and
// plays what it accepts through an input system.
#include <Input/InputRecorder.h>
#include <Input/InputReplay.h>
#include <Input/InputSystem.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReplay replay;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!replay.Parse(text, "fuzz")) {
        if (!replay.Events().empty() || replay.GetError().empty())
            std::abort();
        return 0;
    }
    // Every event but text (which the recorder cleans of control
    // characters) and a motion of nothing (which it does not write) is
    // written back as the same event.
    for (const InputEvent& event : replay.Events()) {
        if (event.type == InputEvent::Text)
            continue;
        if (event.type == InputEvent::MouseMove && event.dx == 0 && event.dy == 0)
            continue;
        InputReplay back;
        if (!back.Parse(InputRecorder::FormatLine(event, event.time), "back") || back.Events().size() != 1)
            std::abort();
        const InputEvent& again = back.Events()[0];
        if (again.type != event.type || again.key != event.key || again.dx != event.dx ||
            again.dy != event.dy || again.value != event.value || again.time != event.time)
            std::abort();
    }
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    input.StartReplay(replay);
    for (uint32_t frame = 0; frame < 64 && input.IsReplaying(); ++frame) {
        input.UpdateAt(frame * 50);
        for (int axis = 0; axis < PAD_AXIS_COUNT; ++axis) {
            const float position = input.PadAxisPosition(axis);
            if (!(position >= -1.0f && position <= 1.0f))
                std::abort();
        }
    }
    return 0;
}
