// Pasting into the console from the system clipboard (SDL's, under Xvfb),
// through the keyboard as a player does it: Control+V.

#include <Game/App/GameApp.h>
#include <Game/Console/GameConsole.h>
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Utils/Application.h>
#include <Utils/LuaReg.h>
#include <Utils/WindowSystem.h>

#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_error.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class GameConsoleGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowSystem::Create(&app, 0);
        ASSERT_NE(WindowSystem::instance.get(), nullptr) << "needs a display (run under xvfb-run)";
        InputSystem::Create(&app, nullptr, 0);
        ASSERT_NE(InputSystem::instance.get(), nullptr);
        ASSERT_TRUE(InputSystem::instance->Init(&app, nullptr, false));
        L = GameOpenLua();
        LuaDoString(L, "ran = 0 function prt(v) ran = ran + 1 end", "=setup");
    }
    void TearDown() override
    {
        GameCloseLua();
        InputSystem::instance = nullptr;
        WindowSystem::instance = nullptr;
    }
    // One frame in which the keys go down together and come up again.
    void Frame(std::initializer_list<int> keys)
    {
        InputSystem& input = *InputSystem::instance;
        for (int key : keys) {
            InputEvent down;
            down.type = InputEvent::KeyDown;
            down.key = key;
            input.ApplyEvent(down);
        }
        input.UpdateAt(now += 20);
        console.HandleInput();
        for (int key : keys) {
            InputEvent up;
            up.type = InputEvent::KeyUp;
            up.key = key;
            input.ApplyEvent(up);
        }
        input.UpdateAt(now += 20);
    }
    void PressPaste() { Frame({KEY_LCTRL, 'v'}); }
    double Ran()
    {
        LuaStackBlock block(L);
        lua_getglobal(L, "ran");
        return lua_tonumber(L, -1);
    }

    Application app;
    lua_State* L = nullptr;
    GameConsole console{nullptr};
    uint32_t now = 1000;
};

} // namespace

TEST_F(GameConsoleGL, ControlVTypesTheClipboardsPrintableTextUpToALineBreak)
{
    struct Case {
        const char* clipboard;
        const char* line;
    };
    const Case cases[] = {
        {"ran = 100", "> ran = 100"},
        {"?ran\nran = 100\n", "> ?ran"},
        {"ran\r\n= 100", "> ran"},
        {"\tw:Spawn(\"Wasp\") -- \xc3\xbc"
         "n\xc3\xaf"
         "code\x7f",
         "> w:Spawn(\"Wasp\") -- ncode"},
        {"\x1b[Aup", "> [Aup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        console.ClearCommandLine();
        ASSERT_EQ(SDL_SetClipboardText(c.clipboard), 0) << SDL_GetError();
        PressPaste();
        EXPECT_STREQ(console.GetCommandLine(), c.line);
        EXPECT_EQ(console.NumLines(), 0) << "pasting must not run anything";
        EXPECT_EQ(Ran(), 0.0);
    }

    // Pasting twice types twice, after the cursor; only Enter runs the line.
    console.ClearCommandLine();
    ASSERT_EQ(SDL_SetClipboardText("ran=ran+1;"), 0) << SDL_GetError();
    PressPaste();
    PressPaste();
    EXPECT_STREQ(console.GetCommandLine(), "> ran=ran+1;ran=ran+1;");
    EXPECT_EQ(console.NumLines(), 0);
    Frame({KEY_ENTER});
    EXPECT_EQ(Ran(), 2.0);
    EXPECT_STREQ(console.GetLastCommand(), "ran=ran+1;ran=ran+1;");

    // An empty clipboard types nothing.
    ASSERT_EQ(SDL_SetClipboardText(""), 0) << SDL_GetError();
    PressPaste();
    EXPECT_STREQ(console.GetCommandLine(), "> ");
}
