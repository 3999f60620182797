/*
 * Lets a test drive both ends of a connection in one process without hanging. Nearly all waiting
 * goes through WaitUntil, which repeats a non-blocking step until it succeeds or time runs out. A
 * server is initialised first, on ports the system picks, and its real port is then used to aim a
 * client or a raw socket at it. The log object redirects the process-wide log, so just one should
 * live at a time.
 */
#include "NetTestHelpers.h"

#include <Utils/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace nettest {

bool WaitUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Checked before the deadline, so the condition runs at least once and still counts if it
        // came true during the last sleep.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ScopedLog::ScopedLog()
{
    // The process id separates test programs running side by side, the counter separates logs
    // within one.
    static std::atomic<int> counter{0};
    path = (std::filesystem::temp_directory_path() /
            ("zendrak-net-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".log"))
               .string();
    SetLogFile(path.c_str());
    LogPrint("log of a network test\n");
}

ScopedLog::~ScopedLog()
{
    // Detach the log before removing its file; the error_code overload keeps the destructor from
    // throwing.
    SetLogFile(nullptr);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string ScopedLog::Text() const
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void InitServer(Network& server)
{
    // Port 0 lets the system choose; Init must store the real port back, because AimAt reads it.
    server.gamePort = 0;
    server.lanPort = 0;
    server.lanSearch = false;
    server.timeout = 20.0f;
    ASSERT_EQ(server.Init(true), 0);
    ASSERT_NE(server.gamePort, 0);
}

void AimAt(Network& client, const Network& server)
{
    client.lanPort = 0;
    client.SetServer(("127.0.0.1:" + std::to_string(server.gamePort)).c_str(), "");
}

int ConnectWhileServing(Network& client, Network& server, int& levelCount, int& maxScore, double seconds)
{
    std::atomic<bool> finished{false};
    int result = -1;
    std::thread connecting([&] {
        result = client.Connect(levelCount, maxScore);
        finished = true;
    });
    unsigned char buffer[kNetMaxMessageSize];
    WaitUntil(
        [&] {
            server.AcceptClients(3, 42, 10);
            for (int id = 1; id <= kNetMaxClients; ++id)
                while (server.ReceiveFromClient(id, buffer) > 0) {
                }
            return finished.load();
        },
        seconds);
    // The thread refers to locals here, so it must end before they go; joining also makes the
    // plain result readable.
    connecting.join();
    return result;
}

NetSocket RawConnect(const Network& server)
{
    NetSocket socket = NetSocket::OpenStream();
    NetAddress address;
    NetAddress::FromString("127.0.0.1", server.gamePort, address);
    socket.Connect(address);
    return socket;
}

bool WriteAll(NetSocket& socket, const Bytes& bytes)
{
    size_t written = 0;
    return WaitUntil([&] {
               // A partial write advances the offset, 0 is retried, and a negative value ends the
               // wait with bytes left over.
               const int put = socket.Write(bytes.data() + written, bytes.size() - written);
               if (put > 0)
                   written += static_cast<size_t>(put);
               return written == bytes.size() || put < 0;
           }) &&
           written == bytes.size();
}

bool WriteByteByByte(NetSocket& socket, const Bytes& bytes)
{
    for (unsigned char byte : bytes)
        if (!WriteAll(socket, Bytes{byte}))
            return false;
    return true;
}

bool WaitForClose(NetSocket& socket, double seconds)
{
    return WaitUntil(
        [&] {
            unsigned char discard[256];
            const int got = socket.Read(discard, sizeof(discard));
            return got == NET_CLOSED || got == NET_FAILED;
        },
        seconds);
}

} // namespace nettest
