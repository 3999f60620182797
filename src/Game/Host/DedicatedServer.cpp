/*
 * Runs a game server without a local player, controlled from the standard input. Run starts it,
 * then alternates Step with a short sleep until a signal, a console command, a time limit or the
 * last match asks for the end, and then shuts it down. Each Step runs the console lines that have
 * come in, lets the game host do one pass, and compares the game with what was remembered from the
 * pass before, to log joins and scores and to move the match between waiting, running and won. The
 * console is read by a second thread, which hands its lines over through a queue guarded by a
 * mutex.
 */
#include "Game/Host/DedicatedServer.h"
#include "Game/Session/Bots.h"
#include "Game/Host/GameHost.h"
#include "Game/Host/Reports.h"
#include "Game/Session/MatchFlow.h"
#include "Game/Core/Config.h"
#include "Game/Match/Game.h"
#include "Game/Script/ScriptOutput.h"
#include "Game/Net/Network.h"
#include "Game/Script/GameLua.h"
#include "Game/Core/GameEnums.h"
#include "Game/World/World.h"
#include "Session/GameNetLink.h"
#include <Utils/DataPath.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/OSInfo.h>
#include <Utils/TermConsole.h>
#include <Utils/TimeSystem.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// Between the win and the next match the players read the scores.
constexpr uint32_t kBetweenMatchesMs = 5000;
// After the last win, time for the players to read the win screen before the
// server ends the game (and the clients go back to their menu).
constexpr uint32_t kLastWinGraceMs = 4000;
// How often the console reader looks whether it is asked to end.
constexpr int kReaderPollMs = 100;
// Console lines longer than this are cut.
constexpr size_t kMaxLineLength = 4096;

// This is the type the language lets a signal handler write. It belongs to the whole process, so
// Run clears it at the end; otherwise a later Run would stop at once.
volatile std::sig_atomic_t stopSignalled = 0;

static_assert(kNetPeerCount == 17, "DedicatedServer keeps one entry per client id");

uint32_t MsToTicks(uint32_t ms)
{
    // The product is taken in 64 bits: at 1,000,000 ticks a second, 5000 ms gives 5,000,000,000
    // before the division, which no longer fits in 32.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) * TimeSystem::TicksPerSecond() / 1000);
}

// Puts the working directory in front of a relative name without tidying "." or ".." in it. If the
// directory cannot be read, the name comes back as it was.
std::string AbsolutePath(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" + name : name;
}

// A name from a client, fit for a log line: within its field, control
// characters replaced.
std::string PrintableName(const char* field, size_t width)
{
    // The field may be filled to its last byte with no terminator, so the length is looked for
    // within the width only.
    std::string name(field, strnlen(field, width));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return name.empty() ? std::string("(no name)") : name;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

extern "C" void OnStopSignal(int)
{
    RequestDedicatedStop();
}

} // namespace

// Does no more than set a flag, because it runs inside a signal handler, where logging or freeing
// memory is not allowed. StopRequested sees the flag on the next turn of the loop in Run.
void RequestDedicatedStop()
{
    stopSignalled = 1;
}

// Console lines from the standard input, read by a thread of their own so
// that a half-typed command never holds up the game. On a terminal the
// line editor of the terminal console is used (Ctrl+C in its raw mode asks
// the server to stop); any other input is read line by line.
struct DedicatedServer::LineReader {
    class Terminal : public TermConsole {
    public:
        explicit Terminal(LineReader& owner) : reader(owner) {}
        // Waits for a key while the reader is not asked to end; Escape (the
        // line is dropped) when it is.
        char GetChar() override
        {
            while (!reader.quit) {
                // The wait is cut into short pieces so that quit is noticed within about
                // kReaderPollMs even when nobody types.
                pollfd in{inFd, POLLIN, 0};
                const int ready = poll(&in, 1, kReaderPollMs);
                // A wait broken off by a signal counts as a timeout; any other error ends the
                // reading of this line.
                if (ready < 0 && errno != EINTR)
                    break;
                if (ready <= 0)
                    continue;
                const char c = TermConsole::GetChar();
                // In raw mode Ctrl+C arrives as character 3 instead of a signal. The flag ends
                // ReadTerminal and makes StopRequested true.
                if (c == 3) {
                    reader.interrupted = true;
                    break;
                }
                return c;
            }
            return 27;
        }

