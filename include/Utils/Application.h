#pragma once

#include <Utils/Message.h>
#include <Utils/Str.h>
#include <Utils/UtilsApi.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

class Window;

// A message handler is a member function of the application class. Derived
// applications convert their own member functions with MsgHandlerOf.
using MsgHandler = bool (Application::*)(const Message& msg);

template <class App> MsgHandler MsgHandlerOf(bool (App::*handler)(const Message&))
{
    return static_cast<MsgHandler>(handler);
}

// One row of a handler table for Application::SetState.
struct StateEntry {
    uint32_t id;
    MsgHandler handler;
};

// The application object: a message queue, one handler per message id, the
// polled message generators and the main window. Exactly one exists; its
// constructor makes it Application::instance.
class UTILS_API Application {
public:
    // The one application object (not owned); cleared when it is destroyed.
    static Application* instance;

    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    // The message loop. Each pass: the APPMSG_IDLE handler, when there is
    // one, is called directly (idle is never queued); every generator's
    // CheckMessages runs, in registration order; then the queue is drained
    // front first, including what handlers post meanwhile. Each message is
    // taken off the queue before its handler runs. After an APPMSG_QUIT has
    // been handed to its handler (if any) the loop returns, leaving later
    // messages queued. It never sleeps: the idle handler drives the frames.
    virtual void MainLoop();
    // Start-up with the command line; GenericApp gives the standard one.
    virtual void EntryPoint(int argc, char** argv);

    // Appends g to the generator list (not owned). False, logged, when g is
    // already in it; false for null.
    bool RegisterMsgGenerator(MessageGenerator* g);
    // Takes g out of the list; false when it was not in it. A generator that
    // goes away calls this so the loop never polls a deleted object.
    bool UnregisterMsgGenerator(MessageGenerator* g);
    int NumMsgGenerators() const { return static_cast<int>(generators.size()); }
    // Lets every generator check its messages once (the window system's
    // events reach the input system), leaving the queue for the main loop:
    // for a wait inside a handler that must keep the window alive.
    void CheckGenerators();

    // Stores the handler for id. False, logged, when id has one already (the
    // old one stays); false for a null handler.
    bool RegisterMsgHandler(uint32_t id, MsgHandler handler);
    // Removes the handler of id; false when there is none.
    bool UnregisterHandler(uint32_t id);
    // The handler of id, or null.
    MsgHandler GetMsgHandler(uint32_t id) const;
    // Replaces every handler by the count rows of table (count <= 0 or a null
    // table leaves no handler). A repeated id keeps its first handler.
    void SetState(const StateEntry* table, int count);

    // Appends a message at the back of the queue.
    void PostMsg(uint32_t id, void* sender, int32_t param1, int32_t param2);
    int NumQueuedMsgs() const { return static_cast<int>(msgQueue.size()); }
    // The queued messages, front first.
    const std::deque<Message>& GetMsgQueue() const { return msgQueue; }

    // The main window, owned: setting a different one deletes the previous.
    Window* GetWindow() const { return window; }
    void SetWindow(Window* w);
    // A second, borrowed window pointer for derived applications.
    Window* GetCurWindow() const { return curWindow; }
    void SetCurWindow(Window* w) { curWindow = w; }

    const Str& GetTitle() const { return title; }
    void SetTitle(const Str& t) { title = t; }
    // Opaque handle of the program module, as set by the host (null on Linux
    // unless the host sets one); windows report it through GetAppID.
    void* GetInstanceHandle() const { return instanceHandle; }
    void SetInstanceHandle(void* handle) { instanceHandle = handle; }

protected:
    void* instanceHandle = nullptr;
    Str title;
    Window* curWindow = nullptr;
    std::deque<Message> msgQueue;
    std::map<uint32_t, MsgHandler> handlers;
    std::vector<MessageGenerator*> generators;
    Window* window = nullptr;
};
