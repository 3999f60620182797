/*
 * Exercises FileLib, a table of file names with optional loaded objects, in memory, on disk and
 * through its chunk format. Small builders assemble library records byte by byte, so a test can
 * compare them with real output or feed in counts and ids that contradict each other. The on-disk
 * fixture writes Record files and registers their directory in the global data search path, which
 * must be cleared after each use. Record::live, a count of existing Records, shows whether objects
 * are freed when files are unloaded, released or rejected.
 */
#include "StreamFixtures.h"

#include <Utils/DataPath.h>
#include <Utils/FileLib.h>
#include <Utils/Log.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using namespace fixtures;

namespace {

using ByteVec = std::vector<unsigned char>;

// Opens up the protected parts a derived library would use.
class TestLib : public FileLib {
public:
    using FileLib::AddDir;
    using FileLib::FileLib;
    using FileLib::GetDirId;
    using FileLib::LoadFile;
    const std::vector<Str>& Dirs() const { return dirs; }
    // Runs parallel to the file ids: each entry is an index into dirs, or kNoDir for a file
    // without a directory.
    const std::vector<unsigned char>& FileDirs() const { return fileDirs; }
};

// Puts the class id in front of the chunks and a zero byte after them, where the next chunk id
// would stand. The callback runs before this returns, so it may capture locals by reference.
ByteVec LibraryRecord(const std::function<void(ByteVec&)>& chunks)
{
    ByteVec out;
    PutU32(out, MakeClassID("FLB", 0));
    chunks(out);
    PutU8(out, 0);
    return out;
}

// The header size is taken from the payload, so it stays truthful even when the counts inside the
// payload do not.
void PutChunk(ByteVec& out, unsigned char id, const ByteVec& payload)
{
    PutChunkHeader(out, id, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// The counts are passed apart from the directory list so that a test can make them disagree.
ByteVec Chunk1(unsigned dirCount, unsigned fileCount, const std::string& base,
               const std::vector<std::string>& dirs)
{
    ByteVec p;
    PutU16(p, dirCount);
    PutU16(p, fileCount);
    PutStr(p, base);
    for (const std::string& d : dirs)
        PutStr(p, d);
    return p;
}

// The directory ids of all files come first, one byte each, then all the names in the same order.
ByteVec Chunk2(const std::vector<unsigned>& dirIds, const std::vector<std::string>& names)
{
    ByteVec p;
    for (unsigned id : dirIds)
        PutU8(p, id);
    for (const std::string& n : names)
        PutStr(p, n);
    return p;
}

// The bytes are taken by value because MemStream works on a mutable buffer, which must outlive the
// read. Read gets the stream positioned at the class id.
bool ReadLibrary(FileLib& lib, ByteVec bytes)
{
    MemStream stream(static_cast<int>(bytes.size()), bytes.data());
    stream.Open();
    return lib.Read(&stream);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FileLib, NewLibraryIsEmptyWithRootBaseDir)
{
    TestLib lib("lib.flb");
    EXPECT_EQ(lib.NumFiles(), 0);
    EXPECT_STREQ(lib.GetBaseDir().data(), "/");
    EXPECT_FALSE(lib.GetSaveObjects());
    EXPECT_TRUE(lib.IsA(MakeClassID("FLB", 0)));
    // The root base directory stands for the data root, not "/".
    int id = lib.AddFile("a.tex");
    EXPECT_STREQ(lib.GetFullFileName(id).data(), "a.tex");
}

TEST(FileLib, AddFileKeepsOneEntryPerNameAndOneDirectoryPerPath)
{
    TestLib lib;
    lib.SetBaseDir("Textures");
    EXPECT_STREQ(lib.GetBaseDir().data(), "Textures/");
    // The path is split into directory "sub/" and name "a.tex"; the full name joins base,
    // directory and name again.
    int first = lib.AddFile("sub/a.tex");
    EXPECT_EQ(lib.AddFile("sub/a.tex"), first);
    EXPECT_EQ(lib.NumFiles(), 1);
    ASSERT_EQ(lib.NumDirs(), 1);
    EXPECT_STREQ(lib.Dirs()[0].data(), "sub/");
    EXPECT_STREQ(lib.GetFullFileName(first).data(), "Textures/sub/a.tex");
    EXPECT_EQ(lib.GetFileId("sub/a.tex"), first);
    EXPECT_EQ(lib.GetFileId("sub/b.tex"), -1);
    // The name a.tex is known, but only under sub/, so the directory has to match too.
    EXPECT_EQ(lib.GetFileId("other/a.tex"), -1);
    EXPECT_EQ(lib.GetFileId(""), -1);
    EXPECT_EQ(lib.AddFile(""), -1);
    EXPECT_EQ(lib.AddFile("sub/"), -1);

    int plain = lib.AddFile("b.tex");
    EXPECT_EQ(lib.FileDirs()[plain], FileLib::kNoDir);
    EXPECT_STREQ(lib.GetFullFileName(plain).data(), "Textures/b.tex");

    // Names with a drive or a leading slash do not get the base directory put in front.
    int drive = lib.AddFile("D:/data/c.tex");
    EXPECT_STREQ(lib.GetFullFileName(drive).data(), "D:/data/c.tex");
    int absolute = lib.AddFile("/opt/data/d.tex");
    EXPECT_STREQ(lib.GetFullFileName(absolute).data(), "/opt/data/d.tex");

    // Made relative to the base directory first; the relative name then
    // finds the same entry.
    int rel = lib.AddFile("Textures/sub/e.tex", true);
    EXPECT_STREQ(lib.GetFullFileName(rel).data(), "Textures/sub/e.tex");
    EXPECT_EQ(lib.AddFile("Textures/sub/e.tex", true), rel);
    EXPECT_EQ(lib.GetDirId("sub"), 0);
    EXPECT_EQ(lib.GetDirId(""), FileLib::kNoDir);
    // This compares pointers, not text: an unknown id must give the same data pointer as an empty
    // Str.
    EXPECT_EQ(lib.GetFullFileName(99).data(), Str().data());
}

TEST(FileLib, RefusesA256thDirectory)
{
    TestLib lib;
    // Directory ids are stored in one byte and 255 marks a file without a directory, which leaves
    // 0 to 254 for real ones.
    for (int i = 0; i < FileLib::kMaxDirs; ++i) {
        Str name;
        name.printf("d%d/x", i);
        ASSERT_GE(lib.AddFile(name), 0) << i;
    }
    EXPECT_EQ(lib.AddFile("one-more/x"), -1);
    EXPECT_EQ(lib.AddDir("again"), -1);
    EXPECT_EQ(lib.NumDirs(), FileLib::kMaxDirs);
    EXPECT_GE(lib.AddFile("d3/y"), 0); // existing directories still take files
}

// Five files hold the values 100 to 104, but only f0 to f2 enter the library, so ids 0 to 2 match
// the file numbers and tests can add f3 and f4 later.
class FileLibOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            dir.WriteFile("Lib/f" + std::to_string(i) + ".rec", WriteToBytes(Record(100 + i)));
        AddDataDir(dir.Path().c_str());
        lib.SetBaseDir("Lib");
        for (int i = 0; i < 3; ++i)
            lib.AddFile(("f" + std::to_string(i) + ".rec").c_str());
    }
    // The search path is global; left alone, it would lead later tests into this test's directory.
    void TearDown() override { ClearDataDirs(); }

    // The file must be loaded first, since GetObject returns null otherwise and the result is used
    // unchecked.
    int Value(int id) const { return static_cast<Record*>(lib.GetObject(id))->value; }

    TempDir dir;
    TestLib lib;
};

TEST_F(FileLibOnDisk, LoadsOnDemandAndUnloads)
{
    const int liveBefore = Record::live;
    EXPECT_EQ(lib.GetObject(1), nullptr);
    ASSERT_TRUE(lib.LoadFile(1));
    EXPECT_EQ(Value(1), 101);
    ASSERT_TRUE(lib.LoadFile(1)); // replaces, never leaks
    EXPECT_EQ(Record::live, liveBefore + 1);
    lib.UnloadFile(1);
    EXPECT_EQ(lib.GetObject(1), nullptr);
    EXPECT_EQ(Record::live, liveBefore);

    int missing = lib.AddFile("nope.rec");
    // A listed file that is absent from disk fails just like an id outside the table.
    EXPECT_FALSE(lib.LoadFile(missing));
    EXPECT_FALSE(lib.LoadFile(-1));
    EXPECT_FALSE(lib.LoadFile(99));
    lib.UnloadFile(99);
}

TEST_F(FileLibOnDisk, ReleaseToAMarkDropsLaterFilesAndTheirObjects)
{
    // The first mark gets number 0 and stands for the three files present now.
    EXPECT_EQ(lib.Mark(), 0);
    lib.AddFile("f3.rec");
    lib.AddFile("f4.rec");
    for (int id : {0, 3, 4})
        ASSERT_TRUE(lib.LoadFile(id));
    const int liveBefore = Record::live;

    // Release takes the number of marks to keep, so with one mark present 2 is too many.
    EXPECT_FALSE(lib.Release(2));
    EXPECT_FALSE(lib.Release(-1));
    EXPECT_TRUE(lib.Release(1)); // one mark present: nothing changes
    EXPECT_EQ(lib.NumFiles(), 5);
    EXPECT_EQ(lib.NumMarks(), 1);

    // Keeping no marks goes back to three files: ids 3 and 4 go with their two Records, while the
    // object of file 0, added before the mark, stays.
    EXPECT_TRUE(lib.Release(0));
    EXPECT_EQ(lib.NumFiles(), 3);
    EXPECT_EQ(lib.NumMarks(), 0);
    EXPECT_EQ(Record::live, liveBefore - 2);
    EXPECT_EQ(Value(0), 100);
    EXPECT_EQ(lib.GetFileId("f3.rec"), -1);
    // Ids are handed out again from the mark on.
    EXPECT_EQ(lib.AddFile("f4.rec"), 3);
}

TEST_F(FileLibOnDisk, ReleaseAfterEmptyingNeverMakesUpEntries)
{
    lib.Mark();
    lib.FreeAll();
    // The mark was taken at three files and none are left, so going back must not grow the table
    // to three blank entries.
    EXPECT_TRUE(lib.Release(0));
    EXPECT_EQ(lib.NumFiles(), 0);
    EXPECT_EQ(lib.AddFile("f0.rec"), 0);
}

TEST_F(FileLibOnDisk, RoundTripWithAndWithoutObjects)
{
    ASSERT_TRUE(lib.LoadFile(2));
    // Only file 2 is loaded, so file 0 has no object in the copy even when objects are saved.
    for (bool save : {false, true}) {
        lib.SetSaveObjects(save);
        TestLib copy;
        ASSERT_TRUE(ReadLibrary(copy, WriteToBytes(lib)));
        ASSERT_EQ(copy.NumFiles(), 3);
        EXPECT_STREQ(copy.GetFullFileName(1).data(), lib.GetFullFileName(1).data());
        EXPECT_EQ(copy.GetObject(0), nullptr);
        if (save) {
            ASSERT_NE(copy.GetObject(2), nullptr);
            EXPECT_EQ(static_cast<Record*>(copy.GetObject(2))->value, 102);
        } else {
            EXPECT_EQ(copy.GetObject(2), nullptr);
        }
    }
}

TEST_F(FileLibOnDisk, SaveAndLoadThroughItsOwnFileKeepsMarks)
{
    const std::string path = dir / "lib.flb";
    lib.SetFileName(path.c_str());
    ASSERT_TRUE(lib.Save());
    TestLib loaded(path.c_str());
    loaded.AddFile("stale.rec");
    loaded.Mark();
    // Loading replaces the file table, so stale.rec is gone and the count is 3, not 4, but the
    // mark set beforehand survives.
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.NumFiles(), 3);
    EXPECT_EQ(loaded.NumMarks(), 1);
    ASSERT_TRUE(loaded.LoadFile(0));
    EXPECT_EQ(static_cast<Record*>(loaded.GetObject(0))->value, 100);

