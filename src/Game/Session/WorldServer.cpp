/*
 * Runs the authoritative side of a match, one frame per ServerLive call, and turns the result into
 * network records. A frame seats new connections, steers the local ship, applies client messages,
 * moves objects, runs script events, settles the object list and scores, and finally sends if the
 * interval has passed. Objects are named in records by their place in allObjects, so a client must
 * receive creations before anything else about them. Admission guards that order: a connection
 * counts only after its user information is accepted, and admittedConnection ties that acceptance
 * to one connection of the slot.
 */
#include <Game/World/World.h>

#include "World/WorldScript.h"

#include <Game/Core/Config.h>
#include <Game/Match/Game.h>
#include <Game/Core/ShipCommand.h>
#include <Game/Match/GameHooks.h>
#include <Game/Core/KeyTables.h>
#include <Game/Session/MatchFlow.h>
#include <Game/Session/ModeRules.h>
#include <Game/Session/Bots.h>
#include "Session/ShipInput.h"
#include <Game/Net/NetReplication.h>
#include <Game/Session/ReplicationFill.h>
#include <Game/Net/Network.h>
#include <Game/World/Event.h>
#include <Game/World/GameObject.h>
#include <Game/Script/GameLua.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Light.h>
#include <Vexo/Model.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// ServerLive moves these in a pass of their own and skips them in the general pass, so a shot is
// not moved twice in a frame.
bool IsShot(const GameObject* obj)
{
    return obj->nNetClass == NetClass_Laser || obj->nNetClass == NetClass_Missile;
}

// A remote player's ship moves when its client's input arrives.
bool IsRemoteShip(const GameObject* obj)
{
    // Client 0 is the player at the server itself, whose ship still moves in ServerLive's general
    // pass. Ships of clients 1 and up are skipped there and move in ApplyShipInput.
    return obj->nNetClass == NetClass_Player && obj->iClient >= 1;
}

// A client only gets position updates while it is heard from.
constexpr uint32_t kUpdateSilenceMs = 500;
// New connections taken per frame at most (each call hands out one).
constexpr int kAcceptsPerFrame = kNetMaxClients + 1;

// The transport is open for peers: a server with its sockets.
bool ServingClients()
{
    // Without a game object the network role alone decides; with one, both must say server.
    return netSys && netSys->isServer && (!game || game->isServer);
}

// The object's place in allObjects, by which records name it. Null gives kNetNoIndex, which the
// receiver takes as no parent in a creation record.
uint16_t IndexOf(const GameObject* obj)
{
    return obj ? obj->listIndex[0] : kNetNoIndex;
}

// Records about objects go to one client, or (client 0) to every admitted
// one: a connection that has not introduced itself has not yet been sent the
// objects' creations, so an update or a deletion would name an index it
// does not have.
void SendTo(const World& world, int client, unsigned char* bytes)
{
    // Callers must have checked netSys. A single client is addressed without the admission test,
    // so the caller answers for what that client already knows.
    if (client > 0) {
        netSys->SendToClient(client, bytes);
        return;
    }
    for (int c = 1; c <= kNetMaxClients; ++c)
        if (world.IsAdmitted(c))
            netSys->SendToClient(c, bytes);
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
    // The record starts fresh, so fields that a simpler light lacks keep their defaults. The class
    // is compared exactly, as the client does before it applies the command; a light of a derived
    // class yields false. The index is left for SendObjectState to fill in.
    out = NetPackCommand();
    const ClassID id = light.GetClassID();
    if (id != ID_LIGHT && id != ID_OMNILIGHT && id != ID_SPOTLIGHT)
        return false;
    out.code = id == ID_LIGHT       ? NetPackCommand::kLightDirect
               : id == ID_OMNILIGHT ? NetPackCommand::kLightOmni
                                    : NetPackCommand::kLightSpot;
    out.vector1.Set(light.dir.x, light.dir.y, light.dir.z);
    // One colour travels for the light: the client sets both its diffuse and its specular colour
    // from it.
    PutColor(out.color, light.diffuse);
    if (id == ID_LIGHT)
        return true;
    // A spot light passes through here too, so it sends position and attenuation before its own
    // cone values.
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

// A line on the console, which logs what it shows; in the log alone when
// there is no console (the dedicated server).
void ConsoleLine(const char* format, int client)
{
    char line[128];
    std::snprintf(line, sizeof(line), format, client);
    if (game)
        game->ReportLine(line);
    else
        LogPrint("%s\n", line);
}

} // namespace

