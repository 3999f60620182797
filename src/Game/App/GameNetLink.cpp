#include "GameNetLink.h"

// The transport is not part of this build yet: the game runs as a server
// without clients, which needs no sockets. The traffic report then shows
// every message type with zero counts.

void GameCreateNetwork() {}

void GameDeleteNetwork() {}

bool GameHasNetwork()
{
    return false;
}

bool GameNetTraffic(int, unsigned& sent, unsigned& received)
{
    sent = 0;
    received = 0;
    return false;
}

void GameNetStart(bool, const Str&, const Str&, float, int) {}

void GameNetStop(bool) {}