    private:
        LineReader& reader;
    };

    // The thread is started in the body, not in the initialiser list, because it uses the mutex,
    // the queue and the flags, which are declared after it and must exist first.
    LineReader()
    {
        if (isatty(0)) {
            terminal = std::make_unique<Terminal>(*this);
            terminal->SetPrompt("> ");
            thread = std::thread([this] { ReadTerminal(); });
        } else {
            thread = std::thread([this] { ReadLines(); });
        }
    }
    ~LineReader()
    {
        // The flag must be set before the join, or the join would wait for a thread that has no
        // reason to end. The terminal is dropped only after the join, since the thread reads
        // through it.
        quit = true;
        thread.join();
        // The terminal gets its settings back when the console goes.
        terminal.reset();
    }

    // Swapping the queue out keeps the lock short: the commands run later without it, so a slow
    // one does not block the reader.
    std::deque<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::deque<std::string> taken;
        taken.swap(lines);
        return taken;
    }

    void Push(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }

    void ReadTerminal()
    {
        char buffer[Console::maxLineLength + 1];
        while (!quit && !interrupted) {
            if (terminal->GetLine(buffer, sizeof buffer))
                Push(buffer);
        }
    }

    // Builds lines from chunks of any size; pending carries an unfinished line over to the next
    // read. Reads of "sta" and "tus\n" give the one line "status".
    void ReadLines()
    {
        std::string pending;
        char chunk[1024];
        while (!quit) {
            pollfd in{0, POLLIN, 0};
            const int ready = poll(&in, 1, kReaderPollMs);
            if (ready < 0 && errno != EINTR)
                return;
            if (ready <= 0)
                continue;
            const ssize_t got = read(0, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break; // the input ended: the server goes on without a console
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[i] == '\n') {
                    Push(pending);
                    pending.clear();
                } else if (pending.size() < kMaxLineLength) {
                    // Characters past the limit are dropped until the next newline, so a line of
                    // 5000 characters is queued as its first 4096.
                    pending += chunk[i];
                }
            }
        }
        // A last line that ends with the input and not with a newline still counts.
        if (!pending.empty())
            Push(pending);
    }

    std::unique_ptr<Terminal> terminal;
    std::thread thread;
    std::mutex mutex;
    std::deque<std::string> lines;
    std::atomic<bool> quit{false};
    std::atomic<bool> interrupted{false};
};

DedicatedServer::DedicatedServer(DedicatedOptions o) : options(std::move(o))
{
    // More players than can connect would be waited for without end, hence the upper bound. 0
    // leaves the start to the 'start' command.
    options.minPlayers = std::clamp(options.minPlayers, 0, kNetMaxClients);
    // 0 means no limit on the number of matches; a negative number is taken as that.
    options.matches = std::max(options.matches, 0);
}

DedicatedServer::~DedicatedServer()
{
    Shutdown();
}

