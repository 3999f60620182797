/*
 * Tests how a byte stream is cut back into network messages. Records are turned into bytes, joined
 * into one stream and fed to a NetFrameReader in pieces of a chosen size, and the messages that
 * come out are compared with those put in. The tests also pin how malformed data is skipped and
 * counted, and how much the reader buffers.
 */
#include <Game/Net/NetMessages.h>
#include <Game/Net/NetPeer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes the record by value, so that a temporary such as NetPackRunGame() can be passed and its
// bytes read.
template <class Record> Bytes Wire(Record record)
{
    const unsigned char* p = NetRecordBytes(record);
    return Bytes(p, p + sizeof(Record));
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

NetPackSound Sound(uint16_t index, uint16_t code)
{
    NetPackSound sound;
    sound.index = index;
    sound.code = code;
    return sound;
}

// Everything the reader hands out for a stream fed in pieces of `piece` bytes.
std::vector<Bytes> ReadAll(const Bytes& stream, size_t piece, NetFrameReader& reader)
{
    std::vector<Bytes> messages;
    unsigned char out[kNetMaxMessageSize];
    for (size_t at = 0; at < stream.size(); at += piece) {
        const size_t count = std::min(piece, stream.size() - at);
        EXPECT_EQ(reader.Feed(stream.data() + at, count), count);
        // Next returns 0 once no whole message is left. Draining after every piece keeps room in
        // the buffer, which is why Feed is expected to take each piece in full.
        while (const int size = reader.Next(out))
            messages.emplace_back(out, out + size);
    }
    return messages;
}

TEST(NetFrameReader, AssemblesMessagesFromPiecesOfAnySize)
{
    NetPackCreate create;
    create.index = 7;
    NetCopyName(create.name, NetPackCreate::kNameField, "Wasp");
    const Bytes stream = Concat({Wire(create), Wire(Sound(9, 2003)), Wire(NetPackRunGame())});
    // The create message is 119 bytes long, so pieces of 118, 119 and 120 end just before, at and
    // just after its last byte.
    for (size_t piece :
         {size_t(1), size_t(2), size_t(5), size_t(118), size_t(119), size_t(120), stream.size()}) {
        SCOPED_TRACE(piece);
        NetFrameReader reader;
        const std::vector<Bytes> got = ReadAll(stream, piece, reader);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], Wire(create));
        EXPECT_EQ(got[1], Wire(Sound(9, 2003)));
        EXPECT_EQ(got[2], Wire(NetPackRunGame()));
        EXPECT_EQ(reader.Dropped(), 0u);
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

TEST(NetFrameReader, HoldsACutOffMessageUntilItsLastByte)
{
    const Bytes whole = Wire(NetPackUpdate());
    NetFrameReader reader;
    unsigned char out[kNetMaxMessageSize];
    reader.Feed(whole.data(), whole.size() - 1);
    EXPECT_EQ(reader.Next(out), 0);
    EXPECT_EQ(reader.Buffered(), whole.size() - 1);
    reader.Feed(&whole.back(), 1);
    EXPECT_EQ(reader.Next(out), 36);
    EXPECT_EQ(reader.Dropped(), 0u);
}

// One kind of junk put in front of a good message, with the count of drops it must cause.
struct BadStreamCase {
    const char* what;
    Bytes junk;
    uint32_t dropped;
};

// Malformed data is skipped and counted; the message behind it still comes
// through intact, so the stream is back in step.
TEST(NetFrameReader, SkipsMalformedDataAndStaysInStep)
{
    Bytes wrongTrailer = Wire(Sound(1, 2003));
    wrongTrailer.back() = 9;
    Bytes createWithWrongTrailer = Wire(NetPackCreate());
    createWithWrongTrailer.back() = 0;
    // An unknown id costs one byte and one drop. A known id with a wrong trailer is skipped at its
    // full size and counts once, so two stray bytes plus a 6-byte sound make 3.
    const BadStreamCase cases[] = {
        {"unknown id 0", {0}, 1},
        {"unknown ids 17 and 255", {17, 255}, 2},
        {"wrong trailer", wrongTrailer, 1},
        {"wrong trailer on the largest message", createWithWrongTrailer, 1},
        {"junk then wrong trailer", Concat({Bytes{200, 0}, wrongTrailer}), 3},
    };
    const Bytes good = Wire(Sound(42, 2004));
    for (const BadStreamCase& c : cases) {
        // Pieces of 1000 exceed each of these streams, so everything arrives in one Feed.
        for (size_t piece : {size_t(1), size_t(1000)}) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
            NetFrameReader reader;
            const std::vector<Bytes> got = ReadAll(Concat({c.junk, good}), piece, reader);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], good);
            EXPECT_EQ(reader.Dropped(), c.dropped);
            // TakeDropped hands over the count and resets it, while Dropped only reads it.
            EXPECT_EQ(reader.TakeDropped(), c.dropped);
            EXPECT_EQ(reader.Dropped(), 0u);
        }
    }
}

TEST(NetFrameReader, TakesNoMoreThanItsCapacity)
{
    NetFrameReader reader;
    // Filled with one id, every ten bytes form a valid run-game message, as the first and last
    // byte match.
    const Bytes flood(NetFrameReader::kCapacity + 100, NETMSG_RUNGAME);
    EXPECT_EQ(reader.Feed(flood.data(), flood.size()), NetFrameReader::kCapacity);
    EXPECT_EQ(reader.Feed(flood.data(), 1), 0u);
    // Handing out messages makes room again.
    unsigned char out[kNetMaxMessageSize];
    EXPECT_EQ(reader.Next(out), 10);
    // One message of 10 bytes has left, so exactly 10 fit.
    EXPECT_EQ(reader.Feed(flood.data(), flood.size()), 10u);
    reader.Clear();
    EXPECT_EQ(reader.Buffered(), 0u);
    EXPECT_EQ(reader.Next(out), 0);
}

} // namespace
