#pragma once
#include <Utils/Str.h>

// The game's use of the network object `netSys` (each Game makes its own):
// started and stopped with each game.
// Sets the transport up for the role of this game; withPeers opens its
// sockets (a game with other machines).
void GameNetStart(bool server, bool withPeers, const Str& serverAddress, const Str& gameName, float timeout,
                  int gameType);
// Whether the running game opened its sockets (a game with peers whose
// network started).
bool GameNetOpen();
// Tells the peers that this machine leaves, waits briefly and closes every
// connection.
void GameNetStop(bool server);
