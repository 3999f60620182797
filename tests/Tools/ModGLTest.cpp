// A modder's path with a model of their own: an OBJ ship goes through
// vexo-import, vexo-info lists it, vexo-view shows it, a mod's
// Scripts/Mod.lua makes a ship class of it, and the game flies it.
#include "ProgramHelpers.h"
#include "ToolsHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using programtest::RunProgram;
using programtest::SiblingProgram;

// The mod: Models/Ships/Imported.mdl and Textures/hull.tex made from the
// test's OBJ, and a Mod.lua that defines Ship_Imported with it.
fs::path MakeMod(const fs::path& dir)
{
    // The OBJ, its material and its TGA stay outside the mod, so the mod folder holds nothing but
    // the importer's output and the script.
    const fs::path source = dir / "source";
    fs::create_directories(source);
    const fs::path obj = toolstest::WriteShipObj(source);
    const fs::path mod = dir / "mod";
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void. A
    // failed import therefore still returns a mod path, and the caller's own checks fail after it.
    EXPECT_EQ(RunProgram(dir, {SiblingProgram("vexo-import"), "--length", "20", "--collider", "boxes:3",
                               "--textures", (mod / "Textures").string(), obj.string(),
                               (mod / "Models" / "Ships" / "Imported.mdl").string()}),
              0)
        << toolstest::ReadText(dir / "output.txt");
    fs::create_directories(mod / "Scripts");
    // Ship_Imported uses the new model, while Ship_Painted puts just the new texture on another
    // model, so a failure of one and not the other tells geometry from skin.
    toolstest::WriteText(mod / "Scripts" / "Mod.lua", "DefineShip(\"Ship_Imported\", {\n"
                                                      "    shipName = \"Imported\",\n"
                                                      "    model = \"Ships/Imported.mdl\",\n"
                                                      "    topSpeed = 90,\n"
                                                      "})\n"
                                                      "DefineShip(\"Ship_Painted\", {\n"
                                                      "    model = \"Ships/Wasp.mdl\",\n"
                                                      "    skin = \"hull.tex\",\n"
                                                      "})\n");
    return mod;
}

// Counts pixels by the loose colour test in IsMagenta, since lighting and filtering change the
// checker's exact values.
int MagentaPixels(const programtest::Bmp& shot)
{
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const programtest::Rgb p = shot.At(x, y);
            n += toolstest::IsMagenta(p.r, p.g, p.b) ? 1 : 0;
        }
    return n;
}

// Follows one model through importer, lister, viewer and game. The early steps use ASSERT because
// the later ones read the files they leave behind.
TEST(ModdedShip, AnImportedModelAndASkinAreShownAndFlownFromAMod)
{
    programtest::TempDir dir;
    const fs::path mod = MakeMod(dir.path);
    const fs::path model = mod / "Models" / "Ships" / "Imported.mdl";

    ASSERT_EQ(RunProgram(dir.path, {SiblingProgram("vexo-info"), model.string()}), 0);
    const std::string info = toolstest::ReadText(dir.path / "output.txt");
    EXPECT_NE(info.find("Level-of-detail topologies: 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Texture: 'hull.tex'"), std::string::npos) << info;
    EXPECT_NE(info.find("ColliderOBB"), std::string::npos) << info;

    // The viewer draws it with its texture.
    const fs::path view = dir.path / "view.bmp";
    // The model names its texture as plain 'hull.tex', so --data points the viewer at the mod,
    // whose Textures folder holds that file.
    ASSERT_EQ(RunProgram(dir.path, {SiblingProgram("vexo-view"), "--data", mod.string(), "--screenshot",
                                    view.string(), model.string()}),
              0);
    programtest::Bmp viewed;
    ASSERT_TRUE(viewed.Load(view));
    EXPECT_GT(MagentaPixels(viewed), 500);

    // The game flies it in Solo; the camera backs off behind the ship and
    // looks at it from above. A shipped model with the texture as its skin
    // shows the colour too; the shipped ship itself does not.
    const fs::path zoom = dir.path / "zoom.txt";
    // Every key pressed here is also released: end is held from 200 to 320, pagedown from 400 to
    // 600.
    toolstest::WriteText(zoom, "200 down end\n320 up end\n400 down pagedown\n600 up pagedown\n");
    // Indexed like ships: imported, painted, and the unpainted Wasp, whose count is the baseline
    // for the other two.
    int magenta[3] = {};
    const char* ships[3] = {"Ship_Imported", "Ship_Painted", "Ship_Wasp"};
    for (int i = 0; i < 3; ++i) {
        // A home and a shot of its own for each ship, so the log and the picture read below can
        // come from this run alone.
        const fs::path home = dir.path / ("home" + std::to_string(i));
        const fs::path shot = dir.path / ("shot" + std::to_string(i) + ".bmp");
        ASSERT_EQ(
            RunProgram(dir.path, {SiblingProgram("zendrak"), "--home", home.string(), "--data", mod.string(),
                                  "--single", "Solo", "--ship", ships[i], "--input", zoom.string(),
                                  "--frames", "61", "--seconds", "60", "--shot-at", "60", shot.string()}),
            0)
            << toolstest::ReadText(dir.path / "output.txt");
        programtest::Bmp flown;
        ASSERT_TRUE(flown.Load(shot)) << ships[i];
        magenta[i] = MagentaPixels(flown);
        const std::string log = toolstest::ReadText(home / "Vexo.log");
        // The log must name the script by the same path that --data was given, which proves that
        // this mod ran and not some other.
        EXPECT_NE(log.find("Running the mod script " + (mod / "Scripts" / "Mod.lua").string()),
                  std::string::npos);
        EXPECT_EQ(log.find("Fatal error"), std::string::npos) << log;
    }
    // The fixed floor decides while the Wasp shows few magenta pixels: with 12 the next line asks
    // for more than 148, with 13 for more than 152. The painted ship has just the relative limit.
    EXPECT_GT(magenta[0], 150);
    EXPECT_GT(magenta[0], magenta[2] * 4 + 100) << magenta[2];
    EXPECT_GT(magenta[1], magenta[2] * 4 + 100) << magenta[2];
}

