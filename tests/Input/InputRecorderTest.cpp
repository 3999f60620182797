/*
 * Checks recording by turning it around: a session is written to a file, read back as a replay and
 * compared with what the live system showed. Device events go in through Send, UpdateAt makes a
 * frame of them and records them with the time since the first recorded frame, and View keeps what
 * a reader of that frame could see. Other tests take single lines from FormatLine or use the
 * recorder without an input system. A file is read back only after its recorder has been closed or
 * destroyed.
 */
#include "InputTestUtil.h"

#include <Input/InputRecorder.h>
#include <Input/InputReplay.h>
#include <Input/InputSystem.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp writes the real name over the six X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zendrak-record-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
};

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a frame's reader can see of the input.
struct FrameView {
    std::vector<uint8_t> keys;
    std::string text;
    int dx = 0, dy = 0;
    bool operator==(const FrameView&) const = default;
};

FrameView View(const InputSystem& input)
{
    FrameView v;
    v.keys.assign(input.keys, input.keys + KEY_COUNT);
    v.text = input.GetText();
    v.dx = input.MouseDx();
    v.dy = input.MouseDy();
    return v;
}

// A live session: each inner list is what the devices send before one frame.
std::vector<std::vector<DeviceInput>> Session()
{
    // The empty frames check that gaps survive, and the click within one frame that both of its
    // edges do. '#' is among the keys because it also starts a comment line in a replay file.
    return {
        {KeyEvent('w', true)},
        {},
        {KeyEvent('w', true, true), MotionEvent(-12, 4), MotionEvent(3, 0)},
        {ButtonEvent(KEY_MOUSE_LEFT, true), ButtonEvent(KEY_MOUSE_LEFT, false), WheelEvent(1)},
        {KeyEvent('#', true), TextEvent("#"), KeyEvent('#', false), TextEvent(" a b")},
        {KeyEvent('w', false), KeyEvent(KEY_LEFT, true)},
        {},
        {KeyEvent(KEY_LEFT, false)},
    };
}

TEST(InputRecorder, ARecordedSessionReplaysFrameByFrame)
{
    TempDir dir;
    const std::string file = dir.File("session.txt");
    std::vector<FrameView> live;
    {
        // Recording is not stopped by hand here: leaving the scope destroys the system, and the
        // file is read after that.
        InputSystem input;
        ASSERT_TRUE(input.Init(nullptr, nullptr, true));
        input.UpdateAt(100); // frames before the recording starts are not in it
        ASSERT_TRUE(input.StartRecording(file.c_str()));
        EXPECT_TRUE(input.IsRecording());
        uint32_t now = 1000;
        for (const auto& frame : Session()) {
            for (const DeviceInput& e : frame)
                Send(input, e);
            input.UpdateAt(now += 17);
            live.push_back(View(input));
        }
    }
    const std::string text = ReadFile(file);
    // Times count from the first recorded frame: that one is at 1017 and the third at 1051, so the
    // repeat is written at 34.
    EXPECT_NE(text.find("34 repeat w"), std::string::npos) << text;
    // The first space separates the word from its text and the second belongs to the text, so a
    // leading space must survive.
    EXPECT_NE(text.find("text  a b"), std::string::npos) << text;

    InputReplay replay;
    ASSERT_TRUE(replay.Load(file.c_str())) << replay.GetError() << "\n" << text;
    InputSystem played;
    ASSERT_TRUE(played.Init(nullptr, nullptr, true));
    ASSERT_TRUE(played.StartReplay(replay));
    // The replay runs on its own clock: other frame times, same frames.
    uint32_t now = 50000;
    for (size_t i = 0; i < live.size(); ++i) {
        // The step has to be the 17 ms of the live loop, or events would fall due in other frames
        // than they were recorded in.
        played.UpdateAt(now += 17);
        EXPECT_EQ(View(played), live[i]) << "frame " << i << "\n" << text;
    }
}

