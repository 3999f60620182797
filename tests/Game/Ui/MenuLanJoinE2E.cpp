// A client joined through the menu's LAN list: a dedicated server announces
// its game on loopback, a windowed game's network page lists it, and Enter
// on its row connects. Real processes on loopback, on ports of their own
// (net_port, net_lan_port) so that other games on the host stay apart.
#include "ProgramHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program running in the background, its output in dir/server.txt and its
// input empty; stopped and reaped when the object goes.
class Background {
public:
    Background(const fs::path& dir, std::vector<std::string> args)
    {
        pid = fork();
        if (pid != 0)
            return;
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        const int out = open("server.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        unsetenv("ZENDRAK_INPUT_REPLAY");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~Background()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    pid_t pid = -1;
};

bool WaitForText(const fs::path& file, const std::string& text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(MenuLanJoin, TheNetworkPageListsAnAnnouncedGameAndEnterJoinsIt)
{
    const std::string program = programtest::SiblingProgram("zendrak");
    if (program.empty() || !fs::exists(program))
        GTEST_SKIP() << "zendrak is not built next to the tests";
    if (!fs::exists(fs::path(ZENDRAK_BUILT_DATA_DIR) / "Textures" / "Menu_00.tga"))
        GTEST_SKIP() << "the generated data is not built";
    programtest::TempDir dir;
    const fs::path serverHome = dir.path / "server", clientHome = dir.path / "client";

    const std::vector<std::string> ports = {"net_port=23740", "net_lan_port=23741"};
    std::vector<std::string> serverArgs = {program,       "--home",    serverHome.string(),
                                           "--dedicated", "Arena",     "--min-players",
                                           "0",           "--seconds", "60"};
    for (const char* set : {"net_broadcast=127.255.255.255", "net_game_name=Lan join test", "game_type=3"})
        serverArgs.insert(serverArgs.end(), {"--set", set});
    for (const std::string& set : ports)
        serverArgs.insert(serverArgs.end(), {"--set", set});
    Background server(dir.path, serverArgs);
    ASSERT_GT(server.pid, 0);
    // Its level loaded (which takes a while on a loaded machine), the server
    // announces its game from the next step on.
    ASSERT_TRUE(WaitForText(serverHome / "Vexo.log", "Dedicated server: level ", 60.0))
        << ReadFile(dir.path / "server.txt");

    // From the menu's first frame: the network page, then (once a few
    // announcements had time to come) down past the two typed rows and the
    // heading to the first game, and Enter.
    std::ofstream(dir.path / "input.txt") << "500 down tab\n550 up tab\n"
                                             "5000 down down\n5100 up down\n"
                                             "5400 down down\n5500 up down\n"
                                             "5800 down enter\n5900 up enter\n";
    std::vector<std::string> clientArgs = {program,     "--home", clientHome.string(), "--size", "640x480",
                                           "--seconds", "15"};
    for (const std::string& set : ports)
        clientArgs.insert(clientArgs.end(), {"--set", set});
    const int exitCode = programtest::RunProgram(dir.path, clientArgs, (dir.path / "input.txt").c_str());
    ASSERT_EQ(exitCode, 0) << ReadFile(dir.path / "output.txt");

    const std::string log = ReadFile(clientHome / "Vexo.log");
    const size_t found = log.find("LAN game found: Lan join test (CAPTURE) at 127.0.0.1\n");
    ASSERT_NE(found, std::string::npos) << log;
    const size_t started = log.find("mode CAPTURE\n", found);
    ASSERT_NE(started, std::string::npos) << "the game's mode comes from the announcement\n" << log;
    EXPECT_NE(log.find("Connecting to server 127.0.0.1", started), std::string::npos) << log;
    EXPECT_NE(log.find("Connected to server, client id=1", started), std::string::npos) << log;
    EXPECT_NE(ReadFile(serverHome / "Vexo.log").find("Client 1 connected"), std::string::npos);
}

} // namespace
