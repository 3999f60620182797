// The whole program under the software renderer: the Solo level at 800 x 600
// and at 1280 x 720, with the HUD and without, beside the viewer's one-ship
// scene in the same window size (the ratio is the figure; the two Solo runs
// give the HUD's share of the frame), the time from start to the first menu
// frame, and the peak memory of a running game. Needs a display: run it under
//
//     xvfb-run -a -s "-screen 0 1024x768x24" build/bin/bench_game_frame [--frames N]
//
// Every measurement is a process of its own. Frame rates come from two runs
// of different lengths, (N2 - N1) / (T2 - T1), so that start-up, level
// loading and shutdown cancel out; the median of three such rates is taken,
// the three scenes of a window size measured in turns, as the machine may
// be shared. The game limits itself to 60 frames per
// second; the level is measured both through the real `zendrak` (limited)
// and in a process of this program that runs the same game with the limit
// off (a re-run of this program with --solo-child).

#include <Game/Match/Game.h>
#include <Game/App/GameApp.h>
#include <Utils/DataPath.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
    bool ok = false;
    double seconds = 0.0;
    long peakKiB = 0; // the child's peak resident set
};

// Runs a program to its end, timing it and reading its peak memory.
RunResult Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_game_frame: cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return result;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKiB = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok)
        std::fprintf(stderr, "bench_game_frame: %s failed (status %d)\n", argv[0], status);
    return result;
}

std::string ProgramDir()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// A fresh home per run, so that no settings or logs of an earlier run count.
std::string FreshHome(const std::string& name)
{
    const fs::path home = fs::temp_directory_path() / ("zendrak-bench-" + std::to_string(getpid())) / name;
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home, ec);
    return home.string();
}

// Frames per second from a short and a long run of the same program.
struct Rate {
    double fps = 0.0;
    long peakKiB = 0;
    bool ok = false;
};

template <class Command> Rate MeasureOnce(int shortFrames, int longFrames, Command command)
{
    const RunResult a = Run(command(shortFrames));
    const RunResult b = Run(command(longFrames));
    Rate rate;
    rate.ok = a.ok && b.ok && b.seconds > a.seconds;
    if (rate.ok)
        rate.fps = (longFrames - shortFrames) / (b.seconds - a.seconds);
    rate.peakKiB = std::max(a.peakKiB, b.peakKiB);
    return rate;
}

using Command = std::function<std::vector<std::string>(int frames)>;

// The median rate of each command over three rounds; each round runs every
// command once, in turn, so that a shared machine's changing load weighs on
// all of them alike.
std::vector<Rate> MeasureRates(int shortFrames, int longFrames, const std::vector<Command>& commands)
{
    constexpr int kRounds = 3;
    std::vector<std::vector<Rate>> rounds(commands.size());
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < commands.size(); ++i)
            rounds[i].push_back(MeasureOnce(shortFrames, longFrames, commands[i]));
    std::vector<Rate> medians;
    for (std::vector<Rate>& rates : rounds) {
        Rate median;
        for (const Rate& r : rates)
            median.peakKiB = std::max(median.peakKiB, r.peakKiB);
        median.ok = std::all_of(rates.begin(), rates.end(), [](const Rate& r) { return r.ok; });
        if (median.ok) {
            std::sort(rates.begin(), rates.end(), [](const Rate& x, const Rate& y) { return x.fps < y.fps; });
            median.fps = rates[kRounds / 2].fps;
        }
        medians.push_back(median);
    }
    return medians;
}

// In this process: the Solo level as `zendrak --single Solo --frames N` runs
// it, with the frame limit off, in a window of the given size, with or
// without the HUD.
int RunSoloChild(const std::string& home, long frames, const std::string& width, const std::string& height,
                 bool hud)
{
    if (chdir(home.c_str()) != 0)
        return 1;
    std::ofstream("Config.lua") << "cfg = { music = 1, gfx_texturesize = 0 }\n";
    AddDataDir(Str(ZENDRAK_BUILD_DATA_DIR));
    setenv("ZENDRAK_NONINTERACTIVE", "1", 1);
    GameApp app;
    app.options.cfgOverrides = {{"game_start_level", "Solo"}, {"net_machine_type", "1"},
                                {"game_type", "1"},           {"window_width", width},
                                {"window_height", height},    {"window_fullscreen", "0"},
                                {"gfx_maxfps", "0"},          {"gfx_drawHUD", hud ? "1" : "0"}};
    app.options.startAtOnce = true;
    app.options.quitAfterFrames = frames;
    char program[] = "zendrak";
    char* argv[] = {program, nullptr};
    app.EntryPoint(1, argv);
    if (!game)
        return 1;
    app.MainLoop();
    app.ExitPoint(false);
    return 0;
}

