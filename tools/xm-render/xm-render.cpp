// Renders an XM module offline to a 16-bit stereo WAV file, through the
// game's music replay and mixer: xm-render MODULE OUT.wav [seconds]
#include "Game/Music/Music.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: xm-render MODULE OUT.wav [seconds]\n");
        return 2;
    }
    double seconds = 30.0;
    if (argc == 4) {
        char* end = nullptr;
        seconds = std::strtod(argv[3], &end);
        if (!end || *end != '\0' || !(seconds > 0.0) || seconds > 3600.0) {
            std::fprintf(stderr, "xm-render: seconds must be a number above 0 and at most 3600\n");
            return 2;
        }
    }
    constexpr int kRate = 32000; // the rate the game plays music at
    if (!MusicRenderToWav(argv[1], argv[2], seconds, kRate)) {
        std::fprintf(stderr, "xm-render: could not render '%s' to '%s': %s\n", argv[1], argv[2],
                     MusicLastError());
        return 1;
    }
    return 0;
}
