#include "InputTestUtil.h"

#include <Input/ActionTable.h>
#include <Input/InputSystem.h>

#include <gtest/gtest.h>

namespace {

// Rows as the game's "Player 1 Keys" table has them, plus a toggle and a
// repeating press.
const ActionDesc kRows[] = {
    {3, "Forward", "Forward", 'w', 0, 0, 0, 1, 0, 0.0f},
    {3, "TurnLeft", "Turn Left", 0x86, 0, 0x10E, 0, 16, 10, 0.5f},
    {3, "PitchUp", "Pitch Up", 0x88, 0, 0x111, 0, 16, 10, 0.5f},
    {1, "Fire", "Fire", 0x82, 0, 0x100, 0, 0, 0, 0.0f},
    {1, "Use", "Use", ' ', 0, 0, 0, 0, 0, 0.0f},
    {2, "Lights", "Lights", 'l', 0, 0, 0, 7, 0, 0.0f},
    {1, "Zoom", "Zoom", 'z', 'x', 0, 0, 300, 100, 0.0f},
    {3, "Camera", "Camera", 0x9A, 0, 0, 0, 3, 0, 0.0f},
};
enum Row { Forward, TurnLeft, PitchUp, Fire, Use, Lights, Zoom, Camera };

struct ActionTableFixture : ::testing::Test {
    InputSystem input;
    ActionTableVexo table{"Test Keys", static_cast<int>(std::size(kRows)), kRows};
    uint32_t now = 10000;

    void SetUp() override { input.Init(nullptr, nullptr, true); }
    // One game frame of `ms` milliseconds: the input update, then the check.
    void Frame(uint32_t ms = 16)
    {
        input.UpdateAt(now += ms);
        table.Check(&input);
    }
    void Key(int sym, bool down) { Send(input, KeyEvent(sym, down)); }
    uint8_t S(Row r) const { return table.GetState(r); }
};

TEST_F(ActionTableFixture, HoldGivesItsMagnitudeWhileTheKeyIsHeld)
{
    Frame();
    EXPECT_EQ(S(Forward), 0);
    Key('w', true);
    Key(KEY_PAGEUP, true);
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_EQ(S(Forward), 1);
        EXPECT_EQ(S(Camera), 3);
    }
    Key('w', false);
    Frame();
    EXPECT_EQ(S(Forward), 0);
    EXPECT_EQ(S(Camera), 3);
}

TEST_F(ActionTableFixture, PressFiresOnceAndOnlyOnTheFrameOfThePress)
{
    Send(input, ButtonEvent(KEY_MOUSE_LEFT, true));
    Frame();
    EXPECT_EQ(S(Fire), 1);
    Frame();
    Frame();
    EXPECT_EQ(S(Fire), 0);
    Send(input, ButtonEvent(KEY_MOUSE_LEFT, false));
    Key(KEY_LCTRL, true); // the row's key does the same as its mouse button
    Frame();
    EXPECT_EQ(S(Fire), 1);
    Key(KEY_LCTRL, false);
    // A tap that starts and ends between two frames is not lost.
    Key(KEY_SPACE, true);
    Key(KEY_SPACE, false);
    Frame();
    EXPECT_EQ(S(Use), 1);
    Frame();
    EXPECT_EQ(S(Use), 0);
}

TEST_F(ActionTableFixture, HeldPressRepeatsAfterItsDelayAtItsInterval)
{
    Key('x', true); // the second key of the row
    int fired = 0;
    std::vector<uint32_t> times;
    for (int frame = 0; frame < 50; ++frame) { // 50 frames of 20 ms: 1 s held
        Frame(20);
        if (S(Zoom)) {
            ++fired;
            times.push_back(now);
        }
    }
    // The press, then repeats at 300, 400, ... 900 ms after it.
    ASSERT_EQ(fired, 8);
    EXPECT_EQ(times[1] - times[0], 300u);
    EXPECT_EQ(times[2] - times[1], 100u);
    Key('x', false);
    Frame(500);
    EXPECT_EQ(S(Zoom), 0);
}

TEST_F(ActionTableFixture, ToggleFlipsOnEachPress)
{
    const uint8_t expected[] = {7, 7, 0, 0, 7};
    for (uint8_t e : expected) {
        if (e != S(Lights)) {
            Key('l', true);
            Key('l', false);
        }
        Frame();
        EXPECT_EQ(S(Lights), e);
    }
}

TEST_F(ActionTableFixture, MouseAxisSteersSmoothlyOnlyInMouseMode)
{
    input.SetFactor(0.5f);
    Send(input, MotionEvent(-4, 3)); // left and down
    Frame();
    // 4 px x 10 x 0.5 = 20, half of it this frame with weight 0.5.
    EXPECT_EQ(S(TurnLeft), 10);
    EXPECT_EQ(S(PitchUp), 8); // 3 x 10 x 0.5 = 15, halved and rounded
    Frame();
    EXPECT_EQ(S(TurnLeft), 5); // no motion: the level decays
    // The key gives 16 when that is more than the mouse part.
    Key(KEY_LEFT, true);
    Frame();
    EXPECT_EQ(S(TurnLeft), 16);
    Key(KEY_LEFT, false);
    // Large motion is capped at 255.
    for (int i = 0; i < 10; ++i) {
        Send(input, MotionEvent(-5000, 0));
        Frame();
    }
    EXPECT_EQ(S(TurnLeft), 255);
    // Moving the other way does not turn left.
    table.Clear();
    Send(input, MotionEvent(40, 0));
    Frame();
    EXPECT_EQ(S(TurnLeft), 0);
    // In menu mode the mouse does not steer.
    input.SetMode(false);
    Send(input, MotionEvent(-40, 0));
    Frame();
    EXPECT_EQ(S(TurnLeft), 0);
}

