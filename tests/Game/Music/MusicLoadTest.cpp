/*
 * Exercises the module loader on files built in memory. xmb::Write turns a described module into
 * bytes, a test may patch them at known offsets, and the load gives either a MusicModule whose
 * fields are compared, or null with the cause in MusicLastError(). Several tests also render part
 * of the loaded song, so that values the loader let through are used by playback as well. The last
 * test goes through MusicLoadModule instead, which needs a complete set of file callbacks
 * registered first.
 */
#include "MusicTestHelpers.h"

#include "Game/Music/MemFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

using namespace musictest;

namespace {

// Stores the low byte first, the order the module format uses. The vector is not grown, so at + 1
// must already lie inside it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The same order over four bytes: 0xFFFFFFF0 is stored as F0 FF FF FF.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A module with two patterns, a key-off, and an instrument with an envelope.
xmb::Module RichModule()
{
    xmb::Module m = OnePattern(SineSample(), 8, 2);
    m.flags = 0;
    m.tempo = 5;
    m.bpm = 140;
    m.patterns.emplace_back(4, 2);
    // Three entries over two patterns make song length and pattern count differ, so mixing them up
    // would show.
    m.orders = {0, 1, 1};
    m.restart = 1;
    m.patterns[0].At(0, 0) = {kC4, 1, 0x40, 0x0C, 0x20};
    // 97 is the key-off note in the file; the loaded cell holds 255 for it.
    m.patterns[0].At(1, 1) = {97, 0, 0, 0, 0};
    m.patterns[1].At(3, 1) = {60, 0, 0, 0x0F, 0x03};
    xmb::Instrument& ins = m.instruments[0];
    // Each point is a tick and a value. In the type, bit 1 turns the envelope on, 2 is sustain and
    // 4 is loop, so 1 | 2 below gives the 3 that the load test expects.
    ins.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    ins.volume.sustain = 1;
    ins.volume.type = 1 | 2;
    ins.fadeout = 300;
    ins.vibType = 1;
    ins.vibDepth = 4;
    ins.vibRate = 9;
    // Every note plays sample 0, the one sample this instrument has.
    ins.noteMap.fill(0);
    return m;
}

// Cells lie row by row with one per channel: with 2 channels, row 3 channel 1 is cell 3 * 2 + 1 =
// 7, at byte 35. Indexes are not checked, and the pointer is good only while the module lives.
const uint8_t* CellOf(const MusicModule& m, int pattern, int row, int channel)
{
    return &m.patterns[size_t(pattern)].cells[(size_t(row) * m.channelCount + channel) * kMusicCellBytes];
}

// Offset of the first instrument header in a module written by the builder.
size_t FirstInstrumentOffset(const std::vector<uint8_t>& bytes, int patterns)
{
    // Steps over each pattern's 9-byte header and its packed data, whose size is in header bytes 7
    // and 8, low byte first. Those sizes must still be the builder's own when this is called, or
    // the offset comes out wrong.
    size_t at = xmb::kFirstPatternOffset;
    for (int i = 0; i < patterns; ++i)
        at += 9 + (bytes[at + 7] | bytes[at + 8] << 8);
    return at;
}

TEST(MusicLoad, ReadsHeaderPatternsAndInstrument)
{
    ModulePtr m = Load(RichModule());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->songLength, 3);
    EXPECT_EQ(m->restartPosition, 1);
    EXPECT_EQ(m->channelCount, 2);
    EXPECT_EQ(m->flags, 0);
    EXPECT_EQ(m->defaultTempo, 5);
    EXPECT_EQ(m->defaultBpm, 140);
    ASSERT_EQ(m->patterns.size(), 2u);
    EXPECT_EQ(m->patterns[0].rows, 8);
    EXPECT_EQ(m->patterns[1].rows, 4);