TEST(InputRecorder, RecordsOnlyLiveInputAndLetsGoOfHeldKeysOnFocusLoss)
{
    TempDir dir;
    const std::string file = dir.File("focus.txt");
    {
        InputSystem input;
        ASSERT_TRUE(input.Init(nullptr, nullptr, true));
        ASSERT_TRUE(input.StartRecording(file.c_str()));
        input.UpdateAt(0);
        Send(input, KeyEvent('a', true));
        input.UpdateAt(20);
        input.Release();
        // Release let go of 'a', but the key's release is written with the time of this update,
        // 40, as the checks below expect.
        input.UpdateAt(40);
        input.Init(nullptr, nullptr, true);
        // A replay's events are not the player's: none of them is written.
        InputReplay replay;
        ASSERT_TRUE(replay.Parse("0 down x\n500 up x\n", "mem"));
        input.StartReplay(replay);
        input.UpdateAt(60);
        Send(input, KeyEvent('b', true)); // ignored while replaying
        input.UpdateAt(80);
        input.StopRecording();
        EXPECT_FALSE(input.IsRecording());
        Send(input, KeyEvent('c', true));
        input.UpdateAt(100);
    }
    InputReplay recorded;
    ASSERT_TRUE(recorded.Load(file.c_str()));
    const auto& events = recorded.Events();
    ASSERT_EQ(events.size(), 2u) << ReadFile(file);
    EXPECT_EQ(events[0].type, InputEvent::KeyDown);
    EXPECT_EQ(events[0].key, 'a');
    EXPECT_EQ(events[0].time, 20u);
    EXPECT_EQ(events[1].type, InputEvent::KeyUp);
    EXPECT_EQ(events[1].key, 'a');
    EXPECT_EQ(events[1].time, 40u);
}

TEST(InputRecorder, LinesForEventsTheFormatCannotHoldAreSkippedOrMended)
{
    auto key = [](InputEvent::Type type, int code) {
        InputEvent e;
        e.type = type;
        e.key = code;
        return e;
    };
    auto text = [](const char* t) {
        InputEvent e;
        e.type = InputEvent::Text;
        e.text = t;
        return e;
    };
    auto move = [](int dx, int dy) {
        InputEvent e;
        e.type = InputEvent::MouseMove;
        e.dx = dx;
        e.dy = dy;
        return e;
    };
    struct Case {
        InputEvent event;
        const char* line;
    };
    // A key without a name is written as a hex code. An axis or a code below 1 is no key and gives
    // no line. Line breaks are taken out because they would split the line, and a text with
    // nothing left is dropped, since the parser refuses an empty one. Motion is cut to a range
    // that the parser accepts.
    const Case cases[] = {
        {key(InputEvent::KeyDown, ' '), "5 down space"},
        {key(InputEvent::KeyUp, KEY_MOUSE_LEFT), "5 up mouse1"},
        {key(InputEvent::KeyRepeat, 0x7F), "5 repeat 0x7F"},
        {key(InputEvent::KeyDown, MOUSE_AXIS_LEFT), ""},
        {key(InputEvent::KeyDown, 0), ""},
        {key(InputEvent::KeyDown, -3), ""},
        {text("a\nb\r"), "5 text ab"},
        {text("\n"), ""},
        {move(0, 0), ""},
        {move(-2000000, 7), "5 move -1000000 7"},
    };
    for (const Case& c : cases) {
        const std::string line = InputRecorder::FormatLine(c.event, 5);
        EXPECT_EQ(line, c.line);
        if (line.empty())
            continue;
        // Whatever FormatLine does write must be readable again, so the format and the parser have
        // to change together.
        InputReplay back;
        EXPECT_TRUE(back.Parse(line, "line")) << line << ": " << back.GetError();
    }
}

TEST(InputRecorder, TimesNeverGoBackAndAnUnwritableFileIsRefused)
{
    TempDir dir;
    InputRecorder recorder;
    EXPECT_FALSE(recorder.Open(dir.File("no/such/dir/x.txt").c_str()));
    EXPECT_FALSE(recorder.Open(nullptr));
    EXPECT_FALSE(recorder.IsOpen());
    recorder.Write(InputEvent(), 1); // closed: nothing happens

    const std::string file = dir.File("times.txt");
    ASSERT_TRUE(recorder.Open(file.c_str()));
    InputEvent down;
    down.key = 'w';
    recorder.Write(down, 30);
    // The parser refuses times that go backwards, so an event at 10 after one at 30 is written
    // with 30 again.
    recorder.Write(down, 10);
    recorder.Close();
    InputReplay replay;
    ASSERT_TRUE(replay.Load(file.c_str())) << replay.GetError();
    ASSERT_EQ(replay.Events().size(), 2u);
    EXPECT_EQ(replay.Events()[1].time, 30u);
}

} // namespace
