/*
 * Checks the layer between the program and Lua: function tables, table traversal, protected calls,
 * references and scripts found on the data search path. The fixture opens a real Lua state whose
 * _ALERT collects error messages, so a test can read back what would have been reported. The stack
 * height is compared before and after many of the calls, because a value left behind or popped too
 * much would upset the caller. The process-wide Lua state, the data directories and the log file
 * outlive a test and are reset by whoever sets them.
 */
#include "StreamFixtures.h"

#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <Utils/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Two functions with different results, so a test can tell which one was registered under a name.
int ReturnOne(lua_State* L)
{
    lua_pushinteger(L, 1);
    return 1;
}

int ReturnTwo(lua_State* L)
{
    lua_pushinteger(L, 2);
    return 1;
}

// A real Lua state with the standard libraries and an _ALERT that collects
// what it is given in the global table `alerts`.
class LuaScripting : public testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        ASSERT_EQ(luaL_dostring(L, "alerts = {} function _ALERT(m) alerts[#alerts + 1] = m end"), LUA_OK);
    }
    void TearDown() override
    {
        // The process state must be cleared before the close, or later calls without a state
        // argument would use a closed one.
        if (GetLuaState() == L)
            SetLuaState(nullptr);
        lua_close(L);
    }

    // Counts from 1 as Lua does; an index without an alert gives an empty string. The text is
    // copied into the result before block restores the stack, after which the pointer from Lua may
    // no longer be valid.
    std::string Alert(int i)
    {
        LuaStackBlock block(L);
        lua_getglobal(L, "alerts");
        lua_rawgeti(L, -1, i);
        const char* s = lua_tostring(L, -1);
        return s ? s : "";
    }
    int AlertCount()
    {
        LuaStackBlock block(L);
        lua_getglobal(L, "alerts");
        return static_cast<int>(lua_rawlen(L, -1));
    }
    // Pushes the global function of that name.
    void PushFunction(const char* name) { lua_getglobal(L, name); }

    lua_State* L = nullptr;
};

// Collects visited pairs as text.
void CollectPair(lua_State* L, int key, int value, void* a, void* b)
{
    // The two untyped arguments come through the traversal unchanged: a is the map to fill, b the
    // visit counter.
    auto* pairs = static_cast<std::map<std::string, std::string>*>(a);
    ++*static_cast<int*>(b);
    lua_pushvalue(L, key); // tostring on a copy, so lua_next's key stays intact
    std::string k = lua_tostring(L, -1);
    (*pairs)[k] = lua_tostring(L, value) ? lua_tostring(L, value) : "?";
    lua_pushnil(L); // junk the traversal must clean up
}

void RaiseOnSecond(lua_State* L, int, int, void*, void* b)
{
    // luaL_error does not return: it leaves the visitor by a jump or an exception, depending on
    // how Lua was built. No C++ object with a destructor is alive here to be skipped.
    if (++*static_cast<int*>(b) == 2)
        luaL_error(L, "visitor failed");
}

} // namespace

