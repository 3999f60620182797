// vexo-lod MODEL [OUT]: computes a model's progressive mesh (the collapse
// target of every vertex and the order of the collapses) and writes the model
// with it to OUT, or back to MODEL. Everything else in the file is kept.
#include <Vexo/LOD.h>
#include <Vexo/Model.h>
#include <Vexo/Topology.h>
#include <Utils/Str.h>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: vexo-lod MODEL [OUT]\n");
        return 2;
    }
    const std::string in = argv[1];
    const std::string out = argc == 3 ? argv[2] : in;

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
    return 0;
}
