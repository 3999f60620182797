// Composes the game's background music, "Zendrak", and writes it as an XM
// module: xm-compose OUT.xm
//
// Everything is made here: the instruments are synthesized (drums, bass, pad,
// lead, pluck) and the song is written out pattern by pattern. A minor,
// 125 BPM, 16 rows a bar; the song loops from its third order.
#include <ToolArgs.h>
#include "XmBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Drums are synthesized at four times the rate at which C-4 plays a sample,
// so they sound at their own rate on C-4 with a relative note of +24.
constexpr double kDrumRate = 8363.0 * 4;
// Pitched waveforms have 128 samples a cycle: C-4 must play them at this rate.
constexpr double kToneRate = 261.6256 * 128;
constexpr int kCycle = 128;
constexpr int kRows = 64;
constexpr int kChannels = 10;

enum Instrument { Kick = 1, Snare, HatClosed, HatOpen, Bass, Pad, Lead, Pluck };
enum Channel { ChKick, ChSnare, ChHat, ChBass, ChPad1, ChPad2, ChPad3, ChLead, ChArp, ChEcho };

// Effect numbers of the XM format.
enum Effect : uint8_t {
    FxArpeggio = 0x0,
    FxTonePorta = 0x3,
    FxVibrato = 0x4,
    FxPanning = 0x8,
    FxVolumeSlide = 0xA,
    FxSetVolume = 0xC,
    FxExtended = 0xE,
    FxGlobalVolume = 0x10,
    FxGlobalSlide = 0x11,
};

constexpr uint8_t kKeyOff = 97;

class Noise {
public:
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 24) * 2.0 - 1.0;
    }

private:
    uint32_t state = 0x5EED1234u;
};

std::vector<int16_t> Normalize(const std::vector<double>& v, double peak)
{
    double most = 1e-9;
    for (double x : v)
        most = std::max(most, std::fabs(x));
    std::vector<int16_t> out;
    out.reserve(v.size());
    for (double x : v)
        out.push_back(int16_t(std::lround(x / most * peak)));
    return out;
}

// Relative note and finetune that make C-4 play a sample at the given rate.
void Tune(xmb::Sample& s, double rate)
{
    double semitones = 12.0 * std::log2(rate / 8363.0);
    int whole = int(std::floor(semitones));
    int fine = int(std::lround((semitones - whole) * 128.0));
    if (fine > 127) {
        whole++;
        fine -= 128;
    }
    s.relativeNote = int8_t(whole);
    s.finetune = int8_t(fine);
}

xmb::Sample KickSample()
{
    const int n = int(kDrumRate * 0.35);
    std::vector<double> v(static_cast<size_t>(n));
    Noise noise;
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        double t = i / kDrumRate;
        double f = 45.0 + 115.0 * std::exp(-t / 0.03);
        phase += 2.0 * kPi * f / kDrumRate;
        double body = std::sin(phase) * std::exp(-t / 0.13) * std::min(1.0, t / 0.002);
        double click = t < 0.004 ? noise.Next() * 0.35 * (1.0 - t / 0.004) : 0.0;
        v[size_t(i)] = body + click;
    }
    xmb::Sample s;
    s.name = "kick";
    s.data = Normalize(v, 30000);
    Tune(s, kDrumRate);
    return s;
}

xmb::Sample SnareSample()
{
    const int n = int(kDrumRate * 0.3);
    std::vector<double> v(static_cast<size_t>(n));
    Noise noise;
    double low = 0.0, previous = 0.0;
    for (int i = 0; i < n; ++i) {
        double t = i / kDrumRate;
        // Band-limited noise: a gentle low-pass, then the difference (high-pass).
        low += 0.45 * (noise.Next() - low);
        double band = low - previous;
        previous = low;
        double tone = std::sin(2.0 * kPi * 185.0 * t) * 0.6 * std::exp(-t / 0.045);
        v[size_t(i)] = (band * 1.6 * std::exp(-t / 0.085) + tone) * std::min(1.0, t / 0.001);
    }
    xmb::Sample s;
    s.name = "snare";
    s.data = Normalize(v, 26000);
    Tune(s, kDrumRate);
    return s;
}

