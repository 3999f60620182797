// The device player under SDL's dummy audio driver: the fill thread is
// started and stopped through the public calls.
#include "MusicTestHelpers.h"

#include "Game/Music/MemFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using namespace musictest;

namespace {

using Clock = std::chrono::steady_clock;

int ThreadCount()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Where the song stands, as one number that grows while it plays.
long SongPosition(const MusicModule& m)
{
    return (long(m.order) * 256 + m.row) * 64 + m.tick;
}

xmb::Module LongSong()
{
    xmb::Module mod = OnePattern(SineSample(), 64, 2);
    for (int r = 0; r < 64; r += 4)
        mod.patterns[0].At(r, 0) = {uint8_t(kC4 + r % 12), 1, 0, 0, 0};
    mod.orders = {0, 0, 0, 0};
    return mod;
}

class MusicPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No real sound device in tests: SDL's dummy driver, unless the
        // environment already names one.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        MusicSetFileCallbacks(memopen, memclose, memread, memseek, memtell);
    }
    void TearDown() override { MusicClose(); }
};

TEST_F(MusicPlayer, InitNeedsAllCallbacksAndAWorkingDevice)
{
    MusicSetFileCallbacks(memopen, memclose, memread, nullptr, memtell);
    EXPECT_FALSE(MusicInit(32000));

    MusicSetFileCallbacks(memopen, memclose, memread, memseek, memtell);
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    std::string saved = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto start = Clock::now();
    EXPECT_FALSE(MusicInit(32000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    if (previous)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");

    EXPECT_FALSE(MusicInit(0));
    ASSERT_TRUE(MusicInit(32000));
    EXPECT_TRUE(MusicInit(44100)) << "a second init reopens the device";
}

TEST_F(MusicPlayer, NullModulesAndStopsWithoutAThreadReturnAtOnce)
{
    EXPECT_FALSE(MusicPlayModule(nullptr));
    EXPECT_FALSE(MusicStopModule(nullptr));
    EXPECT_FALSE(MusicFreeModule(nullptr));
    ModulePtr m = Load(LongSong());
    ASSERT_TRUE(m);
    EXPECT_FALSE(MusicPlayModule(m.get())) << "no device before MusicInit";
    ASSERT_TRUE(MusicInit(32000));
    auto start = Clock::now();
    EXPECT_TRUE(MusicStopModule(m.get()));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(MusicPlayer, FillThreadKeepsTheSongGoing)
{
    ASSERT_TRUE(MusicInit(32000));
    ModulePtr m = Load(LongSong());
    ASSERT_TRUE(MusicPlayModule(m.get()));
    // The whole ring (2 s) is mixed before the device starts.
    long prefilled = SongPosition(*m);
    EXPECT_GT(prefilled, SongPosition(MusicModule{}));
    long now = prefilled;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (now == prefilled && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = SongPosition(*m);
    }
    EXPECT_GT(now, prefilled) << "the fill thread mixes blocks as the device plays";
    EXPECT_TRUE(MusicStopModule(m.get()));
}

TEST_F(MusicPlayer, StartAndStopRepeatedlyLeavesNoThreadBehind)
{
    ASSERT_TRUE(MusicInit(32000));
    ModulePtr a = Load(LongSong());
    ModulePtr b = Load(LongSong());
    int before = ThreadCount();
    auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        MusicModule* m = (i % 2 ? a : b).get();
        ASSERT_TRUE(MusicPlayModule(m));
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Playing another module stops this one; the rest stop explicitly.
        if (i % 2) {
            EXPECT_TRUE(MusicStopModule(m));
        }
    }
    EXPECT_TRUE(MusicStopModule(b.get()));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    // SDL's own audio thread may come and go with the device; ours must not stay.
    EXPECT_LE(ThreadCount(), before + 1);
    MusicClose();
    EXPECT_LE(ThreadCount(), before);
}

TEST_F(MusicPlayer, TheGamesSequencePlaysAModuleFile)
{
    auto dir = std::filesystem::temp_directory_path() / ("musicplay-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "Zendrak.xm").string();
    std::vector<uint8_t> bytes = xmb::Write(LongSong());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    ASSERT_TRUE(MusicInit(32000));
    MusicModule* m = MusicLoadModule(path.c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(MusicPlayModule(m));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(MusicFreeModule(m));
    MusicClose();
    // A missing file: no module, and the match runs without music.
    EXPECT_FALSE(MusicPlayModule(MusicLoadModule((dir / "none.xm").string().c_str())));
    std::filesystem::remove_all(dir);
}

} // namespace
