#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetSocket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Cuts a byte stream into whole messages. Bytes are appended as they arrive,
// in pieces of any size; Next() hands out one whole message at a time once
// all of its bytes are there. A byte that is not a message id is skipped, and
// a message whose last byte is not its id is skipped whole, so the stream
// stays in step with the sender's fixed message sizes.
class GAME_API NetFrameReader {
public:
    // Bytes held at most; a peer that sends faster waits (TCP holds the rest).
    static constexpr size_t kCapacity = 4096;

    // Room for new bytes (compacts first); write into it, then Commit.
    unsigned char* FreeSpace(size_t& room);
    void Commit(size_t count);
    // Copies as many bytes as fit; returns how many were taken.
    size_t Feed(const unsigned char* data, size_t size);

    // Copies the next whole message into `out` (at least kNetMaxMessageSize
    // bytes) and returns its size, or 0 when no whole message is there yet.
    int Next(unsigned char* out);

    size_t Buffered() const { return tail - head; }
    void Clear();

    // Malformed pieces skipped (bytes with no valid id, messages with a wrong
    // trailer) since construction or TakeDropped.
    uint32_t Dropped() const { return dropped; }
    uint32_t TakeDropped();

private:
    std::array<unsigned char, kCapacity> buffer{};
    size_t head = 0;
    size_t tail = 0;
    uint32_t dropped = 0;
};

// One connection: its socket, the bytes received but not yet handed out as a
// message, and the bytes accepted for sending but not yet written. A message
// is queued whole, so the peer never receives part of one followed by another.
class GAME_API NetPeer {
public:
    // Default bound of the bytes waiting to be sent (the queue here and what
    // the kernel holds): a peer more than this far behind is dropped instead
    // of holding memory without limit.
    static constexpr size_t kDefaultSendLimit = 1u << 20;

    NetPeer() = default;
    explicit NetPeer(NetSocket&& connection);

    bool IsOpen() const { return socket.IsOpen(); }
    // Closes the socket and forgets both queues.
    void Close();

    // Reads what the socket has, as far as the receive buffer has room, and
    // returns the next whole message (its size) or 0. At end of file or on a
    // socket error the buffered whole messages are still handed out; IsGone()
    // tells when nothing more will come.
    int Receive(unsigned char* out);
    // The peer closed the connection or it failed.
    bool IsGone() const { return gone; }

    // Writes the queued bytes first, then as much of `size` bytes as the
    // socket takes, and queues the rest. False (nothing queued) when the peer
    // is closed or gone, or when the queue would pass `sendLimit`; the latter
    // also sets IsOverflowed().
    // While batching, messages are only queued (within the same bound) and
    // go out together at the next Flush: one write for many small messages.
    bool Send(const unsigned char* message, size_t size);
    void SetBatching(bool on) { batching = on; }
    // Writes as much of the queue as the socket takes; false when the peer is
    // gone. Sets IsOverflowed() when the queue and the kernel's unsent bytes
    // together pass `sendLimit`.
    bool Flush();
    size_t Queued() const { return outbox.size() - outboxHead; }
    bool IsOverflowed() const { return overflowed; }

    NetSocket& Socket() { return socket; }
    NetFrameReader& Reader() { return reader; }

    size_t sendLimit = kDefaultSendLimit;

private:
    void ReadSocket();

    NetSocket socket;
    NetFrameReader reader;
    std::vector<unsigned char> outbox;
    size_t outboxHead = 0;
    bool gone = false;
    bool overflowed = false;
    bool batching = false;
};
