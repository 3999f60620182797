// Applies arbitrary bytes, framed into whole messages, to a server's world
// as if connected clients had sent them: input, user information and leaves
// from every slot, and kinds no client may send. Nothing may crash or write
// outside a table.
#include "FuzzReceiveWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    fuzzreceive::SetUpOnce();
    game->isServer = true;
    game->matchRunning = (data[0] & 1) != 0;
    netSys->isServer = true;
    // Every slot holds a connection (no sockets: sends are refused).
    for (int c = 1; c <= kNetMaxClients; ++c) {
        netSys->clientLastHeard[c] = netSys->Now();
        netSys->clientConnectedAt[c] = netSys->clientLastHeard[c];
    }
    int ref = 0;
    std::vector<GameObject*> made;
    World* world = fuzzreceive::MakeWorld(ref, made);
    // The first byte picks the first sender; each message moves to the next.
    int client = data[0] % kNetMaxClients + 1;
    fuzzreceive::ForEachMessage(data + 1, size - 1, [&](const unsigned char* message) {
        world->ApplyClientMessage(client, message);
        client = client % kNetMaxClients + 1;
    });
    world->RemoveDeletedObjects();
    for (int c = 0; c < kNetPeerCount; ++c)
        world->SetPlayerShip(c, nullptr);
    fuzzreceive::FreeWorld(world, ref, made);
    return 0;
}
