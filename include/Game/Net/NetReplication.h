#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetMessages.h>
#include <Utils/Point.h>

#include <cstdint>

class XForm;

// The checks a received replication record must pass before anything is
// built from it (the records are filled from objects in ReplicationFill.h).
// Nothing here touches the world, the network or an object.

// The rotation field of a transform: the angles of a plain heading-pitch-
// roll transform, the front direction of a line billboard, zero otherwise.
GAME_API Point3Vexo NetRotationField(const XForm* xform);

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