TEST_F(ActionTableFixture, ClearEmptiesEveryHistory)
{
    Key('l', true);
    Send(input, MotionEvent(-40, 0));
    Frame();
    ASSERT_EQ(S(Lights), 7);
    ASSERT_GT(S(TurnLeft), 0);
    table.Clear();
    for (int r = 0; r < table.NumActions(); ++r) {
        EXPECT_EQ(table.GetState(r), 0);
        for (int back = 0; back < StateHistory::kLength; ++back)
            EXPECT_EQ(table.actions[r].history.GetState(back), 0);
    }
    // The toggle starts over and the mouse level is gone.
    Frame();
    EXPECT_EQ(S(Lights), 0);
    EXPECT_EQ(S(TurnLeft), 0);
}

TEST_F(ActionTableFixture, HistoryKeepsTheRecentFramesNewestFirst)
{
    Key('w', true);
    Frame();
    Frame();
    Key('w', false);
    Frame();
    const StateHistory& h = table.actions[Forward].history;
    EXPECT_EQ(h.GetState(0), 0);
    EXPECT_EQ(h.GetState(1), 1);
    EXPECT_EQ(h.GetState(2), 1);
    EXPECT_EQ(h.GetState(3), 0);
    EXPECT_EQ(h.GetState(-1), 0);
    EXPECT_EQ(h.GetState(StateHistory::kLength), 0);
}

TEST(ActionTable, ConstructionLookupAndCopies)
{
    ActionTableVexo table("Player 1 Keys", static_cast<int>(std::size(kRows)), kRows);
    EXPECT_EQ(table.GetName(), "Player 1 Keys");
    EXPECT_EQ(table.NumActions(), static_cast<int>(std::size(kRows)));
    EXPECT_EQ(table.FindAction("Fire"), Fire);
    EXPECT_EQ(table.FindAction("Nope"), -1);
    EXPECT_EQ(table.FindAction(nullptr), -1);
    EXPECT_EQ(table.GetState(-1), 0);
    EXPECT_EQ(table.GetState(1000), 0);
    EXPECT_EQ(ActionTableVexo("x", 0, kRows).NumActions(), 0);
    EXPECT_EQ(ActionTableVexo("x", 5, nullptr).NumActions(), 0);
    EXPECT_EQ(ActionTableVexo(nullptr, -3, kRows).NumActions(), 0);

    // A copy has histories of its own.
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    Send(input, KeyEvent('w', true));
    input.UpdateAt(1);
    ActionTableVexo copy = table;
    copy.Check(&input);
    EXPECT_EQ(copy.GetState(Forward), 1);
    EXPECT_EQ(table.GetState(Forward), 0);
}

TEST(ActionTable, CheckWithoutAnInputSystemLeavesEveryActionIdle)
{
    InputSystem::instance = nullptr;
    ActionTableVexo table("t", static_cast<int>(std::size(kRows)), kRows);
    table.Check();
    for (int r = 0; r < table.NumActions(); ++r)
        EXPECT_EQ(table.GetState(r), 0);
}

TEST(ActionTable, OddRowValuesStayInRange)
{
    const ActionDesc rows[] = {
        {3, "big", "", 'a', 0, 0, 0, 100000, 0, 0.0f},
        {3, "zero", "", 'a', 0, 0, 0, 0, 0, 0.0f},
        {3, "neg", "", 'a', 0, 0, 0, -5, 0, 0.0f},
        {3, "nanweight", "", 0, 0, 0x10E, 0, 1, 1, std::numeric_limits<float>::quiet_NaN()},
        {99, "unknown kind", "", 'a', 0, 0, 0, 1, 0, 0.0f},
        {1, "negative delay", "", 'a', 0, 0, 0, -100, -100, 0.0f},
    };
    ActionTableVexo table("t", static_cast<int>(std::size(rows)), rows);
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    Send(input, KeyEvent('a', true));
    Send(input, MotionEvent(-10, 0));
    input.UpdateAt(1);
    table.Check(&input);
    EXPECT_EQ(table.GetState(0), 255);
    EXPECT_EQ(table.GetState(1), 255);
    EXPECT_EQ(table.GetState(2), 1);
    EXPECT_EQ(table.GetState(3), 10);
    EXPECT_EQ(table.GetState(4), 0);
    EXPECT_EQ(table.GetState(5), 1);
    input.UpdateAt(2);
    table.Check(&input);
    EXPECT_EQ(table.GetState(5), 0);
}

} // namespace
