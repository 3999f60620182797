/*
 * Creates a sound system with no platform device, captures what it logs meanwhile, then plays and
 * stops one voice to show that Commit carries out voice commands on the null driver too.
 */
#include "SoundTestUtil.h"

#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/Log.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace soundtest;

// This program links the sound library only: with no platform device
// installed every sound system is the null sound.
namespace {

TEST(SoundHeadless, TheSoundSystemStartsAsTheNullSoundAndPlaysOnItsClock)
{
    TempDir dir;
    const std::string log = dir.Dir() + "Vexo.log";
    // Logging goes to the file during Create alone, so the file can be compared whole with the one
    // expected line.
    SetLogFile(log.c_str());
    SoundSystem::Create(nullptr, 0, nullptr);
    SetLogFile(nullptr);
    ASSERT_NE(SoundSystem::instance.get(), nullptr);
    SoundSystem& sound = *SoundSystem::instance;
    EXPECT_EQ(sound.DriverInfo(), SOUND_DRIVER_NULL << 24);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_EQ(text.str(), "SoundSystem::Init(): no sound device, using the null sound\n");

    ASSERT_TRUE(sound.Start());
    WaveSound tone;
    // Thirty seconds of tone cannot run out before the checks, so IsPlaying turns false through
    // the stop command.
    tone.SetData(Tone(440, 30.0));
    Voice* voice = sound.CreateVoice(&tone, 0);
    ASSERT_NE(voice, nullptr);
    voice->command = VOICE_CMD_PLAY;
    sound.listener.flags |= LISTENER_POSITION | LISTENER_ORIENTATION;
    sound.Commit();
    EXPECT_TRUE(voice->IsPlaying());
    EXPECT_EQ(sound.listener.flags, 0u);
    voice->command = VOICE_CMD_STOP;
    sound.Commit();
    EXPECT_FALSE(voice->IsPlaying());
    sound.ReleaseVoice(voice);
    SoundSystem::instance = nullptr;
}

} // namespace
