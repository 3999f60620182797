/*
 * Pins the wire format of the network messages: the size and name of each id, the framing, the
 * place of every field, the byte order and the handling of name fields. The expected numbers are
 * written out by hand in kTable and kFields and compared with what the compiled records and the
 * lookup functions give. A change that moves a field or resizes a record therefore fails here
 * instead of breaking the exchange with a peer that uses the old layout.
 */
#include <Game/Net/NetMessages.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the expected message table. The size counts the whole message, with the id byte in
// front and the trailer byte at the end.
struct MessageRow {
    int id;
    const char* name;
    int size;
};

// The message table as peers of the game rely on it.
const MessageRow kTable[] = {
    {1, "NETMSG_IDFROMSERVER", 10}, {2, "NETMSG_CREATEOBJECT", 119}, {3, "NETMSG_UPDATEOBJECT", 36},
    {4, "NETMSG_MODIFYOBJECT", 88}, {5, "NETMSG_DESTROYOBJECT", 4},  {6, "NETMSG_COMMAND", 102},
    {7, "NETMSG_SOUND", 6},         {8, "NETMSG_USERINPUT", 37},     {9, "NETMSG_SCORE", 18},
    {10, "NETMSG_MESSAGE", 39},     {11, "NETMSG_SLOTS", 31},        {12, "NETMSG_USERINFO", 56},
    {13, "NETMSG_SHORTCREATE", 30}, {14, "NETMSG_GAMENAME", 64},     {15, "NETMSG_LEAVE / DESTROY", 4},
    {16, "NETMSG_RUNGAME", 10},
};

TEST(NetMessages, TableHasEveryIdWithItsNameAndSize)
{
    for (const MessageRow& row : kTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NetMessageSize(row.id), row.size);
        EXPECT_STREQ(NetMessageName(row.id), row.name);
    }
    // Ids outside the table give size 0 and an empty name, not a null pointer, so the name can be
    // printed without a check. The lookups take an int, so a negative id must not reach the table
    // as an index.
    for (int id : {0, 17, 255, -1}) {
        EXPECT_EQ(NetMessageSize(id), 0) << id;
        EXPECT_STREQ(NetMessageName(id), "") << id;
    }
    // The largest message is the create record. Receive buffers are sized with this constant, so
    // it has to grow along with any larger record.
    EXPECT_EQ(kNetMaxMessageSize, 119);
}

// A default record is already a valid message of its id: first and last byte
// the id, so a record sent as constructed passes the receiver's check.
template <class Record> void ExpectFramed(int id)
{
    Record record;
    const unsigned char* bytes = NetRecordBytes(record);
    // Ties the record to the table: if only one of them changes, a receiver would wait for the
    // wrong number of bytes and lose its place in the stream.
    EXPECT_EQ(static_cast<int>(sizeof(Record)), NetMessageSize(id));
    EXPECT_EQ(bytes[0], id);
    EXPECT_EQ(bytes[sizeof(Record) - 1], id);
    EXPECT_TRUE(NetMessageIsWhole(bytes, sizeof(Record)));
}

// The ids are given as plain numbers, so renumbering the enum fails here even when records and
// table still agree with each other.
TEST(NetMessages, EveryRecordStartsAndEndsWithItsId)
{
    ExpectFramed<NetPackIdFromServer>(1);
    ExpectFramed<NetPackCreate>(2);
    ExpectFramed<NetPackUpdate>(3);
    ExpectFramed<NetPackModify>(4);
    ExpectFramed<NetPackDestroy>(5);
    ExpectFramed<NetPackCommand>(6);
    ExpectFramed<NetPackSound>(7);
    ExpectFramed<NetPackUserInput>(8);
    ExpectFramed<NetPackScore>(9);
    ExpectFramed<NetPackMessage>(10);
    ExpectFramed<NetPackSlots>(11);
    ExpectFramed<NetPackUserInfo>(12);
    ExpectFramed<NetPackCreateShort>(13);
    ExpectFramed<NetPackGameName>(14);
    ExpectFramed<NetPackLeave>(15);
    ExpectFramed<NetPackRunGame>(16);
}

