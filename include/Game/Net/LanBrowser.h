#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetSocket.h>
#include <Utils/Str.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One game announced on the local network.
struct GAME_API LanGame {
    NetAddress from;       // the announcing server's datagram address
    Str name;              // printable ASCII, at most 59 characters
    int gameType = 0;      // GAMETYPE_ELIMINATE .. GAMETYPE_DOWNLOAD
    uint32_t lastSeen = 0; // milliseconds, the browser's clock
    // The server's host as text ("a.b.c.d"): the address a client joins,
    // the game port being its own setting.
    Str Host() const;
};

// The games announced on the local network, as servers announce them (a
// NETMSG_GAMENAME a second). Listens on the announcement port without
// blocking, keeps one entry per announcing address with the time it was
// last heard, and forgets a game silent for kSilenceMs. Every datagram is
// outside input: only whole announcements with a terminated name and a team
// game mode are taken. The announcement carries no player count.
class GAME_API LanBrowser {
public:
    static constexpr uint32_t kSilenceMs = 3000;
    static constexpr size_t kMaxGames = 32;   // further addresses are ignored
    static constexpr int kReadsPerPoll = 256; // a flood cannot hold up a frame

    LanBrowser() = default;
    LanBrowser(const LanBrowser&) = delete;
    LanBrowser& operator=(const LanBrowser&) = delete;

    // Opens the datagram socket on `port` (shared with other programs on
    // the host; 0 takes any free port). False when it cannot be opened.
    bool Open(uint16_t port);
    // Closes the socket and forgets every game.
    void Close();
    bool IsOpen() const { return socket.IsOpen(); }
    // The port the socket is bound to, 0 while closed.
    uint16_t Port() const;

    // Reads what has arrived and drops silent games; true when the list
    // changed. The clock is a monotonic one in milliseconds unless given.
    bool Poll();
    bool Poll(uint32_t nowMs);
    // Takes one datagram from `from`; true when it was an announcement.
    bool Take(const unsigned char* bytes, size_t size, const NetAddress& from, uint32_t nowMs);

    // Oldest first.
    const std::vector<LanGame>& Games() const { return games; }

    static uint32_t NowMs();

private:
    bool Expire(uint32_t nowMs);

    NetSocket socket;
    std::vector<LanGame> games;
};
