// zendrak-server: the dedicated server alone, with no window system, sound
// device or GL in the process.
//
//   zendrak-server LEVEL [options]   (as zendrak --dedicated LEVEL [options])
#include "Launcher.h"
#include <cstdio>
#include <string>
#include <vector>

int RunWindowedGame(const LauncherOptions&, int, char**, const std::string&, const std::string&,
                    const std::string&)
{
    std::fprintf(stderr, "zendrak-server: runs a dedicated server only: zendrak-server LEVEL [options]\n");
    return 2;
}

int main(int argc, char** argv)
{
    // A first argument that is not an option names the level.
    std::vector<char*> args(argv, argv + argc);
    std::string dedicated = "--dedicated";
    if (argc >= 2 && argv[1][0] != '-')
        args.insert(args.begin() + 1, dedicated.data());
    args.push_back(nullptr);
    return LauncherMain(static_cast<int>(args.size()) - 1, args.data());
}