// Read anew each frame, so a script can change the world's physics while it runs. Values come from
// the world's Lua table, with the present setting handed in as the fallback; without a Lua state
// or table only the automatic levelling is refreshed.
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
    // The table holds this switch as a number: 0 turns collisions off, any other value turns them
    // on, and without a number the present setting stays.
    double value = 0.0;
    if (worldscript::GetNumber(L, w, "collisions", value))
        collisions = value != 0.0;
    airResist = worldscript::GetFloat(L, w, "airResist", airResist);
    gravity = Point3Vexo(0.0f, 0.0f, worldscript::GetFloat(L, w, "gravity", gravity.z));
    cushionForceRange = worldscript::GetFloat(L, w, "cushionForceRange", cushionForceRange);
}

// Objects that do not hit others take the plain move. Those that do are moved only if they move or
// rotate, which spares still objects the collision work. Particles advance either way, but only on
// an object with a model.
void World::MoveObject(GameObject* obj, float dt)
{
    if (!obj->GetFlag(OBJF_COLLIDE_HITS))
        obj->MoveNoCollide(dt);
    else if (obj->GetFlag(OBJF_MOVES | OBJF_ROTATES))
        obj->MoveCollide(dt);
    if (obj->model)
        obj->particles.Update(dt, obj->xform);
}

// The world's script method CreatePlayer builds the ship; the code here ties it to the client's
// slot. Returns null without a Lua state, for a client outside the slots, or when the script hands
// back no object.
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
    // Flag and client number are set before the waiting objects are added below, so the ship is
    // already marked as this client's when it enters the world.
    if (ship) {
        ship->SetFlag(OBJF_PLAYER);
        ship->iClient = client;
        SetPlayerShip(client, ship);
        // A bot's slot stays free for the transport: a person may take it.
        if (netSys && !IsBotSlot(client))
            netSys->clientLastHeard[client] = netSys->Now();
    }
    // Done even when no ship came back, because the script may have created other objects on the
    // way.
    AddCreatedObjects();
    if (!ship)
        return nullptr;
    if (client == 0)
        SetPlayer1(ship);
    if (game)
        game->SetMSGOperator(MSG_RESPAWN, ship->name, nullptr, 0);
    return ship;
}

// ---------------------------------------------------------------- sending

void World::SendCreateObject(GameObject* o, int client)
{
    if (!o || !netSys)
        return;
    // A sound start still waiting travels inside the creation record as its playing mark. Clearing
    // the code keeps SendObjectState from sending it again as a sound record.
    const bool soundPlaying = o->soundId >= 0 && o->pendingSound.code.Get() == NetPackSound::kSoundStart;
    if (soundPlaying)
        o->pendingSound.code = 0;
    NetPackCreate record;
    NetFillCreate(*o, IndexOf(o), o->parent ? IndexOf(o->parent) : kNetNoIndex, soundPlaying, record);
    SendTo(*this, client, NetRecordBytes(record));
    // The creation record gives the client only the light's class. Its values are queued as a
    // command and leave with the object's next SendObjectState, after the creation.
    NetPackCommand light;
    if (o->light && LightCommand(*o->light, light))
        o->commandQueue.push_back(light);
}

void World::SendShortCreateObject(GameObject* o, int client)
{
    if (!o || !netSys)
        return;
    NetPackCreateShort record;
    NetFillCreateShort(*o, IndexOf(o), record);
    SendTo(*this, client, NetRecordBytes(record));
}

