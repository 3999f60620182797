/*
 * Builds WAV files in memory, byte by byte. A Fmt becomes the body of a fmt chunk, and Riff joins
 * that with other chunks, adding ids, sizes, padding and the file header. Values are not checked,
 * and the block size and both kinds of size field can be overridden, so broken files are made the
 * same way as good ones.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Hand-built RIFF/WAVE files for the tests, with every field under control.
namespace wavtest {

// Writes the low byte first and drops bits above 16: 0x1234 becomes 34 12.
inline void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

struct Fmt {
    uint32_t format = 1;
    uint32_t channels = 1;
    uint32_t rate = 22050;
    uint32_t bits = 16;
    int blockAlign = -1; // -1: the right value
};

inline std::vector<uint8_t> FmtBody(const Fmt& f)
{
    std::vector<uint8_t> b;
    // 16-bit stereo gives 2 * 2 = 4. The division is whole, so 4-bit samples give 0 unless the
    // caller sets a block size.
    const uint32_t align =
        f.blockAlign >= 0 ? static_cast<uint32_t>(f.blockAlign) : f.channels * (f.bits / 8);
    Put16(b, f.format);
    Put16(b, f.channels);
    Put32(b, f.rate);
    Put32(b, f.rate * align);
    Put16(b, align);
    Put16(b, f.bits);
    return b;
}

// The extensible form with a sub-format code (1 PCM, 3 float).
inline std::vector<uint8_t> ExtensibleFmtBody(Fmt f, uint16_t subFormat)
{
    f.format = 0xFFFE;
    std::vector<uint8_t> b = FmtBody(f);
    // The 22 bytes after this field are the valid bits (2), the speaker mask (4) and the
    // sub-format (16), for a body of 40 bytes in total.
    Put16(b, 22);     // cbSize
    Put16(b, f.bits); // valid bits
    // Speaker mask: 3 is front left plus front right, 4 is front centre.
    Put32(b, f.channels == 2 ? 3 : 4);
    Put16(b, subFormat);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    return b;
}

struct Chunk {
    // Copied as it is, so it must be four characters long, as in "fmt " with its space.
    std::string id;
    std::vector<uint8_t> body;
    // Wider than the 32-bit field, so that 0xFFFFFFFF can be written while -1 still means no
    // override.
    int64_t sizeOverride = -1; // written instead of the body's size
};

inline std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks, int64_t riffSizeOverride = -1)
{
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        v.insert(v.end(), c.id.begin(), c.id.end());
        Put32(v, c.sizeOverride >= 0 ? static_cast<uint32_t>(c.sizeOverride)
                                     : static_cast<uint32_t>(c.body.size()));
        v.insert(v.end(), c.body.begin(), c.body.end());
        // Chunks start at even offsets. The pad byte is not part of the chunk's size: a body of 3
        // bytes takes up 4 but is recorded as 3.
        if (c.body.size() & 1)
            v.push_back(0);
    }
    // The size leaves out the 8 bytes of the id and of the size field itself, so it can be filled
    // in only once the chunks are there.
    const uint32_t riffSize =
        riffSizeOverride >= 0 ? static_cast<uint32_t>(riffSizeOverride) : static_cast<uint32_t>(v.size() - 8);
    std::memcpy(v.data() + 4, &riffSize, 4);
    return v;
}

inline std::vector<uint8_t> Samples16(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b;
    for (int16_t x : s)
        Put16(b, static_cast<uint16_t>(x));
    return b;
}

// A plain file: fmt then data.
inline std::vector<uint8_t> SimpleWav(const Fmt& f, const std::vector<uint8_t>& data)
{
    return Riff({{"fmt ", FmtBody(f)}, {"data", data}});
}

} // namespace wavtest
