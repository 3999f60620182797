/*
 * Runs a program through the shell, catches its output in a temporary file and decodes the logs
 * and screenshots it leaves. RunZendrak only picks the program; RunProgram quotes the command's
 * words with Quote and gets the output back with ReadFile, which ReadBmp uses as well. Scratch
 * paths carry the process id, so test processes running side by side do not share files.
 */
#include "LauncherHelpers.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace launchertest {

namespace {

// A single quote cannot be escaped inside a single-quoted shell word, so the word is closed, an
// escaped quote is added and the word is reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

RunResult RunZendrak(const std::vector<std::string>& args, const std::vector<std::string>& env, int seconds)
{
    return RunProgram(ZENDRAK_BIN, args, env, seconds);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, int seconds)
{
    static int runs = 0;
    const std::string out =
        "/tmp/zendrak-launcher-out-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    std::string command = "env";
    // "-DISPLAY" becomes -u 'DISPLAY'. Put removals before settings in the list, as env takes
    // options only ahead of its first NAME=value.
    for (const std::string& e : env)
        command += e[0] == '-' ? " -u " + Quote(e.substr(1)) : " " + Quote(e);
    // A program that overruns is stopped by timeout, which then exits with 124, so a hang shows up
    // as that exit code.
    command += " timeout " + std::to_string(seconds) + " " + Quote(program);
    for (const std::string& a : args)
        command += " " + Quote(a);
    command += " > " + Quote(out) + " 2>&1";
    RunResult result;
    const int status = std::system(command.c_str());
    // -1 means the shell itself did not end normally or could not be started.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(out);
    std::remove(out.c_str());
    return result;
}

std::string FreshDir(const std::string& name)
{
    const std::string dir = "/tmp/zendrak-launcher-test-" + std::to_string(getpid()) + "-" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& t : texts) {
        // The search resumes behind the previous match, so a text listed twice must occur twice.
        // The assertion below leaves this function only; the calling test goes on.
        const size_t found = log.find(t, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t << "\n" << log;
        at = found + t.size();
    }
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool ReadBmp(const std::string& path, Picture& out)
{
    const std::string d = ReadFile(path);
    // 54 bytes are the file header and the info header together, so the fixed offsets read below
    // exist.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M')
        return false;
    auto u32 = [&](size_t at) {
        // The bytes go through uint8_t first, since a signed char above 127 would spread its sign
        // over the higher bytes.
        return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
    };
    const uint32_t offset = u32(10);
    const int width = static_cast<int>(u32(18));
    const int height = static_cast<int>(u32(22));
    const int bits = static_cast<uint8_t>(d[28]) | static_cast<uint8_t>(d[29]) << 8;
    if (bits != 24 || width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return false;
    // Rows in the file are padded to a multiple of four bytes: a width of 5 takes 15 bytes and is
    // stored in 16.
    const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    if (offset + row * height > d.size())
        return false;
    // The picture is written only once the checks have passed; a refused file leaves it as it was.
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const char* src = d.data() + offset + row * (height - 1 - y); // bottom row first in the file
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &out.rgb[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = static_cast<uint8_t>(src[x * 3 + 2]);
            px[1] = static_cast<uint8_t>(src[x * 3 + 1]);
            px[2] = static_cast<uint8_t>(src[x * 3 + 0]);
        }
    }
    return true;
}

} // namespace launchertest
