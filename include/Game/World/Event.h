#pragma once

#include <Game/GameApi.h>
#include <Game/Core/GameEnums.h>
#include <Utils/Point.h>
#include <Utils/Str.h>

#include <cstdint>
#include <vector>

class GameObject;
class World;

// A named link from a game object to a script handler: the game calls the
// handler when a timer runs out, when objects come near, or when the object
// collides.
//
// Each event is listed in the `events` of each of its subjects and deletes
// itself when its last subject is removed. A handler may delete its own event
// or its object: while an event fires it is only marked, and the deletion
// happens when the firing returns (Trigger answers false then).
class GAME_API Event {
public:
    Event();
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Stores the name and the handler reference and appends the subject.
    // False when the event cannot work (a timer without a world); the caller
    // then deletes it.
    virtual bool Init(const Str& eventName, GameObject* subject, int handlerRef);
    // Removes every occurrence of obj from `subjects`; with no subject left
    // the event deletes itself (deferred while it fires).
    virtual void RemoveSubject(GameObject* obj);
    // For each subject, from the last: subject.DeleteEvent(this); the last
    // removal deletes the event.
    virtual void RemoveAllSubjects();
    virtual EventType Type() const;
    // Fires when its condition holds; true when it fired. The base never does.
    virtual bool Check();
    virtual bool GetOnce() const;
    virtual void SetOnce(bool once);

    void AddSubject(GameObject* obj);

    // Calls the handler with the subject's instance, then (when given) other's
    // instance, then the script values at the stack indices a and b, each
    // only when not 0 (a and b are passed only together with other). Without
    // a subject: once per subject in list order. The second form passes a
    // new table of the instances of `others` (nil where an object has no
    // instance) in other's place. Answers false when the event was deleted
    // during the call (it must not be used any more).
    bool Trigger(GameObject* subject, GameObject* other, int a, int b);
    bool Trigger(GameObject* subject, const std::vector<GameObject*>& others, int a, int b);

    // Replaces the handler reference, releasing the old one.
    void SetHandler(int handlerRef);
    int GetHandler() const { return handler; }
    const Str& GetName() const { return name; }
    const std::vector<GameObject*>& GetSubjects() const { return subjects; }
    // True while the handler runs; a deletion asked for meanwhile is deferred.
    bool IsFiring() const { return firing > 0; }
    // Unique for the life of the process, so a loop that calls handlers can
    // tell a surviving event from a new one at the same address.
    uint64_t GetSerial() const { return serial; }

    Str name;
    int handler = -1;
    bool fireOnce = false;
    std::vector<GameObject*> subjects;

protected:
    // Deletes the event now, or when the firing returns.
    void DeleteSelf();

private:
    // Pushes the arguments after the subject's instance; returns their count.
    using PushArgs = int (*)(const void* context);
    bool Fire(GameObject* subject, PushArgs pushArgs, const void* context);
    void CallHandler(GameObject* subject, PushArgs pushArgs, const void* context);

    int firing = 0;
    bool deletePending = false;
    uint64_t serial;
};

// Repeats every `period` game ticks. Listed in the world's timer list, which
// is kept in ascending order of nextTime, from Init to its deletion.
class GAME_API TimerEvent : public Event {
public:
    TimerEvent();
    ~TimerEvent() override;

    // Also nextTime = gameTime + period and the entry into the timer list in
    // front of the first event not due earlier (so the newest comes first
    // among equal times). False without a world.
    bool Init(const Str& eventName, GameObject* subject, int handlerRef) override;
    EventType Type() const override;

    // nextTime = now + period, moved in the list behind every event due
    // earlier and in front of those due at the same time.
    void Rearm(uint32_t now);

    uint32_t nextTime = 0;
    uint32_t period = 0;
    // The timer step that fired the event last (it fires once per step).
    uint64_t firedInStep = 0;

private:
    World* listedIn = nullptr;
};

// Fires once when its period has run out.
class GAME_API DelayEvent : public TimerEvent {
public:
    DelayEvent();
    ~DelayEvent() override;

    bool Init(const Str& eventName, GameObject* subject, int handlerRef) override;
    EventType Type() const override;
};

// Fires every frame on which objects of `mask` are within `distance` of a
// subject, with a table of those objects.
class GAME_API DistanceEvent : public Event {
public:
    explicit DistanceEvent(float dist);

    EventType Type() const override;
    bool Check() override;
    virtual void SetMask(unsigned m);
    virtual void SetDistance(float d);

    unsigned mask = 0;
    float distance;
};

// Fires when its object's collision response hits something, with the other
// object, the contact point and the contact normal. The mask is stored for
// scripts; every hit fires the event.
class GAME_API CollideEvent : public Event {
public:
    CollideEvent();

    EventType Type() const override;
    virtual void SetMask(unsigned m);

    unsigned mask = 0;
};

// The timer step: fires, in list order, every timer and delay event that is
// due at gameTime. A fired delay (or any fire-once event) is deleted, a
// repeating timer re-armed from gameTime. Each event fires at most once per
// step, and events created during the step wait for the next one.
GAME_API void StepTimerEvents(World* world, uint32_t gameTime);
// The check step: for each object of the world in order, for each of its
// events from the last that is not a timer, delay or collide event: Check(),
// and a fired fire-once event is deleted.
GAME_API void StepCheckEvents(World* world);
// Collide events of obj after its collision response hit `other`: each, from
// the last, gets the object, other, the point and the normal as {x, y, z}
// tables; a fire-once event is then deleted.
GAME_API void FireCollideEvents(GameObject* obj, GameObject* other, const Point3Vexo& point,
                                const Point3Vexo& normal);
