/*
 * Drives a ship through key states and target selection and checks the speeds, turn rates and lock
 * flags that result. A test names the held keys; Control pushes them into the action table, makes
 * a ShipCommand from it and runs PlayerControl for one step, after which the test reads the ship.
 * The lock tests extend the same fixture but call SelectTarget directly and move the clock by
 * hand, so no real time has to pass.
 */
#include "WorldTestHelpers.h"

#include <Game/Core/KeyTables.h>
#include <Input/ActionTable.h>
#include <Utils/TimeSystem.h>

#include <map>
#include <string>

namespace {

// A "Player 1 Keys" table whose states a test sets by action name.
class Keys {
public:
    Keys() : table("Player 1 Keys", P1KEY_COUNT, player1KeyDescs) {}
    void Set(std::map<std::string, uint8_t> states)
    {
        // Every action gets a new state, 0 when it is not named, so a call describes the whole
        // keyboard and a key is released by leaving it out.
        for (ActionTableVexo::Action& a : table.actions) {
            const auto it = states.find(a.desc.name);
            a.history.Push(it == states.end() ? 0 : it->second);
        }
    }
    // Lets &keys stand for a pointer to the table, as FromTable is given in Control.
    ActionTableVexo* operator&() { return &table; }

private:
    ActionTableVexo table;
};

class ControlTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_TRUE(InitGrid(8, 8, 4, 64));
        ship = MakeObject("ship", Point3Vexo(), nullptr, ObjType_Player | ObjType_Team2);
        // These two limits are the 50 and 30 that the speed and turn checks below expect for a key
        // state of 1.
        ship->velMax = 50;
        ship->velRotMax = 30;
        Enter(ship);
        game->isServer = true;
        game->matchRunning = true;
        world->autoLevel = 1;
    }
    void Control(std::map<std::string, uint8_t> states, float dt = 0.1f)
    {
        keys.Set(std::move(states));
        world->PlayerControl(ship, 0, dt, ShipCommand::FromTable(&keys));
    }
    HPRXForm* Xform() { return static_cast<HPRXForm*>(ship->xform); }

    GameObject* ship = nullptr;
    Keys keys;
};

} // namespace

TEST_F(ControlTest, Control_ASpeedIsSetAtOnceAndDecaysAt120PerSecond)
{
    Xform()->SetRot(0, 0, 90); // heading 90: the front is -x
    Control({{"Forward", 1}});
    EXPECT_FLOAT_EQ(ship->localVel.y, 50);
    EXPECT_NEAR(ship->velMove.x, -50, 1e-3f);
    EXPECT_NEAR(ship->velMove.y, 0, 1e-3f);
    // At 120 per second, 0.25 s takes off 30: 50 falls to 20, and the next step would pass 0 but
    // stops there.
    Control({}, 0.25f);
    EXPECT_FLOAT_EQ(ship->localVel.y, 20);
    Control({}, 0.25f);
    EXPECT_FLOAT_EQ(ship->localVel.y, 0) << "the decay stops at 0";
    Control({{"SlideLeft", 2}, {"SlideDown", 1}});
    EXPECT_FLOAT_EQ(ship->localVel.x, -100) << "the state scales the speed";
    EXPECT_FLOAT_EQ(ship->localVel.z, -50);
}

TEST_F(ControlTest, Control_FirstOfTwoOpposedKeysWins)
{
    world->player1 = ship;
    // The order written here has no effect, since the map sorts by name; which key of a pair wins
    // is decided by the control code.
    Control({{"Forward", 1},
             {"Back", 1},
             {"TurnLeft", 1},
             {"TurnRight", 1},
             {"PitchUp", 1},
             {"PitchDown", 1},
             {"RollLeft", 1},
             {"RollRight", 1},
             {"SlideLeft", 1},
             {"SlideRight", 1}});
    EXPECT_FLOAT_EQ(ship->localVel.y, 50);
    EXPECT_FLOAT_EQ(ship->localVel.x, -50);
    EXPECT_FLOAT_EQ(ship->velRot.z, 30);
    EXPECT_FLOAT_EQ(ship->velRot.x, 30);
    EXPECT_FLOAT_EQ(ship->velRot.y, -30);
    Control({});
    EXPECT_EQ(ship->velRot, Point3Vexo()) << "turning stops when the keys are released";
}

TEST_F(ControlTest, Control_AutoLevellingWorksUpTo70DegreesOfPitch)
{
    world->player1 = ship;
    // The expected rate is the roll with its sign turned, over five steps' time: a roll of 20 at
    // 0.1 s gives -40, which is beyond velRotMax. Pitch 70 still levels, while 80 and -75 do not,
    // so the limit holds nose down too.
    struct Case {
        float pitch, roll, rollRate;
    } cases[] = {{60, 20, -20 / (5 * 0.1f)}, {70, -10, 10 / (5 * 0.1f)}, {80, 20, 0}, {-75, 20, 0}};
    for (const Case& c : cases) {
        Xform()->SetRot(c.pitch, c.roll, 0);
        Control({});
        EXPECT_NEAR(ship->velRot.y, c.rollRate, 1e-3f) << "pitch " << c.pitch;
    }
    world->autoLevel = 0;
    Xform()->SetRot(10, 20, 0);
    Control({});
    EXPECT_FLOAT_EQ(ship->velRot.y, 0);
}

