#pragma once

#include <Game/GameApi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The network messages: fixed-size packed records, little-endian, unaligned.
// Byte 0 is the message id and the last byte repeats it (the trailer). Every
// multi-byte field is held as bytes and read through an accessor, so a record
// can be copied straight out of a receive buffer whatever its alignment and
// whatever the host's byte order.

enum NetMessageId : unsigned char {
    NETMSG_IDFROMSERVER = 1,
    NETMSG_CREATEOBJECT = 2,
    NETMSG_UPDATEOBJECT = 3,
    NETMSG_MODIFYOBJECT = 4,
    NETMSG_DESTROYOBJECT = 5,
    NETMSG_COMMAND = 6,
    NETMSG_SOUND = 7,
    NETMSG_USERINPUT = 8,
    NETMSG_SCORE = 9,
    NETMSG_MESSAGE = 10,
    NETMSG_SLOTS = 11,
    NETMSG_USERINFO = 12,
    NETMSG_SHORTCREATE = 13,
    NETMSG_GAMENAME = 14,
    // A peer leaves (client → server) or the game ends (server → clients);
    // the traffic report names it "NETMSG_LEAVE / DESTROY".
    NETMSG_LEAVE = 15,
    NETMSG_RUNGAME = 16,
};

constexpr int kNetMessageIdCount = 16;  // valid ids are 1 .. kNetMessageIdCount
constexpr int kNetMaxMessageSize = 119; // NETMSG_CREATEOBJECT, the largest
constexpr int kNetMaxClients = 16;      // remote clients 1 .. 16; the server is 0
constexpr int kNetPeerCount = kNetMaxClients + 1;
constexpr uint16_t kNetNoIndex = 65535; // "no object" in an index field

// Size in bytes of the message with this id, 0 for an id outside 1 .. 16.
GAME_API int NetMessageSize(int id);
// Name of the message with this id for the traffic report; "" outside 1 .. 16.
GAME_API const char* NetMessageName(int id);
// True when `size` bytes at `bytes` are one whole message: a known id, the
// id's exact size and the trailer equal to the id.
GAME_API bool NetMessageIsWhole(const unsigned char* bytes, size_t size);

