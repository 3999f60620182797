#pragma once

#include <Game/GameApi.h>
#include <Utils/Str.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The socket layer under the transport: non-blocking IPv4 TCP and UDP
// sockets, addresses and their text form, and byte and packet statistics.

// An IPv4 address and port, both in host byte order.
struct GAME_API NetAddress {
    uint32_t host = 0;
    uint16_t port = 0;

    // "a.b.c.d:port".
    Str ToString() const;
    // Reads "host" or "host:port" (a dotted address or a host name). A text
    // without a port takes `defaultPort`. False for anything else.
    static bool FromString(const char* text, uint16_t defaultPort, NetAddress& out);
    bool operator==(const NetAddress& other) const { return host == other.host && port == other.port; }
};

// One IPv4 address of an interface, as the system lists it (host order).
struct NetInterfaceAddress {
    uint32_t host = 0;
    uint32_t broadcast = 0; // 0: the interface has no broadcast address
    bool up = false;
    bool loopback = false;
};
// Every IPv4 address of every interface, in the system's order.
GAME_API std::vector<NetInterfaceAddress> NetInterfaceAddresses();
// The broadcast addresses of the interfaces that are up, not loopback and
// have one: where an announcement reaches every machine of each attached
// network. Each address once, in the order of `interfaces`.
GAME_API std::vector<uint32_t> NetBroadcastHosts(const std::vector<NetInterfaceAddress>& interfaces);

// The machine's own address: the first IPv4 address of an interface that is
// up and not loopback, or 127.0.0.1 when there is none.
GAME_API uint32_t NetLocalHost();

// Totals over every socket since the last NetClearStatistics.
struct NetStatistics {
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t packetsSent = 0;     // successful writes
    uint64_t packetsReceived = 0; // successful reads
};
GAME_API NetStatistics NetGetStatistics();
GAME_API void NetClearStatistics();

// Result of a read or write that could not move any bytes.
enum NetIoResult : int {
    NET_WOULD_BLOCK = 0, // nothing now; try again later
    NET_CLOSED = -1,     // the peer closed the connection (end of file)
    NET_FAILED = -2,     // a socket error; the socket is of no further use
};

// One socket, owned: closed by Close() and by the destructor. Movable, not
// copyable. Every socket is non-blocking.
class GAME_API NetSocket {
public:
    NetSocket() = default;
    ~NetSocket();
    NetSocket(NetSocket&& other) noexcept;
    NetSocket& operator=(NetSocket&& other) noexcept;
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // A TCP socket (TCP_NODELAY), not yet bound or connected.
    static NetSocket OpenStream();
    // A TCP socket listening on every interface at `port` (SO_REUSEADDR, so a
    // new game can reopen the port at once).
    static NetSocket Listen(uint16_t port);
    // A UDP socket bound to every interface at `port` (SO_REUSEADDR, so
    // several programs on one host share the port); `broadcast` allows
    // sending to a broadcast address.
    static NetSocket OpenDatagram(uint16_t port, bool broadcast);

    bool IsOpen() const { return fd >= 0; }
    void Close();

    // Listening socket: takes one pending connection (non-blocking,
    // TCP_NODELAY), or an unopened socket when none is pending.
    NetSocket Accept(NetAddress* from = nullptr);
    // Starts connecting a stream socket; true while the connection is made
    // or in progress. Reads and writes report NET_WOULD_BLOCK until it is up.
    bool Connect(const NetAddress& to);

    // Stream: bytes read (> 0) or a NetIoResult.
    int Read(void* buffer, size_t size);
    // Stream: bytes written (> 0, possibly fewer than `size`) or a
    // NetIoResult. Never raises SIGPIPE.
    int Write(const void* data, size_t size);
    // Stream: bytes written that the kernel still holds (not yet taken by
    // the peer); 0 when it cannot tell.
    size_t Unsent() const;

    // Datagram: one datagram, cut to `size`; its full length (> 0) or a
    // NetIoResult, with the sender in `from`.
    int ReceiveFrom(void* buffer, size_t size, NetAddress* from);
    // Datagram: true when the whole datagram went out.
    bool SendTo(const NetAddress& to, const void* data, size_t size);

    // The address the socket is bound to (host 0 for every interface).
    NetAddress LocalAddress() const;
    // The connected peer's address.
    NetAddress RemoteAddress() const;

    int Descriptor() const { return fd; }

private:
    explicit NetSocket(int descriptor) : fd(descriptor) {}
    int fd = -1;
};
