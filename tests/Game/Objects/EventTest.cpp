/*
 * Drives timer, delay, distance and collision events through a small world and reads back what
 * their Lua handlers did. Timer handlers append to a global Lua table, StepAt moves the clock and
 * runs both event passes, and Log turns the table into one string, so a single comparison checks
 * which handlers ran and in what order. The harder cases delete an event, its object or the native
 * object while the handler is still running. Expected orders rest on the world's timer list being
 * sorted by due time, with a newer entry in front of older ones due at the same time.
 */
#include "ObjectTestHelpers.h"

#include <Game/World/Event.h>

namespace {

class EventTest : public ObjectWorldTest {
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        InitGrid(4, 4, 2, 64.0f);
        Run("log = {}");
        // Handlers append "<event>@<time>" to the global log.
        lua_pushcfunction(L, [](lua_State* s) -> int {
            // Reads the clock when the handler runs, not when it was made, so the log shows the
            // time of the step that fired it.
            lua_pushinteger(s, game->gameTime);
            return 1;
        });
        lua_setglobal(L, "Now");
    }

    // A timer (or delay) on obj that logs its tag when it fires.
    TimerEvent* AddTimer(GameObject* obj, const char* tag, uint32_t period, bool delay = false)
    {
        TimerEvent* e = delay ? new DelayEvent() : new TimerEvent();
        // The period has to be in place before the event is set up, since the first due time is
        // the current time plus the period.
        e->period = period;
        const std::string chunk =
            std::string("return function(self) log[#log + 1] = '") + tag + "@' .. Now() end";
        EXPECT_TRUE(e->Init(Str(tag), obj, HandlerRef(chunk.c_str())));
        obj->AddEvent(e);
        // The pointer stays usable only while the object keeps the event. A delay that has fired,
        // or an event that was deleted, must not be touched through it.
        return e;
    }

    void StepAt(uint32_t time)
    {
        // The clock is set first because handlers read it through Now. Timers run before the check
        // events, which include the distance events.
        game->gameTime = time;
        StepTimerEvents(world, time);
        StepCheckEvents(world);
    }

    std::string Log()
    {
        Run("logText = table.concat(log, ' ')");
        lua_getglobal(L, "logText");
        // The text is copied into a std::string before the pop, as Lua guarantees the pointer only
        // while the value is on the stack.
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    bool Listed(const TimerEvent* e) const
    {
        return std::find(world->timerEvents.begin(), world->timerEvents.end(), e) != world->timerEvents.end();
    }
};

TEST_F(EventTest, DelayFiresOnceWhenDueAndIsGone)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    AddToWorld();
    game->gameTime = 1000;
    TimerEvent* e = AddTimer(o, "d", 100, true);
    EXPECT_EQ(e->nextTime, 1100u);
    EXPECT_EQ(e->Type(), EVT_DELAY);

    // One short of the due time of 1100, so nothing may fire yet. The next step comes 5 late and
    // must still fire.
    StepAt(1099);
    EXPECT_EQ(Log(), "");
    StepAt(1105);
    EXPECT_EQ(Log(), "d@1105");
    EXPECT_TRUE(world->timerEvents.empty());
    EXPECT_TRUE(o->events.empty());
    // The delay is gone by now, so a later step adds nothing to the log.
    StepAt(1300);
    EXPECT_EQ(Log(), "d@1105");
}

TEST_F(EventTest, TimerFiresOncePerStepAndCountsFromTheStep)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    AddToWorld();
    game->gameTime = 1050;
    TimerEvent* e = AddTimer(o, "t", 50);

    StepAt(1130); // late: due at 1100
    EXPECT_EQ(Log(), "t@1130");
    // The next time counts from the step that fired and not from the missed due time: 1130 + 50 =
    // 1180, where 1100 + 50 would give 1150.
    EXPECT_EQ(e->nextTime, 1180u);
    StepAt(1179);
    StepAt(1180);
    EXPECT_EQ(Log(), "t@1130 t@1180");
}

TEST_F(EventTest, EqualTimesFireInListOrderNewestFirst)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    AddToWorld();
    game->gameTime = 0;
    TimerEvent* a = AddTimer(o, "a", 100);
    TimerEvent* b = AddTimer(o, "b", 100); // same time, made later: in front
    ASSERT_EQ(world->timerEvents.size(), 2u);
    EXPECT_EQ(world->timerEvents[0], b);
    EXPECT_EQ(world->timerEvents[1], a);
    // Due at 150, so it goes behind both timers due at 100 although it is the newest.
    TimerEvent* late = AddTimer(o, "c", 150);
    EXPECT_EQ(world->timerEvents[2], late);

    StepAt(100);
    EXPECT_EQ(Log(), "b@100 a@100");
    // b was re-armed first to 200, then a to 200 in front of it.
    ASSERT_EQ(world->timerEvents.size(), 3u);
    EXPECT_EQ(world->timerEvents[0], late);
    EXPECT_EQ(world->timerEvents[1], a);
    EXPECT_EQ(world->timerEvents[2], b);
}