// Runs the game once for each expected message. Cases that differ only in the text they look for
// repeat the same arguments.
TEST(ModdedShip, AModInTheHomesModsFolderIsFoundAndUnknownNamesAndBrokenScriptsAreErrors)
{
    programtest::TempDir dir;
    const fs::path mod = MakeMod(dir.path);
    const fs::path home = dir.path / "home";
    fs::create_directories(home / "mods");
    // The move leaves nothing at the old path, so a case without --data can find Ship_Imported
    // only through the home's mods folder.
    fs::rename(mod, home / "mods" / "imported");
    // A mod whose ship script does not compile.
    fs::create_directories(dir.path / "broken" / "Scripts");
    toolstest::WriteText(dir.path / "broken" / "Scripts" / "Mod.lua", "dofile(\"Scripts/MyShip.lua\")\n");
    toolstest::WriteText(dir.path / "broken" / "Scripts" / "MyShip.lua",
                         "DefineShip(\"Ship_Bad\", {\n    topSpeed = 90\n    shipName = \"Bad\" })\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--single", "Solo", "--ship", "Ship_Imported", "--frames", "5"}, 0, "Running the mod script"},
        {{"--single", "Solo", "--ship", "Ship_Nope", "--frames", "5"}, 1, "Unknown ship class 'Ship_Nope'"},
        {{"--single", "NoSuchLevel", "--frames", "5"}, 1, "unknown level 'NoSuchLevel'"},
        {{"--dedicated", "NoSuchLevel"}, 1, "unknown level 'NoSuchLevel'"},
        {{"--data", (dir.path / "broken").string(), "--single", "Solo", "--frames", "5"},
         1,
         "MyShip.lua:3: '}' expected (to close '{' at line 1)"},
        {{"--data", (dir.path / "broken").string(), "--single", "Solo", "--frames", "5"},
         1,
         "Script error during start-up in the mod script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Removed so that a message printed by the previous case cannot satisfy this one.
        fs::remove(dir.path / "output.txt");
        std::vector<std::string> args = {SiblingProgram("zendrak"), "--home", home.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunProgram(dir.path, args), c.exitCode);
        // A message may reach the output or the log, so both are searched as one text. ReadText
        // gives an empty string for a file that does not exist.
        const std::string said =
            toolstest::ReadText(dir.path / "output.txt") + toolstest::ReadText(home / "Vexo.log");
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // A bad name or script has to end in an orderly error, so the exit code and message alone
        // are not enough.
        EXPECT_EQ(said.find("crashed"), std::string::npos) << said;
    }
}

} // namespace
