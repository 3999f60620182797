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
    // Open, type, Enter, close: three times over, far apart, because a frame
    // that a loaded machine makes slow takes every step that came due in it
    // at once (the console then opens and closes in one frame).
    std::ofstream replay(dir.path / "input.txt");
    for (int t = 500; t < 9000; t += 3000)
        replay << t << " down `\n"
               << t + 100 << " up `\n"
               << t + 800 << " text ?1+2\n"
               << t + 1600 << " down enter\n"
               << t + 1700 << " up enter\n"
               << t + 2400 << " down `\n"
               << t + 2500 << " up `\n";
    replay.close();
    const fs::path home = dir.path / "home";
    ASSERT_EQ(programtest::RunProgram(dir.path, {program, "--home", home.string(), "--size", "640x480",
                                                 "--single", "Solo", "--input",
                                                 (dir.path / "input.txt").string(), "--seconds", "12"}),
              0)
        << ReadFile(dir.path / "output.txt");
    const std::string log = ReadFile(home / "Vexo.log");
    EXPECT_NE(log.find("\n> ?1+2\n3\n"), std::string::npos) << log;
}

} // namespace
