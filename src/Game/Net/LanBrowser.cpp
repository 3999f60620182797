/*
 * Keeps a list of the team games announced by UDP datagrams on the local network. Poll reads a
 * bounded number of datagrams and hands each to Take, which checks it and adds or refreshes the
 * entry for its sender; Expire then drops entries that have been silent too long. Poll, Take and
 * Expire return true when the list changed in a way worth showing. Open has to succeed before
 * anything is received, and it starts from an empty list.
 */
#include "Game/Net/LanBrowser.h"
#include "Game/Net/NetMessages.h"
#include "Game/Core/GameEnums.h"
#include <Utils/Log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The name as the menu and the log may show it: the bytes of the field up
// to its zero, anything unprintable as '?'. False when the field holds no
// zero (a name cut by nothing is no announcement).
bool ReadName(const NetPackGameName& record, Str& name)
{
    const int length = NetNameLength(record.name, NetPackGameName::kNameField);
    // The largest length let through is kNameField - 1, so the zero written after the loop still
    // lies inside text.
    if (length >= NetPackGameName::kNameField)
        return false;
    char text[NetPackGameName::kNameField];
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(record.name[i]);
        text[i] = c >= 32 && c <= 126 ? static_cast<char>(c) : '?';
    }
    text[length] = '\0';
    name = text;
    return true;
}

// The range test relies on the accepted types being neighbours in the enum: a type inserted
// between the two bounds is accepted without a change here.
bool IsTeamGame(int gameType)
{
    return gameType >= GAMETYPE_ELIMINATE && gameType <= GAMETYPE_DOWNLOAD;
}

} // namespace

Str LanGame::Host() const
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", (from.host >> 24) & 0xFFu, (from.host >> 16) & 0xFFu,
                  (from.host >> 8) & 0xFFu, from.host & 0xFFu);
    return Str(text);
}

bool LanBrowser::Open(uint16_t port)
{
    Close();
    socket = NetSocket::OpenDatagram(port, false);
    if (!socket.IsOpen()) {
        LogPrint("LanBrowser::Open(): could not open UDP port %u\n", port);
        return false;
    }
    return true;
}

void LanBrowser::Close()
{
    socket.Close();
    games.clear();
}

uint16_t LanBrowser::Port() const
{
    return socket.IsOpen() ? socket.LocalAddress().port : 0;
}

uint32_t LanBrowser::NowMs()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set. Cut to 32 bits it wraps after
    // about 49.7 days, so only differences of these values mean anything.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool LanBrowser::Poll()
{
    return Poll(NowMs());
}

bool LanBrowser::Poll(uint32_t nowMs)
{
    bool changed = false;
    // One byte more than an announcement, so that a longer datagram shows
    // as too long rather than being taken cut.
    unsigned char buffer[sizeof(NetPackGameName) + 1];
    for (int i = 0; i < kReadsPerPoll && socket.IsOpen(); ++i) {
        NetAddress from;
        const int size = socket.ReceiveFrom(buffer, sizeof(buffer), &from);
        if (size <= 0)
            break;
        // Take stands left of the ||, so it still runs once changed is true; the other way round,
        // later datagrams would be read and lost.
        changed = Take(buffer, static_cast<size_t>(size), from, nowMs) || changed;
    }
    return Expire(nowMs) || changed;
}

bool LanBrowser::Take(const unsigned char* bytes, size_t size, const NetAddress& from, uint32_t nowMs)
{
    // size can be larger than the buffer, as ReceiveFrom returns the datagram's full length, so it
    // is compared before any byte is read.
    if (bytes == nullptr || size != sizeof(NetPackGameName) || !NetMessageIsWhole(bytes, size) ||
        bytes[0] != NETMSG_GAMENAME)
        return false;
    const NetPackGameName record = NetRecordFrom<NetPackGameName>(bytes);
    Str name;
    const int gameType = record.gameType.Get();
    if (!ReadName(record, name) || !IsTeamGame(gameType))
        return false;

    auto known = std::find_if(games.begin(), games.end(), [&](const LanGame& g) { return g.from == from; });
    if (known == games.end()) {
        if (games.size() >= kMaxGames)
            return false;
        games.push_back(LanGame{from, name, gameType, nowMs});
        LogPrint("LAN game found: %s (%s) at %s\n", name.data(), GameTypeName(gameType),
                 games.back().Host().data());
        return true;
    }
    const bool changed = !(known->name == name) || known->gameType != gameType;
    known->name = name;
    known->gameType = gameType;
    known->lastSeen = nowMs;
    return changed;
}

// A game last seen at 0xFFFFFF00 and checked at 0x100 counts as silent for 512 ms. nowMs must not
// lie before a lastSeen, or the difference becomes huge and the game is dropped.
bool LanBrowser::Expire(uint32_t nowMs)
{
    const size_t before = games.size();
    games.erase(std::remove_if(games.begin(), games.end(),
                               [&](const LanGame& g) {
                                   // Unsigned difference: right across a wrap of the clock.
                                   if (nowMs - g.lastSeen <= kSilenceMs)
                                       return false;
                                   LogPrint("LAN game gone: %s at %s\n", g.name.data(), g.Host().data());
                                   return true;
                               }),
                games.end());
    return games.size() != before;
}
