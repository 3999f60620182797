/*
 * Reads the command line in one pass from left to right, comparing each argument with the known
 * option names and storing its value in the ViewerOptions it is given. Numbers go through two
 * strict helpers that refuse trailing text and leave their target alone on failure. The first
 * problem ends the pass, so options stored before it keep their new values. The model name and the
 * implied frame count depend on the whole line and are settled after the loop.
 */
#include "ViewerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A null or empty text fails here, so callers can pass the value of an option that came last. The
// range is checked on the long, before the cast could cut it down to int.
bool ParseInt(const char* text, int lo, int hi, int& out)
{
    if (!text || !*text)
        return false;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseAngle(const char* text, float& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    // strtof accepts "inf" and "nan" and turns an overflow into infinity; isfinite keeps all of
    // these away from the camera.
    if (*end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace

const char* ViewerUsage()
{
    return "usage: vexo-view [options] MODEL\n"
           "  --screenshot FILE  write the last frame as a BMP file and quit\n"
           "  --frames N         quit after N frames (1 when only --screenshot is given)\n"
           "  --heading DEG      starting orbit heading (default 30)\n"
           "  --pitch DEG        starting orbit pitch (default -25, from above)\n"
           "  --data DIR         also look for data files in DIR (may repeat)\n"
           "  --lod N            start at the level of detail that draws about N vertices\n"
           "  --size WxH         the window's size (default 800x600)\n"
           "keys: arrows or left mouse drag orbit, +/- or PageUp/PageDown or the wheel zoom,\n"
           "      [ and ] step the level of detail down and up, Home resets the view,\n"
           "      Escape quits\n";
}

bool ParseViewerOptions(int argc, char** argv, ViewerOptions& out, std::string& error, bool& help)
{
    help = false;
    bool framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            help = true;
            return false;
        }
        if (std::strcmp(arg, "--screenshot") == 0) {
            if (!value || !*value) {
                error = "--screenshot needs a file name";
                return false;
            }
            out.screenshot = value;
            // Steps over the value, which would otherwise be read as the model name in the next
            // round.
            ++i;
        } else if (std::strcmp(arg, "--frames") == 0) {
            if (!ParseInt(value, 1, 1000000, out.frames)) {
                error = "--frames needs a whole number from 1 to 1000000";
                return false;
            }
            framesGiven = true;
            ++i;
        } else if (std::strcmp(arg, "--heading") == 0 || std::strcmp(arg, "--pitch") == 0) {
            // Both names start with two dashes, so the character at index 2 tells 'h' from 'p'.
            float& angle = arg[2] == 'h' ? out.heading : out.pitch;
            if (!ParseAngle(value, angle)) {
                error = std::string(arg) + " needs a number of degrees";
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--lod") == 0) {
            if (!ParseInt(value, 1, 65536, out.lodVerts)) {
                error = "--lod needs a vertex count from 1 to 65536";
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--size") == 0) {
            // For "800x600", x points at index 3, w becomes "800" and x + 1 reads "600".
            // "800x600x2" fails because the height has text left over.
            const char* x = value ? std::strchr(value, 'x') : nullptr;
            const std::string w = x ? std::string(value, x) : std::string();
            if (!x || !ParseInt(w.c_str(), 64, 8192, out.width) || !ParseInt(x + 1, 64, 8192, out.height)) {
                error = "--size needs WIDTHxHEIGHT, each from 64 to 8192";
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--data") == 0) {
            if (!value || !*value) {
                error = "--data needs a directory";
                return false;
            }
            ++i; // taken by the caller, which owns the data search path
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" does not come here; it is taken as a model name.
            error = std::string("unknown option ") + arg;
            return false;
        } else if (out.model.empty()) {
            out.model = arg;
        } else {
            error = std::string("more than one model given: ") + arg;
            return false;
        }
    }
    if (out.model.empty()) {
        error = "no model file given";
        return false;
    }
    // --screenshot alone draws one frame. With --frames 10 the count stays 10 and the tenth frame
    // is the one written.
    if (!out.screenshot.empty() && !framesGiven)
        out.frames = 1;
    return true;
}
