/*
 * Checks reading, mixing and writing of WAV data on files built in memory. Good files go through
 * Parse, which expects success and returns 16-bit samples whatever the width in the file. Bad
 * files go straight to ParseWav, so that the error text and the emptied output can be checked as
 * well. The last test feeds MakeWav's output back into the parser.
 */
#include "WavBuilder.h"

#include <Sound/WavFile.h>

#include <gtest/gtest.h>

using namespace wavtest;

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure the
// caller goes on with whatever was parsed.
WavData Parse(const std::vector<uint8_t>& bytes)
{
    WavData d;
    std::string error;
    EXPECT_TRUE(ParseWav(bytes.data(), bytes.size(), d, &error)) << error;
    return d;
}

TEST(WavParse, EightBitSamplesAreUnsignedAroundTheMiddle)
{
    Fmt f;
    f.bits = 8;
    f.rate = 11025;
    const WavData d = Parse(SimpleWav(f, {0, 128, 255, 64}));
    EXPECT_EQ(d.sampleRate, 11025u);
    EXPECT_EQ(d.channels, 1);
    // Each byte becomes (x - 128) * 256: 0 gives -32768, 64 gives -16384 and 255 gives 127 * 256 =
    // 32512, so 8-bit input does not reach 32767.
    EXPECT_EQ(d.samples, (std::vector<int16_t>{-32768, 0, 32512, -16384}));
}

