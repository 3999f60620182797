/*
 * Wraps Linux's non-blocking IPv4 sockets for TCP and UDP. Addresses are kept in host byte order
 * and swapped only where they meet the system's structures. A NetSocket owns one descriptor, with
 * -1 for none; moving it hands the descriptor over and the destructor closes it. Read, Write and
 * ReceiveFrom turn system errors into a few NET_ results, so callers need not look at errno.
 * Successful transfers are added to one set of counters shared by all sockets.
 */
#include <Game/Net/NetSocket.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Updated without a lock, so transfers on several threads at once would race on these counters.
NetStatistics statistics;

sockaddr_in ToSockaddr(const NetAddress& address)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address.host);
    sa.sin_port = htons(address.port);
    return sa;
}

NetAddress FromSockaddr(const sockaddr_in& sa)
{
    NetAddress address;
    address.host = ntohl(sa.sin_addr.s_addr);
    address.port = ntohs(sa.sin_port);
    return address;
}

// The result is ignored: a socket whose option could not be set is used all the same.
void SetOption(int fd, int level, int option)
{
    const int on = 1;
    setsockopt(fd, level, option, &on, sizeof(on));
}

// Port 0 lets the system pick a free port, which LocalAddress then reports.
bool Bind(int fd, uint16_t port)
{
    NetAddress any;
    any.port = port;
    const sockaddr_in sa = ToSockaddr(any);
    return bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
}

// An interrupted call counts as one to repeat later, so a signal does not end a connection.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// A connect still in progress reports ENOTCONN on reads and writes.
bool NotYetConnected(int error)
{
    return error == ENOTCONN || error == EINPROGRESS || error == EALREADY;
}

} // namespace

Str NetAddress::ToString() const
{
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", (host >> 24) & 0xFFu, (host >> 16) & 0xFFu,
                  (host >> 8) & 0xFFu, host & 0xFFu, static_cast<unsigned>(port));
    return Str(text);
}

// Takes "host" or "host:port", where host is a dotted address or a name to look up. A lookup can
// block the caller for as long as the resolver takes. out is written only on success.
bool NetAddress::FromString(const char* text, uint16_t defaultPort, NetAddress& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    std::string hostText(text);
    uint16_t port = defaultPort;
    // The first colon splits the text, so IPv6 addresses fail: "::1" leaves ":1" as the port,
    // which is no number.
    const size_t colon = hostText.find(':');
    if (colon != std::string::npos) {
        const std::string portText = hostText.substr(colon + 1);
        char* end = nullptr;
        // strtoul sets errno on overflow but does not clear it, so an older error would make a
        // good port look bad. The test of end refuses "80x", the range test 70000.
        errno = 0;
        const unsigned long value = std::strtoul(portText.c_str(), &end, 10);
        if (portText.empty() || *end != '\0' || errno != 0 || value == 0 || value > 65535)
            return false;
        port = static_cast<uint16_t>(value);
        hostText.resize(colon);
    }
    if (hostText.empty())
        return false;
    in_addr parsed{};
    if (inet_pton(AF_INET, hostText.c_str(), &parsed) == 1) {
        out.host = ntohl(parsed.s_addr);
        out.port = port;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver may list each address several times, once per type. Only
    // the first entry is used.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostText.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out.host = ntohl(sa->sin_addr.s_addr);
    out.port = port;
    freeaddrinfo(found);
    return true;
}

std::vector<NetInterfaceAddress> NetInterfaceAddresses()
{
    std::vector<NetInterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the
        // family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        NetInterfaceAddress address;
        address.host = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0 || (address.host >> 24) == 127;
        // On a point-to-point link the same field holds the other end's address, so it is a
        // broadcast address only when IFF_BROADCAST is set.
        const sockaddr* broadcast = entry->ifa_broadaddr;
        if ((entry->ifa_flags & IFF_BROADCAST) != 0 && broadcast != nullptr &&
            broadcast->sa_family == AF_INET)
            address.broadcast = ntohl(reinterpret_cast<const sockaddr_in*>(broadcast)->sin_addr.s_addr);
        addresses.push_back(address);
    }
    freeifaddrs(list);
    return addresses;
}

std::vector<uint32_t> NetBroadcastHosts(const std::vector<NetInterfaceAddress>& interfaces)
{
    std::vector<uint32_t> hosts;
    for (const NetInterfaceAddress& address : interfaces) {
        if (!address.up || address.loopback || address.broadcast == 0)
            continue;
        // Two addresses on one network share a broadcast address; listing it once keeps a sender
        // from announcing twice there.
        if (std::find(hosts.begin(), hosts.end(), address.broadcast) == hosts.end())
            hosts.push_back(address.broadcast);
    }
    return hosts;
}

uint32_t NetLocalHost()
{
    for (const NetInterfaceAddress& address : NetInterfaceAddresses())
        if (address.up && !address.loopback)
            return address.host;
    return INADDR_LOOPBACK;
}

NetStatistics NetGetStatistics()
{
    return statistics;
}

void NetClearStatistics()
{
    statistics = NetStatistics();
}

NetSocket::~NetSocket()
{
    Close();
}

NetSocket::NetSocket(NetSocket&& other) noexcept : fd(other.fd)
{
    // Without this both objects would close the same descriptor.
    other.fd = -1;
}

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept
{
    // A self-move would otherwise close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

void NetSocket::Close()
{
    if (fd >= 0)
        ::close(fd);
    // Makes a second Close harmless. The system reuses descriptor numbers, so closing the old one
    // again could hit a different open file.
    fd = -1;
}

NetSocket NetSocket::OpenStream()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return NetSocket();
    // Turns off the gathering of small writes, which could hold a short message back until earlier
    // data is acknowledged.
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY);
    return NetSocket(fd);
}