xmb::Sample HatSample(double seconds, double decay, const char* name)
{
    const int n = int(kDrumRate * seconds);
    std::vector<double> v(static_cast<size_t>(n));
    Noise noise;
    double a = 0.0, b = 0.0;
    for (int i = 0; i < n; ++i) {
        double t = i / kDrumRate;
        double x = noise.Next();
        // Two first differences leave mostly the top octaves.
        double d1 = x - a;
        a = x;
        double d2 = d1 - b;
        b = d1;
        v[size_t(i)] = d2 * std::exp(-t / decay);
    }
    xmb::Sample s;
    s.name = name;
    s.data = Normalize(v, 14000);
    Tune(s, kDrumRate);
    return s;
}

// A looped waveform of whole cycles: each partial is (cycles over the loop,
// amplitude, phase), so that the loop joins without a click.
struct Partial {
    int cycles;
    double amplitude;
    double phase;
};

xmb::Sample LoopedTone(int length, const std::vector<Partial>& partials, double peak, const char* name)
{
    std::vector<double> v(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        double x = 0.0;
        for (const Partial& p : partials)
            x += p.amplitude * std::sin(2.0 * kPi * p.cycles * double(i) / length + p.phase);
        v[size_t(i)] = x;
    }
    xmb::Sample s;
    s.name = name;
    s.data = Normalize(v, peak);
    s.loop = xmb::LoopForward;
    s.loopStart = 0;
    s.loopLength = length;
    Tune(s, kToneRate);
    return s;
}

xmb::Sample BassSample()
{
    // Two slightly detuned saws (128 and 129 cycles in 16384 samples), with
    // the upper harmonics rolled off.
    const int length = kCycle * 128;
    std::vector<Partial> partials;
    for (int voice = 0; voice < 2; ++voice) {
        int base = 128 + voice;
        for (int k = 1; k <= 20; ++k) {
            double rolloff = 1.0 / (1.0 + (k / 7.0) * (k / 7.0));
            partials.push_back({base * k, rolloff / k, voice * 1.3 + k * 0.7});
        }
    }
    partials.push_back({64, 0.45, 0.0}); // sub octave
    return LoopedTone(length, partials, 24000, "bass");
}

xmb::Sample PadSample()
{
    // Three detuned voices of soft harmonics for a chorus that breathes.
    const int length = kCycle * 128;
    std::vector<Partial> partials;
    const int bases[] = {127, 128, 129};
    for (int voice = 0; voice < 3; ++voice)
        for (int k = 1; k <= 12; ++k)
            partials.push_back({bases[voice] * k, 1.0 / std::pow(k, 1.6), voice * 2.1 + k * 1.7});
    partials.push_back({bases[1] * 2, 0.3, 0.5}); // a touch more octave
    return LoopedTone(length, partials, 20000, "pad");
}

xmb::Sample LeadSample()
{
    // A hollow square-ish tone: odd harmonics with a little even body.
    const int cycles = 8;
    std::vector<Partial> partials;
    // Nine harmonics keep the highest notes (G-6) below the output's Nyquist rate.
    for (int k = 1; k <= 9; ++k) {
        double a = (k % 2) ? 1.0 / k : 0.18 / k;
        partials.push_back({cycles * k, a, 0.0});
    }
    return LoopedTone(kCycle * cycles, partials, 22000, "lead");
}

xmb::Sample PluckSample()
{
    // Harmonics that die away faster the higher they are; no loop.
    const int n = int(kToneRate * 0.7);
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double t = i / kToneRate;
        double x = 0.0;
        for (int k = 1; k <= 12; ++k)
            x += std::sin(2.0 * kPi * k * i / kCycle) / k * std::exp(-t * (4.0 + 3.0 * k));
        v[size_t(i)] = x * std::min(1.0, t / 0.0015);
    }
    xmb::Sample s;
    s.name = "pluck";
    s.data = Normalize(v, 22000);
    Tune(s, kToneRate);
    return s;
}

