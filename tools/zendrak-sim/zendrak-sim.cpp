// zendrak-sim: runs a level headless (no window, no OpenGL, no audio device)
// for a number of fixed server steps and prints what happened.
//
//   zendrak-sim [--data DIR]... [--set KEY=VALUE]... [--steps N] [--step-ms MS]
//               [--input FILE] [--serve | --join ADDRESS] [--bot] [--bots N] [--dump] LEVEL
//
// LEVEL names Levels/LEVEL.lua on the data search path. An input file (the
// input library's replay format) is played into the player's action table.
// --serve runs a server of the configured mode (--set game_type=N, not
// single player) that clients can join; --join ADDRESS (or "lan") makes the
// runner a client of that server, loading the same LEVEL. A networked run
// keeps to real time, one step every MS, starts its match when the server's
// Enter comes (an input file), and ends early when the game ends (the
// server ended it or was lost). --bot flies the player's ship by the pilot
// brain instead of the keys; --bots N seats N bots in a server's free client
// slots (the setting net_bots). --dump lists every object at the end, the
// HUD slots of every client that has any, and the players the game knows.
// Message-line texts are printed as they appear; at the end one summary
// line. A script error is printed with its file:line and exits 1.

#include <Game/Host/GameHost.h>
#include <Game/Session/MatchFlow.h>
#include <Game/Session/Bots.h>
#include <Game/Match/Game.h>
#include <Game/Core/Config.h>
#include <Game/Core/GameEnums.h>
#include <Game/Script/ScriptOutput.h>
#include <Game/Core/KeyTables.h>
#include <Game/World/GameObject.h>
#include <Game/Net/NetMessages.h>
#include <Game/Net/Network.h>
#include <Game/Script/GameLua.h>
#include <Game/World/World.h>
#include <Input/InputLua.h>
#include <Input/InputSystem.h>
#include <Sound/SoundLua.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/TimeSystem.h>
#include <Vexo/VexoLua.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

struct Options {
    std::vector<std::string> dataDirs;
    std::vector<std::pair<std::string, std::string>> settings;
    long steps = 1000;
    long stepMs = 16;
    std::string inputFile;
    std::string join;
    bool serve = false;
    bool dump = false;
    bool bot = false;
    long bots = -1;
    std::string level;
};

bool scriptFailed = false;
// Set by the first script error: the run stops at the next check.

// The timer of a run that is not networked: it stands between steps and
// each step moves it on by the step's time, so what counts timer ticks (the
// missile lock, message-line lifetimes) sees simulated time.
class StepTimer : public TimeSystem {
public:
    void Update() override {}
};

// A script error ends the run: printed (the message starts with file:line),
// exit code 1. Only the first is printed: what follows would only be the
// errors it causes (a level that did not load preloads nothing). The run
// checks the flag after start-up and after every step.
int SimAlert(lua_State* L)
{
    if (!scriptFailed) {
        std::fprintf(stderr, "%s\n", luaL_tolstring(L, 1, nullptr));
        std::fflush(stderr);
        lua_pop(L, 1);
    }
    scriptFailed = true;
    return 0;
}

void Usage()
{
    std::fprintf(stderr, "usage: zendrak-sim [--data DIR]... [--set KEY=VALUE]... [--steps N] [--step-ms MS] "
                         "[--input FILE] [--serve | --join ADDRESS] [--bot] [--bots N] [--dump] LEVEL\n");
}

bool ParseCount(const char* text, long min, long& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < min || v > 100000000)
        return false;
    out = v;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) {
            o.dataDirs.push_back(argv[++i]);
        } else if (arg == "--set" && hasValue) {
            const std::string kv = argv[++i];
            const size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0)
                return false;
            o.settings.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (arg == "--steps" && hasValue) {
            if (!ParseCount(argv[++i], 0, o.steps))
                return false;
        } else if (arg == "--step-ms" && hasValue) {
            if (!ParseCount(argv[++i], 1, o.stepMs))
                return false;
        } else if (arg == "--input" && hasValue) {
            o.inputFile = argv[++i];
        } else if (arg == "--join" && hasValue) {
            o.join = argv[++i];
            if (o.join.empty())
                return false;
        } else if (arg == "--serve") {
            o.serve = true;
        } else if (arg == "--bot") {
            o.bot = true;
        } else if (arg == "--bots" && hasValue) {
            if (!ParseCount(argv[++i], 0, o.bots))
                return false;
        } else if (arg == "--dump") {
            o.dump = true;
        } else if (!arg.empty() && arg[0] != '-' && o.level.empty()) {
            o.level = arg;
        } else {
            return false;
        }
    }
    return !o.level.empty();
}