    TestLib missing((dir / "none.flb").c_str());
    EXPECT_FALSE(missing.Load());
}

TEST_F(FileLibOnDisk, FindsFilesThroughTheDataSearchPath)
{
    TestLib relative;
    relative.SetBaseDir("lib"); // differs in case from "Lib" on disk
    int id = relative.AddFile("F2.REC");
    Str found;
    ClearDataDirs();
    EXPECT_FALSE(relative.GetExistingFileName(id, found));
    // Even on failure the output holds the name that was looked for, in the caller's spelling.
    EXPECT_STREQ(found.data(), "lib/F2.REC");
    AddDataDir(dir.Path().c_str());
    EXPECT_TRUE(relative.GetExistingFileName(id, found));
    EXPECT_EQ(std::string(found.data()), dir / "Lib/f2.rec");
    EXPECT_TRUE(relative.LoadFile(id));
}

TEST(FileLib, ExactBytesOfTheLibraryChunks)
{
    TestLib lib;
    lib.SetBaseDir("T");
    lib.AddFile("s/a");
    lib.AddFile("b");
    ByteVec expected = LibraryRecord([](ByteVec& out) {
        // One directory and two files are counted; "a" then refers to directory 0 and "b" has 255
        // for none. With no objects to save there is no third chunk.
        PutChunk(out, 1, Chunk1(1, 2, "T/", {"s/"}));
        PutChunk(out, 2, Chunk2({0, 255}, {"a", "b"}));
    });
    EXPECT_EQ(WriteToBytes(lib), expected);
}