TEST(LuaRegister, FillsUpTo200EntriesAndRefusesMore)
{
    // One spare entry behind the 200 shows that nothing is written past them.
    luaL_Reg table[luaFuncTableCapacity + 1] = {{"first", ReturnOne}, {"second", ReturnTwo}};
    const luaL_Reg guard = {"guard", ReturnTwo};
    table[luaFuncTableCapacity] = guard;
    int count = GetLuaFuncTableSize(table);
    ASSERT_EQ(count, 2);

    // Name and function are stored as given, not copied.
    static const char pairGet[] = "ThingGetValue";
    static const char pairSet[] = "ThingSetValue";
    EXPECT_EQ(LuaRegister(table, count, pairGet, ReturnOne, pairSet, ReturnTwo), 1);
    // count is updated by the call: 2 + 2 = 4, with the pair at indexes 2 and 3.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(table[2].name, pairGet);
    EXPECT_EQ(table[3].func, ReturnTwo);

    // A second name without a function adds one entry only.
    EXPECT_EQ(LuaRegister(table, count, "single", ReturnOne, "orphan", nullptr), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(table[5].name, nullptr);

    // Goes from 5 to 199 entries, leaving a single free place.
    while (count < luaFuncTableCapacity - 1)
        ASSERT_EQ(LuaRegister(table, count, "filler", ReturnOne), 1);
    // A pair needs two places: with one left it is refused whole.
    EXPECT_EQ(LuaRegister(table, count, "a", ReturnOne, "b", ReturnTwo), 0);
    EXPECT_EQ(count, luaFuncTableCapacity - 1);
    EXPECT_EQ(LuaRegister(table, count, "last", ReturnOne), 1);
    EXPECT_EQ(count, luaFuncTableCapacity);
    EXPECT_EQ(LuaRegister(table, count, "overflow", ReturnTwo), 0);
    EXPECT_EQ(count, luaFuncTableCapacity);
    // The entry behind the limit still has its name, so none of the refused calls wrote to it.
    EXPECT_STREQ(table[luaFuncTableCapacity].name, "guard");

    // A negative count would index in front of the table, so it has to be refused.
    int negative = -1;
    EXPECT_EQ(LuaRegister(table, negative, "bad", ReturnOne), 0);
    EXPECT_EQ(GetLuaFuncTableSize(table), luaFuncTableCapacity); // never counts past 200
}

TEST(LuaRegister, TableSizeStopsAtTheFirstNullFunction)
{
    luaL_Reg empty[luaFuncTableCapacity] = {};
    EXPECT_EQ(GetLuaFuncTableSize(empty), 0);
    luaL_Reg firstNull[luaFuncTableCapacity] = {{"named", nullptr}, {"after", ReturnOne}};
    EXPECT_EQ(GetLuaFuncTableSize(firstNull), 0);
    // The entry without a name at index 1 still counts; the null function at index 2 ends the
    // table, and "d" behind it is not reached.
    luaL_Reg nameless[luaFuncTableCapacity] = {
        {"a", ReturnOne}, {nullptr, ReturnOne}, {"c", nullptr}, {"d", ReturnOne}};
    EXPECT_EQ(GetLuaFuncTableSize(nameless), 2); // the name is not looked at
    EXPECT_EQ(GetLuaFuncTableSize(nullptr), 0);
}

TEST_F(LuaScripting, OpenLibPublishesEveryEntryEvenWithLockedGlobals)
{
    luaL_Reg table[luaFuncTableCapacity] = {{"One", ReturnOne}, {"Two", ReturnTwo}, {"Hidden", nullptr}};
    // Globals locked against new names, as while a game runs.
    ASSERT_EQ(luaL_dostring(L, "setmetatable(_G, {__newindex = function() error('locked') end})"), LUA_OK);
    int top = lua_gettop(L);
    // A normal assignment of a new global would call __newindex and raise 'locked', so the entries
    // have to get in without triggering it.
    LuaOpenLib(L, table, 3);
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(luaL_dostring(L, "return One() + Two()"), LUA_OK);
    // 1 + 2 = 3 shows that both names reached their own function.
    EXPECT_EQ(lua_tointeger(L, -1), 3);
    lua_pop(L, 1);
    ASSERT_EQ(luaL_dostring(L, "return Hidden == nil"), LUA_OK);
    EXPECT_TRUE(lua_toboolean(L, -1)); // publishing stops at the null function
    lua_pop(L, 1);
}

TEST_F(LuaScripting, TraverseVisitsEveryPairAndLeavesTheStackAsItWas)
{
    // Mixes string keys, the consecutive keys 1 and 2, and a 10 that leaves a gap, so walking the
    // sequence part alone would miss three pairs.
    ASSERT_EQ(luaL_dostring(L, "return {alpha = 'a', beta = 'b', 'first', 'second', [10] = 'ten'}"), LUA_OK);
    // LuaRef leaves the value on the stack, so the caller pops it. The table then lives on through
    // the locked reference.
    int ref = LuaRef(L, -1, true);
    lua_pop(L, 1);
    // An equal height alone would not show a value popped and replaced by another. The sentinel on
    // top does.
    lua_pushstring(L, "sentinel");
    int top = lua_gettop(L);

    std::map<std::string, std::string> pairs;
    int visits = 0;
    TraverseLuaTable(L, ref, CollectPair, &pairs, &visits);
    EXPECT_EQ(visits, 5);
    // The traversal order is not defined by Lua. Comparing sorted maps makes the check independent
    // of it.
    std::map<std::string, std::string> expected = {
        {"alpha", "a"}, {"beta", "b"}, {"1", "first"}, {"2", "second"}, {"10", "ten"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_STREQ(lua_tostring(L, -1), "sentinel");

    // The form without a state uses the process's state.
    SetLuaState(L);
    pairs.clear();
    visits = 0;
    TraverseLuaTable(ref, CollectPair, &pairs, &visits);
    EXPECT_EQ(visits, 5);
    EXPECT_EQ(lua_gettop(L), top);
    LuaUnref(L, ref);
}

TEST_F(LuaScripting, TraverseOfEmptyOrMissingTablesVisitsNothing)
{
    int visits = 0;
    std::map<std::string, std::string> pairs;
    lua_newtable(L);
    int emptyRef = LuaRef(L, -1, true);
    lua_pushinteger(L, 42);
    int numberRef = LuaRef(L, -1, true);
    lua_pop(L, 2);
    int top = lua_gettop(L);
    // In order: an empty table, a value that is not a table, the two special references that stand
    // for no value, and a number that was not handed out.
    for (int ref : {emptyRef, numberRef, LUA_NOREF, LUA_REFNIL, 999999}) {
        TraverseLuaTable(L, ref, CollectPair, &pairs, &visits);
        EXPECT_EQ(visits, 0) << ref;
        EXPECT_EQ(lua_gettop(L), top);
    }
    SetLuaState(nullptr);
    TraverseLuaTable(emptyRef, CollectPair, &pairs, &visits); // no state: nothing happens
    EXPECT_EQ(visits, 0);
}

TEST_F(LuaScripting, TraverseEndsQuietlyWhenTheVisitorRaisesAnError)
{
    ASSERT_EQ(luaL_dostring(L, "return {1, 2, 3, 4}"), LUA_OK);
    int ref = LuaRef(L, -1, true);
    lua_pop(L, 1);
    int top = lua_gettop(L);
    int visits = 0;
    // The error is caught inside the traversal: elements three and four are not visited, the stack
    // is restored, and no alert is raised.
    TraverseLuaTable(L, ref, RaiseOnSecond, nullptr, &visits);
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(AlertCount(), 0);
    // The state is still usable.
    ASSERT_EQ(luaL_dostring(L, "return 1 + 1"), LUA_OK);
    EXPECT_EQ(lua_tointeger(L, -1), 2);
}

TEST_F(LuaScripting, CallReportsErrorsToAlertAndCarriesOn)
{
    ASSERT_EQ(luaL_dostring(L, "function Fails(x) error('bad value ' .. x) end "
                               "function Adds(a, b) return a + b end "
                               "function Throws() error({}) end"),
              LUA_OK);
    lua_pushstring(L, "sentinel");
    int top = lua_gettop(L);

    // The function goes on the stack first and its arguments after it. LuaCall takes them off,
    // whether the call succeeds or fails.
    PushFunction("Fails");
    lua_pushinteger(L, 7);
    EXPECT_EQ(LuaCall(L, 1, 0), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), top); // nothing left behind by the failed call
    ASSERT_EQ(AlertCount(), 1);
    EXPECT_NE(Alert(1).find("bad value 7"), std::string::npos) << Alert(1);
    // A traceback has to be taken while the failed function is still on the call stack, so it is
    // part of the message by the time _ALERT sees it.
    EXPECT_NE(Alert(1).find("stack traceback"), std::string::npos) << Alert(1);

    PushFunction("Adds");
    lua_pushinteger(L, 2);
    lua_pushinteger(L, 3);
    ASSERT_EQ(LuaCall(L, 2, 1), LUA_OK);
    EXPECT_EQ(lua_tointeger(L, -1), 5);
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), top);

    PushFunction("Throws");
    // An error value need not be a string. A table without a text form is described by its type
    // instead.
    EXPECT_NE(LuaCall(L, 0, 0), LUA_OK);
    ASSERT_EQ(AlertCount(), 2);
    EXPECT_NE(Alert(2).find("(error object is a table value)"), std::string::npos) << Alert(2);

    // Calling something that is not a function is an error, not a crash.
    lua_pushinteger(L, 5);
    EXPECT_NE(LuaCall(L, 0, 0), LUA_OK);
    EXPECT_EQ(AlertCount(), 3);
    EXPECT_EQ(lua_gettop(L), top);

    // The leading "=" makes Lua use the rest as the chunk name unchanged, so the message begins
    // with "console:". A syntax error takes the same way to _ALERT as a runtime error.
    EXPECT_NE(LuaDoString(L, "this is not lua", "=console"), LUA_OK);
    ASSERT_EQ(AlertCount(), 4);
    EXPECT_EQ(Alert(4).rfind("console:", 0), 0u) << Alert(4);
    EXPECT_EQ(LuaDoString(L, "x_from_chunk = 3", "=console"), LUA_OK);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaScripting, WithoutAWorkingAlertErrorsGoToTheLog)
{
    std::string dirTemplate = (fs::temp_directory_path() / "zendrak-luareg-XXXXXX").string();
    ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
    std::string logName = dirTemplate + "/test.log";
    SetLogFile(logName.c_str());

    // With a failing _ALERT both messages must reach the log, the original one and the one raised
    // while reporting it.
    ASSERT_EQ(luaL_dostring(L, "function _ALERT(m) error('alert broke') end"), LUA_OK);
    EXPECT_NE(LuaDoString(L, "error('first problem')", "=chunk"), LUA_OK);
    // Without _ALERT the message goes straight to the log.
    ASSERT_EQ(luaL_dostring(L, "_ALERT = nil"), LUA_OK);
    EXPECT_NE(LuaDoString(L, "error('second problem')", "=chunk"), LUA_OK);
    EXPECT_EQ(LuaDoFile(L, (dirTemplate + "/missing.lua").c_str()), LUA_ERRFILE);

    std::ifstream in(logName);
    std::stringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    EXPECT_NE(log.find("first problem"), std::string::npos) << log;
    EXPECT_NE(log.find("alert broke"), std::string::npos) << log;
    EXPECT_NE(log.find("second problem"), std::string::npos) << log;
    EXPECT_NE(log.find("missing.lua"), std::string::npos) << log;
    // The log file is deselected before its directory is removed, so later tests do not try to
    // write there.
    SetLogFile(nullptr);
    fs::remove_all(dirTemplate);
}