// Brings the server up step by step: clock and log, script state, settings, game, start-up
// scripts, level, network. A second call on a started server returns true at once. A failure
// leaves what was made so far in place, and Shutdown clears it, so started is set only when all
// steps are through.
bool DedicatedServer::Start()
{
    if (started)
        return true;
    // What the server does is read on the terminal as well as in the log.
    setenv("ZENDRAK_DEBUG_LOG", "1", 0);
    if (!TimeSystem::instance)
        TimeSystem::Create();
    SetLogFile(AbsolutePath("Vexo.log").c_str());
    unsigned year = 0, month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0;
    GetDate(year, month, day, weekday);
    GetTime(hour, minute, second);
    LogPrint("Zendrak dedicated server starts on %02u.%02u.%u %u:%02u:%02u...\n", day, month, year, hour,
             minute, second);

    if (!host.OpenScripts()) {
        LogPrint("Could not open the script state\n");
        return false;
    }
    if (!options.config.empty()) {
        if (ExistsFile(Str(options.config.c_str())))
            LuaDoFile(GetLuaState(), Str(options.config.c_str()));
        else
            LogPrint("Warning: could not open config file %s\n", options.config.c_str());
    }
    CfgFillDefaults();
    // The overrides come after the config file and the defaults so that they win over both. The
    // server type is written after them, so an override cannot change it.
    for (const auto& [key, value] : options.cfgOverrides)
        CfgSetFromText(key.c_str(), value.c_str());
    // A server of a networked match, whatever the settings file is for.
    CfgSetInt("net_machine_type", NET_MACHINE_TYPE_SERVER);
    CfgSetInt("music", 0);
    CfgEnsureTeamMode();

    // Set before the match starts, because StartGame reads it both when it checks the local ship
    // class and when it would create the local player.
    host.MakeGame().noLocalPlayer = true;
    if (!host.RunStartupScript())
        return false;

    std::string level = options.level;
    // A bare name is completed from the level directory: "Arena" becomes "Levels/Arena.lua" when
    // sys_dir_levels is not set. A name with a slash or ".lua" in it is taken as given.
    if (level.find('/') == std::string::npos && level.find(".lua") == std::string::npos) {
        const Str dir = CfgGetStr("sys_dir_levels", "Levels");
        level = std::string(dir.data()) + "/" + level + ".lua";
    }
    Str levelPath;
    if (level.empty() || !ResolveDataFile(Str(level.c_str()), levelPath)) {
        LogPrint("Could not find level file %s\n", level.c_str());
        return false;
    }
    // Started by its data name, as scripts name files.
    if (!host.StartMatch(Str(level.c_str())) || !game->world) {
        LogPrint("Could not start level %s\n", levelPath.data());
        return false;
    }
    // A server that cannot be reached counts as a failed start, although the level is loaded by
    // now.
    if (!GameNetOpen()) {
        LogPrint("Dedicated server: the network did not start; no client can join\n");
        return false;
    }
    started = true;
    startTicks = TimeSystem::Now();
    if (options.readCommands)
        reader = std::make_unique<LineReader>();
    LogPrint("Dedicated server: level %s (%d level objects), mode %s; %s\n", levelPath.data(),
             game->world->GetWorldObjects(), GameTypeName(game->gameType), WhenMatchStarts().c_str());
    return true;
}

namespace {

// Adds the date and the running time to a report whose game figures were filled in earlier, while
// the game still existed. The whole run is given as loop time too.
void LogExitReport(ExitReport& report, uint32_t startTicks)
{
    unsigned weekday = 0;
    GetDate(report.year, report.month, report.day, weekday);
    GetTime(report.hour, report.minute, report.second);
    report.totalTicks = Game::TicksBetween(startTicks, TimeSystem::Now());
    report.loopTicks = report.totalTicks;
    report.ticksPerSecond = TimeSystem::TicksPerSecond();
    LogPrint("%s", FormatExitReport(report).data());
}

} // namespace

// Clears up after a full run as well as after a start that failed half way, in which case the exit
// report and the closing line are left out. A second call finds neither script nor game and
// returns, so Run and the destructor may both call it.
void DedicatedServer::Shutdown()
{
    // The reader goes first: this ends its thread and gives the terminal its settings back before
    // the closing lines are logged.
    reader.reset();
    if (!host.Script() && !host.GetGame())
        return;
    ExitReport report;
    // The figures are taken before EndMatch, which destroys the world, and before the host deletes
    // the game.
    if (Game* running = host.GetGame())
        FillExitReport(report, *running);
    host.EndMatch();
    // The log ends as a game's does: the traffic, then the exit report.
    const Str traffic = FormatTrafficReport();
    if (!traffic.IsEmpty())
        LogPrint("%s", traffic.data());
    if (started)
        LogExitReport(report, startTicks);
    host.Shutdown();
    if (started)
        LogPrint("Dedicated server ends after %d match%s\n", matchesWon, matchesWon == 1 ? "" : "es");
    started = false;
}

bool DedicatedServer::StopRequested() const
{
    // Three sources meet here: RequestStop on this server, a signal to the process, and Ctrl+C
    // typed in the terminal console.
    return stopRequested || stopSignalled != 0 || (reader && reader->interrupted);
}