// Client 0 means every admitted client, and a range with last not above first means the whole
// list: -1, -1 becomes 0 to NumObjs(). Other ranges are clipped to the list.
void World::SendUpdateObjects(int client, int first, int last)
{
    if (!netSys)
        return;
    if (last <= first) {
        first = 0;
        last = NumObjs();
    }
    first = std::max(first, 0);
    last = std::min(last, NumObjs());
    bool receives[kNetPeerCount] = {};
    bool anyone = false;
    const uint32_t now = netSys->Now();
    for (int c = 1; c <= kNetMaxClients; ++c) {
        const uint32_t heard = netSys->clientLastHeard[c];
        const bool wanted = client > 0 ? c == client : IsAdmitted(c);
        // A last-heard time of 0 marks a slot with nobody on it. At 1000 ticks per second the
        // limit is 500 ticks: a client heard 500 ticks ago still gets the update, one heard 501
        // ticks ago does not.
        receives[c] =
            wanted && heard != 0 &&
            Game::TicksBetween(heard, now) <= kUpdateSilenceMs * TimeSystem::TicksPerSecond() / 1000;
        anyone = anyone || receives[c];
    }
    if (!anyone)
        return;
    for (int i = first; i < last; ++i) {
        NetPackUpdate record;
        NetFillUpdate(*allObjects[i], static_cast<uint16_t>(i), record);
        for (int c = 1; c <= kNetMaxClients; ++c)
            if (receives[c])
                netSys->SendToClient(c, NetRecordBytes(record));
    }
}

// Sends only objects marked with OBJF_NET_UPDATE and takes the mark away, so one change goes out
// once and unchanged objects cost no traffic.
void World::SendModifyObject(int index)
{
    GameObject* o = allObjects.At(index);
    if (!o || !netSys || !o->GetFlag(OBJF_NET_UPDATE))
        return;
    // Clearing the flag through the field: SetFlags would re-enter the
    // sectors for a change that moves nothing.
    o->flags = static_cast<uint8_t>(o->flags & ~OBJF_NET_UPDATE);
    NetPackModify record;
    NetFillModify(*o, static_cast<uint16_t>(index), record);
    SendTo(*this, 0, NetRecordBytes(record));
}

// Call this while the object still has its place in the list, since the index is all the client
// gets to find its copy.
void World::SendDeleteObject(const GameObject* o)
{
    if (!o || !netSys)
        return;
    if (IndexOf(o) == kNetNoIndex) {
        const char* model = o->model ? o->model->GetFileName().data() : "";
        LogPrint("bad delete packet, name: %s, model: %s, netclass: %d, type: %d\n", o->name, model,
                 o->nNetClass, static_cast<int>(o->nType));
    }
    NetPackDestroy record;
    record.index = IndexOf(o);
    SendTo(*this, 0, NetRecordBytes(record));
    // The slot is emptied only if it still holds this very ship. Deleting an old ship therefore
    // leaves a newer one of the same client in place.
    if (o->GetFlag(OBJF_PLAYER) && o->iClient >= 0 && o->iClient < kNetPeerCount &&
        GetPlayerShip(o->iClient) == o)
        SetPlayerShip(o->iClient, nullptr);
}

void World::SendObjectState(int index)
{
    GameObject* o = allObjects.At(index);
    if (!o || !netSys)
        return;
    // Ships send their position on each pass, while other objects send a record only when marked
    // as changed.
    if (o->GetFlag(OBJF_PLAYER))
        SendUpdateObjects(0, index, index + 1);
    else
        SendModifyObject(index);
    for (NetPackCommand& command : o->commandQueue) {
        // Commands are queued without a valid index; it is stamped at sending, when the object's
        // current place is known.
        command.index = static_cast<uint16_t>(index);
        SendTo(*this, 0, NetRecordBytes(command));
    }
    o->commandQueue.clear();
    if (o->pendingSound.code.Get() != 0) {
        NetPackSound sound = o->pendingSound;
        sound.id = NETMSG_SOUND;
        sound.index = static_cast<uint16_t>(index);
        SendTo(*this, 0, NetRecordBytes(sound));
        o->pendingSound.code = 0;
    }
}

