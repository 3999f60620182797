#pragma once

#include <Utils/Base.h>
#include <Utils/UtilsApi.h>

#include <cstdint>

class Application;

// Message ids used by the libraries. The window messages carry 3 in their
// upper 16 bits.
enum : uint32_t {
    APPMSG_QUIT = 1,
    APPMSG_IDLE = 2,                  // never queued: MainLoop builds it on every pass
    APPMSG_WINDOW_SIZE = 0x30002,     // param1 client width, param2 client height (both >= 1)
    APPMSG_WINDOW_MOVE = 0x30003,     // param1 x, param2 y
    APPMSG_WINDOW_ACTIVATE = 0x30004, // param1 1 activated, 0 deactivated
};

// One queued message.
class UTILS_API Message {
public:
    Message() = default;
    Message(uint32_t id, int32_t param1, int32_t param2, void* sender)
        : id(id), param1(param1), param2(param2), sender(sender)
    {
    }
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    virtual ~Message();

    uint32_t id = 0;
    int32_t param1 = 0;
    int32_t param2 = 0;
    void* sender = nullptr; // the object that posted it (window messages: the window system), or null
};

// Something the main loop polls once per pass; it may append messages to the
// application's queue. Class id "MGN":0.
class UTILS_API MessageGenerator : public Base {
public:
    MessageGenerator();
    ~MessageGenerator() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    // Called once per pass of Application::MainLoop. Does nothing here.
    virtual void CheckMessages(Application* app);
};
