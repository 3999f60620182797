/*
 * Checks the input functions that Lua scripts call, by evaluating short expressions against an
 * input system fed with made-up device events. Each test gets a fresh Lua state with the standard
 * libraries and the input functions in it. Eval turns a result or an error into text, so one
 * string comparison can check either.
 */
#include "InputTestUtil.h"

#include <Input/InputLua.h>
#include <Input/InputSystem.h>
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

namespace {

struct InputLuaFixture : ::testing::Test {
    lua_State* L = nullptr;
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        SetLuaState(L);
        InputInitLua();
    }
    void TearDown() override
    {
        // The shared pointer is cleared first, so that it does not refer to a state that lua_close
        // has freed.
        SetLuaState(nullptr);
        lua_close(L);
        InputSystem::instance = nullptr;
    }
    // Runs `return <expr>` and gives the result as text.
    std::string Eval(const char* expr)
    {
        const std::string chunk = std::string("return tostring(") + expr + ")";
        if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
            // The message is copied before the pop, as Lua may free a string that has left the
            // stack.
            std::string err = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + err;
        }
        std::string result = lua_tostring(L, -1);
        lua_pop(L, 1);
        return result;
    }
};

TEST_F(InputLuaFixture, ScriptsReadKeysByCodeOrName)
{
    // Without an input system every query is false.
    EXPECT_EQ(Eval("InputKeyDown('w')"), "false");
    InputSystem::Create(nullptr, nullptr, 0);
    InputSystem::instance->Init(nullptr, nullptr, true);
    Send(*InputSystem::instance, KeyEvent('w', true));
    Send(*InputSystem::instance, KeyEvent(KEY_F1, true));
    InputSystem::instance->UpdateAt(1);
    EXPECT_EQ(Eval("InputKeyDown('w')"), "true");
    // 119 is the character code of 'w', so the number and the name ask for the same key.
    EXPECT_EQ(Eval("InputKeyDown(119)"), "true");
    EXPECT_EQ(Eval("InputKeyPressed('f1')"), "true");
    EXPECT_EQ(Eval("InputKeyPressed(0x8A)"), "true");
    EXPECT_EQ(Eval("InputGetKeyChar('w')"), "w");
    EXPECT_EQ(Eval("InputGetKeyChar('f1')"), "");
    // Odd arguments are simply no key.
    EXPECT_EQ(Eval("InputKeyDown(1e300)"), "false");
    EXPECT_EQ(Eval("InputKeyDown(0/0)"), "false");
    EXPECT_EQ(Eval("InputKeyDown(-1)"), "false");
    EXPECT_EQ(Eval("InputKeyDown()"), "false");
    EXPECT_EQ(Eval("InputKeyDown({})"), "false");
    // A relative name that cannot be loaded gives plain false, while the absolute name below
    // raises a Lua error, which Eval returns as text.
    EXPECT_EQ(Eval("InputStartReplay('nonexistent/file.txt')"), "false");
    // A script names files on the data path only.
    EXPECT_NE(Eval("InputStartReplay('/nonexistent/file.txt')").find("InputStartReplay: refused file name"),
              std::string::npos);
    EXPECT_EQ(Eval("InputStartReplay()"), "false");
    EXPECT_EQ(Eval("InputIsReplaying()"), "false");
    EXPECT_EQ(Eval("InputStopReplay() == nil"), "true");
}

} // namespace