    const uint8_t full[5] = {kC4, 1, 0x40, 0x0C, 0x20};
    EXPECT_EQ(std::memcmp(CellOf(*m, 0, 0, 0), full, 5), 0);
    EXPECT_EQ(CellOf(*m, 0, 1, 1)[0], 255) << "note 97 becomes key off";
    // Instrument and volume were not set in this cell, so they must load as 0 and not carry over
    // from another cell.
    const uint8_t partial[5] = {60, 0, 0, 0x0F, 0x03};
    EXPECT_EQ(std::memcmp(CellOf(*m, 1, 3, 1), partial, 5), 0);
    const uint8_t empty[5] = {};
    EXPECT_EQ(std::memcmp(CellOf(*m, 1, 2, 0), empty, 5), 0);

    ASSERT_EQ(m->instruments.size(), 1u);
    const MusicInstrument& ins = m->instruments[0];
    EXPECT_EQ(ins.sampleCount, 1);
    EXPECT_EQ(ins.volPoints, 3);
    EXPECT_EQ(ins.volType, 3);
    EXPECT_EQ(ins.volEnv[1].x, 10);
    EXPECT_EQ(ins.volEnv[1].y, 32);
    EXPECT_EQ(ins.fadeout, 600) << "the file's fade-out is doubled";
    EXPECT_EQ(ins.vibRate, 9);
    EXPECT_EQ(ins.samples[1], ins.samples[15]) << "unused slots share the empty sample";
    EXPECT_EQ(ins.samples[0]->length, 256);
}

TEST(MusicLoad, DecodesDeltaSamplesOfBothWidths)
{
    xmb::Sample eight;
    eight.sixteenBit = false;
    // The builder takes 16-bit values, and an 8-bit sample keeps only the high byte: 1 << 8 is
    // stored as 1 and comes back as 256.
    eight.data = {1 << 8, 3 << 8, -2 * 256};
    xmb::Sample sixteen;
    sixteen.data = {1000, -1000, 32767, -32768};
    xmb::Module mod = OnePattern(eight);
    mod.instruments.push_back(InstrumentOf(sixteen));
    std::vector<uint8_t> bytes = xmb::Write(mod);

    // The file holds the differences: 1, 2, -5 and 1000, -2000, 33767, 1 (16-bit wrap).
    const uint8_t tail[8] = {0xE8, 0x03, 0x30, 0xF8, 0xE7, 0x83, 0x01, 0x00};
    // The second instrument's data ends the file, so it is found from the back. Its last step,
    // -32768 - 32767 = -65535, is stored as 1, and the decoder has to add with the same 16-bit
    // wrap to get back to -32768.
    ASSERT_EQ(std::memcmp(&bytes[bytes.size() - 8], tail, 8), 0);
    // The data follows the instrument header and one 40-byte sample header.
    const size_t eightAt = FirstInstrumentOffset(bytes, 1) + xmb::kInstrumentHeaderSize + 40;
    EXPECT_EQ(bytes[eightAt], 1);
    EXPECT_EQ(bytes[eightAt + 1], 2);
    EXPECT_EQ(bytes[eightAt + 2], 0xFB);

    ModulePtr m = LoadBytes(bytes);
    ASSERT_TRUE(m);
    const MusicSample& s8 = *m->instruments[0].samples[0];
    EXPECT_EQ(s8.length, 3);
    EXPECT_EQ(s8.bits, 16);
    EXPECT_EQ(s8.data[0], 256);
    EXPECT_EQ(s8.data[1], 768);
    EXPECT_EQ(s8.data[2], -512);
    const MusicSample& s16 = *m->instruments[1].samples[0];
    ASSERT_EQ(s16.length, 4);
    EXPECT_EQ(s16.data[0], 1000);
    EXPECT_EQ(s16.data[1], -1000);
    EXPECT_EQ(s16.data[2], 32767);
    EXPECT_EQ(s16.data[3], -32768);
    // At least eight values lie behind the last sample, so reading a little past the end stays
    // inside the buffer.
    EXPECT_GE(s16.data.size(), size_t(s16.length) + 8);
}

