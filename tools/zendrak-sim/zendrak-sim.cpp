// zendrak-sim: runs a level headless (no window, no OpenGL, no audio device)
// for a number of fixed server steps and prints what happened.
//
//   zendrak-sim [--data DIR]... [--set KEY=VALUE]... [--steps N] [--step-ms MS]
//               [--input FILE] [--serve | --join ADDRESS] [--bot] [--bots N] [--dump] LEVEL
//   zendrak-sim [--data DIR]... [--set KEY=VALUE]... --check LEVEL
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
#include <Game/World/ScriptProblems.h>
#include <Game/Script/ScriptGlobals.h>
#include <Input/InputLua.h>
#include <Input/InputSystem.h>
#include <Sound/SoundLua.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/TimeSystem.h>
#include <Vexo/VexoLua.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
    bool check = false;
    bool help = false;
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

// print(x): the script's output goes to standard output as it comes
// (before it, any text write left pending).
int SimPrint(lua_State* L)
{
    FlushPendingOutput();
    lua_settop(L, 1);
    std::printf("%s\n", luaL_tolstring(L, 1, nullptr));
    std::fflush(stdout);
    return 0;
}

const char* const kUsage =
    "usage: zendrak-sim [options] LEVEL\n"
    "       zendrak-sim [--data DIR]... [--set KEY=VALUE]... --check LEVEL\n"
    "Runs the level Levels/LEVEL.lua headless (no window, OpenGL or audio device) with the\n"
    "game's scripts for a number of fixed server steps and prints what happened: the\n"
    "scripts' print output and message-line texts as they come, then one summary line.\n"
    "A script error is printed with its file:line and exits 1.\n"
    "  --data DIR        also look for data in DIR (may repeat; its Scripts/Mod.lua runs\n"
    "                    after the game's scripts)\n"
    "  --set KEY=VALUE   a setting (cfg key), as on the game's command line\n"
    "  --steps N         server steps to run (1000)\n"
    "  --step-ms MS      milliseconds of game time per step (16)\n"
    "  --input FILE      replays an input file (the input library's replay format) into\n"
    "                    the player's keys\n"
    "  --serve           a server of the configured mode that clients can join; keeps to\n"
    "                    real time, starts its match on Enter (from --input)\n"
    "  --join ADDRESS    a client of that server (\"lan\" finds one on the local network)\n"
    "  --bot             the pilot brain flies the player's ship\n"
    "  --bots N          N bots in a server's free client slots\n"
    "  --dump            lists every object at the end and each client's HUD slots\n"
    "  --check           checks the level instead of running it: builds it in every mode\n"
    "                    that plays it (single player when none names it in modeLevels),\n"
    "                    as a server and as a client, and reports with the file and line\n"
    "                    script errors, missing models, textures and sounds, resources\n"
    "                    used but not pre-loaded, fields of the wrong type (w.stars, the\n"
    "                    sun's pos, a ship class's topSpeed, ...) and level objects that\n"
    "                    a client would not build as the server does; exits 1 on any\n"
    "  -h, --help        show this text\n";