xmb::Instrument MakeInstrument(const char* name, xmb::Sample sample)
{
    xmb::Instrument ins;
    ins.name = name;
    ins.samples.push_back(std::move(sample));
    return ins;
}

std::vector<xmb::Instrument> Instruments()
{
    std::vector<xmb::Instrument> all;
    xmb::Instrument kick = MakeInstrument("Kick", KickSample());
    kick.samples[0].volume = 60;
    all.push_back(kick);
    xmb::Instrument snare = MakeInstrument("Snare", SnareSample());
    snare.samples[0].volume = 44;
    all.push_back(snare);
    xmb::Instrument closed = MakeInstrument("Hat closed", HatSample(0.1, 0.018, "hat closed"));
    closed.samples[0].volume = 30;
    closed.samples[0].panning = 160;
    all.push_back(closed);
    xmb::Instrument open = MakeInstrument("Hat open", HatSample(0.45, 0.12, "hat open"));
    open.samples[0].volume = 24;
    open.samples[0].panning = 170;
    all.push_back(open);

    xmb::Instrument bass = MakeInstrument("Bass", BassSample());
    bass.samples[0].volume = 46;
    bass.volume = {{{0, 0}, {1, 64}, {8, 40}, {40, 30}}, 2, 0, 0, 1 | 2};
    bass.fadeout = 0x500;
    all.push_back(bass);

    xmb::Instrument pad = MakeInstrument("Pad", PadSample());
    pad.samples[0].volume = 26;
    pad.volume = {{{0, 0}, {28, 64}, {70, 50}}, 2, 0, 0, 1 | 2};
    // A slow swing across the stereo field, looped.
    pad.panning = {{{0, 22}, {90, 42}, {180, 22}}, 0, 0, 2, 1 | 4};
    pad.fadeout = 0x180;
    all.push_back(pad);

    xmb::Instrument lead = MakeInstrument("Lead", LeadSample());
    lead.samples[0].volume = 40;
    lead.volume = {{{0, 0}, {2, 64}, {8, 50}, {120, 42}}, 2, 0, 0, 1 | 2};
    lead.fadeout = 0x700;
    // Delayed, gentle vibrato on held notes.
    lead.vibType = 0;
    lead.vibSweep = 24;
    lead.vibDepth = 3;
    lead.vibRate = 9;
    all.push_back(lead);

    xmb::Instrument pluck = MakeInstrument("Pluck", PluckSample());
    pluck.samples[0].volume = 34;
    all.push_back(pluck);

    for (xmb::Instrument& ins : all)
        ins.noteMap.fill(0);
    return all;
}

