/*
 * Cuts a TCP byte stream into whole messages and queues outgoing ones the kernel does not take at
 * once. Incoming bytes go from the socket into NetFrameReader's buffer, between head and tail, and
 * Next copies them out one message at a time. Send writes directly when nothing is waiting and
 * otherwise appends to outbox, which Flush empties in order. A lost connection sets gone and too
 * large a backlog sets overflowed; both stay set until Close.
 */
#include <Game/Net/NetPeer.h>
#include <Game/Net/NetMessages.h>

#include <cstring>

// Moves the unread bytes to the front so that the free room is one piece. With head 30 and tail 50
// in a buffer of 64, 20 bytes move and the room grows from 14 to 44. Bytes written there count
// only after Commit.
unsigned char* NetFrameReader::FreeSpace(size_t& room)
{
    if (head > 0) {
        std::memmove(buffer.data(), buffer.data() + head, tail - head);
        tail -= head;
        head = 0;
    }
    room = buffer.size() - tail;
    return buffer.data() + tail;
}

void NetFrameReader::Commit(size_t count)
{
    tail += count < buffer.size() - tail ? count : buffer.size() - tail;
}

size_t NetFrameReader::Feed(const unsigned char* data, size_t size)
{
    size_t room = 0;
    unsigned char* space = FreeSpace(room);
    const size_t taken = size < room ? size : room;
    if (taken > 0)
        std::memcpy(space, data, taken);
    Commit(taken);
    return taken;
}

int NetFrameReader::Next(unsigned char* out)
{
    // Every pass consumes at least one byte, so this ends within the buffer.
    while (head < tail) {
        const int id = buffer[head];
        const int size = NetMessageSize(id);
        // An unknown id gives no length to skip by, so the reader moves on one byte and tries
        // again there.
        if (size == 0) {
            ++head;
            ++dropped;
            continue;
        }
        if (tail - head < static_cast<size_t>(size))
            return 0;
        const unsigned char* message = buffer.data() + head;
        head += static_cast<size_t>(size);
        // A message repeats its id in its last byte. On a mismatch its whole length is skipped and
        // counted as one drop.
        if (message[size - 1] != id) {
            ++dropped;
            continue;
        }
        std::memcpy(out, message, static_cast<size_t>(size));
        return size;
    }
    head = tail = 0;
    return 0;
}

void NetFrameReader::Clear()
{
    head = tail = 0;
}

uint32_t NetFrameReader::TakeDropped()
{
    const uint32_t count = dropped;
    dropped = 0;
    return count;
}

NetPeer::NetPeer(NetSocket&& connection) : socket(std::move(connection)) {}

void NetPeer::Close()
{
    socket.Close();
    reader.Clear();
    outbox.clear();
    outboxHead = 0;
    gone = false;
    overflowed = false;
}

void NetPeer::ReadSocket()
{
    if (gone || !socket.IsOpen())
        return;
    size_t room = 0;
    unsigned char* space = reader.FreeSpace(room);
    if (room == 0)
        return;
    const int got = socket.Read(space, room);
    if (got > 0)
        reader.Commit(static_cast<size_t>(got));
    else if (got != NET_WOULD_BLOCK)
        gone = true;
}

// Buffered messages come out before the socket is read, so those that arrived ahead of a
// disconnect are still delivered after gone is set.
int NetPeer::Receive(unsigned char* out)
{
    int size = reader.Next(out);
    if (size == 0) {
        ReadSocket();
        size = reader.Next(out);
    }
    return size;
}

bool NetPeer::Flush()
{
    while (!gone && Queued() > 0) {
        const int put = socket.Write(outbox.data() + outboxHead, Queued());
        if (put == NET_WOULD_BLOCK)
            break;
        if (put < 0) {
            gone = true;
            break;
        }
        outboxHead += static_cast<size_t>(put);
    }
    if (outboxHead == outbox.size()) {
        outbox.clear();
        outboxHead = 0;
    }
    // A peer that reads nothing fills the kernel's buffers first, which may
    // hold megabytes: what they hold counts toward the bound too.
    if (!gone && socket.IsOpen() && Queued() + socket.Unsent() > sendLimit)
        overflowed = true;
    // An overflow alone still returns true here; Send tests overflowed separately.
    return !gone;
}

bool NetPeer::Send(const unsigned char* message, size_t size)
{
    if (!socket.IsOpen() || gone || overflowed)
        return false;
    if (!batching && (!Flush() || overflowed))
        return false;
    size_t written = 0;
    // A direct write is allowed only with an empty queue, or this message would overtake older
    // bytes.
    if (Queued() == 0 && !batching) {
        while (written < size) {
            const int put = socket.Write(message + written, size - written);
            if (put == NET_WOULD_BLOCK)
                break;
            if (put < 0) {
                gone = true;
                return false;
            }
            written += static_cast<size_t>(put);
        }
    }
    const size_t rest = size - written;
    if (rest == 0)
        return true;
    // Part of this message may be on the wire already: its rest must follow,
    // so the bound is checked only before anything of it was written.
    if (written == 0 && Queued() + rest > sendLimit) {
        overflowed = true;
        return false;
    }
    // If the socket took 60 bytes of a 100-byte message, the other 40 are queued here even beyond
    // sendLimit, since the peer could not find the next message without them.
    outbox.insert(outbox.end(), message + written, message + size);
    return true;
}
