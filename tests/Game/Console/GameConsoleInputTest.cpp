// The console reading the input system: typed text, keys without text, and
// the keyboard's usual pair of a key press and its text typing once.
#include <Game/App/GameApp.h>
#include <Game/Core/Config.h>
#include <Game/Script/ScriptOutput.h>
#include <Game/Console/GameConsole.h>
#include <Input/InputSystem.h>
#include <Utils/LuaReg.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class GameConsoleInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = GameOpenLua();
        LuaDoString(L, "function prt(v) __printed = (__printed or '') .. '[' .. tostring(v) .. ']' end",
                    "=setup");
        InputSystem::instance = new InputSystem(0);
        InputSystem::instance->Init(nullptr, nullptr, false);
    }
    void TearDown() override
    {
        InputSystem::instance = nullptr;
        GameCloseLua();
    }
    // Delivers the events as one frame and lets the console read it.
    void Frame(const std::vector<InputEvent>& events)
    {
        InputSystem* input = InputSystem::instance.get();
        for (const InputEvent& e : events)
            input->ApplyEvent(e);
        input->UpdateAt(now += 20);
        console.HandleInput();
    }
    static InputEvent Key(InputEvent::Type type, int key)
    {
        InputEvent e;
        e.type = type;
        e.key = key;
        return e;
    }
    static InputEvent Text(const char* text)
    {
        InputEvent e;
        e.type = InputEvent::Text;
        e.text = text;
        return e;
    }
    std::string Printed()
    {
        LuaStackBlock block(L);
        lua_getglobal(L, "__printed");
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        LuaDoString(L, "__printed = nil", "=reset");
        return s;
    }

    lua_State* L = nullptr;
    GameConsole console{nullptr};
    uint32_t now = 1000;
};

TEST_F(GameConsoleInputTest, TypedTextReachesTheCommandLineAndEnterRunsIt)
{
    // Text alone, as a replay's `text` line delivers it; the backquote that
    // opened the console and bytes outside ASCII are not typed.
    Frame({Text("`?1+2\xC3\xA9")});
    EXPECT_STREQ(console.GetCommandLine(), "> ?1+2");
    Frame({Key(InputEvent::KeyDown, KEY_ENTER)});
    Frame({Key(InputEvent::KeyUp, KEY_ENTER)});
    EXPECT_EQ(Printed(), "[3]");
    EXPECT_STREQ(console.GetCommandLine(), "> ");
}

TEST_F(GameConsoleInputTest, KeysTypeOnceWhetherOrNotTextComesWithThem)
{
    // Keys pressed with no text type their characters.
    Frame({Key(InputEvent::KeyDown, '4'), Key(InputEvent::KeyDown, '5')});
    Frame({Key(InputEvent::KeyUp, '4'), Key(InputEvent::KeyUp, '5')});
    EXPECT_STREQ(console.GetCommandLine(), "> 45");
    // A keyboard sends the press and its text: one character, the text's
    // (the shifted one here, without the Shift key being seen).
    Frame({Key(InputEvent::KeyDown, '8'), Text("*")});
    Frame({Key(InputEvent::KeyUp, '8')});
    Frame({Key(InputEvent::KeyDown, '2'), Text("2")});
    EXPECT_STREQ(console.GetCommandLine(), "> 45*2");
    // Control+C clears the line though it types no text.
    Frame({Key(InputEvent::KeyUp, '2'), Key(InputEvent::KeyDown, KEY_LCTRL)});
    Frame({Key(InputEvent::KeyDown, 'c')});
    EXPECT_STREQ(console.GetCommandLine(), "> ");
}

} // namespace
