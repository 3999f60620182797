/*
 * Holds the constant tables that pair enum values with their names as text, and the display
 * strings looked up by number. The enum tables leave here as spans, the event types through one
 * getter and the other groups through another, so a caller can walk names and values without
 * knowing the counts. The lookup functions check the number against the table size first and
 * answer an out-of-range one with a fallback string. Nothing here changes at run time, so there is
 * no order of calls to keep.
 */
#include <Game/Core/GameEnums.h>

#include <array>

namespace {

constexpr GameEnumMember eventTypes[] = {
    {"EVT_GENERIC", EVT_GENERIC}, {"EVT_TIMER", EVT_TIMER},       {"EVT_DELAY", EVT_DELAY},
    {"EVT_DIE", EVT_DIE},         {"EVT_DISTANCE", EVT_DISTANCE}, {"EVT_COLLIDE", EVT_COLLIDE},
};

constexpr GameEnumMember gameTypes[] = {
    {"GAMETYPE_UNDEFINED", GAMETYPE_UNDEFINED}, {"GAMETYPE_SINGLE", GAMETYPE_SINGLE},
    {"GAMETYPE_ELIMINATE", GAMETYPE_ELIMINATE}, {"GAMETYPE_CAPTURE", GAMETYPE_CAPTURE},
    {"GAMETYPE_COLLECT", GAMETYPE_COLLECT},     {"GAMETYPE_DOWNLOAD", GAMETYPE_DOWNLOAD},
};

constexpr GameEnumMember objectTypes[] = {
    {"ObjType_None", ObjType_None},
    {"ObjType_Team1", ObjType_Team1},
    {"ObjType_Team2", ObjType_Team2},
    {"ObjType_Team3", ObjType_Team3},
    {"ObjType_Team4", ObjType_Team4},
    {"ObjType_TeamMax", ObjType_TeamMax},
    {"ObjType_AnyTeam", ObjType_AnyTeam},
    {"ObjType_Player", ObjType_Player},
    {"ObjType_ToolRepair", ObjType_ToolRepair},
    {"ObjType_ToolContainer", ObjType_ToolContainer},
    {"ObjType_ToolDefGun", ObjType_ToolDefGun},
    {"ObjType_ToolGravWell", ObjType_ToolGravWell},
    {"ObjType_Tool", ObjType_Tool},
    {"ObjType_Scenery", ObjType_Scenery},
    {"ObjType_Powerup", ObjType_Powerup},
    {"ObjType_Laser", ObjType_Laser},
    {"ObjType_Missile", ObjType_Missile},
    {"ObjType_Particle", ObjType_Particle},
    {"ObjType_Explosion", ObjType_Explosion},
    {"ObjType_Glow", ObjType_Glow},
    {"ObjType_Any", ObjType_Any},
};

constexpr GameEnumMember networkClasses[] = {
    {"NetClass_None", NetClass_None},       {"NetClass_Player", NetClass_Player},
    {"NetClass_Defgun", NetClass_Defgun},   {"NetClass_Gravity", NetClass_Gravity},
    {"NetClass_Repair", NetClass_Repair},   {"NetClass_Container", NetClass_Container},
    {"NetClass_Tech", NetClass_Tech},       {"NetClass_PowerUP", NetClass_PowerUP},
    {"NetClass_Static", NetClass_Static},   {"NetClass_Laser", NetClass_Laser},
    {"NetClass_Missile", NetClass_Missile}, {"NetClass_Particle", NetClass_Particle},
};

// Published in this order, so None is the last one set.
constexpr GameEnumMember colliderTypes[] = {
    {"ColliderType_BoundingVolumes", ColliderType_BoundingVolumes},
    {"ColliderType_Face", ColliderType_Face},
    {"ColliderType_None", ColliderType_None},
};

constexpr GameEnumMember netMachineTypes[] = {
    {"NET_MACHINE_TYPE_SERVER", NET_MACHINE_TYPE_SERVER},
    {"NET_MACHINE_TYPE_CLIENT", NET_MACHINE_TYPE_CLIENT},
};

constexpr GameEnumMember textMessageIds[] = {
    {"MSG_ELIMINATE", MSG_ELIMINATE}, {"MSG_COLLECT", MSG_COLLECT},   {"MSG_PICKUP", MSG_PICKUP},
    {"MSG_DROP", MSG_DROP},           {"MSG_DOWNLOAD", MSG_DOWNLOAD}, {"MSG_ATTACK", MSG_ATTACK},
    {"MSG_LOCK", MSG_LOCK},           {"MSG_RESPAWN", MSG_RESPAWN},   {"MSG_LEAVE", MSG_LEAVE},
};

// Each row pairs a group name with its member table, so a new group needs a row here to be reached
// through GetGameEnumTables. The event types have no row; GetEventTypeMembers returns them
// separately.
constexpr GameEnumTable enumTables[] = {
    {"GameTypes", gameTypes},        {"ObjectType", objectTypes},         {"NetworkClass", networkClasses},
    {"ColliderType", colliderTypes}, {"NetMachineType", netMachineTypes}, {"TextMessageID", textMessageIds},
};

// Indexed by the game type's number, so the order matters. Entry 0 doubles as the answer for
// numbers out of range.
constexpr std::array<const char*, kNumGameTypes> gameTypeNames = {
    "ERROR", "Single Player", "ELIMINATE", "CAPTURE", "COLLECT", "DOWNLOAD",
};

// Fixed fields of kKindNameSize characters, as the message records index them.
constexpr char kindNames[kNumKindNames][kKindNameSize] = {
    "Missile",   "BattleShip", "DefenceGun", "GravityWell", "RepairBase",
    "Container", "AlienTech",  "PowerUP",    "DataPort",
};

// The position is the message id. The empty strings at 8 and 9 keep "%s respawns" at 10 and "%s
// leaves the battle" at 11. The formats take either three strings or one, so changing the number
// of %s also changes what a caller must pass.
constexpr std::array<const char*, kNumMessageFormats> messageFormats = {
    "%s do something with the %s of %s",
    "%s Eliminates %s of %s",
    "%s Collects %s %s",
    "%s Picks up %s %s",
    "%s Drops %s %s",
    "%s Downloads from %s %s",
    "%s Attacks the %s of %s",
    "%s Locks the %s of %s",
    "",
    "",
    "%s respawns",
    "%s leaves the battle",
};

constexpr std::array<const char*, kNumAlliances> allianceNames = {"Red", "Green", "Blue", "Yellow"};

} // namespace