void PrintRate(const char* what, const Rate& r)
{
    if (r.ok)
        std::printf("%-50s %8.1f fps\n", what, r.fps);
    else
        std::printf("%-50s   failed\n", what);
}

} // namespace

struct WindowSize {
    const char* text; // WIDTHxHEIGHT
    const char* width;
    const char* height;
};

int main(int argc, char** argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--solo-child") == 0)
        return RunSoloChild(argv[2], std::atol(argv[3]), argv[4], argv[5], std::strcmp(argv[6], "1") == 0);

    int longFrames = 1200;
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0)
        longFrames = std::max(20, std::atoi(argv[2]));
    else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_game_frame [--frames N]   (under a display, e.g. xvfb-run -a)\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_game_frame: needs a display; run it under xvfb-run -a\n");
        return 2;
    }
    const int shortFrames = longFrames / 10;
    const std::string bin = ProgramDir();
    const std::string self = bin + "/bench_game_frame";
    const std::string zendrak = bin + "/zendrak";
    const std::string viewer = bin + "/vexo-view";
    const std::string ship = std::string(ZENDRAK_BUILD_DATA_DIR) + "/Models/Ships/Wasp.mdl";
    const std::string data = ZENDRAK_BUILD_DATA_DIR;

    std::printf("Frames: %d minus %d, median of 3, %ld processors\n", longFrames, shortFrames,
                sysconf(_SC_NPROCESSORS_ONLN));

    bool allOk = true;
    int runs = 0;
    for (const WindowSize& size :
         {WindowSize{"800x600", "800", "600"}, WindowSize{"1280x720", "1280", "720"}}) {
        const Command viewerRun = [&](int n) {
            return std::vector<std::string>{viewer,     "--data",          data, "--size", size.text,
                                            "--frames", std::to_string(n), ship};
        };
        const auto solo = [&](bool hud) {
            return Command([&, hud](int n) {
                return std::vector<std::string>{self,
                                                "--solo-child",
                                                FreshHome("free" + std::to_string(runs++)),
                                                std::to_string(n),
                                                size.width,
                                                size.height,
                                                hud ? "1" : "0"};
            });
        };
        const std::vector<Rate> rates =
            MeasureRates(shortFrames, longFrames, {viewerRun, solo(true), solo(false)});
        const Rate& viewerRate = rates[0];
        const Rate& soloHud = rates[1];
        const Rate& soloBare = rates[2];
        const std::string at = std::string(" at ") + size.text;
        PrintRate(("one ship (vexo-view)" + at).c_str(), viewerRate);
        PrintRate(("Solo level, frame limit off" + at).c_str(), soloHud);
        PrintRate(("Solo level, frame limit off, no HUD" + at).c_str(), soloBare);
        if (viewerRate.ok && soloHud.ok && soloBare.ok) {
            std::printf("%-50s %8.3f   (aim: 0.7 or more)\n", ("ratio level / one ship" + at).c_str(),
                        soloHud.fps / viewerRate.fps);
            std::printf("%-50s %8.3f   (without the HUD)\n", ("ratio level, no HUD / one ship" + at).c_str(),
                        soloBare.fps / viewerRate.fps);
            std::printf("%-50s %7.1f %%   (aim: under 10 %%)\n",
                        ("HUD share of the level's frame" + at).c_str(),
                        100.0 * (1.0 - soloHud.fps / soloBare.fps));
        }
        allOk = allOk && viewerRate.ok && soloHud.ok && soloBare.ok;
    }
    const Rate soloCapped = MeasureOnce(shortFrames, longFrames / 2, [&](int n) {
        return std::vector<std::string>{
            zendrak,          "--home",     FreshHome("capped" + std::to_string(n)),
            "--single",       "Solo",       "--size",
            "800x600",        "--windowed", "--frames",
            std::to_string(n)};
    });

    // Start-up: the first menu frame, then the program quits (its shutdown
    // is part of the time, so the figure is an upper bound).
    const RunResult menu =
        Run({zendrak, "--home", FreshHome("menu"), "--size", "800x600", "--windowed", "--frames", "1"});

    PrintRate("Solo level, zendrak (limited to 60) at 800x600", soloCapped);
    if (menu.ok)
        std::printf("%-50s %8.3f s (aim: under 1 s; includes the shutdown)\n", "start to first menu frame",
                    menu.seconds);
    else
        std::printf("%-50s   failed\n", "start to first menu frame");
    std::printf("%-50s %8.1f MB (aim: under 300 MB)\n", "peak memory of a running game (zendrak)",
                soloCapped.peakKiB / 1024.0);

    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("zendrak-bench-" + std::to_string(getpid())), ec);
    return allOk && soloCapped.ok && menu.ok ? 0 : 1;
}
