/*
 * Checks the chunked object format and the memory and file streams that carry it. Tests write
 * objects and compare exact bytes, or build bytes by hand and load them through a Reader. Chunks
 * nest on a stack inside the stream: writing pairs BeginChunk with EndChunk, reading pairs
 * OpenChunk with CloseChunk, and the innermost chunk must be finished first. Damaged records must
 * fail without leaking objects or disturbing chunks the caller has open, which is checked with
 * Record::live and NumOpenChunks. The last two groups cover seeking, buffer growth and file
 * handling.
 */
#include "StreamFixtures.h"

#include <Utils/ClassList.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>

using namespace fixtures;

namespace {

using ByteVec = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector, which then fails the comparison in the
// caller.
ByteVec ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteVec((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A read-only stream over a copy of the bytes.
struct Reader {
    // The parameter has been moved from by the time the stream is built, so the size is taken from
    // the member through this->bytes.
    explicit Reader(ByteVec bytes)
        : bytes(std::move(bytes)), stream(static_cast<int>(this->bytes.size()), Data())
    {
        stream.Open();
    }
    // An empty vector may return a null data pointer, and a MemStream given null has no buffer to
    // open. Pointing at a spare byte with size 0 keeps it an external, zero-length buffer.
    unsigned char* Data() { return bytes.empty() ? &empty : bytes.data(); }
    // Declaration order matters: members are initialized from top to bottom, and the stream takes
    // its size and address from the two above it.
    ByteVec bytes;
    unsigned char empty = 0;
    MemStream stream;
};

// The id goes out low byte first, which puts the three letters in order and the class number last,
// such as 'T', 'S', 'T', 1 for RecordEx.
ByteVec RecordHeader(ClassID id)
{
    ByteVec out;
    PutU32(out, id);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Byte format

TEST(StreamFormat, ObjectWithoutChunksIsItsIdAndOneZeroByte)
{
    // A zero where the next chunk id would stand ends the record, so the smallest object is 4 + 1
    // = 5 bytes.
    Greedy empty;
    EXPECT_EQ(WriteToBytes(empty), (ByteVec{'G', 'R', 'D', 0, 0}));
}

TEST(StreamFormat, RecordBytesAreIdChunksAndEndByte)
{
    // Text and child are unset, so just chunk 1 is written: 4 id bytes, a 5-byte chunk header, 4
    // value bytes and the end byte, 14 in all.
    Record record(0x11223344);
    EXPECT_EQ(WriteToBytes(record), (ByteVec{'T', 'S', 'T', 0, 1, 4, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0}));

    RecordEx ex(-1);
    EXPECT_EQ(WriteToBytes(ex), (ByteVec{'T', 'S', 'T', 1, 1, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
}

TEST(StreamFormat, EmptyChunkIsIdAndFourZeroBytesAndLeavesTheStack)
{
    MemStream stream;
    ASSERT_TRUE(stream.Create());
    ASSERT_TRUE(stream.BeginChunk(7));
    EXPECT_EQ(stream.NumOpenChunks(), 1);
    ASSERT_TRUE(stream.EndChunk());
    EXPECT_EQ(stream.NumOpenChunks(), 0);
    EXPECT_EQ(Bytes(stream), (ByteVec{7, 0, 0, 0, 0}));
}

// The outer length is 2 bytes of its own data, 5 for the inner header and 3 for the inner payload,
// which gives 10. Its own 5-byte header is not counted.
TEST(StreamFormat, OuterChunkLengthCountsInnerHeadersAndPayloads)
{
    MemStream stream;
    ASSERT_TRUE(stream.Create());
    ASSERT_TRUE(stream.BeginChunk(1));
    ASSERT_TRUE(stream.WriteValue(static_cast<uint16_t>(0xBBAA)));
    ASSERT_TRUE(stream.BeginChunk(2));
    ASSERT_TRUE(stream.WriteBytes("xyz", 3));
    // The first EndChunk finishes chunk 2 and the second finishes chunk 1.
    ASSERT_TRUE(stream.EndChunk());
    ASSERT_TRUE(stream.EndChunk());
    EXPECT_EQ(Bytes(stream), (ByteVec{1, 10, 0, 0, 0, 0xAA, 0xBB, 2, 3, 0, 0, 0, 'x', 'y', 'z'}));
}

TEST(StreamFormat, NestedRecordRoundTripsThroughChunk)
{
    Record outer(5, "outer");
    // The outer record takes ownership and deletes this child in its destructor.
    outer.child = new RecordEx(6, "inner");
    Reader in(WriteToBytes(outer));

    Saveable* loaded = in.stream.LoadClass();
    ASSERT_NE(loaded, nullptr);
    auto* record = dynamic_cast<Record*>(loaded);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->value, 5);
    EXPECT_STREQ(record->text.data(), "outer");
    ASSERT_NE(record->child, nullptr);
    // The child comes back as a RecordEx although its parent is a plain Record, because the nested
    // record carries its own id.
    EXPECT_TRUE(record->child->IsA(kRecordExID));
    EXPECT_EQ(static_cast<Record*>(record->child)->value, 6);
    EXPECT_EQ(in.stream.GetPos(), in.stream.Size());
    EXPECT_EQ(in.stream.NumOpenChunks(), 0);
    delete loaded;
}

// Id zero would read back as a record's end byte, so it is refused with nothing written. A chunk
// opened for reading can be neither written into nor ended as if it were being written; it has to
// go through CloseChunk.
TEST(StreamFormat, BeginChunkRefusesIdZeroAndInsideAChunkBeingRead)
{
    MemStream out;
    ASSERT_TRUE(out.Create());
    EXPECT_FALSE(out.BeginChunk(0));
    EXPECT_EQ(out.Size(), 0);

    Reader in(ByteVec{1, 0, 0, 0, 0});
    ASSERT_TRUE(in.stream.OpenChunk());
    EXPECT_FALSE(in.stream.BeginChunk(2));
    EXPECT_FALSE(in.stream.EndChunk());
}

// ---------------------------------------------------------------------------
// Reading chunks

TEST(StreamChunks, OpenChunkInsideChunkStopsExactlyAtItsEndWithoutReading)
{
    // Outer chunk 1 holds chunk 2 (1 byte); then an unrelated byte.
    Reader in(ByteVec{1, 6, 0, 0, 0, 2, 1, 0, 0, 0, 'a', 0x5A});
    ASSERT_TRUE(in.stream.OpenChunk());
    EXPECT_EQ(in.stream.CurChunkID(), 1);
    EXPECT_EQ(in.stream.CurChunkSize(), 6u);
    ASSERT_TRUE(in.stream.OpenChunk());
    EXPECT_EQ(in.stream.CurChunkID(), 2);
    // The payload byte 'a' was never read; closing steps over it to position 11, where the outer
    // chunk ends as well (5 header bytes plus 6).
    ASSERT_TRUE(in.stream.CloseChunk());
    EXPECT_EQ(in.stream.GetPos(), 11);
    // A false result here means the parent has no more chunks, and LastChunkError staying false
    // tells that apart from a damaged header. Without the bound, 0x5A would be taken as the next
    // chunk's id.
    EXPECT_FALSE(in.stream.OpenChunk());
    EXPECT_FALSE(in.stream.LastChunkError());
    EXPECT_EQ(in.stream.GetPos(), 11);
    ASSERT_TRUE(in.stream.CloseChunk());
    unsigned char next = 0;
    ASSERT_TRUE(in.stream.ReadValue(next));
    EXPECT_EQ(next, 0x5A);
}

// The chunk ends at 5 + 4 = 9. Reading one byte and closing moves forward to 9 and succeeds.
TEST(StreamChunks, CloseChunkMovesAPartialReaderToTheEndAndRefusesAnOverReader)
{
    Reader in(ByteVec{1, 4, 0, 0, 0, 'a', 'b', 'c', 'd', 9, 9, 9, 9, 9});
    ASSERT_TRUE(in.stream.OpenChunk());
    unsigned char one;
    ASSERT_TRUE(in.stream.ReadValue(one));
    EXPECT_TRUE(in.stream.CloseChunk());
    EXPECT_EQ(in.stream.GetPos(), 9);

    ASSERT_TRUE(in.stream.Seek(0, Stream::SeekBegin));
    ASSERT_TRUE(in.stream.OpenChunk());
    unsigned char six[6];
    // ReadBytes is not stopped at the chunk's end, so six bytes can be taken from a four-byte
    // chunk. CloseChunk then reports the excess, but still moves back to 9 and removes the chunk,
    // so reading can go on from a known place.
    ASSERT_TRUE(in.stream.ReadBytes(six, 6));
    EXPECT_FALSE(in.stream.CloseChunk());
    EXPECT_EQ(in.stream.GetPos(), 9);
    EXPECT_EQ(in.stream.NumOpenChunks(), 0);
}

TEST(StreamChunks, UnknownChunksAreSkippedWhateverTheHandlerConsumed)
{
    ByteVec bytes = RecordHeader(kRecordID);
    // Record has no handler for id 9 and reads none of its three bytes. Closing the chunk must
    // skip them, or the reader would take 1, 2, 3 for the next header and never reach the value
    // 77.
    PutChunkHeader(bytes, 9, 3);
    bytes.insert(bytes.end(), {1, 2, 3});
    PutChunkHeader(bytes, 1, 4);
    PutU32(bytes, 77);
    PutU8(bytes, 0);
    Reader in(bytes);

    Record record;
    ASSERT_TRUE(record.Read(&in.stream));
    EXPECT_EQ(record.value, 77);
    EXPECT_EQ(record.chunksSeen, (std::vector<unsigned char>{9, 1}));
    EXPECT_EQ(in.stream.GetPos(), static_cast<int>(bytes.size()));
}

// The handler takes eight bytes from a two-byte chunk and still returns true. The record has to
// fail when the chunk is closed, and the stack must be empty afterwards even on that path.
TEST(StreamChunks, GreedyHandlerFailsTheRecord)
{
    ByteVec bytes = RecordHeader(kGreedyID);
    PutChunkHeader(bytes, 1, 2);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 0});
    Reader in(bytes);
    Greedy greedy;
    EXPECT_FALSE(greedy.Read(&in.stream));
    EXPECT_EQ(in.stream.NumOpenChunks(), 0);
}

// The same seek is tried before and after EndChunk, so the open chunk alone accounts for the
// refusal.
TEST(StreamChunks, SeekIsRefusedWhileAChunkIsOpen)
{
    MemStream stream;
    ASSERT_TRUE(stream.Create());
    ASSERT_TRUE(stream.BeginChunk(1));
    EXPECT_FALSE(stream.Seek(0, Stream::SeekBegin));
    ASSERT_TRUE(stream.EndChunk());
    EXPECT_TRUE(stream.Seek(0, Stream::SeekBegin));
}

// Before the chunk is opened all 10 bytes count. Inside it the limit is its 3 payload bytes, not
// the 5 left in the data.
TEST(StreamChunks, BytesLeftIsBoundedByTheInnermostChunk)
{
    Reader in(ByteVec{1, 3, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'});
    EXPECT_EQ(in.stream.BytesLeft(), 10);
    ASSERT_TRUE(in.stream.OpenChunk());
    EXPECT_EQ(in.stream.BytesLeft(), 3);
    unsigned char one;
    in.stream.ReadValue(one);
    EXPECT_EQ(in.stream.BytesLeft(), 2);
}

// ---------------------------------------------------------------------------
// Hostile input: every case fails without touching bytes outside the record,
// leaves no object alive and leaves the caller's chunk stack intact.

struct HostileCase {
    // Becomes part of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    ByteVec record;
};

// The chunk claims 1000 bytes, but 4 follow.
ByteVec ChunkPastEndOfData()
{
    ByteVec b = RecordHeader(kRecordID);
    PutChunkHeader(b, 1, 1000);
    PutU32(b, 1);
    return b;
}

ByteVec ChunkPastItsParent()
{
    // Child record inside chunk 3 claims a chunk longer than chunk 3.
    ByteVec inner = RecordHeader(kRecordID);
    // The inner record is 14 bytes long, and this chunk claims 40 where 5 remain before the parent
    // chunk ends. It would run 35 bytes beyond that, and the filler chunk supplies 54, so a check
    // against the end of the data alone would accept it.
    PutChunkHeader(inner, 1, 40);
    PutU32(inner, 1);
    PutU8(inner, 0);
    ByteVec b = RecordHeader(kRecordID);
    PutChunkHeader(b, 3, static_cast<uint32_t>(inner.size()));
    b.insert(b.end(), inner.begin(), inner.end());
    // Enough data after chunk 3 that the bad length stays inside the data.
    PutChunkHeader(b, 9, 48);
    b.insert(b.end(), 48, 0);
    PutU8(b, 0);
    return b;
}

// As a signed 32-bit length this is -1, and added to a 32-bit position it wraps round to a smaller
// one. A check that adds first and compares afterwards would therefore accept it.
ByteVec ChunkLengthNearFourGigabytes()
{
    ByteVec b = RecordHeader(kRecordID);
    PutChunkHeader(b, 1, 0xFFFFFFFFu);
    PutU32(b, 1);
    PutU8(b, 0);
    return b;
}

// The chunk id is there, but the data stops after two of the four length bytes.
ByteVec CutChunkHeader()
{
    ByteVec b = RecordHeader(kRecordID);
    b.insert(b.end(), {1, 4, 0});
    return b;
}

// The chunk length is right, 2 length bytes plus 3 characters, but the string inside it claims 500
// characters. The failure has to come from reading the text, not from the chunk header.
ByteVec StringLengthPastEnd()
{
    ByteVec b = RecordHeader(kRecordID);
    PutChunkHeader(b, 2, 5);
    PutU16(b, 500);
    b.insert(b.end(), {'a', 'b', 'c'});
    PutU8(b, 0);
    return b;
}

// Chunk 3 is well formed and holds a complete 5-byte record of an unregistered class. LoadClass
// returns null, Record::ReadChunk passes that on as false, and the parent must fail with it.
ByteVec BrokenChildFailsParent()
{
    ByteVec b = RecordHeader(kRecordID);
    PutChunkHeader(b, 3, 5);
    PutU32(b, kUnregisteredID);
    PutU8(b, 0);
    PutU8(b, 0);
    return b;
}

// Built from the inside out, because a chunk header needs the finished size of what it encloses.
// The innermost record is 5 bytes and each wrapper adds 4 + 5 + 1 = 10, so three levels take 25.
ByteVec NestedRecords(int levels)
{
    // levels records, each but the innermost holding the next in chunk 3.
    ByteVec b = RecordHeader(kRecordID);
    PutU8(b, 0);
    for (int i = 1; i < levels; ++i) {
        ByteVec outer = RecordHeader(kRecordID);
        PutChunkHeader(outer, 3, static_cast<uint32_t>(b.size()));
        outer.insert(outer.end(), b.begin(), b.end());
        PutU8(outer, 0);
        b = std::move(outer);
    }
    return b;
}

class HostileRecord : public ::testing::TestWithParam<HostileCase> {};

// The enclosing length is exact, so a load that reads too far or removes one chunk too many shows
// up in the stack count, the position or the sentinel.
TEST_P(HostileRecord, FailsInsideAnEnclosingChunkAndTheReaderCarriesOn)
{
    const ByteVec& record = GetParam().record;
    // An enclosing chunk around the record, then a sentinel byte.
    ByteVec bytes;
    PutChunkHeader(bytes, 1, static_cast<uint32_t>(record.size()));
    bytes.insert(bytes.end(), record.begin(), record.end());
    PutU8(bytes, 0xA5);
    Reader in(bytes);

    // Compared with the count from before, not with zero, so records held elsewhere would not
    // affect the result.
    const int liveBefore = Record::live;
    ASSERT_TRUE(in.stream.OpenChunk());
    EXPECT_EQ(in.stream.LoadClass(), nullptr);
    EXPECT_EQ(Record::live, liveBefore);
    // The chunks opened by the failed load are gone and the caller's own chunk is still open.
    EXPECT_EQ(in.stream.NumOpenChunks(), 1);
    // Closing moves to the chunk's end wherever the failed load stopped, which makes the sentinel
    // the next byte.
    in.stream.CloseChunk();
    EXPECT_EQ(in.stream.GetPos(), static_cast<int>(bytes.size()) - 1);
    unsigned char sentinel = 0;
    ASSERT_TRUE(in.stream.ReadValue(sentinel));
    EXPECT_EQ(sentinel, 0xA5);
}

// With no enclosing chunk, the end of the data is the outer limit and the stack must end up empty.
TEST_P(HostileRecord, FailsAtTopLevel)
{
    Reader in(GetParam().record);
    const int liveBefore = Record::live;
    EXPECT_EQ(in.stream.LoadClass(), nullptr);
    EXPECT_EQ(Record::live, liveBefore);
    EXPECT_EQ(in.stream.NumOpenChunks(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRecord,
    ::testing::Values(HostileCase{"ChunkPastEndOfData", ChunkPastEndOfData()},
                      HostileCase{"ChunkPastItsParent", ChunkPastItsParent()},
                      HostileCase{"ChunkLengthNearFourGigabytes", ChunkLengthNearFourGigabytes()},
                      HostileCase{"CutChunkHeader", CutChunkHeader()},
                      HostileCase{"StringLengthPastEnd", StringLengthPastEnd()},
                      HostileCase{"BrokenChildFailsParent", BrokenChildFailsParent()},
                      HostileCase{"NestedTooDeep", NestedRecords(Stream::kMaxLoadDepth + 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// Together with the NestedTooDeep case this fixes the limit from both sides: exactly kMaxLoadDepth
// records load, and one more fails as a whole.
TEST(StreamLoadClass, NestingUpToTheLimitLoads)
{
    Reader in(NestedRecords(Stream::kMaxLoadDepth));
    Saveable* loaded = in.stream.LoadClass();
    ASSERT_NE(loaded, nullptr);
    int depth = 0;
    // Follows the chain of children, counting the outermost record as level one.
    for (Saveable* at = loaded; at; at = static_cast<Record*>(at)->child)
        ++depth;
    EXPECT_EQ(depth, Stream::kMaxLoadDepth);
    delete loaded;
}

// The id has to be read before it can be looked up, so on failure the position must be put back.
// The same holds when only two of the four id bytes are present.
TEST(StreamLoadClass, UnknownClassConsumesNothing)
{
    ByteVec bytes = RecordHeader(kUnregisteredID);
    PutU8(bytes, 0);
    Reader in(bytes);
    EXPECT_EQ(in.stream.LoadClass(), nullptr);
    EXPECT_EQ(in.stream.GetPos(), 0);

    Reader shortId(ByteVec{'T', 'S'});
    EXPECT_EQ(shortId.stream.LoadClass(), nullptr);
    EXPECT_EQ(shortId.stream.GetPos(), 0);
}

TEST(StreamLoadClass, NonSaveableClassIsNeverConstructed)
{
    ByteVec bytes = RecordHeader(kNotSaveableID);
    PutU8(bytes, 0);
    Reader in(bytes);
    // The count is compared before and after, because an object created and then discarded would
    // also give a null result.
    const int before = NotSaveable::constructed;
    EXPECT_EQ(in.stream.LoadClass(), nullptr);
    EXPECT_EQ(NotSaveable::constructed, before);
    // It can still be made by id on purpose.
    Base* made = theClassList.CreateInstanceVexo(kNotSaveableID, nullptr, nullptr);
    EXPECT_NE(made, nullptr);
    delete made;
}

TEST(StreamLoadClass, UnknownNumberFallsBackToNumberZeroOfTheFamily)
{
    struct {
        ClassID id;
        // Number 7 of the TST family is not registered, so number 0, a Record, is made instead.
        // RecordEx has a registration of its own and must not fall back. The loaded object reports
        // the id of the class created, not the one in the data.
        ClassID created;
    } cases[] = {{MakeClassID("TST", 7), kRecordID}, {kRecordExID, kRecordExID}, {kRecordID, kRecordID}};
    for (const auto& c : cases) {
        ByteVec bytes = RecordHeader(c.id);
        PutChunkHeader(bytes, 1, 4);
        PutU32(bytes, 3);
        PutU8(bytes, 0);
        Reader in(bytes);
        Saveable* loaded = in.stream.LoadClass();
        ASSERT_NE(loaded, nullptr) << std::hex << c.id;
        EXPECT_EQ(loaded->GetClassID(), c.created);
        EXPECT_EQ(static_cast<Record*>(loaded)->value, 3);
        delete loaded;
    }
}

TEST(StreamLoadClass, RecordWithoutEndByteEndsAtItsChunkOrTheData)
{
    // The child has no end byte; it ends with chunk 3, and the parent's
    // chunk 1 after it is still read.
    ByteVec child = RecordHeader(kRecordID);
    // The child is 4 + 5 + 4 = 13 bytes, and that size as the length of chunk 3 is the sole mark
    // of where it ends.
    PutChunkHeader(child, 1, 4);
    PutU32(child, 8);
    ByteVec bytes = RecordHeader(kRecordID);
    PutChunkHeader(bytes, 3, static_cast<uint32_t>(child.size()));
    bytes.insert(bytes.end(), child.begin(), child.end());
    PutChunkHeader(bytes, 1, 4);
    PutU32(bytes, 9);
    Reader in(bytes); // no end byte for the parent either

    Saveable* loaded = in.stream.LoadClass();
    ASSERT_NE(loaded, nullptr);
    auto* record = static_cast<Record*>(loaded);
    // Had the child read on past chunk 3, it would have taken the 9 for itself and the parent
    // would have kept 0.
    EXPECT_EQ(record->value, 9);
    ASSERT_NE(record->child, nullptr);
    EXPECT_EQ(static_cast<Record*>(record->child)->value, 8);
    delete loaded;
}

// RecordEx is accepted where a Record is asked for because its IsA also answers for its base
// class. Greedy is registered and loadable, but it is not a Record.
TEST(StreamLoadClass, RequiredClassIsCheckedBeforeTheRecordIsRead)
{
    struct {
        ClassID id;
        bool loads;
    } cases[] = {{kRecordID, true}, {kRecordExID, true}, {kGreedyID, false}};
    for (const auto& c : cases) {
        ByteVec bytes = RecordHeader(c.id);
        PutChunkHeader(bytes, 1, 4);
        PutU32(bytes, 6);
        PutU8(bytes, 0);
        Reader in(bytes);
        const int liveBefore = Record::live;
        Saveable* loaded = in.stream.LoadClassOf(kRecordID);
        EXPECT_EQ(loaded != nullptr, c.loads) << std::hex << c.id;
        if (!c.loads) {
            // Refused on its id alone: not one byte of the record was taken.
            EXPECT_EQ(in.stream.GetPos(), 0);
        }
        // A refused load gives null, which delete ignores.
        delete loaded;
        EXPECT_EQ(Record::live, liveBefore);
    }
}

// Read fills an existing object, so it compares the family in the id and accepts a different
// number: a RecordEx record can be read into a plain Record.
TEST(StreamLoadClass, ReadAcceptsFamilyMembersAndRejectsOtherFamiliesBeforeAnyChunk)
{
    for (ClassID id : {kRecordExID, MakeClassID("ANM", 0)}) {
        ByteVec bytes = RecordHeader(id);
        PutChunkHeader(bytes, 1, 4);
        PutU32(bytes, 4);
        PutU8(bytes, 0);
        Reader in(bytes);
        Record record;
        const bool sameFamily = id == kRecordExID;
        EXPECT_EQ(record.Read(&in.stream), sameFamily);
        EXPECT_EQ(record.chunksSeen.size(), sameFamily ? 1u : 0u);
        if (!sameFamily) {
            // The four id bytes stay consumed here, unlike in LoadClass, which puts the position
            // back.
            EXPECT_EQ(in.stream.GetPos(), 4);
        }
    }
}

// ---------------------------------------------------------------------------
// MemStream

TEST(MemStream, SeeksTable)
{
    // Seeks start from position 5 in 10 bytes. SeekEnd counts backwards, so 4 gives 10 - 4 = 6 and
    // 11 would give -1. A refused seek leaves the position at 5, and an unknown mode with offset 0
    // reports success without moving.
    struct {
        int offset;
        Stream::SeekMode mode;
        bool ok;
        int pos;
    } cases[] = {
        {4, Stream::SeekEnd, true, 6},      {3, Stream::SeekBegin, true, 3},
        {-2, Stream::SeekCurrent, true, 3}, {-11, Stream::SeekCurrent, false, 5},
        {11, Stream::SeekEnd, false, 5},    {0, static_cast<Stream::SeekMode>(7), true, 5},
    };
    for (const auto& c : cases) {
        unsigned char buffer[10] = {};
        MemStream stream(10, buffer);
        ASSERT_TRUE(stream.Open());
        ASSERT_TRUE(stream.Seek(5, Stream::SeekBegin));
        EXPECT_EQ(stream.Seek(c.offset, c.mode), c.ok) << c.offset << " mode " << c.mode;
        EXPECT_EQ(stream.GetPos(), c.pos) << c.offset << " mode " << c.mode;
    }
}

// From position 60 just 4 of the 10 bytes fit, so Write returns 4 and the last one stored is '3'.
// A seek past the end is refused too, since this buffer cannot be extended.
TEST(MemStream, ExternalBufferDoesNotGrow)
{
    unsigned char buffer[64] = {};
    MemStream stream(64, buffer);
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(stream.Seek(60, Stream::SeekBegin));
    const char ten[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(stream.Write(ten, 10), 4);
    EXPECT_EQ(stream.AllocSize(), 64);
    EXPECT_EQ(buffer[63], '3');
    EXPECT_FALSE(stream.Seek(100, Stream::SeekBegin));
    EXPECT_EQ(stream.GetPos(), 64);
    EXPECT_FALSE(stream.Create());
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(stream.Addr(), buffer); // left to its owner
}

// The third argument is the growth step in KiB. 100 bytes do not fit in 16, so one step is added,
// giving 1040.
TEST(MemStream, OwnBufferGrowsInWholeSteps)
{
    MemStream stream(16, nullptr, 1);
    // Open needs an existing buffer; the stream has none of its own until Create allocates it.
    EXPECT_FALSE(stream.Open());
    ASSERT_TRUE(stream.Create());
    EXPECT_EQ(stream.AllocSize(), 16);
    ByteVec payload(100, 0x42);
    EXPECT_EQ(stream.Write(payload.data(), 100), 100);
    EXPECT_EQ(stream.AllocSize(), 16 + 1024);
    ByteVec more(3000, 0x43);
    EXPECT_EQ(stream.Write(more.data(), 3000), 3000);
    EXPECT_EQ(stream.AllocSize(), 16 + 4 * 1024); // (3100 - 1040) / 1024 + 1 steps
    EXPECT_EQ(stream.Size(), 3100);
    // Bytes on both sides of the first write's end are checked, because the second write had to
    // enlarge the buffer and keep what was there.
    EXPECT_EQ(stream.Addr()[99], 0x42);
    EXPECT_EQ(stream.Addr()[100], 0x43);
    // Seeking beyond the content extends it with zero bytes.
    ASSERT_TRUE(stream.Seek(5000, Stream::SeekBegin));
    EXPECT_EQ(stream.Size(), 5000);
    EXPECT_EQ(stream.Addr()[4999], 0);
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(stream.Addr(), nullptr);
    EXPECT_EQ(stream.Size(), 0);
    // It can be created again after closing.
    EXPECT_TRUE(stream.Create());
}

TEST(MemStream, LongRunsOfSmallWritesReallocateRarely)
{
    // 16 MiB in 4 KiB writes over 64 KiB steps: fixed steps would move the
    // buffer 256 times (copying 2 GiB in all); growth by the current size
    // moves it about 8 times.
    MemStream stream(0, nullptr, 64);
    ASSERT_TRUE(stream.Create());
    ByteVec piece(4096);
    int moves = 0;
    const unsigned char* last = stream.Addr();
    for (int i = 0; i < 4096; ++i) {
        // The low byte of the index marks each piece, so lost or misplaced data shows up after the
        // moves; piece 4095 carries 255.
        piece[0] = static_cast<unsigned char>(i);
        ASSERT_EQ(stream.Write(piece.data(), 4096), 4096);
        // Moves are seen as address changes, so a buffer enlarged in place is not counted.
        if (stream.Addr() != last) {
            ++moves;
            last = stream.Addr();
        }
    }
    EXPECT_EQ(stream.Size(), 16 * 1024 * 1024);
    EXPECT_LE(moves, 12);
    for (int i : {0, 1, 2047, 4095}) {
        EXPECT_EQ(stream.Addr()[size_t(i) * 4096], static_cast<unsigned char>(i)) << "piece " << i;
    }
}

TEST(MemStream, GrowthRefusalsAndSizeChecks)
{
    // A step of zero forbids growth: Write stores the 8 bytes that fit and returns that count, and
    // a seek to 9 is refused with the position left at 8.
    MemStream noGrowth(8, nullptr, 0);
    ASSERT_TRUE(noGrowth.Create());
    ByteVec payload(20, 1);
    EXPECT_EQ(noGrowth.Write(payload.data(), 20), 8);
    EXPECT_FALSE(noGrowth.Seek(9, Stream::SeekBegin));
    EXPECT_EQ(noGrowth.GetPos(), 8);

    // A growth step so large that the buffer would pass 2 GiB is refused.
    MemStream huge(8, nullptr, INT_MAX / 1024 + 1);
    ASSERT_TRUE(huge.Create());
    EXPECT_EQ(huge.Write(payload.data(), 20), 8);

    MemStream sized(32);
    ASSERT_TRUE(sized.Create());
    // SetSize works within the 32 bytes allocated and does not enlarge the buffer, unlike Write
    // and Seek. The bytes it exposes read as zero.
    EXPECT_FALSE(sized.SetSize(33));
    EXPECT_FALSE(sized.SetSize(-1));
    EXPECT_TRUE(sized.SetSize(32));
    EXPECT_EQ(sized.Size(), 32);
    EXPECT_EQ(sized.Addr()[31], 0);

    MemStream closed;
    const char byte = 1;
    EXPECT_EQ(closed.Write(&byte, 1), 0); // no buffer before Create
}

// ---------------------------------------------------------------------------
// FileStreamVexo

TEST(FileStream, WritesAndReadsARecordThroughAFile)
{
    TempDir dir;
    const std::string path = dir / "record.bin";
    Record record(42, "text");
    {
        FileStreamVexo out(path.c_str());
        ASSERT_TRUE(out.Create());
        // A stream that is already open refuses a second Create, which would otherwise empty the
        // file again. Open behaves the same way below.
        EXPECT_FALSE(out.Create());
        ASSERT_TRUE(record.Write(&out));
        EXPECT_EQ(out.Size(), out.GetPos());
        ASSERT_TRUE(out.Close());
        // Close has already shut the file, so there is nothing left for RawClose to do.
        EXPECT_FALSE(out.RawClose());
    }
    // The file must hold the same bytes a MemStream receives, so the two kinds of stream are
    // interchangeable.
    EXPECT_EQ(ReadFileBytes(path), WriteToBytes(record));

    FileStreamVexo in(path.c_str());
    ASSERT_TRUE(in.Open());
    EXPECT_FALSE(in.Open());
    Saveable* loaded = in.LoadClass();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<Record*>(loaded)->value, 42);
    EXPECT_STREQ(static_cast<Record*>(loaded)->text.data(), "text");
    delete loaded;
    EXPECT_TRUE(in.Close());

    // This form takes a file name and does the opening itself. The caller owns the object it
    // returns.
    Saveable* viaName = LoadClass(Str(path.c_str()));
    ASSERT_NE(viaName, nullptr);
    delete viaName;
}

TEST(FileStream, CloseAndDestructorCompleteOpenChunks)
{
    TempDir dir;
    const std::string closed = dir / "closed.bin";
    const std::string destroyed = dir / "destroyed.bin";
    for (const std::string& path : {closed, destroyed}) {
        FileStreamVexo out(path.c_str());
        ASSERT_TRUE(out.Create());
        ASSERT_TRUE(out.BeginChunk(3));
        ASSERT_TRUE(out.WriteBytes("ab", 2));
        ASSERT_TRUE(out.BeginChunk(4));
        ASSERT_TRUE(out.WriteBytes("c", 1));
        // The first path is closed explicitly. The second is left with two chunks open and relies
        // on the destructor at the end of the loop body.
        if (path == closed) {
            ASSERT_TRUE(out.Close());
        }
    }
    // The outer length is 2 + 5 + 1 = 8, so the inner chunk must be completed before the outer one
    // is measured.
    const ByteVec expected{3, 8, 0, 0, 0, 'a', 'b', 4, 1, 0, 0, 0, 'c'};
    EXPECT_EQ(ReadFileBytes(closed), expected);
    EXPECT_EQ(ReadFileBytes(destroyed), expected);
}

// A missing file and an absent name both fail with false, and the stream is left not open.
TEST(FileStream, MissingOrUnnamedFilesDoNotOpen)
{
    TempDir dir;
    FileStreamVexo missing((dir / "missing.bin").c_str());
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(missing.IsOpen());
    FileStreamVexo unnamed;
    EXPECT_FALSE(unnamed.Open());
    EXPECT_FALSE(unnamed.Create());
    EXPECT_EQ(LoadClass(Str((dir / "missing.bin").c_str())), nullptr);
    // An empty name never replaces the one given.
    FileStreamVexo named("a.bin");
    named.SetFileName(Str());
    EXPECT_STREQ(named.GetFileName().data(), "a.bin");
}

TEST(FileStream, ChunksLargerThanTheBufferWindowArePatchedAndReadBack)
{
    TempDir dir;
    const std::string path = dir / "large.bin";
    ByteVec payload(3 * 1024 * 1024 + 17);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 31 + 7);
    {
        FileStreamVexo out(path.c_str());
        ASSERT_TRUE(out.Create());
        ASSERT_TRUE(out.BeginChunk(1));
        ASSERT_TRUE(out.WriteBytes("h", 1));
        ASSERT_TRUE(out.BeginChunk(2));
        ASSERT_TRUE(out.WriteBytes(payload.data(), static_cast<int>(payload.size())));
        ASSERT_TRUE(out.EndChunk());
        ASSERT_TRUE(out.EndChunk());
        ASSERT_TRUE(out.WriteBytes("t", 1));
        // Two 5-byte headers plus 'h' and 't' add 12 bytes to the payload.
        EXPECT_EQ(out.Size(), static_cast<int>(payload.size()) + 12);
        ASSERT_TRUE(out.Close());
    }
    const ByteVec file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), payload.size() + 12);
    const uint32_t inner = static_cast<uint32_t>(payload.size());
    // The outer chunk holds 'h' and the 5-byte inner header as well as the payload. Both lengths
    // become known more than 3 MiB after their headers were written, so EndChunk has to go back to
    // the start of the file.
    const uint32_t outer = inner + 6;
    // These 11 bytes are the outer header, 'h' and the inner header. The top length byte is 0 in
    // both because the sizes are below 16 MiB.
    EXPECT_EQ(ByteVec(file.begin(), file.begin() + 11),
              (ByteVec{1, static_cast<unsigned char>(outer), static_cast<unsigned char>(outer >> 8),
                       static_cast<unsigned char>(outer >> 16), 0, 'h', 2, static_cast<unsigned char>(inner),
                       static_cast<unsigned char>(inner >> 8), static_cast<unsigned char>(inner >> 16), 0}));
    // The byte written after both chunks ended must be at the very end, which shows that filling
    // in the lengths put the write position back.
    EXPECT_EQ(file.back(), 't');

    FileStreamVexo in(path.c_str());
    ASSERT_TRUE(in.Open());
    EXPECT_EQ(in.Size(), static_cast<int>(file.size()));
    ASSERT_TRUE(in.OpenChunk());
    unsigned char h;
    ASSERT_TRUE(in.ReadValue(h));
    ASSERT_TRUE(in.OpenChunk());
    EXPECT_EQ(in.CurChunkSize(), inner);
    ByteVec back(payload.size());
    EXPECT_EQ(in.Read(back.data(), static_cast<int>(back.size())), static_cast<int>(back.size()));
    EXPECT_EQ(back, payload);
    ASSERT_TRUE(in.CloseChunk());
    ASSERT_TRUE(in.CloseChunk());
    unsigned char t;
    ASSERT_TRUE(in.ReadValue(t));
    EXPECT_EQ(t, 't');
    // Reading at the end of the file returns a count of 0.
    EXPECT_EQ(in.Read(&t, 1), 0);
}
