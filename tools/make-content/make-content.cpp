// make-content DATA_DIR
//
// Writes the game's generated models and textures under DATA_DIR: the ship
// models Models/Ships/<name>.mdl, the rock chunks Models/Debris.mdl and
// their TGA textures under Textures/. The output depends on nothing but
// this program, so every build writes the same bytes.
#include <ToolArgs.h>
#include "MeshBuilder.h"
#include "Ships.h"
#include "Textures.h"

#include <Vexo/Material.h>
#include <Vexo/Texture.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace content;

// The one specular level goes into red, green and blue alike, so highlights are grey: 0.45 for the
// ships, 0.05 for the nearly matte rock. The texture is given by bare file name, without the
// Textures directory.
MaterialVexo* MakeMaterial(const char* name, const char* texture, float specular, float shininess)
{
    auto* m = new MaterialVexo(name);
    m->SetAmbient(AColorVexo(0.7f, 0.7f, 0.7f, 1.0f));
    m->SetDiffuse(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    m->SetSpecular(AColorVexo(specular, specular, specular, 1.0f));
    m->SetShininess(shininess);
    m->SetTexFileName(texture);
    return m;
}

// Reports a failed write itself, so main only has to return 1. The texture must already hold its
// image, which is why main calls this after the painting step succeeds.
bool WriteTexture(Texture& texture, const fs::path& path)
{
    if (WriteTga(*texture.GetImage(), path.c_str()))
        return true;
    std::fprintf(stderr, "make-content: cannot write '%s'\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed =
        tools::ParseToolArgs(argc, argv, "make-content",
                             "Usage: make-content DATA_DIR\n"
                             "Writes the ship and debris models (with their level of detail) and their\n"
                             "textures under DATA_DIR/Models and DATA_DIR/Textures.\n"
                             "  -h, --help  show this text\n",
                             {}, 1, 1, args);
    // A negative result means carry on; any other value is the exit status.
    if (parsed >= 0)
        return parsed;
    const fs::path root(args.files[0]);
    const fs::path textures = root / "Textures";
    const fs::path ships = root / "Models" / "Ships";
    std::error_code ec;
    fs::create_directories(textures, ec);
    // A successful second call would clear ec and hide a failure of the first, so it runs only
    // while ec is clean. Directories that already exist are no error, so the tool can run again
    // over its own output.
    if (!ec)
        fs::create_directories(ships, ec);
    if (ec) {
        std::fprintf(stderr, "make-content: cannot make the directories under '%s': %s\n",
                     args.files[0].c_str(), ec.message().c_str());
        return 1;
    }

    int count = 0;
    const ShipDesign* designs = ShipDesigns(count);
    for (int i = 0; i < count; ++i) {
        const ShipDesign& d = designs[i];
        Texture texture(d.texture);
        if (!MakeShipTexture(texture, d.paint) || !WriteTexture(texture, textures / d.texture))
            return 1;
        // A fresh builder for each ship keeps one ship's geometry out of the next model.
        MeshBuilder mesh;
        d.build(mesh);
        const std::string material = std::string("Ship") + d.name;
        const fs::path model = ships / (std::string(d.name) + ".mdl");
        // The first failure ends the run, leaving the files of earlier ships on disk.
        if (!mesh.WriteModel(model.c_str(), MakeMaterial(material.c_str(), d.texture, 0.45f, 32.0f)))
            return 1;
    }

    Texture rock(kRockTexture);
    // The constant seed keeps the rock picture the same on every run.
    if (!MakeRockTexture(rock, 7) || !WriteTexture(rock, textures / kRockTexture))
        return 1;
    MeshBuilder debris;
    BuildDebris(debris);
    // Models already exists here, made above as the parent of Models/Ships.
    const fs::path debrisModel = root / "Models" / "Debris.mdl";
    if (!debris.WriteModel(debrisModel.c_str(), MakeMaterial("Rock", kRockTexture, 0.05f, 4.0f)))
        return 1;
    return 0;
}
