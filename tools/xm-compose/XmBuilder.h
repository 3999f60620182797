/*
 * Turns a plain tree of structs into the bytes of an XM file. A caller fills a Module, and Write
 * walks it once from front to back, appending to a Writer: header, packed patterns, then each
 * instrument followed by its samples. Since output is only appended, each size must be known
 * before the data it describes, so patterns are packed into a buffer of their own first. Values
 * are narrowed to their field widths without checks, so callers must keep them in range.
 */
#pragma once

// Builds Extended Module (XM) files in memory: patterns, instruments with
// envelopes, 8- and 16-bit delta-coded samples. Used by the composer of the
// game's music and by the music player's tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xmb {

struct Cell {
    uint8_t note = 0; // 1 ... 96, 97 = key off
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct Pattern {
    int rows = 64;
    int channels = 2;
    std::vector<Cell> cells;

    // Leaves cells empty although rows is 64, so At must not be used on it; it is written with a
    // packed size of 0.
    Pattern() = default;
    Pattern(int rows, int channels) : rows(rows), channels(channels), cells(size_t(rows) * channels) {}
    // Cells lie row by row: with 10 channels, row 2, channel 3 is index 23. Neither index is
    // checked.
    Cell& At(int row, int channel) { return cells[size_t(row) * channels + channel]; }
};

enum LoopType { LoopNone = 0, LoopForward = 1, LoopPingPong = 2 };

struct Sample {
    std::vector<int16_t> data; // 16-bit values; 8-bit samples keep the high byte
    bool sixteenBit = true;
    int loopStart = 0; // in samples
    int loopLength = 0;
    LoopType loop = LoopNone;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::string name;
};

struct Envelope {
    // At most 12 points, the number of slots in the file.
    std::vector<std::pair<uint16_t, uint16_t>> points; // (tick, value)
    // Indices into points, not ticks.
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
    uint8_t type = 0; // 1 on, 2 sustain, 4 loop
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;
    // Indexed by note - 1, giving a zero-based index into samples; the zero default plays the
    // first sample for every note.
    std::array<uint8_t, 96> noteMap{};
    Envelope volume, panning;
    uint8_t vibType = 0, vibSweep = 0, vibDepth = 0, vibRate = 0;
    uint16_t fadeout = 0; // as stored in the file
};

struct Module {
    std::string name = "untitled";
    int channels = 2;
    uint16_t flags = 1; // linear frequency table
    uint16_t tempo = 6;
    uint16_t bpm = 125;
    uint16_t restart = 0;
    std::vector<uint8_t> orders{0};
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// Byte offsets of the header fields, for tests that corrupt them.
constexpr size_t kHeaderSizeOffset = 60;
constexpr size_t kSongLengthOffset = 64;
constexpr size_t kRestartOffset = 66;
constexpr size_t kChannelsOffset = 68;
constexpr size_t kPatternCountOffset = 70;
constexpr size_t kInstrumentCountOffset = 72;
constexpr size_t kTempoOffset = 76;
constexpr size_t kBpmOffset = 78;
constexpr size_t kOrdersOffset = 80;
// The order table at 80 always takes 256 bytes, whatever the song length.
constexpr size_t kFirstPatternOffset = 336;
constexpr uint32_t kInstrumentHeaderSize = 263;

class Writer {
public:
    std::vector<uint8_t> bytes;

    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    // Low byte first: 0x0104 becomes 04 01.
    void U16(uint32_t v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Cuts s at width or fills up with pad, so the field size never varies; a name that fills it
    // has no terminator.
    void Text(const std::string& s, size_t width, char pad = 0)
    {
        for (size_t i = 0; i < width; ++i)
            U8(i < s.size() ? uint8_t(s[i]) : uint8_t(pad));
    }
    // Overwrites four existing bytes, low byte first; at + 4 must not exceed bytes.size().
    void Put32At(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
};

// Stores a mask byte, then just the nonzero fields. Note 49 with instrument 1 gives 83 31 01, and
// an empty cell is the single byte 80, so every cell still leaves a trace.
inline std::vector<uint8_t> PackPattern(const Pattern& p)
{
    std::vector<uint8_t> out;
    for (const Cell& c : p.cells) {
        uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
        uint8_t mask = 0;
        for (int k = 0; k < 5; ++k)
            if (fields[k])
                mask |= uint8_t(1 << k);
        // A full cell goes out without a mask. Readers tell the two forms apart by the top bit,
        // which works because notes stay at or below 97.
        if (mask == 0x1F) {
            out.insert(out.end(), fields, fields + 5);
            continue;
        }
        out.push_back(uint8_t(0x80 | mask));
        for (int k = 0; k < 5; ++k)
            if (fields[k])
                out.push_back(fields[k]);
    }
    return out;
}

inline void WriteEnvelope(Writer& w, const Envelope& e)
{
    for (size_t i = 0; i < 12; ++i) {
        if (i < e.points.size()) {
            w.U16(e.points[i].first);
            w.U16(e.points[i].second);
        } else {
            w.U32(0);
        }
    }
}

inline std::vector<uint8_t> Write(const Module& m)
{
    Writer w;
    w.Text("Extended Module: ", 17);
    w.Text(m.name, 20, ' ');
    w.U8(0x1A);
    w.Text("xm-compose", 20, ' ');
    w.U16(0x0104);
    // Counted from this field itself, at offset 60, to the first pattern at 336.
    w.U32(276);
    w.U16(uint32_t(m.orders.size()));
    w.U16(m.restart);
    w.U16(uint32_t(m.channels));
    w.U16(uint32_t(m.patterns.size()));
    w.U16(uint32_t(m.instruments.size()));
    w.U16(m.flags);
    w.U16(m.tempo);
    w.U16(m.bpm);
    for (size_t i = 0; i < 256; ++i)
        w.U8(i < m.orders.size() ? m.orders[i] : 0);

    for (const Pattern& p : m.patterns) {
        std::vector<uint8_t> packed = PackPattern(p);
        w.U32(9);
        w.U8(0);
        w.U16(uint32_t(p.rows));
        w.U16(uint32_t(packed.size()));
        w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
    }

    for (const Instrument& ins : m.instruments) {
        size_t start = w.bytes.size();
        // The short header is 4 + 22 + 1 + 2 = 29 bytes and ends after the sample count.
        w.U32(ins.samples.empty() ? 29 : kInstrumentHeaderSize);
        w.Text(ins.name, 22);
        w.U8(0);
        w.U16(uint32_t(ins.samples.size()));
        if (ins.samples.empty())
            continue;
        w.U32(40);
        for (uint8_t n : ins.noteMap)
            w.U8(n);
        WriteEnvelope(w, ins.volume);
        WriteEnvelope(w, ins.panning);
        w.U8(uint32_t(ins.volume.points.size()));
        w.U8(uint32_t(ins.panning.points.size()));
        w.U8(ins.volume.sustain);
        w.U8(ins.volume.loopStart);
        w.U8(ins.volume.loopEnd);
        w.U8(ins.panning.sustain);
        w.U8(ins.panning.loopStart);
        w.U8(ins.panning.loopEnd);
        w.U8(ins.volume.type);
        w.U8(ins.panning.type);
        w.U8(ins.vibType);
        w.U8(ins.vibSweep);
        w.U8(ins.vibDepth);
        w.U8(ins.vibRate);
        w.U16(ins.fadeout);
        // The fields above end at byte 241, so 22 zeros bring the header to its declared size.
        while (w.bytes.size() < start + kInstrumentHeaderSize)
            w.U8(0);

        // All sample headers come before any sample data, and both loops must keep the same order.
        for (const Sample& s : ins.samples) {
            // The file counts lengths and loop points in bytes: 16384 16-bit samples are stored as
            // 32768.
            uint32_t unit = s.sixteenBit ? 2 : 1;
            w.U32(uint32_t(s.data.size()) * unit);
            w.U32(uint32_t(s.loopStart) * unit);
            w.U32(uint32_t(s.loopLength) * unit);
            w.U8(s.volume);
            w.U8(uint8_t(s.finetune));
            w.U8(uint32_t(s.loop) | (s.sixteenBit ? 0x10 : 0));
            w.U8(s.panning);
            w.U8(uint8_t(s.relativeNote));
            w.U8(0);
            w.Text(s.name, 22);
        }
        for (const Sample& s : ins.samples) {
            // Each sample's deltas start again from zero.
            int16_t previous = 0;
            for (int16_t v : s.data) {
                if (s.sixteenBit) {
                    // The difference wraps modulo 65536: from 30000 to -30000 it is 5536, and
                    // adding that back with the same wrap restores -30000.
                    w.U16(uint16_t(uint16_t(v) - uint16_t(previous)));
                    previous = v;
                } else {
                    // From here previous holds 8-bit values, so deltas are taken after the low
                    // byte is dropped and rounding errors can't build up.
                    int8_t high = int8_t(v >> 8);
                    w.U8(uint8_t(uint8_t(high) - uint8_t(previous)));
                    previous = high;
                }
            }
        }
    }
    return w.bytes;
}

} // namespace xmb