void Usage()
{
    std::fputs(kUsage, stderr);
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
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "-h" || arg == "--help") {
            o.help = true;
            return true;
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
    AddDefaultDataDirs(ZENDRAK_BUILD_DATA_DIR);

    if (!host.OpenScripts()) {
        std::fprintf(stderr, "zendrak-sim: could not open the script state\n");
        return 1;
    }
    lua_State* L = host.Script();
    lua_register(L, "_ALERT", SimAlert);
    lua_register(L, "print", SimPrint);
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

// ---- the level check

std::vector<std::string> checkProblems;

void AddProblem(const std::string& line)
{
    if (std::find(checkProblems.begin(), checkProblems.end(), line) == checkProblems.end())
        checkProblems.push_back(line);
}

void CollectProblem(const char* where, const char* text)
{
    AddProblem(where && *where ? std::string(where) + ": " + text : std::string(text));
}

// A script error is one problem: its first line (file:line: message).
int CheckAlert(lua_State* L)
{
    std::string message = luaL_tolstring(L, 1, nullptr);
    lua_pop(L, 1);
    AddProblem("script error: " + message.substr(0, message.find('\n')));
    return 0;
}

// The value of a class's field, read raw along its parents.
void PushClassField(lua_State* L, int cls, const char* key)
{
    lua_pushvalue(L, cls);
    for (int depth = 0; depth < 64 && lua_istable(L, -1); ++depth) {
        lua_pushstring(L, key);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            lua_remove(L, -2);
            return;
        }
        lua_pop(L, 1);
        lua_pushstring(L, "__parent");
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    lua_pushnil(L);
}

// The script file and line that set a class's field, searched in the data
// directories' scripts; "" when none is found.
std::string ClassFieldWhere(const std::string& cls, const std::string& key)
{
    namespace fs = std::filesystem;
    for (int d = 0; d < NumDataDirs(); ++d) {
        std::error_code ec;
        for (const char* folder : {"Scripts", "Levels"})
            for (const auto& entry : fs::directory_iterator(fs::path(GetDataDir(d).data()) / folder, ec)) {
                if (entry.path().extension() != ".lua")
                    continue;
                const std::string path = entry.path().string();
                const Str where = FieldWhere(Str(path.c_str()), key.c_str(), cls.c_str());
                if (where.Length() > static_cast<int>(path.size()))
                    return where.data();
            }
    }
    return std::string();
}

// Each ship class's fields keep the types CombatShip's have.
void CheckShipClasses(lua_State* L)
{
    LuaStackBlock block(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const int globals = lua_gettop(L);
    lua_getfield(L, globals, "CombatShip");
    const int base = lua_gettop(L);
    if (!lua_istable(L, base))
        return;
    for (const Str& name : ScriptShipClasses()) {
        lua_getfield(L, globals, name.data());
        const int cls = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, cls) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING && !lua_isfunction(L, -1)) {
                const std::string key = lua_tostring(L, -2);
                PushClassField(L, base, key.c_str());
                const int wanted = lua_type(L, -1), given = lua_type(L, -2);
                if (wanted != LUA_TNIL && wanted != LUA_TFUNCTION && wanted != given) {
                    std::string shown = lua_typename(L, given);
                    if (given == LUA_TSTRING)
                        shown += std::string(" (\"") + lua_tostring(L, -2) + "\")";
                    const std::string where = ClassFieldWhere(name.data(), key);
                    AddProblem((where.empty() ? std::string() : where + ": ") + "ship class " + name.data() +
                               ": " + key + " is a " + shown + "; the game wants a " +
                               lua_typename(L, wanted));
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

// The level's objects that a client builds otherwise than the server.
void CompareBuilds(const std::string& level, int mode, const std::vector<Str>& server,
                   const std::vector<Str>& client)
{
    if (server == client)
        return;
    std::size_t i = 0;
    while (i < server.size() && i < client.size() && server[i] == client[i])
        ++i;
    std::string text = level + ": " + GameTypeName(mode) + ": a server builds " +
                       std::to_string(server.size()) + " level objects and a client " +
                       std::to_string(client.size()) + "; from object " + std::to_string(i + 1) +
                       " on they differ (server: '" + (i < server.size() ? server[i].data() : "none") +
                       "', client: '" + (i < client.size() ? client[i].data() : "none") +
                       "'). Every machine must build the same level objects: objects only the server makes "
                       "belong in w:SetupTools.";
    AddProblem(text);
}

int RunCheck(GameHost& host, const Options& o)
{
    for (const std::string& dir : o.dataDirs)
        AddDataDir(Str(dir.c_str()));
    AddDataDir(Str(ZENDRAK_BUILD_DATA_DIR));
    if (!host.OpenScripts()) {
        std::fprintf(stderr, "zendrak-sim: could not open the script state\n");
        return 1;
    }
    lua_State* L = host.Script();
    lua_register(L, "_ALERT", CheckAlert);
    lua_register(L, "print", SimPrint);
    SetGlobalTable(L, o);
    SetScriptProblemHook(CollectProblem);
    host.MakeGame();
    game->noLocalPlayer = true;

    const std::string levelName = "Levels/" + o.level + ".lua";
    Str levelPath;
    if (!host.RunStartupScript()) {
        AddProblem("the game's start-up scripts did not run");
    } else if (!ResolveDataFile(Str(levelName.c_str()), levelPath)) {
        AddProblem("unknown level '" + o.level + "': no " + levelName + " in the data directories");
    } else {
        std::vector<int> modes;
        for (int mode = GAMETYPE_SINGLE; mode <= GAMETYPE_DOWNLOAD; ++mode)
            if (ModeLevel(mode) == Str(o.level.c_str()))
                modes.push_back(mode);
        // A mode given on the command line is checked too.
        for (const auto& [key, value] : o.settings) {
            const int mode = std::atoi(value.c_str());
            if (key == "game_type" && mode >= GAMETYPE_SINGLE && mode <= GAMETYPE_DOWNLOAD &&
                std::find(modes.begin(), modes.end(), mode) == modes.end())
                modes.push_back(mode);
        }
        if (modes.empty())
            modes.push_back(GAMETYPE_SINGLE);
        for (int mode : modes) {
            std::vector<Str> server, client;
            if (!game->BuildLevelOnly(Str(levelName.c_str()), mode, true, server))
                AddProblem(levelName + ": " + GameTypeName(mode) + ": the level did not load");
            // Nobody joins a single-player game.
            if (mode != GAMETYPE_SINGLE) {
                game->BuildLevelOnly(Str(levelName.c_str()), mode, false, client);
                CompareBuilds(levelPath.data(), mode, server, client);
            }
            std::printf("check: %s built in %s: %zu level objects\n", levelName.c_str(), GameTypeName(mode),
                        server.size());
        }
        CheckShipClasses(L);
    }
    SetScriptProblemHook(nullptr);
    for (const std::string& line : checkProblems)
        std::printf("%s\n", line.c_str());
    if (checkProblems.empty()) {
        std::printf("check: %s: no problems\n", levelName.c_str());
        return 0;
    }
    std::printf("check: %s: %zu problem%s\n", levelName.c_str(), checkProblems.size(),
                checkProblems.size() == 1 ? "" : "s");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int result = 0;
    {
        GameHost host;
        result = options.check ? RunCheck(host, options) : Run(host, options);
        std::fflush(stdout);
        // The match, the game and the script state end in the host's order,
        // a failed start's half-made game with them; the input system after.
        host.Shutdown();
        InputSystem::instance = nullptr;
    }
    return result;
}
