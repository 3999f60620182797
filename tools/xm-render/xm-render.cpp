// Renders an XM module offline to a 16-bit stereo WAV file, through the
// game's music replay and mixer: xm-render MODULE OUT.wav [seconds]
#include <ToolArgs.h>
#include "Game/Music/Music.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed =
        tools::ParseToolArgs(argc, argv, "xm-render",
                             "Usage: xm-render MODULE OUT.wav [SECONDS]\n"
                             "Renders an XM module through the game's music player to a 16-bit stereo\n"
                             "WAV file at 32000 Hz, SECONDS long (30; at most 3600).\n"
                             "  -h, --help  show this text\n",
                             {}, 2, 3, args);
    if (parsed >= 0)
        return parsed;
    double seconds = 30.0;
    if (args.files.size() == 3) {
        char* end = nullptr;
        seconds = std::strtod(args.files[2].c_str(), &end);
        if (!end || *end != '\0' || !(seconds > 0.0) || seconds > 3600.0) {
            std::fprintf(stderr, "xm-render: seconds must be a number above 0 and at most 3600\n");
            return 2;
        }
    }
    constexpr int kRate = 32000; // the rate the game plays music at
    const char* module = args.files[0].c_str();
    const char* wav = args.files[1].c_str();
    if (!MusicRenderToWav(module, wav, seconds, kRate)) {
        std::fprintf(stderr, "xm-render: could not render '%s' to '%s': %s\n", module, wav, MusicLastError());
        return 1;
    }
    return 0;
}