void World::AnnounceCreatedObject(GameObject* o)
{
    if (!ServingClients() || !o)
        return;
    // Network classes from NetClass_Laser up go in the short record, from which the client fills
    // in the rest by class and subtype. The full creation sets no position on the client, so an
    // update has to follow it at once.
    if (o->nNetClass >= NetClass_Laser) {
        SendShortCreateObject(o, 0);
    } else {
        SendCreateObject(o, 0);
        SendUpdateObjects(0, IndexOf(o), IndexOf(o) + 1);
    }
}

void World::SendPass()
{
    if (netSys)
        netSys->BeginSendBatch();
    SendObjectStates();
    if (netSys)
        netSys->EndSendBatch();
}

// netSys must exist once a game has score or slot changes to report; ServerLive ensures this by
// testing ServingClients before it calls SendPass.
void World::SendObjectStates()
{
    for (int i = 0; i < NumObjs(); ++i)
        SendObjectState(i);
    if (!game)
        return;
    for (int c = 0; c < kNetPeerCount; ++c) {
        if (!game->scoreChanged[c])
            continue;
        // Taking the mark away sends each change once. Team scores and the winner ride in every
        // score record, so marking any one client is enough to send them out.
        game->scoreChanged[c] = false;
        NetPackScore score;
        score.client = static_cast<uint16_t>(c);
        score.kills = static_cast<int16_t>(game->kills[c]);
        score.deaths = static_cast<int16_t>(game->deaths[c]);
        for (int t = 0; t < kTeams; ++t)
            score.teamScore[t] = static_cast<int16_t>(game->teamScore[t]);
        score.winner = static_cast<int16_t>(game->winner);
        netSys->SendToAll(NetRecordBytes(score));
    }
    for (int c = 0; c < kNetPeerCount; ++c) {
        if (!game->slotsChanged[c])
            continue;
        game->slotsChanged[c] = false;
        NetPackSlots slots = SlotsRecord(*game, c);
        netSys->SendToAll(NetRecordBytes(slots));
    }
}

// ---------------------------------------------------------------- clients

bool World::IsAdmitted(int client) const
{
    // The slot must be in use and its connection stamp must equal the one stored at admission. If
    // a client was admitted with stamp 5000 and the slot is then taken by a connection stamped
    // 9000, the old admission no longer matches. The test against 0 keeps two empty stamps from
    // counting as a match.
    return netSys && client >= 1 && client <= kNetMaxClients && netSys->clientLastHeard[client] != 0 &&
           admittedConnection[client] != 0 && admittedConnection[client] == netSys->clientConnectedAt[client];
}

void World::AcceptNewClients()
{
    if (!ServingClients())
        return;
    const int levelCount = worldObjects;
    const int maxScore = game ? game->maxScore : 1;
    const int mode = game ? game->gameType : netSys->gameType;
    for (int i = 0; i < kAcceptsPerFrame; ++i) {
        const int client = netSys->AcceptClients(mode, levelCount, maxScore);
        if (client <= 0)
            break;
        // A new connection starts unadmitted, and a bot sitting in its slot has to give way before
        // the person's ship is made.
        admittedConnection[client] = 0;
        BotYieldsSlot(*this, client);
        ConsoleLine("Client %d connected", client);
    }
    // A connection that never introduces itself is let go after the
    // transport's time-out, like a client that falls silent.
    for (int c = 1; c <= kNetMaxClients; ++c)
        if (netSys->clientLastHeard[c] != 0 && !IsAdmitted(c) && netSys->clientConnectedAt[c] != 0 &&
            netSys->TimedOut(netSys->clientConnectedAt[c])) {
            LogPrint("World::ServerLive(): client %d sent no user information; dropped\n", c);
            netSys->FreeClient(c);
        }
}