TEST_F(EventTest, ZeroPeriodTimerFiresOncePerStep)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    AddToWorld();
    game->gameTime = 10;
    // With period 0 the timer is due again at the very time it fired. A step that went on until
    // nothing was due would never end, so each step may fire it just once.
    AddTimer(o, "z", 0);
    StepAt(10);
    StepAt(11);
    EXPECT_EQ(Log(), "z@10 z@11");
}

TEST_F(EventTest, TimerWithoutAWorldIsRefused)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    game->world = nullptr;
    auto* e = new TimerEvent();
    e->period = 5;
    // Due times are kept in the world's list, so without a world Init has to fail and leave
    // nothing behind.
    EXPECT_FALSE(e->Init(Str("t"), o, -1));
    // The refused event was never added to the object, so the test still owns it.
    delete e;
    game->world = world;
    EXPECT_TRUE(world->timerEvents.empty());
}

TEST_F(EventTest, HandlerDeletesItsOwnEvent)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    AddToWorld();
    // Static, because a lambda passed to Lua as a plain C function cannot capture the local
    // pointer.
    static GameObject* subject;
    subject = o;
    lua_pushcfunction(L, [](lua_State* s) -> int {
        subject->DeleteEvent(subject->GetEventID(Str(luaL_checkstring(s, 1))));
        return 0;
    });
    lua_setglobal(L, "DelEvent");
    game->gameTime = 0;
    auto* e = new TimerEvent();
    e->period = 10;
    // The handler deletes its own event first and logs afterwards, so the log entry proves that
    // the running function outlives its event.
    ASSERT_TRUE(e->Init(Str("self"), o,
                        HandlerRef("return function(self) DelEvent('self'); log[#log + 1] = 'after' end")));
    o->AddEvent(e);
    // Added later with the same due time, so it stands in front and fires first. That is why the
    // log begins with "other@10".
    AddTimer(o, "other", 10);

    StepAt(10);

    // The handler ran to its end and the other timer still fired.
    EXPECT_EQ(Log(), "other@10 after");
    ASSERT_EQ(o->events.size(), 1u);
    EXPECT_EQ(o->events[0]->GetName(), Str("other"));
    EXPECT_EQ(world->timerEvents.size(), 1u);
    StepAt(20);
    EXPECT_EQ(Log(), "other@10 after other@20");
}

TEST_F(EventTest, HandlerDeletesItsObject)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    GameObject* keeper = MakeMover("keeper", Point3Vexo(10, 0, 0), 1.0f);
    AddToWorld();
    static World* theWorld;
    static GameObject* victim;
    theWorld = world;
    victim = o;
    lua_pushcfunction(L, [](lua_State*) -> int {
        theWorld->DeleteObject(victim);
        return 0;
    });
    lua_setglobal(L, "Kill");
    lua_pushcfunction(L, [](lua_State*) -> int {
        delete victim;
        victim = nullptr;
        return 0;
    });
    lua_setglobal(L, "Free");
    game->gameTime = 0;
    AddTimer(o, "second", 10); // behind "kill" in the list: dies before it fires
    auto* e = new TimerEvent();
    e->period = 10;
    ASSERT_TRUE(
        e->Init(Str("kill"), o, HandlerRef("return function(self) Kill(); log[#log + 1] = 'killed' end")));
    o->AddEvent(e);
    // Added last, so the list reads keeper, kill, second, all due at 10. The keeper timer fires,
    // then the kill handler removes its object along with the timer still waiting behind it.
    AddTimer(keeper, "keeper", 10);

    StepAt(10);

    EXPECT_EQ(Log(), "keeper@10 killed");
    EXPECT_TRUE(o->events.empty());
    // What remains is the keeper's own timer, armed again for 20.
    ASSERT_EQ(world->timerEvents.size(), 1u);

    // The native object itself freed inside a handler.
    auto* f = new TimerEvent();
    // The clock stands at 10, so this one is due at 20 like the keeper's first timer and goes in
    // front of it. It frees the object before that older timer can fire, which is why no
    // "keeper@20" shows up in the log.
    f->period = 10;
    victim = keeper;
    ASSERT_TRUE(f->Init(Str("free"), keeper,
                        HandlerRef("return function(self) Free(); log[#log + 1] = 'freed' end")));
    keeper->AddEvent(f);
    // The handler deletes this object itself, so the fixture's list must no longer hold the
    // pointer.
    objects.erase(std::find(objects.begin(), objects.end(), keeper));
    StepAt(20);
    EXPECT_EQ(Log(), "keeper@10 killed freed");
    EXPECT_TRUE(world->timerEvents.empty());
}

