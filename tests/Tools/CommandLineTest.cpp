// Every tool's command line: --help shows its usage and exits 0, an option
// it does not know exits 2; neither writes a file.
#include "ProgramHelpers.h"
#include "ToolsHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The files a run left in its directory besides its captured output.
std::vector<std::string> FilesLeft(const fs::path& dir)
{
    // Subdirectories are searched and listed too, as paths relative to dir, so an empty result
    // means the run left nothing there but its captured output.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename() != "output.txt")
            left.push_back(entry.path().lexically_relative(dir).string());
    return left;
}

TEST(ToolCommandLines, HelpShowsTheUsageAndUnknownOptionsAreRefusedWritingNothing)
{
    const char* const tools[] = {"make-art",  "make-content", "make-font",   "make-props",      "make-sounds",
                                 "vexo-info", "vexo-lod",     "vexo-view",   "vexo-import",     "xm-compose",
                                 "xm-render", "zendrak-demo", "zendrak-sim", "script-reference"};
    for (const char* tool : tools) {
        // The trace names the tool in each failure below, since the same checks run for all of
        // them.
        SCOPED_TRACE(tool);
        const std::string program = programtest::SiblingProgram(tool);
        // A program that was not built stops the test here, because the exit codes below would say
        // nothing about its command line.
        ASSERT_TRUE(fs::exists(program));
        {
            // Each run gets a fresh directory, so a file found in it can only come from that run.
            programtest::TempDir dir;
            EXPECT_EQ(programtest::RunProgram(dir.path, {program, "--help"}), 0);
            const std::string out = toolstest::ReadText(dir.path / "output.txt");
            EXPECT_NE(out.find(std::string(tool)), std::string::npos) << out;
            EXPECT_TRUE(out.find("Usage") != std::string::npos || out.find("usage") != std::string::npos)
                << out;
            EXPECT_EQ(FilesLeft(dir.path), std::vector<std::string>());
        }
        // The second form adds two plain arguments, so a tool that wants file names must still
        // refuse because of the option, not because arguments are missing.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{program, "--no-such-option"},
              std::vector<std::string>{program, "--no-such-option", "a", "b"}}) {
            programtest::TempDir dir;
            EXPECT_EQ(programtest::RunProgram(dir.path, args), 2)
                << toolstest::ReadText(dir.path / "output.txt");
            EXPECT_EQ(FilesLeft(dir.path), std::vector<std::string>());
        }
    }
}

TEST(ToolCommandLines, TheRunnersUsageNamesEveryOption)
{
    programtest::TempDir dir;
    ASSERT_EQ(programtest::RunProgram(dir.path, {programtest::SiblingProgram("zendrak-sim"), "--help"}), 0);
    const std::string out = toolstest::ReadText(dir.path / "output.txt");
    // An option added to the runner has to be added to this list as well, or the test does not
    // look for it.
    for (const char* option : {"--data", "--set", "--steps", "--step-ms", "--input", "--serve", "--join",
                               "--bot", "--bots", "--dump", "--check"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

} // namespace
