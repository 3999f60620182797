/*
 * Checks how a SoundSystem plays, pauses and frees voices, with the same tests run on the OpenAL
 * device and on the null driver. A caller writes its wishes into the fields of a Voice or of the
 * listener and marks them with a command or flag; Commit then applies them and clears the marks.
 * Playback runs in real time, so the tests wait for short tones to end. The last tests work
 * without the fixture, on the shared instance and on two systems side by side.
 */
#include "Sound/SoundTestUtil.h"

#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace soundtest;

namespace {

// Every test runs on the real device of OpenAL Soft's null backend
// (ALSOFT_DRIVERS=null) and on the library's own null sound.
class SoundSystemTest : public ::testing::TestWithParam<unsigned> {
protected:
    // Declared before the sounds and so destroyed after them: a sound that goes away detaches its
    // voices while the system still exists.
    SoundSystem system;
    WaveSound beep;   // 50 ms
    WaveSound stereo; // music-style, two channels

    void SetUp() override
    {
        // The test parameter is passed on as the Init flags: 0 asks for the real device,
        // SOUNDF_NULL for the null sound.
        ASSERT_TRUE(system.Init(nullptr, GetParam(), nullptr));
        ASSERT_TRUE(system.Start());
        beep.SetData(Tone(440, 0.05));
        stereo.SetData(Tone(440, 0.05, 22050, 2));
    }
    bool RealDevice() const { return GetParam() == 0; }