// cfg with the runner's defaults (single player on a server, no music),
// then the --set values: numbers as numbers, everything else as strings.
void SetGlobalTable(lua_State* L, const Options& o)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_newtable(L);
    const int cfg = lua_gettop(L);
    lua_pushinteger(L, 1);
    lua_setfield(L, cfg, "game_type");
    lua_pushinteger(L, 1);
    lua_setfield(L, cfg, "net_machine_type");
    lua_pushinteger(L, 0);
    lua_setfield(L, cfg, "music");
    if (!o.join.empty()) {
        lua_pushinteger(L, 0);
        lua_setfield(L, cfg, "net_machine_type");
        lua_pushstring(L, o.join.c_str());
        lua_setfield(L, cfg, "net_server_address");
    }
    if (o.bot) {
        lua_pushinteger(L, 1);
        lua_setfield(L, cfg, "player_bot");
    }
    if (o.bots >= 0) {
        lua_pushinteger(L, o.bots);
        lua_setfield(L, cfg, "net_bots");
    }
    for (const auto& [key, value] : o.settings) {
        if (lua_stringtonumber(L, value.c_str()) == 0)
            lua_pushstring(L, value.c_str());
        lua_setfield(L, cfg, key.c_str());
    }
    lua_setfield(L, -2, "cfg");
    lua_pop(L, 1);
}

struct Counts {
    long created = 0;
    long destroyed = 0;
    long collisions = 0;
};

// The HUD slots of each client that has any: the active slot, then each
// slot's icon (a network class), count and name (a client is sent only the
// active slot's name).
void PrintSlots()
{
    for (int c = 0; c < kGameClients; ++c) {
        bool any = false;
        for (int s = 0; s < kSlotsPerClient; ++s)
            any = any || game->slotType[c][s] != 0;
        if (!any)
            continue;
        std::printf("slots client=%d active=%d", c, game->activeSlot[c] + 1);
        for (int s = 0; s < kSlotsPerClient; ++s)
            std::printf(" %d:%d:%d:%.*s", s + 1, game->slotType[c][s], game->slotCount[c][s], kSlotNameSize,
                        game->slotName[c][s]);
        std::printf("\n");
    }
}

// The players this game knows (the score table's rows): slot, name,
// alliance, kills and deaths.
void PrintPlayers(const World* w)
{
    for (int c = 0; c < kGameClients; ++c) {
        const NetPackUserInfo& info = game->userInfo[c];
        const int length = NetNameLength(info.name, NetPackUserInfo::kNameField);
        if (length == 0 && !w->GetPlayerShip(c))
            continue;
        std::printf("player client=%d name=%.*s team=%d kills=%d deaths=%d\n", c, length, info.name,
                    info.team, game->kills[c], game->deaths[c]);
    }
}

std::unordered_set<const GameObject*> ObjectSet(const World* w)
{
    std::unordered_set<const GameObject*> set;
    for (int i = 0; i < w->NumObjs(); ++i)
        set.insert(w->GetObj(i));
    return set;
}

// One server step of stepMs, counting objects that entered and left and the
// objects that had a collision response.
void Step(World* w, long stepMs, uint32_t& now, Counts& counts)
{
    game->gameTime += static_cast<uint32_t>(stepMs);
    game->frameSeconds = static_cast<float>(stepMs) / 1000.0f;
    now += static_cast<uint32_t>(stepMs);
    if (auto* timer = dynamic_cast<StepTimer*>(TimeSystem::instance.get()))
        timer->ticks = now;
    if (InputSystem* input = InputSystem::instance.get()) {
        input->UpdateAt(now);
        generalKeys.Check(input);
        player1Keys.Check(input);
    }
    game->startPressed = StartKeyPressed();
    game->localCommand = LocalShipCommand();
    FlyLocalShipByBot(*game);
    for (int i = 0; i < w->NumObjs(); ++i)
        w->GetObj(i)->lastHitObject = nullptr;
    const auto before = ObjectSet(w);
    game->StepWorld();
    const auto after = ObjectSet(w);
    for (const GameObject* o : after)
        if (!before.count(o))
            ++counts.created;
    for (const GameObject* o : before)
        if (!after.count(o))
            ++counts.destroyed;
    for (int i = 0; i < w->NumObjs(); ++i)
        if (w->GetObj(i)->lastHitObject)
            ++counts.collisions;
}

void PrintNewMessageLines()
{
    const int fresh = static_cast<int>(game->pendingMessages.size() + game->pendingTexts.size());
    game->UpdateMessageLine();
    const int count = game->messageLineCount;
    for (int i = count - (fresh < count ? fresh : count); i < count; ++i)
        std::printf("%s\n", static_cast<const char*>(game->messageLines[i]));
}

