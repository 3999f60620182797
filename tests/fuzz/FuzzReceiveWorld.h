// Shared by the receive fuzz targets: a headless game with a transport that
// has no sockets, a world with a few objects of the kinds received records
// touch, and the framing of arbitrary bytes into whole messages.
#pragma once

#include <Game/Match/Game.h>
#include <Game/Net/NetPeer.h>
#include <Game/Net/Network.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <Vexo/XForm.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzzreceive {

inline void SetUpOnce()
{
    static const bool ready = [] {
        TimeSystem::Create();
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        SetLuaState(L);
        // The game makes the transport (with no sockets until Init).
        game = new Game();
        if (!netSys)
            netSys = new Network();
        // The fixture lives for the whole process; it is given back at exit
        // so that the leak checker sees only what a run itself kept.
        std::atexit([] {
            delete game;
            game = nullptr;
            lua_State* state = GetLuaState();
            SetLuaState(nullptr);
            lua_close(state);
        });
        return true;
    }();
    (void)ready;
}

// A world of a rock, a light-less beacon and a ship of client 1, like the
// first objects of a level.
inline World* MakeWorld(int& ref, std::vector<GameObject*>& made)
{
    lua_State* L = GetLuaState();
    lua_newtable(L);
    ref = LuaRef(L, -1, false);
    lua_pop(L, 1);
    auto* world = new World(ref);
    game->world = world;
    const char* names[] = {"rock", "beacon", "ship"};
    for (int i = 0; i < 3; ++i) {
        auto* obj = new GameObject();
        obj->SetName(names[i]);
        obj->SetXForm(new HPRXForm());
        if (i == 2) {
            obj->SetFlag(OBJF_PLAYER);
            obj->iClient = 1;
        }
        world->QueueCreatedObject(obj);
        made.push_back(obj);
    }
    world->AddCreatedObjects();
    return world;
}

// The world frees what it received; the objects made with it go after it.
inline void FreeWorld(World* world, int ref, std::vector<GameObject*>& made)
{
    delete world;
    game->world = nullptr;
    for (GameObject* obj : made)
        delete obj;
    made.clear();
    LuaUnref(GetLuaState(), ref);
}

// Frames `data` into whole messages and hands each to `apply`.
template <class Apply> void ForEachMessage(const uint8_t* data, size_t size, Apply apply)
{
    NetFrameReader reader;
    unsigned char message[kNetMaxMessageSize];
    size_t at = 0;
    for (int guard = 0; guard < 1 << 20; ++guard) {
        at += reader.Feed(data + at, size - at);
        const int got = reader.Next(message);
        if (got == 0) {
            if (at >= size)
                break;
            continue;
        }
        if (!NetMessageIsWhole(message, static_cast<size_t>(got)))
            std::abort();
        apply(message);
    }
}

} // namespace fuzzreceive