// Note numbers: "A-4" style names, C-4 = 49.
uint8_t N(const char* name)
{
    static const int semitone[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int s = semitone[name[0] - 'A'];
    if (name[1] == '#')
        s++;
    int octave = name[2] - '0';
    return uint8_t(octave * 12 + s + 1);
}

struct Chord {
    int root; // semitone of the root, C = 0
    bool minor;
};

const Chord kAm{9, true}, kF{5, false}, kC{0, false}, kG{7, false}, kDm{2, true}, kE{4, false};

// The chord's tones as notes within [low, low + 12).
std::vector<int> Voicing(const Chord& c, int low)
{
    std::vector<int> tones;
    for (int interval : {0, c.minor ? 3 : 4, 7}) {
        int semitone = (c.root + interval) % 12;
        int note = low + ((semitone - (low - 1)) % 12 + 12) % 12;
        tones.push_back(note);
    }
    std::sort(tones.begin(), tones.end());
    return tones;
}

// The chord's root as a note within [low, low + 12).
int RootNote(const Chord& c, int low)
{
    return low + ((c.root - (low - 1)) % 12 + 12) % 12;
}

void Put(xmb::Pattern& p, int row, int channel, uint8_t note, uint8_t instrument, uint8_t volume = 0,
         uint8_t effect = 0, uint8_t param = 0)
{
    p.At(row, channel) = {note, instrument, volume, effect, param};
}

void SetEffect(xmb::Pattern& p, int row, int channel, uint8_t effect, uint8_t param)
{
    p.At(row, channel).effect = effect;
    p.At(row, channel).param = param;
}

uint8_t Vol(int v)
{
    return uint8_t(0x10 + v);
}

struct Parts {
    bool kick = false, snare = false, hats = false, fastHats = false, bass = false, pads = false, arp = false;
    int padVolume = 40;
};

void Drums(xmb::Pattern& p, const Parts& parts)
{
    for (int bar = 0; bar < 4; ++bar) {
        int r = bar * 16;
        if (parts.kick) {
            for (int beat : {0, 4, 8, 12})
                Put(p, r + beat, ChKick, N("C-4"), Kick);
            if (bar % 2 == 1)
                Put(p, r + 10, ChKick, N("C-4"), Kick, Vol(40));
        }
        if (parts.snare) {
            Put(p, r + 4, ChSnare, N("C-4"), Snare);
            Put(p, r + 12, ChSnare, N("C-4"), Snare);
            // A ghost note, pushed late by two ticks for a little swing.
            Put(p, r + 15, ChSnare, N("C-4"), Snare, Vol(14), FxExtended, 0xD2);
        }
        if (parts.hats) {
            int step = parts.fastHats ? 1 : 2;
            for (int i = 0; i < 16; i += step) {
                bool open = i == 14;
                int volume = (i % 4 == 2) ? 48 : (i % 2 ? 22 : 34);
                Put(p, r + i, ChHat, N("C-4"), open ? HatOpen : HatClosed, Vol(volume));
            }
            // Hats lean right on even bars and left on odd ones.
            SetEffect(p, r, ChHat, FxPanning, bar % 2 ? 100 : 170);
        }
    }
}

void Harmony(xmb::Pattern& p, const std::vector<Chord>& chords, const Parts& parts)
{
    static const int arpOrder[16] = {0, 1, 2, 3, 1, 2, 3, 2, 0, 1, 2, 3, 2, 3, 1, 2};
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& c = chords[size_t(bar)];
        int r = bar * 16;
        if (parts.pads) {
            std::vector<int> pad = Voicing(c, N("G-3"));
            for (int v = 0; v < 3; ++v)
                Put(p, r, ChPad1 + v, uint8_t(pad[size_t(v)]), Pad, Vol(parts.padVolume));
        }
        if (parts.bass) {
            int root = RootNote(c, N("E-2"));
            for (int i = 0; i < 16; i += 2) {
                int note = root;
                if (i == 6 || i == 14)
                    note += 12;
                Put(p, r + i, ChBass, uint8_t(note), Bass, i % 4 == 0 ? 0 : Vol(44));
            }
        }
        if (parts.arp) {
            std::vector<int> tones = Voicing(c, N("A-4"));
            tones.push_back(tones[0] + 12);
            for (int i = 0; i < 16; ++i)
                Put(p, r + i, ChArp, uint8_t(tones[size_t(arpOrder[i])]), Pluck, Vol(i % 4 == 0 ? 40 : 28));
        }
    }
}

// A melody line: (row, note name, effect, parameter). "==" is a key off;
// "..." adds the effect to the held note up to the next entry.
struct MelodyNote {
    int row;
    const char* note;
    uint8_t effect = 0;
    uint8_t param = 0;
};

