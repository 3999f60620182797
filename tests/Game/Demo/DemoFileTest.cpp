/*
 * Checks the demo file format from both sides: records are built in memory or written to disk,
 * then read back, checked as a whole, or damaged on purpose. A record is a 12-byte header followed
 * by its message, and the next record starts right after it, so the offsets in these tests are
 * sums of record sizes. DemoReadRecord steps through one record at a time, while DemoCheck walks a
 * whole buffer and reports the first bad record. The later tests cover the record that names the
 * level and the names under which demo files are kept.
 */
#include "DemoTestHelpers.h"

#include <Game/Demo/DemoFile.h>
#include <ProgramHelpers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace demotest;
namespace fs = std::filesystem;

namespace {

// The caller must make sure that four bytes are there from `at` on. The top byte is widened before
// its shift because a value of 0x80 or more moved up 24 bits does not fit a signed int.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(DemoFile, RecordsRoundTripWithTheirHeadersAndMessagesInFileOrder)
{
    std::vector<unsigned char> demo;
    Add(demo, 7, Score(3, 2));
    // The time has four different bytes, so a swapped byte order would show.
    Add(demo, 0x00302010u, Destroy(513));
    Add(demo, 0x00302010u, Leave());

    // The header is little-endian time, 1, id; the message follows as it is.
    ASSERT_EQ(demo.size(), 3 * kDemoHeaderSize + 18 + 4 + 4);
    EXPECT_EQ(Le32(demo, 0), 7u);
    EXPECT_EQ(Le32(demo, 4), 1u);
    EXPECT_EQ(Le32(demo, 8), uint32_t(NETMSG_SCORE));
    EXPECT_EQ(demo[12], NETMSG_SCORE);
    // The last byte of the 18-byte message repeats its id as a trailer.
    EXPECT_EQ(demo[12 + 17], NETMSG_SCORE);
    // The second record starts at 30, after 12 header bytes and 18 of message.
    EXPECT_EQ(Le32(demo, 30), 0x00302010u);

    DemoRecord r;
    ASSERT_EQ(DemoReadRecord(demo.data(), demo.size(), 0, r), DemoReadStatus::Record);
    EXPECT_EQ(r.time, 7u);
    EXPECT_EQ(r.id, NETMSG_SCORE);
    EXPECT_EQ(r.size, 18);
    EXPECT_EQ(NetRecordFrom<NetPackScore>(r.message).client.Get(), 3);
    // r supplies the next offset and is then filled anew. The walk goes from 0 to 30, 46 and 62,
    // where 62 is the size of the buffer.
    ASSERT_EQ(DemoReadRecord(demo.data(), demo.size(), r.End(), r), DemoReadStatus::Record);
    EXPECT_EQ(r.offset, 30u);
    EXPECT_EQ(r.id, NETMSG_DESTROYOBJECT);
    EXPECT_EQ(NetRecordFrom<NetPackDestroy>(r.message).index.Get(), 513);
    ASSERT_EQ(DemoReadRecord(demo.data(), demo.size(), r.End(), r), DemoReadStatus::Record);
    EXPECT_EQ(r.id, NETMSG_LEAVE);
    // An offset exactly at the end of the buffer is the normal end, not a cut-off record.
    EXPECT_EQ(DemoReadRecord(demo.data(), demo.size(), r.End(), r), DemoReadStatus::End);

    const DemoCheckResult check = DemoCheck(demo.data(), demo.size());
    EXPECT_TRUE(check.sound) << check.reason.data();
    EXPECT_EQ(check.records, 3u);
}

TEST(DemoFile, OnlyWholeMessagesBecomeRecords)
{
    std::vector<unsigned char> demo;
    NetPackScore score = Score(1, 1);
    // With its trailer cleared, the message no longer ends in its own id and counts as incomplete.
    score.trailer = 0;
    EXPECT_FALSE(DemoAppendRecord(demo, 0, NetRecordBytes(score)));
    // First and last byte agree here, so it is the id 17 itself that gets the message refused.
    unsigned char unknown[4] = {17, 0, 0, 17};
    EXPECT_FALSE(DemoAppendRecord(demo, 0, unknown));
    EXPECT_FALSE(DemoAppendRecord(demo, 0, nullptr));
    // A refused message leaves nothing behind, not even its header.
    EXPECT_TRUE(demo.empty());
}

TEST(DemoFile, WrittenFileReadsBackByteForByte)
{
    programtest::TempDir dir;
    const fs::path path = dir.path / "d.frd";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    NetPackUpdate update = Update(4, 2.5f);
    NetPackLeave leave = Leave();
    EXPECT_TRUE(DemoWriteRecord(f, 40, NetRecordBytes(update)));
    EXPECT_TRUE(DemoWriteRecord(f, 41, NetRecordBytes(leave)));
    // stdio may still hold the records in its buffer, so the file has to be closed before it is
    // read back.
    std::fclose(f);

    std::vector<unsigned char> expected;
    Add(expected, 40, update);
    Add(expected, 41, leave);
    std::vector<unsigned char> read;
    ASSERT_TRUE(DemoReadFile(Str(path.c_str()), read));
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(DemoReadFile(Str((dir.path / "missing.frd").c_str()), read));
    // The vector still held the bytes of the first read; a failed read must empty it so that old
    // records are not taken for the missing file's.
    EXPECT_TRUE(read.empty());
}

// A sound demo of four records, damaged in one place each; the check names
// the first bad record's offset.
TEST(DemoFile, CheckFindsTheFirstBadRecord)
{
    std::vector<unsigned char> good;
    Add(good, 10, Score(1, 1));     // offset 0, 30 bytes
    Add(good, 20, ShortCreate(5));  // offset 30, 42 bytes
    Add(good, 20, Update(5, 1.0f)); // offset 72, 48 bytes
    Add(good, 30, Destroy(5));      // offset 120, 16 bytes
    ASSERT_EQ(good.size(), 136u);
    ASSERT_TRUE(DemoCheck(good.data(), good.size()).sound);
    // With 5 level objects the list holds 0 to 4, so the create at 5 appends and the update and
    // destroy of 5 find their object.
    ASSERT_TRUE(DemoCheck(good.data(), good.size(), 5).sound);

    struct Case {
        const char* what;
        size_t at; // byte to change (or cut before, for cut)
        int value; // new byte; -1: cut the file at `at`
        size_t badOffset;
        // Number of objects in the level before the first record; -1 where the damage has nothing
        // to do with object indices.
        int levelObjects;
    };
    // Positions are written as record start plus 12 for the header plus the byte within the
    // message. For "wrong trailer", 30 + 12 + 29 is the last byte of the create's 30-byte message.
    // "time goes back" turns the last record's 30 into 0, below the 20 before it, and 0x10 in the
    // top time byte adds 268435456 ticks.
    const Case cases[] = {
        {"cut in a header", 5, -1, 0, -1},
        {"cut in a message", 72 + 12 + 20, -1, 72, -1},
        {"cut right after a header", 120 + 12, -1, 120, -1},
        {"wrong trailer", 30 + 12 + 29, 12, 30, -1},
        {"unknown id 17", 72 + 8, 17, 72, -1},
        {"id 0", 0 + 8, 0, 0, -1},
        {"marker not 1", 120 + 4, 2, 120, -1},
        {"message id differs from header", 72 + 12, NETMSG_MODIFYOBJECT, 72, -1},
        {"destroy beyond the list", 120 + 12 + 1, 9, 120, 5}, // the list holds 0 to 5
        {"time goes back", 120, 0, 120, -1},
        {"time jumps days ahead", 120 + 3, 0x10, 120, -1},
        {"winner outside -1 to 3", 12 + 15, 7, 0, -1},
        {"create beyond the list", 30 + 12 + 1, 6, 30, 5}, // create at 6 with 5 objects
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damage does not add up.
        std::vector<unsigned char> bad = good;
        if (c.value < 0)
            bad.resize(c.at);
        else
            bad[c.at] = static_cast<unsigned char>(c.value);
        const DemoCheckResult check = DemoCheck(bad.data(), bad.size(), c.levelObjects);
        EXPECT_FALSE(check.sound);
        // The offset reported is where the bad record starts, not where the changed byte lies.
        EXPECT_EQ(check.badOffset, c.badOffset) << check.reason.data();
        EXPECT_FALSE(check.reason.IsEmpty());
    }
}

TEST(DemoFile, IndexCheckFollowsTheObjectListAsCreatesAppend)
{
    // With 3 objects the list ends at 2: the create at 3 appends, the update may then name 3, and
    // the next create takes 4.
    std::vector<unsigned char> demo;
    Add(demo, 0, ShortCreate(3)); // appends: the level has 3 objects
    Add(demo, 0, Update(3, 0.0f));
    Add(demo, 0, ShortCreate(4));
    EXPECT_TRUE(DemoCheck(demo.data(), demo.size(), 3).sound);
    // With 2 objects the first create would leave a gap at index 2, so the demo fails at offset 0.
    const DemoCheckResult tooFew = DemoCheck(demo.data(), demo.size(), 2);
    EXPECT_FALSE(tooFew.sound);
    EXPECT_EQ(tooFew.badOffset, 0u);

    std::vector<unsigned char> nan;
    // A position that is not a number is refused even when no object count is given.
    Add(nan, 0, Update(0, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(DemoCheck(nan.data(), nan.size()).sound);
}

// The first record names the level by its plain name; a demo without it, or
// with a name that is a path or a mode out of range, names none.
TEST(DemoFile, TheFirstRecordNamesTheLevelAndItsMode)
{
    std::vector<unsigned char> demo;
    // Only the plain name is stored: the folders and the .lua ending are dropped.
    ASSERT_TRUE(DemoAppendLevelRecord(demo, Str("/data/Levels/Arena.lua"), 2));
    Add(demo, 5, Score(1, 1));
    // The level record does not count as an object, so the demo is sound with an empty list.
    EXPECT_TRUE(DemoCheck(demo.data(), demo.size(), 0).sound);
    Str level;
    int mode = 0;
    ASSERT_TRUE(DemoReadLevel(demo.data(), demo.size(), level, mode));
    EXPECT_STREQ(level.data(), "Arena");
    EXPECT_EQ(mode, 2);

    struct Case {
        const char* what;
        const char* path;
        int mode;
    };
    const Case cases[] = {
        {"a path in the name", "Levels/../../x", 2},
        {"no name", "", 2},
        {"mode 0", "Arena", 0},
        {"mode 6", "Arena", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is filled in by hand because the reader must refuse such values itself,
        // whatever wrote the file.
        NetPackGameName named;
        NetCopyName(named.name, NetPackGameName::kNameField, c.path);
        named.gameType = static_cast<uint16_t>(c.mode);
        std::vector<unsigned char> bad;
        Add(bad, 0, named);
        EXPECT_FALSE(DemoReadLevel(bad.data(), bad.size(), level, mode));
    }
    // An older demo starts with what the server sent.
    const std::vector<unsigned char> older = ScoresAt({0, 10});
    // Such a demo is still valid; the caller just learns no level from it.
    EXPECT_FALSE(DemoReadLevel(older.data(), older.size(), level, mode));
}

TEST(DemoFile, SamplePathAndDatedName)
{
    EXPECT_STREQ(DemoSamplePath(3).data(), "Samples/Sample-3.frd");
    std::tm when{};
    // tm counts months from 0 and years from 1900, so 11 is December and appears as 12 in the
    // name.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 18;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    EXPECT_STREQ(DemoDatedPath(Str("Samples/Sample-3.frd"), when).data(),
                 "Samples/Sample-3-20261218-090507.frd");
    // The dot belongs to the folder, so it is not taken for the start of an extension and the date
    // goes at the very end.
    EXPECT_STREQ(DemoDatedPath(Str("a.b/demo"), when).data(), "a.b/demo-20261218-090507");
}

TEST(DemoFile, PreviousDemoIsKeptUnderADatedNameNeverOverwritten)
{
    programtest::TempDir dir;
    const fs::path path = dir.path / "Sample-2.frd";
    std::tm when{};
    // 126 is the year 2026, and the month left at 0 is January.
    when.tm_year = 126;
    when.tm_mday = 1;
    Str kept;
    EXPECT_TRUE(DemoKeepPrevious(Str(path.c_str()), when, &kept)) << "nothing to keep is fine";
    EXPECT_TRUE(kept.IsEmpty());

    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is renamed.
    std::ofstream(path) << "first";
    ASSERT_TRUE(DemoKeepPrevious(Str(path.c_str()), when, &kept));
    EXPECT_EQ(fs::path(kept.data()), dir.path / "Sample-2-20260101-000000.frd");
    // The file is moved, not copied, which leaves the path free for a new recording.
    EXPECT_FALSE(fs::exists(path));

    // A second demo in the same second gets its own name.
    std::ofstream(path) << "second";
    // The dated name is taken by the first demo, so "-2" is added to it.
    ASSERT_TRUE(DemoKeepPrevious(Str(path.c_str()), when, &kept));
    EXPECT_EQ(fs::path(kept.data()), dir.path / "Sample-2-20260101-000000-2.frd");
    std::ifstream first(dir.path / "Sample-2-20260101-000000.frd");
    std::string text;
    first >> text;
    EXPECT_EQ(text, "first");
}

} // namespace