// Applies one input to a client's ship and moves it by dt. The input is copied so that its values
// can be clamped to the key ranges before use. With steeredHere false the ship takes the rotation
// in the record; otherwise it keeps the one it has after PlayerControl.
void ApplyShipInput(World& world, int client, const NetPackUserInput& received, float dt, bool steeredHere)
{
    NetPackUserInput input = received;
    ClampUserInput(input, player1KeyDescs, P1KEY_COUNT);
    GameObject* ship = world.GetPlayerShip(client);
    static_assert(NetPackUserInput::kActionCount >= P1KEY_COUNT, "an input record carries every action");
    world.PlayerControl(ship, client, dt,
                        ShipCommand::FromStates(input.actions, NetPackUserInput::kActionCount));
    // PlayerControl may change which ship the slot holds, so the pointer is fetched again instead
    // of reusing the one from before.
    ship = world.GetPlayerShip(client);
    if (!ship)
        return;
    if (!steeredHere)
        ship->SetRot(input.rot.x.Get(), input.rot.y.Get(), input.rot.z.Get());
    if (!ship->GetFlag(OBJF_COLLIDE_HITS))
        ship->MoveNoCollide(dt);
    else if (ship->GetFlag(OBJF_MOVES | OBJF_ROTATES))
        ship->MoveCollide(dt);
}

namespace {

// Steps the ship by the time its client reports, weighed against the real time since the last
// input. Inputs arriving at ticks 1000 and 1033 give a real interval of 33; the first input, with
// no time stored, gives 0.
void ApplyInput(World& world, int client, const NetPackUserInput& received)
{
    const uint32_t now = netSys->Now();
    const uint32_t last = world.lastInputTime[client];
    const uint32_t realSince = last ? Game::TicksBetween(last, now) : 0;
    // Stored before the test for a running match, so the wait before the start does not count as
    // one long interval on the first input that is applied.
    world.lastInputTime[client] = now;
    if (game && !game->matchRunning)
        return;
    const float dt = InputFrameSeconds(received.ticks.Get(), realSince, TimeSystem::TicksPerSecond());
    ApplyShipInput(world, client, received, dt, false);
}

} // namespace

