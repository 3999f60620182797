/*
 * Drives an InputSystem with made-up device events and a made-up clock, then checks what its
 * queries report. Events gather through Send, an UpdateAt call turns them into one frame's state,
 * and the queries answer from that state until the next UpdateAt. The tests therefore keep to the
 * order send, update, query. The later tests leave the fixture aside to check constructor flags,
 * the shared instance, the factor and the table of key names.
 */
#include "InputTestUtil.h"

#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

struct InputSystemFixture : ::testing::Test {
    InputSystem input;
    // Fake time handed to UpdateAt. It never comes from a real clock, so the first Frame of a test
    // runs at 1016.
    uint32_t now = 1000;

    // A failed Init here is fatal, so the test body is skipped instead of running on a dead input
    // system.
    void SetUp() override { ASSERT_TRUE(input.Init(nullptr, nullptr, true)); }
    // The leading :: is needed: this member hides the free Send, which takes the input system as
    // its first argument.
    void Send(const DeviceInput& e) { ::Send(input, e); }
    void Frame() { input.UpdateAt(now += 16); }
};

TEST_F(InputSystemFixture, KeyPressedOnlyOnTheFrameTheKeyWentDown)
{
    // Function keys are numbered in a row from 0x8A, so KEY_F1 + 3 is the 0x8D queried below.
    Send(KeyEvent(KEY_F1 + 3, true));
    Frame();
    EXPECT_TRUE(input.KeyPressed(0x8D, 0));
    // Held, with the keyboard's auto-repeat: not pressed again unless asked.
    Send(KeyEvent(KEY_F1 + 3, true, true));
    Frame();
    EXPECT_FALSE(input.KeyPressed(0x8D, 0));
    EXPECT_TRUE(input.KeyPressed(0x8D, KEYPRESS_REPEAT));
    EXPECT_TRUE(input.KeyDown(0x8D));
    // No event arrives for this frame, so the repeat mark is gone too, although the key was never
    // released.
    Frame();
    EXPECT_FALSE(input.KeyPressed(0x8D, KEYPRESS_REPEAT));
}

TEST_F(InputSystemFixture, TapShorterThanAFrameStillCountsOnce)
{
    Send(KeyEvent(KEY_ESCAPE, true));
    // Both events land before a single update. Applying just the last one would lose the tap, so
    // the key must read as down for this one frame and go up on the next.
    Send(KeyEvent(KEY_ESCAPE, false));
    Frame();
    EXPECT_TRUE(input.KeyPressed(27, 0));
    EXPECT_TRUE(input.KeyDown(27));
    Frame();
    EXPECT_FALSE(input.KeyPressed(27, 0));
    EXPECT_FALSE(input.KeyDown(27));
}

TEST_F(InputSystemFixture, StatesStayFixedUntilTheNextUpdate)
{
    Frame();
    // The event arrives after the update, so it waits in the input system and the current frame's
    // answer must not change.
    Send(KeyEvent('q', true));
    EXPECT_FALSE(input.KeyDown('q'));
    Frame();
    EXPECT_TRUE(input.KeyDown('q'));
}

TEST_F(InputSystemFixture, OutOfRangeCodesAreNeverPressed)
{
    Send(KeyEvent('a', true));
    Frame();
    // One code just below the range, one far below, the first one past the end and one far past
    // it. They must give false or 0 without reading outside the key tables.
    for (int code : {-1, -1000, static_cast<int>(KEY_COUNT), 100000}) {
        EXPECT_FALSE(input.KeyPressed(code, 0));
        EXPECT_FALSE(input.KeyDown(code));
        EXPECT_EQ(input.GetKeyChar(code), 0);
    }
}