// The name becomes part of the test name, so it must be unique and limited to letters, digits and
// underscores.
struct HostileLibrary {
    const char* name;
    ByteVec record;
};

std::vector<HostileLibrary> HostileLibraries()
{
    const ByteVec record = WriteToBytes(Record(1));
    // An object chunk is a four-byte file id followed by the complete record of the object.
    auto chunk3 = [&](uint32_t id) {
        ByteVec p;
        PutU32(p, id);
        p.insert(p.end(), record.begin(), record.end());
        return p;
    };
    return {
        {"DirCountAbove255", LibraryRecord([](ByteVec& o) { PutChunk(o, 1, Chunk1(256, 0, "B/", {})); })},
        {"DirCountAboveBytes",
         LibraryRecord([](ByteVec& o) { PutChunk(o, 1, Chunk1(200, 0, "B/", {"x/"})); })},
        {"FileCountWithoutTable", LibraryRecord([](ByteVec& o) { PutChunk(o, 1, Chunk1(0, 3, "B/", {})); })},
        {"FileCountAboveBytes", LibraryRecord([](ByteVec& o) {
             // The count promises 60000 files while the table holds one, so it must be checked
             // against the bytes present.
             PutChunk(o, 1, Chunk1(0, 60000, "B/", {}));
             PutChunk(o, 2, Chunk2({255}, {"a"}));
         })},
        {"DirIdBeyondCount", LibraryRecord([](ByteVec& o) {
             // With one directory the only valid index is 0, which makes 1 the first value out of
             // range.
             PutChunk(o, 1, Chunk1(1, 1, "B/", {"d/"}));
             PutChunk(o, 2, Chunk2({1}, {"a"}));
         })},
        {"NameLengthPastChunk", LibraryRecord([](ByteVec& o) {
             ByteVec p = Chunk1(0, 0, "B/", {});
             // The two 16-bit counts fill bytes 0 to 3, so the length of the base directory starts
             // at index 4.
             p[4] = 0xF0; // base directory length 240 in a 9-byte chunk
             PutChunk(o, 1, p);
             // These bytes would satisfy the false length, so the chunk's end, not the stream's,
             // has to stop the read.
             o.insert(o.end(), 300, 'x');
         })},
        {"ObjectIdBeyondCount", LibraryRecord([&](ByteVec& o) {
             PutChunk(o, 1, Chunk1(0, 1, "B/", {}));
             PutChunk(o, 2, Chunk2({255}, {"a"}));
             PutChunk(o, 3, chunk3(1));
         })},
        {"DuplicateObject", LibraryRecord([&](ByteVec& o) {
             PutChunk(o, 1, Chunk1(0, 1, "B/", {}));
             PutChunk(o, 2, Chunk2({255}, {"a"}));
             // The first object is valid and gets created; the repeat then fails the read, which
             // must also free that first object.
             PutChunk(o, 3, chunk3(0));
             PutChunk(o, 3, chunk3(0));
         })},
        {"SecondFileTable", LibraryRecord([](ByteVec& o) {
             PutChunk(o, 1, Chunk1(0, 1, "B/", {}));
             PutChunk(o, 2, Chunk2({255}, {"a"}));
             PutChunk(o, 2, Chunk2({255}, {"b"}));
         })},
    };
}

