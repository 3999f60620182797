#pragma once

#include <Game/GameApi.h>

#include <cstdint>
#include <string>

class Game;
class GameObject;
class World;

// Team-score rules of the container and data modes, run by the server step
// after the frame's objects have entered and left:
//   CAPTURE   every 2 s, each team container whose keeper's fifth slot is
//             not empty earns its team one point;
//   COLLECT   a team's score is the sum of the fifth slots of the keepers of
//             its containers;
//   DOWNLOAD  only scripts change the scores (IncScore, DecScore).
// In each of them a team that reaches the game's maxScore wins.
//
// A container is an object of network class NetClass_Container; its team is
// its type's team and its keeper is the client in its iClient, whose fifth
// slot counts what the container holds. A container without a team or whose
// keeper is not a client id is left out.

// Game-clock ticks between two CAPTURE scorings.
constexpr uint32_t kCaptureScoreInterval = 2000;

// The server step's score pass for CAPTURE, COLLECT and DOWNLOAD: while the
// match runs, and when a client's score is marked changed or the mode is
// CAPTURE, applies the mode's rule and then the win. Other modes: nothing.
// The CAPTURE clock is the world's lastCaptureScoreTime.
GAME_API void EvaluateModeScores(Game& game, World& world);

// What a container holds: its keeper's fifth slot count; -1 when it has no
// team or no keeper.
GAME_API int ContainerTechCount(const Game& game, const GameObject& container);

// One CAPTURE scoring: a point for every container that holds something,
// and the first client's score marked changed when any point was given.
// Returns the number of points given.
GAME_API int ScoreCapturedContainers(Game& game, const World& world);

// COLLECT: recomputes every team's score as the sum of what its containers
// hold; marks the first client's score changed when a score differs.
GAME_API void SumCollectedTech(Game& game, const World& world);

// A team at or above maxScore wins (of several, the highest-numbered): sets
// winner and showScore, ends the match and marks the score to be sent.
// Returns the winner, or -1 when no team has reached maxScore. The win line
// joins the message line after the frame's messages, so the kill that won
// the match is read (and logged) before it.
GAME_API int CheckForWinner(Game& game);

// "The Red alliance wins the game !": the line every machine shows and logs
// when `team` (0 .. 3) has won.
GAME_API std::string WinLine(int team);

// The objective line of the team modes as the local player reads it under
// the scores (CAPTURE: how many containers of each alliance hold
// technology; DOWNLOAD: whether the local ship carries data, and the
// leading alliance's progress towards maxScore; ELIMINATE and COLLECT:
// what to do), written into game.objectiveLine.
// Other modes keep the line their scripts give it. localClient: whose
// ship the line speaks of.
GAME_API void UpdateModeObjective(Game& game, const World& world, int localClient);
