#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Message.h>

#include <cstdint>

// Owning pointer for the one-of-a-kind systems: assigning a different object
// deletes the previous one, and the object is deleted when the library is
// unloaded.
template <class T> class s_ptr {
public:
    s_ptr() = default;
    explicit s_ptr(T* object) : ptr(object) {}
    ~s_ptr() { delete ptr; }
    s_ptr(const s_ptr&) = delete;
    s_ptr& operator=(const s_ptr&) = delete;

    s_ptr& operator=(T* object)
    {
        if (object != ptr) {
            T* old = ptr;
            ptr = object;
            delete old;
        }
        return *this;
    }
    // Gives up ownership without deleting.
    T* release()
    {
        T* object = ptr;
        ptr = nullptr;
        return object;
    }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    operator T*() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    T* ptr = nullptr;
};

// Millisecond time source, a message generator of class id "MGN":0 that posts
// nothing. Read `ticks` after Update(). This base form counts milliseconds of
// a monotonic clock since the library was loaded.
class UTILS_API TimeSystem : public MessageGenerator {
public:
    static s_ptr<TimeSystem> instance;

    // Makes a TimerHPC the instance; if it cannot start, logs and uses a plain
    // TimeSystem instead. The timer is not registered with the application.
    static void Create();

    // The clock as the program reads it, with or without an instance.
    // The instance's ticks per second; 1000 without one (or with a rate of 0).
    static uint32_t TicksPerSecond();
    // Updates the instance and returns its reading; 0 without one.
    static uint32_t Now();
    // The instance's reading at its last update, without updating; 0 without
    // one. Parts of a frame that share the frame's time read this.
    static uint32_t LastTicks();

    TimeSystem();
    ~TimeSystem() override;

    void CheckMessages(Application* app) override;
    // ticks = 0; true.
    virtual bool Start();
    // ticks = 0.
    virtual void Reset();
    virtual void Update();

    uint32_t ticks;
    uint32_t ticksPerSecond; // 1000: a tick is one millisecond
};

// High-resolution timer on clock_gettime(CLOCK_MONOTONIC): ticks are
// milliseconds since Start() or the last Reset().
class UTILS_API TimerHPC : public TimeSystem {
public:
    TimerHPC();

    bool Start() override;
    void Reset() override;
    void Update() override;

    int64_t countsPerTick; // counter units per millisecond, at least 1
    int64_t startCount;
};