bool World::ApplyClientMessage(int client, const unsigned char* message)
{
    if (!netSys || client < 1 || client > kNetMaxClients || !message)
        return false;
    switch (message[0]) {
    case NETMSG_USERINPUT:
        // Input of a connection that has not introduced itself is ignored.
        if (!IsAdmitted(client))
            return false;
        ApplyInput(*this, client, NetRecordFrom<NetPackUserInput>(message));
        return true;
    case NETMSG_USERINFO: {
        if (IsAdmitted(client))
            return false; // once per connection
        NetPackUserInfo info = NetRecordFrom<NetPackUserInfo>(message);
        // Level objects are not sent as creations, so both sides must hold the same number of
        // them. Otherwise the indices of all later objects would disagree.
        if (info.levelCount.Get() != worldObjects) {
            LogPrint("World::ServerLive(): client %d has a different level loaded; dropped\n", client);
            netSys->FreeClient(client);
            return false;
        }
        // Admission comes before the sends and the ship: SendUpdateObjects skips a client not
        // recently heard, and records for all reach admitted clients only. The input time is reset
        // so that the slot's earlier user leaves no interval behind.
        netSys->clientLastHeard[client] = netSys->Now();
        admittedConnection[client] = netSys->clientConnectedAt[client];
        lastInputTime[client] = 0;
        netSys->BeginSendBatch();
        // With 200 level objects and 215 in all, creations go out for indices 200 to 214, then
        // updates for all 215, since level objects may have moved since loading. This precedes the
        // newcomer's ship, whose index builds on these.
        for (int i = worldObjects; i < NumObjs(); ++i)
            SendCreateObject(allObjects[i], client);
        SendUpdateObjects(client, -1, -1);
        netSys->EndSendBatch();
        const Str ship = AdmittedShipClass(info.ship, NetPackUserInfo::kShipField);
        const int team = AdmittedTeam(info.team);
        char name[NetPackUserInfo::kNameField];
        // The name may fill its field without a terminator, so its length is measured within the
        // field before a string is made from it.
        NetCopyName(
            name, NetPackUserInfo::kNameField,
            std::string(info.name, static_cast<size_t>(NetNameLength(info.name, NetPackUserInfo::kNameField)))
                .c_str());
        // What the server keeps describes the connection as admitted: its own
        // slot, the checked class and team.
        info.clientId = static_cast<uint16_t>(client);
        NetCopyName(info.name, NetPackUserInfo::kNameField, name);
        NetCopyName(info.ship, NetPackUserInfo::kShipField, ship.data());
        info.team = static_cast<signed char>(team);
        if (game) {
            // Makes the next send pass carry a score record, which brings the newcomer the team
            // scores and the winner even if nobody has scored since.
            game->scoreChanged[0] = true;
            game->userInfo[client] = info;
        }
        CreatePlayerObject(client, Str(name), team, ship);
        if (game) {
            for (int other = 0; other < kNetPeerCount; ++other) {
                // Slot 0 never counts as admitted, so it is let through by number.
                if (other == client || (other > 0 && !IsAdmitted(other)))
                    continue;
                NetPackSlots slots = SlotsRecord(*game, other);
                netSys->SendToClient(client, NetRecordBytes(slots));
            }
            // A client that joins during a match needs its own start notice, as its copy of the
            // game runs only once that record arrives.
            if (game->matchRunning) {
                NetPackRunGame run;
                netSys->SendToClient(client, NetRecordBytes(run));
            }
        }
        return true;
    }
    case NETMSG_LEAVE:
        if (GameObject* ship = GetPlayerShip(client))
            if (game)
                game->SetMSGOperator(MSG_LEAVE, ship->name, nullptr, 0);
        // The ship stays for now. ReceiveFromClients removes it when it finds a ship in a slot
        // whose last-heard time is 0.
        netSys->FreeClient(client);
        admittedConnection[client] = 0;
        return true;
    default: {
        // Replication and the other server-to-client kinds are never a
        // client's to send.
        char from[16];
        std::snprintf(from, sizeof(from), "client %d", client);
        netSys->NoteRefused(from, "a message a client may not send");
        return false;
    }
    }
}

void World::ReceiveFromClients()
{
    if (!ServingClients())
        return;
    unsigned char buffer[kNetMaxMessageSize];
    for (int client = 1; client <= kNetMaxClients; ++client) {
        // The transport hands out a bounded number per frame, then 0.
        for (int n = 0; n < Network::kServerReadsPerFrame + 1; ++n) {
            if (netSys->ReceiveFromClient(client, buffer) <= 0)
                break;
            ApplyClientMessage(client, buffer);
        }
        GameObject* ship = GetPlayerShip(client);
        // Catches clients that left as well as those the transport dropped. Bots are excluded
        // because their slots carry no last-heard time while a ship is there.
        if (ship && netSys->clientLastHeard[client] == 0 && !IsBotSlot(client)) {
            admittedConnection[client] = 0;
            ConsoleLine("Client %d disconnected", ship->iClient);
            DiesObject(ship);
        }
    }
}

// ---------------------------------------------------------------- the step