// Scripts under a data directory that is not the working directory, as the
// launcher's --data gives them.
class LuaDataScripts : public LuaScripting {
protected:
    void SetUp() override
    {
        // The base class opens L, which SetLuaState below needs.
        LuaScripting::SetUp();
        // The search path belongs to the process, so directories left by another test could hide
        // or supply a script.
        ClearDataDirs();
        // The nested dofile tests the replaced function too: Lua's own would look in the working
        // directory and fail.
        WriteScript("Scripts/Main.lua", "main_ran = true\nfrom_nested = dofile('Scripts/Nested.lua')\n");
        WriteScript("Scripts/Nested.lua", "return 40 + 2\n");
        WriteScript("Scripts/Broken.lua", "local x = 1\nerror('broken on line two')\n");
        WriteScript("Scripts/CallsMissing.lua", "dofile('Scripts/Nowhere.lua')\n");
        AddDataDir(Str(data.Path().c_str()));
        SetLuaState(L); // installs the search path's dofile
    }
    void TearDown() override
    {
        ClearDataDirs();
        LuaScripting::TearDown();
    }
    void WriteScript(const std::string& name, const std::string& text)
    {
        data.WriteFile(name, std::vector<unsigned char>(text.begin(), text.end()));
    }
    // A global that was not set is nil and counts as false.
    bool GlobalIsTrue(const char* name)
    {
        LuaStackBlock block(L);
        lua_getglobal(L, name);
        return lua_toboolean(L, -1);
    }

