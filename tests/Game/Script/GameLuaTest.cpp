// The game's script library on a real Lua state with the class system.

#include <Game/Match/Game.h>
#include <Game/Match/GameHooks.h>
#include <Game/App/GameApp.h>
#include <Game/Core/Config.h>
#include <Game/Script/ScriptOutput.h>
#include <Game/World/GameObject.h>
#include <Game/Script/GameLua.h>
#include <Game/World/World.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/ModelLib.h>
#include <Vexo/XForm.h>
#include <Vexo/VexoLua.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives each test a fresh Lua state with the engine's and the game's functions registered and the
// class script loaded. Tests mostly run chunks whose own asserts do the checking: Run turns a
// failed assert into a message, and comparing that with "" shows it in the test output. A test
// that needs match state makes the global game itself, and TearDown removes it.
class GameLuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data directory has to be known before Class.lua is loaded by its relative path, and
        // the native functions are registered before that script runs.
        AddDataDir(Str(ZENDRAK_SOURCE_DATA));
        L = GameOpenLua();
        ASSERT_NE(L, nullptr);
        VexoInitLua();
        GameInitLua();
        ASSERT_EQ(Run("dofile('Scripts/Class.lua')"), "");
    }
    void TearDown() override
    {
        // Lifts the global lock in case a test stopped while it was on.
        LockScriptGlobals(true);
        if (game) {
            // The world is detached first, so that deleting the game cannot reach a world made by
            // a script. Both steps come before the Lua state closes.
            game->world = nullptr;
            delete game;
            game = nullptr;
        }
        GameCloseLua();
        ClearDataDirs();
    }

    // Runs a chunk; "" on success, else the error message.
    std::string Run(const std::string& code)
    {
        // A chunk that does not compile is never called. Either failure leaves one error value on
        // the stack, while success leaves nothing, so the stack is level on both ways out.
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
            lua_pcall(L, 0, 0, 0) != LUA_OK) {
            // The text is copied before the pop, after which Lua may free it. An error value that
            // is neither string nor number has no text and gets the substitute.
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
            lua_pop(L, 1);
            return message;
        }
        return "";
    }

    // Runs a chunk that must fail, and returns its message.
    std::string Fails(const std::string& code)
    {
        const std::string message = Run(code);
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // string cannot do.
        EXPECT_NE(message, "") << code;
        return message;
    }

    lua_State* L = nullptr;
};

TEST_F(GameLuaTest, GlobalLock_RefusesNewAndUndefinedGlobalsUntilUnlocked)
{
    ASSERT_EQ(Run("existing = 1"), "");
    // false turns the lock on and true lifts it. Globals that already exist stay readable and
    // writable, which is why "existing" is set beforehand.
    LockScriptGlobals(false);
    EXPECT_NE(Fails("fresh = 1").find("attempt to write into a global var: fresh"), std::string::npos);
    EXPECT_NE(Fails("local x = missing").find("attempt to read an unexisting global var: missing"),
              std::string::npos);
    // rawget goes past the metatable, so a script can ask for a missing global without raising the
    // error.
    EXPECT_EQ(Run("existing = 2; assert(existing == 2); assert(rawget(_G, 'missing') == nil)"), "");
    // A name far longer than the message buffer is cut, never overrun.
    const std::string longName(5000, 'n');
    const std::string message = Fails(longName + " = 1");
    EXPECT_NE(message.find("attempt to write into a global var: nnnn"), std::string::npos);
    EXPECT_LT(message.size(), 400u);
    // The error names where the script was.
    EXPECT_NE(Fails("\n\nfresh2 = 1").find("test:3:"), std::string::npos);
    LockScriptGlobals(true);
    EXPECT_EQ(Run("fresh = 1; assert(missing == nil)"), "");
}

