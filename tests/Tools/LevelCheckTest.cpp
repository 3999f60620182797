// zendrak-sim --check on levels with a modder's mistakes: each is named
// with the level's file and line, and the check fails; the shipped levels
// pass. A plain run prints the scripts' print output.
#include "ProgramHelpers.h"
#include "ToolsHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SimRun {
    int exitCode;
    std::string output;
};

// args is taken by value because the program's path is put in front of it. The run leaves its
// output in dir, and it is read back after the program has ended.
SimRun Sim(const fs::path& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), programtest::SiblingProgram("zendrak-sim"));
    const int code = programtest::RunProgram(dir, args);
    return {code, toolstest::ReadText(dir / "output.txt")};
}

// name comes without ".lua", the form in which --check takes it. Existing directories are no
// error, so one test can write several levels into the same data directory.
void WriteLevel(const fs::path& data, const char* name, const std::string& text)
{
    fs::create_directories(data / "Levels");
    toolstest::WriteText(data / "Levels" / (std::string(name) + ".lua"), text);
}

// The lines every test level starts with (lines 1 and 2).
std::string Level(const char* rest)
{
    std::string text = "w.xSectors, w.ySectors, w.zSectors = 8, 8, 4\n";
    text += "WorldInitSectors(w.cptr)\n";
    text += rest;
    return text;
}

TEST(LevelCheck, EachMistakeIsNamedWithTheLevelsFileAndLine)
{
    programtest::TempDir dir;
    const fs::path data = dir.path / "mod";
    WriteLevel(data, "Broken",
               Level("LevelKit.Sky(w, {\n"                     // 3
                     "    box = \"Nebula\",\n"                 // 4
                     "    stars = \"lots\",\n"                 // 5
                     "    sun = { size = 8, pos = \"up\" },\n" // 6
                     "})\n"                                    // 7
                     "function w:Preload()\n"                  // 8
                     "    LoadModel(Ship.model)\n"             // 9
                     "    LoadTexture(\"MyHull.tga\")\n"       // 10
                     "    LoadModel(\"Ships/Gone.mdl\")\n"     // 11
                     "    LoadSound(\"Gone.wav\")\n"           // 12
                     "    Combat.Preload()\n"                  // 13
                     "end\n"));                                // 14
    fs::create_directories(data / "Scripts");
    toolstest::WriteText(data / "Scripts" / "Mod.lua", "class(\"Ship_Slow\", CombatShip)\n"
                                                       "Ship_Slow.shipName = \"Slow\"\n"
                                                       "Ship_Slow.topSpeed = \"fast\"\n");
    const SimRun r = Sim(dir.path, {"--data", data.string(), "--check", "Broken"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::string level = (data / "Levels" / "Broken.lua").string();
    // Six problems and then the total. The total catches a seventh, unwanted report, which the
    // searches alone would not notice.
    for (const std::string& said :
         {level + ":5: w.stars is a string (\"lots\"); the game wants a number",
          level + ":6: w.sun.pos is a string (\"up\"); the game wants a table of 3 numbers",
          level + ":10: texture 'MyHull.tga' could not be loaded: no readable Textures/MyHull.tga",
          level + ":11: model 'Ships/Gone.mdl' could not be loaded",
          level + ":12: sound 'Gone.wav' could not be loaded",
          (data / "Scripts" / "Mod.lua").string() +
              ":3: ship class Ship_Slow: topSpeed is a string (\"fast\")",
          std::string("check: Levels/Broken.lua: 6 problems")})
        EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n" << r.output;
}

TEST(LevelCheck, ObjectsAClientBuildsOtherwiseAndUnknownClassesAreProblems)
{
    programtest::TempDir dir;
    const fs::path data = dir.path / "mod";
#define PRELOAD                                                                                              \
    "LevelKit.Sky(w, { box = \"Nebula\" })\n"                                                                \
    "function w:Preload() LoadModel(Ship.model) Combat.Preload() end\n"
    // A net_machine_type of 1 marks the server here, so the second object exists there only: two
    // objects against one. The report pairs the server's extra 'enemy' with 'none' on the client.
    WriteLevel(data, "Split",
               Level(PRELOAD "LevelKit.Scenery(\"Debris.mdl\", \"rock\", 0, 50, 0, 1)\n"
                             "if cfg.net_machine_type == 1 then\n"
                             "    LevelKit.Scenery(\"Debris.mdl\", \"enemy\", 0, 90, 0, 1)\n"
                             "end\n"));
    // rawget reads the global table without metamethods, so an undefined name gives nil and new
    // itself has to report it.
    WriteLevel(data, "Unknown", Level(PRELOAD "local thing = new(rawget(_G, \"Nope\"))\n"));
#undef PRELOAD
    // game_type=2 chooses the mode that the report calls ELIMINATE.
    SimRun r = Sim(dir.path, {"--data", data.string(), "--set", "game_type=2", "--check", "Split"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("ELIMINATE: a server builds 2 level objects and a client 1"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("(server: 'enemy', client: 'none')"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("belong in w:SetupTools"), std::string::npos) << r.output;

    r = Sim(dir.path, {"--data", data.string(), "--check", "Unknown"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Unknown.lua:5: new: nil is not a class"), std::string::npos) << r.output;

    // A level that does not exist gives 1, the same code as a level with problems.
    r = Sim(dir.path, {"--check", "NoSuchLevel"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("unknown level 'NoSuchLevel'"), std::string::npos) << r.output;
}

TEST(LevelCheck, TheShippedLevelsPassInTheirModes)
{
    for (const char* level : {"Solo", "Arena", "Capture", "Collect", "Download", "Sandbox", "Example"}) {
        SCOPED_TRACE(level);
        programtest::TempDir dir;
        const SimRun r = Sim(dir.path, {"--check", level});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("no problems"), std::string::npos) << r.output;
    }
}

TEST(LevelCheck, TheRunnerPrintsTheScriptsPrintOutput)
{
    programtest::TempDir dir;
    const fs::path data = dir.path / "mod";
    WriteLevel(data, "Talk",
               Level("LevelKit.Sky(w, { box = \"Nebula\" })\n"
                     "function w:Preload() LoadModel(Ship.model) end\n"
                     "print(\"the level says hello\")\n"));
    fs::create_directories(data / "Scripts");
    toolstest::WriteText(data / "Scripts" / "Mod.lua", "print(\"the mod says hello\")\n");
    // Two steps are enough: both prints stand at the top level of their scripts and so run while
    // these load.
    const SimRun r = Sim(dir.path, {"--data", data.string(), "--steps", "2", "Talk"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto mod = r.output.find("the mod says hello"), level = r.output.find("the level says hello");
    // npos is the largest value, so a missing level line would pass the comparison below; both
    // finds are checked first.
    ASSERT_NE(mod, std::string::npos) << r.output;
    ASSERT_NE(level, std::string::npos) << r.output;
    // The mod's scripts run before the level's.
    EXPECT_LT(mod, level);
}

} // namespace