    fixtures::TempDir data;
};

TEST_F(LuaDataScripts, ScriptsAndTheirDofilesAreFoundOnTheSearchPath)
{
    ASSERT_FALSE(fs::exists("Scripts/Main.lua")) << "the test needs a working directory without it";
    // The text behind << is evaluated just on failure, so Alert(1) is looked up when there is a
    // message to show.
    EXPECT_EQ(LuaDoFile(L, "Scripts/Main.lua"), LUA_OK) << (AlertCount() ? Alert(1) : "");
    EXPECT_TRUE(GlobalIsTrue("main_ran"));
    LuaStackBlock block(L);
    lua_getglobal(L, "from_nested");
    // The nested script's return value has come back through dofile: 40 + 2 = 42.
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    // Names match without case, as for every data file.
    EXPECT_EQ(LuaDoFile(L, "scripts/nested.lua"), LUA_OK);
    EXPECT_EQ(AlertCount(), 0);
}

TEST_F(LuaDataScripts, ErrorsNameTheFileAndLineOrSayTheNameIsMissing)
{
    const std::string broken = data / "Scripts/Broken.lua";
    EXPECT_EQ(LuaDoFile(L, "Scripts/Broken.lua"), LUA_ERRRUN);
    ASSERT_EQ(AlertCount(), 1);
    // The message names the full path of the file that was found, not the shorter name asked for,
    // and the line of the error call.
    EXPECT_NE(Alert(1).find(broken + ":2: broken on line two"), std::string::npos) << Alert(1);

    EXPECT_EQ(LuaDoFile(L, "Scripts/Missing.lua"), LUA_ERRFILE);
    ASSERT_EQ(AlertCount(), 2);
    // When nothing is found there is no full path, so the message gives the name as it was asked
    // for.
    EXPECT_NE(Alert(2).find("cannot open Scripts/Missing.lua: not found on the data search path"),
              std::string::npos)
        << Alert(2);

    // dofile of a missing name raises an error in the script that called it.
    EXPECT_EQ(LuaDoFile(L, "Scripts/CallsMissing.lua"), LUA_ERRRUN);
    ASSERT_EQ(AlertCount(), 3);
    // The error comes up while the outer script runs, hence LUA_ERRRUN and not LUA_ERRFILE. Its
    // text holds the missing name and the line of the dofile call.
    EXPECT_NE(Alert(3).find("cannot open Scripts/Nowhere.lua"), std::string::npos) << Alert(3);
    EXPECT_NE(Alert(3).find("CallsMissing.lua:1:"), std::string::npos) << Alert(3);
}

