// vexo-lod [--levels N] MODEL [OUT]: computes a model's progressive mesh (the
// collapse target of every vertex and the order of the collapses) and writes
// the model with it to OUT, or back to MODEL. With --levels N it also stores
// N reduced topologies for the renderer to draw. Everything else in the file
// is kept.
#include <Vexo/LOD.h>
#include <Vexo/Model.h>
#include <Vexo/Topology.h>
#include <Utils/Str.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void PrintUsage(FILE* to)
{
    std::fprintf(to,
                 "Usage: vexo-lod [--levels N] MODEL [OUT]\n"
                 "Adds level-of-detail data to MODEL and writes it to OUT (or back to MODEL).\n"
                 "  --levels N  also store N reduced topologies (0 to %d) at even steps of\n"
                 "              the vertex count (4: 80, 60, 40, 20 %%); replaces those there\n"
                 "  -h, --help  show this text\n",
                 kMaxLODTopos);
}

bool ParseLevels(const char* text, int& out)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > kMaxLODTopos)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int levels = -1; // keep the topologies the model has
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        if (std::strcmp(arg, "--levels") == 0) {
            if (!ParseLevels(i + 1 < argc ? argv[i + 1] : nullptr, levels)) {
                std::fprintf(stderr, "vexo-lod: --levels needs a whole number from 0 to %d\n", kMaxLODTopos);
                return 2;
            }
            ++i;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "vexo-lod: unknown option '%s'\n", arg);
            PrintUsage(stderr);
            return 2;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty() || files.size() > 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string& in = files[0];
    const std::string& out = files.size() == 2 ? files[1] : in;

    Model model(in.c_str());
    if (!model.Load()) {
        std::fprintf(stderr, "vexo-lod: could not read the model '%s'\n", in.c_str());
        return 1;
    }
    CalcLODModel calc(&model);
    if (calc.NumFaces() == 0) {
        std::fprintf(stderr, "vexo-lod: the model '%s' has no triangles to reduce\n", in.c_str());
        return 1;
    }
    calc.InitLOD(false);
    if (!calc.PutLOD()) {
        std::fprintf(stderr, "vexo-lod: could not store the level of detail in '%s'\n", in.c_str());
        return 1;
    }
    if (levels >= 0)
        PutLODTopos(&model, levels);

    // Written beside the target first, so that a failed write never leaves
    // a damaged file where a good one was.
    const std::string temp = out + ".tmp" + std::to_string(getpid());
    model.SetFileName(temp.c_str());
    if (!model.Save() || std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "vexo-lod: could not write '%s'\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d vertices, %d faces, collapses down to %d vertices\n", out.c_str(), calc.NumVerts(),
                calc.NumFaces(), calc.MinVerts());
    for (int i = 0; i < model.NumLODTopos(); ++i)
        std::printf("  level %d: %d vertices, %d faces\n", i + 1, model.GetLODTopo(i)->NumUsedVerts(),
                    model.GetLODTopo(i)->NumFaces());
    return 0;
}
