// vexo-info FILE...: prints what engine data files hold (records, chunks and
// sizes; a model's channels, topologies, sub-models, bones and colliders; a
// texture's size and format; a material library's materials; what a TGA
// image holds). Exits with 1 when any file could not be read.
#include <Vexo/VexoInfo.h>
#include <Utils/Str.h>

#include <cstdio>
#include <cstring>

namespace {

void PrintUsage(FILE* to)
{
    std::fputs("Usage: vexo-info FILE...\n"
               "Describes engine data files: models (.mdl), textures (.tex), materials and\n"
               "material libraries, and TGA images (.tga, read through the engine's importer).\n"
               "Exits with 1 when a file cannot be read or is not one of these.\n"
               "  -h, --help  show this text\n",
               to);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            PrintUsage(stdout);
            return 0;
        }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        Str text;
        if (!DescribeVexoFile(argv[i], text))
            ++failures;
        std::fputs(text.data(), stdout);
        if (i + 1 < argc)
            std::fputs("\n", stdout);
    }
    return failures > 0 ? 1 : 0;
}
