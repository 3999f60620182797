/*
 * Fills free client slots of a server with computer-flown ships, and also flies the scripts'
 * piloted ships and, on request, the local player's. The pilots are kept per game and thrown away
 * when the game's world changes. Each frame has two halves: BotsThink stores a command for each
 * pilot and BotsFly applies the stored commands, so thinking has to come first. SetBotCount seats
 * and removes bots to match game->botsWanted, and KeepBotsSeated calls it again when the count has
 * drifted and something can be done.
 */
#include <Game/Session/Bots.h>

#include <Game/Match/Game.h>
#include <Game/Net/NetMessages.h>
#include <Game/Net/Network.h>
#include <Game/Session/MatchFlow.h>
#include <Game/Session/Pilot.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Game/Core/KeyTables.h>
#include <Utils/Log.h>

#include "Session/ShipInput.h"

#include <array>
#include <cstring>
#include <map>
#include <unordered_set>
#include <vector>
#include <string>

namespace {

// The ship classes bots fly, in turn.
constexpr const char* kBotShips[] = {"Ship_Wasp", "Ship_Rabbit", "Ship_Seacat", "Ship_Bulldog"};
constexpr int kBotAlliances = 2;

// The command outlives the call that made it: BotsThink writes it and BotsFly reads it later.
struct BotSeat {
    Pilot pilot;
    ShipCommand command;
};

// A ship of the scripts (no client) flown by a pilot: the pilot is made
// again when another ship takes the place (a new object at the address).
struct ScriptPilot {
    // May point to a ship that is already gone, so it is compared as an address and followed only
    // once the world is known to hold that object.
    GameObject* ship = nullptr;
    float born = 0.0f;
    char name[kObjectNameSize] = {};
    BotSeat seat;
};

// The pilots of each game's bots (a process may run several hosts); the
// seats a game's botSlot flags mark are the live ones.
struct GamePilots {
    const World* world = nullptr; // the pilots fly in this game's world
    std::array<BotSeat, kGameClients> seats;
    Pilot local;
    bool localReady = false;
    // No count equals -1, so the first shortage is reported.
    int lastReported = -1;
    std::vector<ScriptPilot> scripted;
    uint32_t scriptedMade = 0; // pilots made so far: each has its own seed
};

std::map<const Game*, GamePilots>& AllPilots()
{
    static std::map<const Game*, GamePilots> pilots;
    return pilots;
}

// Makes the entry on first use. A changed world resets everything, including localReady and the
// scripted pilots, whose ship pointers belong to the old world.
GamePilots& PilotsOf(const Game& g)
{
    GamePilots& pilots = AllPilots()[&g];
    if (pilots.world != g.world) {
        pilots = GamePilots();
        pilots.world = g.world;
    }
    return pilots;
}

uint32_t PilotSeed(const Game& g, int client)
{
    // Unsigned arithmetic, so overflow wraps harmlessly. Client 0 is the local pilot, the slots
    // from 1 up are bots, and kGameClients is the base for script pilots. With game seed 0, client
    // 2 gets 2 * 40503 + 1 = 81007.
    return static_cast<uint32_t>(g.seed) * 2654435761u + static_cast<uint32_t>(client) * 40503u + 1u;
}

// A slot nobody holds: no connection, no bot, no ship.
bool SlotFree(const World& world, int client)
{
    // Reads the global game unchecked; the callers have passed Serving() first.
    return netSys && netSys->clientLastHeard[client] == 0 && !game->botSlot[client] &&
           !world.GetPlayerShip(client) && !world.IsAdmitted(client);
}

// The alliance with the fewest players (the two first alliances).
int QuietestAlliance(const World& world)
{
    int members[kBotAlliances] = {};
    for (int c = 0; c < kGameClients; ++c) {
        // Client 0 counts only while it has a ship; the others count when admitted or held by a
        // bot.
        const bool present =
            c == 0 ? world.GetPlayerShip(0) != nullptr : world.IsAdmitted(c) || game->botSlot[c];
        const int team = game->userInfo[c].team;
        if (present && team >= 1 && team <= kBotAlliances)
            ++members[team - 1];
    }
    // A tie goes to alliance 1; with two members against one, alliance 2 is chosen.
    return members[1] < members[0] ? 2 : 1;
}

// Expects a free slot and a serving game. The slot gets a fresh pilot, a user record like a
// client's and zeroed scores before its ship is created.
void Seat(World& world, int client, int ordinal)
{
    game->botSlot[client] = true;
    PilotsOf(*game).seats[client] =
        BotSeat{Pilot(PilotSkill::ForDifficulty(game->difficulty), PilotSeed(*game, client)), {}};
    const std::string name = "Bot " + std::to_string(ordinal);
    // Ordinal 1 gives Ship_Rabbit and ordinal 4 wraps to Ship_Wasp. A class the scripts do not
    // define becomes the default ship class.
    const Str ship =
        AdmittedShipClass(kBotShips[ordinal % 4], static_cast<int>(std::strlen(kBotShips[ordinal % 4])));
    NetPackUserInfo info;
    info.clientId = static_cast<uint16_t>(client);
    NetCopyName(info.name, NetPackUserInfo::kNameField, name.c_str());
    NetCopyName(info.ship, NetPackUserInfo::kShipField, ship.data());
    info.team = static_cast<signed char>(QuietestAlliance(world));
    game->userInfo[client] = info;
    game->kills[client] = 0;
    game->deaths[client] = 0;
    game->scoreChanged[client] = true;
    game->scoreChanged[0] = true;
    world.CreatePlayerObject(client, Str(name.c_str()), info.team, ship);
    LogPrint("%s joined (bot, client %d, team %d, ship %s)\n", name.c_str(), client, info.team, ship.data());
}

void Unseat(World& world, int client, const char* why)
{
    if (!game->botSlot[client])
        return;
    // Copied now because the user record is cleared below, before the log line needs the name.
    const std::string name(
        game->userInfo[client].name,
        static_cast<size_t>(NetNameLength(game->userInfo[client].name, NetPackUserInfo::kNameField)));
    // The leave message uses the ship's name, so it goes out before the ship dies. The slot's ship
    // pointer is then cleared, as SlotFree takes a slot with a ship for occupied.
    if (GameObject* ship = world.GetPlayerShip(client)) {
        game->SetMSGOperator(MSG_LEAVE, ship->name, nullptr, 0);
        world.DiesObject(ship);
        world.SetPlayerShip(client, nullptr);
    }
    game->botSlot[client] = false;
    game->userInfo[client] = NetPackUserInfo();
    game->kills[client] = 0;
    game->deaths[client] = 0;
    game->scoreChanged[client] = true;
    LogPrint("%s left (bot, client %d): %s\n", name.c_str(), client, why);
}

// The lowest ordinal no seated bot carries, for a bot's name.
int FreeOrdinal()
{
    // Ends because only finitely many slots can hold names. With "Bot 1" and "Bot 3" seated the
    // answer is 2.
    for (int n = 1;; ++n) {
        const std::string name = "Bot " + std::to_string(n);
        bool used = false;
        for (int c = 1; c < kGameClients && !used; ++c)
            used = game->botSlot[c] && name == game->userInfo[c].name;
        if (!used)
            return n;
    }
}

bool Serving()
{
    // Stricter than game->isServer alone, which is enough for flying script ships: client slots
    // also need the network object in the server role.
    return game && game->isServer && netSys && netSys->isServer;
}

bool SamePilotedShip(const ScriptPilot& p, const GameObject* obj)
{
    return p.ship == obj && p.born == obj->creationTime &&
           std::strncmp(p.name, obj->name, kObjectNameSize) == 0;
}

// The script pilots follow the world's piloted ships: new ones get a
// pilot, gone ones lose theirs.
void UpdateScriptPilots(World& world, GamePilots& pilots)
{
    // Collected from the live objects first, so that the stored pointers below can be tested
    // without following them.
    std::unordered_set<const GameObject*> piloted;
    for (int i = 0; i < world.NumObjs(); ++i) {
        const GameObject* obj = world.GetObj(i);
        if (obj->pilotSkill > 0 && obj->iClient < 0 && obj->HasHPRXForm())
            piloted.insert(obj);
    }
    std::erase_if(pilots.scripted, [&](const ScriptPilot& p) {
        // The order matters: the lookup fails for a ship that is gone, and SamePilotedShip, which
        // reads through the pointer, is then skipped. It catches a new object at an old address.
        return !piloted.count(p.ship) || !SamePilotedShip(p, p.ship);
    });
    for (int i = 0; i < world.NumObjs(); ++i) {
        GameObject* obj = world.GetObj(i);
        if (!piloted.count(obj))
            continue;
        bool known = false;
        for (const ScriptPilot& p : pilots.scripted)
            known = known || p.ship == obj;
        if (known)
            continue;
        ScriptPilot p;
        p.ship = obj;
        p.born = obj->creationTime;
        std::memcpy(p.name, obj->name, kObjectNameSize);
        // Never counted down, so a pilot made for a replaced ship gets another seed than the one
        // before it.
        const uint32_t ordinal = ++pilots.scriptedMade;
        p.seat.pilot = Pilot(PilotSkill::ForDifficulty(obj->pilotSkill),
                             PilotSeed(*game, kGameClients) + ordinal * 2246822519u);
        pilots.scripted.push_back(p);
    }
}

// What a client's record goes through: the key table's clamps.
ShipCommand Clamped(const ShipCommand& command)
{
    // ClampUserInput works on a network record, so the command is copied into one and read back
    // from it.
    NetPackUserInput record;
    std::memcpy(record.actions, command.actions, sizeof(command.actions));
    ClampUserInput(record, player1KeyDescs, P1KEY_COUNT);
    return ShipCommand::FromStates(record.actions, NetPackUserInput::kActionCount);
}

} // namespace