TEST(MusicLoad, LoopsAreKeptInsideTheirSamples)
{
    struct Case {
        const char* name;
        xmb::LoopType loop;
        // As written to the file. A loop from 5 over 100 samples is cut to 8 - 5 = 3, while a zero
        // length or a start past the sample drops the loop, which then reads as 0 and 8.
        int start, length;
        uint8_t mode;
        int expectStart, expectLength;
        // A forward loop goes on with its first value, 10 * 2 = 20, and a ping-pong loop repeats
        // its last, 10 * 5 = 50. Without a loop, silence follows.
        int extra; // value expected after the loop end
    };
    // Sample values are 10 × index over 8 samples.
    const Case cases[] = {
        {"forward", xmb::LoopForward, 2, 4, MusicLoop_Forward, 2, 4, 20},
        {"ping-pong", xmb::LoopPingPong, 2, 4, MusicLoop_PingPong, 2, 4, 50},
        {"none", xmb::LoopNone, 2, 4, MusicLoop_None, 0, 8, 0},
        {"zero length", xmb::LoopForward, 2, 0, MusicLoop_None, 0, 8, 0},
        {"end past the sample", xmb::LoopForward, 5, 100, MusicLoop_Forward, 5, 3, 50},
        {"start past the sample", xmb::LoopPingPong, 9, 2, MusicLoop_None, 0, 8, 0},
    };
    for (const Case& c : cases) {
        xmb::Sample s;
        for (int i = 0; i < 8; ++i)
            s.data.push_back(int16_t(10 * i));
        s.loop = c.loop;
        s.loopStart = c.start;
        s.loopLength = c.length;
        ModulePtr m = Load(OnePattern(s));
        ASSERT_TRUE(m) << c.name;
        const MusicSample& got = *m->instruments[0].samples[0];
        EXPECT_EQ(got.loopMode, c.mode) << c.name;
        EXPECT_EQ(got.loopStart, c.expectStart) << c.name;
        EXPECT_EQ(got.loopLength, c.expectLength) << c.name;
        // When the loop ends with the sample this index is 8, one past the data; the spare values
        // behind each sample make the read valid.
        EXPECT_EQ(got.data[size_t(got.loopStart + got.loopLength)], c.extra) << c.name;
    }
}

TEST(MusicLoad, PatternsNamedOnlyByTheOrderTableAreEmpty)
{
    xmb::Module mod = OnePattern(SineSample());
    // The file holds one pattern but the table names number 5, so patterns 0 to 5 must exist after
    // loading.
    mod.orders = {0, 5, 2};
    ModulePtr m = Load(mod);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->patterns.size(), 6u);
    // A pattern created this way gets 64 rows, and with one channel of 5-byte cells it takes 320
    // bytes.
    EXPECT_EQ(m->patterns[5].rows, 64);
    EXPECT_EQ(m->patterns[5].cells.size(), size_t(64) * 1 * 5);
}

