#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Running the engine's programs (viewer, generators) from tests, and reading
// the screenshots they write.
namespace programtest {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A 24-bit BMP as the renderer writes it: bottom row first, rows padded to
// four bytes.
struct Bmp {
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;

    // False unless the file is a whole 24-bit BMP.
    bool Load(const std::filesystem::path& file);
    int RowSize() const { return (3 * width + 3) & ~3; }
    // (x, y) from the lower-left corner, as OpenGL counts.
    Rgb At(int x, int y) const
    {
        const size_t o = 54 + size_t(y) * RowSize() + size_t(x) * 3;
        return {bytes[o + 2], bytes[o + 1], bytes[o]};
    }
    int Le16(int o) const { return bytes[o] | bytes[o + 1] << 8; }
    int Le32(int o) const { return Le16(o) | Le16(o + 2) << 16; }
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

// Runs args[0] with the arguments args in `dir`, its output and messages
// appended to dir/output.txt, its input replayed from the file `replay` when
// given (no replay and no extra data directory otherwise), and waits at most
// 60 seconds. Its exit code, or -1 when it did not end by itself.
int RunProgram(const std::filesystem::path& dir, std::vector<std::string> args, const char* replay = nullptr);

// The path of a program built into the same directory as the running test
// executable; empty when that directory cannot be told.
std::string SiblingProgram(const char* name);

} // namespace programtest
