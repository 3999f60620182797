/*
 * Runs built programs as child processes for tests and parses the BMP screenshots they leave. A
 * test typically gets a path from SiblingProgram, starts it with RunProgram inside a TempDir's
 * path, then loads the image with Bmp::Load before calling At. Load has to succeed first, because
 * At indexes the bytes without a range check.
 */
#include "ProgramHelpers.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace programtest {

bool Bmp::Load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size test comes first, so the header reads below stay inside the buffer.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    width = Le32(18);
    height = Le32(22);
    // Rows are padded to four bytes: a 5 by 2 image has 16-byte rows and needs 54 + 32 = 86 bytes.
    // A negative height, which marks a top-down BMP, is refused.
    return width > 0 && height > 0 && Le16(28) == 24 &&
           bytes.size() >= 54 + size_t(RowSize()) * size_t(height);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vexo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

int RunProgram(const std::filesystem::path& dir, std::vector<std::string> args, const char* replay)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Done before the redirect and execv, so output.txt and a relative program path resolve
        // inside `dir`.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (FILE* out = std::freopen("output.txt", "a", stdout))
            dup2(fileno(out), 2);
        if (replay)
            setenv("ZENDRAK_INPUT_REPLAY", replay, 1);
        else
            unsetenv("ZENDRAK_INPUT_REPLAY");
        unsetenv("ZENDRAK_DATA");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails; _exit ends the child without running the test process's exit
        // handlers.
        _exit(127);
    }
    if (pid < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so no zombie remains.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SiblingProgram(const char* name)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / name).string();
}

} // namespace programtest
