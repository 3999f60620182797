/*
 * Checks replays from text to frames: parsing with its error messages, loading from disk, and
 * playing events into an input system whose clock the tests set by hand. Parse or Load makes a
 * list of timed events, StartReplay hands it to the system, and UpdateAt gives out what is due,
 * counted from the first update after the start. The slow-frame tests make many events due at once
 * and check that an event which would blur an earlier one waits for a later frame, and that those
 * behind it keep their order.
 */
#include "InputTestUtil.h"

#include <Input/ActionTable.h>
#include <Input/InputRecorder.h>
#include <Input/InputReplay.h>
#include <Input/InputSystem.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A directory for one test, removed with its contents at the end of the scope. Locals are
// destroyed in reverse order, so declared first it outlives the systems that use its files.
struct TempDir {
    fs::path path;
    TempDir()
    {
        char pattern[] = "/tmp/zendrak-replay-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string Write(const char* name, const std::string& text) const
    {
        const fs::path file = path / name;
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its name is returned. Binary mode keeps the bytes as the test gives them.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
};

TEST(InputReplayParse, ReadsEveryKindOfEvent)
{
    // The lines vary what the parser must put up with: a CRLF ending, a tab and doubled spaces
    // between words, a capital key name, a plus sign, a key given as a hex code, and a last line
    // without a newline.
    const std::string text = "# a comment\n"
                             "\n"
                             "0 down w\r\n"
                             "   # indented comment\n"
                             "16\tdown  mouse1\n"
                             "16 up W\n"
                             "40 text hello world \n"
                             "40 move -12 +4\n"
                             "100 up 0x86\n"
                             "120 down f12\n"
                             "130 repeat f12";
    InputReplay r;
    ASSERT_TRUE(r.Parse(text, "mem")) << r.GetError();
    const auto& e = r.Events();
    // Eleven lines give eight events: the two comments and the blank line add none, and an
    // indented '#' still starts a comment.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].type, InputEvent::KeyDown);
    EXPECT_EQ(e[0].key, 'w');
    EXPECT_EQ(e[0].time, 0u);
    EXPECT_EQ(e[1].key, 0x100);
    EXPECT_EQ(e[1].time, 16u);
    EXPECT_EQ(e[2].type, InputEvent::KeyUp);
    EXPECT_EQ(e[2].key, 'w');
    EXPECT_EQ(e[3].type, InputEvent::Text);
    // Text runs to the end of the line, so its trailing space is part of it.
    EXPECT_EQ(e[3].text, "hello world ");
    EXPECT_EQ(e[4].type, InputEvent::MouseMove);
    EXPECT_EQ(e[4].dx, -12);
    EXPECT_EQ(e[4].dy, 4);
    EXPECT_EQ(e[5].key, 0x86);
    // The function keys have consecutive codes from 0x8A for F1, so F12 is 0x8A + 11 = 0x95.
    EXPECT_EQ(e[6].key, 0x95);
    EXPECT_EQ(e[6].time, 120u);
    EXPECT_EQ(e[7].type, InputEvent::KeyRepeat);
    EXPECT_EQ(e[7].key, 0x95);
}

TEST(InputReplayParse, PadAxesAndButtonsReplayAndRecordAsTheDeviceGaveThem)
{
    const std::string text = "0 axis leftx -32768\n"
                             "0 down pada\n"
                             "0 axis leftx 16384\n" // the same axis again: the next frame
                             "10 axis righttrigger 32767\n"
                             "20 up pada\n"
                             "30 axis righttrigger 0\n";
    InputReplay r;
    ASSERT_TRUE(r.Parse(text, "pad")) << r.GetError();
    ASSERT_EQ(r.Events().size(), 6u);
    EXPECT_EQ(r.Events()[0].type, InputEvent::PadAxis);
    EXPECT_EQ(r.Events()[0].key, PAD_LEFTX);
    EXPECT_EQ(r.Events()[0].value, -32768);
    EXPECT_EQ(r.Events()[1].key, KEY_PAD_A);
    EXPECT_EQ(InputRecorder::FormatLine(r.Events()[3], 10), "10 axis righttrigger 32767");

    InputSystem input;
    input.Init(nullptr, nullptr, true);
    // With this response the controls follow the stick position directly: 16384 of 32767 is about
    // 0.50002, which the tolerance of 1e-3 accepts as 0.5 for both the position and the control.
    input.SetPadResponse(0.0f, 1.0f);
    ASSERT_TRUE(input.StartReplay(r));
    struct Frame {
        float leftx, turnLeft, turnRight;
        bool fire, rightTrigger;
    };
    // The second stick position is due at 0 but goes out at 10. That delay of 10 ms moves what
    // follows: the trigger pull from 10 to 20, the button's release from 20 to 30 and the
    // trigger's return from 30 to 40.
    const Frame frames[] = {
        {-1.0f, 1.0f, 0.0f, true, false}, // time 0: the first position and the press
        {0.5f, 0.0f, 0.5f, true, false},  // the second position of the axis waited a frame
        {0.5f, 0.0f, 0.5f, true, true},   // the trigger pulled all the way is its key too
        {0.5f, 0.0f, 0.5f, false, true},  // the rest keep their spacing from the held one
        {0.5f, 0.0f, 0.5f, false, false}, // the trigger let go
    };
    uint32_t now = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(now);
        input.UpdateAt(now);
        now += 10;
        EXPECT_NEAR(input.PadAxisPosition(PAD_LEFTX), f.leftx, 1e-3f);
        EXPECT_NEAR(input.PadControl(PAD_AXIS_LEFTX_MINUS), f.turnLeft, 1e-3f);
        EXPECT_NEAR(input.PadControl(PAD_AXIS_LEFTX_PLUS), f.turnRight, 1e-3f);
        EXPECT_EQ(input.KeyDown(KEY_PAD_A), f.fire);
        EXPECT_EQ(input.KeyDown(KEY_PAD_RIGHTTRIGGER), f.rightTrigger);
        // A replayed pad is the device used last, as a live one is.
        EXPECT_TRUE(input.PadUsedLast());
    }
    InputReplay keys;
    ASSERT_TRUE(keys.Parse("0 down w\n", "keys")) << keys.GetError();
    // A new replay can start on the same system, and its time 0 is the next update, here at clock
    // 50. Its keyboard key takes the last-used mark away from the pad.
    ASSERT_TRUE(input.StartReplay(keys));
    input.UpdateAt(now);
    EXPECT_FALSE(input.PadUsedLast());
}

TEST(InputReplayParse, BadLineIsRefusedWithItsNumber)
{
    struct BadCase {
        const char* line;
        const char* what;
    };
    // The third time does not fit in 32 bits. The last case is a valid line by itself and fails
    // only because the line before it, in the text built below, has time 5.
    const BadCase cases[] = {
        {"abc down w", "expected a time"},
        {"-5 down w", "expected a time"},
        {"99999999999 down w", "expected a time"},
        {"10", "missing event"},
        {"10 press w", "unknown event"},
        {"10 repeat", "missing key"},
        {"10 down", "missing key"},
        {"10 down nosuchkey", "unknown key"},
        {"10 down 0x10E", "unknown key"}, // a mouse axis is no key
        {"10 down w extra", "unexpected text"},
        {"10 text", "missing text"},
        {"10 move 1", "expected two integers"},
        {"10 move 1 x", "expected two integers"},
        {"10 move 1 2 3", "unexpected text"},
        {"10 move 5000000 0", "out of range"},
        {"10 down padleftx-", "unknown key"}, // a pad axis is no key either
        {"10 axis", "unknown pad axis"},
        {"10 axis middlex 5", "unknown pad axis"},
        {"10 axis leftx", "expected the axis position"},
        {"10 axis leftx 0.5", "expected the axis position"},
        {"10 axis leftx 32768", "out of range"},
        {"10 axis lefty -32769", "out of range"},
        {"10 axis leftx 1 2", "unexpected text"},
        {"1 down w", "time goes backwards"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.line);
        InputReplay r;
        // The bad line is the third one, which shows that comment lines count in the reported
        // number. Good lines stand on both sides of it, so there are events that could wrongly be
        // kept.
        const std::string text = "# header\n5 down a\n" + std::string(c.line) + "\n20 up a\n";
        EXPECT_FALSE(r.Parse(text, "bad.replay"));
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(r.GetError().rfind("bad.replay:3: ", 0), 0u) << r.GetError();
        EXPECT_NE(r.GetError().find(c.what), std::string::npos) << r.GetError();
        EXPECT_TRUE(r.Events().empty());
    }
    InputReplay r;
    // The explicit length of 11 keeps the NUL and what follows it. Built from the literal alone,
    // the string would end after the 'a'.
    EXPECT_FALSE(r.Parse(std::string("5 text a\0b\n", 11), "nul"));
    EXPECT_EQ(r.GetError(), "nul:1: NUL byte in the line");
}

TEST(InputReplayFile, LoadsFromDiskAndNamesTheFileOnErrors)
{
    TempDir dir;
    InputReplay r;
    EXPECT_TRUE(r.Load(dir.Write("good.txt", "0 down a\n10 up a\n").c_str()));
    EXPECT_EQ(r.Events().size(), 2u);

    const std::string bad = dir.Write("bad.txt", "0 down a\n\n\n7 jump\n");
    EXPECT_FALSE(r.Load(bad.c_str()));
    EXPECT_EQ(r.GetError().rfind(bad + ":4: ", 0), 0u) << r.GetError();
    // The two events of the good file are gone too: a failed load does not leave the earlier
    // content in place.
    EXPECT_TRUE(r.Events().empty());

    const std::string missing = (dir.path / "missing.txt").string();
    EXPECT_FALSE(r.Load(missing.c_str()));
    EXPECT_NE(r.GetError().find(missing), std::string::npos);
    EXPECT_FALSE(r.Load(nullptr));
}

// The events of one session, at their times.
const char* const kSession = "0 down w\n"
                             "0 move -4 2\n"
                             "30 down left\n"
                             "33 move -8 0\n"
                             "50 down mouse1\n"
                             "52 up mouse1\n"
                             "70 up w\n"
                             "70 down space\n"
                             "71 text  \n"
                             "90 up left\n"
                             "90 up space\n"
                             "120 down f4\n"
                             "121 up f4\n"
                             "130 down backspace\n"
                             "140 repeat backspace\n"
                             "150 repeat backspace\n";

// The order of the rows is the index into FrameRecord::states: the checks below use 0 for Forward,
// 1 for TurnLeft, 2 for PitchUp and 3 for Fire.
const ActionDesc kPlayerRows[] = {
    {3, "Forward", "Forward", 'w', 0, 0, 0, 1, 0, 0.0f},
    {3, "TurnLeft", "Turn Left", 0x86, 0, 0x10E, 0, 16, 10, 0.5f},
    {3, "PitchUp", "Pitch Up", 0x88, 0, 0x111, 0, 16, 10, 0.5f},
    {1, "Fire", "Fire", 0x82, 0, 0x100, 0, 0, 0, 0.0f},
    {1, "Use", "Use", ' ', 0, 0, 0, 0, 0, 0.0f},
};

// What one frame showed, kept so that a live run and a replayed run can be compared after both
// have finished.
struct FrameRecord {
    std::vector<uint8_t> states;
    bool f4Pressed;
    bool backspaceTyped; // pressed or repeated, as a console reads it
    int dx, dy;
    bool operator==(const FrameRecord&) const = default;
};

// Runs the same frames on any clock: start only shifts the times given to UpdateAt, while
// beforeUpdate gets the time since the first frame. The order within a frame matters: events sent
// by beforeUpdate belong to the update that follows, and the table is checked after that update.
std::vector<FrameRecord> RunFrames(InputSystem& input, ActionTableVexo& table, uint32_t start,
                                   const std::function<void(uint32_t elapsed)>& beforeUpdate)
{
    std::vector<FrameRecord> frames;
    for (uint32_t elapsed = 0; elapsed <= 160; elapsed += 10) { // 17 frames of 10 ms
        beforeUpdate(elapsed);
        input.UpdateAt(start + elapsed);
        table.Check(&input);
        FrameRecord f;
        for (int r = 0; r < table.NumActions(); ++r)
            f.states.push_back(table.GetState(r));
        // 0x8D is F4, three after F1 at 0x8A.
        f.f4Pressed = input.KeyPressed(0x8D, 0);
        // The flag makes repeats count as well as the first press, and 8 is the code of backspace.
        f.backspaceTyped = input.KeyPressed(8, KEYPRESS_REPEAT);
        input.GetMouseMove(&f.dx, &f.dy);
        frames.push_back(f);
    }
    return frames;
}

TEST(InputReplayPlayback, ReplayDrivesATableExactlyAsLiveEventsDo)
{
    InputReplay replay;
    ASSERT_TRUE(replay.Parse(kSession, "session"));
    const std::vector<InputEvent>& events = replay.Events();

    // Live: each event reaches the system as a device event before the
    // first frame update at or after its time.
    InputSystem live;
    live.Init(nullptr, nullptr, true);
    live.SetFactor(0.5f);
    ActionTableVexo liveTable("Player 1 Keys", static_cast<int>(std::size(kPlayerRows)), kPlayerRows);
    size_t next = 0;
    auto liveFrames = RunFrames(live, liveTable, 5000, [&](uint32_t elapsed) {
        // The index lives outside the lambda, so an event is sent once and the next frame goes on
        // from there. One at 33 ms is sent before the frame at 40, the first that is not earlier.
        for (; next < events.size() && events[next].time <= elapsed; ++next)
            live.TakeDeviceEvent(events[next]);
    });

    // Replayed from a file, starting at another clock reading.
    TempDir dir;
    InputSystem played;
    played.Init(nullptr, nullptr, true);
    played.SetFactor(0.5f);
    ASSERT_TRUE(played.StartReplay(dir.Write("session.txt", kSession).c_str()));
    ActionTableVexo playedTable("Player 1 Keys", static_cast<int>(std::size(kPlayerRows)), kPlayerRows);
    auto playedFrames = RunFrames(played, playedTable, 777777, [&](uint32_t elapsed) {
        // Device events during a replay are ignored.
        if (elapsed == 20)
            Send(played, KeyEvent(KEY_UP, true));
    });

    ASSERT_EQ(liveFrames.size(), playedFrames.size());
    for (size_t i = 0; i < liveFrames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(liveFrames[i].states, playedFrames[i].states);
        EXPECT_EQ(liveFrames[i].f4Pressed, playedFrames[i].f4Pressed);
        EXPECT_EQ(liveFrames[i].backspaceTyped, playedFrames[i].backspaceTyped);
        EXPECT_EQ(liveFrames[i].dx, playedFrames[i].dx);
        EXPECT_EQ(liveFrames[i].dy, playedFrames[i].dy);
    }
    // The session did something: forward held, a shot, a turn, F4.
    EXPECT_EQ(playedFrames[0].states[0], 1);
    EXPECT_EQ(playedFrames[5].states[3], 1);
    // The left key goes down at 30 ms and gives 16. The mouse part, 10 in frame 0 and halved in
    // each frame since, is down to about 1 and the larger value counts.
    EXPECT_EQ(playedFrames[3].states[1], 16);
    EXPECT_TRUE(playedFrames[12].f4Pressed);
    EXPECT_TRUE(playedFrames[13].backspaceTyped && playedFrames[14].backspaceTyped &&
                playedFrames[15].backspaceTyped);
    // Backspace is still held at 160 ms, but with no new repeat in this frame it does not count as
    // typed.
    EXPECT_FALSE(playedFrames[16].backspaceTyped);
    // Frame 6 is late enough for the mouse part to be gone: a motion of 2 gives 5 in frame 0, and
    // six halvings leave about 0.08, which becomes 0.
    EXPECT_EQ(playedFrames[6].states[2], 0); // the ignored device key (Up) would give 16
    EXPECT_FALSE(played.IsReplaying());      // the replay ended with its last event
}

TEST(InputReplayPlayback, BadFileStopsTheRunningReplay)
{
    TempDir dir;
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    // The second event is a full second away, so this replay is still waiting when the bad file is
    // tried.
    ASSERT_TRUE(input.StartReplay(dir.Write("a.txt", "0 down a\n1000 up a\n").c_str()));
    input.UpdateAt(0);
    EXPECT_TRUE(input.IsReplaying());
    EXPECT_FALSE(input.StartReplay(dir.Write("b.txt", "0 down a\noops\n").c_str()));
    EXPECT_FALSE(input.IsReplaying());
    // Device input works again.
    Send(input, KeyEvent('b', true));
    input.UpdateAt(10);
    EXPECT_TRUE(input.KeyDown('b'));
}

TEST(InputReplayPlayback, EnvironmentVariableStartsAReplayAtInit)
{
    TempDir dir;
    const std::string file = dir.Write("env.txt", "0 down z\n");
    setenv("ZENDRAK_INPUT_REPLAY", file.c_str(), 1);
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    // The variable belongs to the whole process, so it is taken away at once to keep it from
    // starting replays in other tests.
    unsetenv("ZENDRAK_INPUT_REPLAY");
    EXPECT_TRUE(input.IsReplaying());
    // The first update is time 0 whatever the clock says, so the only event goes out here and the
    // replay is over.
    input.UpdateAt(3);
    EXPECT_TRUE(input.KeyPressed('z', 0));
    EXPECT_FALSE(input.IsReplaying());
    // Losing and regaining the focus does not start the file again.
    setenv("ZENDRAK_INPUT_REPLAY", file.c_str(), 1);
    input.Release();
    // The variable is set during this second Init too, so it is not a missing variable that keeps
    // the replay from starting.
    input.Init(nullptr, nullptr, true);
    unsetenv("ZENDRAK_INPUT_REPLAY");
    EXPECT_FALSE(input.IsReplaying());
}

TEST(InputReplayPlayback, FocusLossDoesNotDisturbAReplay)
{
    InputReplay replay;
    ASSERT_TRUE(replay.Parse("0 down w\n100 up w\n", "focus"));
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    input.StartReplay(replay);
    input.UpdateAt(0);
    ASSERT_TRUE(input.KeyDown('w'));
    // With live input this lets go of held keys. The replay is the whole input, so its 'w' has to
    // stay down until its own release at 100 ms.
    input.Release();
    input.UpdateAt(50);
    EXPECT_TRUE(input.KeyDown('w'));
    input.Init(nullptr, nullptr, true);
    input.UpdateAt(60);
    EXPECT_TRUE(input.KeyDown('w'));
    // The time without focus counts like any other: 100 ms after the first update the release is
    // due.
    input.UpdateAt(100);
    EXPECT_FALSE(input.KeyDown('w'));
}

// Five quick presses of one key, 100 ms apart, each held for 30 ms.
const char* const kFivePresses = "0 down down\n30 up down\n"
                                 "100 down down\n130 up down\n"
                                 "200 down down\n230 up down\n"
                                 "300 down down\n330 up down\n"
                                 "400 down down\n430 up down\n";

TEST(InputReplaySlowFrames, EveryPressGetsAFrameHoweverLongTheFramesAre)
{
    struct Case {
        const char* name;
        uint32_t secondFrameMs; // the frame after the first one
        uint32_t frameMs;       // every frame after that
    };
    // The five presses lie within 430 ms. With frames of 700 or 5000 ms, the second frame would
    // hold whatever the first did not take, and presses would merge unless some of them waited.
    const Case cases[] = {
        {"fast frames", 10, 10},
        {"frames as long as the spacing", 100, 100},
        {"one long frame, then fast ones", 5000, 16},
        {"every frame long", 700, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputReplay replay;
        ASSERT_TRUE(replay.Parse(kFivePresses, "presses"));
        InputSystem input;
        input.Init(nullptr, nullptr, false);
        input.StartReplay(replay);
        int presses = 0, releases = 0;
        uint32_t now = 1000;
        // The limit of 200 frames ends the loop when a replay does not finish, so that the test
        // fails instead of hanging.
        for (int frame = 0; frame < 200 && input.IsReplaying(); ++frame) {
            input.UpdateAt(now);
            // KeyPressed adds at most one per frame, so a count of five means that the presses
            // came in five different frames.
            presses += input.KeyPressed(KEY_DOWN, 0);
            releases += input.KeyReleased(KEY_DOWN);
            now += frame == 0 ? c.secondFrameMs : c.frameMs;
        }
        EXPECT_FALSE(input.IsReplaying());
        EXPECT_EQ(presses, 5);
        EXPECT_EQ(releases, 5);
    }
}

TEST(InputReplaySlowFrames, HeldEventsKeepTheOrderAndSpacingOfTheRest)
{
    InputReplay replay;
    // Six events share the time 100, and F3 follows 500 ms later to show what a delay does to the
    // events after it.
    ASSERT_TRUE(replay.Parse("100 down f1\n100 up f1\n100 down f1\n100 up f1\n100 down f2\n100 up f2\n"
                             "600 down f3\n",
                             "order"));
    InputSystem input;
    input.Init(nullptr, nullptr, false);
    input.StartReplay(replay);
    // Time 0 is the first update: nothing is due before 100 ms.
    input.UpdateAt(5000);
    input.UpdateAt(5099);
    EXPECT_FALSE(input.KeyDown(KEY_F1));
    // All of it is due in one frame at 300 ms, but the second press of F1
    // waits, and F2, which comes after it, may not overtake it.
    input.UpdateAt(5300);
    EXPECT_TRUE(input.KeyPressed(KEY_F1, 0));
    // A press and its release may share a frame, as both can still be read from it. A second press
    // of the same key could not be told from the first.
    EXPECT_TRUE(input.KeyReleased(KEY_F1));
    EXPECT_FALSE(input.KeyPressed((KEY_F1 + 1), 0));
    input.UpdateAt(5310);
    EXPECT_TRUE(input.KeyPressed(KEY_F1, 0));
    EXPECT_TRUE(input.KeyPressed((KEY_F1 + 1), 0));
    // The held press went out 210 ms late; F3 keeps its 500 ms from it.
    input.UpdateAt(5800);
    EXPECT_FALSE(input.KeyPressed((KEY_F1 + 2), 0));
    // F3 is due at 600 + 210 = 810 ms after the first update at 5000, so 5809 is one millisecond
    // too early and 5810 is on time.
    input.UpdateAt(5809);
    EXPECT_FALSE(input.KeyPressed((KEY_F1 + 2), 0));
    input.UpdateAt(5810);
    EXPECT_TRUE(input.KeyPressed((KEY_F1 + 2), 0));
}

// What a console reads from one frame: the characters of the pressed
// printable keys, scanned in key order.
std::string TypedByKeys(const InputSystem& input)
{
    std::string typed;
    // Keys pressed in one frame come out in the order of their codes and not as typed: '2' is 50
    // and '=' is 61, so \"+2\" from a single frame would read with the 2 first. The replay has to
    // spread them over frames.
    for (int key = 32; key < 127; ++key)
        if (input.KeyPressed(key, 0))
            typed += input.GetKeyChar(key);
    return typed;
}

TEST(InputReplaySlowFrames, TypedKeysKeepTheirOrderAndTheirModifiers)
{
    // "?1+2" typed with keys alone, then Enter; every event due at once.
    InputReplay replay;
    // Shift is let go between the characters, so '/' must be read while it is still held to give
    // '?', and 1 after its release to stay a 1.
    ASSERT_TRUE(replay.Parse("0 down lshift\n0 down /\n0 up /\n0 up lshift\n0 down 1\n0 up 1\n"
                             "0 down lshift\n0 down =\n0 up =\n0 up lshift\n0 down 2\n0 up 2\n"
                             "0 down enter\n0 up enter\n",
                             "typing"));
    InputSystem input;
    input.Init(nullptr, nullptr, false);
    input.StartReplay(replay);
    std::string typed;
    bool enterLast = false;
    uint32_t now = 0;
    for (int frame = 0; frame < 50 && input.IsReplaying(); ++frame, now += 1000) {
        input.UpdateAt(now);
        typed += TypedByKeys(input);
        // The text is compared in the frame that shows Enter, which catches a character arriving
        // after it even if the final text is right.
        if (input.KeyPressed(KEY_ENTER, 0))
            enterLast = typed == "?1+2";
    }
    EXPECT_EQ(typed, "?1+2");
    EXPECT_TRUE(enterLast);
}

TEST(InputReplaySlowFrames, TextAndMotionKeepTheirPlaceAmongKeys)
{
    struct Frame {
        std::string text;
        bool enter;
        int dx;
        bool click;
    };
    struct Case {
        const char* name;
        const char* replay;
        std::vector<Frame> frames; // from one frame that holds everything
    };
    // An event waits when sharing a frame would lose its order against an earlier one, as with
    // text after an unrelated key or motion after a click. Motion around a keyboard key has no
    // such order to keep, so 5 and 7 add up to 12 in one frame.
    const Case cases[] = {
        {"text typed after Enter waits for the next frame",
         "0 text ab\n0 down enter\n0 up enter\n0 text cd\n",
         {{"ab", true, 0, false}, {"cd", false, 0, false}}},
        {"text typed after the console's key waits for the next frame",
         "0 down `\n0 up `\n0 text ?1+2\n",
         {{"", false, 0, false}, {"?1+2", false, 0, false}}},
        {"each typed character stays with its key",
         "0 down lshift\n0 down x\n0 text X\n0 up x\n0 up lshift\n0 down y\n0 text y\n0 up y\n",
         {{"X", false, 0, false}, {"y", false, 0, false}}},
        {"a click happens where the pointer was",
         "0 move 5 0\n0 down mouse1\n0 up mouse1\n0 move 7 0\n",
         {{"", false, 5, true}, {"", false, 7, false}}},
        {"motion around keyboard keys is not held",
         "0 move 5 0\n0 down w\n0 move 7 0\n",
         {{"", false, 12, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputReplay replay;
        ASSERT_TRUE(replay.Parse(c.replay, "mixed"));
        InputSystem input;
        input.Init(nullptr, nullptr, true);
        input.StartReplay(replay);
        uint32_t now = 0;
        // The list gives the number of frames as well as their content: the replay must be over
        // after the last one, so an event held for longer than expected fails the check below.
        for (const Frame& expected : c.frames) {
            input.UpdateAt(now);
            // Nothing is due later than 0, so the large step only shows that waiting events go out
            // one frame at a time even when there is plenty of time.
            now += 1000;
            EXPECT_EQ(input.GetText(), expected.text);
            EXPECT_EQ(input.KeyPressed(KEY_ENTER, 0), expected.enter);
            EXPECT_EQ(input.MouseDx(), expected.dx);
            EXPECT_EQ(input.KeyPressed(KEY_MOUSE_LEFT, 0), expected.click);
        }
        EXPECT_FALSE(input.IsReplaying());
    }
}

} // namespace