TEST_F(LuaDataScripts, AbsoluteAndClimbingNamesAreReadAsGivenNeverSearched)
{
    // As given, an absolute name works wherever it points.
    EXPECT_EQ(LuaDoFile(L, (data / "Scripts/Main.lua").c_str()), LUA_OK);
    // "../Main.lua" from the data directory's Scripts folder would be a file,
    // but the name is not searched: from the working directory it is none.
    AddDataDir(Str((data / "Scripts/Sub").c_str()));
    WriteScript("Scripts/Sub/Keep.lua", "return 1\n");
    EXPECT_EQ(LuaDoFile(L, "../Main.lua"), LUA_ERRFILE);
    // Inside a script the same refusal is a runtime error, because dofile raises it in the running
    // chunk.
    EXPECT_EQ(LuaDoString(L, "dofile('../Main.lua')", "=test"), LUA_ERRRUN);
    EXPECT_FALSE(DataFileExists(Str("../Main.lua")));
    // Keep.lua is found, so Scripts/Sub really is on the search path. The refusal above is thus
    // due to the climbing name and not to a missing directory.
    EXPECT_TRUE(DataFileExists(Str("Keep.lua")));
}

TEST_F(LuaScripting, FinaliserErrorsOfTheProcessStateGoToAlert)
{
    // Finalisers run during collection, with no caller to return an error to. Lua issues a warning
    // instead, and making this the process state is what routes warnings to _ALERT.
    SetLuaState(L);
    // The object is garbage as soon as setmetatable returns, so the explicit collections run its
    // finaliser before the chunk ends.
    ASSERT_EQ(luaL_dostring(L, "setmetatable({}, {__gc = function() error('finaliser failed') end}) "
                               "collectgarbage() collectgarbage()"),
              LUA_OK);
    ASSERT_GE(AlertCount(), 1);
    EXPECT_NE(Alert(1).find("finaliser failed"), std::string::npos) << Alert(1);
    EXPECT_EQ(Alert(1).rfind("Lua warning: ", 0), 0u) << Alert(1);
}