bool DedicatedServer::MatchRunning() const
{
    return phase == Phase::Running;
}

int DedicatedServer::JoinedPlayers() const
{
    if (!game || !game->world)
        return 0;
    int count = 0;
    // Client ids start at 1 here; 0 is the slot of a local player, which this server does not
    // have.
    for (int c = 1; c <= kNetMaxClients; ++c)
        if (game->world->IsAdmitted(c))
            ++count;
    return count;
}

void DedicatedServer::RunCommand(const std::string& text)
{
    const std::string line = Trimmed(text);
    if (line.empty())
        return;
    LogPrint("Console: %s\n", line.c_str());
    if (line == "start") {
        if (phase == Phase::Running)
            LogPrint("The match is already running\n");
        else
            StartMatch("started from the console");
    } else if (line == "status") {
        LogStatus();
    } else if (line.rfind("bots", 0) == 0 && (line.size() == 4 || line[4] == ' ')) {
        // The name has to stand alone or be followed by a space, so "botsx" goes on to the script
        // console. "bots 3" passes "3"; a plain "bots" passes an empty text, which is refused with
        // a message.
        SetBotsFromConsole(Trimmed(line.substr(4)));
    } else if (line.rfind("kick ", 0) == 0) {
        // The line is already trimmed, so a "kick" with no name has lost its space and does not
        // get here.
        if (game && game->world)
            KickPlayer(*game->world, Trimmed(line.substr(5)).c_str());
    } else if (line == "quit" || line == "exit") {
        RequestStop();
    } else if (game) {
        // As the game console runs it; with no console its output goes to
        // the log.
        RunConsoleCommand(line.c_str());
        FlushPendingOutput();
    }
}

void DedicatedServer::StartMatch(const char* why)
{
    if (!game || !game->world)
        return;
    // A 'start' typed while the last win is still on show comes before FollowMatch has cleared the
    // result, so the old scores are cleared here.
    if (game->winner >= 0)
        ClearScores();
    StartServerMatch(*game);
    // From here on FollowMatch watches the game's matchRunning to learn when the match is over.
    phase = Phase::Running;
    LogPrint("Match %d starts (%s) with %d player%s\n", matchesWon + 1, why, JoinedPlayers(),
             JoinedPlayers() == 1 ? "" : "s");
}

void DedicatedServer::ClearScores()
{
    for (int c = 0; c < kGameClients; ++c) {
        game->kills[c] = 0;
        game->deaths[c] = 0;
        game->scoreChanged[c] = true;
    }
    std::fill(std::begin(game->teamScore), std::end(game->teamScore), 0);
    game->winner = -1;
    // With no remembered scores, FollowScores treats the next set as the first one and does not
    // log a table of zeros.
    lastScores.clear();
}

// Compares each client's admission with what the last pass saw, so that only a change is logged.
// Someone who leaves and is back before the next pass is not noticed.
void DedicatedServer::FollowPlayers()
{
    for (int c = 1; c <= kNetMaxClients; ++c) {
        const bool admitted = game->world->IsAdmitted(c);
        if (admitted == joined[c])
            continue;
        joined[c] = admitted;
        if (admitted) {
            const NetPackUserInfo& info = game->userInfo[c];
            // The name is kept as a copy because the line about leaving needs it when the client
            // is no longer admitted.
            joinedName[c] = PrintableName(info.name, NetPackUserInfo::kNameField);
            LogPrint("%s joined (client %d, team %d, ship %s); %d player%s in the game\n",
                     joinedName[c].c_str(), c, info.team,
                     PrintableName(info.ship, NetPackUserInfo::kShipField).c_str(), JoinedPlayers(),
                     JoinedPlayers() == 1 ? "" : "s");
        } else {
            LogPrint("%s left (client %d); %d player%s in the game\n", joinedName[c].c_str(), c,
                     JoinedPlayers(), JoinedPlayers() == 1 ? "" : "s");
        }
    }
}

