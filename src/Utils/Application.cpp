#include <Utils/Application.h>
#include <Utils/Log.h>
#include <Utils/WindowSystem.h>

#include <algorithm>

Application* Application::instance = nullptr;

Application::Application()
{
    instance = this;
}

Application::~Application()
{
    delete window;
    window = nullptr;
    if (instance == this)
        instance = nullptr;
}

// One pass: the idle handler (called directly, never queued), every
// generator, then the whole queue, including what handlers post meanwhile.
// The loop never sleeps, so the idle handler is the frame driver.
void Application::MainLoop()
{
    for (;;) {
        if (MsgHandler idle = GetMsgHandler(APPMSG_IDLE)) {
            const Message idleMsg(APPMSG_IDLE, 0, 0, nullptr);
            (this->*idle)(idleMsg);
        }
        // By index, re-reading the size: a generator may register or remove
        // generators while it runs.
        CheckGenerators();
        while (!msgQueue.empty()) {
            // The message is taken off the queue before its handler runs, so
            // a handler may post, or even clear the queue, safely.
            const Message msg = msgQueue.front();
            msgQueue.pop_front();
            if (MsgHandler handler = GetMsgHandler(msg.id))
                (this->*handler)(msg);
            if (msg.id == APPMSG_QUIT)
                return;
        }
    }
}

void Application::EntryPoint(int, char**) {}

void Application::CheckGenerators()
{
    for (size_t i = 0; i < generators.size(); ++i)
        generators[i]->CheckMessages(this);
}

bool Application::RegisterMsgGenerator(MessageGenerator* g)
{
    if (!g)
        return false;
    if (std::find(generators.begin(), generators.end(), g) != generators.end()) {
        const ClassID id = g->GetClassID();
        const char letters[4] = {static_cast<char>(id & 0xFF), static_cast<char>((id >> 8) & 0xFF),
                                 static_cast<char>((id >> 16) & 0xFF), '\0'};
        LogPrint("Message generator %3s:%d already registered\n", letters, static_cast<int>(id >> 24));
        return false;
    }
    generators.push_back(g);
    return true;
}

bool Application::UnregisterMsgGenerator(MessageGenerator* g)
{
    auto it = std::find(generators.begin(), generators.end(), g);
    if (it == generators.end())
        return false;
    generators.erase(it);
    return true;
}

bool Application::RegisterMsgHandler(uint32_t id, MsgHandler handler)
{
    if (!handler)
        return false;
    if (handlers.count(id)) {
        LogPrint("Message handler already registered\n");
        return false;
    }
    handlers[id] = handler;
    return true;
}

bool Application::UnregisterHandler(uint32_t id)
{
    return handlers.erase(id) != 0;
}

MsgHandler Application::GetMsgHandler(uint32_t id) const
{
    auto it = handlers.find(id);
    return it == handlers.end() ? nullptr : it->second;
}

void Application::SetState(const StateEntry* table, int count)
{
    handlers.clear();
    if (!table)
        return;
    for (int i = 0; i < count; ++i)
        RegisterMsgHandler(table[i].id, table[i].handler);
}

void Application::PostMsg(uint32_t id, void* sender, int32_t param1, int32_t param2)
{
    msgQueue.emplace_back(id, param1, param2, sender);
}

void Application::SetWindow(Window* w)
{
    if (w == window)
        return;
    Window* old = window;
    window = w;
    if (curWindow == old)
        curWindow = nullptr;
    delete old;
}
