#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetMessages.h>
#include <Utils/Point.h>

#include <cstdint>

class GameObject;
class XForm;

// Pure translation between game objects and their replication records, and
// the checks a received record must pass before anything is built from it.
// The world decides when to send and applies what was received; nothing
// here touches the world, the network or the object's pending state.

// The rotation field of a transform: the angles of a plain heading-pitch-
// roll transform, the front direction of a line billboard, zero otherwise.
GAME_API Point3Vexo NetRotationField(const XForm* xform);

// Fills a full description of `object` at world index `index`. The parent's
// index (kNetNoIndex for none) and whether the sound plays come from the
// caller, who knows the world and consumes the pending sound.
GAME_API void NetFillCreate(const GameObject& object, uint16_t index, uint16_t parentIndex, bool soundPlaying,
                            NetPackCreate& out);
GAME_API void NetFillCreateShort(const GameObject& object, uint16_t index, NetPackCreateShort& out);
GAME_API void NetFillUpdate(const GameObject& object, uint16_t index, NetPackUpdate& out);
// The flag byte goes out with the net-update bit cleared.
GAME_API void NetFillModify(const GameObject& object, uint16_t index, NetPackModify& out);

// Checks of received records. Each returns null when the record may be
// applied, or a short reason to log when it must be dropped. `listSize` is
// the number of entries of the receiver's object list: a create may name
// an index up to it (appending), every other record an index below it.
GAME_API const char* NetCheckCreate(const NetPackCreate& record, int listSize);
GAME_API const char* NetCheckCreateShort(const NetPackCreateShort& record, int listSize);
GAME_API const char* NetCheckUpdate(const NetPackUpdate& record, int listSize);
GAME_API const char* NetCheckModify(const NetPackModify& record, int listSize);
GAME_API const char* NetCheckDestroy(const NetPackDestroy& record, int listSize);
GAME_API const char* NetCheckCommand(const NetPackCommand& record, int listSize);
GAME_API const char* NetCheckSound(const NetPackSound& record, int listSize);
GAME_API const char* NetCheckScore(const NetPackScore& record);
GAME_API const char* NetCheckSlots(const NetPackSlots& record);
GAME_API const char* NetCheckMessage(const NetPackMessage& record);
// Any whole message (as the receive functions hand it out): the check of
// its record, or null for messages without one here.
GAME_API const char* NetCheckMessageBytes(const unsigned char* message, int listSize);

// Largest particle count a create may ask for.
constexpr int kNetMaxParticles = 4096;
