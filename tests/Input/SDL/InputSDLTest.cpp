/*
 * Checks the path from SDL to the input system: hand-built SDL events go through
 * HandleSDLInputEvent, and after an UpdateAt the queries must answer under the game's own key
 * codes. The last test takes the longer way round, through the window system's event dispatch,
 * which finds the live input systems by itself.
 */
#include "SDLInputTestUtil.h"

#include <Input/InputSDL.h>
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Utils/SDLWindowSystem.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct InputSDLFixture : ::testing::Test {
    InputSystem input;
    uint32_t now = 1000;

    void SetUp() override { ASSERT_TRUE(input.Init(nullptr, nullptr, true)); }
    // Each event sent this way must also be accepted, so a false return fails the test even if the
    // key state looks right.
    void Send(const SDL_Event& e) { EXPECT_TRUE(HandleSDLInputEvent(input, e)); }
    void Frame() { input.UpdateAt(now += 16); }
};

// An SDL key and the code the input system must report for it.
struct KeyCase {
    SDL_Keycode sym;
    int code;
};

TEST_F(InputSDLFixture, SdlKeysMapToTheGameKeyCodes)
{
    // The numbers are written out where the code itself matters. Return and keypad Enter stay
    // apart as 13 and 0xA0, and keypad digits follow KEY_KP_0 in order.
    const KeyCase cases[] = {
        {SDLK_a, 'a'},
        {SDLK_w, 'w'},
        {SDLK_1, '1'},
        {SDLK_SPACE, 32},
        {SDLK_TAB, 9},
        {SDLK_ESCAPE, 27},
        {SDLK_BACKQUOTE, 96},
        {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 0xA0},
        {SDLK_BACKSPACE, 8},
        {SDLK_F1, 0x8A},
        {SDLK_F3, 0x8C},
        {SDLK_F12, 0x95},
        {SDLK_LEFT, 0x86},
        {SDLK_RIGHT, 0x87},
        {SDLK_UP, 0x88},
        {SDLK_DOWN, 0x89},
        {SDLK_INSERT, 0x96},
        {SDLK_DELETE, 0x97},
        {SDLK_HOME, 0x98},
        {SDLK_END, 0x99},
        {SDLK_PAGEUP, 0x9A},
        {SDLK_PAGEDOWN, 0x9B},
        {SDLK_LCTRL, KEY_LCTRL},
        {SDLK_RCTRL, KEY_RCTRL},
        {SDLK_LSHIFT, KEY_LSHIFT},
        {SDLK_KP_5, KEY_KP_0 + 5},
        {SDLK_SLASH, '/'},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        Send(KeyEvent(c.sym, true));
        Frame();
        EXPECT_TRUE(input.KeyPressed(c.code, 0));
        EXPECT_TRUE(input.KeyDown(c.code));
        // The release gets a frame of its own: KeyReleased reports it there, and the next row
        // starts with no key held.
        Send(KeyEvent(c.sym, false));
        Frame();
        EXPECT_FALSE(input.KeyDown(c.code));
        EXPECT_TRUE(input.KeyReleased(c.code));
    }
}

TEST_F(InputSDLFixture, MouseButtonsAndWheelAreKeys)
{
    Send(ButtonEvent(SDL_BUTTON_LEFT, true));
    Send(ButtonEvent(SDL_BUTTON_RIGHT, true));
    Frame();
    EXPECT_TRUE(input.KeyPressed(0x100, 0));
    EXPECT_TRUE(input.KeyPressed(0x101, 0));
    Send(ButtonEvent(SDL_BUTTON_LEFT, false));
    // A negative y is a step towards the user, which arrives as KEY_WHEEL_DOWN.
    Send(WheelEvent(-1));
    Frame();
    EXPECT_FALSE(input.KeyDown(0x100));
    // The right button got no event in this frame and so stays down.
    EXPECT_TRUE(input.KeyDown(0x101));
    // A wheel step is down and up within the frame: pressed once, not held.
    EXPECT_TRUE(input.KeyPressed(KEY_WHEEL_DOWN, 0));
    Frame();
    EXPECT_FALSE(input.KeyPressed(KEY_WHEEL_DOWN, 0));
    EXPECT_FALSE(input.KeyDown(KEY_WHEEL_DOWN));
}

TEST_F(InputSDLFixture, EventsOtherThanInputAreNotTaken)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    // False tells the caller that the event was not input.
    EXPECT_FALSE(HandleSDLInputEvent(input, e));
    // An unknown key is an input event, with no code to deliver.
    EXPECT_TRUE(HandleSDLInputEvent(input, KeyEvent(SDLK_AUDIOPLAY, true)));
    Frame();
    for (int code = 0; code < KEY_COUNT; ++code)
        EXPECT_FALSE(input.KeyDown(code)) << code;
}

TEST(InputSDLPump, TheWindowSystemsEventPumpReachesEveryLiveInputSystem)
{
    // From here on, dispatched events reach an InputSystem without the test passing it to the
    // pump.
    InstallSDLInput();
    SDLWindowSystem pump; // not initialised: only its event dispatch is used
    // Held by pointer so that it can be destroyed before the pump is done.
    auto input = std::make_unique<InputSystem>();
    input->Init(nullptr, nullptr, true);
    pump.DispatchEvent(KeyEvent(SDLK_F2, true));
    pump.DispatchEvent(MotionEvent(2, 3));
    input->UpdateAt(10);
    EXPECT_TRUE(input->KeyPressed(0x8B, 0));
    EXPECT_EQ(input->MouseDx(), 2);
    // A deleted input system is no longer called.
    input.reset();
    // Nothing is left to query, so the test passes if this dispatch does not touch the destroyed
    // object.
    pump.DispatchEvent(KeyEvent(SDLK_F2, false));
}

} // namespace
