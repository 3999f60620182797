#include "StreamFixtures.h"

#include <Utils/DataPath.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace fixtures;

namespace {

// Runs the test inside <temp>/work with two data directories beside it, and
// restores the working directory, the data directories and ZENDRAK_DATA.
class DataPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "work");
        std::filesystem::current_path(dir / "work");
        if (const char* env = std::getenv("ZENDRAK_DATA"))
            savedEnv = env, hadEnv = true;
        unsetenv("ZENDRAK_DATA");
        ClearDataDirs();
    }
    void TearDown() override
    {
        ClearDataDirs();
        if (hadEnv)
            setenv("ZENDRAK_DATA", savedEnv.c_str(), 1);
        else
            unsetenv("ZENDRAK_DATA");
        std::filesystem::current_path(previous);
    }

    std::string Resolve(const char* name, bool expectFound = true)
    {
        Str found;
        EXPECT_EQ(ResolveDataFile(name, found), expectFound) << name;
        return found.data();
    }

    TempDir dir;
    std::filesystem::path previous;
    std::string savedEnv;
    bool hadEnv = false;
};

} // namespace

TEST_F(DataPathTest, WorkingDirectoryComesFirstThenDataDirsInOrderThenTheEnvironment)
{
    const std::string one = dir / "one", two = dir / "two", env = dir / "env";
    dir.WriteFile("one/shared.txt", {1});
    dir.WriteFile("two/shared.txt", {2});
    dir.WriteFile("two/only-two.txt", {2});
    dir.WriteFile("env/only-env.txt", {3});
    dir.WriteFile("env/shared.txt", {3});
    AddDataDir(one.c_str());
    AddDataDir(two.c_str());
    EXPECT_EQ(NumDataDirs(), 2);
    EXPECT_STREQ(GetDataDir(1).data(), two.c_str());
    setenv("ZENDRAK_DATA", (":" + env + "::" + dir / "missing").c_str(), 1);

    EXPECT_EQ(Resolve("shared.txt"), one + "/shared.txt");
    EXPECT_EQ(Resolve("only-two.txt"), two + "/only-two.txt");
    EXPECT_EQ(Resolve("only-env.txt"), env + "/only-env.txt");

    dir.WriteFile("work/shared.txt", {0});
    EXPECT_EQ(Resolve("shared.txt"), "shared.txt");
    EXPECT_EQ(Resolve("nowhere.txt", false), "nowhere.txt");
}

TEST_F(DataPathTest, ComponentsMatchWithoutCaseAfterTheExactName)
{
    const std::string data = dir / "data";
    dir.WriteFile("data/Models/Ships/Bulldog.mdl", {1});
    dir.WriteFile("data/Textures/a.tga", {1});
    dir.WriteFile("data/Textures/A.tga", {2});
    AddDataDir(data.c_str());

    EXPECT_EQ(Resolve("models/SHIPS/bulldog.MDL"), data + "/Models/Ships/Bulldog.mdl");
    EXPECT_EQ(Resolve("./Models//Ships/Bulldog.mdl"), data + "/./Models//Ships/Bulldog.mdl");
    EXPECT_EQ(Resolve("Textures/A.tga"), data + "/Textures/A.tga");
    EXPECT_EQ(Resolve("Textures/a.tga"), data + "/Textures/a.tga");
    // Of several case variants the smallest name is taken, whatever the order
    // the directory lists them in.
    EXPECT_EQ(Resolve("textures/a.TGA"), data + "/Textures/A.tga");
    // A directory is not a file.
    Resolve("models/ships", false);
}

TEST_F(DataPathTest, AbsoluteAndClimbingNamesAreReadAsGivenNeverSearched)
{
    // <temp>/a/data is the data dir; <temp>/a/x is what "../x" would reach
    // from it. From the working directory <temp>/work, "../x" is absent.
    dir.WriteFile("a/x", {1});
    dir.WriteFile("a/data/in.txt", {1});
    AddDataDir((dir / "a/data").c_str());
    Resolve("../x", false);
    Resolve("sub/../../a/x", false);

    const std::string absolute = dir / "a/x";
    EXPECT_EQ(Resolve(absolute.c_str()), absolute);
    Resolve("/definitely/not/here", false);

    dir.WriteFile("x", {1}); // now "../x" exists from the working directory
    EXPECT_EQ(Resolve("../x"), "../x");
}

