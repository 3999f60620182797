#pragma once

#include <Sound/SoundApi.h>
#include <Sound/WavFile.h>
#include <Utils/FileLib.h>
#include <Utils/Saveable.h>

#include <string>

// One loaded sound: the PCM samples of a WAV file. Class id "SND":1.
//
// Record chunks: 1 holds the sample rate (32 bits), the channel count (16
// bits) and the frame count (32 bits); 2 the samples (16-bit, interleaved).
// A record is refused unless chunk 2 follows chunk 1 and holds every sample.
class SOUND_API WaveSound : public Saveable {
public:
    static constexpr ClassID kClassID = MakeClassID("SND", 1);

    WaveSound();
    ~WaveSound() override;
    WaveSound(const WaveSound&) = delete;
    WaveSound& operator=(const WaveSound&) = delete;

    void FreeAll() override;
    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* stream, unsigned char id) override;
    bool WriteChunks(Stream* stream) const override;
    bool Read(Stream* stream) override;
    int FileSize() const override;

    // Takes the sound from a WAV file held in memory; with `mono` a stereo
    // file is mixed down to one channel. False (sound emptied) when the file
    // is not a WAV we play; `error` then says why.
    bool LoadWav(const uint8_t* data, size_t size, bool mono, std::string* error = nullptr);
    void SetData(WavData d);
    const WavData& GetData() const { return data; }
    bool IsEmpty() const { return data.samples.empty(); }

private:
    void FreeThis() override;
    WavData data;
    uint32_t announcedFrames = 0; // frame count of chunk 1, until chunk 2 brings them
};

// A file library of WAV sounds. Sounds for positional playback are mixed down
// to mono when they load (OpenAL places only mono sounds in space); the
// music library keeps their channels. Class id "SLB":1 (sounds), "SLB":2
// (music).
class SOUND_API SoundLib : public FileLib {
public:
    static constexpr ClassID kClassID = MakeClassID("SLB", 1);

    explicit SoundLib(const Str& fileName = Str(), bool mono = true);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;

    // The file id of the sound, loading it when it is not loaded yet; -1 when
    // the name is empty or the file cannot be found or is not a sound we play
    // (logged). The entry of a file that failed stays, without an object.
    int LoadSound(const Str& name);
    // The sound of a file id, loaded on demand; null when there is none.
    WaveSound* GetSound(int id);
    bool IsMono() const { return mono; }

protected:
    bool LoadFile(int id) override;

private:
    bool mono;
};

class SOUND_API MusicLib : public SoundLib {
public:
    static constexpr ClassID kClassID = MakeClassID("SLB", 2);

    explicit MusicLib(const Str& fileName = Str());

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
};

SOUND_API extern SoundLib sndLib;
SOUND_API extern MusicLib musLib;