TEST(WavParse, EverySupportedLayoutKeepsItsSamples)
{
    struct LayoutCase {
        const char* what;
        Fmt fmt;
        bool extensible;
        std::vector<uint8_t> data;
        std::vector<int16_t> samples;
    };
    // The inner braces fill Fmt in the order format, channels, rate, bits; the block size is left
    // out and keeps its computed value.
    const LayoutCase cases[] = {
        {"16-bit mono", {1, 1, 44100, 16}, false, Samples16({1, -2, 32767, -32768}), {1, -2, 32767, -32768}},
        {"16-bit stereo", {1, 2, 48000, 16}, false, Samples16({100, -100, 5, 6}), {100, -100, 5, 6}},
        {"8-bit stereo", {1, 2, 8000, 8}, false, {255, 0, 128, 129}, {32512, -32768, 0, 256}},
        {"extensible 16-bit stereo", {1, 2, 22050, 16}, true, Samples16({7, 8}), {7, 8}},
        {"extensible 8-bit mono", {1, 1, 22050, 8}, true, {130}, {512}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fmtBody = c.extensible ? ExtensibleFmtBody(c.fmt, 1) : FmtBody(c.fmt);
        const WavData d = Parse(Riff({{"fmt ", fmtBody}, {"data", c.data}}));
        EXPECT_EQ(d.channels, c.fmt.channels);
        EXPECT_EQ(d.sampleRate, c.fmt.rate);
        EXPECT_EQ(d.samples, c.samples);
        // A frame holds one sample for each channel, so four stereo samples are two frames.
        EXPECT_EQ(d.Frames(), c.samples.size() / c.fmt.channels);
    }
}

TEST(WavParse, OtherChunksPaddingAndOrderDoNotMatter)
{
    Fmt f;
    f.bits = 8;
    // An odd-sized chunk before fmt (with its pad byte), data before fmt, and
    // a trailing chunk.
    const auto bytes =
        Riff({{"LIST", {1, 2, 3}}, {"data", {10, 20, 30}}, {"fmt ", FmtBody(f)}, {"fact", {0, 0, 0, 0}}});
    const WavData d = Parse(bytes);
    // Three samples show that the pad byte after LIST was skipped and the one after data was not
    // taken for a sample.
    EXPECT_EQ(d.samples.size(), 3u);
    // The last odd chunk may lack its pad byte at the very end of the file.
    auto noPad = SimpleWav(f, {1, 2, 3});
    noPad.pop_back();
    // The RIFF size has to shrink with the file, from 40 to 39. Otherwise it would point past the
    // end, which is refused for a different reason.
    const uint32_t riffSize = static_cast<uint32_t>(noPad.size() - 8);
    std::memcpy(noPad.data() + 4, &riffSize, 4);
    EXPECT_EQ(Parse(noPad).samples.size(), 3u);
    // Bytes after the RIFF block are ignored.
    auto trailing = SimpleWav(f, {1, 2});
    // The RIFF size stays as it was, so these five bytes lie outside the block.
    trailing.insert(trailing.end(), {9, 9, 9, 9, 9});
    EXPECT_EQ(Parse(trailing).samples.size(), 2u);
}

TEST(WavParse, HostileFilesLoadAsNoSound)
{
    Fmt mono16;
    const auto good = SimpleWav(mono16, Samples16({1, 2, 3, 4}));
    auto truncated = good;
    // The complete file has 52 bytes. With 49 left, the data chunk still claims 8 bytes but has 5.
    truncated.resize(good.size() - 3);
    auto cutHeader = good;
    // The fmt body spans bytes 20 to 35, so a cut at 30 falls inside it.
    cutHeader.resize(30);

    auto with = [](Fmt f) { return SimpleWav(f, Samples16({1, 2, 3, 4})); };
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    Fmt f;
    struct HostileCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A fifth value in a Fmt sets the block size by hand. With zero channels or zero bits the
    // computed size would be 0, so 2 is given there and the zero count itself is what is wrong. In
    // the wrong block size case, 4 contradicts the 2 bytes of a 16-bit mono frame. The partial
    // frame case has 6 bytes of data for frames of 4.
    const HostileCase cases[] = {
        {"empty", {}},
        {"eleven bytes", cut(good, 11)},
        {"not RIFF", std::vector<uint8_t>{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"not WAVE", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"truncated data", truncated},
        {"cut inside the header", cutHeader},
        {"RIFF size beyond the file", Riff({{"fmt ", FmtBody(f)}, {"data", Samples16({1})}}, 0xFFFFFFF0)},
        {"RIFF size too small", Riff({{"fmt ", FmtBody(f)}, {"data", Samples16({1})}}, 2)},
        {"data chunk larger than the file",
         Riff({{"fmt ", FmtBody(f)}, {"data", Samples16({1}), 0x7FFFFFFF}})},
        {"chunk size near 4 GiB", Riff({{"fmt ", FmtBody(f)}, {"data", Samples16({1}), 0xFFFFFFFF}})},
        {"fmt chunk too short", Riff({{"fmt ", cut(FmtBody(f), 14)}, {"data", Samples16({1})}})},
        {"no fmt chunk", Riff({{"data", Samples16({1})}})},
        {"no data chunk", Riff({{"fmt ", FmtBody(f)}})},
        {"empty data", SimpleWav(f, {})},
        {"float encoding", with({3, 1, 22050, 32})},
        {"ADPCM encoding", with({2, 1, 22050, 4})},
        {"extensible float",
         Riff({{"fmt ", ExtensibleFmtBody({1, 1, 22050, 16}, 3)}, {"data", Samples16({1})}})},
        {"extensible too short",
         Riff({{"fmt ", cut(ExtensibleFmtBody({1, 1, 22050, 16}, 1), 30)}, {"data", Samples16({1})}})},
        {"zero channels", with({1, 0, 22050, 16, 2})},
        {"three channels", with({1, 3, 22050, 16})},
        {"24-bit samples", SimpleWav({1, 1, 22050, 24}, {1, 2, 3, 4, 5, 6})},
        {"zero bits", with({1, 1, 22050, 0, 2})},
        {"rate zero", with({1, 1, 0, 16})},
        {"absurd rate", with({1, 1, 100000000, 16})},
        {"wrong block size", with({1, 1, 22050, 16, 4})},
        {"partial frame", SimpleWav({1, 2, 22050, 16}, Samples16({1, 2, 3}))},
        {"odd byte count of 16-bit data", SimpleWav(f, {1, 2, 3})},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        WavData d;
        // A value no case contains: finding 0 afterwards shows that a failed parse resets the
        // output and does not merely leave it alone.
        d.channels = 9;
        std::string error;
        EXPECT_FALSE(ParseWav(c.bytes.data(), c.bytes.size(), d, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(d.samples.empty());
        EXPECT_EQ(d.channels, 0);
    }
    WavData d;
    // A null pointer is refused whatever length comes with it, and the error argument may be left
    // out.
    EXPECT_FALSE(ParseWav(nullptr, 100, d));
}

TEST(WavParse, DataAboveTheSizeLimitIsRefusedBeforeAllocating)
{
    // The header claims 64 MiB + 2 of data and the bytes are really there.
    Fmt f;
    // Two extra bytes are exactly one 16-bit mono frame, so the data is well formed and its size
    // is the one thing wrong with it.
    std::vector<uint8_t> big(kWavMaxDataBytes + 2, 0);
    const auto bytes = SimpleWav(f, big);
    WavData d;
    std::string error;
    EXPECT_FALSE(ParseWav(bytes.data(), bytes.size(), d, &error));
    EXPECT_EQ(error, "too much sample data");
}

TEST(WavMono, StereoIsAveragedIntoOneChannel)
{
    WavData d;
    d.sampleRate = 8000;
    d.channels = 2;
    d.samples = {100, 300, -32768, -32768, 32767, 32767, 1, -2};
    MixToMono(d);
    EXPECT_EQ(d.channels, 1);
    // The sum needs more than 16 bits: -32768 twice is -65536 before halving. The last pair, 1 and
    // -2, averages to -0.5 and becomes 0, so halves are cut towards zero and not rounded down to
    // -1.
    EXPECT_EQ(d.samples, (std::vector<int16_t>{200, -32768, 32767, 0}));
    MixToMono(d); // mono stays as it is
    EXPECT_EQ(d.samples.size(), 4u);
}

TEST(WavWrite, MadeFilesParseBack)
{
    WavData d;
    d.sampleRate = 16000;
    d.channels = 2;
    // These are multiples of 256, so dropping the low byte loses nothing: -512 is stored as -2 +
    // 128 = 126 and 32512 as 255.
    d.samples = {0, 256, -512, 32512};
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const auto bytes = MakeWav(d, bits);
        const WavData back = Parse(bytes);
        EXPECT_EQ(back.sampleRate, d.sampleRate);
        EXPECT_EQ(back.channels, d.channels);
        EXPECT_EQ(back.samples, d.samples); // these values survive 8 bits too
    }
}

} // namespace
