/*
 * Configures the shared network object for a game, opens it when other machines take part, and
 * closes it at the end. The peersOpen flag links the steps: it is set only after a successful
 * start and decides whether a farewell is sent.
 */
#include "Session/GameNetLink.h"
#include "Game/Core/Config.h"
#include "Game/Net/Network.h"
#include <Utils/Log.h>
#include <chrono>
#include <thread>

namespace {

// Time for the flushed farewell to get out before the connections close.
constexpr auto kLeaveGrace = std::chrono::milliseconds(100);

} // namespace

void GameNetStart(bool server, bool withPeers, const Str& serverAddress, const Str& gameName, float timeout,
                  int gameType)
{
    if (!netSys)
        return;
    // Other ports let several games (and tests) share one host.
    const int port = CfgGetInt("net_port", Network::kGamePort);
    const int lanPort = CfgGetInt("net_lan_port", Network::kLanPort);
    // Checked before narrowing to 16 bits, where 70000 would wrap to 4464.
    netSys->gamePort = static_cast<uint16_t>(port >= 1 && port <= 65535 ? port : Network::kGamePort);
    netSys->lanPort = static_cast<uint16_t>(lanPort >= 1 && lanPort <= 65535 ? lanPort : Network::kLanPort);
    netSys->SetServer(serverAddress, gameName);
    netSys->timeout = timeout;
    netSys->gameType = static_cast<uint16_t>(gameType);
    // Cleared first, so a game without peers or a failed Init leaves it false.
    netSys->peersOpen = false;
    if (!withPeers)
        return;
    if (netSys->Init(server) == 0)
        netSys->peersOpen = true;
    else
        LogPrint("Game::StartGame(): the network could not be started; no one can join\n");
}

bool GameNetOpen()
{
    return netSys && netSys->peersOpen;
}

void GameNetStop(bool server)
{
    if (!netSys)
        return;
    if (netSys->peersOpen) {
        NetPackLeave leave;
        // The server signs as client 0.
        leave.clientId = static_cast<int16_t>(server ? 0 : netSys->localClientId);
        auto* bytes = reinterpret_cast<unsigned char*>(&leave);
        if (server)
            netSys->SendToAll(bytes);
        else
            netSys->SendToServer(bytes);
        netSys->FlushSends();
        std::this_thread::sleep_for(kLeaveGrace);
    }
    netSys->Close();
    netSys->peersOpen = false;
}