// Each case changes a valid module's bytes; the load must be refused or come
// out clamped, and never read or write outside a buffer (checked by the
// sanitizer build).
TEST(MusicLoad, HostileHeadersAreRefusedOrClamped)
{
    struct Case {
        const char* name;
        // Edits the file's bytes in place before the load.
        std::function<void(std::vector<uint8_t>&)> corrupt;
        bool loads;
        std::function<void(const MusicModule&)> check;
        // Cases that load leave this empty, as it is looked at only after a refusal.
        const char* reason = ""; // part of MusicLastError() for a refused module
    };
    auto none = [](const MusicModule&) {};
    // Playback settings out of range are adjusted: song length 300 becomes 256, restart 9 becomes
    // 0, BPM 1 becomes 32 and speed 1000 becomes 31. Bad counts of channels, instruments,
    // patterns, rows or samples refuse the file, as does a song length of 0. The header size
    // 0xFFFFFFF0 lies so near 2^32 that adding an offset of 16 or more in 32 bits would wrap to a
    // small number, so a bounds check must not rely on such a sum.
    const Case cases[] = {
        {"wrong id", [](auto& b) { b[0] = 'e'; }, false, none, "not an Extended Module"},
        {"header size too small", [](auto& b) { Put32(b, xmb::kHeaderSizeOffset, 8); }, false, none,
         "header size 8"},
        {"header size past the file", [](auto& b) { Put32(b, xmb::kHeaderSizeOffset, 0xFFFFFFF0u); }, false,
         none, "does not fit the file"},
        {"33 channels", [](auto& b) { Put16(b, xmb::kChannelsOffset, 33); }, false, none, "33 channels"},
        {"no channels", [](auto& b) { Put16(b, xmb::kChannelsOffset, 0); }, false, none, "0 channels"},
        {"129 instruments", [](auto& b) { Put16(b, xmb::kInstrumentCountOffset, 129); }, false, none,
         "129 instruments"},
        {"257 patterns", [](auto& b) { Put16(b, xmb::kPatternCountOffset, 257); }, false, none,
         "257 patterns"},
        {"empty song", [](auto& b) { Put16(b, xmb::kSongLengthOffset, 0); }, false, none, "song length 0"},
        {"song longer than the order table", [](auto& b) { Put16(b, xmb::kSongLengthOffset, 300); }, true,
         [](const MusicModule& m) { EXPECT_EQ(m.songLength, 256); }},
        {"restart past the song", [](auto& b) { Put16(b, xmb::kRestartOffset, 9); }, true,
         [](const MusicModule& m) { EXPECT_EQ(m.restartPosition, 0); }},
        {"BPM 1", [](auto& b) { Put16(b, xmb::kBpmOffset, 1); }, true,
         [](const MusicModule& m) { EXPECT_EQ(m.defaultBpm, 32); }},
        {"BPM 65535", [](auto& b) { Put16(b, xmb::kBpmOffset, 65535); }, true,
         [](const MusicModule& m) { EXPECT_EQ(m.defaultBpm, 255); }},
        {"speed 1000", [](auto& b) { Put16(b, xmb::kTempoOffset, 1000); }, true,
         [](const MusicModule& m) { EXPECT_EQ(m.defaultTempo, 31); }},
        {"pattern of 0 rows", [](auto& b) { Put16(b, xmb::kFirstPatternOffset + 5, 0); }, false, none,
         "pattern 0: 0 rows"},
        {"pattern of 300 rows", [](auto& b) { Put16(b, xmb::kFirstPatternOffset + 5, 300); }, false, none,
         "pattern 0: 300 rows"},
        {"17 samples", [](auto& b) { Put16(b, FirstInstrumentOffset(b, 1) + 27, 17); }, false, none,
         "instrument 1: 17 samples"},
        {"instrument header size 0", [](auto& b) { Put32(b, FirstInstrumentOffset(b, 1), 0); }, true, none},
        {"instrument header size past the file",
         [](auto& b) { Put32(b, FirstInstrumentOffset(b, 1), 0x7FFFFFFF); }, true, none},
        {"sample length past the file",
         [](auto& b) { Put32(b, FirstInstrumentOffset(b, 1) + xmb::kInstrumentHeaderSize, 0xFFFFFFFEu); },
         true,
         [](const MusicModule& m) {
             // 16 samples of 16 bits were in the file.
             EXPECT_EQ(m.instruments[0].samples[0]->length, 16);
         }},
        {"loop past the sample end",
         [](auto& b) { Put32(b, FirstInstrumentOffset(b, 1) + xmb::kInstrumentHeaderSize + 8, 0x10000000); },
         true,
         [](const MusicModule& m) {
             const MusicSample& s = *m.instruments[0].samples[0];
             // The exact loop is left open here; what counts is that it ends within the sample.
             EXPECT_LE(s.loopStart + s.loopLength, s.length);
         }},
    };
    // The loop covers the whole sample and a note plays it, so rendering reads the very data that
    // the length and loop cases alter.
    xmb::Sample s;
    s.data.assign(16, 100);
    s.loop = xmb::LoopForward;
    s.loopLength = 16;
    xmb::Module base = OnePattern(s, 4, 2);
    base.patterns[0].At(0, 0) = {kC4, 1, 0, 0, 0};
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one edit does not carry over into the next.
        std::vector<uint8_t> bytes = xmb::Write(base);
        c.corrupt(bytes);
        ModulePtr m = LoadBytes(bytes);
        EXPECT_EQ(bool(m), c.loads) << c.name;
        if (!c.loads) {
            // Looks for the reason anywhere in the message, so the wording around it may change.
            EXPECT_NE(std::string(MusicLastError()).find(c.reason), std::string::npos)
                << c.name << ": " << MusicLastError();
        }
        if (m) {
            // A successful load must also clear the message left by a refused case before it.
            EXPECT_STREQ(MusicLastError(), "") << c.name;
            c.check(*m);
            // Plays a quarter of a second, so the adjusted values are put to use and not just
            // compared.
            Render(m.get(), kRate / 4);
        }
    }
}