class HostileLibraryChunks : public ::testing::TestWithParam<HostileLibrary> {};

TEST_P(HostileLibraryChunks, FailAndLeaveTheLibraryEmpty)
{
    const int liveBefore = Record::live;
    TestLib lib;
    EXPECT_FALSE(ReadLibrary(lib, GetParam().record));
    EXPECT_EQ(lib.NumFiles(), 0);
    EXPECT_EQ(lib.NumDirs(), 0);
    // The library is still alive here, so the failed read itself must have freed the objects, not
    // the destructor.
    EXPECT_EQ(Record::live, liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileLibraryChunks, ::testing::ValuesIn(HostileLibraries()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileLib, NamesThatEscapeTheDataAreRefusedAndNeverLoaded)
{
    TempDir dir;
    const std::string logPath = dir / "lib.log";
    SetLogFile(logPath.c_str());
    // The files exist, so only the refusal keeps them from loading.
    const std::string target = dir.WriteFile("secret.rec", WriteToBytes(Record(1)));
    dir.WriteFile("data/ok.rec", WriteToBytes(Record(2)));
    // From this directory, "../secret.rec" would reach the target file one level up.
    AddDataDir((dir / "data").c_str());

    TestLib lib;
    // Reading succeeds with such names in the table; they are turned down when a file is looked up
    // or loaded.
    ASSERT_TRUE(ReadLibrary(lib, LibraryRecord([&](ByteVec& o) {
                                PutChunk(o, 1, Chunk1(1, 3, "/", {"../"}));
                                // File 0 is an absolute path, file 1 an ordinary name, and file 2
                                // joins directory 0 to give "../secret.rec".
                                PutChunk(o, 2, Chunk2({255, 255, 0}, {target, "ok.rec", "secret.rec"}));
                            })));
    ASSERT_EQ(lib.NumFiles(), 3);
    Str found;
    EXPECT_FALSE(lib.GetExistingFileName(0, found));
    EXPECT_FALSE(lib.LoadFile(0));
    EXPECT_FALSE(lib.LoadFile(2));
    EXPECT_EQ(lib.GetObject(0), nullptr);
    // A refused neighbour does not keep an ordinary name from loading.
    EXPECT_TRUE(lib.LoadFile(1));
    ClearDataDirs();
    SetLogFile(nullptr);

    const std::string log = ReadText(logPath);
    EXPECT_NE(log.find("FileLib::ReadChunk(): Refused file name '" + target + "'\n"), std::string::npos);
    EXPECT_NE(log.find("Refused file name '../secret.rec'"), std::string::npos);
}
