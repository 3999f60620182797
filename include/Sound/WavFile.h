#pragma once

#include <Sound/SoundApi.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decoded PCM sound: 16-bit signed samples, channels interleaved.
struct SOUND_API WavData {
    uint32_t sampleRate = 0;
    uint16_t channels = 0; // 1 or 2
    std::vector<int16_t> samples;

    uint32_t Frames() const { return channels ? static_cast<uint32_t>(samples.size() / channels) : 0; }
    double Seconds() const { return sampleRate ? static_cast<double>(Frames()) / sampleRate : 0.0; }
};

// Limits of what the parser takes; anything beyond is not a sound of ours.
constexpr uint32_t kWavMinRate = 1000;
constexpr uint32_t kWavMaxRate = 192000;
constexpr uint32_t kWavMaxDataBytes = 64u * 1024 * 1024;

// Parses a whole RIFF/WAVE file held in memory: PCM with 8 (unsigned) or 16
// (signed) bits per sample, one or two channels (format 1, or the extensible
// format 0xFFFE with a PCM sub-format). Everything else fails: another
// encoding, a cut-off file, a chunk that claims more bytes than there are, a
// block size that does not match the format, a data size that is not a whole
// number of frames, no samples, a rate outside kWavMinRate..kWavMaxRate or
// more than kWavMaxDataBytes of data. On failure `out` is left empty and
// `error` (when given) says why.
SOUND_API bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string* error = nullptr);

// Averages the channels of a stereo sound into one (positional sound needs
// mono); a mono sound is left as it is.
SOUND_API void MixToMono(WavData& sound);

// The file form of a sound: a canonical 44-byte-header PCM WAV with 16-bit
// samples (or 8-bit when bits is 8).
SOUND_API std::vector<uint8_t> MakeWav(const WavData& sound, int bits = 16);