void DedicatedServer::LogStatus()
{
    if (!game || !game->world)
        return;
    Str line;
    // matchesWon already includes a match that was just won, so one is added only in the other
    // phases. After two wins this shows match 2 while it is won and match 3 from the waiting on.
    line.printf("Status: match %d %s; teams %d %d %d %d (to %d)", matchesWon + (phase == Phase::Won ? 0 : 1),
                phase == Phase::Running ? "running"
                : phase == Phase::Won   ? "won"
                                        : "waiting",
                game->teamScore[0], game->teamScore[1], game->teamScore[2], game->teamScore[3],
                game->maxScore);
    LogPrint("%s\n", line.data());
    for (int c = 1; c <= kNetMaxClients; ++c)
        if (joined[c])
            LogPrint("  client %d %s, team %d: %d kills, %d deaths\n", c, joinedName[c].c_str(),
                     game->userInfo[c].team, game->kills[c], game->deaths[c]);
    // Bots are found by their slot and named from userInfo, because joinedName is filled only when
    // a client is admitted.
    for (int c = 1; c <= kNetMaxClients; ++c)
        if (IsBotSlot(c))
            LogPrint("  client %d %s (bot), team %d: %d kills, %d deaths\n", c,
                     PrintableName(game->userInfo[c].name, NetPackUserInfo::kNameField).c_str(),
                     game->userInfo[c].team, game->kills[c], game->deaths[c]);
}

void DedicatedServer::SetBotsFromConsole(const std::string& count)
{
    char* end = nullptr;
    const long wanted = std::strtol(count.c_str(), &end, 10);
    // The whole text must be a number: "3x" stops short of its end and is refused. Empty text
    // needs its own test, as strtol would give 0 for it.
    if (count.empty() || !end || *end != '\0' || wanted < 0) {
        LogPrint("bots: wants a number of bots, not '%s'\n", count.c_str());
        return;
    }
    if (!game || !game->world)
        return;
    // The number is cut to 1000 before it is narrowed to int, so a huge one cannot turn into
    // something else. The log shows how many bots were really seated.
    const int seated = SetBotCount(*game->world, static_cast<int>(std::min<long>(wanted, 1000)));
    LogPrint("Bots: %d seated\n", seated);
}

// Packs the team scores and the kills and deaths of the joined clients into one list and logs only
// when it differs from the last. Clients who are not joined count as 0, so the leaving of a player
// who had scored also brings a new line.
void DedicatedServer::FollowScores()
{
    std::vector<int> scores(game->teamScore, game->teamScore + kTeams);
    for (int c = 1; c <= kNetMaxClients; ++c) {
        scores.push_back(joined[c] ? game->kills[c] : 0);
        scores.push_back(joined[c] ? game->deaths[c] : 0);
    }
    if (scores == lastScores)
        return;
    // Taken before lastScores is overwritten. The first list is remembered either way, but not
    // logged while it is all zeros.
    const bool first = lastScores.empty();
    lastScores = scores;
    if (first && std::all_of(scores.begin(), scores.end(), [](int v) { return v == 0; }))
        return;
    Str line;
    line.printf("Scores: teams %d %d %d %d (to %d)", game->teamScore[0], game->teamScore[1],
                game->teamScore[2], game->teamScore[3], game->maxScore);
    for (int c = 1; c <= kNetMaxClients; ++c)
        if (joined[c]) {
            Str player;
            player.printf("; %s %d/%d", joinedName[c].c_str(), game->kills[c], game->deaths[c]);
            line += player;
        }
    LogPrint("%s\n", line.data());
}

