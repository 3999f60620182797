/*
 * Checks the in-memory file behind the music loader's file callbacks. A handle carries a buffer,
 * the length of its data and one position that seeking, reading and writing share, so most tests
 * move that position and then look at what the next call returns. Handle 0 is the null handle and
 * is accepted by the calls tested here.
 */
#include "Game/Music/MemFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Closes the handle on scope exit, also when a failed ASSERT leaves the test early.
struct MemFileGuard {
    MemHandle h;
    ~MemFileGuard() { memclose(h); }
};

MemHandle TenBytes()
{
    // Sixteen bytes of room for ten of data let the tests tell the end of the data from the
    // capacity. The text's terminator is not written.
    MemHandle h = memcreate(16);
    const char text[] = "0123456789";
    memwrite(text, 10, h);
    return h;
}

TEST(MemFile, SeekKeepsThePositionWithinTheData)
{
    struct Case {
        int start;
        int offset;
        signed char mode;
        int expected;
    };
    // Modes 0, 1 and 2 count from the start, the position and the end; the unknown mode 3 leaves
    // the position alone. Results are held to 0..10: from 8, 5 forward would be 13 and lands on
    // 10.
    const Case cases[] = {
        {0, 4, 0, 4},  {2, 3, 1, 5},   {0, -3, 2, 7}, {0, 50, 0, 10}, {8, 5, 1, 10},
        {0, 9, 2, 10}, {3, -10, 0, 0}, {5, -9, 1, 0}, {0, -40, 2, 0}, {6, 2, 3, 6},
    };
    for (const Case& c : cases) {
        MemFileGuard f{TenBytes()};
        memseek(f.h, c.start, 0);
        memseek(f.h, c.offset, c.mode);
        EXPECT_EQ(memtell(f.h), c.expected)
            << "from " << c.start << " offset " << c.offset << " mode " << int(c.mode);
    }
}

TEST(MemFile, ReadStopsAtTheEndAndEofFollowsThePosition)
{
    MemFileGuard f{TenBytes()};
    memseek(f.h, 0, 0);
    char buf[16] = {};
    EXPECT_EQ(memread(buf, 4, f.h), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(memfeof(f.h), 0);
    // Zero and negative counts read nothing and leave the position at 4.
    EXPECT_EQ(memread(buf, 0, f.h), 0);
    EXPECT_EQ(memread(buf, -5, f.h), 0);
    EXPECT_EQ(memtell(f.h), 4);
    // A read that would pass the end returns what is left.
    EXPECT_EQ(memread(buf, 10, f.h), 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    // Reaching the end is enough; unlike stdio's feof, no read has to fail first.
    EXPECT_EQ(memfeof(f.h), 1);
    EXPECT_EQ(memread(buf, 1, f.h), 0);
    memseek(f.h, 9, 0);
    EXPECT_EQ(memfeof(f.h), 0);
}

TEST(MemFile, WriteEndsTheDataAndStaysInsideTheBuffer)
{
    MemFileGuard f{TenBytes()};
    memseek(f.h, 3, 0);
    EXPECT_EQ(memwrite("ab", 2, f.h), 2);
    // Writing in the middle cuts what followed.
    memseek(f.h, 0, 2);
    EXPECT_EQ(memtell(f.h), 5);
    char buf[32] = {};
    memseek(f.h, 0, 0);
    EXPECT_EQ(memread(buf, 32, f.h), 5);
    EXPECT_EQ(std::string(buf, 5), "012ab");
    // The capacity is 16: a longer write stores only what fits.
    const char big[32] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The read left the position at 5, so 16 - 5 = 11 of the 20 bytes fit.
    EXPECT_EQ(memwrite(big, 20, f.h), 11);
    EXPECT_EQ(memtell(f.h), 16);
    EXPECT_EQ(memwrite(big, 1, f.h), 0);
}

TEST(MemFile, OpenReadsAWholeFileAndAMissingOneIsEmpty)
{
    // The process id keeps test processes running side by side out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("memfile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "data.bin").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite("hello world", 1, 11, out);
    std::fclose(out);

    MemFileGuard f{memopen(path.c_str())};
    ASSERT_NE(f.h, 0u);
    char buf[32] = {};
    EXPECT_EQ(memread(buf, 32, f.h), 11);
    EXPECT_EQ(std::string(buf, 11), "hello world");

    MemFileGuard missing{memopen((dir / "none.bin").string().c_str())};
    // The handle is not 0 for a missing file, so callers can only notice it by the lack of data.
    ASSERT_NE(missing.h, 0u);
    EXPECT_EQ(memread(buf, 4, missing.h), 0);
    EXPECT_EQ(memfeof(missing.h), 1);
    std::filesystem::remove_all(dir);
}

TEST(MemFile, NullHandleIsHarmless)
{
    char buf[4];
    EXPECT_EQ(memread(buf, 4, 0), 0);
    EXPECT_EQ(memwrite(buf, 4, 0), 0);
    memseek(0, 3, 0);
    EXPECT_EQ(memtell(0), 0);
    // Handle 0 reports its end, so a loop that reads until the end stops.
    EXPECT_EQ(memfeof(0), 1);
    memclose(0);
}

} // namespace
