#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Running the engine's programs (viewer, generators) from tests.
namespace programtest {

// Runs args[0] with the arguments args in `dir`, its output and messages
// appended to dir/output.txt, its input replayed from the file `replay` when
// given (no replay and no extra data directory otherwise), and waits at most
// 60 seconds. Its exit code, or -1 when it did not end by itself.
int RunProgram(const std::filesystem::path& dir, std::vector<std::string> args, const char* replay = nullptr);

// The path of a program built into the same directory as the running test
// executable; empty when that directory cannot be told.
std::string SiblingProgram(const char* name);

} // namespace programtest
