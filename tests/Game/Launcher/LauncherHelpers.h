#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace launchertest {

struct RunResult {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

// Runs the real zendrak with the arguments (each quoted), at most
// `seconds` long. `env` entries ("NAME=value", or "-NAME" to remove one)
// apply to the child only.
RunResult RunZendrak(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                     int seconds = 120);
// The same for another program.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}, int seconds = 120);

// A fresh, empty directory under the test temp directory.
std::string FreshDir(const std::string& name);
std::string ReadFile(const std::string& path);
// Fails the test unless every text stands in the log, in the order given.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts);
void WriteFile(const std::string& path, const std::string& text);

// A 24-bit BMP as rows of RGB, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
bool ReadBmp(const std::string& path, Picture& out);

} // namespace launchertest