TEST_F(DataPathTest, FileStreamOpensRelativeNamesThroughTheSearchPath)
{
    dir.WriteFile("data/Rec.bin", WriteToBytes(Record(12)));
    AddDataDir((dir / "data").c_str());
    FileStreamVexo stream("rec.bin");
    ASSERT_TRUE(stream.Open());
    Saveable* loaded = stream.LoadClass();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<Record*>(loaded)->value, 12);
    delete loaded;
    stream.Close();

    // Files are created as named, in the working directory.
    FileStreamVexo created("rec.bin");
    ASSERT_TRUE(created.Create());
    created.Close();
    EXPECT_TRUE(std::filesystem::exists(dir / "work/rec.bin"));
}

TEST(DataPath, UnsafeNames)
{
    struct {
        const char* name;
        bool unsafe;
    } cases[] = {
        {"/etc/passwd", true},   {"C:/x", true},  {"..", true},        {"a/../b", true},
        {"a\\..\\b", true},      {"\\abs", true}, {"a/b..c/d", false}, {"..a/b", false},
        {"Models/x.mdl", false}, {"./x", false},  {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUnsafeDataName(c.name), c.unsafe) << c.name;
}

TEST_F(DataPathTest, ExistenceCheckSearchesLikeTheResolver)
{
    dir.WriteFile("data/inner/Music/Song.xm", {1});
    dir.WriteFile("data/outside.txt", {1});
    dir.WriteFile("work/here.txt", {1});
    AddDataDir((dir / "data/inner").c_str());
    struct {
        std::string name;
        bool exists;
    } cases[] = {
        {"here.txt", true},
        {"Music/Song.xm", true},
        {"music/song.XM", true},
        {"Music/Other.xm", false},
        {"Music", false}, // a directory is no data file
        {dir / "data/outside.txt", true},
        {dir / "data/missing.txt", false},
        // Searched below data/inner this would be data/outside.txt; as given,
        // from the working directory, it names nothing.
        {"../outside.txt", false},
        {"../data/outside.txt", true},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFileExists(Str(c.name.c_str())), c.exists) << c.name;
}

TEST_F(DataPathTest, InstalledDataIsTheShareFolderBesideTheProgramsFolder)
{
    dir.WriteFile("usr/bin/game", {1});
    dir.WriteFile("usr/share/zendrak/Config.lua", {1});
    dir.WriteFile("build/bin/game", {1});
    dir.WriteFile("build/data/Config.lua", {1});
    const std::string installed = std::filesystem::canonical(dir / "usr/share/zendrak");
    EXPECT_EQ(std::string(InstalledDataDir((dir / "usr/bin/game").c_str()).data()), installed);
    // A program in a build tree has no share folder beside it.
    EXPECT_TRUE(InstalledDataDir((dir / "build/bin/game").c_str()).IsEmpty());
    // This test program runs from the build tree: the build's data is added.
    const std::string build = dir / "build/data";
    AddDefaultDataDirs(build.c_str());
    ASSERT_EQ(NumDataDirs(), 1);
    EXPECT_EQ(std::string(GetDataDir(0).data()), build);
}

TEST_F(DataPathTest, ListsAFoldersFilesOfEveryPlaceOnThePathOnceAndSorted)
{
    const std::string one = dir / "one", two = dir / "two", env = dir / "env";
    dir.WriteFile("work/Levels/Home.lua", {1});
    dir.WriteFile("one/Levels/Solo.lua", {1});
    dir.WriteFile("one/Levels/Arena.lua", {1});
    dir.WriteFile("one/Levels/notes.txt", {1});
    dir.WriteFile("one/Levels/.hidden.lua", {1});
    dir.WriteFile("one/Levels/Nested/Deep.lua", {1});
    dir.WriteFile("two/levels/Solo.lua", {2}); // the folder matched without regard to case
    dir.WriteFile("two/levels/Extra.LUA", {2});
    dir.WriteFile("env/Levels/FromEnv.lua", {3});
    AddDataDir(Str(one.c_str()));
    AddDataDir(Str(two.c_str()));
    AddDataDir(Str((dir / "missing").c_str()));
    setenv("ZENDRAK_DATA", env.c_str(), 1);

    std::vector<std::string> names;
    for (const Str& name : ListDataFiles(Str("Levels"), ".lua"))
        names.emplace_back(name.data());
    EXPECT_EQ(names, (std::vector<std::string>{"Arena", "Extra", "FromEnv", "Home", "Solo"}));
    // Every name listed is found by a lookup of the folder and the extension.
    for (const char* name : {"Arena", "FromEnv", "Home", "Solo"})
        Resolve(("Levels/" + std::string(name) + ".lua").c_str());
    EXPECT_TRUE(ListDataFiles(Str("NoSuchFolder"), ".lua").empty());
    EXPECT_TRUE(ListDataFiles(Str("../one/Levels"), ".lua").empty());
}
