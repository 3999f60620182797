// The console in the running game: opened by the backquote, a command typed
// as text, Enter, and the answer in the log (the console logs what it shows).
#include "ProgramHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GameConsoleGL, TypedCommandRunsAndItsAnswerIsLogged)
{
    const std::string program = programtest::SiblingProgram("zendrak");
    if (program.empty() || !fs::exists(program))
        GTEST_SKIP() << "zendrak is not built next to the tests";
    if (!fs::exists(fs::path(ZENDRAK_BUILT_DATA_DIR) / "Levels" / "Solo.lua"))
        GTEST_SKIP() << "the game data is not built";
    programtest::TempDir dir;
    // Open, type, Enter, close, then Escape to end the game and Escape
    // again to quit from the menu; --seconds only bounds a run that hangs.
    std::ofstream(dir.path / "input.txt") << "500 down `\n600 up `\n"
                                             "1300 text ?1+2\n"
                                             "2100 down enter\n2200 up enter\n"
                                             "2900 down `\n3000 up `\n"
                                             "3600 down escape\n3650 up escape\n"
                                             "4200 down escape\n4250 up escape\n";
    const fs::path home = dir.path / "home";
    ASSERT_EQ(programtest::RunProgram(dir.path, {program, "--home", home.string(), "--size", "640x480",
                                                 "--single", "Solo", "--input",
                                                 (dir.path / "input.txt").string(), "--seconds", "50"}),
              0)
        << ReadFile(dir.path / "output.txt");
    const std::string log = ReadFile(home / "Vexo.log");
    EXPECT_NE(log.find("\n> ?1+2\n3\n"), std::string::npos) << log;
}

} // namespace
