/*
 * Holds the rules for joining and running a network match: what a server accepts from a client's
 * input and introduction, how team scores are added up, and how a client enters. A client calls
 * MatchConnect first, which supplies the server's object count and score limit, and MatchIntroduce
 * then checks them against the level built here. Values that do not fit are replaced by permitted
 * ones, while a failed entry leaves its reason in game.menuMessage.
 */
#include <Game/Session/MatchFlow.h>

#include <Game/Core/Config.h>
#include <Game/Match/Game.h>
#include <Game/Net/Network.h>
#include <Game/World/World.h>
#include <Game/Session/ModeRules.h>
#include <Game/Script/GameLua.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kFullState = 255;

// Fits a table value into a byte: 300 becomes 255, and zero or less becomes whenZero.
uint8_t RowValue(int32_t value, uint8_t whenZero)
{
    if (value <= 0)
        return whenZero;
    return static_cast<uint8_t>(std::min<int32_t>(value, kFullState));
}

// A script class is a global table; read raw so the globals lock never
// trips on a name that does not exist.
bool IsShipClass(lua_State* L, const std::string& name)
{
    LuaStackBlock block(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return false;
    // shipName may be inherited from a base class: a normal read.
    lua_getfield(L, -1, "shipName");
    // lua_isstring accepts numbers too, so a numeric shipName also passes.
    return lua_isstring(L, -1) != 0;
}

} // namespace

uint8_t MaxActionState(const ActionDesc& row)
{
    // A row with a mouse binding may take the full range, whatever its kind.
    if (row.mouse != 0)
        return kFullState;
    switch (row.kind) {
    case ACTION_PRESS:
        return 1;
    case ACTION_TOGGLE:
        return RowValue(row.value1, 1);
    case ACTION_HOLD:
        return RowValue(row.value1, kFullState);
    // An unknown kind permits no state but 0, so the action stays off.
    default:
        return 0;
    }
}

// Counts no more time than the message claims and no more than really passed. A claim of 50 ticks
// after 20 real ones at 1000 per second gives 0.02 seconds, before the kMaxInputSeconds cap.
float InputFrameSeconds(uint16_t messageTicks, uint32_t realTicksSinceLast, uint32_t ticksPerSecond)
{
    if (ticksPerSecond == 0)
        ticksPerSecond = 1000;
    const uint32_t ticks = std::min<uint32_t>(messageTicks, realTicksSinceLast);
    const float seconds = static_cast<float>(ticks) / static_cast<float>(ticksPerSecond);
    return std::min(seconds, kMaxInputSeconds);
}

void ClampUserInput(NetPackUserInput& input, const ActionDesc* rows, int rowCount)
{
    for (int i = 0; i < NetPackUserInput::kActionCount; ++i) {
        // Actions beyond the table, or all of them without a table, are forced to 0.
        const uint8_t most = rows && i < rowCount ? MaxActionState(rows[i]) : 0;
        input.actions[i] = std::min(input.actions[i], most);
    }
    // NaN and infinity would spread through later arithmetic, so they become 0; finite rotations
    // pass unchanged.
    for (NetFloat* f : {&input.rot.x, &input.rot.y, &input.rot.z})
        if (!std::isfinite(f->Get()))
            f->Set(0.0f);
}

Str AdmittedShipClass(const char* field, int fieldSize)
{
    const std::string name(field, static_cast<size_t>(NetNameLength(field, fieldSize)));
    lua_State* L = GetLuaState();
    if (L && !name.empty() && IsShipClass(L, name))
        return Str(name.c_str());
    return Str(kDefaultShipClass);
}

int AdmittedTeam(int team)
{
    return team >= 1 && team <= kTeams ? team : 1;
}

// Recounts from the kills on each call, so the kills of a player who is no longer present drop
// out. Two present players of team 1 with 3 and 2 kills make teamScore[0] 5. The totals are stored
// before the winner check.
int EvaluateEliminate(Game& game, const bool present[kNetPeerCount])
{
    int scores[kTeams] = {};
    for (int c = 0; c < kNetPeerCount; ++c) {
        if (!present[c])
            continue;
        const int team = game.userInfo[c].team - 1;
        if (team >= 0 && team < kTeams)
            scores[team] += game.kills[c];
    }
    std::copy(std::begin(scores), std::end(scores), game.teamScore);
    return CheckForWinner(game);
}

NetPackSlots SlotsRecord(const Game& game, int client)
{
    NetPackSlots record;
    // An unknown client gets a default record instead of a read outside the arrays.
    if (client < 0 || client >= kNetPeerCount)
        return record;
    record.client = static_cast<uint16_t>(client);
    for (int s = 0; s < NetPackSlots::kSlotCount; ++s) {
        record.slotType[s] = game.slotType[client][s];
        record.slotCount[s] = game.slotCount[client][s];
    }
    const int active = game.activeSlot[client];
    record.activeSlot = static_cast<unsigned char>(active);
    // An index of kSlotCount or more has no name to copy.
    if (active < NetPackSlots::kSlotCount)
        std::memcpy(record.activeName, game.slotName[client][active], NetPackSlots::kNameField);
    return record;
}

namespace {

// The false result lets callers log, set the menu message and leave in one return statement.
bool FailStart(Game& game, const char* reason)
{
    LogPrint("%s\n", reason);
    game.menuMessage = reason;
    return false;
}

} // namespace

void StartServerMatch(Game& game)
{
    game.matchRunning = true;
    game.showScore = false;
    if (netSys && netSys->isServer && netSys->peersOpen) {
        NetPackRunGame run;
        netSys->SendToAll(NetRecordBytes(run));
    }
}

bool MatchConnect(Game& game, int& levelCount, int& maxScore)
{
    if (!netSys)
        return FailStart(game, "Could not connect to server");
    switch (netSys->Connect(levelCount, maxScore)) {
    case 0:
        // The server's mode replaces the one set locally.
        game.gameType = netSys->gameType;
        return true;
    case 1:
        // The transport has logged the refusal; the menu shows it.
        game.menuMessage = "Could not connect - server is full";
        return false;
    default:
        return FailStart(game, "Could not connect to server");
    }
}

bool MatchIntroduce(Game& game, const World& world, int levelCount, int maxScore)
{
    // Client ids start at 1 because 0 stands for the server, so a lower id means there is no
    // accepted connection.
    if (!netSys || netSys->localClientId < 1)
        return FailStart(game, "Could not connect to server");
    // The local level must be built before this call, or the counts cannot agree.
    if (levelCount != world.GetWorldObjects()) {
        Str why;
        why.printf(
            "Incorrect level loaded: the server's level has %d objects, this machine's %d (every machine "
            "must build the same level objects; server-only ones belong in SetupTools)",
            levelCount, world.GetWorldObjects());
        return FailStart(game, why.data());
    }
    // A limit of zero or less becomes 1.
    game.maxScore = maxScore > 0 ? maxScore : 1;
    NetPackUserInfo info;
    info.clientId = static_cast<uint16_t>(netSys->localClientId);
    NetCopyName(info.name, NetPackUserInfo::kNameField, CfgGetStr("player_name", "Player").data());
    NetCopyName(info.ship, NetPackUserInfo::kShipField, CfgGetStr("player_ship", kDefaultShipClass).data());
    // Brought into range before the cast, since a large configured number would not survive the
    // narrowing.
    info.team = static_cast<signed char>(AdmittedTeam(CfgGetInt("player_team", 1)));
    info.levelCount = static_cast<uint16_t>(levelCount);
    netSys->SendToServer(NetRecordBytes(info));
    netSys->FlushSends();
    return true;
}
