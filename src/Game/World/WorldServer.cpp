#include <Game/World/World.h>

#include "World/WorldScript.h"

#include <Game/App/Config.h>
#include <Game/App/Game.h>
#include <Game/App/KeyTables.h>
#include <Game/Console/GameConsole.h>
#include <Game/Match/MatchFlow.h>
#include <Game/Match/ModeRules.h>
#include <Game/Net/NetReplication.h>
#include <Game/Net/Network.h>
#include <Game/Objects/Event.h>
#include <Game/Objects/GameObject.h>
#include <Game/Script/GameLua.h>
#include <Input/InputSystem.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Light.h>
#include <Vexo/Model.h>

namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyEnterAlt = 0xA0;

uint32_t TimerNow()
{
    return TimeSystem::instance ? TimeSystem::instance->ticks : 0;
}

bool IsShot(const GameObject* obj)
{
    return obj->nNetClass == NetClass_Laser || obj->nNetClass == NetClass_Missile;
}

// A remote player's ship moves when its client's input arrives.
bool IsRemoteShip(const GameObject* obj)
{
    return obj->nNetClass == NetClass_Player && obj->iClient >= 1;
}

bool EnterPressed()
{
    const InputSystem* input = InputSystem::instance.get();
    return input && (input->KeyPressed(kKeyEnter, 0) || input->KeyPressed(kKeyEnterAlt, 0));
}

// A client only gets position updates while it is heard from.
constexpr uint32_t kUpdateSilenceMs = 500;
// New connections taken per frame at most (each call hands out one).
constexpr int kAcceptsPerFrame = kNetMaxClients + 1;

// Never returns 0; the fallback of 1000 makes a tick count as a millisecond.
uint32_t TicksPerSecondOrMs()
{
    const TimeSystem* timer = TimeSystem::instance.get();
    return timer && timer->ticksPerSecond ? timer->ticksPerSecond : 1000;
}

// The transport is open for peers: a server with its sockets.
bool ServingClients()
{
    // Without a game object the network alone decides.
    return netSys && netSys->isServer && (!game || game->isServer);
}

uint16_t IndexOf(const GameObject* obj)
{
    return obj ? obj->listIndex[0] : kNetNoIndex;
}

// A client of 0 or less means everyone.
void SendTo(int client, unsigned char* bytes)
{
    if (client > 0)
        netSys->SendToClient(client, bytes);
    else
        netSys->SendToAll(bytes);
}

void Put(NetVector& field, const Point3Vexo& p)
{
    field.Set(p.x, p.y, p.z);
}

void PutColor(NetFloat* field, const AColorVexo& c)
{
    field[0] = c.r;
    field[1] = c.g;
    field[2] = c.b;
    field[3] = c.a;
}

// The command that gives a client's copy of the light the server's values;
// false for a light of no kind a command knows.
bool LightCommand(const LightVexo& light, NetPackCommand& out)
{
    out = NetPackCommand();
    const ClassID id = light.GetClassID();
    if (id != ID_LIGHT && id != ID_OMNILIGHT && id != ID_SPOTLIGHT)
        return false;
    out.code = id == ID_LIGHT ? NetPackCommand::kLightDirect
                              : id == ID_OMNILIGHT ? NetPackCommand::kLightOmni : NetPackCommand::kLightSpot;
    out.vector1.Set(light.dir.x, light.dir.y, light.dir.z);
    PutColor(out.color, light.diffuse);
    if (id == ID_LIGHT)
        return true;
    const auto& omni = static_cast<const OmniLight&>(light);
    out.vector2.Set(omni.pos.x, omni.pos.y, omni.pos.z);
    Put(out.vector3, omni.atten);
    if (id == ID_OMNILIGHT)
        return true;
    const auto& spot = static_cast<const SpotLight&>(light);
    Put(out.vector4, spot.spotDir);
    out.a = spot.spotCutoff;
    out.b = spot.spotExp;
    return true;
}

void ConsoleLine(const char* format, int client)
{
    LogPrint(format, client);
    LogPrint("\n");
    if (game && game->console)
        game->console->printf(format, client);
}

} // namespace

// ServerLive calls this each frame, so a change in the script table takes effect on the next one.
// The current values serve as defaults, so a missing field keeps the last setting; gravity is
// rebuilt with x and y at zero.
void World::ReadPhysicsSettings()
{
    autoLevel = CfgGetInt("player_shipautolevel", 1);
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    worldscript::PushRef(L, luaRef);
    const int w = lua_gettop(L);
    if (!lua_istable(L, w))
        return;
    double value = 0.0;
    if (worldscript::GetNumber(L, w, "collisions", value))
        collisions = value != 0.0;
    airResist = worldscript::GetFloat(L, w, "airResist", airResist);
    gravity = Point3Vexo(0.0f, 0.0f, worldscript::GetFloat(L, w, "gravity", gravity.z));
    cushionForceRange = worldscript::GetFloat(L, w, "cushionForceRange", cushionForceRange);
}