// A little-endian field of type T (an integer, or float as its IEEE bits)
// stored as bytes. The value is assembled byte by byte (a float through its
// bits with memcpy), never read through a misaligned pointer.
template <class T> struct NetLE {
    static_assert(std::is_arithmetic_v<T>);
    unsigned char bytes[sizeof(T)] = {};

    T Get() const
    {
        using U =
            std::conditional_t<sizeof(T) == 1, uint8_t,
                               std::conditional_t<sizeof(T) == 2, uint16_t,
                                                  std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
        T value;
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }
    void Set(T value)
    {
        using U =
            std::conditional_t<sizeof(T) == 1, uint8_t,
                               std::conditional_t<sizeof(T) == 2, uint16_t,
                                                  std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
        U bits;
        std::memcpy(&bits, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    operator T() const { return Get(); }
    NetLE& operator=(T value)
    {
        Set(value);
        return *this;
    }
};

using NetU16 = NetLE<uint16_t>;
using NetI16 = NetLE<int16_t>;
using NetU32 = NetLE<uint32_t>;
using NetFloat = NetLE<float>;

// Three floats x, y, z.
struct NetVector {
    NetFloat x, y, z;
    void Set(float vx, float vy, float vz)
    {
        x = vx;
        y = vy;
        z = vz;
    }
};

#pragma pack(push, 1)

// Connection messages.
struct NetPackIdFromServer {
    unsigned char id = NETMSG_IDFROMSERVER;
    NetU16 clientId; // 0: the server has no free slot
    NetU16 gameType;
    NetU16 levelCount; // objects created by the level file
    NetU16 maxScore;
    unsigned char trailer = NETMSG_IDFROMSERVER;
};

struct NetPackGameName {
    static constexpr int kNameField = 60; // 59 characters and a zero
    unsigned char id = NETMSG_GAMENAME;
    char name[kNameField] = {};
    NetU16 gameType;
    unsigned char trailer = NETMSG_GAMENAME;
};

struct NetPackLeave {
    unsigned char id = NETMSG_LEAVE;
    NetI16 clientId; // the sender
    unsigned char trailer = NETMSG_LEAVE;
};

struct NetPackRunGame {
    unsigned char id = NETMSG_RUNGAME;
    unsigned char unused[8] = {};
    unsigned char trailer = NETMSG_RUNGAME;
};

// Object replication.
struct NetPackCreate {
    static constexpr int kNameField = 16;
    unsigned char id = NETMSG_CREATEOBJECT;
    NetU16 index;
    NetI16 iClient;
    unsigned char flags = 0;
    unsigned char colliderType = 0;
    NetI16 health;
    NetI16 nMass;
    NetU16 particleCount;
    NetU32 nCollisionMask;
    NetU32 nType;
    NetVector velMove;
    NetVector velRot;
    NetVector accelMove;
    NetVector accelRot;
    NetFloat velMax;
    NetFloat velRotMax;
    NetFloat accelMax;
    NetFloat accelRotMax;
    NetU16 parentIndex; // kNetNoIndex: none
    NetI16 modelId;
    NetI16 textureId;
    NetI16 soundId; // bit kSoundPlaying: the sound is playing
    NetU32 xformClass;
    NetU32 lightClass; // 0: no light
    unsigned char networkClass = 0;
    char name[kNameField] = {}; // not necessarily zero-terminated
    unsigned char trailer = NETMSG_CREATEOBJECT;

    static constexpr int16_t kSoundPlaying = 0x4000;
};

struct NetPackCreateShort {
    unsigned char id = NETMSG_SHORTCREATE;
    NetU16 index;
    unsigned char networkClass = 0;
    unsigned char nSubType = 0;
    NetVector pos;
    // Particles: the particle-parameter vector; otherwise the rotation field.
    NetVector vector;
    unsigned char trailer = NETMSG_SHORTCREATE;
};

struct NetPackUpdate {
    unsigned char id = NETMSG_UPDATEOBJECT;
    NetU16 index;
    NetVector pos;
    NetVector rot;
    NetFloat scale;
    NetI16 health;
    signed char ammo = 0;         // low 8 bits
    unsigned char targetFlag = 0; // kMissileLocked: a missile is locked on
    unsigned char trailer = NETMSG_UPDATEOBJECT;

    static constexpr unsigned char kMissileLocked = 0x08;
};

struct NetPackModify {
    unsigned char id = NETMSG_MODIFYOBJECT;
    NetU16 index;
    NetVector pos;
    NetVector rot;
    NetFloat scale;
    NetVector velMove;
    NetVector velRot;
    NetVector accelMove;
    NetVector accelRot;
    NetI16 health;
    signed char nState = 0;
    NetU32 nType;
    unsigned char flags = 0; // the net-update bit already cleared
    unsigned char trailer = NETMSG_MODIFYOBJECT;
};

struct NetPackDestroy {
    unsigned char id = NETMSG_DESTROYOBJECT;
    NetU16 index;
    unsigned char trailer = NETMSG_DESTROYOBJECT;
};

struct NetPackSound {
    unsigned char id = NETMSG_SOUND;
    NetU16 index;
    NetU16 code; // kSoundStart or kSoundStop
    unsigned char trailer = NETMSG_SOUND;

    static constexpr uint16_t kSoundStart = 2003;
    static constexpr uint16_t kSoundStop = 2004;
};

struct NetPackCommand {
    unsigned char id = NETMSG_COMMAND;
    NetU16 index;
    NetU16 code;
    NetFloat a;
    NetFloat b;
    unsigned char unused1[8] = {};
    NetVector vector1;
    NetVector vector2;
    NetVector vector3;
    NetVector vector4;
    NetFloat color[4]; // r, g, b, a
    unsigned char unused2[16] = {};
    unsigned char trailer = NETMSG_COMMAND;

    static constexpr uint16_t kParticleParams = 1000; // + n, below 2000
    static constexpr uint16_t kLightDirect = 2000;
    static constexpr uint16_t kLightOmni = 2001;
    static constexpr uint16_t kLightSpot = 2002;
};

// Match flow.
struct NetPackUserInput {
    static constexpr int kActionCount = 21;
    unsigned char id = NETMSG_USERINPUT;
    NetU16 ticks; // since the previous input message; wraps
    unsigned char actions[kActionCount] = {};
    NetVector rot; // pitch, roll, heading of the ship
    unsigned char trailer = NETMSG_USERINPUT;
};

struct NetPackUserInfo {
    static constexpr int kNameField = 16;
    static constexpr int kShipField = 25;
    unsigned char id = NETMSG_USERINFO;
    NetU16 clientId;
    char name[kNameField] = {}; // not necessarily zero-terminated
    char ship[kShipField] = {};
    signed char team = 0; // 1 .. 4
    unsigned char unused[8] = {};
    NetU16 levelCount;
    unsigned char trailer = NETMSG_USERINFO;
};

struct NetPackScore {
    unsigned char id = NETMSG_SCORE;
    NetU16 client;
    NetI16 kills;
    NetI16 deaths;
    NetI16 teamScore[4];
    NetI16 winner;
    unsigned char trailer = NETMSG_SCORE;
};

struct NetPackMessage {
    static constexpr int kNameField = 16;
    unsigned char id = NETMSG_MESSAGE;
    signed char messageId = 0; // TextMessageID
    char name1[kNameField] = {};
    char name2[kNameField] = {};
    NetU32 kind;
    unsigned char trailer = NETMSG_MESSAGE;
};

struct NetPackSlots {
    static constexpr int kSlotCount = 5;
    static constexpr int kNameField = 16;
    unsigned char id = NETMSG_SLOTS;
    NetU16 client;
    unsigned char slotType[kSlotCount] = {};
    unsigned char slotCount[kSlotCount] = {};
    unsigned char activeSlot = 0;
    char activeName[kNameField] = {};
    unsigned char trailer = NETMSG_SLOTS;
};

#pragma pack(pop)

// Every record is as long as its message, starts with its id and ends with
// its trailer.
#define ZENDRAK_NET_RECORD(Type, Id, Size)                                                                   \
    static_assert(sizeof(Type) == (Size), #Type " has the wrong size");                                      \
    static_assert(offsetof(Type, trailer) == (Size)-1, #Type "'s trailer is not its last byte");             \
    static_assert(std::is_trivially_copyable_v<Type>, #Type " must be copyable as bytes");

ZENDRAK_NET_RECORD(NetPackIdFromServer, NETMSG_IDFROMSERVER, 10)
ZENDRAK_NET_RECORD(NetPackCreate, NETMSG_CREATEOBJECT, 119)
ZENDRAK_NET_RECORD(NetPackUpdate, NETMSG_UPDATEOBJECT, 36)
ZENDRAK_NET_RECORD(NetPackModify, NETMSG_MODIFYOBJECT, 88)
ZENDRAK_NET_RECORD(NetPackDestroy, NETMSG_DESTROYOBJECT, 4)
ZENDRAK_NET_RECORD(NetPackCommand, NETMSG_COMMAND, 102)
ZENDRAK_NET_RECORD(NetPackSound, NETMSG_SOUND, 6)
ZENDRAK_NET_RECORD(NetPackUserInput, NETMSG_USERINPUT, 37)
ZENDRAK_NET_RECORD(NetPackScore, NETMSG_SCORE, 18)
ZENDRAK_NET_RECORD(NetPackMessage, NETMSG_MESSAGE, 39)
ZENDRAK_NET_RECORD(NetPackSlots, NETMSG_SLOTS, 31)
ZENDRAK_NET_RECORD(NetPackUserInfo, NETMSG_USERINFO, 56)
ZENDRAK_NET_RECORD(NetPackCreateShort, NETMSG_SHORTCREATE, 30)
ZENDRAK_NET_RECORD(NetPackGameName, NETMSG_GAMENAME, 64)
ZENDRAK_NET_RECORD(NetPackLeave, NETMSG_LEAVE, 4)
ZENDRAK_NET_RECORD(NetPackRunGame, NETMSG_RUNGAME, 10)

#undef ZENDRAK_NET_RECORD

// Copies a received message (whose id and size the receive functions have
// checked) into a record of the matching type.
template <class Record> Record NetRecordFrom(const unsigned char* message)
{
    Record record;
    std::memcpy(&record, message, sizeof(Record));
    return record;
}

// The record's bytes, to hand to a send function.
template <class Record> unsigned char* NetRecordBytes(Record& record)
{
    return reinterpret_cast<unsigned char*>(&record);
}

// Copies text into a fixed name field: at most field − 1 characters and a
// terminating zero, the rest zero.
GAME_API void NetCopyName(char* field, int fieldSize, const char* text);
// Length of the text in a name field that need not be terminated.
GAME_API int NetNameLength(const char* field, int fieldSize);
