#include <Game/World/World.h>

#include <Game/Match/Game.h>
#include <Game/Core/Config.h>
#include <Game/Core/ShipCommand.h>
#include <Game/Match/GameHooks.h>
#include <Game/Core/KeyTables.h>
#include <Game/Demo/DemoSession.h>
#include <Game/Net/NetReplication.h>
#include <Game/Net/Network.h>
#include <Game/Session/MatchFlow.h>
#include <Game/Session/ModeRules.h>
#include <Game/World/GameObject.h>
#include <Game/Script/GameLua.h>
#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/ClassList.h>
#include <Utils/Log.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Light.h>
#include <Vexo/ModelLib.h>
#include <Vexo/TexLib.h>
#include <Vexo/XForm.h>

#include <algorithm>

namespace {

constexpr int kSmoothingSteps = 2;
// A paused client still tells the server it is there, this often.
constexpr uint32_t kIdleInputMs = 33;

uint32_t NowTicks()
{
    if (netSys)
        return netSys->Now();
    return TimeSystem::LastTicks();
}

Point3Vexo Get(const NetVector& v)
{
    return Point3Vexo(v.x.Get(), v.y.Get(), v.z.Get());
}

bool IsExactly(const XForm* x, ClassID id)
{
    return x && x->GetClassID() == id;
}

// The rotation field means the angles of a plain heading-pitch-roll
// transform, the direction of a line billboard, and nothing for others.
void ApplyRotationField(GameObject& obj, const Point3Vexo& field)
{
    if (IsExactly(obj.xform, ID_HPRXFORM))
        obj.SetRot(field);
    else if (IsExactly(obj.xform, ID_LINEBILLBOARDXFORM))
        obj.SetDir(field);
}

bool IsClient(int client)
{
    return client >= 0 && client < kNetPeerCount;
}

int LibraryId(int id, int count)
{
    return id >= 0 && id < count ? id : -1;
}

void StartVoice(Voice* voice)
{
    if (voice)
        voice->command = VOICE_CMD_PLAY;
}

// Made by class id through the class registry, kept only when it is of the
// wanted family.
template <class T> T* MakeByClass(uint32_t id, ClassID family)
{
    if (id == 0)
        return nullptr;
    Base* made = theClassList.CreateInstanceVexo(id);
    if (made && made->IsA(family))
        return static_cast<T*>(made);
    delete made;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- placing

// Puts a new object at its index: appended at the end, or in place of the
// object there, which leaves the world cleanly (freed when the network made
// it, else left to its script table). Every other index keeps its object.
static void PlaceAt(World& world, GameObject* obj, int index, void (*enter)(World&, GameObject*),
                    void (*leave)(World&, GameObject*))
{
    if (index < world.NumObjs()) {
        const int last = world.NumObjs() - 1;
        GameObject* occupant = world.allObjects[index];
        world.allObjects.Swap(index, last);
        leave(world, occupant);
        enter(world, obj);
        world.allObjects.Swap(index, world.NumObjs() - 1);
    } else {
        enter(world, obj);
    }
}

void World::FreeReceivedObjects()
{
    if (drawLog) {
        std::fclose(drawLog);
        drawLog = nullptr;
    }
    drawLogName.Empty();
    std::vector<GameObject*> owned;
    owned.swap(receivedObjects);
    for (GameObject* obj : owned) {
        DeleteObject(obj);
        auto light = receivedLights.find(obj);
        if (light != receivedLights.end()) {
            if (obj->light == light->second)
                obj->light = nullptr;
            delete light->second;
            receivedLights.erase(light);
        }
        GameLuaForget(obj);
        delete obj;
    }
    for (auto& [obj, light] : receivedLights)
        delete light;
    receivedLights.clear();
}

namespace {

void EnterWorld(World& world, GameObject* obj)
{
    world.allObjects.Insert(obj);
    world.UpdateObjectLists(obj);
    world.RemoveFromSectors(obj);
    world.AddToSectors(obj);
}

// The destroy of a received record: out of the world, its events deleted,
// and freed when the network layer made it. An object with a script table
// (a level object) is left to that table.
void LeaveWorld(World& world, GameObject* obj)
{
    if (!obj)
        return;
    world.DeleteObject(obj);
    auto owned = std::find(world.receivedObjects.begin(), world.receivedObjects.end(), obj);
    if (owned == world.receivedObjects.end())
        return;
    world.receivedObjects.erase(owned);
    auto light = world.receivedLights.find(obj);
    if (light != world.receivedLights.end()) {
        if (obj->light == light->second)
            obj->light = nullptr;
        delete light->second;
        world.receivedLights.erase(light);
    }
    GameLuaForget(obj);
    delete obj;
}

// The parent chain from candidate reaches obj: making candidate obj's
// parent would close a loop.
bool WouldCycle(const GameObject* obj, const GameObject* candidate)
{
    int guard = 0;
    for (const GameObject* p = candidate; p && guard <= 65536; p = p->parent, ++guard)
        if (p == obj)
            return true;
    return guard > 65536;
}

} // namespace

// ---------------------------------------------------------------- records

void World::CreateReceivedObject(const NetPackCreate& r)
{
    if (NetCheckCreate(r, NumObjs()))
        return;
    auto* obj = new GameObject();
    obj->creationTime =
        game ? static_cast<float>(game->gameTime) / static_cast<float>(TimeSystem::TicksPerSecond()) : 0.0f;
    // Transparency is how this machine draws the object: its own model and
    // texture set it below (a dedicated server sets up no textures and
    // would call every glow opaque).
    obj->SetFlags(static_cast<uint8_t>(r.flags & ~OBJF_TRANSPARENT));
    obj->iClient = r.iClient.Get();
    obj->health = r.health.Get();
    obj->nMass = r.nMass.Get();
    obj->nCollisionMask = r.nCollisionMask.Get();
    obj->nType = r.nType.Get();
    obj->SetColliderType(r.colliderType);
    obj->nNetClass = r.networkClass;
    obj->velMove = Get(r.velMove);
    obj->velRot = Get(r.velRot);
    char name[NetPackCreate::kNameField + 1] = {};
    std::copy(r.name, r.name + NetNameLength(r.name, NetPackCreate::kNameField), name);
    obj->SetName(name);

    const bool ship = (r.flags & OBJF_PLAYER) != 0;
    if (ship) {
        obj->accelMove = Point3Vexo();
        obj->accelRot = Point3Vexo();
    } else {
        obj->accelMove = Get(r.accelMove);
        obj->accelRot = Get(r.accelRot);
    }
    obj->velMax = r.velMax.Get();
    obj->velRotMax = r.velRotMax.Get();
    obj->accelMax = r.accelMax.Get();
    obj->accelRotMax = r.accelRotMax.Get();
    obj->LoadTexture(LibraryId(r.textureId.Get(), texLib.NumFiles()));

    if (auto* xform = MakeByClass<XForm>(r.xformClass.Get(), ID_XFORM))
        if (!obj->SetXForm(xform))
            delete xform;
    if (auto* light = MakeByClass<LightVexo>(r.lightClass.Get(), ID_LIGHT)) {
        obj->SetLight(light);
        receivedLights[obj] = light;
    }
    if (obj->xform && obj->xform->IsA(ID_BILLBOARDXFORM) && game)
        if (const XForm* eye = game->Hooks().EyeTransform())
            static_cast<BillboardXForm*>(obj->xform)->SetLookat(eye);

    obj->LoadModel(LibraryId(r.modelId.Get(), modelLib.NumFiles()));
    const int sound = r.soundId.Get();
    if (sound >= 0) {
        obj->LoadSound(LibraryId(sound & ~NetPackCreate::kSoundPlaying, sndLib.NumFiles()));
        if (sound & NetPackCreate::kSoundPlaying)
            StartVoice(obj->voice);
    }
    obj->particles.SetNumParticles(r.particleCount.Get(), true);

    receivedObjects.push_back(obj);
    PlaceAt(*this, obj, r.index.Get(), EnterWorld, LeaveWorld);

    const uint16_t parentIndex = r.parentIndex.Get();
    if (parentIndex != kNetNoIndex) {
        GameObject* parentObj = allObjects.At(parentIndex);
        if (parentObj && parentObj != obj && !WouldCycle(obj, parentObj))
            obj->SetParent(parentObj);
    }

    const int client = obj->iClient;
    if (ship && IsClient(client)) {
        if (game) {
            NetPackUserInfo& info = game->userInfo[client];
            info.clientId = static_cast<uint16_t>(client);
            NetCopyName(info.name, NetPackUserInfo::kNameField, obj->name);
            info.team = static_cast<signed char>(obj->GetTeam() + 1);
        }
        if (netSys) {
            netSys->clientLastHeard[client] = 1;
            SetPlayerShip(client, obj);
            if (client == netSys->localClientId)
                SetPlayer1(obj);
        }
    }
}

void World::CreateShortReceivedObject(NetPackCreateShort& r)
{
    if (NetCheckCreateShort(r, NumObjs()))
        return;
    auto* obj = new GameObject();
    obj->creationTime =
        game ? static_cast<float>(game->gameTime) / static_cast<float>(TimeSystem::TicksPerSecond()) : 0.0f;
    obj->nNetClass = r.networkClass;
    obj->nSubType = r.nSubType;
    obj->Fill(Get(r.pos), Get(r.vector));
    obj->commandQueue.clear();
    receivedObjects.push_back(obj);
    PlaceAt(*this, obj, r.index.Get(), EnterWorld, LeaveWorld);
}

void World::UpdateReceivedObject(const NetPackUpdate& r)
{
    if (NetCheckUpdate(r, NumObjs()))
        return;
    GameObject* obj = allObjects[r.index.Get()];
    obj->netPosSteps = 0;
    obj->netRotSteps = 0;
    obj->nAmmo = r.ammo;
    obj->targetFlag = static_cast<int8_t>(r.targetFlag);
    const bool local = obj == player1;
    if (local && (r.targetFlag & NetPackUpdate::kMissileLocked) && game)
        game->Hooks().IncomingWarning();

    const Point3Vexo pos = Get(r.pos);
    const Point3Vexo rot = Get(r.rot);
    RemoveFromSectors(obj);
    if (drawLog && !local && obj->GetFlag(OBJF_PLAYER))
        std::fprintf(drawLog, "update %u %d %.3f %.3f %.3f\n", NowTicks(), obj->iClient, pos.x, pos.y, pos.z);
    if (obj->GetFlag(OBJF_PLAYER)) {
        const int pass = playout.Arrival(obj->netTrack.LastPass());
        obj->netTrack.Add(pass, playout.PassTime(), pos, rot);
    }
    // A remote ship is moved and turned by its track at the playout time; a
    // demo's ships come at the demo's own pace and move as the own ship.
    const bool tracked = !local && !(game && game->demoMode);
    if (obj->GetFlag(OBJF_PLAYER) && !(obj->GetPos() == Point3Vexo())) {
        obj->velMove = Point3Vexo();
        if (!tracked) {
            obj->netTargetPos = pos;
            obj->netPosSteps = kSmoothingSteps;
            const bool demo = game && game->demoMode;
            if (local && r.health.Get() < obj->health && game)
                game->FlashHit();
            if (!obj->firstUpdateDone || demo) {
                if (demo) {
                    obj->netTargetRot = rot;
                    obj->netRotSteps = kSmoothingSteps;
                } else {
                    ApplyRotationField(*obj, rot);
                }
            }
            obj->firstUpdateDone = true;
        }
    } else {
        obj->SetPos(pos);
        if (obj->xform)
            obj->xform->SetScale(r.scale.Get());
        ApplyRotationField(*obj, rot);
    }
    AddToSectors(obj);
    obj->health = r.health.Get();
}

void World::ModifyReceivedObject(const NetPackModify& r)
{
    if (NetCheckModify(r, NumObjs()))
        return;
    GameObject* obj = allObjects[r.index.Get()];
    RemoveFromSectors(obj);
    obj->SetPos(Get(r.pos));
    if (obj->xform)
        obj->xform->SetScale(r.scale.Get());
    ApplyRotationField(*obj, Get(r.rot));
    obj->velMove = Get(r.velMove);
    obj->velRot = Get(r.velRot);
    obj->accelMove = Get(r.accelMove);
    obj->accelRot = Get(r.accelRot);
    obj->SetFlags(static_cast<uint8_t>((r.flags & ~OBJF_TRANSPARENT) | (obj->GetFlags() & OBJF_TRANSPARENT)));
    obj->health = r.health.Get();
    obj->nType = r.nType.Get();
    obj->nState = r.nState;
    AddToSectors(obj);
    UpdateObjectLists(obj);
}

void World::ExecCommand(const NetPackCommand& r)
{
    if (NetCheckCommand(r, NumObjs()))
        return;
    GameObject* obj = allObjects[r.index.Get()];
    const uint16_t code = r.code.Get();
    if (code < NetPackCommand::kLightDirect) {
        obj->SetParticleParams(code - NetPackCommand::kParticleParams, r.a.Get(), Get(r.vector1));
        // The client never sends commands on; nothing may pile up.
        obj->commandQueue.clear();
        return;
    }
    LightVexo* light = obj->light;
    const ClassID wanted = code == NetPackCommand::kLightDirect ? ID_LIGHT
                           : code == NetPackCommand::kLightOmni ? ID_OMNILIGHT
                                                                : ID_SPOTLIGHT;
    if (!light || light->GetClassID() != wanted)
        return;
    const Point3Vexo dir = Get(r.vector1);
    light->dir = Point4Vexo(dir, 0.0f);
    const AColorVexo color(r.color[0].Get(), r.color[1].Get(), r.color[2].Get(), r.color[3].Get());
    light->diffuse = color;
    light->specular = color;
    if (wanted == ID_LIGHT)
        return;
    auto* omni = static_cast<OmniLight*>(light);
    omni->pos = Point4Vexo(Get(r.vector2), 1.0f);
    omni->atten = Get(r.vector3);
    if (wanted == ID_OMNILIGHT)
        return;
    auto* spot = static_cast<SpotLight*>(light);
    spot->spotDir = Get(r.vector4);
    spot->spotCutoff = r.a.Get();
    spot->spotExp = r.b.Get();
}

void World::ExecCommand(const NetPackSound& r)
{
    if (NetCheckSound(r, NumObjs()))
        return;
    GameObject* obj = allObjects[r.index.Get()];
    if (!obj->voice)
        return;
    obj->voice->command = r.code.Get() == NetPackSound::kSoundStart ? VOICE_CMD_PLAY : VOICE_CMD_STOP;
}

void World::DestroyReceivedObject(const NetPackDestroy& r)
{
    if (NetCheckDestroy(r, NumObjs()))
        return;
    LeaveWorld(*this, allObjects[r.index.Get()]);
}

bool World::ApplyServerMessage(const unsigned char* m)
{
    if (!m)
        return false;
    const int size = NetMessageSize(m[0]);
    if (size == 0 || m[size - 1] != m[0])
        return false;
    if (const char* why = NetCheckMessageBytes(m, NumObjs())) {
        if (netSys)
            netSys->NoteRefused("the server", why);
        return false;
    }
    switch (m[0]) {
    case NETMSG_CREATEOBJECT:
        CreateReceivedObject(NetRecordFrom<NetPackCreate>(m));
        return true;
    case NETMSG_UPDATEOBJECT:
        UpdateReceivedObject(NetRecordFrom<NetPackUpdate>(m));
        return true;
    case NETMSG_MODIFYOBJECT:
        ModifyReceivedObject(NetRecordFrom<NetPackModify>(m));
        return true;
    case NETMSG_DESTROYOBJECT:
        DestroyReceivedObject(NetRecordFrom<NetPackDestroy>(m));
        return true;
    case NETMSG_COMMAND:
        ExecCommand(NetRecordFrom<NetPackCommand>(m));
        return true;
    case NETMSG_SOUND:
        ExecCommand(NetRecordFrom<NetPackSound>(m));
        return true;
    case NETMSG_SHORTCREATE: {
        NetPackCreateShort record = NetRecordFrom<NetPackCreateShort>(m);
        CreateShortReceivedObject(record);
        return true;
    }
    case NETMSG_SCORE:
        if (game) {
            const int winnerBefore = game->winner;
            game->UpdateScore(NetRecordFrom<NetPackScore>(m));
            // The win follows the kill that won it on the message line: the
            // server sent that message before this record.
            if (winnerBefore < 0 && game->winner >= 0)
                game->AddMessageText(WinLine(game->winner).c_str());
        }
        return true;
    case NETMSG_MESSAGE:
        if (game)
            game->UpdateMessage(NetRecordFrom<NetPackMessage>(m));
        return true;
    case NETMSG_SLOTS:
        if (game)
            game->UpdateSlots(NetRecordFrom<NetPackSlots>(m));
        return true;
    case NETMSG_LEAVE:
        // The server's leave is its notice that the game is over for
        // everyone; a demo's last record is the end of its recording.
        if (game && !game->endRequested && !game->demoMode) {
            game->menuMessage = kServerEndedText;
            LogPrint("%s\n", kServerEndedText);
            game->endRequested = true;
        } else if (game) {
            game->endRequested = true;
        }
        return true;
    case NETMSG_RUNGAME:
        if (game) {
            game->showScore = false;
            game->matchRunning = true;
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- the step

namespace {

// The file named by dbg_drawlog, opened when the setting names one (read
// again only when cfg changed), closed when it names none or another.
std::FILE* DrawLog(World& world)
{
    static uint64_t readAt = ~uint64_t{0};
    static Str name;
    if (CfgChangeCount() != readAt) {
        readAt = CfgChangeCount();
        name = CfgGetStr("dbg_drawlog", "");
    }
    if (world.drawLogName == name)
        return world.drawLog;
    if (world.drawLog)
        std::fclose(world.drawLog);
    world.drawLog = nullptr;
    world.drawLogName = name;
    if (!name.IsEmpty() && !(world.drawLog = std::fopen(name.data(), "w")))
        LogPrint("dbg_drawlog: cannot write %s\n", name.data());
    return world.drawLog;
}

// A remote ship moves this frame to where its track has it at the playout
// time, and turns as it has it then; the own ship stays predicted.
void DrawFromTrack(const World& world, GameObject& obj, double time)
{
    if (!obj.GetFlag(OBJF_PLAYER) || &obj == world.GetPlayer1() || !obj.netTrack.At(time, obj.netTargetPos))
        return;
    obj.netPosSteps = 1;
    Point3Vexo angles;
    if (obj.netTrack.RotationAt(time, angles))
        ApplyRotationField(obj, angles);
}

// One line per remote ship and frame, its position as this frame draws it:
// "draw MS CLIENT X Y Z", MS the client's clock in milliseconds (the
// updates that come are written as "update MS CLIENT X Y Z").
void LogDrawnShips(World& world)
{
    std::FILE* log = DrawLog(world);
    if (!log)
        return;
    const uint32_t now = NowTicks();
    for (int client = 0; client < kNetPeerCount; ++client) {
        const GameObject* ship = world.GetPlayerShip(client);
        if (!ship || ship == world.GetPlayer1())
            continue;
        const Point3Vexo p = ship->GetPos();
        std::fprintf(log, "draw %u %d %.3f %.3f %.3f\n", now, client, p.x, p.y, p.z);
    }
}

// Every message the server has sent, applied in order; false when the
// server is gone (the game then returns to the menu).
bool ReceiveFromServer(World& world)
{
    if (!netSys)
        return true;
    unsigned char buffer[kNetMaxMessageSize];
    for (int n = 0; n <= Network::kClientReadsPerFrame; ++n) {
        if (netSys->ReceiveFromServer(buffer) <= 0)
            break;
        if (game)
            DemoRecordMessage(*game, buffer);
        world.ApplyServerMessage(buffer);
        // After the server's leave its closed connection says nothing more.
        if (game && game->endRequested)
            return false;
    }
    // A server that said goodbye (its leave came before it closed) is not
    // lost: the game ends as the leave asks.
    if ((game && game->endRequested) || !netSys->ServerLost())
        return true;
    if (game) {
        game->menuMessage = "Lost connection to server";
        game->endRequested = true;
    }
    return false;
}

// command null: an idle record (every action off) that flies nothing here.
void SendInput(World& world, const ShipCommand* command, float& seconds)
{
    NetPackUserInput input;
    const uint32_t now = NowTicks();
    const uint32_t ticks = world.lastInputSent ? Game::TicksBetween(world.lastInputSent, now) : 0;
    world.lastInputSent = now;
    input.ticks = static_cast<uint16_t>(ticks);
    for (int i = 0; command && i < P1KEY_COUNT; ++i)
        input.actions[i] = command->actions[i];
    seconds = static_cast<float>(ticks) / static_cast<float>(TimeSystem::TicksPerSecond());
    if (command)
        world.PlayerControl(world.player1, 0, seconds, *command);
    if (world.player1)
        world.lastSentAngles = world.player1->GetRot();
    input.rot.Set(world.lastSentAngles.x, world.lastSentAngles.y, world.lastSentAngles.z);
    if (netSys)
        netSys->SendToServer(NetRecordBytes(input));
}

} // namespace

void World::ClientLive()
{
    PROFILE_CALL(PROFILE_FRAME, "World::ClientLive");
    if (game && game->demoMode) {
        DemoPlayer();
        return;
    }
    frameStartTime = NowTicks();
    ReadPhysicsSettings();
    const float dt = game ? game->frameSeconds : defaultStepSeconds;

    playout.Frame(dt);
    if (!ReceiveFromServer(*this))
        return;

    UpdateStarDust();

    for (GameObject* obj : allObjects) {
        const bool moving = obj->GetFlag(OBJF_MOVES | OBJF_ROTATES);
        const bool inGrid = obj->GetFlag(OBJF_COLLIDE_IS_HIT) && obj->colliderType != 0 && moving;
        if (inGrid)
            RemoveFromSectors(obj);
        DrawFromTrack(*this, *obj, playout.PlayoutTime());
        if (obj->GetFlag(OBJF_MOVES))
            obj->Move(dt);
        if (obj->GetFlag(OBJF_ROTATES))
            obj->Rotate(dt);
        if (obj->model)
            obj->particles.Update(dt, obj->xform);
        if (moving && !obj->colliders.empty())
            obj->TransformColliders();
        if (inGrid)
            AddToSectors(obj);
    }

    LogDrawnShips(*this);
    SelectTarget(player1);

    for (int client = 0; client < kNetPeerCount; ++client)
        if (GameObject* ship = GetPlayerShip(client)) {
            ship->accelMove = Point3Vexo();
            ship->accelRot = Point3Vexo();
        }

    float seconds = 0.0f;
    const ShipCommand none;
    SendInput(*this, game ? &game->localCommand : &none, seconds);
}

void World::NetworkIdle()
{
    if (!netSys)
        return;
    if (netSys->isServer) {
        AcceptNewClients();
        unsigned char buffer[kNetMaxMessageSize];
        for (int client = 1; client <= kNetMaxClients; ++client)
            for (int n = 0; n <= Network::kServerReadsPerFrame; ++n) {
                if (netSys->ReceiveFromClient(client, buffer) <= 0)
                    break;
                // The paused simulation takes no input; joins and leaves go on.
                if (buffer[0] != NETMSG_USERINPUT)
                    ApplyClientMessage(client, buffer);
            }
        netSys->FlushSends();
        return;
    }
    if (netSys->localClientId < 0 || !ReceiveFromServer(*this))
        return;
    const uint32_t now = NowTicks();
    if (Game::TicksBetween(lastIdleInput, now) < kIdleInputMs * TimeSystem::TicksPerSecond() / 1000)
        return;
    lastIdleInput = now;
    float seconds = 0.0f;
    SendInput(*this, nullptr, seconds);
}