TEST_F(InputSystemFixture, ReleaseDropsHeldKeysAndIgnoresEventsUntilInit)
{
    Send(KeyEvent('w', true));
    Send(MotionEvent(5, 5));
    Frame();
    ASSERT_TRUE(input.KeyDown('w'));
    input.Release();
    EXPECT_FALSE(input.IsInitialized());
    // Updating after Release is allowed, and it must not bring the held key back.
    Frame();
    EXPECT_FALSE(input.KeyDown('w'));
    // Sent while uninitialised, so it is dropped rather than stored for a later frame.
    Send(KeyEvent('e', true));
    Frame();
    EXPECT_FALSE(input.KeyDown('e'));
    ASSERT_TRUE(input.Init(nullptr, nullptr, true));
    EXPECT_TRUE(input.IsInitialized());
    // The same object works again after a second Init, and this down event counts as a fresh
    // press.
    Send(KeyEvent('e', true));
    Frame();
    EXPECT_TRUE(input.KeyPressed('e', 0));
}

TEST_F(InputSystemFixture, MouseMotionIsSummedPerFrame)
{
    Send(MotionEvent(3, -2));
    Send(MotionEvent(4, -5));
    Frame();
    int dx = 0, dy = 0;
    input.GetMouseMove(&dx, &dy);
    // 3 + 4 gives 7 and -2 + -5 gives -7: both events count, not just the last.
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, -7);
    // A frame without motion reports zero, so the sum starts again with each update.
    Frame();
    input.GetMouseMove(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(InputSystemFixture, HugeMotionSaturatesInsteadOfOverflowing)
{
    // A 32-bit sum that wrapped would end at -100 for x and 100 for y, so checking the signs alone
    // is enough to tell saturation from overflow.
    for (int i = 0; i < 100; ++i)
        Send(MotionEvent(0x7FFFFFFF, -0x7FFFFFFF));
    Frame();
    int dx = 0, dy = 0;
    input.GetMouseMove(&dx, &dy);
    EXPECT_GT(dx, 0);
    EXPECT_LT(dy, 0);
}

TEST(InputSystemFlags, NoMouseFlagIgnoresTheMouse)
{
    InputSystem input(INPUTF_NO_MOUSE);
    input.Init(nullptr, nullptr, true);
    Send(input, ButtonEvent(KEY_MOUSE_LEFT, true));
    Send(input, MotionEvent(10, 10));
    Send(input, KeyEvent('a', true));
    input.UpdateAt(5);
    // Starting from 1 shows that GetMouseMove really writes zeros and does not just leave its
    // outputs alone.
    int dx = 1, dy = 1;
    input.GetMouseMove(&dx, &dy);
    EXPECT_FALSE(input.KeyDown(0x100));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    // The keyboard still works, so the flag shuts out the mouse and not the other devices.
    EXPECT_TRUE(input.KeyDown('a'));
}

TEST_F(InputSystemFixture, KeyCharFollowsShiftControlAndTypedText)
{
    // One row of the table: what is sent, and which character the key must then give. sym is the
    // code sent and key the code queried, so the F1 row can also use the plain number 0x8A.
    struct CharCase {
        int sym;
        int modifier;     // 0 for none
        const char* text; // text the keyboard produced, or null
        int key;
        char expected;
    };
    // Without text the character follows from the key and its modifier. Shift gives the upper sign
    // of a US keyboard, and Ctrl gives the letter's place in the alphabet: c is 3 and v is 22. A
    // key with no character gives 0.
    const CharCase cases[] = {
        {'a', 0, nullptr, 'a', 'a'},
        {'a', KEY_LSHIFT, nullptr, 'a', 'A'},
        {'1', KEY_RSHIFT, nullptr, '1', '!'},
        {'/', KEY_LSHIFT, nullptr, '/', '?'},
        {'c', KEY_LCTRL, nullptr, 'c', 3},
        {'v', KEY_RCTRL, nullptr, 'v', 22},
        // A layout where this key types something else: the text wins.
        {'q', 0, "a", 'q', 'a'},
        {'2', KEY_LSHIFT, "\"", '2', '"'},
        {KEY_F1, 0, nullptr, 0x8A, 0},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.modifier)
            Send(KeyEvent(c.modifier, true));
        // The modifier goes down before the key and the text follows it, all within one frame, so
        // the text can be matched to the key that produced it.
        Send(KeyEvent(c.sym, true));
        if (c.text)
            Send(TextEvent(c.text));
        Frame();
        EXPECT_EQ(input.GetKeyChar(c.key), c.expected);
        // Everything is let go and a frame is run before the next row, or a held Shift would
        // change the characters of the rows after it.
        Send(KeyEvent(c.sym, false));
        if (c.modifier)
            Send(KeyEvent(c.modifier, false));
        Frame();
    }
}

