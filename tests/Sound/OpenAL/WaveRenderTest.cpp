// Renders a played sound through OpenAL Soft's wave-file writer and looks for
// it in the output. OpenAL reads its driver choice and configuration once per
// process, so the playing half runs in a child process of this test program
// with its own environment.
#include "Sound/SoundTestUtil.h"

#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace soundtest;

namespace {

constexpr double kToneHz = 660.0;
constexpr const char* kChildVariable = "ZENDRAK_WAVE_RENDER_DIR";

// "NAME=value" for the child's environment, appended in place: GCC 12 warns
// falsely (-Warray-bounds) on a concatenation of temporaries here.
std::string ChildSetting(const std::string& value)
{
    std::string setting = kChildVariable;
    setting.append(1, '=').append(value);
    return setting;
}

// Power of one frequency in the samples (Goertzel), per sample.
double PowerAt(const std::vector<double>& x, double hz, double rate)
{
    const double w = 2.0 * M_PI * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return power / static_cast<double>(x.size() * x.size());
}

// Runs one test of this program in a child process whose environment is ours
// with the given entries replacing the OpenAL and child-mode variables. True
// when the child ran and passed within 30 s.
::testing::AssertionResult RunChild(const std::string& test, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ALSOFT_DRIVERS=", 0) != 0 && entry.rfind("ALSOFT_CONF=", 0) != 0 &&
            entry.rfind(kChildVariable, 0) != 0)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return ::testing::AssertionFailure() << "could not start " << exe;
    int status = 0;
    for (int waited = 0; waited < 30000; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                       ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << test << " failed in the child process";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return ::testing::AssertionFailure() << test << " did not finish";
}

// The playing half: a positional voice in front of the listener plays the
// tone once through the wave writer.
TEST(WaveRenderChild, PlaysTheToneWhenRunByTheRenderTest)
{
    const char* dir = std::getenv(kChildVariable);
    if (!dir)
        GTEST_SKIP() << "runs only as the child of WaveRender.PlayedToneReachesTheWaveFile";
    SoundLib lib;
    lib.SetBaseDir(Str(dir));
    const int id = lib.LoadSound("tone.wav");
    ASSERT_GE(id, 0);
    SoundSystem::Create(nullptr, 0, nullptr);
    SoundSystem* sound = SoundSystem::instance.get();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->DriverInfo() >> 24, SOUND_DRIVER_DEVICE);
    sound->Start();
    sound->refDistance = 4;
    sound->listener.rolloff = 0.05f;
    sound->listener.position = Point3Vexo(0, 0, 0);
    sound->listener.front = Point3Vexo(0, 1, 0);
    sound->listener.up = Point3Vexo(0, 0, 1);
    sound->listener.flags = LISTENER_POSITION | LISTENER_ORIENTATION | LISTENER_SETUP;
    Voice* voice = sound->CreateVoice(lib.GetSound(id), 0);
    ASSERT_NE(voice, nullptr);
    voice->position = Point3Vexo(0, 2, 0);
    voice->flags |= VOICE_POSITION;
    voice->command = VOICE_CMD_PLAY;
    sound->Commit();
    for (int waited = 0; waited < 5000 && voice->IsPlaying(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(voice->IsPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SoundSystem::instance = nullptr; // closing the device completes the file
}

// Without any usable driver no device opens: the system falls back to the
// null sound, and everything still works.
TEST(WaveRenderChild, FallsBackToTheNullSoundWhenRunWithoutDrivers)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "runs only as the child of WaveRender.NoDeviceGivesTheNullSound";
    SoundSystem::Create(nullptr, 0, nullptr);
    ASSERT_NE(SoundSystem::instance.get(), nullptr);
    EXPECT_EQ(SoundSystem::instance->DriverInfo() >> 24, SOUND_DRIVER_NULL);
    WaveSound beep;
    beep.SetData(Tone(440, 0.02));
    Voice* v = SoundSystem::instance->CreateVoice(&beep, 0);
    ASSERT_NE(v, nullptr);
    SoundSystem::instance->Start();
    v->command = VOICE_CMD_PLAY;
    SoundSystem::instance->Commit();
    EXPECT_TRUE(v->IsPlaying());
    SoundSystem::instance->ReleaseVoice(v);
    SoundSystem::instance = nullptr;
}

TEST(WaveRender, NoDeviceGivesTheNullSound)
{
    EXPECT_TRUE(RunChild("WaveRenderChild.FallsBackToTheNullSoundWhenRunWithoutDrivers",
                         {"ALSOFT_DRIVERS=no-such-driver", ChildSetting("1")}));
}

TEST(WaveRender, PlayedToneReachesTheWaveFile)
{
    TempDir dir;
    dir.Write("tone.wav", MakeWav(Tone(kToneHz, 0.4, 22050, 1, 16000)));
    const std::string output = dir.Dir() + "out.wav";
    const std::string conf = "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                             "hrtf = false\n[wave]\nfile = " +
                             output + "\n";
    const std::string confFile = dir.Write("alsoft.conf", std::vector<uint8_t>(conf.begin(), conf.end()));

    ASSERT_TRUE(RunChild("WaveRenderChild.PlaysTheToneWhenRunByTheRenderTest",
                         {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + confFile, ChildSetting(dir.Dir())}));

    std::ifstream in(output, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no output file";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WavData rendered;
    std::string error;
    ASSERT_TRUE(ParseWav(bytes.data(), bytes.size(), rendered, &error)) << error;
    MixToMono(rendered);
    ASSERT_GT(rendered.Seconds(), 0.4);

    // Find the loud part and compare the tone's frequency with others there.
    std::vector<double> x;
    for (int16_t s : rendered.samples)
        x.push_back(s / 32768.0);
    size_t first = 0;
    while (first < x.size() && std::abs(x[first]) < 0.01)
        ++first;
    ASSERT_LT(first, x.size()) << "the output is silent";
    const size_t length = std::min<size_t>(x.size() - first, rendered.sampleRate / 4);
    const std::vector<double> part(x.begin() + first, x.begin() + first + length);
    const double rate = rendered.sampleRate;
    const double tone = PowerAt(part, kToneHz, rate);
    for (double other : {220.0, 440.0, 1000.0, 1320.0, 3000.0})
        EXPECT_GT(tone, 100.0 * PowerAt(part, other, rate)) << other << " Hz";
    // Amplitude of the tone: 16000/32768 at the source, attenuated little at 2 units.
    EXPECT_GT(std::sqrt(tone) * 2.0, 0.05);
}

} // namespace