void Melody(xmb::Pattern& p, const std::vector<MelodyNote>& line, bool echo, int transpose = 0)
{
    // The echo repeats the line three rows later, quieter, on the other side.
    const int delay = 3;
    for (size_t i = 0; i < line.size(); ++i) {
        const MelodyNote& m = line[i];
        if (m.note[0] == '.') {
            int end = i + 1 < line.size() ? line[i + 1].row : kRows;
            for (int r = m.row; r < end; ++r) {
                SetEffect(p, r, ChLead, m.effect, m.param);
                if (echo && r + delay < kRows)
                    SetEffect(p, r + delay, ChEcho, m.effect, m.param);
            }
            continue;
        }
        bool off = m.note[0] == '=';
        uint8_t note = off ? kKeyOff : uint8_t(N(m.note) + transpose);
        uint8_t instrument = off || m.effect == FxTonePorta ? 0 : Lead;
        Put(p, m.row, ChLead, note, instrument, 0, m.effect, m.param);
        if (echo && m.row + delay < kRows && m.effect != FxTonePorta)
            Put(p, m.row + delay, ChEcho, note, instrument, off ? 0 : Vol(18), off ? 0 : FxPanning,
                off ? 0 : 200);
    }
    // The echo of the line's last notes would fall into the next pattern:
    // it stops with the pattern instead of hanging on.
    if (echo)
        Put(p, kRows - 1, ChEcho, kKeyOff, 0);
}

// The theme, over Am F C G.
const std::vector<MelodyNote> kThemeA = {
    {0, "A-4"},
    {3, "C-5"},
    {6, "E-5"},
    {9, "...", FxVibrato, 0x46},
    {12, "D-5"},
    {14, "C-5"},
    {16, "A-4"},
    {20, "...", FxVibrato, 0x46},
    {24, "=="},
    {26, "C-5"},
    {28, "D-5"},
    {30, "E-5"},
    {32, "G-5"},
    {38, "E-5"},
    {40, "D-5"},
    {42, "C-5"},
    {46, "D-5"},
    {48, "B-4"},
    {52, "...", FxVibrato, 0x45},
    {56, "D-5"},
    {60, "E-5", FxTonePorta, 0x18},
    {63, "=="},
};

// The bridge, over Dm F C E.
const std::vector<MelodyNote> kThemeB = {
    {0, "F-5"},  {6, "E-5"},
    {8, "D-5"},  {12, "A-4"},
    {16, "C-5"}, {22, "A-4"},
    {24, "C-5"}, {28, "F-5"},
    {32, "E-5"}, {36, "...", FxVibrato, 0x48},
    {40, "G-5"}, {44, "E-5"},
    {48, "G#5"}, {52, "...", FxVibrato, 0x48},
    {56, "B-5"}, {60, "E-5", FxTonePorta, 0x10},
    {63, "=="},
};

xmb::Pattern NewPattern()
{
    return xmb::Pattern(kRows, kChannels);
}