// Moves the match on by at most one phase a pass. Waiting becomes Running when enough players have
// joined. Running becomes Won when the game has stopped the match with a winner, or Waiting again
// when it stopped without one. Won lasts for a pause and then leads back to Waiting or to the end
// of the server.
void DedicatedServer::FollowMatch(uint32_t now)
{
    switch (phase) {
    case Phase::Waiting:
        if (options.minPlayers > 0 && JoinedPlayers() >= options.minPlayers)
            StartMatch("enough players joined");
        break;
    case Phase::Running:
        if (game->matchRunning)
            break;
        if (game->winner < 0) {
            phase = Phase::Waiting;
            break;
        }
        // wonAt starts the pause, and the count goes up before the log line, so the first win is
        // logged as match 1. Teams count from 0 inside and from 1 in the log.
        phase = Phase::Won;
        wonAt = now;
        ++matchesWon;
        LogPrint("Match %d won by team %d with %d points\n", matchesWon, game->winner + 1,
                 game->teamScore[game->winner]);
        LogStatus();
        break;
    case Phase::Won: {
        // With matches set to 3 this is true after the third win, and the wait is then 4000 ms
        // instead of 5000.
        const bool last = options.matches > 0 && matchesWon >= options.matches;
        const uint32_t wait = MsToTicks(last ? kLastWinGraceMs : kBetweenMatchesMs);
        if (Game::TicksBetween(wonAt, now) < wait)
            break;
        if (last) {
            LogPrint("Dedicated server: the last match was played\n");
            RequestStop();
            break;
        }
        // The scores stay until the pause is over. If enough players are still there, the next
        // pass starts the new match.
        ClearScores();
        phase = Phase::Waiting;
        LogPrint("Match %d: %s\n", matchesWon + 1, WhenMatchStarts().c_str());
        break;
    }
    }
}

std::string DedicatedServer::WhenMatchStarts() const
{
    if (options.minPlayers == 0)
        return "the match starts by 'start'";
    return "a match starts when " + std::to_string(options.minPlayers) +
           (options.minPlayers == 1 ? " player has" : " players have") + " joined (or by 'start')";
}

// Turns the rest of the current frame into a sleep. With 1000 ticks a second and a frame of 16
// ticks, 5 ticks gone leave 11 ms. The result is at least 1, so that the loop gives up the
// processor even when a frame is overdue, and at most 20, so that stop requests and console lines
// are seen soon under a low frame limit.
uint32_t DedicatedServer::WaitMs() const
{
    const uint32_t elapsed = Game::TicksBetween(game->frameStart, TimeSystem::Now());
    const uint32_t left = elapsed < game->minFrameTicks ? game->minFrameTicks - elapsed : 0;
    const uint32_t ms =
        static_cast<uint32_t>(static_cast<uint64_t>(left) * 1000 / TimeSystem::TicksPerSecond());
    return std::clamp<uint32_t>(ms, 1, 20);
}

void DedicatedServer::Step()
{
    if (!started || !game || !game->world)
        return;
    // Commands run ahead of the game's pass, so a 'start' already holds for the step that follows.
    if (reader)
        for (const std::string& line : reader->Take())
            RunCommand(line);
    // Checked a second time because a console line can run script code, after which the world may
    // be gone.
    if (!game || !game->world)
        return;
    if (host.Step() == GAMERESULT_END_GAME) {
        LogPrint("Dedicated server: the level ended the game\n");
        RequestStop();
    }
    game->UpdateMessageLine();
    // Goes before the other two, because the score and status lines are built from joined and
    // joinedName.
    FollowPlayers();
    FollowScores();
    const uint32_t now = TimeSystem::Now();
    FollowMatch(now);
    // 0 or less means no time limit. The time counts from the end of a successful Start.
    if (options.quitAfterSeconds > 0.0 &&
        Game::TicksBetween(startTicks, now) >= options.quitAfterSeconds * TimeSystem::TicksPerSecond()) {
        LogPrint("Dedicated server: time is up\n");
        RequestStop();
    }
}

// Returns 1 when the start failed and 0 after an ordinary end, whatever asked for it.
int DedicatedServer::Run()
{
    if (!Start()) {
        Shutdown();
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    // The handlers are set only after Start, so Ctrl+C during loading still has its earlier
    // effect. The old ones are kept and put back at the end.
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    while (!StopRequested()) {
        Step();
        const uint32_t ms = WaitMs();
        timespec pause{0, static_cast<long>(ms) * 1000000L};
        // A signal cuts the sleep short. The rest is not slept, so the loop tests StopRequested
        // right away.
        nanosleep(&pause, nullptr);
    }
    if (stopSignalled)
        LogPrint("Dedicated server: asked to stop\n");
    Shutdown();
    // Put back only after Shutdown, so a second Ctrl+C during the clean-up just sets the flag
    // again and does not break it off.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    stopSignalled = 0;
    return 0;
}
