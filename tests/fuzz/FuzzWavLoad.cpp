// Feeds arbitrary bytes to the WAV reader the sound libraries load files with.
#include <Sound/SoundLib.h>
#include <Sound/WavFile.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WavData wav;
    if (ParseWav(data, size, wav)) {
        // Whatever loads is a sound we can play and write back unchanged.
        if (wav.channels < 1 || wav.channels > 2 || wav.samples.empty() ||
            wav.samples.size() % wav.channels != 0 || wav.sampleRate < kWavMinRate ||
            wav.sampleRate > kWavMaxRate)
            std::abort();
        WavData back;
        const std::vector<uint8_t> written = MakeWav(wav);
        if (!ParseWav(written.data(), written.size(), back) || back.samples != wav.samples)
            std::abort();
    } else if (!wav.samples.empty() || wav.channels != 0) {
        std::abort();
    }
    WaveSound sound;
    const bool loaded = sound.LoadWav(data, size, true);
    if (loaded != !sound.IsEmpty() || (loaded && sound.GetData().channels != 1))
        std::abort();
    return 0;
}
