#pragma once

#include <Game/GameApi.h>

#include <cstdint>
#include <span>

// The enumerations shared by the game's code and its scripts, and the display
// tables that show their values. Every table lookup here is bounds-checked, so
// a value that arrives from a script, a file or the network can be shown
// without further checks.

// Kind of an event (Event::Type()). Scripts see these as globals only.
enum EventType : int32_t {
    EVT_GENERIC = 1,
    EVT_TIMER = 2,
    EVT_DELAY = 3,
    EVT_DIE = 4, // no event class reports it
    EVT_DISTANCE = 5,
    EVT_COLLIDE = 6,
};

// Game modes (Game::gameType).
enum GameTypes : int32_t {
    GAMETYPE_UNDEFINED = 0,
    GAMETYPE_SINGLE = 1,
    GAMETYPE_ELIMINATE = 2,
    GAMETYPE_CAPTURE = 3,
    GAMETYPE_COLLECT = 4,
    GAMETYPE_DOWNLOAD = 5,
};
constexpr int kNumGameTypes = 6;

// Bits of GameObject::nType and of the type masks. ObjType_TeamMax is a
// count, not a bit.
enum ObjectType : uint32_t {
    ObjType_None = 0x0,
    ObjType_Team1 = 0x2,
    ObjType_Team2 = 0x4,
    ObjType_Team3 = 0x8,
    ObjType_Team4 = 0x10,
    ObjType_TeamMax = 4,
    ObjType_AnyTeam = 0x1FE,
    ObjType_Player = 0x200,
    ObjType_ToolRepair = 0x400,
    ObjType_ToolContainer = 0x800,
    ObjType_ToolDefGun = 0x1000,
    ObjType_ToolGravWell = 0x2000,
    ObjType_Tool = 0x3C00,
    ObjType_Scenery = 0x4000,
    ObjType_Powerup = 0x8000,
    ObjType_Laser = 0x10000,
    ObjType_Missile = 0x20000,
    ObjType_Particle = 0x40000,
    ObjType_Explosion = 0x80000,
    ObjType_Glow = 0x100000,
    ObjType_Any = 0x7FFFF, // up to and including particles; not explosions or glows
};

// Type bits that are not team bits (used by GameObject::Filter).
constexpr uint32_t kObjTypeNonTeamBits = 0x7FE00;

// GameObject::nNetClass.
enum NetworkClass : uint8_t {
    NetClass_None = 0,
    NetClass_Player = 1,
    NetClass_Defgun = 2,
    NetClass_Gravity = 3,
    NetClass_Repair = 4,
    NetClass_Container = 5,
    NetClass_Tech = 6,
    NetClass_PowerUP = 7,
    NetClass_Static = 8,
    NetClass_Laser = 9,
    NetClass_Missile = 10,
    NetClass_Particle = 11,
};

// GameObject::colliderType.
enum ColliderType : uint8_t {
    ColliderType_None = 0,
    ColliderType_BoundingVolumes = 1,
    ColliderType_Face = 2,
};

// cfg.net_machine_type: only 1 makes a server.
enum NetMachineType : int32_t {
    NET_MACHINE_TYPE_CLIENT = 0,
    NET_MACHINE_TYPE_SERVER = 1,
};

// Identifier of a message-line entry (signed 8-bit in the message record).
enum TextMessageID : int8_t {
    MSG_ELIMINATE = 1,
    MSG_COLLECT = 2,
    MSG_PICKUP = 3,
    MSG_DROP = 4,
    MSG_DOWNLOAD = 5,
    MSG_ATTACK = 6,
    MSG_LOCK = 7,
    MSG_RESPAWN = 10,
    MSG_LEAVE = 11,
};
// Identifiers below this take three names (first, kind, second), the others
// the first name only.
constexpr int kFirstOneNameMessage = 10;

// One member of an enumeration as scripts see it.
struct GameEnumMember {
    const char* name;
    int64_t value;
};

// An enumeration published as a script table (name to value and value to
// name) and as one global per member, members in publication order.
struct GameEnumTable {
    const char* scriptName;
    std::span<const GameEnumMember> members;
};

// The event types, published as globals only (no table).
GAME_API std::span<const GameEnumMember> GetEventTypeMembers();
// GameTypes, ObjectType, NetworkClass, ColliderType, NetMachineType,
// TextMessageID, in this order.
GAME_API std::span<const GameEnumTable> GetGameEnumTables();

// Display tables.
constexpr int kNumKindNames = 9;
constexpr int kKindNameSize = 50; // each kind name is a fixed field of this size
constexpr int kNumMessageFormats = 12;
constexpr int kNumAlliances = 4;

// "Single Player", "ELIMINATE", ...; "ERROR" for any value outside the table.
GAME_API const char* GameTypeName(int gameType);
// The kind name of a network class 0..8 ("Missile", "BattleShip", ...); ""
// for any other value (lasers, missiles and particles have none).
GAME_API const char* KindName(int64_t kind);
// The message-line format of an identifier 0..11 (printf form with %s only);
// "" for any other value.
GAME_API const char* MessageFormat(int id);
// "Red", "Green", "Blue", "Yellow" for team index 0..3; "" otherwise.
GAME_API const char* AllianceName(int team);

// Whether an identifier's format takes the three names (below 10) rather
// than the first name only.
inline bool MessageTakesThreeNames(int id)
{
    return id < kFirstOneNameMessage;
}
