/*
 * Checks how game objects are written into network records and how incoming records are judged.
 * The first tests fill records from a GameObject, compare the fields and pass the result to the
 * matching check; the later ones spoil fields of records that would otherwise pass, so that a
 * refusal has one cause. A check answers nullptr for an accepted record and something else for a
 * refused one. The list size given to a check decides which indices are valid: a create may name
 * the next free index, an update may not.
 */
#include <Game/Net/NetReplication.h>
#include <Game/Session/ReplicationFill.h>
#include <Game/World/GameObject.h>
#include <Vexo/Light.h>
#include <Vexo/XForm.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

// Comparisons with NaN are false, so a limit test written as "below the minimum or above the
// maximum" lets it through. The checks have to ask for a finite number explicitly.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void ExpectVector(const NetVector& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x.Get(), x);
    EXPECT_FLOAT_EQ(v.y.Get(), y);
    EXPECT_FLOAT_EQ(v.z.Get(), z);
}

TEST(NetReplication, CreateRecordDescribesTheObject)
{
    GameObject ship;
    ASSERT_TRUE(ship.SetXForm(new HPRXForm(1.0f, 2.0f, 3.0f, 10.0f, 0.0f, 90.0f)));
    OmniLight light;
    // The light is a local declared after the ship, so it is destroyed first. The
    // SetLight(nullptr) further down detaches it before that happens.
    ship.SetLight(&light);
    ship.iClient = 3;
    ship.flags = 0x1D;
    ship.health = 250;
    ship.nMass = -7;
    ship.nCollisionMask = 0xFFFF00FFu;
    ship.nType = 0x12345678u;
    ship.velMove = Point3Vexo(1.0f, 2.0f, 3.0f);
    ship.accelRot = Point3Vexo(-4.0f, 0.0f, 0.5f);
    ship.velMax = 90.0f;
    ship.modelId = 12;
    ship.textureId = -1;
    ship.soundId = 5;
    ship.nNetClass = NetClass_Player;
    // Fifteen characters, so with a terminator the name just fills the 16 bytes of the record's
    // name field.
    ship.SetName("Wasp of Client3");

    NetPackCreate record;
    NetFillCreate(ship, 40, kNetNoIndex, true, record);
    EXPECT_EQ(record.index.Get(), 40);
    EXPECT_EQ(record.iClient.Get(), 3);
    EXPECT_EQ(record.flags, 0x1D);
    EXPECT_EQ(record.health.Get(), 250);
    EXPECT_EQ(record.nMass.Get(), -7);
    EXPECT_EQ(record.nCollisionMask.Get(), 0xFFFF00FFu);
    EXPECT_EQ(record.nType.Get(), 0x12345678u);
    ExpectVector(record.velMove, 1.0f, 2.0f, 3.0f);
    ExpectVector(record.accelRot, -4.0f, 0.0f, 0.5f);
    EXPECT_EQ(record.velMax.Get(), 90.0f);
    EXPECT_EQ(record.parentIndex.Get(), kNetNoIndex);
    EXPECT_EQ(record.modelId.Get(), 12);
    EXPECT_EQ(record.textureId.Get(), -1);
    // The sound id and the playing flag share one field, so a reader has to mask off kSoundPlaying
    // to get 5 back.
    EXPECT_EQ(record.soundId.Get(), 5 | NetPackCreate::kSoundPlaying);
    // The class ids are compared with literal numbers. A change to the values that travel fails
    // here, where a comparison with the named constants would still pass.
    EXPECT_EQ(record.xformClass.Get(), 0x014D4658u);
    EXPECT_EQ(record.lightClass.Get(), 0x0254494Cu);
    EXPECT_EQ(record.networkClass, NetClass_Player);
    EXPECT_EQ(std::string(record.name, NetNameLength(record.name, 16)), "Wasp of Client3");
    EXPECT_EQ(record.trailer, NETMSG_CREATEOBJECT);
    // A list of 40 objects ends at index 39, so index 40 is accepted here as an append.
    EXPECT_EQ(NetCheckCreate(record, 40), nullptr);

    // Without a sound nothing is marked playing; without a light the class is 0.
    ship.soundId = -1;
    ship.SetLight(nullptr);
    NetFillCreate(ship, 40, 2, true, record);
    EXPECT_EQ(record.soundId.Get(), -1);
    EXPECT_EQ(record.lightClass.Get(), 0u);
    EXPECT_EQ(record.parentIndex.Get(), 2);
}

