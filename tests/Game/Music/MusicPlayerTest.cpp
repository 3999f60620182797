// The device player under SDL's dummy audio driver: the fill thread is
// started and stopped through the public calls.
#include "MusicTestHelpers.h"

#include "Game/Music/MemFile.h"

#include <Utils/DataPath.h>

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
    MusicPosition at;
    EXPECT_TRUE(MusicGetPosition(&m, at));
    return (long(at.order) * 256 + at.row) * 64 + at.tick;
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

TEST_F(MusicPlayer, PositionReadInATightLoopWhilePlayingOnlyGrows)
{
    // Run under ThreadSanitizer this shows any field the two threads share
    // without an order between them.
    ASSERT_TRUE(MusicInit(32000));
    ModulePtr m = Load(LongSong());
    ASSERT_TRUE(MusicPlayModule(m.get()));
    // Rows only: the tick is the next one to play, and goes to 0 at the end
    // of a row before the row moves on.
    auto rowOf = [](const MusicPosition& at) { return long(at.order) * 256 + at.row; };
    MusicPosition first;
    ASSERT_TRUE(MusicGetPosition(m.get(), first));
    const long start = rowOf(first);
    long last = start;
    bool backwards = false;
    // At least 100000 reads, and on until the song has moved (5 s at most).
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (int reads = 0; (reads < 100000 || last == start) && Clock::now() < deadline; ++reads) {
        MusicPosition at;
        ASSERT_TRUE(MusicGetPosition(m.get(), at));
        ASSERT_GE(at.speed, 1);
        long now = rowOf(at);
        backwards = backwards || now < last;
        last = now;
    }
    EXPECT_FALSE(backwards);
    EXPECT_GT(last, start) << "the fill thread mixed on while the position was read";
    EXPECT_TRUE(MusicStopModule(m.get()));
    // Stopped, the module's own fields and the position agree.
    MusicPosition stopped;
    ASSERT_TRUE(MusicGetPosition(m.get(), stopped));
    EXPECT_EQ(stopped.row, m->row);
    EXPECT_EQ(stopped.order, m->order);
    EXPECT_FALSE(MusicGetPosition(nullptr, stopped));
}

TEST_F(MusicPlayer, StopWakesTheSleepingFillThreadAtOnce)
{
    ASSERT_TRUE(MusicInit(32000));
    ModulePtr m = Load(LongSong());
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(MusicPlayModule(m.get()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto start = Clock::now();
        EXPECT_TRUE(MusicStopModule(m.get()));
        fastest = std::min(fastest, Clock::now() - start);
    }
    // A stop that waited for a poll would take 50 ms or more; the fastest of
    // five leaves room for a loaded machine.
    EXPECT_LT(fastest, std::chrono::milliseconds(45));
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

TEST_F(MusicPlayer, TheModuleIsFoundUnderADataDirectory)
{
    auto data = std::filesystem::temp_directory_path() / ("musicdata-" + std::to_string(getpid()));
    std::filesystem::create_directories(data / "Music");
    std::vector<uint8_t> bytes = xmb::Write(LongSong());
    std::FILE* out = std::fopen((data / "Music" / "Zendrak.xm").string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    ASSERT_FALSE(std::filesystem::exists("Music/Zendrak.xm"))
        << "the test needs a working directory without it";

    ClearDataDirs();
    MusicModule* missing = MusicLoadModule("Music/Zendrak.xm");
    EXPECT_EQ(missing, nullptr) << "not on the search path yet";
    EXPECT_STREQ(MusicLastError(), "the file is empty or could not be read");

    AddDataDir(Str(data.string().c_str()));
    ModulePtr m(MusicLoadModule("music/zendrak.xm"));
    ASSERT_NE(m, nullptr) << MusicLastError();
    EXPECT_EQ(m->channelCount, 2);
    EXPECT_FALSE(DataFileExists(Str("Music/Other.xm")));
    // Names that climb out are read as given, never searched.
    EXPECT_EQ(MusicLoadModule("../Music/Zendrak.xm"), nullptr);
    ClearDataDirs();
    std::filesystem::remove_all(data);
}

} // namespace
