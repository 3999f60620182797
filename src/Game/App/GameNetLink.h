#pragma once
#include <Utils/Str.h>

// The game's use of the network object `netSys`: made with the game, started
// and stopped with each game, and its traffic counters for the exit report.
void GameCreateNetwork();
void GameDeleteNetwork();
bool GameHasNetwork();
// Messages of type id (1..16) sent and received so far; false without netSys.
bool GameNetTraffic(int id, unsigned& sent, unsigned& received);
// Starts the transport for the role of this game.
void GameNetStart(bool server, const Str& serverAddress, const Str& gameName, float timeout, int gameType);
// Tells the peers that this machine leaves, waits briefly and closes every
// connection.
void GameNetStop(bool server);
