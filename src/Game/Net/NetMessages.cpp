/*
 * Holds the one table that ties a message id to its name and record size, and the framing rule
 * built on it: a message starts with its id, has exactly the size of its record and ends with the
 * id again. The two name helpers write and measure text in fixed-size fields.
 */
#include <Game/Net/NetMessages.h>

#include <cstring>

namespace {

struct MessageInfo {
    const char* name;
    int size;
};

// Indexed by message id; entry 0 is no message.
constexpr MessageInfo kMessages[kNetMessageIdCount + 1] = {
    {"", 0},
    {"NETMSG_IDFROMSERVER", sizeof(NetPackIdFromServer)},
    {"NETMSG_CREATEOBJECT", sizeof(NetPackCreate)},
    {"NETMSG_UPDATEOBJECT", sizeof(NetPackUpdate)},
    {"NETMSG_MODIFYOBJECT", sizeof(NetPackModify)},
    {"NETMSG_DESTROYOBJECT", sizeof(NetPackDestroy)},
    {"NETMSG_COMMAND", sizeof(NetPackCommand)},
    {"NETMSG_SOUND", sizeof(NetPackSound)},
    {"NETMSG_USERINPUT", sizeof(NetPackUserInput)},
    {"NETMSG_SCORE", sizeof(NetPackScore)},
    {"NETMSG_MESSAGE", sizeof(NetPackMessage)},
    {"NETMSG_SLOTS", sizeof(NetPackSlots)},
    {"NETMSG_USERINFO", sizeof(NetPackUserInfo)},
    {"NETMSG_SHORTCREATE", sizeof(NetPackCreateShort)},
    {"NETMSG_GAMENAME", sizeof(NetPackGameName)},
    {"NETMSG_LEAVE / DESTROY", sizeof(NetPackLeave)},
    {"NETMSG_RUNGAME", sizeof(NetPackRunGame)},
};

// Stops the build if the create record's size and the message size limit part ways, or if its
// table row slips out of place.
static_assert(kMessages[NETMSG_CREATEOBJECT].size == kNetMaxMessageSize);

bool IsKnownId(int id)
{
    return id >= 1 && id <= kNetMessageIdCount;
}

} // namespace

int NetMessageSize(int id)
{
    // 0 doubles as the answer for an unknown id, which the stream reader relies on.
    return IsKnownId(id) ? kMessages[id].size : 0;
}

const char* NetMessageName(int id)
{
    return IsKnownId(id) ? kMessages[id].name : "";
}

bool NetMessageIsWhole(const unsigned char* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return false;
    const int id = bytes[0];
    // The size is compared first, so the last byte is read only when the length fits the id.
    return NetMessageSize(id) == static_cast<int>(size) && bytes[size - 1] == id;
}

void NetCopyName(char* field, int fieldSize, const char* text)
{
    if (field == nullptr || fieldSize <= 0)
        return;
    // Clears the whole field, so no stale bytes are sent after a short name and a zero is left at
    // the end: a 32-byte field takes at most 31 characters.
    std::memset(field, 0, static_cast<size_t>(fieldSize));
    if (text == nullptr)
        return;
    const size_t length = strnlen(text, static_cast<size_t>(fieldSize - 1));
    std::memcpy(field, text, length);
}

int NetNameLength(const char* field, int fieldSize)
{
    if (field == nullptr || fieldSize <= 0)
        return 0;
    // Gives fieldSize itself when the field holds no zero.
    return static_cast<int>(strnlen(field, static_cast<size_t>(fieldSize)));
}
