#pragma once

#include <Game/Net/NetMessages.h>
#include <Game/Net/NetSocket.h>
#include <Game/Net/Network.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace nettest {

using Bytes = std::vector<unsigned char>;

template <class Record> Bytes Wire(Record record)
{
    const unsigned char* p = NetRecordBytes(record);
    return Bytes(p, p + sizeof(Record));
}

// Polls `done` every millisecond until it holds or `seconds` pass.
bool WaitUntil(const std::function<bool()>& done, double seconds = 5.0);

// A log file of its own for one test; Text() is what was logged so far.
class ScopedLog {
public:
    ScopedLog();
    ~ScopedLog();
    std::string Text() const;
    bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }

private:
    std::string path;
};

// A server on loopback at any free ports, not announcing.
void InitServer(Network& server);
// A client that connects by address to `server`.
void AimAt(Network& client, const Network& server);

// Runs Connect on a thread while the server takes connections (and reads
// from its clients, so closed ones free their slots) on this one. Returns
// Connect's result, or -1 when it did not finish within `seconds`.
int ConnectWhileServing(Network& client, Network& server, int& levelCount, int& maxScore,
                        double seconds = 10.0);

// A plain TCP connection to the server, for sending raw bytes.
NetSocket RawConnect(const Network& server);
// Writes all bytes (polling on a busy socket); false on failure or time-out.
bool WriteAll(NetSocket& socket, const Bytes& bytes);
// Writes the bytes one at a time.
bool WriteByteByByte(NetSocket& socket, const Bytes& bytes);
// Until the peer closes (true) or `seconds` pass (false), reading and
// discarding whatever comes.
bool WaitForClose(NetSocket& socket, double seconds = 5.0);

} // namespace nettest