xmb::Module Compose()
{
    const std::vector<Chord> progressionA = {kAm, kF, kC, kG};
    const std::vector<Chord> progressionB = {kDm, kF, kC, kE};
    xmb::Module m;
    m.name = "Zendrak";
    m.channels = kChannels;
    m.flags = 1;
    m.tempo = 6;
    m.bpm = 125;
    m.instruments = Instruments();

    // 0: intro. The pads swell in under a global fade-in; the pluck joins.
    {
        xmb::Pattern p = NewPattern();
        Parts parts;
        parts.pads = true;
        parts.padVolume = 44;
        Harmony(p, progressionA, parts);
        SetEffect(p, 0, ChKick, FxGlobalVolume, 8);
        for (int r = 1; r < 12; ++r)
            SetEffect(p, r, ChKick, FxGlobalSlide, 0x10);
        SetEffect(p, 12, ChKick, FxGlobalVolume, 64);
        Parts arp;
        arp.arp = true;
        xmb::Pattern arpPart = NewPattern();
        Harmony(arpPart, progressionA, arp);
        for (int r = 32; r < kRows; ++r) {
            p.At(r, ChArp) = arpPart.At(r, ChArp);
            p.At(r, ChArp).volume = Vol(8 + (r - 32) * 2 / 3);
        }
        for (int r = 48; r < kRows; r += 2)
            Put(p, r, ChHat, N("C-4"), HatClosed, Vol(12 + (r - 48)));
        m.patterns.push_back(p);
    }
    // 1: build. Kick and bass come in; a snare roll that speeds up closes it.
    {
        xmb::Pattern p = NewPattern();
        Parts parts;
        parts.pads = parts.arp = parts.hats = true;
        parts.kick = true;
        Harmony(p, progressionA, parts);
        Drums(p, parts);
        Parts bass;
        bass.bass = true;
        xmb::Pattern bassPart = NewPattern();
        Harmony(bassPart, progressionA, bass);
        for (int r = 32; r < kRows; ++r)
            p.At(r, ChBass) = bassPart.At(r, ChBass);
        const uint8_t roll[] = {0x93, 0x93, 0x93, 0x93, 0x92, 0x92, 0x92, 0x92, 0x91, 0x91, 0x91, 0x91};
        for (int i = 0; i < 12; ++i)
            Put(p, 52 + i, ChSnare, N("C-4"), Snare, Vol(20 + i * 3), FxExtended, roll[i]);
        m.patterns.push_back(p);
    }
    // 2: groove, everything but the lead.
    Parts full;
    full.kick = full.snare = full.hats = full.bass = full.pads = full.arp = true;
    {
        xmb::Pattern p = NewPattern();
        Harmony(p, progressionA, full);
        Drums(p, full);
        m.patterns.push_back(p);
    }
    // 3: the theme with its echo.
    {
        xmb::Pattern p = NewPattern();
        Harmony(p, progressionA, full);
        Drums(p, full);
        Melody(p, kThemeA, true);
        m.patterns.push_back(p);
    }
    // 4: the bridge.
    {
        xmb::Pattern p = NewPattern();
        Harmony(p, progressionB, full);
        Drums(p, full);
        Melody(p, kThemeB, true);
        m.patterns.push_back(p);
    }
    // 5: break. No drums but hats; the pads fade, the pluck shimmers with an
    // arpeggio, and a roll leads back in.
    {
        xmb::Pattern p = NewPattern();
        Parts parts;
        parts.pads = parts.arp = parts.hats = true;
        parts.padVolume = 48;
        Harmony(p, progressionA, parts);
        Drums(p, parts);
        for (int bar = 0; bar < 4; ++bar) {
            for (int v = 0; v < 3; ++v)
                for (int r = bar * 16 + 8; r < bar * 16 + 16; ++r)
                    SetEffect(p, r, ChPad1 + v, FxVolumeSlide, 0x01);
            for (int r = bar * 16; r < bar * 16 + 16; r += 4)
                SetEffect(p, r, ChArp, FxArpeggio, bar % 2 ? 0x47 : 0x37);
        }
        Put(p, 0, ChBass, uint8_t(RootNote(kAm, N("E-2"))), Bass);
        Put(p, 24, ChBass, kKeyOff, 0);
        Put(p, 32, ChBass, uint8_t(RootNote(kC, N("E-2"))), Bass);
        Put(p, 56, ChBass, kKeyOff, 0);
        for (int i = 0; i < 8; ++i)
            Put(p, 56 + i, ChSnare, N("C-4"), Snare, Vol(24 + i * 4), FxExtended, i < 4 ? 0x93 : 0x92);
        m.patterns.push_back(p);
    }
    // 6: the theme again, an octave up, with double-time hats.
    {
        xmb::Pattern p = NewPattern();
        Parts parts = full;
        parts.fastHats = true;
        Harmony(p, progressionA, parts);
        Drums(p, parts);
        Melody(p, kThemeA, true, 12);
        m.patterns.push_back(p);
    }

    m.orders = {0, 1, 2, 3, 4, 3, 5, 2, 6, 4, 6};
    m.restart = 2;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed =
        tools::ParseToolArgs(argc, argv, "xm-compose",
                             "Usage: xm-compose OUT.xm\n"
                             "Writes the game's music module (the same bytes on every run) to OUT.xm.\n"
                             "  -h, --help  show this text\n",
                             {}, 1, 1, args);
    if (parsed >= 0)
        return parsed;
    std::vector<uint8_t> bytes = xmb::Write(Compose());
    std::FILE* out = std::fopen(args.files[0].c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "xm-compose: cannot write '%s'\n", args.files[0].c_str());
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "xm-compose: writing '%s' failed\n", args.files[0].c_str());
        return 1;
    }
    return 0;
}
