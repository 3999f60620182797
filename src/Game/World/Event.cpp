/*
 * Runs script handlers for timers, nearness and collisions. An Event holds a reference to a Lua
 * function and a list of subjects, and firing calls the function once per subject. The world keeps
 * timers sorted by due time for StepTimerEvents, StepCheckEvents polls the other kinds except
 * collisions, and FireCollideEvents is called with a contact. Handlers may remove subjects or
 * events while they run, so deletion waits until firing ends and the loops check again before they
 * touch an event. Removing the last subject deletes the event.
 */
#include <Game/World/Event.h>

#include <Game/Match/Game.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>

#include <algorithm>
#include <utility>

namespace {

// Raised by the Event constructor and not reset, so two events differ in serial even when the
// second reuses the freed address of the first.
uint64_t lastEventSerial = 0;
uint64_t timerStepCount = 0;

World* CurrentWorld()
{
    return game ? game->world : nullptr;
}

// Compares addresses without reading through obj, so it can be asked about an object that may be
// gone.
bool Lists(const std::vector<GameObject*>& list, const GameObject* obj)
{
    return std::find(list.begin(), list.end(), obj) != list.end();
}

// An event of an object together with the serial it had when it was seen,
// so that a loop calling handlers can tell whether it still exists.
struct EventSnapshot {
    Event* event;
    uint64_t serial;
};

// e.event is compared but not followed; the serial is read through the object's own list entry.
// The object itself must still exist.
bool StillListed(const GameObject* obj, const EventSnapshot& e)
{
    for (Event* listed : obj->events)
        if (listed == e.event && listed->GetSerial() == e.serial)
            return true;
    return false;
}

// The object's events, last first, that the predicate selects.
template <class Pred> std::vector<EventSnapshot> SnapshotEvents(const GameObject* obj, Pred select)
{
    std::vector<EventSnapshot> list;
    for (auto it = obj->events.rbegin(); it != obj->events.rend(); ++it)
        if (select(*it))
            list.push_back({*it, (*it)->GetSerial()});
    return list;
}

// The list must already be sorted by nextTime. With times 10, 20, 20, 30 a new 20 goes to index 1,
// ahead of both equal ones.
void InsertTimer(std::vector<TimerEvent*>& list, TimerEvent* e)
{
    // In front of the first event that is not due earlier: the newest comes
    // first among equal times.
    auto at = std::lower_bound(list.begin(), list.end(), e->nextTime,
                               [](const TimerEvent* t, uint32_t time) { return t->nextTime < time; });
    list.insert(at, e);
}

// Searches the whole list rather than by time, so it also finds a timer whose nextTime was changed
// before the call, as Rearm does.
void RemoveTimer(std::vector<TimerEvent*>& list, const TimerEvent* e)
{
    list.erase(std::remove(list.begin(), list.end(), e), list.end());
}

void PushVector(lua_State* L, const Point3Vexo& v)
{
    lua_createtable(L, 3, 0);
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(L, v[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

} // namespace

// ---------------------------------------------------------------- Event

Event::Event() : serial(++lastEventSerial) {}

Event::~Event()
{
    SetHandler(-1);
}

bool Event::Init(const Str& eventName, GameObject* subject, int handlerRef)
{
    name = eventName;
    if (subject)
        subjects.push_back(subject);
    handler = handlerRef;
    return true;
}

// Drops each entry of obj, duplicates included. The event may be deleted here, so a caller must
// not use it afterwards unless it is firing.
void Event::RemoveSubject(GameObject* obj)
{
    subjects.erase(std::remove(subjects.begin(), subjects.end(), obj), subjects.end());
    if (subjects.empty())
        DeleteSelf();
}

// Each subject is unlinked through its own DeleteEvent, which drops the event from the object's
// list and then calls RemoveSubject here, so both sides stay in step.
void Event::RemoveAllSubjects()
{
    if (subjects.empty()) {
        DeleteSelf();
        return;
    }
    while (!subjects.empty()) {
        GameObject* s = subjects.back();
        // Worked out before the removal, because members cannot be read once the event is deleted.
        // Duplicates of one object go together, hence the test that all entries equal s.
        const bool last =
            std::all_of(subjects.begin(), subjects.end(), [s](GameObject* o) { return o == s; });
        const int id = s->GetEventID(this);
        if (id >= 0)
            s->DeleteEvent(id);
        else
            RemoveSubject(s);
        // The last removal may have deleted this event.
        if (last)
            return;
    }
}

EventType Event::Type() const
{
    return EVT_GENERIC;
}

bool Event::Check()
{
    return false;
}

bool Event::GetOnce() const
{
    return fireOnce;
}

void Event::SetOnce(bool once)
{
    fireOnce = once;
}

void Event::AddSubject(GameObject* obj)
{
    subjects.push_back(obj);
}

void Event::SetHandler(int handlerRef)
{
    if (handler >= 0)
        if (lua_State* L = GetLuaState())
            LuaUnref(L, handler);
    handler = handlerRef;
}

// While a handler of this event runs, the deletion is only noted; the outermost Fire carries it
// out.
void Event::DeleteSelf()
{
    if (firing > 0)
        deletePending = true;
    else
        delete this;
}

// The handler gets the subject's Lua object first, then what pushArgs pushed. pushArgs must return
// exactly the number of values it pushed.
void Event::CallHandler(GameObject* subject, PushArgs pushArgs, const void* context)
{
    lua_State* L = GetLuaState();
    if (!L || handler < 0)
        return;
    LuaStackBlock block(L);
    LuaGetRef(L, handler);
    subject->GetObjLua();
    const int extra = pushArgs ? pushArgs(context) : 0;
    LuaCall(L, 1 + extra, 0);
}

// Returns false when the event was deleted, after which the caller must not touch it. firing is a
// counter because a handler can trigger the same event again; with a depth of two, only the outer
// call deletes.
bool Event::Fire(GameObject* subject, PushArgs pushArgs, const void* context)
{
    ++firing;
    if (subject) {
        CallHandler(subject, pushArgs, context);
    } else {
        // A handler may remove subjects (or the event): call only those that
        // are still subjects, and stop once the event is to be deleted.
        const std::vector<GameObject*> list = subjects;
        for (GameObject* s : list) {
            if (deletePending)
                break;
            if (Lists(subjects, s))
                CallHandler(s, pushArgs, context);
        }
    }
    --firing;
    if (firing == 0 && deletePending) {
        delete this;
        return false;
    }
    return true;
}

namespace {

// others is taken before other. a and b are absolute Lua stack indices, with 0 for an argument not
// given.
struct OtherArgs {
    GameObject* other;
    const std::vector<GameObject*>* others;
    int a;
    int b;
};

// With another object and both extras this returns 3, so the handler receives four arguments
// counting the subject. With neither other nor others it returns 0 and the extras are not passed.
int PushOtherArgs(const void* context)
{
    const auto* args = static_cast<const OtherArgs*>(context);
    lua_State* L = GetLuaState();
    if (args->others) {
        lua_createtable(L, static_cast<int>(args->others->size()), 0);
        lua_Integer key = 1;
        for (GameObject* o : *args->others) {
            o->GetObjLua();
            lua_rawseti(L, -2, key++);
        }
    } else if (args->other) {
        args->other->GetObjLua();
    } else {
        return 0;
    }
    int count = 1;
    if (args->a) {
        lua_pushvalue(L, args->a);
        ++count;
    }
    if (args->b) {
        lua_pushvalue(L, args->b);
        ++count;
    }
    return count;
}

} // namespace

// A null subject means all subjects. An index of -1 on a stack five deep is stored as 5 and still
// names the same value after more pushes.
bool Event::Trigger(GameObject* subject, GameObject* other, int a, int b)
{
    lua_State* L = GetLuaState();
    // Stack indices may be relative; the handler call pushes above them.
    const OtherArgs args{other, nullptr, a && L ? lua_absindex(L, a) : 0, b && L ? lua_absindex(L, b) : 0};
    return Fire(subject, &PushOtherArgs, &args);
}

bool Event::Trigger(GameObject* subject, const std::vector<GameObject*>& others, int a, int b)
{
    lua_State* L = GetLuaState();
    const OtherArgs args{nullptr, &others, a && L ? lua_absindex(L, a) : 0, b && L ? lua_absindex(L, b) : 0};
    return Fire(subject, &PushOtherArgs, &args);
}

// ---------------------------------------------------------------- TimerEvent

TimerEvent::TimerEvent() = default;

TimerEvent::~TimerEvent()
{
    // Only the world the event was entered in lists it; a world that is gone
    // (or replaced) is not touched.
    if (listedIn && listedIn == CurrentWorld())
        RemoveTimer(listedIn->timerEvents, this);
}

// period must be set before this call: at game time 1000 with period 250 the timer is due at 1250.
// Without a world it returns false, though name, subject and handler are already stored.
bool TimerEvent::Init(const Str& eventName, GameObject* subject, int handlerRef)
{
    Event::Init(eventName, subject, handlerRef);
    World* world = CurrentWorld();
    if (!world)
        return false;
    nextTime = game->gameTime + period;
    InsertTimer(world->timerEvents, this);
    listedIn = world;
    return true;
}

EventType TimerEvent::Type() const
{
    return EVT_TIMER;
}

// Counts from now, not from the missed due time. A timer due at 1250 but run at 1260 with period
// 250 is next due at 1510, so late steps shift it and do not pile up.
void TimerEvent::Rearm(uint32_t now)
{
    nextTime = now + period;
    if (!listedIn)
        return;
    RemoveTimer(listedIn->timerEvents, this);
    InsertTimer(listedIn->timerEvents, this);
}

// ---------------------------------------------------------------- DelayEvent

DelayEvent::DelayEvent()
{
    fireOnce = true;
}

DelayEvent::~DelayEvent() = default;

bool DelayEvent::Init(const Str& eventName, GameObject* subject, int handlerRef)
{
    return TimerEvent::Init(eventName, subject, handlerRef);
}

EventType DelayEvent::Type() const
{
    return EVT_DELAY;
}

// ---------------------------------------------------------------- DistanceEvent

DistanceEvent::DistanceEvent(float dist) : distance(dist) {}

EventType DistanceEvent::Type() const
{
    return EVT_DISTANCE;
}

// Works on a copy of the subjects, last first, since handlers may change the list. Returns true
// when at least one subject had objects in range.
bool DistanceEvent::Check()
{
    bool fired = false;
    const std::vector<GameObject*> list = subjects;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        GameObject* subject = *it;
        if (!Lists(subjects, subject))
            continue;
        std::vector<GameObject*> nearObjects;
        subject->GetNearObjects(distance, nearObjects, mask);
        if (nearObjects.empty())
            continue;
        fired = true;
        // The members are gone at this point, so the loop must end without another look at
        // subjects. StepCheckEvents tests the listing before it uses the event again.
        if (!Trigger(subject, nearObjects, 0, 0))
            return true; // deleted by its handler
    }
    return fired;
}

void DistanceEvent::SetMask(unsigned m)
{
    mask = m;
}

void DistanceEvent::SetDistance(float d)
{
    distance = d;
}

// ---------------------------------------------------------------- CollideEvent

CollideEvent::CollideEvent() = default;

EventType CollideEvent::Type() const
{
    return EVT_COLLIDE;
}

void CollideEvent::SetMask(unsigned m)
{
    mask = m;
}

// ---------------------------------------------------------------- world steps

void StepTimerEvents(World* world, uint32_t gameTime)
{
    if (!world)
        return;
    const uint64_t step = ++timerStepCount;
    // Events made by handlers during this step wait for the next one, so a
    // handler that keeps making due timers cannot hold the step.
    const uint64_t newestAtStart = lastEventSerial;
    // The search starts from the front after each handler, since a handler may add or remove
    // timers and leave an iterator invalid.
    for (;;) {
        TimerEvent* due = nullptr;
        for (TimerEvent* t : world->timerEvents) {
            // The list is sorted, so the first timer that is not yet due ends the search.
            if (t->nextTime > gameTime)
                break;
            // The step stamp keeps a timer with period 0, due again at once after Rearm, from
            // firing twice in one step.
            if (t->firedInStep != step && t->GetSerial() <= newestAtStart) {
                due = t;
                break;
            }
        }
        if (!due)
            return;
        // Stamped before the call, because the handler may delete the timer.
        due->firedInStep = step;
        if (!due->Trigger(nullptr, nullptr, 0, 0))
            continue; // its handler deleted it
        if (due->GetOnce())
            due->RemoveAllSubjects();
        else
            due->Rearm(gameTime);
    }
}

void StepCheckEvents(World* world)
{
    if (!world)
        return;
    // The object count is read anew in each round, as handlers may change the list.
    for (int i = 0; i < world->NumObjs(); ++i) {
        GameObject* obj = world->GetObj(i);
        const auto list = SnapshotEvents(obj, [](const Event* e) {
            const EventType t = e->Type();
            return t != EVT_TIMER && t != EVT_DELAY && t != EVT_COLLIDE;
        });
        for (const EventSnapshot& e : list) {
            if (!StillListed(obj, e))
                continue;
            const bool fired = e.event->Check();
            // The order of the tests matters: GetOnce may be read only after StillListed has shown
            // that the event still exists.
            if (fired && StillListed(obj, e) && e.event->GetOnce())
                obj->DeleteEvent(e.event);
        }
    }
}

void FireCollideEvents(GameObject* obj, GameObject* other, const Point3Vexo& point, const Point3Vexo& normal)
{
    const auto list = SnapshotEvents(obj, [](const Event* e) { return e->Type() == EVT_COLLIDE; });
    lua_State* L = GetLuaState();
    for (const EventSnapshot& e : list) {
        if (!StillListed(obj, e))
            continue;
        bool alive = true;
        {
            LuaStackBlock block(L);
            int pointIndex = 0;
            int normalIndex = 0;
            if (L) {
                PushVector(L, point);
                pointIndex = lua_gettop(L);
                PushVector(L, normal);
                normalIndex = lua_gettop(L);
            }
            // The handler receives obj, other, the point and the normal, the last two as tables
            // with keys 1 to 3.
            alive = e.event->Trigger(obj, other, pointIndex, normalIndex);
        }
        if (alive && StillListed(obj, e) && e.event->GetOnce())
            obj->DeleteEvent(e.event);
    }
}