TEST_F(GameLuaTest, Enumerations_BothWaysWithTheLaterDuplicateWinning)
{
    // Names map to values and values back to names. ObjType_Team2 and ObjType_TeamMax share the
    // value 4, and the reverse lookup yields the one registered later. The event constants exist
    // only as globals, without a table named EventType. The check of math.type matters because 4
    // and 4.0 compare equal in Lua.
    EXPECT_EQ(Run(R"(
        assert(ObjectType[4] == "ObjType_TeamMax")
        assert(ObjectType.ObjType_Team2 == 4 and ObjType_Team2 == 4)
        assert(ColliderType[0] == "ColliderType_None" and ColliderType_Face == 2)
        assert(NetMachineType[1] == "NET_MACHINE_TYPE_SERVER" and NetMachineType[0] == "NET_MACHINE_TYPE_CLIENT")
        assert(GameTypes[5] == "GAMETYPE_DOWNLOAD" and TextMessageID.MSG_LEAVE == 11)
        assert(NetworkClass[1] == "NetClass_Player" and ObjType_Any == 0x7FFFF)
        assert(math.type(ObjType_Player) == "integer")
        assert(EVT_TIMER == 2 and EVT_COLLIDE == 6)
        assert(rawget(_G, "EventType") == nil)
        assert(getmetatable(ObjectType) == tagEnum)
    )"),
              "");
}

TEST_F(GameLuaTest, RegistrationTable_Holds150EntriesInOrder)
{
    // The positions themselves are under test: an entry inserted in the middle shifts the later
    // ones and fails here, so additions go after index 149.
    const luaL_Reg* table = GetGameLuaFuncTable();
    // The 150 listed entries, then the game's own additions.
    ASSERT_EQ(GetGameLuaFuncCount(), 155);
    EXPECT_STREQ(table[150].name, "SetMessageText");
    EXPECT_STREQ(table[151].name, "SetBanner");
    EXPECT_STREQ(table[152].name, "GameObjectSetSkin");
    EXPECT_STREQ(table[153].name, "SetObjective");
    EXPECT_STREQ(table[154].name, "GameObjectSetPilot");
    // Samples spread from the first to the last of the 150 entries; a shift between two of them
    // shows at the next sample.
    const struct {
        int index;
        const char* name;
    } expected[] = {
        {0, "isstatic"},
        {5, "quit"},
        {6, "Time"},
        {81, "Event"},
        {92, "GetNotMask"},
        {93, "GameObjectSetPos"},
        {101, "GameObjectSetDir"},
        {102, "GameObjectGetnCollisionMask"},
        {106, "GameObjectGetiClient"},
        {149, "GameObjectSetaccelRotz"},
    };
    for (const auto& e : expected)
        EXPECT_STREQ(table[e.index].name, e.name) << e.index;
    // A table entry alone is not enough: each of the 150 names must also be reachable from scripts
    // as a C function.
    for (int i = 0; i < 150; ++i) {
        lua_getglobal(L, table[i].name);
        EXPECT_TRUE(lua_iscfunction(L, -1)) << table[i].name;
        lua_pop(L, 1);
    }
}

TEST_F(GameLuaTest, Bits_AsSigned32WithShiftsOutsideTheWordGivingZero)
{
    // GetNotMask(1) is the complement of 1 << 1, so ~2 = -3. Bit 32 lies outside the word: the
    // shift gives 0 and its complement -1. Team number 0 gives 0 and not 1 << 0. Results are
    // signed, so 2147483648 | 1, which is 0x80000001, reads as -2147483647. Fractions are cut,
    // making 7.9 & 3 the same as 7 & 3 = 3, and an OR without arguments is 0.
    const struct {
        const char* expression;
        long long expected;
    } cases[] = {
        {"GetNotMask(1)", -3},
        {"GetTeamByNumber(4)", 16},
        {"GetTeamFromType(512 + 4)", 4},
        {"GetTeamByNumber(1)", 2},
        {"GetTeamByNumber(0)", 0},
        {"GetTeamByNumber(40)", 0},
        {"GetNotMask(32)", -1},
        {"GetNotMask(-1)", -1},
        {"BitNot(0)", -1},
        {"BitAnd(-1, 255)", 255},
        {"BitOr(2147483648, 1)", -2147483647},
        {"BitXor(5, 3)", 6},
        {"BitAnd(7.9, 3)", 3},
        {"BitOr()", 0},
    };
    for (const auto& c : cases) {
        // Builds a chunk such as "local v = GetNotMask(1); ...; assert(v == -3, tostring(v))". The
        // type is asserted separately because a float -3.0 would pass the comparison, and tostring
        // puts the wrong value into the message.
        const std::string code = std::string("local v = ") + c.expression +
                                 "; assert(math.type(v) == 'integer'); "
                                 "assert(v == " +
                                 std::to_string(c.expected) + ", tostring(v))";
        EXPECT_EQ(Run(code), "") << c.expression;
    }
}

TEST_F(GameLuaTest, ClassSupport_StaticsMembersAndDefaults)
{
    // A member without a getter yields its default, here 7. The index has both: 65535 instead of
    // the default -1 shows that the getter ran on the native object. Statics and defaults are also
    // found through the parent class, and an instance whose class does not exist reads as nil
    // instead of failing. delete must clear cptr, so the script object keeps no handle to a freed
    // native one.
    EXPECT_EQ(Run(R"(
        assert(isstatic("_x") == 1 and isstatic("x") == nil and isstatic(5) == nil)
        class("Thing")
        Thing._kind = "static"
        Thing.size = member(nil, nil, 7)
        Thing.index = member(GameObjectGetIndex, nil, -1)
        function Thing:init() rawset(self, "cptr", GameObjectNew()) end
        Thing.__free = GameObjectDelete
        local t = new(Thing)
        assert(t.class == "Thing" and t.name == "")
        assert(t._kind == "static")
        assert(t.size == 7)             -- no getter: the default
        assert(t.index == 65535)        -- the getter, with the native object
        class("Sub", Thing)
        local s = new(Sub)
        assert(s._kind == "static" and s.size == 7 and isa(s, Thing))
        local orphan = setmetatable({ class = "NoSuchClass" }, tagInstance)
        assert(orphan._kind == nil and orphan.anything == nil)
        delete(t)
        assert(rawget(t, "cptr") == nil)
    )"),
              "");
}

TEST_F(GameLuaTest, HostileArguments_GiveScriptErrorsNamingTheFunction)
{
    // The child already hangs under o, so making it the parent of o would close a cycle. "dead"
    // still holds the handle of a deleted object, which has to be recognised without being used.
    ASSERT_EQ(Run("o = GameObjectNew(); child = GameObjectNew(); GameObjectSetParent(child, o)\n"
                  "dead = GameObjectNew(); GameObjectDelete(dead)"),
              "");
    // Messages are matched as substrings, so a row may give just the part that matters to it. The
    // limits differ in base: clients run from 0 to 16, with -1 also allowed for an object's
    // client, while slots count from 1 to 5. A handle of the wrong kind is refused as well, such
    // as a transform or an object where a world belongs.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"GameObjectGetHealth()", "GameObjectGetHealth(): argument 1: expected a game object, got no value"},
        {"GameObjectGetHealth(nil)", "expected a game object, got nil"},
        {"GameObjectGetHealth(5)", "expected a game object, got a number"},
        {"GameObjectGetHealth(dead)",
         "GameObjectGetHealth(): argument 1: expected a game object, got an unknown or deleted object"},
        {"GameObjectGetHealth({})", "got a table without a native object"},
        {"GameObjectGetHealth(HPRXFormNew())", "an unknown or deleted object"},
        {"WorldNumObjects(o)", "WorldNumObjects(): argument 1: expected a world, got a game object"},
        {"GameObjectSetXForm(o, o)", "GameObjectSetXForm(): argument 2: expected a transform"},
        {"IncKills(17)", "IncKills(): argument 1: client 17 outside 0..16"},
        {"DecDeaths(-1)", "client -1 outside 0..16"},
        {"SetSlot(0, 6, 1, 1, 'x')", "SetSlot(): argument 2: slot outside 1..5"},
        {"SetActiveSlot(3, 0)", "slot outside 1..5"},
        {"GameObjectSetColliderType(o, 3)", "collider type outside 0..2"},
        {"GameObjectSetiClient(o, 17)", "client outside -1..16"},
        {"GameObjectSetParent(o, o)", "the parent is the object itself"},
        {"GameObjectSetParent(o, child)", "the parent is the object itself or one of its children"},
        {"SetMessage(12, 'a', 'b', 0)", "message id outside 0..11"},
        {"Event(o, nil, EVT_TIMER, print, 10)", "expected an event name"},
    };
    for (const auto& c : cases)
        EXPECT_NE(Fails(c.code).find(c.message), std::string::npos) << c.code;
}

TEST_F(GameLuaTest, ObjectFields_AreNarrowedToTheirWidths)
{
    // Out-of-range numbers are mostly held at the nearest limit: 1000 becomes 127, -1e9 becomes
    // -32768 and 300 becomes 255. The type is different and wraps, -1 turning into 0xFFFFFFFF.
    // Mass is cut towards zero, -7.9 to -7, and not-a-number becomes 0. Names keep 15 characters.
    // The target flag keeps its low 8 bits read as signed: 0xE8 is 232 - 256 = -24, and 0x1FF
    // keeps 0xFF, which is -1.
    EXPECT_EQ(Run(R"(
        local o = GameObjectNew()
        GameObjectSetName(o, "abcdefghijklmnopqrst")
        assert(GameObjectGetName(o) == "abcdefghijklmno")
        GameObjectSetName(o)
        assert(GameObjectGetName(o) == "")
        GameObjectSetnState(o, 1000); assert(GameObjectGetnState(o) == 127)
        GameObjectSetnAmmo(o, -1e9); assert(GameObjectGetnAmmo(o) == -32768)
        GameObjectSetnNetClass(o, 300); assert(GameObjectGetnNetClass(o) == 255)
        GameObjectSetnType(o, -1); assert(GameObjectGetnType(o) == 0xFFFFFFFF)
        GameObjectSetnMass(o, 0/0); assert(GameObjectGetnMass(o) == 0)
        GameObjectSetnMass(o, -7.9); assert(GameObjectGetnMass(o) == -7)
        GameObjectSetvelMax(o, 2.5); assert(GameObjectGetvelMax(o) == 2.5)
        GameObjectSetMoves(o, 0); assert(GameObjectGetMoves(o) == 0)
        GameObjectSetMoves(o, 3); assert(GameObjectGetMoves(o) == 1)
        -- The target flag is a bit field: its low 8 bits are kept.
        for _, c in ipairs({ { 128, -128 }, { 255, -1 }, { 0xE8, -24 }, { 0x1FF, -1 }, { -1, -1 }, { 5, 5 } }) do
            GameObjectSetTargetFlag(o, c[1]); assert(GameObjectGetTargetFlag(o) == c[2], c[1])
        end
        assert(GameObjectDelete(o) == 1)
    )"),
              "");
}

TEST_F(GameLuaTest, TurnToDir_FacingAndBehind)
{
    // The ship looks along +y, so a target at y = 100 is faced. For one straight behind, facing is
    // 0 but the direction still comes out as +y, not as -y. An object without a transform has no
    // direction to turn to, and the call returns nil.
    EXPECT_EQ(Run(R"(
        local function at(x, y, z)
            local o = GameObjectNew()
            GameObjectSetXForm(o, HPRXFormNew())
            GameObjectSetPos(o, x, y, z)
            return o
        end
        local ship, ahead, behind = at(0, 0, 0), at(0, 100, 0), at(0, -100, 0)
        local d, facing = TurnToDir(ship, ahead, 0.9)
        assert(facing == 1 and math.abs(d[2] - 1) < 1e-5, tostring(d[2]))
        d, facing = TurnToDir(ship, behind, 0.9)
        assert(facing == 0 and math.abs(d[2] - 1) < 1e-5 and math.abs(d[1]) < 1e-5)
        assert(TurnToDir(ship, GameObjectNew(), 0.9) == nil)
    )"),
              "");
}

TEST_F(GameLuaTest, World_ListsObjectsAndRefusesWhatWouldBreakIt)
{
    game = new Game();
    ASSERT_EQ(Run(R"(
        class("W"); W.__free = WorldDelete
        function W:init() rawset(self, "cptr", WorldNew(self)) end
        class("Obj"); Obj.__free = GameObjectDelete
        function Obj:init(name) rawset(self, "cptr", GameObjectNew()); self.name = name end
        world = new(W)
        a, b = new(Obj, "a"), new(Obj, "b")
        WorldAddObject(world.cptr, a)
        WorldAddObject(world.cptr, a)  -- a second time is ignored
        WorldAddObject(world.cptr, b)
        WorldAddObject(world.cptr, {})  -- no cptr: nothing
    )"),
              "");
    // Fetches the native world behind the script object, so that its waiting list can be checked
    // directly.
    lua_getglobal(L, "world");
    World* w = GameLuaToWorld(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(w, nullptr);
    // Four calls leave two entries, since the repeated object and the table without a native
    // object add nothing.
    EXPECT_EQ(w->createdObjects.size(), 2u);
    // Deleting an object that waits to enter takes it out of the list.
    ASSERT_EQ(Run("assert(GameObjectDelete(b.cptr) == 1); rawset(b, 'cptr', nil)"), "");
    EXPECT_EQ(w->createdObjects.size(), 1u);
    // Added objects only wait until this call takes them into the world; the count and index
    // lookups below depend on it.
    w->AddCreatedObjects();
    // An empty class name leaves the class open, so the name alone decides; with both empty
    // nothing is found. A class and a name given together must both match. Indices outside the
    // list give nil, not an error.
    EXPECT_EQ(Run(R"(
        assert(WorldNumObjects(world.cptr) == 1)
        assert(WorldGetObj(world.cptr, 0) == a)
        assert(WorldGetObj(world.cptr, -1) == nil and WorldGetObj(world.cptr, 1) == nil)
        assert(WorldFindObject(world.cptr, "", "") == nil)
        assert(WorldFindObject(world.cptr, "Obj") == a)
        assert(WorldFindObject(world.cptr, "", "a") == a)
        assert(WorldFindObject(world.cptr, "Obj", "zzz") == nil)
        assert(WorldFindObject(world.cptr, a) == a and WorldFindObject(world.cptr, a.cptr) == a)
        assert(GameObjectGetIndex(a.cptr) == 0)
    )"),
              "");
    // Being the game's current world is what blocks the deletion. Clearing the pointer again lets
    // the same call succeed.
    game->world = w;
    EXPECT_NE(Fails("WorldDelete(world.cptr)").find("the running game's world cannot be deleted"),
              std::string::npos);
    game->world = nullptr;
    EXPECT_EQ(Run("WorldDelete(world.cptr); rawset(world, 'cptr', nil)"), "");
    // cptr is nil by now, so the call gets no native object and must refuse it.
    EXPECT_NE(Fails("WorldNumObjects(world.cptr)").find("expected a world"), std::string::npos);
}

TEST_F(GameLuaTest, ScoresAndSlots_ChangeTheMatchTables)
{
    game = new Game();
    // DecDeaths takes client 16 below zero, which is allowed. Scripts count slots from 1 and the
    // arrays from 0, so slot 5 is stored at index 4. The slot name is cut to 15 characters, and a
    // missing one becomes empty.
    ASSERT_EQ(Run(R"(
        IncKills(3); IncKills(3); DecDeaths(16)
        SetSlot(2, 5, 4, 9, "a very long slot name")
        SetSlot(2, 1, 1, 1)
        SetActiveSlot(2, 5)
    )"),
              "");
    EXPECT_EQ(game->kills[3], 2);
    EXPECT_EQ(game->deaths[16], -1);
    EXPECT_TRUE(game->scoreChanged[3]);
    EXPECT_STREQ(game->slotName[2][4], "a very long slo");
    EXPECT_EQ(game->slotCount[2][4], 9);
    EXPECT_STREQ(game->slotName[2][0], "");
    EXPECT_EQ(game->activeSlot[2], 4);
    EXPECT_TRUE(game->slotsChanged[2]);
    // Team scores move only in the download mode and only for a team.
    game->gameType = 5;
    ASSERT_EQ(Run(R"(
        local o = GameObjectNew()
        GameObjectSetnType(o, ObjType_Team3); GameObjectSetiClient(o, 4)
        IncScore({ cptr = o }); IncScore({ cptr = o }); DecScore({})
        local teamless = GameObjectNew()
        IncScore({ cptr = teamless })
    )"),
              "");
    // Team 3 scores at index 2, and the two increments give 2. The table without an object and the
    // object without a team change nothing. The changed flag belongs to client 4, who scored, not
    // to the team.
    EXPECT_EQ(game->teamScore[2], 2);
    EXPECT_TRUE(game->scoreChanged[4]);
    EXPECT_EQ(game->teamScore[0] + game->teamScore[1] + game->teamScore[3], 0);

    // Once the match is won the scores stand and a kill is no message; other
    // messages still go out.
    game->winner = 2;
    // The flags were set by the calls above; cleared here, they show whether the next chunk
    // touches a score.
    game->scoreChanged[3] = game->scoreChanged[4] = false;
    game->pendingMessages.clear();
    ASSERT_EQ(Run(R"(
        IncKills(3); IncDeaths(5); DecKills(3)
        local o = GameObjectNew()
        GameObjectSetnType(o, ObjType_Team3); GameObjectSetiClient(o, 4)
        IncScore({ cptr = o })
        SetMessage(MSG_ELIMINATE, "Bot 1", "Bot 4", NetClass_Player)
        SetMessage(MSG_RESPAWN, "Bot 4", "", NetClass_Player)
    )"),
              "");
    EXPECT_EQ(game->kills[3], 2);
    EXPECT_EQ(game->deaths[5], 0);
    EXPECT_EQ(game->teamScore[2], 2);
    // IncKills(3) and DecKills(3) would cancel out in the kill count, so the flag of client 3 is
    // what shows that neither took effect.
    EXPECT_FALSE(game->scoreChanged[3] || game->scoreChanged[4] || game->scoreChanged[5]);
    // The elimination is dropped once there is a winner, leaving the respawn as the only queued
    // message.
    ASSERT_EQ(game->pendingMessages.size(), 1u);
    EXPECT_EQ(game->pendingMessages[0].messageId, MSG_RESPAWN);
}

// Only a drop of the local player's health restarts the hit flash, stamped
// with the timer the HUD compares it with.
TEST_F(GameLuaTest, SetHealth_ADropOfTheLocalShipRestartsTheHitFlash)
{
    // The timer is a single shared instance that an earlier test may have created already. Its
    // ticks are set by hand, so no test waits for real time.
    if (!TimeSystem::instance)
        TimeSystem::Create();
    TimeSystem::instance->ticks = 1000;
    game = new Game();
    // The health of 100 is set last, when class and client are already known, so even for the
    // local ship this first value must not count as a drop. The rock shares client 0 with the
    // local ship but not its class, and so tells the two conditions apart.
    ASSERT_EQ(Run(R"(
        function Ship(netClass, client)
            local o = GameObjectNew()
            GameObjectSetnNetClass(o, netClass); GameObjectSetiClient(o, client)
            GameObjectSetHealth(o, 100)
            return o
        end
        mine = Ship(NetClass_Player, 0)
        theirs = Ship(NetClass_Player, 3)
        rock = Ship(NetClass_Static, 0)
    )"),
              "");
    // The rows build on each other, so their order matters. The local ship goes from 100 to 60 (a
    // drop), up to 90, stays at 90, then falls to -5 (a drop).
    const struct {
        const char* code;
        bool flashes;
    } cases[] = {
        {"GameObjectSetHealth(mine, 60)", true},    {"GameObjectSetHealth(mine, 90)", false},
        {"GameObjectSetHealth(mine, 90)", false},   {"GameObjectSetHealth(mine, -5)", true},
        {"GameObjectSetHealth(theirs, 10)", false}, {"GameObjectSetHealth(rock, 10)", false},
    };
    uint32_t flashTime = game->hitFlashTime;
    EXPECT_EQ(flashTime, 0u) << "setting the first health is no hit";
    for (const auto& c : cases) {
        // The timer moves before each call, so a stamp written by mistake would differ from the
        // expected one.
        TimeSystem::instance->ticks += 1000;
        ASSERT_EQ(Run(c.code), "");
        // The expected stamp changes only with a flash; otherwise the previous one has to stay.
        if (c.flashes)
            flashTime = TimeSystem::instance->ticks;
        EXPECT_EQ(game->hitFlashTime, flashTime) << c.code;
    }
}

// The HUD compares the flash stamps with the timer; the game clock lags it
// by every second spent in the menu or in pause.
TEST_F(GameLuaTest, FlashStamps_TakeTheTimerNotTheGameClock)
{
    if (!TimeSystem::instance)
        TimeSystem::Create();
    TimeSystem::instance->ticks = 90000;
    game = new Game();
    // The game clock is set far from the timer's 90000, so a stamp taken from the wrong one is
    // plain to see.
    game->gameTime = 7;
    ASSERT_EQ(Run("SetFlash()"), "");
    EXPECT_EQ(game->hitFlashTime, 90000u);
    // Moved on before the health drop, so that its stamp cannot be mistaken for the one SetFlash
    // left.
    TimeSystem::instance->ticks = 95000;
    ASSERT_EQ(Run(R"(
        local o = GameObjectNew()
        GameObjectSetnNetClass(o, NetClass_Player); GameObjectSetiClient(o, 0)
        GameObjectSetHealth(o, 100); GameObjectSetHealth(o, 60)
    )"),
              "");
    EXPECT_EQ(game->hitFlashTime, 95000u);
}

// The first model a library loads has id 0 (on a server and in the runner
// that is Debris.mdl).
TEST_F(GameLuaTest, LoadModel_FindsTheModelOfIdZero)
{
    AddDataDir(Str(ZENDRAK_BUILT_DATA));
    // The library is shared between tests; emptying it makes Debris.mdl the first model loaded and
    // so gives it id 0.
    modelLib.FreeThis();
    modelLib.SetBaseDir(Str("Models"));
    // A found model returns 1 even with id 0, so 0 must not be taken for failure. The same call is
    // made again later with the model already loaded, while a missing file and an empty name
    // return nil.
    ASSERT_EQ(Run("assert(LoadModel('Debris.mdl') == 1)"), "");
    EXPECT_EQ(modelLib.GetFileId(Str("Debris.mdl")), 0);
    ASSERT_EQ(Run("assert(LoadModel('Debris.mdl') == 1)"), "");
    ASSERT_EQ(Run("assert(LoadModel('NoSuch.mdl') == nil and LoadModel('') == nil)"), "");
    modelLib.FreeThis();
}

TEST_F(GameLuaTest, LineOfSight_ToNoTargetHoldsAndToANonObjectIsAnError)
{
    // The object may be passed as a bare handle or as a table with cptr. With nil as target the
    // line of sight holds, whatever the mask.
    ASSERT_EQ(Run(R"(
        local o = GameObjectNew()
        assert(GameObjectLineOfSight(o, nil, 0) == 1)
        assert(GameObjectLineOfSight({ cptr = o }, nil, ObjType_Any) == 1)
    )"),
              "");
    EXPECT_NE(Fails("GameObjectLineOfSight(GameObjectNew(), 5, 0)").find("GameObjectLineOfSight"),
              std::string::npos);
}

TEST_F(GameLuaTest, Billboards_FaceTheGameCameraNotItsAnchor)
{
    // A presentation whose camera orbits an anchor, as the game's view does.
    struct CameraView : GameHooks {
        HPRXForm anchor{0, 0, 0};
        // Declared after the anchor because it is built with the anchor's address, and members are
        // initialised in the order of declaration.
        OrbitCamera camera{nullptr, &anchor, 10.0f, 0.0f, 0.0f};
        const XForm* EyeTransform() const override { return camera.GetXForm(); }
    } view;
    game = new Game();
    // The hooks have to be in place before the billboards are made, as these ask for the eye
    // transform to look at.
    game->SetHooks(&view);
    ASSERT_EQ(Run("b = BillboardXFormNew(nil, 1, 2, 3); l = LineBillboardXFormNew(nil, 0, 0, 0)"), "");
    for (const char* name : {"b", "l"}) {
        lua_getglobal(L, name);
        const auto* billboard = dynamic_cast<const BillboardXForm*>(VexoLuaToXForm(L, -1));
        // The pointer stays valid after the pop, since the globals b and l still hold the objects.
        lua_pop(L, 1);
        ASSERT_NE(billboard, nullptr) << name;
        EXPECT_EQ(billboard->GetLookat(), view.camera.GetXForm()) << name;
        EXPECT_NE(billboard->GetLookat(), &view.anchor) << name;
    }
    // The billboards point at the camera's transform, so they are collected while the local view
    // still exists.
    ASSERT_EQ(Run("b = nil; l = nil; collectgarbage()"), "");
    // The view ends with this test, but the game is deleted only in TearDown and must not keep a
    // pointer to it.
    game->SetHooks(nullptr);
}

TEST_F(GameLuaTest, CallMethod_FindsInheritedMethodsAndSurvivesErrors)
{
    ASSERT_EQ(Run(R"(
        class("Base"); function Base:Hello(x) return x + 1 end
        function Base:Broken() error("broken on purpose") end
        class("Derived", Base)
        d = new(Derived)
        alerts = 0
        _ALERT = function(m) alerts = alerts + 1 end
    )"),
              "");
    lua_getglobal(L, "d");
    // The registry reference stands in for self: GameLuaCallMethod gets the object by it and finds
    // the method by name.
    const int ref = LuaRef(L, -1, true);
    lua_pop(L, 1);
    // The stack height before any call; both the successful and the failing calls are measured
    // against it.
    const int top = lua_gettop(L);
    // Arguments are pushed before the call, which is then told how many there are and how many
    // results to leave: 41 goes in, and Hello, inherited from Base, returns 42.
    lua_pushinteger(L, 41);
    ASSERT_TRUE(GameLuaCallMethod(L, ref, "Hello", 1, 1));
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_settop(L, top);
    EXPECT_FALSE(GameLuaCallMethod(L, ref, "Broken", 0));
    EXPECT_FALSE(GameLuaCallMethod(L, ref, "Missing", 0));
    // The final true keeps a missing method quiet. Of the three failing calls only the first two
    // raise an alert, which is why the count below is 2.
    EXPECT_FALSE(GameLuaCallMethod(L, ref, "Missing", 0, 0, true));
    // Failing calls must leave nothing behind, neither an error message nor the object.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Run("assert(alerts == 2, alerts)"), "");
    LuaUnref(L, ref);
}

} // namespace