TEST_F(InputSystemFixture, TypedTextIsKeptForOneFrame)
{
    Send(TextEvent("hé"));
    // Text events of one frame are joined in the order they came, and characters outside ASCII
    // pass through whole.
    Send(TextEvent("!"));
    Frame();
    EXPECT_EQ(input.GetText(), "hé!");
    Frame();
    EXPECT_EQ(input.GetText(), "");
}

TEST(InputSystemInstance, CreateMakesAnUninitialisedInstanceAndReplacesTheOld)
{
    InputSystem::Create(nullptr, nullptr, 0);
    ASSERT_NE(InputSystem::instance.get(), nullptr);
    EXPECT_FALSE(InputSystem::instance->IsInitialized());
    InputSystem* first = InputSystem::instance.get();
    // Create does not call Init, so the mode is first set here, by the last argument.
    first->Init(nullptr, nullptr, false);
    EXPECT_FALSE(first->GetMode());
    InputSystem::Create(nullptr, nullptr, 0);
    EXPECT_NE(InputSystem::instance.get(), nullptr);
    // The instance is static and would otherwise live on into the tests that run later.
    InputSystem::instance = nullptr;
}

TEST(InputSystemFactor, RejectsValuesThatWouldPoisonStates)
{
    InputSystem input;
    input.SetFactor(0.5f);
    EXPECT_FLOAT_EQ(input.GetFactor(), 0.5f);
    for (float bad :
         {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        input.SetFactor(bad);
        // A bad value sets the factor to 1 and does not keep the 0.5 set before. NaN equals
        // nothing, not even itself, so this check would also catch one that got through.
        EXPECT_FLOAT_EQ(input.GetFactor(), 1.0f);
    }
}

TEST(KeyNames, EveryNamedKeyParsesBackToItsCode)
{
    // Code 0 is no key, so the walk starts at 1. Codes without a name of their own get a hex name
    // such as 0x7F, and those are passed over in the round trip.
    for (int code = 1; code < KEY_COUNT; ++code) {
        const char* name = KeyName(code);
        ASSERT_NE(name, nullptr);
        // Upper-case letters are no key codes: their names mean the letter key.
        if (code == ' ' || (code >= 'A' && code <= 'Z') || (name[0] == '0' && name[1] == 'x'))
            continue;
        EXPECT_EQ(KeyFromName(name), code) << name;
    }
    // Space is skipped in the loop and checked here instead. Case does not matter in names, and a
    // hex name gives its number directly.
    EXPECT_EQ(KeyFromName("space"), 32);
    EXPECT_EQ(KeyFromName("W"), 'w');
    EXPECT_EQ(KeyFromName("F12"), 0x95);
    EXPECT_EQ(KeyFromName("0x86"), 0x86);
    EXPECT_EQ(KeyFromName("PadA"), KEY_PAD_A);
    EXPECT_EQ(KeyFromName("padleftx-"), PAD_AXIS_LEFTX_MINUS);
    EXPECT_EQ(KeyFromName("joy16"), KEY_JOY_16);
    EXPECT_EQ(KeyName(0x7F), std::string("0x7F"));
    // Refused are empty and unknown names, a prefix without digits, a sign, code 0, numbers too
    // large and trailing letters. The answer is -1, which is never a key code.
    for (const char* bad : {"", "nosuchkey", "0x", "0x-5", "0x0", "0x13D", "0xFFFFFFFFFFFF", "0x86z"})
        EXPECT_EQ(KeyFromName(bad), -1) << bad;
    EXPECT_EQ(KeyFromName(nullptr), -1);
}

} // namespace