TEST_F(LuaScripting, LockedReferencesKeepValuesUnlockedOnesDoNot)
{
    int top = lua_gettop(L);
    lua_newtable(L);
    lua_pushstring(L, "kept");
    lua_setfield(L, -2, "tag");
    // A locked reference keeps its value alive by itself; the unlocked one below does not. After
    // the pops nothing else holds either table.
    int locked = LuaRef(L, -1, true);
    lua_pop(L, 1);
    lua_newtable(L);
    int unlocked = LuaRef(L, -1, false);
    lua_pop(L, 1);
    EXPECT_GT(locked, 0);
    // The sign tells the two kinds apart. Unlocked references lie below LUA_NOREF, so they cannot
    // be mistaken for it or for LUA_REFNIL.
    EXPECT_LT(unlocked, LUA_NOREF);
    lua_pushnil(L);
    // A nil gets the fixed LUA_REFNIL, even when a locked reference is asked for.
    EXPECT_EQ(LuaRef(L, -1, true), LUA_REFNIL);
    lua_pop(L, 1);

    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    LuaGetRef(L, locked);
    ASSERT_TRUE(lua_istable(L, -1));
    lua_getfield(L, -1, "tag");
    EXPECT_STREQ(lua_tostring(L, -1), "kept");
    lua_pop(L, 2);
    LuaGetRef(L, unlocked);
    EXPECT_TRUE(lua_isnil(L, -1)); // collected
    lua_pop(L, 1);

    // An unlocked reference to a live value works, and numbers are not
    // handed out twice.
    lua_pushstring(L, "alive");
    int second = LuaRef(L, -1, false);
    // The first unlocked number is not given out again although its value is gone, so an old
    // reference cannot suddenly reach a new value.
    EXPECT_NE(second, unlocked);
    LuaGetRef(L, second);
    EXPECT_STREQ(lua_tostring(L, -1), "alive");
    // Removes the value fetched through the reference and the original string below it.
    lua_pop(L, 2);
    LuaUnref(L, second);
    LuaGetRef(L, second);
    // After LuaUnref the number yields nil, as a collected value does.
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    LuaUnref(L, locked);
    // LUA_NOREF is accepted and also pushes a nil, so the caller always has one value to pop.
    LuaGetRef(L, LUA_NOREF);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaScripting, StackBlockRestoresTheTop)
{
    int top = lua_gettop(L);
    {
        // Top() reports the height at construction. Leaving the inner scope drops both integers
        // without a lua_pop.
        LuaStackBlock block(L);
        EXPECT_EQ(block.Top(), top);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
    }
    EXPECT_EQ(lua_gettop(L), top);
}
