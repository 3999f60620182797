// Reading Extended Module files. Every count, size and index read from the
// file is checked before it is used: modules come from outside.
#include "MusicEngine.h"

#include "Game/Music/MemFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr char kXmId[] = "Extended Module: ";
constexpr int kXmIdLength = 17;
constexpr int kHeaderStart = 60;
// Header fields before the order table: song length, restart, channels,
// patterns, instruments, flags, tempo and BPM.
constexpr int kHeaderFields = 16;
constexpr int kInstrumentHeaderBytes = 243;
constexpr int kSampleHeaderBytes = 40;
// Longest sample kept; positions in 32.32 fixed point stay far from overflow.
constexpr int64_t kMaxSampleLength = int64_t(1) << 28;

// Little-endian reads over the file callbacks. Values are built from single bytes, so the host's
// byte order does not matter, and past the end they come out as zero; callers therefore check the
// values and not the reads.
class Reader {
public:
    Reader(const MusicFileOps& ops, MusicFileHandle handle) : ops(ops), handle(handle)
    {
        ops.seek(handle, 0, 2);
        size = std::max(0, ops.tell(handle));
        ops.seek(handle, 0, 0);
    }

    // Short reads leave the rest of the buffer zero.
    void Read(void* buffer, int64_t count)
    {
        if (count <= 0)
            return;
        std::memset(buffer, 0, size_t(count));
        ops.read(buffer, int(std::min<int64_t>(count, INT_MAX)), handle);
    }
    uint8_t U8()
    {
        uint8_t b[1];
        Read(b, 1);
        return b[0];
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Read(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t U32()
    {
        uint8_t b[4];
        Read(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int64_t Size() const { return size; }
    int64_t Tell() const { return ops.tell(handle); }
    int64_t Left() const { return std::max<int64_t>(0, size - Tell()); }
    // Clamped to the file, so an oversized header length lands at the end, where further reads
    // give zeros.
    void SeekTo(int64_t position) { ops.seek(handle, int(std::clamp<int64_t>(position, 0, size)), 0); }

private:
    const MusicFileOps& ops;
    MusicFileHandle handle;
    int64_t size = 0;
};

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void UnpackPattern(const std::vector<uint8_t>& packed, int rows, int channels, std::vector<uint8_t>& cells)
{
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < packed.size() ? packed[at++] : 0; };
    for (int row = 0; row < rows; ++row) {
        for (int ch = 0; ch < channels; ++ch) {
            if (at >= packed.size())
                return;
            uint8_t* cell = &cells[(size_t(row) * channels + ch) * kMusicCellBytes];
            uint8_t b = next();
            // With bit 7 set, the first byte is a mask: 0x81 means that only byte 0 follows, and
            // the other bytes keep the zeros the caller put there. Without bit 7 it is byte 0
            // itself and the rest of the cell follows. When the packed data runs out, the
            // remaining cells stay empty.
            if (!(b & 0x80)) {
                cell[0] = b;
                for (int k = 1; k < kMusicCellBytes; ++k)
                    cell[k] = next();
            } else {
                for (int k = 0; k < kMusicCellBytes; ++k)
                    if (b & (1 << k))
                        cell[k] = next();
            }
            // 97, the format's key-off note, becomes 255 and anything else above 96 becomes 0, so
            // the replay meets only 0 to 96 and 255.
            if (cell[0] == 97)
                cell[0] = 255;
            else if (cell[0] > 97)
                cell[0] = 0;
            if (cell[1] > kMusicMaxInstruments)
                cell[1] = 0;
        }
    }
}

// Keeps an envelope within its 12 points, with times that advance from point
// to point, values of 0 ... 64, and sustain and loop points that exist.
void SanitizeEnvelope(std::array<MusicEnvelopePoint, kMusicEnvelopePoints>& points, uint8_t& count,
                      uint8_t sustain, uint8_t loopStart, uint8_t loopEnd, uint8_t& type)
{
    if (count > kMusicEnvelopePoints)
        count = kMusicEnvelopePoints;
    // Times must rise: with x of 0, 10, 10, 30 the count is cut to 2. This comes before the
    // sustain and loop tests because they compare against the final count.
    for (int i = 1; i < count; ++i) {
        if (points[i].x <= points[i - 1].x) {
            count = uint8_t(i);
            break;
        }
    }
    for (auto& p : points)
        p.y = std::min<uint16_t>(p.y, 64);
    if (count < 2)
        type = 0;
    if (sustain >= count)
        type &= ~MusicEnv_Sustain;
    if (loopStart >= count || loopEnd >= count || loopStart > loopEnd)
        type &= ~MusicEnv_Loop;
}

void ReadEnvelope(const uint8_t* p, std::array<MusicEnvelopePoint, kMusicEnvelopePoints>& points)
{
    for (int i = 0; i < kMusicEnvelopePoints; ++i) {
        points[i].x = Le16(p + i * 4);
        points[i].y = Le16(p + i * 4 + 2);
    }
}

// What a sample header says about data that comes later in the file. The pointer stays good
// because the instrument's owned list keeps the sample on the heap; the three numbers are in
// bytes, not in sample values.
struct PendingSample {
    MusicSample* sample;
    uint32_t bytes;
    uint32_t loopStart;
    uint32_t loopLength;
};

// Turns the stored differences into 16-bit values and settles the loop for the mixer: afterwards
// loopStart + loopLength does not exceed length, and a looped sample has a loopLength above 0.
void ReadSampleData(Reader& r, const PendingSample& pending)
{
    MusicSample& s = *pending.sample;
    // Limiting by what is left keeps a false size from causing a huge allocation. These bytes are
    // all consumed even if length is capped below, so the next sample starts at its own data.
    int64_t bytes = std::min<int64_t>(pending.bytes, r.Left());
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    r.Read(raw.data(), bytes);

    int64_t length = std::min(s.bits == 16 ? bytes / 2 : bytes, kMaxSampleLength);
    int64_t loopStart = s.bits == 16 ? pending.loopStart / 2 : pending.loopStart;
    int64_t loopLength = s.bits == 16 ? pending.loopLength / 2 : pending.loopLength;
    s.length = int(length);
    s.data.assign(size_t(length) + 8, 0);
    int16_t sum = 0;
    for (int64_t i = 0; i < length; ++i) {
        int16_t value;
        if (s.bits == 16)
            value = int16_t(raw[size_t(i * 2)] | raw[size_t(i * 2 + 1)] << 8);
        else
            value = int16_t(uint16_t(raw[size_t(i)]) << 8);
        // Each stored value is a difference from the one before, and the sum wraps at 16 bits.
        // 8-bit values sit in the high byte: 100 and 100 give 25600, then 51200, which wraps to
        // -14336.
        sum = int16_t(uint16_t(sum) + uint16_t(value));
        s.data[size_t(i)] = sum;
    }
    s.bits = 16;

    if (s.loopMode != MusicLoop_None) {
        if (loopStart >= length)
            s.loopMode = MusicLoop_None;
        else {
            // A loop running past the end is shortened: start 90 and length 20 in 100 values
            // become length 10.
            loopLength = std::min(loopLength, length - loopStart);
            if (loopLength == 0)
                s.loopMode = MusicLoop_None;
        }
    }
    // Without a loop the range covers the whole sample, because the mixer takes loopStart and
    // loopLength as the playing range in every mode.
    if (s.loopMode == MusicLoop_None) {
        s.loopStart = 0;
        s.loopLength = int(length);
        return;
    }
    s.loopStart = int(loopStart);
    s.loopLength = int(loopLength);
    // The mixer's interpolation reads one value past its position, so the value at the loop's end
    // must match what is heard next: the first loop value when going forward, the last one again
    // when turning back. The padding keeps this index valid when the loop ends with the sample.
    size_t end = size_t(loopStart + loopLength);
    if (s.loopMode == MusicLoop_Forward)
        s.data[end] = s.data[size_t(loopStart)];
    else
        s.data[end] = s.data[end - 1];
}

bool ReadInstrument(Reader& r, MusicInstrument& ins, std::string& why)
{
    // Every slot points at the shared empty sample first, so slots without a sample of their own
    // are not null.
    ins.samples.fill(MusicEmptySample());
    int64_t start = r.Tell();
    uint32_t headerSize = r.U32();
    // The fields are taken from the header's own bytes; a header shorter than
    // its fields leaves them zero, a longer one is skipped.
    uint8_t header[kInstrumentHeaderBytes] = {};
    uint32_t inHeader = std::min<uint32_t>(headerSize, kInstrumentHeaderBytes);
    if (inHeader > 4)
        r.Read(header + 4, inHeader - 4);
    // At least 4, so a header size of 0 cannot move back onto the size field.
    r.SeekTo(start + std::max<int64_t>(headerSize, 4));

    int sampleCount = Le16(header + 27);
    if (sampleCount > kMusicSamplesPerInstrument) {
        why = std::to_string(sampleCount) + " samples (at most 16)";
        return false;
    }
    ins.sampleCount = sampleCount;
    if (sampleCount == 0)
        return true;

    std::memcpy(ins.noteMap.data(), header + 33, kMusicNotes);
    ReadEnvelope(header + 129, ins.volEnv);
    ReadEnvelope(header + 177, ins.panEnv);
    const uint8_t* p = header + 225;
    ins.volPoints = p[0];
    ins.panPoints = p[1];
    ins.volSustain = p[2];
    ins.volLoopStart = p[3];
    ins.volLoopEnd = p[4];
    ins.panSustain = p[5];
    ins.panLoopStart = p[6];
    ins.panLoopEnd = p[7];
    ins.volType = p[8];
    ins.panType = p[9];
    ins.vibType = p[10];
    ins.vibSweep = p[11];
    ins.vibDepth = p[12];
    ins.vibRate = p[13];
    ins.fadeout = Le16(p + 14) * 2;
    SanitizeEnvelope(ins.volEnv, ins.volPoints, ins.volSustain, ins.volLoopStart, ins.volLoopEnd,
                     ins.volType);
    SanitizeEnvelope(ins.panEnv, ins.panPoints, ins.panSustain, ins.panLoopStart, ins.panLoopEnd,
                     ins.panType);

    // The headers of an instrument's samples all come before the sample data, so the sizes wait in
    // pending until the second loop.
    std::vector<PendingSample> pending;
    for (int i = 0; i < sampleCount; ++i) {
        uint8_t h[kSampleHeaderBytes];
        r.Read(h, kSampleHeaderBytes);
        auto sample = std::make_unique<MusicSample>();
        PendingSample ps{sample.get(), 0, 0, 0};
        ps.bytes = uint32_t(h[0] | h[1] << 8 | h[2] << 16) | uint32_t(h[3]) << 24;
        ps.loopStart = uint32_t(h[4] | h[5] << 8 | h[6] << 16) | uint32_t(h[7]) << 24;
        ps.loopLength = uint32_t(h[8] | h[9] << 8 | h[10] << 16) | uint32_t(h[11]) << 24;
        sample->volume = std::min<uint8_t>(h[12], 64);
        sample->finetune = int8_t(h[13]);
        uint8_t type = h[14];
        sample->panning = h[15];
        sample->relativeNote = int8_t(h[16]);
        sample->bits = (type & 0x10) ? 16 : 8;
        // Bit 1 is tested first, so a type with both loop bits set plays as ping-pong.
        if (type & 2)
            sample->loopMode = MusicLoop_PingPong;
        else if (type & 1)
            sample->loopMode = MusicLoop_Forward;
        else
            sample->loopMode = MusicLoop_None;
        ins.samples[size_t(i)] = sample.get();
        ins.owned.push_back(std::move(sample));
        pending.push_back(ps);
    }
    for (const PendingSample& ps : pending)
        ReadSampleData(r, ps);
    return true;
}

bool ReadPattern(Reader& r, MusicPattern& pattern, int channels, std::string& why)
{
    r.U32(); // pattern header length
    r.U8();  // packing type
    int rows = r.U16();
    int packedSize = r.U16();
    if (rows < 1 || rows > kMusicMaxRows) {
        why = std::to_string(rows) + " rows (1 to 256)";
        return false;
    }
    pattern.rows = rows;
    pattern.cells.assign(size_t(rows) * channels * kMusicCellBytes, 0);
    if (packedSize == 0)
        return true;
    std::vector<uint8_t> packed(size_t(std::min<int64_t>(packedSize, r.Left())));
    r.Read(packed.data(), int64_t(packed.size()));
    UnpackPattern(packed, rows, channels, pattern.cells);
    return true;
}

} // namespace

// One shared instance, built on the first call. Instruments point at it but do not put it in
// owned, so it is not freed with them.
MusicSample* MusicEmptySample()
{
    static MusicSample empty = [] {
        MusicSample s;
        s.data.assign(8, 0);
        return s;
    }();
    return &empty;
}

namespace {

std::string& LastError()
{
    static std::string text;
    return text;
}

// Null, with the reason in LastError().
MusicModule* Refuse(std::string why)
{
    LastError() = std::move(why);
    return nullptr;
}

} // namespace

// The caller owns the returned module and still has to close the handle. A refusal on the way
// frees the partly built module through m. The parts must be read in file order: header, orders,
// patterns, instruments.
MusicModule* MusicLoadFrom(const MusicFileOps& ops, MusicFileHandle handle)
{
    LastError().clear();
    Reader r(ops, handle);
    if (r.Size() == 0)
        return Refuse("the file is empty or could not be read");
    char id[kXmIdLength];
    r.Read(id, kXmIdLength);
    if (std::memcmp(id, kXmId, kXmIdLength) != 0)
        return Refuse("not an Extended Module (no \"Extended Module: \" at the start)");

    r.SeekTo(kHeaderStart);
    int64_t headerSize = r.U32();
    // headerSize counts from offset 60 and includes its own 4 bytes, so 20 is the least that holds
    // the fields; from 276 on, the order table gets its full 256 bytes.
    if (headerSize < kHeaderFields + 4 || kHeaderStart + headerSize > r.Size())
        return Refuse("header size " + std::to_string(headerSize) + " does not fit the file of " +
                      std::to_string(r.Size()) + " bytes");

    auto m = std::make_unique<MusicModule>();
    m->songLength = r.U16();
    m->restartPosition = r.U16();
    m->channelCount = r.U16();
    int patternCount = r.U16();
    m->instrumentCount = r.U16();
    m->flags = r.U16();
    m->defaultTempo = r.U16();
    m->defaultBpm = r.U16();
    r.Read(m->orders.data(), std::min<int64_t>(256, headerSize - kHeaderFields - 4));

    if (m->songLength < 1)
        return Refuse("song length 0");
    if (m->channelCount < 1 || m->channelCount > kMusicMaxChannels)
        return Refuse(std::to_string(m->channelCount) + " channels (1 to 32)");
    if (patternCount > kMusicMaxPatterns)
        return Refuse(std::to_string(patternCount) + " patterns (at most 256)");
    if (m->instrumentCount > kMusicMaxInstruments)
        return Refuse(std::to_string(m->instrumentCount) + " instruments (at most 128)");
    m->songLength = std::min(m->songLength, 256);
    if (m->restartPosition >= m->songLength)
        m->restartPosition = 0;
    m->defaultTempo = std::min(m->defaultTempo, 31);
    m->defaultBpm = std::clamp(m->defaultBpm, 32, 255);

    r.SeekTo(kHeaderStart + headerSize);
    // Orders may name patterns the file does not have. With orders 0 and 5 and 3 stored patterns,
    // used is 6, so entries 3 to 5 exist and get 64 empty rows below.
    int used = 1 + *std::max_element(m->orders.begin(), m->orders.begin() + m->songLength);
    m->patterns.resize(size_t(std::max(used, patternCount)));
    std::string why;
    for (int i = 0; i < patternCount; ++i)
        if (!ReadPattern(r, m->patterns[size_t(i)], m->channelCount, why))
            return Refuse("pattern " + std::to_string(i) + ": " + why);
    // Stored patterns have at least 1 row, so 0 rows marks those that were not read.
    for (MusicPattern& p : m->patterns) {
        if (p.rows == 0) {
            p.rows = 64;
            p.cells.assign(size_t(64) * m->channelCount * kMusicCellBytes, 0);
        }
    }

    m->instruments.resize(size_t(m->instrumentCount));
    for (int i = 0; i < m->instrumentCount; ++i)
        if (!ReadInstrument(r, m->instruments[size_t(i)], why))
            return Refuse("instrument " + std::to_string(i + 1) + ": " + why);
    return m.release();
}

void MusicSetLastError(const char* why)
{
    LastError() = why ? why : "";
}

// The pointer leads into the shared text and is good only until the next load or MusicSetLastError
// changes it.
const char* MusicLastError()
{
    return LastError().c_str();
}

MusicModule* MusicLoadModuleMemory(const void* data, std::size_t size)
{
    if (size > INT_MAX || (!data && size > 0))
        return Refuse("no data, or more than 2 GiB");
    // The bytes are copied into a memory file so that the same loader can run on them through
    // callbacks. The module keeps no tie to that file, so it is closed on success and failure
    // alike.
    MemHandle h = memcreate(size);
    if (!h)
        return Refuse("out of memory");
    memwrite(data, int(size), h);
    memseek(h, 0, 0);
    MusicFileOps ops{memclose, memread, memseek, memtell};
    MusicModule* m = MusicLoadFrom(ops, h);
    memclose(h);
    return m;
}
