/*
 * Copies the state of a game object into the network records for creating, updating and modifying
 * it. Each fill function first resets the record, so a reused one carries nothing over from the
 * object before, and then writes the index its caller supplies. The object is only read, and the
 * functions can be called in any order.
 */
#include <Game/Session/ReplicationFill.h>
#include <Game/Core/GameEnums.h>
#include <Game/World/GameObject.h>
#include <Vexo/Light.h>
#include <Vexo/XForm.h>

namespace {

void Put(NetVector& field, const Point3Vexo& p)
{
    field.Set(p.x, p.y, p.z);
}

} // namespace

void NetFillCreate(const GameObject& object, uint16_t index, uint16_t parentIndex, bool soundPlaying,
                   NetPackCreate& out)
{
    out = NetPackCreate();
    out.index = index;
    out.iClient = static_cast<int16_t>(object.iClient);
    out.flags = object.flags;
    out.colliderType = object.colliderType;
    out.health = object.health;
    out.nMass = object.nMass;
    out.particleCount = static_cast<uint16_t>(object.particles.GetNumParticles());
    out.nCollisionMask = object.nCollisionMask;
    out.nType = object.nType;
    Put(out.velMove, object.velMove);
    Put(out.velRot, object.velRot);
    Put(out.accelMove, object.accelMove);
    Put(out.accelRot, object.accelRot);
    out.velMax = object.velMax;
    out.velRotMax = object.velRotMax;
    out.accelMax = object.accelMax;
    out.accelRotMax = object.accelRotMax;
    out.parentIndex = parentIndex;
    out.modelId = static_cast<int16_t>(object.modelId);
    out.textureId = static_cast<int16_t>(object.textureId);
    int16_t sound = static_cast<int16_t>(object.soundId);
    // The playing mark shares the field with the sound id. A negative id is sent as it is, since a
    // bit set in it could not be told from the id's own bits.
    if (sound >= 0 && soundPlaying)
        sound = static_cast<int16_t>(sound | NetPackCreate::kSoundPlaying);
    out.soundId = sound;
    // A class id of 0 tells the receiver that the object has no transform, and likewise no light
    // below.
    out.xformClass = object.xform != nullptr ? object.xform->GetClassID() : 0u;
    out.lightClass = object.light != nullptr ? object.light->GetClassID() : 0u;
    out.networkClass = object.nNetClass;
    NetCopyName(out.name, NetPackCreate::kNameField, object.name);
}

void NetFillCreateShort(const GameObject& object, uint16_t index, NetPackCreateShort& out)
{
    out = NetPackCreateShort();
    out.index = index;
    out.networkClass = object.nNetClass;
    out.nSubType = object.nSubType;
    Put(out.pos, object.GetPos());
    // One field serves two meanings: a particle sends its direction, anything else its rotation,
    // so the reader must check networkClass first.
    Put(out.vector,
        object.nNetClass == NetClass_Particle ? object.particleDir : NetRotationField(object.xform));
}

void NetFillUpdate(const GameObject& object, uint16_t index, NetPackUpdate& out)
{
    out = NetPackUpdate();
    out.index = index;
    Put(out.pos, object.GetPos());
    Put(out.rot, NetRotationField(object.xform));
    out.scale = object.xform != nullptr ? object.xform->GetScale() : 1.0f;
    out.health = object.health;
    // Only the low byte travels, as a signed value: 100 stays 100, but 200 arrives as -56 and 300
    // as 44.
    out.ammo = static_cast<signed char>(object.nAmmo & 0xFF);
    out.targetFlag = static_cast<unsigned char>(object.targetFlag);
}

void NetFillModify(const GameObject& object, uint16_t index, NetPackModify& out)
{
    out = NetPackModify();
    out.index = index;
    Put(out.pos, object.GetPos());
    Put(out.rot, NetRotationField(object.xform));
    out.scale = object.xform != nullptr ? object.xform->GetScale() : 1.0f;
    Put(out.velMove, object.velMove);
    Put(out.velRot, object.velRot);
    Put(out.accelMove, object.accelMove);
    Put(out.accelRot, object.accelRot);
    out.health = object.health;
    out.nState = object.nState;
    out.nType = object.nType;
    // The update mark is stripped here, while NetFillCreate sends the flags whole. The field is
    // one byte wide, so flags above 0x80 do not travel in this record.
    out.flags = static_cast<unsigned char>(object.flags & ~OBJF_NET_UPDATE);
}
