// zendrak-server: the dedicated server alone, with no window system, sound
// device or GL in the process.
//
//   zendrak-server LEVEL [options] [CONFIG]   (as zendrak --dedicated LEVEL [options])
#include "Launcher.h"
#include "ServerOptions.h"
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
    ServerCommandLine line;
    std::string error;
    if (!ParseServerArguments(argc, argv, line, error)) {
        std::fprintf(stderr, "zendrak-server: %s\nTry 'zendrak-server --help'.\n", error.c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(ServerUsage(), stdout);
        return 0;
    }
    std::vector<char*> args;
    args.push_back(argv[0]);
    for (std::string& arg : line.launcherArgs)
        args.push_back(arg.data());
    args.push_back(nullptr);
    return LauncherMain(static_cast<int>(args.size()) - 1, args.data());
}