bool IsBotSlot(int client)
{
    return game && client >= 0 && client < kGameClients && game->botSlot[client];
}

int BotCount(const Game& g)
{
    int count = 0;
    for (bool bot : g.botSlot)
        count += bot ? 1 : 0;
    return count;
}

// Returns how many bots are seated afterwards, which may be fewer than wanted when people hold the
// slots. Nothing changes unless this machine is serving.
int SetBotCount(World& world, int wanted)
{
    if (!Serving())
        return 0;
    if (wanted > kNetMaxClients)
        LogPrint("Bots: %d wanted, but a server has %d client slots\n", wanted, kNetMaxClients);
    game->botsWanted = std::clamp(wanted, 0, kNetMaxClients);
    // Removed from the lowest slot up, seated from the highest down.
    for (int c = 1; c <= kNetMaxClients && BotCount(*game) > game->botsWanted; ++c)
        Unseat(world, c, "fewer bots wanted");
    for (int c = kNetMaxClients; c >= 1 && BotCount(*game) < game->botsWanted; --c)
        if (SlotFree(world, c))
            Seat(world, c, FreeOrdinal());
    const int seated = BotCount(*game);
    GamePilots& pilots = PilotsOf(*game);
    // Reported once per seated count; otherwise repeated calls for the same shortage would fill
    // the log.
    if (seated < game->botsWanted && pilots.lastReported != seated)
        LogPrint("Bots: %d wanted, %d seated: no other client slot is free\n", game->botsWanted, seated);
    pilots.lastReported = seated;
    return seated;
}