void World::ServerLive()
{
    PROFILE_CALL(PROFILE_FRAME, "World::ServerLive");
    frameStartTime = TimeSystem::LastTicks();
    ReadPhysicsSettings();
    const float dt = game ? game->frameSeconds : defaultStepSeconds;

    BotsThink(*this, dt);
    for (int client = 0; client < kNetPeerCount; ++client)
        if (GameObject* ship = GetPlayerShip(client))
            ship->targetFlag = 0;
    // player1 may be in no client slot, so it is handled apart from the loop, here and where ships
    // are held still below.
    if (player1)
        player1->targetFlag = 0;

    AcceptNewClients();
    KeepBotsSeated(*this);

    // Objects that are not in the grid keep their colliders in step with the
    // transform here; those in the grid are kept right by every change.
    for (GameObject* obj : allObjects)
        if (obj->GetFlag(OBJF_MOVES | OBJF_ROTATES) && !obj->colliders.empty() && !IsInSectors(obj))
            obj->TransformColliders();

    PlayerControl(player1, 0, dt, game ? game->localCommand : ShipCommand());

    // Until the match runs, ships are held by zeroing their velocity after the control step. The
    // start key begins the match while no winner is set; once there is one, it ends the game.
    if (game && !game->matchRunning) {
        for (int client = 0; client < kNetPeerCount; ++client)
            if (GameObject* ship = GetPlayerShip(client))
                ship->velMove = Point3Vexo();
        if (player1)
            player1->velMove = Point3Vexo();
        if (game->startPressed) {
            if (game->winner < 0) {
                StartServerMatch(*game);
            } else {
                game->endRequested = true;
            }
        }
    }

    UpdateStarDust();

    // Remote ships move inside this call as their inputs are applied, so they are in their new
    // places before the shots move.
    ReceiveFromClients();
    if (game && game->matchRunning)
        BotsFly(*this, dt);

    const uint32_t movesStart = TimeSystem::LastTicks();
    // Shots first, then everything else; objects that scripts create during
    // the moves wait in createdObjects, so the list stays as it is.
    for (int i = worldObjects; i < NumObjs(); ++i) {
        GameObject* obj = allObjects[i];
        if (IsShot(obj))
            MoveObject(obj, dt);
    }
    for (int i = 0; i < NumObjs(); ++i) {
        GameObject* obj = allObjects[i];
        PrefetchMovesAhead(i);
        if (!IsShot(obj) && !IsRemoteShip(obj))
            MoveObject(obj, dt);
    }
    // Accelerations last one frame and must be set again by the next control step. Targets are
    // chosen after the moves, from the new positions.
    for (int i = worldObjects; i < NumObjs(); ++i) {
        GameObject* obj = allObjects[i];
        obj->accelMove = Point3Vexo();
        obj->accelRot = Point3Vexo();
        if (obj->GetFlag(OBJF_PLAYER) || obj->pilotSkill > 0)
            SelectTarget(obj);
    }
    const uint32_t scriptsStart = TimeSystem::LastTicks();
    collisionTicks = scriptsStart - movesStart;

    StepTimerEvents(this, game ? game->gameTime : 0);
    StepCheckEvents(this);
    scriptTicks = TimeSystem::LastTicks() - scriptsStart;

    // The list changes here, after the move loops and script events, so the send pass below works
    // with settled indices.
    AddCreatedObjects();
    RemoveDeletedObjects();

    if (game && game->matchRunning) {
        if (game->gameType == GAMETYPE_ELIMINATE) {
            bool changed = false;
            for (bool flag : game->scoreChanged)
                changed = changed || flag;
            // Elimination is judged only while a score change is waiting. SendObjectStates clears
            // those marks, so this must come before the send pass or a change could be missed.
            if (changed) {
                bool present[kNetPeerCount] = {};
                present[0] = true;
                for (int c = 1; c <= kNetMaxClients; ++c)
                    present[c] = IsAdmitted(c) || IsBotSlot(c);
                EvaluateEliminate(*game, present);
            }
        } else {
            EvaluateModeScores(*game, *this);
        }
    }

    if (ServingClients()) {
        const uint32_t now = netSys->Now();
        const uint32_t interval = game ? game->sendInterval : 33;
        // The comparison is strict: with an interval of 33 and a pass at tick 1000, a frame at
        // 1033 sends nothing and one at 1034 does. The next interval counts from the actual send,
        // so a late pass is not made up for.
        if (Game::TicksBetween(lastSendTime, now) > interval) {
            SendPass();
            lastSendTime = now;
        }
    }
}
