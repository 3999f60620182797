// Offline rendering to WAV files, and the game's own module.
#include "MusicTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace musictest;

namespace {

// Each test works in a temporary directory of its own, made before it runs and deleted with all
// its contents afterwards, so nothing it writes outlives it.
class MusicRender : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart, and the test name
        // keeps the tests of one process apart. Without both, one TearDown could delete files
        // another test still reads.
        dir = std::filesystem::temp_directory_path() /
              ("musicrender-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = (dir / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the caller gets its path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Joins four bytes, lowest first, whatever the byte order of the host: 00 7D 00 00 gives 0x7D00,
// or 32000. There is no bounds check, so callers must know that at + 3 lies inside the buffer.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(MusicRender, WritesA16BitStereoWave)
{
    xmb::Module mod = OnePattern(SineSample(), 64);
    mod.patterns[0].At(0, 0) = {kC4, 1, 0, 0, 0};
    std::string song = Write("song.xm", xmb::Write(mod));
    std::string wav = (dir / "song.wav").string();
    ASSERT_TRUE(MusicRenderToWav(song.c_str(), wav.c_str(), 0.5, 32000));
    std::vector<uint8_t> b = ReadAll(wav);
    // Half a second at 32000 Hz is 16000 frames of 4 bytes behind a 44-byte header. This has to be
    // an ASSERT, because the checks below index straight into the header.
    ASSERT_EQ(b.size(), 44u + 16000u * 4);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(b[20] | b[21] << 8, 1); // PCM
    EXPECT_EQ(b[22] | b[23] << 8, 2); // stereo
    EXPECT_EQ(Le32(b, 24), 32000u);
    EXPECT_EQ(Le32(b, 28), 32000u * 4);
    EXPECT_EQ(b[34] | b[35] << 8, 16);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(Le32(b, 40), 16000u * 4);
    int16_t peak = 0;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        peak = std::max<int16_t>(peak, int16_t(b[i] | b[i + 1] << 8));
    EXPECT_GT(peak, 2000);
}

TEST_F(MusicRender, RefusesWhatItCannotRender)
{
    std::string song = Write("song.xm", xmb::Write(OnePattern(SineSample())));
    std::string junk = Write("junk.xm", {1, 2, 3});
    std::string wav = (dir / "out.wav").string();
    EXPECT_FALSE(MusicRenderToWav(junk.c_str(), wav.c_str(), 1.0, 32000));
    EXPECT_FALSE(MusicRenderToWav((dir / "missing.xm").string().c_str(), wav.c_str(), 1.0, 32000));
    EXPECT_FALSE(MusicRenderToWav(song.c_str(), wav.c_str(), 0.0, 32000));
    // NaN compares false with everything, so a plain test for a length of zero or less would let
    // it through.
    EXPECT_FALSE(MusicRenderToWav(song.c_str(), wav.c_str(), NAN, 32000));
    EXPECT_FALSE(MusicRenderToWav(song.c_str(), wav.c_str(), 1.0, 0));
    EXPECT_FALSE(
        MusicRenderToWav(song.c_str(), (dir / "no" / "such" / "dir.wav").string().c_str(), 1.0, 32000));
    // The refused calls above share this path, and none of them may leave a partial file there.
    EXPECT_FALSE(std::filesystem::exists(wav));
}

// The module the build composes for the game: it loads, and its first 40
// seconds are music at a sound level, in stereo, without clipping.
TEST_F(MusicRender, TheGamesModuleSoundsLikeMusic)
{
    std::vector<uint8_t> bytes = ReadAll(ZENDRAK_MUSIC_FILE);
    ASSERT_FALSE(bytes.empty()) << ZENDRAK_MUSIC_FILE;
    ModulePtr m = LoadBytes(bytes);
    ASSERT_TRUE(m);
    EXPECT_GE(m->channelCount, 8);
    EXPECT_GE(m->instrumentCount, 6);
    EXPECT_GE(m->songLength, 8);

    const int frames = 40 * kRate;
    MusicRenderer renderer(kRate);
    ASSERT_TRUE(renderer.Start(m.get()));
    std::vector<int16_t> pcm(size_t(frames) * 2);
    renderer.Render(pcm.data(), frames);
    double sum = 0.0, difference = 0.0;
    int peak = 0, silentSeconds = 0;
    for (int s = 0; s < 40; ++s) {
        double second = 0.0;
        for (int i = s * kRate; i < (s + 1) * kRate; ++i) {
            int l = pcm[size_t(i) * 2], r = pcm[size_t(i) * 2 + 1];
            second += double(l) * l + double(r) * r;
            difference += std::fabs(double(l - r));
            peak = std::max({peak, std::abs(l), std::abs(r)});
        }
        sum += second;
        // An RMS below 100 of 32768, about -50 dB, counts as a silent second.
        if (std::sqrt(second / (2.0 * kRate)) < 100.0)
            ++silentSeconds;
    }
    // The bounds of -30 and -12 dB correspond to an RMS of about 1036 and 8231. Pure silence gives
    // minus infinity and fails the first check.
    double rmsDb = 20.0 * std::log10(std::sqrt(sum / (2.0 * frames)) / 32768.0);
    EXPECT_GT(rmsDb, -30.0);
    EXPECT_LT(rmsDb, -12.0);
    EXPECT_LT(peak, 32767) << "no clipping";
    EXPECT_EQ(silentSeconds, 0);
    EXPECT_GT(difference / frames, 100.0) << "the two channels differ";
}

} // namespace
