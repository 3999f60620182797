#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetReplication.h>

class GameObject;

// Pure translation from game objects to their replication records. The
// server session decides when to send; nothing here touches the world, the
// network or the object's pending state.

// Fills a full description of `object` at world index `index`. The parent's
// index (kNetNoIndex for none) and whether the sound plays come from the
// caller, who knows the world and consumes the pending sound.
GAME_API void NetFillCreate(const GameObject& object, uint16_t index, uint16_t parentIndex, bool soundPlaying,
                            NetPackCreate& out);
GAME_API void NetFillCreateShort(const GameObject& object, uint16_t index, NetPackCreateShort& out);
GAME_API void NetFillUpdate(const GameObject& object, uint16_t index, NetPackUpdate& out);
// The flag byte goes out with the net-update bit cleared.
GAME_API void NetFillModify(const GameObject& object, uint16_t index, NetPackModify& out);
