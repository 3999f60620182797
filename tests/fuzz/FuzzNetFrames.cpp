// Feeds arbitrary bytes through the framing that both the server and the
// clients receive with: whatever comes out must be whole messages, and how
// the bytes were split up on the way must not change what comes out; the
// record checks then take every message that came out.
#include <Game/Net/NetMessages.h>
#include <Game/Net/NetPeer.h>
#include <Game/Net/NetReplication.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Message = std::vector<unsigned char>;

// Pieces of 1 to 8 bytes, their lengths taken from the data itself, or the
// whole input at once.
std::vector<Message> Frame(const uint8_t* data, size_t size, bool smallPieces, uint32_t& dropped)
{
    NetFrameReader reader;
    std::vector<Message> messages;
    unsigned char out[kNetMaxMessageSize];
    size_t at = 0;
    size_t turn = 0;
    while (at < size) {
        size_t piece = smallPieces ? static_cast<size_t>(data[turn++ % size] % 8) + 1 : size - at;
        if (piece > size - at)
            piece = size - at;
        const size_t taken = reader.Feed(data + at, piece);
        at += taken;
        while (const int length = reader.Next(out)) {
            if (!NetMessageIsWhole(out, static_cast<size_t>(length)))
                std::abort();
            messages.emplace_back(out, out + length);
            // The checks a receiver runs next must take any whole message.
            NetCheckMessageBytes(out, out[1]);
        }
        if (taken == 0)
            std::abort(); // after draining, there is always room for more
    }
    if (reader.Buffered() >= static_cast<size_t>(kNetMaxMessageSize))
        std::abort(); // anything left must be the start of one message
    dropped = reader.Dropped();
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t droppedWhole = 0;
    uint32_t droppedPieces = 0;
    const std::vector<Message> whole = Frame(data, size, false, droppedWhole);
    const std::vector<Message> pieces = Frame(data, size, true, droppedPieces);
    if (whole != pieces || droppedWhole != droppedPieces)
        std::abort();
    size_t bytes = 0;
    for (const Message& m : whole)
        bytes += m.size();
    if (bytes + droppedWhole > size)
        std::abort();
    return 0;
}
