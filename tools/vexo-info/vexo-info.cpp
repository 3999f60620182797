// vexo-info FILE...: prints what engine data files hold (records, chunks and
// sizes; a model's channels, topologies, sub-models, bones and colliders; a
// texture's size and format; a material library's materials; what a TGA
// image holds). Exits with 1 when any file could not be read.
#include <ToolArgs.h>
#include <Vexo/VexoInfo.h>
#include <Utils/Str.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage = "Usage: vexo-info FILE...\n"
                           "Describes engine data files: models (.mdl), textures (.tex), materials and\n"
                           "material libraries, and TGA images (.tga, read through the engine's importer).\n"
                           "Exits with 1 when a file cannot be read or is not one of these.\n"
                           "  -h, --help  show this text\n";

} // namespace

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed = tools::ParseToolArgs(argc, argv, "vexo-info", kUsage, {}, 1, -1, args);
    if (parsed >= 0)
        return parsed;
    int failures = 0;
    for (std::size_t i = 0; i < args.files.size(); ++i) {
        Str text;
        if (!DescribeVexoFile(args.files[i].c_str(), text))
            ++failures;
        std::fputs(text.data(), stdout);
        if (i + 1 < args.files.size())
            std::fputs("\n", stdout);
    }
    return failures > 0 ? 1 : 0;
}