// Starts from a valid 6-byte sound message and breaks one condition at a time: the length, the
// pointer, the trailer and the id.
TEST(NetMessages, WholeMessageNeedsKnownIdExactSizeAndTrailer)
{
    NetPackSound sound;
    // The pointer leads into the record itself, so writing through it below changes the message
    // under test.
    unsigned char* bytes = NetRecordBytes(sound);
    EXPECT_TRUE(NetMessageIsWhole(bytes, 6));
    EXPECT_FALSE(NetMessageIsWhole(bytes, 5));
    EXPECT_FALSE(NetMessageIsWhole(bytes, 0));
    EXPECT_FALSE(NetMessageIsWhole(nullptr, 6));
    // Byte 5 is the trailer. The value 8 is a known id too, but it differs from the 7 in front,
    // and the two must be equal.
    bytes[5] = 8;
    EXPECT_FALSE(NetMessageIsWhole(bytes, 6));
    // First and last byte agree here, yet 17 is not in the table: matching ends are not enough
    // without a known id.
    const unsigned char unknown[4] = {17, 0, 0, 17};
    EXPECT_FALSE(NetMessageIsWhole(unknown, 4));
}

// Holds where a field really lies, as the compiler laid it out, next to where the wire format
// wants it.
struct FieldRow {
    const char* field;
    size_t offset;
    size_t width;
    size_t wantOffset;
    size_t wantWidth;
};

// A macro is needed because offsetof and sizeof work on the names of a type and its member, which
// a function cannot take. The same names are turned into text, such as "NetPackSound.code", to
// label a failure.
#define FIELD(Type, member, off, w)                                                                          \
    {                                                                                                        \
#Type "." #member, offsetof(Type, member), sizeof(Type::member), off, w                              \
    }

