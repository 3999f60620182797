#pragma once
#include "Game/GameApi.h"
#include "Game/Host/GameHost.h"
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a dedicated server is asked to do.
struct GAME_API DedicatedOptions {
    // Levels/<level>.lua on the data search path, or a path to a level file.
    std::string level;
    // The settings file, run when it exists.
    std::string config = "Config.lua";
    // cfg keys set after the settings file ran (as GameAppOptions has them).
    std::vector<std::pair<std::string, std::string>> cfgOverrides;
    // A match starts once this many clients have joined (or by `start`).
    int minPlayers = 1;
    // Matches to run before the server ends; 0: for ever.
    int matches = 0;
    // Ends the server after this many seconds; 0: never.
    double quitAfterSeconds = 0.0;
    // Reads commands from the standard input: a line editor on a terminal,
    // plain lines otherwise.
    bool readCommands = true;
};

// A server without window, OpenGL or sound: a headless Game that runs a
// level for the clients that join. Its own slot holds no ship. A match
// starts when enough clients have joined and ends with its win; then the
// scores are cleared and the next match starts with the players present.
// Joins, leaves, kills, scores and wins are logged (the log is mirrored on
// the standard error). Console lines are server commands (`start`,
// `status`, `quit`) or script commands run as the game console runs them.
class GAME_API DedicatedServer {
public:
    explicit DedicatedServer(DedicatedOptions options);
    ~DedicatedServer();
    DedicatedServer(const DedicatedServer&) = delete;
    DedicatedServer& operator=(const DedicatedServer&) = delete;

    // The script state, the settings, the game and the level. False, with
    // the reason logged, when the level cannot be started.
    bool Start();
    // Runs until asked to stop or the last match is over; the exit code.
    int Run();
    // One pass of the loop: console lines, the game's frame when it is due
    // and the match flow.
    void Step();
    // One console line.
    void RunCommand(const std::string& line);
    // Ends the game and frees what Start made; Run calls it.
    void Shutdown();

    void RequestStop() { stopRequested = true; }
    bool StopRequested() const;
    // Clients whose connection has been admitted.
    int JoinedPlayers() const;
    int MatchesWon() const { return matchesWon; }
    bool MatchRunning() const;

private:
    enum class Phase { Waiting, Running, Won };
    struct LineReader;

    void StartMatch(const char* why);
    void FollowPlayers();
    void FollowScores();
    void FollowMatch(uint32_t now);
    void ClearScores();
    void LogStatus();
    // The console's "bots N": seats or removes bots until N hold slots.
    void SetBotsFromConsole(const std::string& count);
    uint32_t WaitMs() const;
    std::string WhenMatchStarts() const;

    DedicatedOptions options;
    GameHost host;
    std::unique_ptr<LineReader> reader;
    bool started = false;
    bool stopRequested = false;
    Phase phase = Phase::Waiting;
    int matchesWon = 0;
    uint32_t startTicks = 0;
    uint32_t wonAt = 0;
    bool joined[17] = {};
    std::string joinedName[17];
    std::vector<int> lastScores;
};

// Asks the running dedicated servers to stop; safe in a signal handler.
GAME_API void RequestDedicatedStop();