TEST(MusicLoad, HostileEnvelopesAreKeptWithinTheirPoints)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> points;
        // Replaces the builder's own count, so it can disagree with the points, as with 40 for
        // three of them.
        int count; // as stored in the file
        uint8_t sustain, loopStart, loopEnd, type;
        int expectCount;
        uint8_t expectType;
    };
    // Points are kept while their ticks rise: 0, 9, 5, 12 stops after the 9 and leaves 2. With a
    // single point left the envelope is switched off, type 0. A bad sustain or loop index clears
    // just its own bit: sustain 7 turns 3 | 4 into 1 | 4, and a loop from 2 back to 1 turns 1 | 4
    // into 1.
    const Case cases[] = {
        {"in order", {{0, 64}, {4, 32}, {8, 0}}, 3, 1, 0, 2, 7, 3, 7},
        {"more than 12 points", {{0, 64}, {4, 32}, {8, 0}}, 40, 1, 0, 1, 1, 3, 1},
        {"out of order", {{0, 64}, {9, 32}, {5, 0}, {12, 10}}, 4, 0, 0, 0, 1, 2, 1},
        {"repeated tick", {{0, 64}, {0, 10}}, 2, 0, 0, 0, 1, 1, 0},
        {"sustain past the points", {{0, 64}, {4, 32}}, 2, 7, 0, 1, 3 | 4, 2, 1 | 4},
        {"loop past the points", {{0, 64}, {4, 32}}, 2, 0, 0, 9, 1 | 4, 2, 1},
        {"loop backwards", {{0, 64}, {4, 32}, {8, 0}}, 3, 0, 2, 1, 1 | 4, 3, 1},
        {"one point", {{0, 64}}, 1, 0, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        xmb::Module mod = OnePattern(SineSample());
        xmb::Envelope& env = mod.instruments[0].volume;
        env.points = c.points;
        env.sustain = c.sustain;
        env.loopStart = c.loopStart;
        env.loopEnd = c.loopEnd;
        env.type = c.type;
        // Copied after all fields are set, so volume and panning get the same data and must come
        // out alike.
        mod.instruments[0].panning = env;
        // Without a note the render below would not run the instrument's envelopes.
        mod.patterns[0].At(0, 0) = {kC4, 1, 0, 0, 0};
        std::vector<uint8_t> bytes = xmb::Write(mod);
        // Bytes 225 and 226 of the instrument header hold the point counts, volume first and then
        // panning.
        size_t counts = FirstInstrumentOffset(bytes, 1) + 225;
        bytes[counts] = uint8_t(c.count);
        bytes[counts + 1] = uint8_t(c.count);
        ModulePtr m = LoadBytes(bytes);
        ASSERT_TRUE(m) << c.name;
        const MusicInstrument& ins = m->instruments[0];
        EXPECT_EQ(ins.volPoints, c.expectCount) << c.name;
        EXPECT_EQ(ins.volType, c.expectType) << c.name;
        EXPECT_EQ(ins.panPoints, c.expectCount) << c.name;
        EXPECT_EQ(ins.panType, c.expectType) << c.name;
        Render(m.get(), kRate / 2);
    }
}