// Every field of every record at the offset and width of the wire format.
const FieldRow kFields[] = {
    FIELD(NetPackIdFromServer, clientId, 1, 2),
    FIELD(NetPackIdFromServer, gameType, 3, 2),
    FIELD(NetPackIdFromServer, levelCount, 5, 2),
    FIELD(NetPackIdFromServer, maxScore, 7, 2),
    FIELD(NetPackGameName, name, 1, 60),
    FIELD(NetPackGameName, gameType, 61, 2),
    FIELD(NetPackLeave, clientId, 1, 2),
    FIELD(NetPackRunGame, unused, 1, 8),
    FIELD(NetPackCreate, index, 1, 2),
    FIELD(NetPackCreate, iClient, 3, 2),
    FIELD(NetPackCreate, flags, 5, 1),
    FIELD(NetPackCreate, colliderType, 6, 1),
    FIELD(NetPackCreate, health, 7, 2),
    FIELD(NetPackCreate, nMass, 9, 2),
    FIELD(NetPackCreate, particleCount, 11, 2),
    FIELD(NetPackCreate, nCollisionMask, 13, 4),
    FIELD(NetPackCreate, nType, 17, 4),
    FIELD(NetPackCreate, velMove, 21, 12),
    FIELD(NetPackCreate, velRot, 33, 12),
    FIELD(NetPackCreate, accelMove, 45, 12),
    FIELD(NetPackCreate, accelRot, 57, 12),
    FIELD(NetPackCreate, velMax, 69, 4),
    FIELD(NetPackCreate, velRotMax, 73, 4),
    FIELD(NetPackCreate, accelMax, 77, 4),
    FIELD(NetPackCreate, accelRotMax, 81, 4),
    FIELD(NetPackCreate, parentIndex, 85, 2),
    FIELD(NetPackCreate, modelId, 87, 2),
    FIELD(NetPackCreate, textureId, 89, 2),
    FIELD(NetPackCreate, soundId, 91, 2),
    FIELD(NetPackCreate, xformClass, 93, 4),
    FIELD(NetPackCreate, lightClass, 97, 4),
    FIELD(NetPackCreate, networkClass, 101, 1),
    FIELD(NetPackCreate, name, 102, 16),
    FIELD(NetPackCreateShort, index, 1, 2),
    FIELD(NetPackCreateShort, networkClass, 3, 1),
    FIELD(NetPackCreateShort, nSubType, 4, 1),
    FIELD(NetPackCreateShort, pos, 5, 12),
    FIELD(NetPackCreateShort, vector, 17, 12),
    FIELD(NetPackUpdate, index, 1, 2),
    FIELD(NetPackUpdate, pos, 3, 12),
    FIELD(NetPackUpdate, rot, 15, 12),
    FIELD(NetPackUpdate, scale, 27, 4),
    FIELD(NetPackUpdate, health, 31, 2),
    FIELD(NetPackUpdate, ammo, 33, 1),
    FIELD(NetPackUpdate, targetFlag, 34, 1),
    FIELD(NetPackModify, index, 1, 2),
    FIELD(NetPackModify, pos, 3, 12),
    FIELD(NetPackModify, rot, 15, 12),
    FIELD(NetPackModify, scale, 27, 4),
    FIELD(NetPackModify, velMove, 31, 12),
    FIELD(NetPackModify, velRot, 43, 12),
    FIELD(NetPackModify, accelMove, 55, 12),
    FIELD(NetPackModify, accelRot, 67, 12),
    FIELD(NetPackModify, health, 79, 2),
    FIELD(NetPackModify, nState, 81, 1),
    FIELD(NetPackModify, nType, 82, 4),
    FIELD(NetPackModify, flags, 86, 1),
    FIELD(NetPackDestroy, index, 1, 2),
    FIELD(NetPackSound, index, 1, 2),
    FIELD(NetPackSound, code, 3, 2),
    FIELD(NetPackCommand, index, 1, 2),
    FIELD(NetPackCommand, code, 3, 2),
    FIELD(NetPackCommand, a, 5, 4),
    FIELD(NetPackCommand, b, 9, 4),
    FIELD(NetPackCommand, unused1, 13, 8),
    FIELD(NetPackCommand, vector1, 21, 12),
    FIELD(NetPackCommand, vector2, 33, 12),
    FIELD(NetPackCommand, vector3, 45, 12),
    FIELD(NetPackCommand, vector4, 57, 12),
    FIELD(NetPackCommand, color, 69, 16),
    FIELD(NetPackCommand, unused2, 85, 16),
    FIELD(NetPackUserInput, ticks, 1, 2),
    FIELD(NetPackUserInput, actions, 3, 21),
    FIELD(NetPackUserInput, rot, 24, 12),
    FIELD(NetPackUserInfo, clientId, 1, 2),
    FIELD(NetPackUserInfo, name, 3, 16),
    FIELD(NetPackUserInfo, ship, 19, 25),
    FIELD(NetPackUserInfo, team, 44, 1),
    FIELD(NetPackUserInfo, unused, 45, 8),
    FIELD(NetPackUserInfo, levelCount, 53, 2),
    FIELD(NetPackScore, client, 1, 2),
    FIELD(NetPackScore, kills, 3, 2),
    FIELD(NetPackScore, deaths, 5, 2),
    FIELD(NetPackScore, teamScore, 7, 8),
    FIELD(NetPackScore, winner, 15, 2),
    FIELD(NetPackSlots, client, 1, 2),
    FIELD(NetPackSlots, slotType, 3, 5),
    FIELD(NetPackSlots, slotCount, 8, 5),
    FIELD(NetPackSlots, activeSlot, 13, 1),
    FIELD(NetPackSlots, activeName, 14, 16),
    FIELD(NetPackMessage, messageId, 1, 1),
    FIELD(NetPackMessage, name1, 2, 16),
    FIELD(NetPackMessage, name2, 18, 16),
    FIELD(NetPackMessage, kind, 34, 4),
};

#undef FIELD

// The fields follow each other without padding. In NetPackSound, index takes bytes 1 and 2 and
// code bytes 3 and 4, which leaves byte 5 for the trailer and gives a size of 6. A record that
// lost its packing would show wrong offsets here.
TEST(NetMessages, EveryFieldSitsAtItsWireOffset)
{
    for (const FieldRow& row : kFields) {
        EXPECT_EQ(row.offset, row.wantOffset) << row.field;
        EXPECT_EQ(row.width, row.wantWidth) << row.field;
    }
}

