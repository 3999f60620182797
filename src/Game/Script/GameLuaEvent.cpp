// Events and the billboard transforms of the game's script library.

#include "GameLuaBind.h"

#include <Game/Match/Game.h>
#include <Game/Match/GameHooks.h>
#include <Game/World/Event.h>
#include <Game/World/GameObject.h>
#include <Vexo/Camera.h>
#include <Vexo/VexoLua.h>
#include <Vexo/XForm.h>

#include <algorithm>

namespace gamelua {

namespace {

// Script bindings that attach named events to game objects and create billboard transforms.
// Registering looks the name up on the object first: a known name updates that event in place,
// while a new one is built from the type number, given its handler reference, initialised and then
// listed on the object. Handlers are stored wrapped in a closure that counts each run in the
// shared script statistics. Billboards take the game's eye transform at creation and are handed to
// the engine's script library for tracking.
uint32_t GameTime()
{
    return game ? game->gameTime : 0;
}

// Clamps instead of wrapping: -5 gives 0 and 5000000000 gives 4294967295.
uint32_t ArgTicks(lua_State* L, int index)
{
    const int64_t v = ArgInt64(L, index);
    return v <= 0 ? 0u : v >= static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Handlers are called through a counting closure, so that hosts can report
// how many event handlers ran.
int CountingHandler(lua_State* L)
{
    ++GameLuaGetStats().handlerCalls;
    lua_pushvalue(L, lua_upvalueindex(1));
    // Moves the handler below its arguments, as lua_call expects: a, b, handler becomes handler,
    // a, b, called with 2 arguments. Afterwards only the results remain, so the stack top is their
    // count.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// A locked reference to the handler at index (wrapped), or LUA_REFNIL for nil.
int HandlerRef(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return LUA_REFNIL;
    lua_pushvalue(L, index);
    lua_pushcclosure(L, CountingHandler, 1);
    const int ref = LuaRef(L, -1, true);
    lua_pop(L, 1);
    return ref;
}

// The event's own type decides how arguments 5 and 6 are read; the type passed by the script is
// not consulted.
void UpdateEvent(lua_State* L, Event* e)
{
    switch (e->Type()) {
    case EVT_TIMER:
    case EVT_DELAY:
        // Only the sign matters here: a positive value restarts the timer from the current game
        // time, and its period is not rewritten.
        if (ArgInt64(L, 5) > 0)
            static_cast<TimerEvent*>(e)->Rearm(GameTime());
        break;
    case EVT_DISTANCE: {
        auto* d = static_cast<DistanceEvent*>(e);
        // Mask and distance are both overwritten, so an argument left out becomes 0 rather than
        // keeping the old value.
        d->SetMask(ArgBits(L, 5));
        d->SetDistance(ArgFloat(L, 6));
        break;
    }
    case EVT_COLLIDE:
        static_cast<CollideEvent*>(e)->SetMask(ArgBits(L, 5));
        break;
    default:
        break;
    }
    // A nil handler keeps the current one.
    if (!lua_isnoneornil(L, 4))
        e->SetHandler(HandlerRef(L, 4));
}

Event* MakeEvent(lua_State* L, int64_t type)
{
    switch (type) {
    case EVT_TIMER:
    case EVT_DELAY: {
        TimerEvent* t = type == EVT_TIMER ? new TimerEvent() : new DelayEvent();
        if (type == EVT_DELAY)
            t->SetOnce(true);
        t->period = ArgTicks(L, 5);
        return t;
    }
    case EVT_DISTANCE: {
        auto* d = new DistanceEvent(ArgFloat(L, 6));
        d->SetMask(ArgBits(L, 5));
        return d;
    }
    case EVT_COLLIDE: {
        auto* c = new CollideEvent();
        c->SetMask(ArgBits(L, 5));
        return c;
    }
    default:
        // The caller returns before taking a handler reference, so an unknown type leaves nothing
        // to release.
        return nullptr;
    }
}

const char* CheckEventName(lua_State* L, int index, const char* function)
{
    // lua_isstring also accepts numbers, so 7 names the event "7".
    const char* name = lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
    if (!name)
        ArgError(L, function, index, "expected an event name");
    return name;
}

// The transform of the game's camera, the eye billboards turn to (the
// camera's anchor is only what it orbits).
const XForm* CameraTransform()
{
    return game ? game->Hooks().EyeTransform() : nullptr;
}

template <class Billboard> int PushNewBillboard(lua_State* L)
{
    auto* b = new Billboard(CameraTransform(), ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
    b->SetRot(0.0f, 0.0f, 0.0f);
    // Drops any record left by an earlier transform at the same address before tracking this one.
    VexoLuaForget(b);
    VexoLuaTrack(b, VexoLuaKind::Transform, true);
    VexoLuaPushXForm(L, b);
    return 1;
}

} // namespace

// Event(o, name, type, handler, p5, p6)
int RegisterLuaEvent(lua_State* L)
{
    GAMELUA_PROFILE("RegisterLuaEvent");
    GameObject* o = GameLuaCheckObject(L, 1, "Event");
    const char* name = CheckEventName(L, 2, "Event");
    if (Event* existing = o->GetEvent(Str(name))) {
        UpdateEvent(L, existing);
        return 0;
    }
    Event* e = MakeEvent(L, ArgInt64(L, 3));
    if (!e)
        return 0;
    const int ref = HandlerRef(L, 4);
    if (!e->Init(Str(name), o, ref)) {
        e->SetHandler(-1);
        // Must come before CallError, which never returns.
        delete e;
        CallError(L, "Event", "a timer or delay event needs an object in a running world");
    }
    // Avoids listing the event twice if Init has already added it.
    if (std::find(o->events.begin(), o->events.end(), e) == o->events.end())
        o->AddEvent(e);
    return 0;
}

// DelEvent(o, name)
int UnregisterLuaEvent(lua_State* L)
{
    GAMELUA_PROFILE("UnregisterLuaEvent");
    GameObject* o = GameLuaCheckObject(L, 1, "DelEvent");
    // An unknown name is silently ignored.
    if (Event* e = o->GetEvent(Str(CheckEventName(L, 2, "DelEvent"))))
        o->DeleteEvent(e);
    return 0;
}

// SetEventOnce(o, name, flag)
int SetEventOnce(lua_State* L)
{
    GAMELUA_PROFILE("SetEventOnce");
    GameObject* o = GameLuaCheckObject(L, 1, "SetEventOnce");
    if (Event* e = o->GetEvent(Str(CheckEventName(L, 2, "SetEventOnce"))))
        e->SetOnce(ArgFlag(L, 3));
    return 0;
}

// BillboardXFormNew(ignored, x, y, z)
int BillboardXFormNew(lua_State* L)
{
    GAMELUA_PROFILE("BillboardXFormNew");
    return PushNewBillboard<BillboardXForm>(L);
}

// LineBillboardXFormNew(ignored, x, y, z)
int LineBillboardXFormNew(lua_State* L)
{
    GAMELUA_PROFILE("LineBillboardXFormNew");
    return PushNewBillboard<LineBillboardXForm>(L);
}

} // namespace gamelua