TEST_F(ControlTest, Control_BeforeTheMatchTheShipTurnsButNeitherMovesNorFires)
{
    Run("fired = 0");
    lua_rawgeti(L, LUA_REGISTRYINDEX, ship->luaRef);
    // The chunk leaves its function on the stack above the ship's table, and lua_setfield stores
    // it there as Fire. It adds up the state it is passed, so a key state of 3 must show as 3.
    luaL_dostring(L, "return function(self, s) fired = fired + s end");
    lua_setfield(L, -2, "Fire");
    lua_pop(L, 1);
    game->matchRunning = false;
    Control({{"Forward", 1}, {"TurnLeft", 1}, {"Fire", 1}});
    EXPECT_EQ(ship->localVel, Point3Vexo());
    EXPECT_FLOAT_EQ(ship->velRot.z, 30);
    EXPECT_EQ(GlobalNumber("fired"), 0);
    game->matchRunning = true;
    Control({{"Fire", 3}});
    EXPECT_EQ(GlobalNumber("fired"), 3);
}

TEST_F(ControlTest, Control_OnlyAPlainHeadingPitchRollTransformIsControlled)
{
    // Xform() casts without a check, so it must not be used once the ship has this transform.
    ship->SetXForm(new BillboardXForm());
    Control({{"Forward", 1}});
    EXPECT_EQ(ship->localVel, Point3Vexo());
}

namespace {

class LockTest : public ControlTest {
protected:
    void SetUp() override
    {
        // The base goes first because Tick also sets the clock of the game.
        ControlTest::SetUp();
        TimeSystem::instance = new TimeSystem();
        TimeSystem::instance->ticksPerSecond = 1000;
        Tick(5000);
    }
    void TearDown() override
    {
        TimeSystem::instance = nullptr;
        ControlTest::TearDown();
    }
    // The lock counts the game's clock; the timer moves with it.
    void Tick(uint32_t now)
    {
        TimeSystem::instance->ticks = now;
        if (game)
            game->gameTime = now;
    }
    // Aims for `seconds` in steps of 0.1 s; true when the lock completed.
    bool AimFor(float seconds)
    {
        // The step at t = 0 counts as well, so 1.3 s makes 14 steps, 1.3 s from first to last. The
        // small margin keeps rounding in the sum from dropping the last one.
        for (float t = 0; t <= seconds + 1e-4f; t += 0.1f) {
            Tick(TimeSystem::instance->ticks + 100);
            // Cleared before each selection, so the flag read after the loop comes from the last
            // step alone.
            ship->targetFlag = 0;
            world->SelectTarget(ship);
        }
        return (ship->targetFlag & TARGETF_HOLDS_LOCK) != 0;
    }
};

} // namespace

TEST_F(LockTest, Lock_CompletesAfterTheLockTimeWithinTheDistance)
{
    // With no heading set the ship at the origin faces +y, so the target is straight ahead, just
    // inside the distance that 300.5 exceeds in the next test.
    GameObject* target = MakeBox("target", Point3Vexo(0, 299, 0), Point3Vexo(1, 1, 1), ObjType_Powerup);
    Enter(target);
    EXPECT_FALSE(AimFor(1.3f));
    EXPECT_TRUE(ship->inLockRange);
    EXPECT_TRUE(target->targetFlag & TARGETF_AIMED);
    // Bits 5 to 7 hold the team counted from 0, so a ship made with ObjType_Team2 reads as 1.
    EXPECT_EQ((target->targetFlag >> 5) & 7, 1) << "the aiming ship's team";
    // Aiming goes on from the call above: the time already gathered counts, and three more steps
    // complete the lock.
    EXPECT_TRUE(AimFor(0.2f));
    EXPECT_TRUE(target->targetFlag & TARGETF_LOCKED);
}

TEST_F(LockTest, Lock_NeverCompletesFromJustOutsideTheDistance)
{
    GameObject* target = MakeBox("target", Point3Vexo(0, 300.5f, 0), Point3Vexo(1, 1, 1), ObjType_Powerup);
    Enter(target);
    EXPECT_FALSE(AimFor(5));
    EXPECT_FALSE(ship->inLockRange);
    // Distance stops the lock but not the choice of target, which stays the candidate.
    EXPECT_EQ(ship->lockCandidate, target);
}

TEST_F(LockTest, Lock_UsesTheShipsLockSettingsAndWritesItsTable)
{
    Run("");
    lua_rawgeti(L, LUA_REGISTRYINDEX, ship->luaRef);
    // The ship's own table overrides the lock values: 90 units lies within 100, and 0.6 s of
    // aiming is enough for 0.5 s.
    lua_pushnumber(L, 100);
    lua_setfield(L, -2, "distanceMissileLock");
    lua_pushnumber(L, 0.5);
    lua_setfield(L, -2, "timeMissileLock");
    lua_setglobal(L, "shipTable");
    GameObject* target = MakeBox("target", Point3Vexo(0, 90, 0), Point3Vexo(1, 1, 1), ObjType_Powerup);
    Enter(target);
    EXPECT_TRUE(AimFor(0.6f));
    Run("selName = shipTable.sel and shipTable.sel.name or ''; lockName = shipTable.selTarget and "
        "shipTable.selTarget.name or ''");
    lua_getglobal(L, "lockName");
    EXPECT_STREQ(lua_tostring(L, -1), "target");
    lua_pop(L, 1);
    target->SetPos(0, 150, 0); // out of range: the lock is lost
    // Two seconds is four times the ship's lock time, so only the distance can keep this from
    // completing.
    EXPECT_FALSE(AimFor(2));
    Run("lockGone = shipTable.selTarget == nil and 1 or 0");
    EXPECT_EQ(GlobalNumber("lockGone"), 1);
}
