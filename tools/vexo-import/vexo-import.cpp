// vexo-import [options] SOURCE MODEL.mdl: reads a model of another format
// through Assimp and writes it as an engine model with its texture.
#include "ModelImport.h"

#include <ToolArgs.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The defaults in brackets repeat those of ImportOptions and the fallbacks in main; change them
// together.
const char* const kUsage =
    "Usage: vexo-import [options] SOURCE MODEL.mdl\n"
    "Reads a model that Assimp reads (OBJ, glTF/GLB, FBX, Collada, 3DS, PLY, ...) and\n"
    "writes it as an engine model: every mesh merged into one, welded, with its\n"
    "level of detail and four reduced topologies, its colliders, and the material\n"
    "most of its triangles use. That material's diffuse texture (TGA or PNG, a file\n"
    "or embedded) becomes an engine texture file NAME.tex that the model names;\n"
    "put it under a data directory's Textures/ and the model under its Models/.\n"
    "  --forward AXIS   the source axis the nose points along (+z); the model's +y\n"
    "  --up AXIS        the source axis that is up (+y); the model's +z\n"
    "                   (AXIS: +x, -x, +y, -y, +z, -z)\n"
    "  --scale S        multiplies every length (1)\n"
    "  --length L       scales the model to L world units nose to tail (ships are\n"
    "                   10 to 30 long); overrides --scale\n"
    "  --centre         moves the middle of the model's box to its origin\n"
    "  --collider KIND  box (the bounding box, the default), boxes[:N] (a hull of\n"
    "                   N boxes along the longest axis, 4), faces (each triangle,\n"
    "                   for scenery)\n"
    "  --textures DIR   where the texture file goes (beside MODEL.mdl)\n"
    "  -h, --help       show this text\n"
    "Exits with 1 when the source cannot be read or the model not written.\n";

// `value` is set only on success, so a refused text leaves the default in place.
bool ParseNumber(const std::string& text, float& value)
{
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // Any rest after the number is refused, as in "2.5m". Empty text needs its own test because
    // `*end` is then zero as well. Writing !(v > 0) also catches NaN, for which each comparison is
    // false, and the upper limit catches infinity.
    if (text.empty() || *end || !(v > 0.0f) || v > 1e6f)
        return false;
    value = v;
    return true;
}

bool ParseCollider(const std::string& text, content::ColliderChoice& c)
{
    if (text == "box") {
        c.kind = content::ColliderChoice::Box;
        return true;
    }
    if (text == "faces") {
        c.kind = content::ColliderChoice::Faces;
        return true;
    }
    // A search that may only match at position 0, which makes it a test for the prefix.
    if (text.rfind("boxes", 0) != 0)
        return false;
    // Set before the count is checked, so `c` may have changed even when false is returned; main
    // exits in that case. Plain "boxes" keeps the count `c` came with.
    c.kind = content::ColliderChoice::Boxes;
    if (text == "boxes")
        return true;
    // The text is longer than "boxes" here, so this character exists.
    if (text[5] != ':')
        return false;
    char* end = nullptr;
    const long n = std::strtol(text.c_str() + 6, &end, 10);
    // "boxes:6" passes with 6; "boxes:", "boxes:6x", "boxes:0" and "boxes:65" are refused. A
    // number too big for long is clamped by strtol and fails the limit of 64.
    if (!*(text.c_str() + 6) || *end || n < 1 || n > 64)
        return false;
    c.boxes = static_cast<int>(n);
    return true;
}

// For an option whose value is wrong. It returns 2 as ParseToolArgs does for a bad command line,
// leaving 1 for an import that failed.
int Refuse(const std::string& why)
{
    std::fprintf(stderr, "vexo-import: %s\nTry 'vexo-import --help'.\n", why.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed = tools::ParseToolArgs(argc, argv, "vexo-import", kUsage,
                                            {{"--forward", true},
                                             {"--up", true},
                                             {"--scale", true},
                                             {"--length", true},
                                             {"--centre", false},
                                             {"--collider", true},
                                             {"--textures", true}},
                                            2, 2, args);
    // Going on means that exactly two files were given, so files[0] and files[1] below exist.
    if (parsed >= 0)
        return parsed;
    vexoimport::ImportOptions options;
    // The axis texts are passed on unchecked; MakeTurn refuses a bad one, and the exit code is
    // then 1.
    options.forward = args.Value("--forward", "+z");
    options.up = args.Value("--up", "+y");
    options.centre = args.Has("--centre");
    options.textureDir = args.Value("--textures");
    // Has comes first because Value gives "" for an absent option, which ParseNumber would refuse.
    // With "--scale 2 --scale 3" the last one counts.
    if (args.Has("--scale") && !ParseNumber(args.Value("--scale"), options.scale))
        return Refuse("--scale wants a number above 0");
    if (args.Has("--length") && !ParseNumber(args.Value("--length"), options.length))
        return Refuse("--length wants a number above 0");
    if (args.Has("--collider") && !ParseCollider(args.Value("--collider"), options.colliders))
        return Refuse("--collider is box, boxes, boxes:N (1 to 64) or faces");

    vexoimport::ImportResult result;
    std::string error;
    if (!vexoimport::ImportModel(args.files[0], args.files[1], options, result, error)) {
        std::fprintf(stderr, "vexo-import: %s\n", error.c_str());
        return 1;
    }
    // Sent to stderr so that stdout carries just the summary line; each warning brings its own
    // line end.
    std::fputs(result.warnings.c_str(), stderr);
    std::printf("%s: %d triangles from %d meshes, material '%s'", args.files[1].c_str(), result.triangles,
                result.meshes, result.material.c_str());
    if (!result.texture.empty())
        std::printf(", texture %s", result.texture.c_str());
    std::printf("\n");
    return 0;
}
