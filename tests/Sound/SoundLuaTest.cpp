/*
 * Calls the sound functions from Lua and compares their results as text. The test works on the
 * global sndLib and SoundSystem::instance, so it notes the old base directory and a mark first and
 * restores both at the end.
 */
#include "SoundTestUtil.h"

#include <Sound/SoundLib.h>
#include <Sound/SoundLua.h>
#include <Sound/SoundSystem.h>
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

using namespace soundtest;

namespace {

// Evaluates one expression. tostring lets numbers, booleans and nil all be compared as strings,
// and a script error comes back as text instead of ending the test.
std::string Eval(lua_State* L, const std::string& expr)
{
    const std::string chunk = "return tostring(" + expr + ")";
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
        std::string err = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "error: " + err;
    }
    // Copied before the pop, since Lua may free the string once it is off the stack.
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

TEST(SoundLua, ScriptsLoadSoundsAndAskForTheDriver)
{
    TempDir dir;
    dir.Write("ping.wav", MakeWav(Tone(880, 0.02)));
    dir.Write("bad.wav", {1, 2, 3});
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    SetLuaState(L);
    SoundInitLua();
    const Str oldBase = sndLib.GetBaseDir();
    sndLib.SetBaseDir(Str(dir.Dir().c_str()));
    const int mark = sndLib.Mark();

    EXPECT_EQ(Eval(L, "SoundDriverKind()"), "0");
    SoundSystem::Create(nullptr, SOUNDF_NULL, nullptr);
    EXPECT_EQ(Eval(L, "SoundDriverKind()"), "2");
    const std::string id = Eval(L, "SoundLoad('ping.wav')");
    EXPECT_EQ(id, std::to_string(sndLib.GetFileId("ping.wav")));
    EXPECT_NE(id, "-1");
    EXPECT_EQ(Eval(L, "SoundGetFileId('ping.wav')"), id);
    EXPECT_EQ(Eval(L, "SoundLoad('bad.wav')"), "-1");
    EXPECT_EQ(Eval(L, "SoundLoad()"), "-1");
    EXPECT_EQ(Eval(L, "SoundGetFileId('nothing.wav')"), "-1");
    // In Lua 0/0 is NaN; the call must accept it without an error and return nil.
    EXPECT_EQ(Eval(L, "SoundSetVolume(0/0) == nil"), "true");

    SoundSystem::instance = nullptr;
    sndLib.Release(mark);
    sndLib.SetBaseDir(oldBase);
    // The shared pointer is cleared before the state is closed, so it never refers to a closed
    // state.
    SetLuaState(nullptr);
    lua_close(L);
}

} // namespace
