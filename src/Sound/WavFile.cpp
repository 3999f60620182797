/*
 * Converts WAV files in memory to 16-bit samples and back. ParseWav first walks the chunks and
 * only notes where the format and samples lie, then checks the format against the sizes, and
 * converts last, so a rejected file never leaves partial samples behind. MixToMono folds a parsed
 * stereo sound in place, and MakeWav writes a plain PCM file with a 44-byte header.
 */
#include <Sound/WavFile.h>

#include <algorithm>
#include <cstring>

namespace {

// WAV numbers are little-endian. Building them from bytes works on any host and at any alignment:
// 0x44 0xAC gives 0xAC44, which is 44100.
uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The casts come before the shifts because a byte of 128 or more, shifted by 24 as an int, would
// run into the sign bit.
uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, static_cast<uint16_t>(x));
    Put16(v, static_cast<uint16_t>(x >> 16));
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The tail shared by the sub-format GUIDs of the extensible format.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Empties the result and returns false, so a check can fail in a single return statement. `error`
// may be null.
bool Fail(std::string* error, const char* why, WavData& out)
{
    out = WavData();
    if (error)
        *error = why;
    return false;
}

} // namespace

bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string* error)
{
    out = WavData();
    if (!data || size < 12)
        return Fail(error, "too short for a RIFF header", out);
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE file", out);
    // The stored size leaves out the first 8 bytes: a 144-byte file says 136. The sum is 64-bit so
    // that a huge value cannot wrap. Bytes after riffEnd are ignored.
    const uint64_t riffEnd = 8 + static_cast<uint64_t>(Get32(data + 4));
    if (riffEnd > size)
        return Fail(error, "the file is shorter than its RIFF size", out);
    // Anything smaller would not even cover the WAVE tag.
    if (riffEnd < 12)
        return Fail(error, "RIFF size too small", out);

    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t* pcm = nullptr;
    uint32_t pcmSize = 0;
    uint64_t pos = 12;
    // The chunks may come in either order, the first of each kind counts, and unknown ones are
    // skipped. A chunk at 12 with 5 bytes has its body at 20 and the next header at 12 + 8 + 5 + 1
    // = 26. Fewer than 8 bytes at the end are no chunk.
    while (pos + 8 <= riffEnd) {
        const uint8_t* header = data + pos;
        const uint32_t chunkSize = Get32(header + 4);
        const uint64_t bodyStart = pos + 8;
        if (bodyStart + chunkSize > riffEnd)
            return Fail(error, "a chunk reaches beyond the end of the file", out);
        if (std::memcmp(header, "fmt ", 4) == 0 && !fmt) {
            fmt = data + bodyStart;
            fmtSize = chunkSize;
        } else if (std::memcmp(header, "data", 4) == 0 && !pcm) {
            pcm = data + bodyStart;
            pcmSize = chunkSize;
        }
        // Chunks are padded to an even length; the pad byte may be missing at the end.
        pos = bodyStart + chunkSize + (chunkSize & 1u);
    }
    if (!fmt)
        return Fail(error, "no fmt chunk", out);
    if (!pcm)
        return Fail(error, "no data chunk", out);
    // The fields read below span the first 16 bytes.
    if (fmtSize < 16)
        return Fail(error, "fmt chunk too short", out);

    uint16_t format = Get16(fmt);
    const uint16_t channels = Get16(fmt + 2);
    const uint32_t rate = Get32(fmt + 4);
    const uint16_t blockAlign = Get16(fmt + 12);
    const uint16_t bits = Get16(fmt + 14);
    if (format == kFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID.
        if (fmtSize < 40 || Get16(fmt + 16) < 22)
            return Fail(error, "extensible fmt chunk too short", out);
        // The first two bytes of the GUID hold the real format code, which then goes through the
        // same PCM check as a plain header.
        const uint8_t* guid = fmt + 24;
        if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0)
            return Fail(error, "unsupported sub-format", out);
        format = Get16(guid);
        if (Get16(fmt + 18) != bits)
            return Fail(error, "unsupported sample container", out);
    }
    if (format != kFormatPCM)
        return Fail(error, "unsupported encoding (only PCM)", out);
    if (channels != 1 && channels != 2)
        return Fail(error, "unsupported channel count", out);
    if (bits != 8 && bits != 16)
        return Fail(error, "unsupported sample size", out);
    if (rate < kWavMinRate || rate > kWavMaxRate)
        return Fail(error, "sample rate out of range", out);
    // A frame holds one sample per channel, so 16-bit stereo needs 4. With channels and bits
    // already checked, this also rules out a zero divisor in the frame test below.
    if (blockAlign != channels * (bits / 8))
        return Fail(error, "block size does not match the format", out);
    if (pcmSize == 0)
        return Fail(error, "no samples", out);
    if (pcmSize > kWavMaxDataBytes)
        return Fail(error, "too much sample data", out);
    if (pcmSize % blockAlign != 0)
        return Fail(error, "data size is not a whole number of frames", out);

    out.sampleRate = rate;
    out.channels = channels;
    // Counts samples over both channels: 400 bytes of 16-bit stereo are 200 samples, or 100
    // frames.
    const size_t count = pcmSize / (bits / 8);
    out.samples.resize(count);
    // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    if (bits == 8) {
        for (size_t i = 0; i < count; ++i)
            out.samples[i] = static_cast<int16_t>((static_cast<int>(pcm[i]) - 128) * 256);
    } else {
        for (size_t i = 0; i < count; ++i)
            out.samples[i] = static_cast<int16_t>(Get16(pcm + 2 * i));
    }
    return true;
}

// Works in place because frame i is written at index i, never beyond the samples 2i and 2i + 1
// just read. Sounds that are not stereo stay as they are.
void MixToMono(WavData& sound)
{
    if (sound.channels != 2)
        return;
    const size_t frames = sound.samples.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        // Added as int, since 30000 + 30000 does not fit 16 bits. Halving rounds toward zero: -3
        // gives -1.
        const int sum = sound.samples[2 * i] + sound.samples[2 * i + 1];
        sound.samples[i] = static_cast<int16_t>(sum / 2);
    }
    sound.samples.resize(frames);
    sound.channels = 1;
}

// Any value of `bits` other than 8 writes 16-bit samples.
std::vector<uint8_t> MakeWav(const WavData& sound, int bits)
{
    const int bytesPerSample = bits == 8 ? 1 : 2;
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * bytesPerSample);
    const uint16_t blockAlign = static_cast<uint16_t>(sound.channels * bytesPerSample);
    std::vector<uint8_t> v;
    v.reserve(44 + dataBytes);
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    // The 44 header bytes and the data, less the 8 that the RIFF size does not count.
    Put32(v, 36 + dataBytes);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(v, 16);
    Put16(v, kFormatPCM);
    Put16(v, sound.channels);
    Put32(v, sound.sampleRate);
    Put32(v, sound.sampleRate * blockAlign);
    Put16(v, blockAlign);
    Put16(v, static_cast<uint16_t>(bytesPerSample * 8));
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put32(v, dataBytes);
    for (int16_t s : sound.samples) {
        // Reverses the 8-bit conversion in ParseWav: -32768 becomes 0, 0 becomes 128 and 32512
        // becomes 255. The low byte of each sample is lost.
        if (bits == 8)
            v.push_back(static_cast<uint8_t>((s >> 8) + 128));
        else
            Put16(v, static_cast<uint16_t>(s));
    }
    return v;
}
