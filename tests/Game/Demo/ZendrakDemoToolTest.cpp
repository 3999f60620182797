/*
 * Runs the zendrak-demo program on demo files in a temporary directory and checks its exit code
 * and printed text. A test builds bytes with Add, saves them with Write, starts the tool with Run
 * and then reads the text through Output, which holds the latest run only. The expected codes are
 * 0 for a sound demo or help, 1 for a demo that is damaged or cannot be read, and 2 for a bad
 * command line.
 */
#include "DemoTestHelpers.h"

#include <ProgramHelpers.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace demotest;
namespace fs = std::filesystem;

namespace {

class ZendrakDemoTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = programtest::SiblingProgram("zendrak-demo");
        ASSERT_FALSE(program.empty());
        ASSERT_TRUE(fs::exists(program)) << program;
    }
    void Write(const char* name, const std::vector<unsigned char>& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tool opens it.
        std::ofstream(dir.path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int Run(std::vector<std::string> args)
    {
        // Without this, a run that wrote nothing would be judged by the text of the run before.
        fs::remove(dir.path / "output.txt");
        args.insert(args.begin(), program);
        return programtest::RunProgram(dir.path, args);
    }
    std::string Output()
    {
        std::ifstream in(dir.path / "output.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    programtest::TempDir dir;
    std::string program;
};

TEST_F(ZendrakDemoTool, ListsTheRecordsOfASoundDemo)
{
    std::vector<unsigned char> demo;
    Add(demo, 0, Score(1, 1));
    Add(demo, 1250, Destroy(4));
    Write("good.frd", demo);
    EXPECT_EQ(Run({"good.frd"}), 0);
    const std::string out = Output();
    EXPECT_NE(out.find("         0          0   9 NETMSG_SCORE"), std::string::npos) << out;
    // The score record takes 30 bytes, so this one starts at offset 30; its own 16 bytes make the
    // total of 46.
    EXPECT_NE(out.find("        30       1250   5 NETMSG_DESTROYOBJECT"), std::string::npos) << out;
    EXPECT_NE(out.find("good.frd: sound, 2 records, 46 bytes"), std::string::npos) << out;

    EXPECT_EQ(Run({"--check", "good.frd"}), 0);
    EXPECT_EQ(Output().find("NETMSG_SCORE"), std::string::npos) << "--check lists nothing";
    EXPECT_EQ(Run({"--objects", "4", "good.frd"}), 1) << "index 4 is outside a list of 4";
    EXPECT_EQ(Run({"--objects", "5", "good.frd"}), 0);
}

TEST_F(ZendrakDemoTool, DamagedDemosFailWithTheFirstBadOffset)
{
    std::vector<unsigned char> demo;
    Add(demo, 0, Score(1, 1));
    Add(demo, 10, Score(2, 1));
    std::vector<unsigned char> cut = demo;
    // Two score records make 60 bytes. Cutting at 50 leaves the first whole and 20 bytes of the
    // second, so the bad offset is 30.
    cut.resize(50);
    Write("cut.frd", cut);
    EXPECT_EQ(Run({"cut.frd"}), 1);
    EXPECT_NE(Output().find("cut.frd: bad record at offset 30: record cut off"), std::string::npos)
        << Output();

    std::vector<unsigned char> trailer = demo;
    // Byte 29 is the last one of the first record, yet the offset reported is 0, where that record
    // starts.
    trailer[29] = 0;
    Write("trailer.frd", trailer);
    EXPECT_EQ(Run({"trailer.frd"}), 1);
    EXPECT_NE(Output().find("bad record at offset 0: trailer"), std::string::npos) << Output();

    EXPECT_EQ(Run({"missing.frd"}), 1);
    EXPECT_NE(Output().find("cannot read missing.frd"), std::string::npos);

    Write("empty.frd", {});
    EXPECT_EQ(Run({"empty.frd"}), 0) << "a demo without records is sound";
}

TEST_F(ZendrakDemoTool, HelpAndBadUsage)
{
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(Output().find("Usage: zendrak-demo"), std::string::npos);
    // None of these demos is written, and an unreadable demo exits with 1, so a 2 comes from the
    // arguments themselves.
    const std::vector<std::vector<std::string>> bad = {{},
                                                       {"--bogus", "a.frd"},
                                                       {"a.frd", "b.frd"},
                                                       {"--objects"},
                                                       {"--objects", "x", "a.frd"},
                                                       {"--objects", "-1", "a.frd"}};
    for (const auto& args : bad)
        EXPECT_EQ(Run(args), 2) << (args.empty() ? "(none)" : args[0]);
}

} // namespace
