/*
 * Keeps team scores for the store and data modes, decides when a match is won and writes the
 * objective line. EvaluateModeScores drives the rest: it refreshes the line, then, while the match
 * runs, rescores from the containers in the world and tests the totals against maxScore. Results
 * are left in Game, where scoreChanged[0] marks news for the clients and a cleared matchRunning
 * stops further scoring.
 */
#include <Game/Session/ModeRules.h>

#include <Game/Match/Game.h>
#include <Game/World/GameObject.h>
#include <Game/Core/GameEnums.h>
#include <Game/World/World.h>
#include <Utils/Log.h>

#include <string>

namespace {

// The slot whose count is what a keeper's container holds.
constexpr int kContainerSlot = 4;

bool IsContainer(const GameObject* obj)
{
    return obj && obj->nNetClass == NetClass_Container;
}

bool AnyScoreChanged(const Game& game)
{
    for (bool changed : game.scoreChanged)
        if (changed)
            return true;
    return false;
}

} // namespace

// Gives -1, not 0, when the container's team or keeper is out of range, so callers test for more
// than 0 before they count it. A positive result also proves that GetTeam() is a valid index into
// a per-team array.
int ContainerTechCount(const Game& game, const GameObject& container)
{
    const int team = container.GetTeam();
    const int keeper = container.iClient;
    if (team < 0 || team >= kTeams || keeper < 0 || keeper >= kGameClients)
        return -1;
    return game.slotCount[keeper][kContainerSlot];
}

// A store that holds tech earns its team one point, however much it holds: stores with 3, 1 and 0
// pieces give 2 points. Points add to the old score, so the caller has to space the calls in time.
int ScoreCapturedContainers(Game& game, const World& world)
{
    int points = 0;
    for (int team = 0; team < kTeams; ++team) {
        for (int i = 0; i < world.NumObjs(); ++i) {
            const GameObject* obj = world.GetObj(i);
            if (!IsContainer(obj) || obj->GetTeam() != team || ContainerTechCount(game, *obj) <= 0)
                continue;
            ++game.teamScore[team];
            ++points;
        }
    }
    if (points > 0)
        game.scoreChanged[0] = true;
    return points;
}

// Rebuilds the scores from what the stores hold now instead of adding to them, so a repeated call
// counts nothing twice and a score falls when tech leaves a store.
void SumCollectedTech(Game& game, const World& world)
{
    int sums[kTeams] = {};
    for (int i = 0; i < world.NumObjs(); ++i) {
        const GameObject* obj = world.GetObj(i);
        if (!IsContainer(obj))
            continue;
        const int held = ContainerTechCount(game, *obj);
        if (held > 0)
            sums[obj->GetTeam()] += held;
    }
    for (int team = 0; team < kTeams; ++team) {
        if (game.teamScore[team] != sums[team]) {
            game.teamScore[team] = sums[team];
            game.scoreChanged[0] = true;
        }
    }
}

std::string WinLine(int team)
{
    return std::string("The ") + AllianceName(team) + " alliance wins the game !";
}

int CheckForWinner(Game& game)
{
    int won = -1;
    // The loop runs on after a hit: if teams 1 and 2 both reach maxScore in the same check, team 2
    // wins.
    for (int team = 0; team < kTeams; ++team)
        if (game.teamScore[team] >= game.maxScore)
            won = team;
    if (won < 0)
        return -1;
    game.winner = won;
    // The clients show and log it when the score record brings the winner.
    game.AddMessageText(WinLine(won).c_str());
    game.showScore = true;
    game.matchRunning = false;
    // The clients learn of the win from the next score record.
    game.scoreChanged[0] = true;
    return won;
}

void UpdateModeObjective(Game& game, const World& world, int localClient)
{
    const int mode = game.gameType;
    std::string line;
    if (mode == GAMETYPE_ELIMINATE) {
        line = "Eliminate: " + std::to_string(game.maxScore) + " kills win";
    } else if (mode == GAMETYPE_COLLECT) {
        line = "Bring tech to your store";
    } else if (mode != GAMETYPE_CAPTURE && mode != GAMETYPE_DOWNLOAD) {
        // In other modes the line already there stays untouched.
        return;
    }
    if (mode == GAMETYPE_CAPTURE) {
        int held[kTeams] = {}, containers[kTeams] = {};
        for (int i = 0; i < world.NumObjs(); ++i) {
            const GameObject* obj = world.GetObj(i);
            const int team = obj ? obj->GetTeam() : -1;
            if (!IsContainer(obj) || team < 0 || team >= kTeams)
                continue;
            ++containers[team];
            held[team] += ContainerTechCount(game, *obj) > 0 ? 1 : 0;
        }
        // "Stores with tech: R1 G0 B0 Y0" (of each alliance's stores, how
        // many hold some).
        line = "Stores with tech:";
        for (int team = 0; team < kTeams; ++team)
            if (containers[team] > 0)
                line += " " + std::string(AllianceName(team)).substr(0, 1) + std::to_string(held[team]);
    } else if (mode == GAMETYPE_DOWNLOAD) {
        bool carrying = false;
        if (localClient >= 0 && localClient < kGameClients)
            for (int slot = 0; slot < kSlotsPerClient; ++slot)
                carrying = carrying || game.slotType[localClient][slot] == NetClass_Static;
        // "Get data: Use at a port  R 2/5" (the leading alliance's score).
        line = carrying ? "Data aboard: fly home" : "Get data: Use at a port";
        // Only a strictly greater score takes the lead, so a tie goes to the lower team: scores
        // starting 2, 5, 5 show team 1.
        int best = 0;
        for (int team = 1; team < kTeams; ++team)
            if (game.teamScore[team] > game.teamScore[best])
                best = team;
        line += "  " + std::string(AllianceName(best)).substr(0, 1) + " " +
                std::to_string(game.teamScore[best]) + "/" + std::to_string(game.maxScore);
    }
    game.objectiveLine = line;
}

void EvaluateModeScores(Game& game, World& world)
{
    // Comes before the early returns, so the line stays current while no match is running.
    UpdateModeObjective(game, world, 0);
    const int mode = game.gameType;
    if (mode != GAMETYPE_CAPTURE && mode != GAMETYPE_COLLECT && mode != GAMETYPE_DOWNLOAD)
        return;
    // Capture scores by time, the other two modes only after a flagged change, so the flags must
    // still be set when this runs.
    if (!game.matchRunning || (mode != GAMETYPE_CAPTURE && !AnyScoreChanged(game)))
        return;
    if (mode == GAMETYPE_CAPTURE) {
        // Unsigned difference: right across a wrap of the game clock.
        if (game.gameTime - world.lastCaptureScoreTime < kCaptureScoreInterval)
            return;
        // Stamped even when no store holds tech, so an empty round also waits a full interval.
        world.lastCaptureScoreTime = game.gameTime;
        ScoreCapturedContainers(game, world);
    } else if (mode == GAMETYPE_COLLECT) {
        SumCollectedTech(game, world);
    }
    CheckForWinner(game);
}
