// Applies arbitrary bytes, framed into whole messages, to a client's world
// as if the server had sent them: every record is checked before it touches
// the world, and nothing may crash or write outside a table.
#include "FuzzReceiveWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzzreceive::SetUpOnce();
    game->isServer = false;
    netSys->isServer = false;
    netSys->localClientId = 1;
    int ref = 0;
    std::vector<GameObject*> made;
    World* world = fuzzreceive::MakeWorld(ref, made);
    fuzzreceive::ForEachMessage(data, size, [&](const unsigned char* message) {
        world->ApplyServerMessage(message);
        // What the world lists stays a list of objects.
        for (int i = 0; i < world->NumObjs(); ++i)
            if (world->GetObj(i) == nullptr)
                std::abort();
    });
    game->UpdateMessageLine();
    fuzzreceive::FreeWorld(world, ref, made);
    return 0;
}