int Run(GameHost& host, const Options& o)
{
    for (const std::string& dir : o.dataDirs)
        AddDataDir(Str(dir.c_str()));
    AddDataDir(Str(ZENDRAK_BUILD_DATA_DIR));

    if (!host.OpenScripts()) {
        std::fprintf(stderr, "zendrak-sim: could not open the script state\n");
        return 1;
    }
    lua_State* L = host.Script();
    lua_register(L, "_ALERT", SimAlert);
    SetGlobalTable(L, o);

    InputSystem::instance = new InputSystem(INPUTF_NO_MOUSE);
    InputSystem::instance->Init(nullptr, nullptr, true);
    if (!o.inputFile.empty() && !InputSystem::instance->StartReplay(o.inputFile.c_str())) {
        std::fprintf(stderr, "zendrak-sim: could not read input file %s\n", o.inputFile.c_str());
        return 1;
    }

    host.MakeGame();
    if (!host.RunStartupScript() || scriptFailed) {
        std::fprintf(stderr, "Could not load Scripts/InitGame.lua\n");
        return 1;
    }

    const std::string levelName = "Levels/" + o.level + ".lua";
    Str levelPath;
    if (!ResolveDataFile(Str(levelName.c_str()), levelPath)) {
        std::fprintf(stderr, "Could not find level file\n");
        return 1;
    }
    // The level is named the way scripts name files (on the data search
    // path), so that the world's Load takes it like any other.
    if (!host.StartMatch(Str(levelName.c_str())) || scriptFailed || !game->world) {
        if (!scriptFailed)
            std::fprintf(stderr, "zendrak-sim: could not start level %s%s%s\n",
                         static_cast<const char*>(levelPath), game->menuMessage.IsEmpty() ? "" : ": ",
                         game->menuMessage.data());
        return 1;
    }
    // Single player runs at once; a networked match starts on the server's
    // Enter (an input file) and on the clients when the server says so.
    const bool networked = o.serve || !game->isServer;
    if (!networked) {
        StartServerMatch(*game);
        TimeSystem::instance = new StepTimer;
    }

    World* w = game->world;
    Counts counts;
    counts.created = w->NumObjs();
    uint32_t now = 0;
    const uint64_t handlersBefore = GameLuaGetStats().handlerCalls;
    long steps = 0;
    int winner = game->winner;
    long wonAtStep = 0;
    for (; steps < o.steps && !game->endRequested; ++steps) {
        Step(w, o.stepMs, now, counts);
        PrintNewMessageLines();
        if (game->winner != winner && game->winner >= 0)
            wonAtStep = steps + 1;
        winner = game->winner;
        if (networked)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.stepMs));
        if (scriptFailed)
            return 1;
    }

    Point3Vexo player;
    if (const GameObject* p1 = w->GetPlayer1())
        player = p1->GetPos();
    std::printf(
        "steps=%ld objects=%d created=%ld destroyed=%ld collisions=%ld events=%llu player=%.1f,%.1f,%.1f\n",
        steps, w->NumObjs(), counts.created, counts.destroyed, counts.collisions,
        static_cast<unsigned long long>(GameLuaGetStats().handlerCalls - handlersBefore), player.x, player.y,
        player.z);
    if (networked)
        std::printf("match client=%d running=%d winner=%d teams=%d,%d,%d,%d ended=%d scoretable=%d\n",
                    netSys ? netSys->localClientId : -1, game->matchRunning ? 1 : 0, game->winner,
                    game->teamScore[0], game->teamScore[1], game->teamScore[2], game->teamScore[3],
                    game->endRequested ? 1 : 0, game->showScore ? 1 : 0);
    std::printf("script memory: peak %zu KB, limit %zu MB\n", LuaMemoryPeak(L) >> 10,
                LuaMemoryLimit(L) >> 20);
    if (o.dump) {
        for (int i = 0; i < w->NumObjs(); ++i) {
            const GameObject* obj = w->GetObj(i);
            const Point3Vexo p = obj->GetPos();
            std::printf("object %d %s class=%d client=%d health=%d pos=%.0f,%.0f,%.0f\n", i, obj->name,
                        obj->nNetClass, obj->iClient, obj->health, p.x, p.y, p.z);
        }
        PrintSlots();
        PrintPlayers(w);
    }
    // Last, so that it does not come between the lines the run printed.
    if (wonAtStep > 0 && game->winner >= 0)
        std::printf("The %s alliance wins the game ! (step %ld)\n", AllianceName(game->winner), wonAtStep);
    std::fflush(stdout);
    // A networked run says goodbye, so the peers see it leave at once.
    if (networked)
        host.EndMatch();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    int result = 0;
    {
        GameHost host;
        result = Run(host, options);
        std::fflush(stdout);
        // The match, the game and the script state end in the host's order,
        // a failed start's half-made game with them; the input system after.
        host.Shutdown();
        InputSystem::instance = nullptr;
    }
    return result;
}