// The same three numbers are angles for one transform class and a direction for another, and stay
// zero for the remaining classes, so a receiver needs the class to read them.
TEST(NetReplication, RotationFieldFollowsTheTransformsExactClass)
{
    struct Case {
        const char* what;
        std::function<XForm*()> make;
        Point3Vexo want;
    };
    const Case cases[] = {
        {"heading-pitch-roll: its angles", [] { return new HPRXForm(0, 0, 0, 10.0f, 20.0f, 30.0f); },
         Point3Vexo(10.0f, 20.0f, 30.0f)},
        {"line billboard: its front direction",
         [] {
             auto* x = new LineBillboardXForm();
             x->SetDir(Point3Vexo(0.0f, 0.0f, 1.0f));
             return x;
         },
         Point3Vexo(0.0f, 0.0f, 1.0f)},
        {"billboard: nothing", [] { return new BillboardXForm(nullptr, 0, 0, 0); }, Point3Vexo()},
        {"plain transform: nothing", [] { return new XForm(); }, Point3Vexo()},
        {"quaternion transform: nothing", [] { return new QuatXForm(); }, Point3Vexo()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<XForm> xform(c.make());
        const Point3Vexo rot = NetRotationField(xform.get());
        EXPECT_NEAR(rot.x, c.want.x, 1e-4f);
        EXPECT_NEAR(rot.y, c.want.y, 1e-4f);
        EXPECT_NEAR(rot.z, c.want.z, 1e-4f);
    }
    const Point3Vexo none = NetRotationField(nullptr);
    EXPECT_EQ(none.x + none.y + none.z, 0.0f);
}

TEST(NetReplication, UpdateModifyAndShortCreateCarryTheMovingState)
{
    GameObject shot;
    ASSERT_TRUE(shot.SetXForm(new HPRXForm(5.0f, -6.0f, 7.0f, 0.0f, 0.0f, 45.0f)));
    shot.nAmmo = 300; // only the low 8 bits travel
    shot.health = 9;
    shot.targetFlag = TARGETF_INCOMING;
    shot.flags = OBJF_NET_UPDATE | OBJF_MOVES;
    shot.nState = -2;
    shot.velRot = Point3Vexo(0.0f, 0.0f, 15.0f);

    NetPackUpdate update;
    NetFillUpdate(shot, 8, update);
    ExpectVector(update.pos, 5.0f, -6.0f, 7.0f);
    ExpectVector(update.rot, 0.0f, 0.0f, 45.0f);
    EXPECT_EQ(update.scale.Get(), 1.0f);
    EXPECT_EQ(update.ammo, 44);
    // TARGETF_INCOMING on the object becomes the kMissileLocked bit; the mask keeps other bits out
    // of the comparison.
    EXPECT_EQ(update.targetFlag & NetPackUpdate::kMissileLocked, NetPackUpdate::kMissileLocked);
    // Index 8 is the last one in a list of 9: an update needs an object that is already there.
    EXPECT_EQ(NetCheckUpdate(update, 9), nullptr);

    NetPackModify modify;
    NetFillModify(shot, 8, modify);
    // OBJF_NET_UPDATE was set on the object but is stripped from the record, which leaves
    // OBJF_MOVES.
    EXPECT_EQ(modify.flags, OBJF_MOVES);
    EXPECT_EQ(modify.nState, -2);
    ExpectVector(modify.velRot, 0.0f, 0.0f, 15.0f);
    EXPECT_EQ(NetCheckModify(modify, 9), nullptr);

    shot.nNetClass = NetClass_Particle;
    shot.SetParticleParams(1, 2.0f, Point3Vexo(0.0f, 1.0f, 0.0f));
    NetPackCreateShort brief;
    NetFillCreateShort(shot, 8, brief);
    EXPECT_EQ(brief.networkClass, NetClass_Particle);
    // What the vector field holds depends on the network class: for a particle object it is the
    // vector given to SetParticleParams, for a laser the rotation, here 0, 0, 45.
    ExpectVector(brief.vector, 0.0f, 1.0f, 0.0f);
    shot.nNetClass = NetClass_Laser;
    NetFillCreateShort(shot, 8, brief);
    ExpectVector(brief.vector, 0.0f, 0.0f, 45.0f);
    EXPECT_EQ(NetCheckCreateShort(brief, 8), nullptr);
}

// Builds the baseline that the refusal test spoils. Index 10 is the append position for a list of
// 10, and the fields not set here keep defaults that must pass the check.
NetPackCreate ValidCreate()
{
    NetPackCreate record;
    record.index = 10;
    record.iClient = -1;
    record.xformClass = ID_HPRXFORM;
    record.parentIndex = kNetNoIndex;
    return record;
}

TEST(NetReplication, HostileCreateRecordsAreRefused)
{
    constexpr int kListSize = 10; // a create may append at index 10
    // If the baseline itself were refused, the cases below would pass without proving anything, so
    // the test stops here.
    ASSERT_EQ(NetCheckCreate(ValidCreate(), kListSize), nullptr);
    struct Case {
        const char* what;
        std::function<void(NetPackCreate&)> spoil;
    };
    const Case cases[] = {
        {"index past the end", [](NetPackCreate& r) { r.index = 11; }},
        {"index 65535", [](NetPackCreate& r) { r.index = kNetNoIndex; }},
        {"client 17", [](NetPackCreate& r) { r.iClient = 17; }},
        {"client -2", [](NetPackCreate& r) { r.iClient = -2; }},
        {"collider type 3", [](NetPackCreate& r) { r.colliderType = 3; }},
        {"network class 12", [](NetPackCreate& r) { r.networkClass = 12; }},
        {"transform class that is a light", [](NetPackCreate& r) { r.xformClass = ID_LIGHT; }},
        {"light class that is a transform", [](NetPackCreate& r) { r.lightClass = ID_XFORM; }},
        {"parent is the object itself", [](NetPackCreate& r) { r.parentIndex = 10; }},
        {"parent is the object itself inside the list",
         [](NetPackCreate& r) {
             // Both indices are inside the list, so a range test finds nothing wrong; comparing
             // the parent with the index has to refuse it.
             r.parentIndex = 3;
             r.index = 3;
         }},
        {"parent past the list",
         [](NetPackCreate& r) {
             // The index moves to 3 because with 10 the object would be its own parent. Unlike the
             // index, the parent must already exist, so 10 is one too high.
             r.parentIndex = 10;
             r.index = 3;
         }},
        {"too many particles", [](NetPackCreate& r) { r.particleCount = kNetMaxParticles + 1; }},
        {"NaN speed limit", [](NetPackCreate& r) { r.velMax = kNaN; }},
        {"infinite velocity", [](NetPackCreate& r) { r.velMove.y = kInf; }},
    };
    for (const Case& c : cases) {
        NetPackCreate record = ValidCreate();
        c.spoil(record);
        EXPECT_NE(NetCheckCreate(record, kListSize), nullptr) << c.what;
        // The same record goes through the entry point that sees raw bytes and has to find the
        // matching check itself.
        EXPECT_NE(NetCheckMessageBytes(NetRecordBytes(record), kListSize), nullptr) << c.what;
    }
    // The last values inside each range are taken.
    const Case edges[] = {
        {"client 16", [](NetPackCreate& r) { r.iClient = 16; }},
        {"client 0", [](NetPackCreate& r) { r.iClient = 0; }},
        {"the last parent", [](NetPackCreate& r) { r.parentIndex = 9; }},
        {"the most particles", [](NetPackCreate& r) { r.particleCount = kNetMaxParticles; }},
    };
    for (const Case& c : edges) {
        NetPackCreate record = ValidCreate();
        c.spoil(record);
        EXPECT_EQ(NetCheckCreate(record, kListSize), nullptr) << c.what;
    }
}

TEST(NetReplication, HostileRecordsOfTheOtherKindsAreRefused)
{
    constexpr int kListSize = 5;
    NetPackUpdate update;
    update.index = 5; // the list holds 0 to 4
    EXPECT_NE(NetCheckUpdate(update, kListSize), nullptr);
    update.index = 4;
    EXPECT_EQ(NetCheckUpdate(update, kListSize), nullptr);
    update.scale = kNaN;
    EXPECT_NE(NetCheckUpdate(update, kListSize), nullptr);

    NetPackModify modify;
    modify.accelRot.z = -kInf;
    EXPECT_NE(NetCheckModify(modify, kListSize), nullptr);

    NetPackDestroy destroy;
    destroy.index = kNetNoIndex;
    EXPECT_NE(NetCheckDestroy(destroy, kListSize), nullptr);

    NetPackSound sound;
    sound.code = NetPackSound::kSoundStop;
    EXPECT_EQ(NetCheckSound(sound, kListSize), nullptr);
    sound.code = 2005;
    EXPECT_NE(NetCheckSound(sound, kListSize), nullptr);

    NetPackCommand command;
    command.code = NetPackCommand::kLightSpot;
    EXPECT_EQ(NetCheckCommand(command, kListSize), nullptr);
    command.color[3] = kNaN;
    EXPECT_NE(NetCheckCommand(command, kListSize), nullptr);
    // The colour is made finite again, so the unknown code 2003 is what gets refused.
    command.color[3] = 1.0f;
    command.code = 2003;
    EXPECT_NE(NetCheckCommand(command, kListSize), nullptr);

    NetPackScore score;
    score.winner = 3;
    EXPECT_EQ(NetCheckScore(score), nullptr);
    score.winner = 4;
    EXPECT_NE(NetCheckScore(score), nullptr);
    // Takes winner away from the refused 4, so that client 17 is the value under test.
    score.winner = -1;
    score.client = 17;
    EXPECT_NE(NetCheckScore(score), nullptr);

    NetPackSlots slots;
    slots.client = 17;
    EXPECT_NE(NetCheckSlots(slots), nullptr);

    NetPackMessage message;
    // 11 is the highest id accepted. 12 lies just above the range and -1 below it, so both bounds
    // are tested.
    message.messageId = 11;
    EXPECT_EQ(NetCheckMessage(message), nullptr);
    message.messageId = 12;
    EXPECT_NE(NetCheckMessage(message), nullptr);
    message.messageId = -1;
    EXPECT_NE(NetCheckMessageBytes(NetRecordBytes(message), kListSize), nullptr);
}

} // namespace