// Copies count bytes from the given offset of a record, so that they can be compared with a
// written-out list.
std::vector<unsigned char> Bytes(const void* data, size_t from, size_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(p + from, p + from + count);
}

using ByteList = std::vector<unsigned char>;

// Compares raw bytes with lists written out by hand, because reading a value back through the same
// wrapper would hide a wrong byte order.
TEST(NetMessages, FieldsAreLittleEndianIeeeOnTheWire)
{
    NetPackCreate create;
    create.index = 0x1234;
    // In 16-bit two's complement -2 is 0xFFFE, sent low byte first as FE FF.
    create.iClient = -2;
    create.nCollisionMask = 0xA1B2C3D4u;
    // As IEEE single floats these are 0x3F800000, 0xC0000000 and 0x3F000000, so each group of four
    // ends with its sign and exponent byte.
    create.velRot.Set(1.0f, -2.0f, 0.5f);
    create.velMax = 1.0f;
    // The playing mark is a bit inside the sound number's own field: 3 with the bit 0x4000 gives
    // 0x4003, sent as 03 40. A reader has to mask the bit off to get the number back.
    create.soundId = static_cast<int16_t>(3 | NetPackCreate::kSoundPlaying);
    EXPECT_EQ(Bytes(&create, 1, 2), (ByteList{0x34, 0x12}));
    EXPECT_EQ(Bytes(&create, 3, 2), (ByteList{0xFE, 0xFF}));
    EXPECT_EQ(Bytes(&create, 13, 4), (ByteList{0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(Bytes(&create, 33, 12),
              (ByteList{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(Bytes(&create, 69, 4), (ByteList{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(Bytes(&create, 91, 2), (ByteList{0x03, 0x40}));

    // And back from bytes at any alignment.
    unsigned char buffer[1 + sizeof(NetPackCreate)];
    std::memcpy(buffer + 1, &create, sizeof(create));
    const NetPackCreate back = NetRecordFrom<NetPackCreate>(buffer + 1);
    EXPECT_EQ(back.index.Get(), 0x1234);
    EXPECT_EQ(back.iClient.Get(), -2);
    EXPECT_EQ(back.nCollisionMask.Get(), 0xA1B2C3D4u);
    EXPECT_EQ(back.velRot.y.Get(), -2.0f);
    EXPECT_EQ(back.soundId.Get() & NetPackCreate::kSoundPlaying, NetPackCreate::kSoundPlaying);

    NetFloat nan;
    // NetFloat carries a NaN through unchanged. Refusing such values is the work of the record
    // checks, not of the field type.
    nan = std::nanf("");
    EXPECT_TRUE(std::isnan(nan.Get()));
}

TEST(NetMessages, NameFieldsAreCutAndTerminated)
{
    char field[16];
    // Filled with a visible character first, so that a missing terminator could not go unnoticed.
    std::memset(field, 'x', sizeof(field));
    NetCopyName(field, 16, "A name that is far too long");
    // Of the 16 bytes one is kept for the terminator, so 15 characters remain, the last of them a
    // space.
    EXPECT_EQ(std::string(field), "A name that is ");
    EXPECT_EQ(NetNameLength(field, 16), 15);

    NetCopyName(field, 16, "Bob");
    EXPECT_EQ(NetNameLength(field, 16), 3);
    // The rest of the field is zeroed, not just the byte after the name; otherwise parts of the
    // longer name before it would be sent along.
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(field[i], 0) << i;

    // A null name is written as an empty one.
    NetCopyName(field, 16, nullptr);
    EXPECT_EQ(NetNameLength(field, 16), 0);

    // A received field need not be terminated: its length stops at the field.
    std::memset(field, 'y', sizeof(field));
    // A length equal to the field size means there is no terminator, so such a name must be read
    // by its length and not as a C string.
    EXPECT_EQ(NetNameLength(field, 16), 16);
}

} // namespace