std::span<const GameEnumMember> GetEventTypeMembers()
{
    return eventTypes;
}

std::span<const GameEnumTable> GetGameEnumTables()
{
    return enumTables;
}

// An out-of-range number such as -1 gives "ERROR", the same text as type 0; 2 gives "ELIMINATE".
const char* GameTypeName(int gameType)
{
    if (gameType < 0 || gameType >= kNumGameTypes)
        return gameTypeNames[0];
    return gameTypeNames[static_cast<size_t>(gameType)];
}

const char* KindName(int64_t kind)
{
    // The full 64-bit value is compared before indexing; cut to 32 bits first, 4294967296 would
    // become 0 and read as "Missile".
    if (kind < 0 || kind >= kNumKindNames)
        return "";
    return kindNames[kind];
}

// An unknown id gives the same empty string as the unused places 8 and 9, so a caller can't tell
// them apart.
const char* MessageFormat(int id)
{
    if (id < 0 || id >= kNumMessageFormats)
        return "";
    return messageFormats[static_cast<size_t>(id)];
}

// Teams count from zero here: 0 is "Red", 3 is "Yellow", and -1 gives an empty string.
const char* AllianceName(int team)
{
    if (team < 0 || team >= kNumAlliances)
        return "";
    return allianceNames[static_cast<size_t>(team)];
}