    // Waits (bounded) until the voice is no longer playing.
    static bool WaitUntilStopped(const Voice* v, int maxMs = 3000)
    {
        // Looks every 10 ms, so the default limit allows 300 rounds of waiting.
        for (int waited = 0; waited < maxMs; waited += 10) {
            if (!v->IsPlaying())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One last look, so a voice that ended during the final sleep still counts as stopped.
        return !v->IsPlaying();
    }
};

TEST_P(SoundSystemTest, DriverInfoNamesTheDriverKind)
{
    // The top byte holds the driver kind and the low 24 bits the output rate. A rate such as 44100
    // is 0xAC44 and fits well below the kind.
    const uint32_t kind = system.DriverInfo() >> 24;
    if (RealDevice()) {
        EXPECT_EQ(kind, SOUND_DRIVER_DEVICE);
        EXPECT_GT(system.DriverInfo() & 0xFFFFFF, 0u); // the output rate
    } else {
        EXPECT_EQ(kind, SOUND_DRIVER_NULL);
    }
}

TEST_P(SoundSystemTest, PlayedVoiceRunsToItsEndAndStopStopsIt)
{
    Voice* v = system.CreateVoice(&beep, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetSound(), &beep);
    // Creating a voice does not start it; that takes a play command and a Commit.
    EXPECT_FALSE(v->IsPlaying());
    v->command = VOICE_CMD_PLAY;
    v->position = Point3Vexo(3, 4, 0);
    v->flags |= VOICE_POSITION;
    system.Commit();
    // Commit uses the command up, so the next Commit does not start the voice over.
    EXPECT_EQ(v->command, VOICE_CMD_NONE);
    EXPECT_EQ(v->flags & VOICE_POSITION, 0u);
    EXPECT_TRUE(v->IsPlaying());
    EXPECT_TRUE(WaitUntilStopped(v));

    v->flags |= VOICE_LOOP;
    v->command = VOICE_CMD_PLAY;
    system.Commit();
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // three lengths of the sound
    // Without the loop flag the 50 ms sound would have ended by now.
    EXPECT_TRUE(v->IsPlaying());
    v->command = VOICE_CMD_STOP;
    system.Commit();
    // Stopping needs no wait: the voice is silent as soon as Commit returns.
    EXPECT_FALSE(v->IsPlaying());
}

TEST_P(SoundSystemTest, PauseHoldsVoicesAndDefersNewPlays)
{
    Voice* running = system.CreateVoice(&beep, 0);
    Voice* later = system.CreateVoice(&stereo, VOICE_INTERFACE);
    running->command = VOICE_CMD_PLAY;
    system.Commit();
    // One voice is already playing when the pause begins, and the other gets its play command
    // during it.
    system.Pause();
    EXPECT_TRUE(system.IsPaused());
    later->command = VOICE_CMD_PLAY;
    system.Commit();
    // Three lengths of both sounds pass while paused: neither has played out.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // A voice held by the pause still counts as playing, and so does one whose start is put off.
    EXPECT_TRUE(running->IsPlaying());
    EXPECT_TRUE(later->IsPlaying());
    system.UnPause();
    EXPECT_FALSE(system.IsPaused());
    // Both must run out after the resume, which shows that they were held and not stopped.
    EXPECT_TRUE(WaitUntilStopped(running));
    EXPECT_TRUE(WaitUntilStopped(later));
    // Pausing twice and resuming twice is harmless.
    system.Pause();
    system.Pause();
    system.UnPause();
    system.UnPause();
    // The voice had already ended, and pausing and resuming must not start it again.
    EXPECT_FALSE(running->IsPlaying());
}

TEST_P(SoundSystemTest, VoicesAreMadeAndFreedSafely)
{
    EXPECT_EQ(system.CreateVoice(nullptr, 0), nullptr);
    WaveSound empty;
    // A sound without data gives no voice, just like a null one.
    EXPECT_EQ(system.CreateVoice(&empty, 0), nullptr);
    Voice* a = system.CreateVoice(&beep, 0);
    Voice* b = system.CreateVoice(&beep, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(system.NumVoices(), 2);
    system.ReleaseVoice(a);
    EXPECT_EQ(system.NumVoices(), 1);
    // The pointer is stale by now, so the system has to recognise its voices by address before it
    // uses one.
    system.ReleaseVoice(a); // already gone: ignored
    system.ReleaseVoice(nullptr);
    SoundSystem other;
    other.Init(nullptr, SOUNDF_NULL, nullptr);
    Voice* foreign = other.CreateVoice(&beep, 0);
    // The voice belongs to the other system, so both counts must stay at 1.
    system.ReleaseVoice(foreign); // not ours: ignored
    EXPECT_EQ(other.NumVoices(), 1);
    EXPECT_EQ(system.NumVoices(), 1);
    // Many voices: past the device's source limit they stay silent but work.
    std::vector<Voice*> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(system.CreateVoice(&beep, 0));
    for (Voice* v : many) {
        ASSERT_NE(v, nullptr);
        // All 300 commands are set first and go out in one Commit, so the voices compete for the
        // device's sources at the same time.
        v->command = VOICE_CMD_PLAY;
    }
    system.Commit();
    for (Voice* v : many)
        system.ReleaseVoice(v);
    // Just b from the start of the test is left, so each of the 300 was freed, with or without a
    // source.
    EXPECT_EQ(system.NumVoices(), 1);
}

TEST_P(SoundSystemTest, OddValuesNeverReachTheDevice)
{
    Voice* v = system.CreateVoice(&beep, VOICE_LOOP);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each value below is one that OpenAL would refuse or could not use: NaN, infinity, a negative
    // pitch, a front vector without direction and a zero reference distance.
    v->position = Point3Vexo(nan, inf, 0);
    v->flags |= VOICE_POSITION;
    v->gain = nan;
    v->pitch = -5;
    v->command = VOICE_CMD_PLAY;
    system.listener.position = Point3Vexo(inf, 0, 0);
    system.listener.front = Point3Vexo(0, 0, 0);
    system.listener.rolloff = nan;
    system.listener.flags = LISTENER_POSITION | LISTENER_ORIENTATION | LISTENER_SETUP;
    system.refDistance = 0;
    // OpenAL keeps the first error until it is read. Reading it here clears old ones, so the check
    // after Commit sees errors from Commit alone.
    alGetError();
    system.Commit();
    if (RealDevice()) {
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
    // Odd values do not cost the voice its playback; it still starts.
    EXPECT_TRUE(v->IsPlaying());
    v->command = 77; // an unknown command is dropped
    system.Commit();
    EXPECT_EQ(v->command, VOICE_CMD_NONE);
    // Volume is set by a direct call, so the error is checked with no Commit in between.
    system.SetVolume(nan);
    if (RealDevice()) {
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
}

TEST_P(SoundSystemTest, ListenerIsAppliedOnCommitAndItsFlagsCleared)
{
    system.listener.position = Point3Vexo(10, 20, 30);
    system.listener.front = Point3Vexo(0, 2, 0);
    system.listener.up = Point3Vexo(0, 0, 1);
    system.listener.rolloff = 0.05f;
    system.refDistance = 4;
    // The flags tell Commit which groups of listener fields were written.
    system.listener.flags = LISTENER_POSITION | LISTENER_ORIENTATION | LISTENER_SETUP;
    system.Commit();
    EXPECT_EQ(system.listener.flags, 0u);
    // The null sound has no OpenAL listener to read back, so the cleared flags are all that can be
    // checked there.
    if (!RealDevice())
        return;
    float x = 0, y = 0, z = 0;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20);
    EXPECT_FLOAT_EQ(z, 30);
    float o[6] = {};
    alGetListenerfv(AL_ORIENTATION, o);
    // OpenAL returns the front vector in the first three floats and the up vector in the last
    // three. Index 1 is the y of front, passed on at its length of 2, and index 5 is the z of up.
    EXPECT_FLOAT_EQ(o[1], 2);
    EXPECT_FLOAT_EQ(o[5], 1);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    // A position not flagged as written is left alone.
    system.listener.position = Point3Vexo(-1, -1, -1);
    // The first Commit cleared the flags and none was set since, so the device keeps x at 10 and
    // ignores the -1.
    system.Commit();
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 10);
}

TEST_P(SoundSystemTest, FreeingASoundStopsItsVoices)
{
    // On the heap, so that it can be deleted while its voice is still playing.
    auto* sound = new WaveSound();
    sound->SetData(Tone(220, 0.05));
    Voice* v = system.CreateVoice(sound, VOICE_LOOP);
    v->command = VOICE_CMD_PLAY;
    system.Commit();
    EXPECT_TRUE(v->IsPlaying());
    delete sound;
    // The voice outlives its sound: the pointer stays usable, but it has nothing to play and a
    // later play command does nothing.
    EXPECT_EQ(v->GetSound(), nullptr);
    EXPECT_FALSE(v->IsPlaying());
    v->command = VOICE_CMD_PLAY;
    system.Commit();
    EXPECT_FALSE(v->IsPlaying());
}

// Runs each test of the suite twice and ends its name in Device or NullSound.
INSTANTIATE_TEST_SUITE_P(Drivers, SoundSystemTest, ::testing::Values(0u, SOUNDF_NULL),
                         [](const auto& info) { return info.param == 0 ? "Device" : "NullSound"; });

TEST(SoundSystemInstance, CreateAlwaysGivesAnInstance)
{
    SoundSystem::Create(nullptr, 0, nullptr);
    ASSERT_NE(SoundSystem::instance.get(), nullptr);
    const wavInfo format{44100, 2, 16};
    SoundSystem::Create(nullptr, SOUNDF_NULL, &format);
    ASSERT_NE(SoundSystem::instance.get(), nullptr);
    EXPECT_EQ(SoundSystem::instance->DriverInfo() >> 24, SOUND_DRIVER_NULL);
    // Drops the static instance so that no open device is carried into later tests.
    SoundSystem::instance = nullptr;
}

TEST(SoundSystemDevices, TwoSystemsKeepTheirOwnContexts)
{
    SoundSystem a, b;
    ASSERT_TRUE(a.Init(nullptr, 0, nullptr));
    ASSERT_TRUE(b.Init(nullptr, 0, nullptr));
    // Declared after both systems, so the sound is destroyed while they still exist.
    WaveSound beep;
    beep.SetData(Tone(440, 0.05));
    Voice* va = a.CreateVoice(&beep, VOICE_LOOP);
    Voice* vb = b.CreateVoice(&beep, 0);
    va->command = VOICE_CMD_PLAY;
    a.Commit();
    // Both systems commit, but only va was told to play. A Commit that worked on the other
    // system's context would show up in the two checks below.
    b.Commit();
    EXPECT_TRUE(va->IsPlaying());
    EXPECT_FALSE(vb->IsPlaying());
}

} // namespace
