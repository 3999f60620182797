// The README's mod template as it stands there: its files, written to a
// mod folder, pass the level check in both modes and play, the enemies
// made by the server and the player's ship of the mod's class at its spawn.
#include "ProgramHelpers.h"
#include "ToolsHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every ```lua block of the README whose first line is "-- MYMOD/<path>",
// written to <dir>/MYMOD/<path>. Returns the paths.
std::vector<std::string> WriteTemplate(const fs::path& dir)
{
    const std::string readme = toolstest::ReadText(fs::path(ZENDRAK_SOURCE_DIR) / "README.md");
    const std::string open = "```lua\n-- MYMOD/";
    std::vector<std::string> written;
    for (std::size_t at = readme.find(open); at != std::string::npos; at = readme.find(open, at + 1)) {
        const std::size_t body = at + 7;
        const std::size_t pathStart = body + 3, pathEnd = readme.find('\n', pathStart);
        const std::size_t close = readme.find("```", body);
        if (pathEnd == std::string::npos || close == std::string::npos)
            break;
        const std::string path = readme.substr(pathStart, pathEnd - pathStart);
        fs::create_directories((dir / path).parent_path());
        toolstest::WriteText(dir / path, readme.substr(body, close - body));
        written.push_back(path);
    }
    return written;
}

TEST(ReadmeTemplate, TheModsFilesPassTheCheckAndPlay)
{
    programtest::TempDir dir;
    const std::vector<std::string> files = WriteTemplate(dir.path);
    ASSERT_EQ(files, (std::vector<std::string>{"MYMOD/Scripts/Mod.lua", "MYMOD/Levels/MyLevel.lua"}));
    const std::string sim = programtest::SiblingProgram("zendrak-sim");
    const std::string mod = (dir.path / "MYMOD").string();
    for (const char* mode : {"game_type=1", "game_type=2"}) {
        SCOPED_TRACE(mode);
        fs::remove(dir.path / "output.txt");
        EXPECT_EQ(
            programtest::RunProgram(dir.path, {sim, "--data", mod, "--set", mode, "--check", "MyLevel"}), 0)
            << toolstest::ReadText(dir.path / "output.txt");
    }
    fs::remove(dir.path / "output.txt");
    ASSERT_EQ(programtest::RunProgram(dir.path, {sim, "--data", mod, "--set", "player_ship=Ship_Mine",
                                                 "--steps", "100", "--dump", "MyLevel"}),
              0);
    const std::string out = toolstest::ReadText(dir.path / "output.txt");
    for (const char* said : {"Raider 1 class=1", "Scout 1 class=1",
                             "Player class=1 client=0 health=100 pos=0,-300,0", "slots client=0 active=1"})
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
}

} // namespace