NetSocket NetSocket::Listen(uint16_t port)
{
    NetSocket s = OpenStream();
    if (!s.IsOpen())
        return s;
    // Has to come before Bind to have an effect. It lets a restarted server take its port again
    // while old connections on it are still in TIME_WAIT.
    SetOption(s.fd, SOL_SOCKET, SO_REUSEADDR);
    if (!Bind(s.fd, port) || listen(s.fd, SOMAXCONN) != 0)
        s.Close();
    return s;
}

NetSocket NetSocket::OpenDatagram(uint16_t port, bool broadcast)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return NetSocket();
    NetSocket s(fd);
    // For UDP on Linux this lets several sockets that set it share a port, so two programs on one
    // machine can both hear broadcasts.
    SetOption(fd, SOL_SOCKET, SO_REUSEADDR);
    if (broadcast)
        SetOption(fd, SOL_SOCKET, SO_BROADCAST);
    if (!Bind(fd, port))
        s.Close();
    return s;
}

NetSocket NetSocket::Accept(NetAddress* from)
{
    if (fd < 0)
        return NetSocket();
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again.
    const int accepted = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0)
        return NetSocket();
    SetOption(accepted, IPPROTO_TCP, TCP_NODELAY);
    if (from != nullptr)
        *from = FromSockaddr(sa);
    return NetSocket(accepted);
}

bool NetSocket::Connect(const NetAddress& to)
{
    if (fd < 0)
        return false;
    const sockaddr_in sa = ToSockaddr(to);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0)
        return true;
    // True means the connection is made or under way, not that the peer has answered. While it is
    // pending, Read and Write return NET_WOULD_BLOCK; a refusal shows up in them later.
    return errno == EINPROGRESS || errno == EINTR;
}

int NetSocket::Read(void* buffer, size_t size)
{
    if (fd < 0)
        return NET_FAILED;
    // recv with a size of 0 also returns 0, which would look like the peer closing the connection.
    if (size == 0)
        return NET_WOULD_BLOCK;
    const ssize_t got = recv(fd, buffer, size, 0);
    if (got > 0) {
        statistics.bytesReceived += static_cast<uint64_t>(got);
        ++statistics.packetsReceived;
        return static_cast<int>(got);
    }
    if (got == 0)
        return NET_CLOSED;
    if (WouldBlock(errno) || NotYetConnected(errno))
        return NET_WOULD_BLOCK;
    return NET_FAILED;
}

int NetSocket::Write(const void* data, size_t size)
{
    if (fd < 0)
        return NET_FAILED;
    if (size == 0)
        return NET_WOULD_BLOCK;
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; the SIGPIPE sent otherwise
    // ends the process by default. The call may take only part of the data, so callers advance by
    // the result.
    const ssize_t put = send(fd, data, size, MSG_NOSIGNAL);
    if (put > 0) {
        statistics.bytesSent += static_cast<uint64_t>(put);
        ++statistics.packetsSent;
        return static_cast<int>(put);
    }
    if (put == 0 || WouldBlock(errno) || NotYetConnected(errno))
        return NET_WOULD_BLOCK;
    return errno == EPIPE || errno == ECONNRESET ? NET_CLOSED : NET_FAILED;
}

size_t NetSocket::Unsent() const
{
    int held = 0;
    // For TCP this counts bytes not yet acknowledged, including those already sent. A failed query
    // gives 0.
    if (fd < 0 || ioctl(fd, SIOCOUTQ, &held) != 0 || held < 0)
        return 0;
    return static_cast<size_t>(held);
}

int NetSocket::ReceiveFrom(void* buffer, size_t size, NetAddress* from)
{
    if (fd < 0)
        return NET_FAILED;
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    // MSG_TRUNC reports the datagram's real length, so a longer one is told
    // apart from one of exactly the expected size.
    const ssize_t got = recvfrom(fd, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &length);
    if (got < 0)
        return WouldBlock(errno) ? NET_WOULD_BLOCK : NET_FAILED;
    // An empty datagram has been taken off the queue but is reported like an empty queue, so a
    // draining loop stops here until its next call.
    if (got == 0)
        return NET_WOULD_BLOCK;
    // Only the bytes stored are counted: a 2000-byte datagram read into 100 bytes adds 100, yet
    // the function returns 2000. Callers must compare the result with size before using it as a
    // length.
    statistics.bytesReceived += static_cast<uint64_t>(got) < size ? static_cast<uint64_t>(got) : size;
    ++statistics.packetsReceived;
    if (from != nullptr)
        *from = FromSockaddr(sa);
    return static_cast<int>(got);
}

bool NetSocket::SendTo(const NetAddress& to, const void* data, size_t size)
{
    if (fd < 0)
        return false;
    const sockaddr_in sa = ToSockaddr(to);
    const ssize_t put =
        sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
    // A datagram goes out whole or not at all. When the send buffer is full the call returns false
    // and nothing is kept for later.
    if (put != static_cast<ssize_t>(size))
        return false;
    statistics.bytesSent += size;
    ++statistics.packetsSent;
    return true;
}

NetAddress NetSocket::LocalAddress() const
{
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return NetAddress();
    return FromSockaddr(sa);
}

NetAddress NetSocket::RemoteAddress() const
{
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    // Also fails while a connection is still being made, and then gives a default address.
    if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return NetAddress();
    return FromSockaddr(sa);
}