// The name must match exactly, and the lowest matching slot is the only one kicked. The search
// starts at 1, so client 0 cannot be kicked.
bool KickPlayer(World& world, const char* name)
{
    if (!game || !name)
        return false;
    for (int c = 1; c <= kNetMaxClients; ++c) {
        const NetPackUserInfo& info = game->userInfo[c];
        const std::string held(info.name,
                               static_cast<size_t>(NetNameLength(info.name, NetPackUserInfo::kNameField)));
        if (held.empty() || held != name)
            continue;
        if (game->botSlot[c]) {
            // A kicked bot stays out: one bot fewer is wanted.
            Unseat(world, c, "kicked");
            game->botsWanted = std::max(0, game->botsWanted - 1);
            PilotsOf(*game).lastReported = BotCount(*game);
            return true;
        }
        if (world.IsAdmitted(c) && netSys) {
            LogPrint("%s kicked (client %d)\n", held.c_str(), c);
            netSys->FreeClient(c);
            return true;
        }
    }
    LogPrint("kick: nobody is called '%s'\n", name);
    return false;
}

void BotYieldsSlot(World& world, int client)
{
    // botsWanted stays as it is, so KeepBotsSeated can seat a replacement once another slot is
    // free.
    if (IsBotSlot(client))
        Unseat(world, client, "a person took its slot");
}