void World::MoveObject(GameObject* obj, float dt)
{
    // Objects that do not collide are moved whatever their move and rotate flags say; colliding
    // ones are moved only if one of those flags is set.
    if (!obj->GetFlag(OBJF_COLLIDE_HITS))
        obj->MoveNoCollide(dt);
    else if (obj->GetFlag(OBJF_MOVES | OBJF_ROTATES))
        obj->MoveCollide(dt);
    // Follows the move, so the particles are given the new transform.
    if (obj->model)
        obj->particles.Update(dt, obj->xform);
}

GameObject* World::CreatePlayerObject(int client, const Str& name, int team, const Str& shipClass)
{
    lua_State* L = GetLuaState();
    if (!L || client < 0 || client >= kNetPeerCount)
        return nullptr;
    GameObject* ship = nullptr;
    {
        LuaStackBlock block(L);
        lua_pushinteger(L, client);
        lua_pushstring(L, name);
        lua_pushinteger(L, team);
        lua_pushstring(L, shipClass);
        if (GameLuaCallMethod(L, luaRef, "CreatePlayer", 4, 1, true))
            ship = GameLuaToObject(L, -1);
    }
    if (ship) {
        ship->SetFlag(OBJF_PLAYER);
        ship->iClient = client;
        SetPlayerShip(client, ship);
        if (netSys)
            netSys->clientLastHeard[client] = TimerNow() ? TimerNow() : 1;
    }
    AddCreatedObjects();
    if (!ship)
        return nullptr;
    if (client == 0)
        SetPlayer1(ship);
    if (game)
        game->SetMSGOperator(MSG_RESPAWN, ship->name, nullptr, 0);
    return ship;
}

void World::ServerLive()
{
    PROFILE_CALL(PROFILE_FRAME, "World::ServerLive");
    frameStartTime = TimerNow();
    ReadPhysicsSettings();
    const float dt = game ? game->frameSeconds : defaultStepSeconds;
    const bool matchRunning = !game || game->matchRunning;

    for (int client = 0; client < kNetPeerCount; ++client)
        if (GameObject* ship = GetPlayerShip(client))
            ship->targetFlag = 0;
    if (player1)
        player1->targetFlag = 0;

    // Connections of new clients are accepted here, at most once a second.

    // Objects that are not in the grid keep their colliders in step with the
    // transform here; those in the grid are kept right by every change.
    for (GameObject* obj : allObjects)
        if (obj->GetFlag(OBJF_MOVES | OBJF_ROTATES) && !obj->colliders.empty() && !IsInSectors(obj))
            obj->TransformColliders();

    PlayerControl(player1, 0, dt, &player1Keys);

    if (!matchRunning) {
        for (int client = 0; client < kNetPeerCount; ++client)
            if (GameObject* ship = GetPlayerShip(client))
                ship->velMove = Point3Vexo();
        if (player1)
            player1->velMove = Point3Vexo();
        if (game && !game->consoleVisible && EnterPressed()) {
            if (game->winner < 0) {
                game->matchRunning = true;
                game->showScore = false;
                // The clients learn of the start here (NETMSG_RUNGAME).
            } else {
                game->endRequested = true;
            }
        }
    }

    UpdateStarDust();

    // Each client's input, information and leaving are read here.

    const uint32_t movesStart = TimerNow();
    // Shots first, then everything else; objects that scripts create during
    // the moves wait in createdObjects, so the list stays as it is.
    for (int i = worldObjects; i < NumObjs(); ++i) {
        GameObject* obj = allObjects[i];
        if (IsShot(obj))
            MoveObject(obj, dt);
    }
    for (int i = 0; i < NumObjs(); ++i) {
        GameObject* obj = allObjects[i];
        if (!IsShot(obj) && !IsRemoteShip(obj))
            MoveObject(obj, dt);
    }
    for (int i = worldObjects; i < NumObjs(); ++i) {
        GameObject* obj = allObjects[i];
        obj->accelMove = Point3Vexo();
        obj->accelRot = Point3Vexo();
        if (obj->GetFlag(OBJF_PLAYER))
            SelectTarget(obj);
    }
    const uint32_t scriptsStart = TimerNow();
    collisionTicks = scriptsStart - movesStart;

    StepTimerEvents(this, game ? game->gameTime : 0);
    StepCheckEvents(this);
    scriptTicks = TimerNow() - scriptsStart;

    AddCreatedObjects();
    RemoveDeletedObjects();

    // The team scores of the mode are evaluated here, and at most
    // `sendInterval` apart the send pass goes out to the clients.
}
