/*
 * Tests received records for indices, ids and numbers the game could not use. NetCheckMessageBytes
 * picks the check by the message's first byte, and each check returns null when it has no
 * objection or else a constant text with the first reason found, which the caller must not free.
 * Records that create an object may name the place just past the end of the object list, while
 * those that act on an object must name one inside it. NetRotationField stands apart: it reads
 * from a transform the vector that serves as its rotation.
 */
#include <Game/Net/NetReplication.h>
#include <Game/Core/GameEnums.h>
#include <Vexo/Light.h>
#include <Vexo/XForm.h>

#include <cmath>

namespace {

// Refuses NaN as well as the infinities. A NaN would slip through ordinary range tests, because
// every ordered comparison with it is false.
bool Finite(const NetFloat& f)
{
    return std::isfinite(f.Get());
}

bool Finite(const NetVector& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

// The overload is chosen for each field, so single floats and vectors can be mixed in one call.
// Testing stops at the first field that fails.
template <class... Vectors> bool AllFinite(const Vectors&... fields)
{
    return (Finite(fields) && ...);
}

// The no-index mark is tested by itself because a long enough list would otherwise take it for a
// real place. With listSize 5, indices 0 to 4 pass; with 0, none does.
bool IndexIn(const NetU16& index, int listSize)
{
    return index.Get() != kNetNoIndex && index.Get() < listSize;
}

// 0 is an object that has no transform.
bool IsTransformClassOrNone(uint32_t id)
{
    switch (id) {
    case 0:
    case ID_XFORM:
    case ID_HPRXFORM:
    case ID_QUATXFORM:
    case ID_BILLBOARDXFORM:
    case ID_LINEBILLBOARDXFORM:
    case ID_BONEXFORM:
    case ID_LOOKATXFORM:
        return true;
    default:
        return false;
    }
}

bool IsLightClassOrNone(uint32_t id)
{
    return id == 0 || id == ID_LIGHT || id == ID_OMNILIGHT || id == ID_SPOTLIGHT;
}

// Peers are the server (0) and clients 1 to 16; -1 marks an object of no
// client.
bool IsClientOrNone(int client)
{
    return client >= -1 && client <= kNetMaxClients;
}

// The highest values the checks let through. An enum value or text message added behind one of
// these is refused until the bound is raised.
constexpr int kLastNetworkClass = NetClass_Particle;
constexpr int kLastColliderType = ColliderType_Face;
constexpr int kLastTextMessageId = 11;

} // namespace

// The meaning of the result depends on the class: angles for an HPR transform, but the front
// direction for a line billboard. Whoever reads the field has to know the class to apply it. A
// null transform and the other classes give a default vector.
Point3Vexo NetRotationField(const XForm* xform)
{
    if (xform == nullptr)
        return Point3Vexo();
    switch (xform->GetClassID()) {
    case ID_HPRXFORM:
        return static_cast<const HPRXForm*>(xform)->GetRot();
    case ID_LINEBILLBOARDXFORM:
        return xform->GetFrontDir();
    default:
        return Point3Vexo();
    }
}

const char* NetCheckCreate(const NetPackCreate& r, int listSize)
{
    // Unlike in IndexIn, an index equal to listSize passes: with 10 objects, 0 to 9 name existing
    // places and 10 the next new one, while 11 is refused.
    if (r.index.Get() == kNetNoIndex || r.index.Get() > listSize)
        return "index outside the object list";
    if (!IsClientOrNone(r.iClient.Get()))
        return "client id outside 0 to 16";
    if (r.colliderType > kLastColliderType)
        return "unknown collider type";
    if (r.networkClass > kLastNetworkClass)
        return "unknown network class";
    if (r.particleCount.Get() > kNetMaxParticles)
        return "too many particles";
    if (!IsTransformClassOrNone(r.xformClass.Get()))
        return "not a transform class";
    if (!IsLightClassOrNone(r.lightClass.Get()))
        return "not a light class";
    // A parent has to be in the list already, so listSize itself is refused here although it is
    // valid as the new object's index. An object naming itself would make a walk up the parents
    // endless.
    if (r.parentIndex.Get() != kNetNoIndex &&
        (r.parentIndex.Get() >= listSize || r.parentIndex.Get() == r.index.Get()))
        return "parent outside the object list or the object itself";
    if (!AllFinite(r.velMove, r.velRot, r.accelMove, r.accelRot, r.velMax, r.velRotMax, r.accelMax,
                   r.accelRotMax))
        return "non-finite number";
    return nullptr;
}

const char* NetCheckCreateShort(const NetPackCreateShort& r, int listSize)
{
    // The same index rule as in NetCheckCreate: the place just past the end is allowed.
    if (r.index.Get() == kNetNoIndex || r.index.Get() > listSize)
        return "index outside the object list";
    if (r.networkClass > kLastNetworkClass)
        return "unknown network class";
    if (!AllFinite(r.pos, r.vector))
        return "non-finite number";
    return nullptr;
}

const char* NetCheckUpdate(const NetPackUpdate& r, int listSize)
{
    if (!IndexIn(r.index, listSize))
        return "index outside the object list";
    if (!AllFinite(r.pos, r.rot, r.scale))
        return "non-finite number";
    return nullptr;
}

const char* NetCheckModify(const NetPackModify& r, int listSize)
{
    if (!IndexIn(r.index, listSize))
        return "index outside the object list";
    if (!AllFinite(r.pos, r.rot, r.scale, r.velMove, r.velRot, r.accelMove, r.accelRot))
        return "non-finite number";
    return nullptr;
}

const char* NetCheckDestroy(const NetPackDestroy& r, int listSize)
{
    return IndexIn(r.index, listSize) ? nullptr : "index outside the object list";
}

const char* NetCheckCommand(const NetPackCommand& r, int listSize)
{
    if (!IndexIn(r.index, listSize))
        return "index outside the object list";
    const uint16_t code = r.code.Get();
    // Relies on the command codes running without gaps from kParticleParams to kLightSpot.
    if (code < NetPackCommand::kParticleParams || code > NetPackCommand::kLightSpot)
        return "unknown command";
    // These fields are tested whatever the code is, so a sender must put finite numbers even into
    // those its command does not use.
    if (!AllFinite(r.a, r.b, r.vector1, r.vector2, r.vector3, r.vector4, r.color[0], r.color[1], r.color[2],
                   r.color[3]))
        return "non-finite number";
    return nullptr;
}

const char* NetCheckSound(const NetPackSound& r, int listSize)
{
    if (!IndexIn(r.index, listSize))
        return "index outside the object list";
    const uint16_t code = r.code.Get();
    return code == NetPackSound::kSoundStart || code == NetPackSound::kSoundStop ? nullptr
                                                                                 : "unknown sound code";
}

const char* NetCheckScore(const NetPackScore& r)
{
    if (r.client.Get() > kNetMaxClients)
        return "client id outside 0 to 16";
    if (r.winner.Get() < -1 || r.winner.Get() > 3)
        return "winner outside -1 to 3";
    return nullptr;
}

const char* NetCheckSlots(const NetPackSlots& r)
{
    return r.client.Get() > kNetMaxClients ? "client id outside 0 to 16" : nullptr;
}

const char* NetCheckMessage(const NetPackMessage& r)
{
    return r.messageId < 0 || r.messageId > kLastTextMessageId ? "unknown text message" : nullptr;
}

// No size is passed, so the caller must hand over a whole message, as NetFrameReader::Next
// delivers it; a shorter one would be read past its end.
const char* NetCheckMessageBytes(const unsigned char* message, int listSize)
{
    if (message == nullptr)
        return "no message";
    switch (message[0]) {
    case NETMSG_CREATEOBJECT:
        return NetCheckCreate(NetRecordFrom<NetPackCreate>(message), listSize);
    case NETMSG_SHORTCREATE:
        return NetCheckCreateShort(NetRecordFrom<NetPackCreateShort>(message), listSize);
    case NETMSG_UPDATEOBJECT:
        return NetCheckUpdate(NetRecordFrom<NetPackUpdate>(message), listSize);
    case NETMSG_MODIFYOBJECT:
        return NetCheckModify(NetRecordFrom<NetPackModify>(message), listSize);
    case NETMSG_DESTROYOBJECT:
        return NetCheckDestroy(NetRecordFrom<NetPackDestroy>(message), listSize);
    case NETMSG_COMMAND:
        return NetCheckCommand(NetRecordFrom<NetPackCommand>(message), listSize);
    case NETMSG_SOUND:
        return NetCheckSound(NetRecordFrom<NetPackSound>(message), listSize);
    case NETMSG_SCORE:
        return NetCheckScore(NetRecordFrom<NetPackScore>(message));
    case NETMSG_SLOTS:
        return NetCheckSlots(NetRecordFrom<NetPackSlots>(message));
    case NETMSG_MESSAGE:
        return NetCheckMessage(NetRecordFrom<NetPackMessage>(message));
    // Null here means only that there is nothing to check for this id, not that the id is known.
    default:
        return nullptr;
    }
}