void KeepBotsSeated(World& world)
{
    if (!Serving() || BotCount(*game) == game->botsWanted)
        return;
    // Without a free slot a shortage cannot be mended, so SetBotCount is called only if a slot is
    // free or there are too many bots.
    bool anyFree = false;
    for (int c = 1; c <= kNetMaxClients && !anyFree; ++c)
        anyFree = SlotFree(world, c);
    if (anyFree || BotCount(*game) > game->botsWanted)
        SetBotCount(world, game->botsWanted);
}

void BotsThink(World& world, float dt)
{
    if (!game || !game->isServer)
        return;
    // The script pilots are matched to the world here only. BotsFly uses their ship pointers as
    // they stand, so these ships must still exist when it runs.
    GamePilots& pilots = PilotsOf(*game);
    UpdateScriptPilots(world, pilots);
    for (ScriptPilot& p : pilots.scripted)
        p.seat.command = p.seat.pilot.Fly(world, p.ship, dt);
    if (!Serving())
        return;
    for (int c = 1; c <= kNetMaxClients; ++c)
        if (game->botSlot[c])
            pilots.seats[c].command = pilots.seats[c].pilot.Fly(world, world.GetPlayerShip(c), dt);
}

void BotsFly(World& world, float dt)
{
    if (!game || !game->isServer)
        return;
    GamePilots& pilots = PilotsOf(*game);
    // The scripts' ships move with the other objects after this.
    for (ScriptPilot& p : pilots.scripted)
        world.PlayerControl(p.ship, -1, dt, Clamped(p.seat.command));
    if (!Serving())
        return;
    for (int c = 1; c <= kNetMaxClients; ++c) {
        if (!game->botSlot[c])
            continue;
        // The record a client would send: the command's states, the time.
        NetPackUserInput record;
        std::memcpy(record.actions, pilots.seats[c].command.actions, sizeof(pilots.seats[c].command.actions));
        // Whole milliseconds, rounded down: a dt of 0.0167 is sent as 16. The exact dt is passed
        // beside it.
        record.ticks.Set(static_cast<uint16_t>(dt * 1000.0f));
        ApplyShipInput(world, c, record, dt, true);
    }
}

void FlyLocalShipByBot(Game& g)
{
    if (!g.localBot || !g.world)
        return;
    GamePilots& pilots = PilotsOf(g);
    // Made on first use and again after a world change, since PilotsOf then clears the flag.
    if (!pilots.localReady) {
        pilots.local = Pilot(PilotSkill::ForPlayer(), PilotSeed(g, 0));
        pilots.localReady = true;
    }
    // A frame without a measured length counts as 0.016 seconds, so the pilot gets a positive time
    // step.
    const float dt = g.frameSeconds > 0.0f ? g.frameSeconds : 0.016f;
    g.localCommand = pilots.local.Fly(*g.world, g.world->GetPlayer1(), dt);
}