TEST(MusicLoad, PackedDataEndingEarlyLeavesTheRestEmpty)
{
    // No instruments: the pattern bytes left unclaimed are then not read at all.
    xmb::Module mod = OnePattern(SineSample(), 4, 2);
    mod.instruments.clear();
    // All five fields are set in each cell, so a cell that loads as 0 can only be one that was not
    // read.
    for (int r = 0; r < 4; ++r)
        for (int ch = 0; ch < 2; ++ch)
            mod.patterns[0].At(r, ch) = {uint8_t(kC4 + r), 1, 0x30, 0x0A, 0x01};
    std::vector<uint8_t> bytes = xmb::Write(mod);
    // Claim only the first cell and one byte of the next: that cell is cut short.
    Put16(bytes, xmb::kFirstPatternOffset + 7, 6);
    ModulePtr m = LoadBytes(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(CellOf(*m, 0, 0, 0)[0], kC4);
    // Six claimed bytes are the five of the first cell and the note of the second, so that note
    // survives while its instrument stays 0.
    EXPECT_EQ(CellOf(*m, 0, 0, 1)[0], kC4);
    EXPECT_EQ(CellOf(*m, 0, 0, 1)[1], 0) << "bytes past the packed size are not read";
    // Rows after the cut keep their full place in the pattern and are empty.
    EXPECT_EQ(CellOf(*m, 0, 3, 1)[0], 0);
}

TEST(MusicLoad, EveryTruncationOfAModuleLoadsSafely)
{
    xmb::Module mod = RichModule();
    mod.instruments.push_back(InstrumentOf(DcSample(40)));
    std::vector<uint8_t> bytes = xmb::Write(mod);
    int loaded = 0;
    // Lengths go up by 7 from the empty file, which puts cuts in the headers, the patterns and the
    // sample data. A prefix may load or be refused; whatever loads must also play.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(n));
        ModulePtr m = LoadBytes(prefix);
        if (m) {
            ++loaded;
            Render(m.get(), 2000);
        }
    }
    // Otherwise the test would pass with all prefixes refused and nothing rendered.
    EXPECT_GT(loaded, 0);
}

TEST(MusicLoad, LoadModuleReadsThroughTheFileCallbacks)
{
    auto dir = std::filesystem::temp_directory_path() / ("musicload-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "Song.xm").string();
    std::vector<uint8_t> bytes = xmb::Write(RichModule());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    // The file exists by now, so the null result comes from the missing open callback.
    MusicSetFileCallbacks(nullptr, memclose, memread, memseek, memtell);
    EXPECT_EQ(MusicLoadModule(path.c_str()), nullptr) << "an incomplete set of callbacks is cleared";

    // The callbacks stay registered between calls, so the full set has to replace the cleared one
    // before the next load.
    MusicSetFileCallbacks(memopen, memclose, memread, memseek, memtell);
    // MusicLoadModule hands over a raw pointer, and ModulePtr takes on freeing it.
    ModulePtr m(MusicLoadModule(path.c_str()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->songLength, 3);
    EXPECT_EQ(MusicLoadModule((dir / "missing.xm").string().c_str()), nullptr);
    EXPECT_FALSE(MusicFreeModule(nullptr));
    std::filesystem::remove_all(dir);
}

} // namespace