TEST_F(EventTest, DeleteEventOfAnotherObjectsEventDoesNothing)
{
    GameObject* a = MakeMover("a", Point3Vexo(), 1.0f);
    GameObject* b = MakeMover("b", Point3Vexo(10, 0, 0), 1.0f);
    AddToWorld();
    TimerEvent* e = AddTimer(a, "t", 10);
    // Tried once by pointer with an event that belongs to a, and once by an id that b does not
    // have. Neither may disturb a's timer.
    b->DeleteEvent(e);
    b->DeleteEvent(5);
    EXPECT_EQ(a->GetEvent(Str("t")), e);
    EXPECT_EQ(a->GetEventID(Str("none")), -1);
}

TEST_F(EventTest, DistanceEventFiresEveryFrameWithTheNearObjects)
{
    GameObject* watcher = MakeMover("watcher", Point3Vexo(), 1.0f);
    GameObject* ship = MakeMover("ship", Point3Vexo(0, 50, 0), 1.0f);
    MakeWall("rock", Point3Vexo(-3, -3, 10), Point3Vexo(3, 3, 12)); // near, but not of the mask
    AddToWorld();
    auto* e = new DistanceEvent(20.0f);
    e->SetMask(ObjType_Player);
    ASSERT_TRUE(
        e->Init(Str("near"), watcher,
                HandlerRef("return function(self, near) log[#log + 1] = self.name .. ':' .. #near .. ':' .. "
                           "near[1].name end")));
    watcher->AddEvent(e);

    // The ship is 50 away, outside the range of 20, and the rock is in range but has the wrong
    // type, so the handler is not called.
    StepAt(1);
    EXPECT_EQ(Log(), "");
    ship->SetPos(0, 10, 0);
    StepAt(2);
    // The ship has not moved since the last step, yet the event fires again: it reports who is
    // near now, not who has just arrived.
    StepAt(3);
    EXPECT_EQ(Log(), "watcher:1:ship watcher:1:ship");

    // Once set, the next firing is the last one and the event leaves the object.
    e->SetOnce(true);
    StepAt(4);
    EXPECT_TRUE(watcher->events.empty());
}

TEST_F(EventTest, CollideEventGetsTheOtherObjectPointAndNormal)
{
    GameObject* mover = MakeMover("mover", Point3Vexo(0, 0, 0), 1.0f);
    MakeWall("wall", Point3Vexo(-50, 5, -50), Point3Vexo(50, 6, 50));
    AddToWorld();
    auto* every = new CollideEvent();
    ASSERT_TRUE(every->Init(Str("every"), mover,
                            HandlerRef("return function(self, other, p, n) log[#log + 1] = other.name; "
                                       "hit = {p[1], p[2], p[3], n[1], n[2], n[3]} end")));
    mover->AddEvent(every);
    auto* once = new CollideEvent();
    once->SetOnce(true);
    ASSERT_TRUE(
        once->Init(Str("once"), mover, HandlerRef("return function(self) log[#log + 1] = 'once' end")));
    mover->AddEvent(once);

    // 100 units per second for 0.1 seconds is a move of 10, enough to reach the wall, whose near
    // face is at y = 5.
    mover->velMove = Point3Vexo(0, 100, 0);
    mover->MoveCollide(0.1f);

    // From the last event to the first.
    EXPECT_EQ(Log(), "once wall");
    Run("px, py, pz, nx, ny, nz = table.unpack(hit)");
    // The point is where the sphere's centre was when it touched the wall.
    EXPECT_NEAR(GlobalNumber("py"), 4.0, 0.01);
    EXPECT_NEAR(GlobalNumber("px"), 0.0, 0.01);
    // The normal points from the wall back towards the mover, which came from below.
    EXPECT_NEAR(GlobalNumber("ny"), -1.0, 1e-3);
    EXPECT_NEAR(GlobalNumber("nx"), 0.0, 1e-3);
    // The one-shot event has removed itself during the walk over the events, leaving the other in
    // place.
    ASSERT_EQ(mover->events.size(), 1u);

    // MoveCollide replaces the velocity with the motion actually made, so it must be set again for
    // a second hit.
    mover->velMove = Point3Vexo(0, 100, 0);
    mover->MoveCollide(0.1f);
    EXPECT_EQ(Log(), "once wall wall");
}

TEST_F(EventTest, FailingHandlerLeavesTheEventAsItWas)
{
    GameObject* o = MakeMover("o", Point3Vexo(), 1.0f);
    AddToWorld();
    // Replaces the global error reporter with a counter, so the failure can be checked instead of
    // printed.
    Run("alerts = 0; _ALERT = function(msg) alerts = alerts + 1 end");
    game->gameTime = 0;
    auto* e = new TimerEvent();
    e->period = 10;
    ASSERT_TRUE(e->Init(Str("bad"), o, HandlerRef("return function(self) error('boom') end")));
    o->AddEvent(e);
    StepAt(10);
    EXPECT_EQ(GlobalNumber("alerts"), 1.0);
    // The timer is armed again in spite of the error: 10 + 10 = 20. The check after it makes sure
    // that neither the handler nor its message stays on the Lua stack.
    EXPECT_EQ(e->nextTime, 20u);
    EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace
