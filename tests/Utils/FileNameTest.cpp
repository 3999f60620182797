/*
 * Checks the file name helpers on two fronts: pure string splitting, run from tables of inputs and
 * expected results, and calls that touch the disk, run inside a temporary directory made for the
 * test. Searches start with FindFirst and go on with FindNext until it fails or FindEnd closes
 * them. A running search occupies one of a fixed number of entries shared by the process, so a
 * test that leaves one open takes it away from the tests after it. FindAll runs a search to its
 * end and checks that the entry was given back.
 */
#include <Utils/FileName.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh directory for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string that ends with them.
        std::string templ = (fs::temp_directory_path() / "zendrak-filename-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        // Without write and search permission on the directory remove_all could not empty it. Both
        // calls report through an error code, so the destructor does not throw while a failed test
        // unwinds.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

void WriteFile(const std::string& name, size_t bytes)
{
    // The stream closes when the function returns, so the size on disk is final before a search
    // looks at it.
    std::ofstream out(name, std::ios::binary);
    out << std::string(bytes, 'z');
}

// Every match of a pattern, by name.
std::map<std::string, FileInfo> FindAll(const std::string& pattern)
{
    // Keyed by name, so a match delivered twice counts once and size() gives the number of
    // distinct names.
    std::map<std::string, FileInfo> found;
    FileInfo info;
    if (!FindFirst(pattern.c_str(), info))
        return found;
    int guard = 0;
    // FindFirst has already filled info with the first match, so it is stored before FindNext is
    // asked. The guard ends a search that never finishes after 100 rounds.
    do {
        found[info.name.data()] = info;
        EXPECT_LT(++guard, 100);
    } while (guard < 100 && FindNext(info));
    EXPECT_EQ(info.handleIndex, -1) << "the finished search freed its entry";
    return found;
}

} // namespace

TEST(FileName, SplitFilenameParts)
{
    struct Case {
        const char* full;
        const char* path;
        const char* name;
        const char* ext;
    };
    // The extension starts at the last dot of the whole string, even one inside a folder name: in
    // "a.b/c" that dot is at index 1, so the extension is ".b/c" and nothing is left for the name.
    // Of two dots the later one counts, which makes "file.tar.gz" give "file.tar" and ".gz".
    const Case cases[] = {
        {"dir/sub/file.tex", "dir/sub", "file", ".tex"},
        {"a.b/c", "a.b", "", ".b/c"},
        {"file", "", "file", ""},
        {"file.tar.gz", "", "file.tar", ".gz"},
        {"/root.txt", "", "root", ".txt"},
        {"dir/", "dir", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Outputs start out filled, so a part that is absent has to be cleared and not just left
        // alone.
        Str path("old"), name("old"), ext("old");
        SplitFilename(c.full, &path, &name, &ext);
        EXPECT_STREQ(path.data(), c.path) << c.full;
        EXPECT_STREQ(name.data(), c.name) << c.full;
        EXPECT_STREQ(ext.data(), c.ext) << c.full;
    }
    SplitFilename("x/y.z", nullptr, nullptr, nullptr);

    Str full("dir/name.ext");
    SplitFilename(full, &full, nullptr, nullptr);
    EXPECT_STREQ(full.data(), "dir") << "an output may be the input";
}

TEST(FileName, Split2PathFileLeavesPathWithoutSlash)
{
    // Unlike SplitFilename, a name without a slash leaves the path output as it was. The first
    // call replaces "kept" with "a/b"; the second finds no slash and must not touch it.
    Str path("kept"), file;
    Split2PathFile("a/b/c.txt", &path, &file);
    EXPECT_STREQ(path.data(), "a/b");
    EXPECT_STREQ(file.data(), "c.txt");

    path = "kept";
    Split2PathFile("c.txt", &path, &file);
    EXPECT_STREQ(path.data(), "kept");
    EXPECT_STREQ(file.data(), "c.txt");

    Str full("x/y");
    Split2PathFile(full, &full, &file);
    EXPECT_STREQ(full.data(), "x");
    EXPECT_STREQ(file.data(), "y");
}

TEST(FileName, RelPathClimbsOutOfTheUnmatchedRest)
{
    struct Case {
        const char* from;
        const char* to;
        const char* expected;
    };
    // Names are compared by whole components. From "a/b/c" to "a/x/y.txt" just "a" is shared, so b
    // and c cost one "../" each and "x/y.txt" follows. "a/bc" and "a/b/c" share "a" alone,
    // although the characters agree further. Equal paths give an empty result.
    const Case cases[] = {
        {"a/b/c", "a/x/y.txt", "../../x/y.txt"},
        {"a/b", "a/b/c.txt", "c.txt"},
        {"", "x", "x"},
        {"a/b/", "a/b/c.txt", "c.txt"},
        {"a/b", "a/b", ""},
        {"a/bc", "a/b/c", "../b/c"},
        {"p/q", "r/s", "../../r/s"},
    };
    for (const Case& c : cases) {
        Str out("old");
        RelPath(c.from, c.to, out);
        EXPECT_STREQ(out.data(), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(FileName, GetExtPointsAfterTheLastDot)
{
    Str name("dir.d/file.tex");
    ASSERT_NE(GetExt(name), nullptr);
    EXPECT_STREQ(GetExt(name), "tex");
    // No dot follows the slash, so the result starts behind the folder's dot.
    EXPECT_STREQ(GetExt(Str("dir.d/file")), "d/file");
    EXPECT_EQ(GetExt(Str("file")), nullptr);
    EXPECT_EQ(GetExt(Str()), nullptr);
}

TEST(FileName, FindsByPatternWithAttributes)
{
    TempDir dir;
    WriteFile(dir / "a.txt", 5000);
    WriteFile(dir / "b.txt", 0);
    WriteFile(dir / "c.dat", 1);
    WriteFile(dir / ".hidden", 2);
    WriteFile(dir / "locked.txt", 3);
    WriteFile(dir / "x[1].cfg", 4);
    fs::create_directory(dir / "sub.txt");
    ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0444), 0);

    // Four names end in .txt: a, b, locked and the directory sub.txt, since a pattern matches
    // directories as well as files.
    auto texts = FindAll(dir / "*.txt");
    EXPECT_EQ(texts.size(), 4u);
    ASSERT_TRUE(texts.count("a.txt"));
    EXPECT_EQ(texts["a.txt"].sizeLow, 5000u);
    EXPECT_EQ(texts["a.txt"].sizeHigh, 0u);
    EXPECT_FALSE(texts["a.txt"].isDir);
    EXPECT_FALSE(texts["a.txt"].isReadOnly);
    EXPECT_FALSE(texts["a.txt"].isHidden);
    EXPECT_TRUE(texts["locked.txt"].isReadOnly);
    EXPECT_TRUE(texts["sub.txt"].isDir);
    EXPECT_TRUE(texts.count("b.txt"));

    // A star also matches names with a leading dot, which a shell pattern would skip.
    auto everything = FindAll(dir / "*");
    EXPECT_TRUE(everything.count(".hidden"));
    EXPECT_TRUE(everything[".hidden"].isHidden);
    EXPECT_TRUE(everything.count("c.dat"));

    EXPECT_EQ(FindAll(dir / "?.dat").size(), 1u);
    // Read as a character class, "[1]" would match "x1.cfg" and miss the file that is there.
    EXPECT_EQ(FindAll(dir / "x[1].cfg").size(), 1u) << "a literal name with brackets is found";
    EXPECT_TRUE(FindAll(dir / "*.none").empty());
    EXPECT_TRUE(FindAll(dir / "missing/*").empty());
    // Nothing follows the slash, so there is no name to match.
    EXPECT_TRUE(FindAll(dir.path + "/").empty());

    EXPECT_TRUE(ExistsFile((dir / "a.txt").c_str()));
    EXPECT_FALSE(ExistsFile((dir / "sub.txt").c_str()));
    EXPECT_TRUE(ExistsDir((dir / "sub.txt").c_str()));
    EXPECT_FALSE(ExistsDir((dir / "a.txt").c_str()));
    EXPECT_FALSE(ExistsFile((dir / "nope").c_str()));
    EXPECT_FALSE(ExistsFile(""));
}

TEST(FileName, AtMostTenSearchesAtOnce)
{
    TempDir dir;
    WriteFile(dir / "one", 1);
    WriteFile(dir / "two", 1);
    FileInfo open[kMaxFileSearches];
    for (FileInfo& info : open)
        ASSERT_TRUE(FindFirst((dir / "*").c_str(), info));
    // Distinct indexes prove that no two open searches share an entry.
    std::set<int> slots;
    for (const FileInfo& info : open)
        slots.insert(info.handleIndex);
    EXPECT_EQ(slots.size(), static_cast<size_t>(kMaxFileSearches));

    FileInfo eleventh;
    EXPECT_FALSE(FindFirst((dir / "*").c_str(), eleventh));
    EXPECT_EQ(eleventh.handleIndex, -1);
    // The file exists, but ExistsFile needs a free search entry itself, so a full table makes it
    // answer false.
    EXPECT_FALSE(ExistsFile((dir / "one").c_str())) << "no entry left for the test";

    ASSERT_TRUE(FindEnd(open[3]));
    EXPECT_FALSE(FindEnd(open[3])) << "a closed search cannot be closed twice";
    EXPECT_FALSE(FindNext(open[3]));
    EXPECT_TRUE(FindFirst((dir / "*").c_str(), eleventh)) << "a freed entry is reused";
    EXPECT_TRUE(FindEnd(eleventh));
    // Entry 3 was closed above. The others must be released here, or later searches in this
    // process would find the table full.
    for (int i = 0; i < kMaxFileSearches; ++i) {
        if (i != 3) {
            EXPECT_TRUE(FindEnd(open[i]));
        }
    }

    FileInfo neverOpened;
    EXPECT_FALSE(FindNext(neverOpened));
    EXPECT_FALSE(FindEnd(neverOpened));
    // An index outside the table has to be refused just like the -1 of a search that was not
    // opened.
    neverOpened.handleIndex = 99;
    EXPECT_FALSE(FindNext(neverOpened));
    EXPECT_FALSE(FindEnd(neverOpened));
}

TEST(FileName, StartDirIsTheWorkingDirectoryAtLoad)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Holds as long as nothing has changed the working directory between program start and this
    // test.
    EXPECT_STREQ(GetStartDir(), cwd);
}

TEST(FileName, FilterListKeepsTwoClosingNuls)
{
    FilterListVexo list;
    EXPECT_EQ(list.pos, 0);
    for (char c : list.buffer)
        ASSERT_EQ(c, 0);

    list.Append("Textures");
    list.Append("*.tex");
    // 8 characters and a nul make 9, then 5 and a nul make 15. pos is therefore the place of the
    // second closing nul, where the next string would start.
    EXPECT_EQ(list.pos, 15);
    EXPECT_EQ(std::memcmp(list.buffer, "Textures\0*.tex\0\0", 16), 0);

    // Fill to just below the limit: a string fits while pos + length + 2 < 2048.
    FilterListVexo full;
    std::string chunk(2000, 'a');
    full.Append(chunk.c_str());
    EXPECT_EQ(full.pos, 2001);
    std::string fits(44, 'b');    // 2001 + 44 = 2045
    std::string tooLong(45, 'c'); // would reach 2046
    full.Append(tooLong.c_str());
    EXPECT_EQ(full.pos, 2001) << "a string reaching position 2046 is dropped";
    full.Append(fits.c_str());
    // 2001 + 44 characters + 1 nul = 2046.
    EXPECT_EQ(full.pos, 2046);
    EXPECT_EQ(full.buffer[2045], 0);
    EXPECT_EQ(full.buffer[2046], 0);
    // Even an empty string is over the limit now, as 2046 + 0 + 2 is not below 2048.
    full.Append("");
    EXPECT_EQ(full.pos, 2046);
    full.Append(nullptr);
}

TEST(FileName, MakeDirsCreatesMissingParentsAndRefusesFilesInTheWay)
{
    TempDir dir;
    WriteFile(dir / "plain", 1);
    // The order matters: the second "a/b/c" finds what the first one made. A trailing or doubled
    // slash is accepted, while a plain file as the target or as a parent makes the call fail.
    struct {
        std::string path;
        bool ok;
    } cases[] = {
        {dir / "a/b/c", true},        {dir / "a/b/c", true}, // already there
        {dir / "a/b/d/", true},       {dir / "x//y", true},  {dir / "plain", false},
        {dir / "plain/below", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeDirs(Str(c.path.c_str())), c.ok) << c.path;
        if (c.ok) {
            EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
        }
    }
}

TEST(FileName, MakeDirsForMakesTheFoldersOfAFileToWrite)
{
    TempDir dir;
    EXPECT_TRUE(MakeDirsFor(Str((dir / "Screens/scr000001.bmp").c_str())));
    EXPECT_TRUE(fs::is_directory(dir / "Screens"));
    EXPECT_FALSE(fs::exists(dir / "Screens/scr000001.bmp"));
    // A name without a folder needs no directory, which counts as success.
    EXPECT_TRUE(MakeDirsFor(Str("no-folder.bmp")));
    EXPECT_FALSE(fs::exists("no-folder.bmp"));
}
