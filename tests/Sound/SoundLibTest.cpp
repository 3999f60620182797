/*
 * Checks how WAV files become WaveSound objects in the sound and music libraries, and how a
 * WaveSound is stored as a chunked record. The fixture writes small files to a temporary directory
 * and points both libraries at it, so one file can be loaded through either. One test adds a
 * SoundSystem to see what happens to voices when their sounds are released. The record tests need
 * no files: they write to a MemStream, rewind or reopen it, and read it back.
 */
#include "SoundTestUtil.h"

#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

using namespace soundtest;
using namespace wavtest;

namespace {

struct SoundLibFixture : ::testing::Test {
    // Declared first and therefore destroyed last, after the two libraries that read from it.
    TempDir dir;
    SoundLib sounds;
    MusicLib music;

    void SetUp() override
    {
        sounds.SetBaseDir(Str(dir.Dir().c_str()));
        music.SetBaseDir(Str(dir.Dir().c_str()));
        WavData stereo;
        stereo.sampleRate = 22050;
        stereo.channels = 2;
        // Three frames of interleaved left and right samples. Mixed to mono, each pair is
        // averaged: (100 + 300) / 2 = 200, then -300 and 500.
        stereo.samples = {100, 300, -200, -400, 1000, 0};
        dir.Write("stereo.wav", MakeWav(stereo));
        dir.Write("sub/beep.wav", MakeWav(Tone(440, 0.05)));
        dir.Write("broken.wav", SimpleWav(Fmt{3, 1, 22050, 32}, {0, 0, 0, 0}));
        auto truncated = MakeWav(Tone(440, 0.05));
        // The header still announces the full length, but half of the bytes are gone.
        truncated.resize(truncated.size() / 2);
        dir.Write("truncated.wav", truncated);
    }
};

TEST_F(SoundLibFixture, LoadSoundMixesPositionalSoundsToMonoAndMusicKeepsStereo)
{
    const int id = sounds.LoadSound("stereo.wav");
    ASSERT_GE(id, 0);
    WaveSound* s = sounds.GetSound(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetData().channels, 1);
    EXPECT_EQ(s->GetData().samples, (std::vector<int16_t>{200, -300, 500}));

    const int musicId = music.LoadSound("stereo.wav");
    ASSERT_GE(musicId, 0);
    EXPECT_EQ(music.GetSound(musicId)->GetData().channels, 2);
    // These are the global libraries, not the fixture's own: mixing to mono depends on the kind of
    // library.
    EXPECT_TRUE(sndLib.IsMono());
    EXPECT_FALSE(musLib.IsMono());
}

TEST_F(SoundLibFixture, SameNameGivesTheSameIdAndSubdirectoriesWork)
{
    const int a = sounds.LoadSound("sub/beep.wav");
    const int b = sounds.LoadSound("sub/beep.wav");
    EXPECT_GE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(sounds.NumFiles(), 1);
    EXPECT_EQ(sounds.GetFileId("sub/beep.wav"), a);
}

TEST_F(SoundLibFixture, UnloadableFilesGiveNegativeIdsAndNoSound)
{
    for (const char* name : {"missing.wav", "broken.wav", "truncated.wav", "sub/", ""}) {
        SCOPED_TRACE(name);
        EXPECT_LT(sounds.LoadSound(name), 0);
    }
    // A failed file keeps its entry without an object and still loads as nothing.
    const int id = sounds.GetFileId("broken.wav");
    ASSERT_GE(id, 0);
    EXPECT_EQ(sounds.GetSound(id), nullptr);
    EXPECT_EQ(sounds.GetSound(-1), nullptr);
    EXPECT_EQ(sounds.GetSound(1000), nullptr);
}

TEST_F(SoundLibFixture, GetSoundLoadsOnDemand)
{
    // AddFile only registers the name. GetObject then shows that nothing is loaded, and GetSound
    // is the call that reads the file.
    const int id = sounds.AddFile("sub/beep.wav");
    ASSERT_GE(id, 0);
    EXPECT_EQ(sounds.GetObject(id), nullptr);
    WaveSound* s = sounds.GetSound(id);
    ASSERT_NE(s, nullptr);
    // 0.05 * 22050 is 1102.5, which the cast cuts to 1102 frames.
    EXPECT_EQ(s->GetData().Frames(), static_cast<uint32_t>(0.05 * 22050));
    // Unloading drops the object but keeps the id, so the next GetSound loads the file again. The
    // pointer s must not be used from here on.
    sounds.UnloadFile(id);
    EXPECT_NE(sounds.GetSound(id), nullptr);
}

TEST_F(SoundLibFixture, ReleasingALibraryDetachesTheVoicesOfItsSounds)
{
    SoundSystem system;
    system.Init(nullptr, SOUNDF_NULL, nullptr);
    const int kept = sounds.LoadSound("stereo.wav");
    // Files added after the mark are the ones Release(mark) removes, so the stereo sound stays and
    // the beep goes.
    const int mark = sounds.Mark();
    const int dropped = sounds.LoadSound("sub/beep.wav");
    ASSERT_GE(kept, 0);
    ASSERT_GE(dropped, 0);
    Voice* keptVoice = system.CreateVoice(sounds.GetSound(kept), 0);
    // A looping voice does not end by itself, so when it stops later, the release is the cause.
    Voice* droppedVoice = system.CreateVoice(sounds.GetSound(dropped), VOICE_LOOP);
    ASSERT_NE(keptVoice, nullptr);
    ASSERT_NE(droppedVoice, nullptr);
    droppedVoice->command = VOICE_CMD_PLAY;
    // A command is only stored in the voice until Commit carries it out.
    system.Commit();
    EXPECT_TRUE(droppedVoice->IsPlaying());

    ASSERT_TRUE(sounds.Release(mark));
    EXPECT_EQ(sounds.NumFiles(), 1);
    EXPECT_EQ(droppedVoice->GetSound(), nullptr);
    EXPECT_FALSE(droppedVoice->IsPlaying());
    EXPECT_EQ(keptVoice->GetSound(), sounds.GetSound(kept));
    // The orphaned voice still takes commands safely.
    droppedVoice->command = VOICE_CMD_PLAY;
    system.Commit();
    EXPECT_FALSE(droppedVoice->IsPlaying());
}

TEST(WaveSoundRecord, WritesAndReadsBack)
{
    WaveSound sound;
    sound.SetData(Tone(300, 0.01, 8000, 2));
    MemStream stream;
    ASSERT_TRUE(stream.Create());
    ASSERT_TRUE(sound.Write(&stream));
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    ASSERT_TRUE(stream.Seek(0, Stream::SeekBegin));
    WaveSound back;
    ASSERT_TRUE(back.Read(&stream));
    EXPECT_EQ(back.GetData().channels, 2);
    EXPECT_EQ(back.GetData().sampleRate, 8000u);
    EXPECT_EQ(back.GetData().samples, sound.GetData().samples);
    // Clone hands over a new object as a Base pointer, and the unique_ptr frees it. The cast is
    // valid because the source is a WaveSound.
    std::unique_ptr<Base> clone(sound.Clone());
    EXPECT_EQ(static_cast<WaveSound*>(clone.get())->GetData().samples, sound.GetData().samples);
}

TEST(WaveSoundRecord, HostileRecordsAreRefused)
{
    // Writes a record by hand: class id, chunk 1 with the header, chunk 2 with the samples and a
    // closing zero byte. sampleBytes counts bytes, so two mono frames of 16 bits need 4.
    auto record = [](uint32_t rate, uint16_t channels, uint32_t frames, int sampleBytes) {
        MemStream s;
        s.Create();
        s.WriteValue(WaveSound::kClassID);
        s.BeginChunk(1);
        s.WriteValue(rate);
        s.WriteValue(channels);
        s.WriteValue(frames);
        s.EndChunk();
        // A negative count leaves the sample chunk out.
        if (sampleBytes >= 0) {
            s.BeginChunk(2);
            for (int i = 0; i < sampleBytes; ++i)
                s.WriteValue(static_cast<uint8_t>(i));
            s.EndChunk();
        }
        s.WriteValue(static_cast<uint8_t>(0));
        // The bytes are copied out because the stream is destroyed when the lambda returns.
        std::vector<uint8_t> bytes(s.Addr(), s.Addr() + s.Size());
        return bytes;
    };
    struct RecordCase {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // Each bad case breaks one rule. Five channels come with the matching 2 * 5 * 2 = 20 bytes, so
    // only the channel count can be refused. 0xFFFFFFFF stereo frames would need about 17 GB, a
    // size that no longer fits in 32 bits.
    const RecordCase cases[] = {
        {"good", record(8000, 1, 2, 4), true},
        {"frames beyond the samples", record(8000, 1, 1000, 4), false},
        {"billions of frames", record(8000, 2, 0xFFFFFFFF, 4), false},
        {"five channels", record(8000, 5, 2, 20), false},
        {"rate zero", record(0, 1, 2, 4), false},
        {"no frames", record(8000, 1, 0, 0), false},
        // 20 bytes that announce 64 MiB of samples and bring none.
        {"header without a sample chunk", record(8000, 2, 16 * 1024 * 1024, -1), false},
        {"good header, empty sample chunk", record(8000, 1, 2, 0), false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        MemStream s(static_cast<int>(bytes.size()), bytes.data());
        s.Open();
        WaveSound sound;
        EXPECT_EQ(sound.Read(&s), c.ok);
        // A refused record must leave the sound empty, with no half-read data in it.
        EXPECT_EQ(sound.IsEmpty(), !c.ok);
    }
}

TEST(WaveSoundRecord, SamplesBeforeTheHeaderAndRepeatedSampleChunksAreRefused)
{
    MemStream s;
    ASSERT_TRUE(s.Create());
    s.WriteValue(WaveSound::kClassID);
    // The sample chunk comes first, when no header has yet said how many frames and channels to
    // expect.
    s.BeginChunk(2);
    s.WriteValue(int16_t(1));
    s.EndChunk();
    s.BeginChunk(1);
    s.WriteValue(uint32_t(8000));
    s.WriteValue(uint16_t(1));
    s.WriteValue(uint32_t(1));
    s.EndChunk();
    s.WriteValue(uint8_t(0));
    ASSERT_TRUE(s.Seek(0, Stream::SeekBegin));
    WaveSound sound;
    EXPECT_FALSE(sound.Read(&s));

    MemStream twice;
    ASSERT_TRUE(twice.Create());
    twice.WriteValue(WaveSound::kClassID);
    twice.BeginChunk(1);
    twice.WriteValue(uint32_t(8000));
    twice.WriteValue(uint16_t(1));
    twice.WriteValue(uint32_t(1));
    twice.EndChunk();
    // One mono frame is 2 bytes, so the first chunk already matches the header. The repeated chunk
    // is the only thing wrong with this record.
    for (int16_t value : {int16_t(5), int16_t(7)}) {
        twice.BeginChunk(2);
        twice.WriteValue(value);
        twice.EndChunk();
    }
    twice.WriteValue(uint8_t(0));
    ASSERT_TRUE(twice.Seek(0, Stream::SeekBegin));
    EXPECT_FALSE(sound.Read(&twice));
    EXPECT_TRUE(sound.IsEmpty());
}

} // namespace
