/*
 * Exercises resource lookup through the data search path, module file names and the file dialogs.
 * The fixture gives each resource test a new temporary directory and puts it on the process-wide
 * search path. A test first writes files there and then calls the lookup functions, which find
 * them under Resources. The module and dialog tests need no files and run without the fixture.
 */
#include <Utils/DataPath.h>
#include <Utils/WindowDialogs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A data directory with resource files, on the search path for one test.
class ResourceDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "zendrak-res-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs templ's writable buffer, and dir copies
        // the finished path.
        dir = mkdtemp(templ.data());
        fs::create_directories(dir + "/Resources/ICON");
        ClearDataDirs();
        AddDataDir(dir.c_str());
    }
    void TearDown() override
    {
        ClearDataDirs();
        // The error_code overload keeps a failed removal from throwing.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }

    std::string dir;
};

} // namespace

TEST_F(ResourceDir, StringResourcesByIdWithLongTextsCut)
{
    // Unique ids: the working directory might hold a Resources folder too.
    Write("Resources/Strings.txt", "917001 Zendrak\r\n917002\tTab separated text\nx917003 not an id\n"
                                   "917004\n917005 " +
                                       std::string(700, 'a') + "\n");
    EXPECT_STREQ(GetString(nullptr, 917001), "Zendrak");
    EXPECT_STREQ(GetString(nullptr, 917002), "Tab separated text");
    EXPECT_EQ(GetString(nullptr, 917003), nullptr);
    EXPECT_STREQ(GetString(nullptr, 917004), "");
    const char* cut = GetString(nullptr, 917005);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(cut), 499u);
    EXPECT_EQ(GetString(nullptr, 917999), nullptr);
}

TEST_F(ResourceDir, CustomResourcesAreWholeFilesOfPlainTypes)
{
    // The explicit length keeps all 3 bytes; a plain C string would stop at the zero after the
    // first.
    Write("Resources/ICON/917107", std::string("\x01\x00\x02", 3));
    unsigned size = 0;
    const auto* data = static_cast<const unsigned char*>(GetCustomResource(nullptr, 917107, "ICON", &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[2], 2);
    EXPECT_EQ(GetCustomResource(nullptr, 917107, "ICON", nullptr), data) << "loaded once";

    // If the type were pasted into the path unchecked, "ICON/..", "../Resources" and "" would each
    // lead to this existing file.
    Write("Resources/917107", "outside");
    for (const char* type : {"..", "ICON/..", "../Resources", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(GetCustomResource(nullptr, 917107, type, &size), nullptr) << (type ? type : "null");
    EXPECT_EQ(GetCustomResource(nullptr, 917108, "ICON", &size), nullptr);
}

TEST(WindowDialogs, ModuleNames)
{
    // Without a buffer the name comes in a new[] array that the caller frees; with one, it is
    // written there and the same pointer returned.
    std::unique_ptr<char[]> made(MakeModuleName("libVexoGL", nullptr));
    EXPECT_STREQ(made.get(), "libVexoGL.so");
    char out[32];
    EXPECT_EQ(MakeModuleName("x", out), out);
    EXPECT_STREQ(out, "x.so");
    EXPECT_EQ(MakeModuleName(nullptr, out), nullptr);
}

TEST(WindowDialogs, FileDialogsChooseNothingAndKeepTheName)
{
    char fileName[500] = "level.lua";
    Str title("Open level");
    // The pair of nulls ends the list.
    const FileTypeDesc types[] = {{"Levels", "*.lua"}, {nullptr, nullptr}};
    EXPECT_FALSE(GetLoadFileSpec(nullptr, fileName, title, types));
    EXPECT_FALSE(GetSaveFileSpec(nullptr, fileName, title, types));
    EXPECT_FALSE(GetLoadFileSpec(nullptr, fileName, title, nullptr));
    EXPECT_STREQ(fileName, "level.lua");
}
