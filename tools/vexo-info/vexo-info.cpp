// vexo-info FILE...: prints what engine data files hold (records, chunks and
// sizes; a model's channels, topologies, sub-models, bones and colliders; a
// texture's size and format; a material library's materials).
#include <Vexo/VexoInfo.h>
#include <Utils/Str.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: vexo-info FILE...\n");
        return 2;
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
