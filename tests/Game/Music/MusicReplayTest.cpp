// Replay behaviour, checked on rendered output: each module isolates one
// behaviour and the test reads pitch or level back from the samples.
#include "MusicTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

using namespace musictest;

namespace {

constexpr double kC4Rate = 8363.0; // sample rate of a C-4 with the linear table
constexpr int kShortPeriod = 16;   // sine period of the pitch tests: 522.7 Hz at C-4

// One pattern whose channel 0 plays the given rows, then empty rows up to 64
// (so that the song does not come round again while a test listens).
xmb::Module Song(const xmb::Sample& sample, const std::vector<xmb::Cell>& rows, int channels = 1)
{
    // At six ticks a row, 64 rows last 384 ticks, far longer than the renders in these tests.
    xmb::Module m = OnePattern(sample, std::max<int>(int(rows.size()), 64), channels);
    for (size_t r = 0; r < rows.size(); ++r)
        m.patterns[0].At(int(r), 0) = rows[r];
    return m;
}

// A doubled frequency gives 12. The frequency must be above zero, since the logarithm of zero is
// minus infinity; TickPitches checks this before it calls.
double SemitonesOf(double frequency, double base)
{
    return 12.0 * std::log2(frequency / base);
}

// Pitch of each tick in semitones above a C-4 of the short sine.
std::vector<double> TickPitches(const std::vector<float>& out, int ticks)
{
    std::vector<double> pitches;
    for (int t = 0; t < ticks; ++t) {
        // The first 32 frames of a tick are left out to keep the measurement away from the
        // boundary where the pitch changes. The 608 frames that remain hold almost ten periods of
        // the short sine at C-4.
        double f = ToneFrequency(out, 0, t * kSamplesPerTick + 32, (t + 1) * kSamplesPerTick);
        // A tick without a measurable tone becomes -99, far from any pitch expected here, so
        // silence fails the comparison and stands out in the printed list.
        pitches.push_back(f > 0 ? SemitonesOf(f, kC4Rate / kShortPeriod) : -99.0);
    }
    return pitches;
}

// Level of channel 0 at the end of each tick, relative to a full-volume DC note.
std::vector<double> TickLevels(const std::vector<float>& out, int ticks, int channel = 0)
{
    // The reference is rendered once, on the first call, through the same loading and mixing as
    // the modules under test. Dividing by it cancels the gain of the mixer, so that the tests can
    // state levels as fractions of volume 64.
    static const double full = [] {
        ModulePtr m = Load(Song(DcSample(), {{kC4, 1, 0, 0, 0}}));
        return LevelAtTickEnd(Render(m.get(), kSamplesPerTick), 0, 0);
    }();
    std::vector<double> levels;
    for (int t = 0; t < ticks; ++t)
        levels.push_back(LevelAtTickEnd(out, channel, t) / full);
    return levels;
}

std::string Show(const std::vector<double>& v)
{
    std::string s;
    // Six characters keep about four decimals, so 0.765625 prints as 0.7656.
    for (double x : v)
        s += std::to_string(x).substr(0, 6) + " ";
    return s;
}

TEST(MusicReplay, NotesPlayAtTheirPitch)
{
    struct Case {
        const char* name;
        int note;
        int relativeNote;
        int finetune;
        bool linear;
        int period;       // of the sample's waveform
        double frequency; // of the voice, Hz
    };
    const Case cases[] = {
        {"C-4 linear", kC4, 0, 0, true, 32, 8363.0},
        {"A-4 linear", kC4 + 9, 0, 0, true, 32, 8363.0 * std::pow(2.0, 9 / 12.0)},
        {"relative note", kC4 + 12, -12, 0, true, 32, 8363.0},
        {"finetune half a semitone", kC4, 0, 64, true, 32, 8363.0 * std::pow(2.0, 0.5 / 12)},
        {"C-3 period table", kC4 - 12, 0, 0, false, 32, 8363.0 / 2},
        {"G-4 period table", kC4 + 7, 0, 0, false, 32, 8363.0 * std::pow(2.0, 7 / 12.0)},
        {"finetune down period table", kC4, 0, -128, false, 32, 8363.0 * std::pow(2.0, -1 / 12.0)},
        {"below 100 Hz plays at 100 Hz", 1, -40, 0, true, 2, 100.0},
    };
    for (const Case& c : cases) {
        xmb::Sample s = c.period == 2 ? xmb::Sample{} : SineSample(c.period, 8);
        // A 32-sample sine at 100 Hz would give a tone of about 3 Hz, too few periods to measure
        // in a second. Two alternating samples in a loop give 50 Hz instead, which is about 48
        // periods in the measured range.
        if (c.period == 2) {
            s.data = {16000, -16000};
            s.loop = xmb::LoopForward;
            s.loopLength = 2;
        }
        s.relativeNote = int8_t(c.relativeNote);
        s.finetune = int8_t(c.finetune);
        xmb::Module mod = Song(s, {{uint8_t(c.note), 1, 0, 0, 0}});
        // Bit 0 of the flags selects the linear frequency table; with it clear the module uses the
        // period table.
        mod.flags = c.linear ? 1 : 0;
        ModulePtr m = Load(mod);
        ASSERT_TRUE(m) << c.name;
        std::vector<float> out = Render(m.get(), kRate);
        // The voice frequency is the rate at which samples are consumed, so the audible tone is
        // that rate divided by the samples in one wave: 8363 / 32 is about 261.3 Hz.
        double expected = c.frequency / c.period;
        // A tolerance of 0.4 percent is about 7 cents, narrow enough to tell the half-semitone
        // finetune, a change of 2.9 percent, from no finetune.
        EXPECT_NEAR(ToneFrequency(out, 0, 1000, kRate), expected, expected * 0.004) << c.name;
    }
}

TEST(MusicReplay, VolumeSetsTheLevel)
{
    struct Case {
        const char* name;
        xmb::Cell cell;
        int sampleVolume;
        double level;
    };
    // Volume-column bytes from 0x10 to 0x50 set volumes 0 to 64, so 0x10 + 32 gives 32 / 64 = 0.5.
    // The bytes 0x0F and 0x55 lie just outside that range and must leave the full volume alone.
    const Case cases[] = {
        {"full", {kC4, 1, 0, 0, 0}, 64, 1.0},
        {"volume column 32", {kC4, 1, 0x10 + 32, 0, 0}, 64, 0.5},
        {"volume column 16", {kC4, 1, 0x10 + 16, 0, 0}, 64, 0.25},
        {"volume column 0", {kC4, 1, 0x10, 0, 0}, 64, 0.0},
        {"set volume effect", {kC4, 1, 0, 12, 32}, 64, 0.5},
        {"sample volume", {kC4, 1, 0, 0, 0}, 32, 0.5},
        {"volume bytes 1 to 15 do nothing", {kC4, 1, 0x0F, 0, 0}, 64, 1.0},
        {"volume bytes 81 to 95 do nothing", {kC4, 1, 0x55, 0, 0}, 64, 1.0},
        {"set global volume", {kC4, 1, 0, 16, 32}, 64, 0.5},
    };
    for (const Case& c : cases) {
        xmb::Sample s = DcSample();
        s.volume = uint8_t(c.sampleVolume);
        ModulePtr m = Load(Song(s, {c.cell}));
        std::vector<float> out = Render(m.get(), 3 * kSamplesPerTick);
        // The level is read at the end of the third tick, well after the note has started. The
        // tolerance of 0.025 is a little over one and a half steps of 1/64.
        EXPECT_NEAR(TickLevels(out, 3)[2], c.level, 0.025) << c.name;
    }
}

TEST(MusicReplay, PanningSplitsBetweenTheTwoSamplesOfAFrame)
{
    // Panning 0 sends everything to the first (left) sample of a frame, 255 to
    // the second (right).
    for (int pan : {0, 64, 128, 192, 255}) {
        ModulePtr m = Load(Song(DcSample(), {{kC4, 1, 0, 8, uint8_t(pan)}}));
        std::vector<float> out = Render(m.get(), 2 * kSamplesPerTick);
        double left = LevelAtTickEnd(out, 0, 1), right = LevelAtTickEnd(out, 1, 1);
        // Comparing the right channel's share of the sum makes the check independent of the
        // overall gain. It also demands a linear split: panning 64 must send 64 / 255, about a
        // quarter, to the right.
        EXPECT_NEAR(right / (left + right), pan / 255.0, 0.01) << "pan " << pan;
    }
    // The ratio above tolerates a little leakage and says nothing about loudness. Hard left is
    // therefore checked again for a strong left channel and an exact zero on the right.
    ModulePtr m = Load(Song(DcSample(), {{kC4, 1, 0, 8, 0}}));
    std::vector<float> out = Render(m.get(), 2 * kSamplesPerTick);
    EXPECT_GT(LevelAtTickEnd(out, 0, 1), 8000.0f);
    EXPECT_EQ(LevelAtTickEnd(out, 1, 1), 0.0f);
}

TEST(MusicReplay, GlobalVolumeReachesEveryChannel)
{
    // Channel 0 sounds only in the first (left) sample, channel 1 only in the
    // second.
    // On row 1 channel 1 slides the global volume down by 8 a tick; channel 0
    // follows within the tick, not only at the next row.
    xmb::Module mod = Song(DcSample(), {{kC4, 1, 0, 8, 0}, {}, {}}, 2);
    mod.patterns[0].At(0, 1) = {kC4, 1, 0, 8, 255};
    mod.patterns[0].At(1, 1) = {0, 0, 0, 17, 0x08};
    ModulePtr m = Load(mod);
    std::vector<float> out = Render(m.get(), 18 * kSamplesPerTick);
    // Tick 3 lies in row 0, before the slide begins, so both references are taken at global volume
    // 64. Each channel is compared with its own reference.
    double slider = LevelAtTickEnd(out, 1, 3), follower = LevelAtTickEnd(out, 0, 3);
    // Tick 9 is the third slide: global volume 40 (channel 0, mixed before
    // the slide of that tick, still has 48).
    EXPECT_NEAR(LevelAtTickEnd(out, 1, 9) / slider, 40.0 / 64, 0.02);
    EXPECT_NEAR(LevelAtTickEnd(out, 0, 9) / follower, 48.0 / 64, 0.02);
    // Row 1 slides on ticks 7 to 11, five times 8, which leaves 64 - 40 = 24. By tick 13 in row 2
    // the slide is over and channel 0 has caught up with the final value.
    EXPECT_NEAR(LevelAtTickEnd(out, 0, 13) / follower, 24.0 / 64, 0.02);
}

TEST(MusicReplay, PitchEffectsMoveThePitchPerTick)
{
    struct Case {
        const char* name;
        std::vector<xmb::Cell> rows;
        std::vector<std::pair<int, double>> expected; // tick, semitones
    };
    // Six ticks make a row, so row 1 starts at tick 6. Sixteen units of portamento are one
    // semitone: 0x08 moves half a semitone on ticks 1 to 5 and reaches 2.5, since the first tick
    // of a row does not slide. Fine portamento moves once, on that first tick, and the extra fine
    // one uses units a quarter as large, so 8 gives 0.125. Tone portamento 0x20 moves 2 semitones
    // a tick, rests at 10 on tick 12 and stops at 12; going down, 0x40 takes 5 to 1 and then stops
    // at 0 without overshooting.
    const Case cases[] = {
        {"arpeggio", {{kC4, 1, 0, 0, 0x47}}, {{0, 0}, {1, 4}, {2, 7}, {3, 0}, {4, 4}, {5, 7}}},
        {"portamento up", {{kC4, 1, 0, 1, 0x08}}, {{0, 0}, {1, 0.5}, {3, 1.5}, {5, 2.5}}},
        {"portamento down", {{kC4, 1, 0, 2, 0x08}}, {{0, 0}, {1, -0.5}, {5, -2.5}}},
        {"portamento keeps its memory", {{kC4, 1, 0, 1, 0x08}, {0, 0, 0, 1, 0}}, {{6, 2.5}, {11, 5}}},
        {"fine portamento up",
         {{kC4, 1, 0, 14, 0x14}, {0, 0, 0, 14, 0x10}},
         {{0, 0.25}, {5, 0.25}, {6, 0.5}}},
        {"fine portamento down", {{kC4, 1, 0, 14, 0x28}}, {{0, -0.5}, {5, -0.5}}},
        {"extra fine portamento", {{kC4, 1, 0, 33, 0x18}, {0, 0, 0, 33, 0x28}}, {{0, 0.125}, {6, 0}}},
        {"tone portamento glides without a new start",
         {{kC4, 1, 0, 0, 0}, {kC4 + 12, 1, 0, 3, 0x20}, {0, 0, 0, 3, 0}, {}},
         {{5, 0}, {6, 0}, {7, 2}, {11, 10}, {12, 10}, {13, 12}, {17, 12}, {20, 12}}},
        {"volume-column tone portamento",
         {{kC4, 1, 0, 0, 0}, {kC4 + 12, 0, 0xF2, 0, 0}, {0, 0, 0xF0, 0, 0}, {}},
         {{6, 0}, {7, 2}, {11, 10}, {13, 12}, {20, 12}}},
        {"tone portamento down stops at the target",
         {{kC4 + 5, 1, 0, 0, 0}, {kC4, 0, 0, 3, 0x40}, {}},
         {{5, 5}, {7, 1}, {8, 0}, {12, 0}}},
    };
    for (const Case& c : cases) {
        ModulePtr m = Load(Song(SineSample(kShortPeriod, 16), c.rows));
        int ticks = int(c.rows.size()) * 6;
        std::vector<float> out = Render(m.get(), ticks * kSamplesPerTick);
        std::vector<double> pitch = TickPitches(out, ticks);
        // The ticks not listed in a case are left unchecked; the failure message prints the whole
        // curve.
        for (auto [tick, semitones] : c.expected)
            EXPECT_NEAR(pitch[size_t(tick)], semitones, 0.03)
                << c.name << " tick " << tick << ": " << Show(pitch);
    }
}

TEST(MusicReplay, VibratoSwingsThePitchAroundTheNote)
{
    struct Case {
        const char* name;
        xmb::Cell first, next;
        double minSwing, maxSwing; // semitones
    };
    const Case cases[] = {
        {"vibrato effect, depth 8", {kC4, 1, 0, 4, 0x48}, {0, 0, 0, 4, 0}, 0.8, 1.01},
        {"vibrato effect, depth 2", {kC4, 1, 0, 4, 0x42}, {0, 0, 0, 4, 0}, 0.15, 0.26},
        {"volume-column vibrato", {kC4, 1, 0xA4, 0, 0}, {0, 0, 0xB8, 0, 0}, 0.8, 1.01},
        {"vibrato with volume slide", {kC4, 1, 0, 4, 0x48}, {0, 0, 0, 6, 0x01}, 0.8, 1.01},
    };
    for (const Case& c : cases) {
        // The first row sets the vibrato up and the seven after it repeat the second cell. Its
        // parameter of 0 relies on the effect's memory, while the 0x01 of the volume slide belongs
        // to the slide and must leave the vibrato running.
        std::vector<xmb::Cell> rows(8, c.next);
        rows[0] = c.first;
        ModulePtr m = Load(Song(SineSample(kShortPeriod, 16), rows));
        std::vector<float> out = Render(m.get(), 48 * kSamplesPerTick);
        std::vector<double> pitch = TickPitches(out, 40);
        // Row 0 is skipped because the volume-column case names just the speed there (0xA4); its
        // depth arrives with 0xB8 in row 1.
        double lo = *std::min_element(pitch.begin() + 6, pitch.end());
        double hi = *std::max_element(pitch.begin() + 6, pitch.end());
        // The pitch is seen once a tick and can miss the crest of the wave, hence the factor 0.9.
        // Checking both directions shows that the swing is centred on the note and not merely
        // above or below it.
        EXPECT_GT(hi, c.minSwing * 0.9) << c.name << ": " << Show(pitch);
        EXPECT_LT(lo, -c.minSwing * 0.9) << c.name;
        EXPECT_LT(hi, c.maxSwing) << c.name;
        EXPECT_GT(lo, -c.maxSwing) << c.name;
    }
}

TEST(MusicReplay, AutoVibratoFromTheInstrument)
{
    xmb::Module mod = Song(SineSample(kShortPeriod, 16), {{kC4, 1, 0, 0, 0}, {}, {}, {}});
    mod.instruments[0].vibType = 0;
    mod.instruments[0].vibDepth = 15;
    mod.instruments[0].vibRate = 32;
    mod.instruments[0].vibSweep = 12;
    ModulePtr m = Load(mod);
    std::vector<float> out = Render(m.get(), 24 * kSamplesPerTick);
    std::vector<double> pitch = TickPitches(out, 24);
    // Measures from lowest to highest pitch over the ticks from 'from' up to but not including
    // 'to', so a result covers both sides of the note and is about twice the depth.
    auto swing = [&](int from, int to) {
        auto [lo, hi] = std::minmax_element(pitch.begin() + from, pitch.begin() + to);
        return *hi - *lo;
    };
    // The sweep lets the depth grow over the first 12 ticks.
    EXPECT_LT(swing(0, 8), swing(12, 24)) << Show(pitch);
    EXPECT_GT(swing(12, 24), 0.35) << Show(pitch);
    EXPECT_LT(swing(12, 24), 0.5) << Show(pitch);
}

TEST(MusicReplay, VolumeEffectsShapeTheLevelPerTick)
{
    struct Case {
        const char* name;
        std::vector<xmb::Cell> rows;
        std::vector<double> levels; // per tick, from tick 0
    };
    // One step of the volume range 0 to 64.
    const double q = 1.0 / 64;
    // Effect 10 leaves the first tick of a row alone: 0x0F gives 64, 49, 34, 19, 4 and then stops
    // at 0. The volume-column slide 0x68 already acts on tick 0, so it starts at 56. The fine
    // slides act once a row, and 0xA0 takes the 8 remembered from the slide down, which brings 56
    // back to 64. Tremor 0x12 adds one to each digit, for two ticks on and three off. Multi
    // retrigger 0x53 takes 16 off at tick 3, leaving 48.
    const Case cases[] = {
        {"volume slide down", {{kC4, 1, 0, 10, 0x0F}}, {1, 49 * q, 34 * q, 19 * q, 4 * q, 0}},
        {"volume slide up", {{kC4, 1, 0x10, 10, 0x40}}, {0, 4 * q, 8 * q, 12 * q, 16 * q, 20 * q}},
        {"volume slide memory",
         {{kC4, 1, 0, 10, 0x04}, {0, 0, 0, 10, 0}},
         {1, 60 * q, 56 * q, 52 * q, 48 * q, 44 * q, 44 * q, 40 * q}},
        {"fine volume down and its memory",
         {{kC4, 1, 0, 14, 0xB8}, {0, 0, 0, 14, 0xA0}},
         {56 * q, 56 * q, 56 * q, 56 * q, 56 * q, 56 * q, 1}},
        {"volume-column slide down",
         {{kC4, 1, 0x68, 0, 0}},
         {56 * q, 48 * q, 40 * q, 32 * q, 24 * q, 16 * q}},
        {"volume-column fine slide up",
         {{kC4, 1, 0x30, 0, 0}, {0, 0, 0x94, 0, 0}},
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 36 * q, 36 * q}},
        {"tremor two on, three off", {{kC4, 1, 0, 29, 0x12}}, {1, 1, 0, 0, 0, 1}},
        {"note cut", {{kC4, 1, 0, 14, 0xC3}}, {1, 1, 1, 0, 0, 0}},
        {"multi retrigger lowers the volume", {{kC4, 1, 0, 27, 0x53}}, {1, 1, 1, 48 * q, 48 * q, 48 * q}},
        {"global volume slide", {{kC4, 1, 0, 17, 0x0F}}, {1, 49 * q, 34 * q, 19 * q, 4 * q, 0}},
        {"key off without an envelope silences at once",
         {{kC4, 1, 0, 0, 0}, {97, 0, 0, 0, 0}},
         {1, 1, 1, 1, 1, 1, 0, 0}},
        {"key-off effect", {{kC4, 1, 0, 20, 0}}, {0, 0}},
    };
    for (const Case& c : cases) {
        ModulePtr m = Load(Song(DcSample(), c.rows));
        int ticks = int(c.levels.size());
        std::vector<float> out = Render(m.get(), ticks * kSamplesPerTick);
        std::vector<double> got = TickLevels(out, ticks);
        for (int t = 0; t < ticks; ++t)
            EXPECT_NEAR(got[size_t(t)], c.levels[size_t(t)], 0.025)
                << c.name << " tick " << t << ": " << Show(got);
    }
}

TEST(MusicReplay, TremoloSwingsTheLevelAroundTheVolume)
{
    std::vector<xmb::Cell> rows(6, {0, 0, 0, 7, 0});
    // Volume-column byte 0x30 sets volume 32, the middle of the range, which leaves room for the
    // tremolo in both directions; from 64 it could not rise.
    rows[0] = {kC4, 1, 0x30, 7, 0x48};
    ModulePtr m = Load(Song(DcSample(), rows));
    std::vector<float> out = Render(m.get(), 36 * kSamplesPerTick);
    std::vector<double> levels = TickLevels(out, 36);
    // Tick 0 is left out because it still has the plain volume, as the last check confirms.
    auto [lo, hi] = std::minmax_element(levels.begin() + 1, levels.end());
    EXPECT_GT(*hi, 0.6) << Show(levels);
    EXPECT_LT(*lo, 0.4) << Show(levels);
    EXPECT_NEAR(levels[0], 0.5, 0.02);
}

TEST(MusicReplay, TremoloCarriesItsLevelOverRowBoundaries)
{
    // Tremolo on rows 0 to 2, none on row 3; six ticks a row. A row that goes
    // on with the tremolo starts at the level the last tick left, not with a
    // tick at the plain volume (a click every row); where it stops, the level
    // stays.
    std::vector<xmb::Cell> rows(5, {0, 0, 0, 0, 0});
    rows[0] = {kC4, 1, 0x30, 7, 0x48};
    rows[1] = rows[2] = {0, 0, 0, 7, 0};
    ModulePtr m = Load(Song(DcSample(), rows));
    // The tick numbers below assume rows of six ticks, so a different default speed must stop the
    // test here.
    ASSERT_EQ(m->defaultTempo, 6);
    std::vector<double> levels = TickLevels(Render(m.get(), 24 * kSamplesPerTick), 24);
    EXPECT_NEAR(levels[0], 0.5, 0.02) << Show(levels);
    for (int rowStart : {6, 12, 18}) {
        SCOPED_TRACE(rowStart);
        // The last tick of the row has to be clearly away from the plain volume; otherwise a
        // carried level could not be told from a reset to 0.5.
        EXPECT_GT(std::abs(levels[size_t(rowStart) - 1] - 0.5), 0.05) << Show(levels);
        // The tolerance of 0.01 is less than one volume step of 1/64, so even a change by a single
        // step fails.
        EXPECT_NEAR(levels[size_t(rowStart)], levels[size_t(rowStart) - 1], 0.01) << Show(levels);
    }
    // The tremolo moves the level on every tick inside its rows.
    for (int tick : {7, 13})
        EXPECT_GT(std::abs(levels[size_t(tick)] - levels[size_t(tick) - 1]), 0.01)
            << tick << ": " << Show(levels);
}

TEST(MusicReplay, RetriggerRestartsTheSample)
{
    // A burst of 100 samples (about 380 frames) that does not loop.
    xmb::Sample burst;
    burst.data.assign(100, kDcLevel);
    struct Case {
        const char* name;
        xmb::Cell cell;
        std::vector<int> sounding; // 1 where a tick starts with the burst
    };
    // A row has ticks 0 to 5, so a delay of 2 moves the start to tick 2, while a delay of 7 is
    // never reached and the note stays silent.
    const Case cases[] = {
        {"no retrigger", {kC4, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {"retrigger every 3 ticks", {kC4, 1, 0, 14, 0x93}, {1, 0, 0, 1, 0, 0}},
        {"retrigger every 2 ticks", {kC4, 1, 0, 14, 0x92}, {1, 0, 1, 0, 1, 0}},
        {"multi retrigger every 2 ticks", {kC4, 1, 0, 27, 0x82}, {1, 0, 1, 0, 1, 0}},
        {"note delay by 2 ticks", {kC4, 1, 0, 14, 0xD2}, {0, 0, 1, 0, 0, 0}},
        {"note delay of 0 plays at once", {kC4, 1, 0, 14, 0xD0}, {1, 0, 0, 0, 0, 0}},
        {"note delay past the row never starts", {kC4, 1, 0, 14, 0xD7}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ModulePtr m = Load(Song(burst, {c.cell}));
        std::vector<float> out = Render(m.get(), 6 * kSamplesPerTick);
        for (int t = 0; t < 6; ++t) {
            // Frame 200 of a tick lies inside a burst that began with the tick, and frame 500 lies
            // after its end. Both fit in the 640 frames of a tick, so each tick shows separately
            // whether the sample restarted. The factor 2 picks the left sample of the frame.
            float early = out[size_t(t * kSamplesPerTick + 200) * 2];
            float late = out[size_t(t * kSamplesPerTick + 500) * 2];
            EXPECT_EQ(early > 1000.0f, c.sounding[size_t(t)] == 1) << c.name << " tick " << t;
            EXPECT_EQ(late, 0.0f) << c.name << " tick " << t;
        }
    }
}

TEST(MusicReplay, SampleOffsetStartsInsideTheSample)
{
    // Silence for 256 samples, then a constant for 256; no loop.
    xmb::Sample s;
    s.data.assign(256, 0);
    // Growing the vector keeps the 256 zeros and fills the new half with the constant, so the
    // level tells which half is playing.
    s.data.resize(512, kDcLevel);
    struct Case {
        const char* name;
        std::vector<xmb::Cell> rows;
        int from; // frame where the note starts
        // From the start of the sample, frame 200 reads about sample 52, in the silence, and frame
        // 1200 about sample 313, in the constant part. With an offset of 256 the same frames land
        // on 308, which sounds, and 569, past the end.
        bool atFrame200, atFrame1200;
    };
    // One frame advances the sample by 8363 / 32000 samples.
    const Case cases[] = {
        {"from the start", {{kC4, 1, 0, 0, 0}}, 0, false, true},
        {"offset 256", {{kC4, 1, 0, 9, 1}}, 0, true, false},
        {"offset at the end silences", {{kC4, 1, 0, 9, 2}}, 0, false, false},
        {"offset without a note does nothing",
         {{0, 0, 0, 9, 1}, {kC4, 1, 0, 0, 0}},
         6 * kSamplesPerTick,
         false,
         true},
    };
    // The offset parameter counts in units of 256 samples, so 2 points to 512, the length of the
    // sample, and nothing may sound. In the last case the offset stands in a row without a note
    // and must not carry over to the note in row 1, which still begins with the silence.
    for (const Case& c : cases) {
        ModulePtr m = Load(Song(s, c.rows));
        std::vector<float> out = Render(m.get(), 12 * kSamplesPerTick);
        EXPECT_EQ(out[size_t(c.from + 200) * 2] > 1000.0f, c.atFrame200) << c.name;
        EXPECT_EQ(out[size_t(c.from + 1200) * 2] > 1000.0f, c.atFrame1200) << c.name;
    }
}

// Song flow: every row of every pattern plays its own note, so the notes heard
// tick by tick spell out the rows visited. Speed 1 makes each row one tick.
struct FlowCase {
    const char* name;
    std::vector<uint8_t> orders;
    int restart;
    std::vector<std::tuple<int, int, uint8_t, uint8_t>> effects; // pattern, row, effect, parameter
    int shortPattern;                                            // a pattern of 4 rows, or -1
    // There is one entry for each tick, not for each row, so a row held for three ticks appears
    // three times.
    std::vector<std::pair<int, int>> visits;                     // pattern, row
    // Ticks per row at the start of the song. It comes last so that cases which use one tick a row
    // can leave it out.
    int tempo = 1;
};

// Each pattern gets its own block of eight notes, so a pitch identifies one row: pattern 0 starts
// at kC4 and pattern 2 ends at kC4 + 23. Patterns longer than eight rows would overlap the next
// block.
int FlowNote(int pattern, int row)
{
    return kC4 + 8 * pattern + row;
}

void RunFlow(const FlowCase& c)
{
    xmb::Module mod;
    mod.tempo = uint16_t(c.tempo);
    mod.channels = 1;
    mod.orders = c.orders;
    mod.restart = uint16_t(c.restart);
    mod.instruments.push_back(InstrumentOf(SineSample(kShortPeriod, 16)));
    for (int p = 0; p < 3; ++p) {
        mod.patterns.emplace_back(p == c.shortPattern ? 4 : 8, 1);
        for (int r = 0; r < mod.patterns.back().rows; ++r)
            mod.patterns.back().At(r, 0) = {uint8_t(FlowNote(p, r)), 1, 0, 0, 0};
    }
    // The effects are added after the notes and leave them in place, so a row that jumps or loops
    // can still be recognised by its pitch.
    for (auto [p, r, fx, param] : c.effects) {
        mod.patterns[size_t(p)].At(r, 0).effect = fx;
        mod.patterns[size_t(p)].At(r, 0).param = param;
    }
    ModulePtr m = Load(mod);
    // A failed ASSERT leaves this function but not the calling test, so the remaining cases still
    // run.
    ASSERT_TRUE(m);
    int ticks = int(c.visits.size());
    std::vector<float> out = Render(m.get(), ticks * kSamplesPerTick);
    std::vector<double> pitch = TickPitches(out, ticks);
    for (int t = 0; t < ticks; ++t) {
        // Rounding to the nearest semitone absorbs the error of the measurement. A silent tick
        // comes out 99 below kC4 and matches no row.
        int heard = int(std::lround(pitch[size_t(t)])) + kC4;
        auto [p, r] = c.visits[size_t(t)];
        EXPECT_EQ(heard, FlowNote(p, r))
            << c.name << " tick " << t << " expected pattern " << p << " row " << r;
    }
}

// Both ends are included, so Rows(0, 1, 1) is a single visit to row 1.
std::vector<std::pair<int, int>> Rows(int pattern, int from, int to)
{
    std::vector<std::pair<int, int>> rows;
    for (int r = from; r <= to; ++r)
        rows.push_back({pattern, r});
    return rows;
}

// Joins two stretches of visits so that a case reads in playing order. It must be visible in the
// namespace of its callers: both operand types belong to std, so argument-dependent lookup would
// not search here.
std::vector<std::pair<int, int>> operator+(std::vector<std::pair<int, int>> a,
                                           const std::vector<std::pair<int, int>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MusicReplay, BreaksJumpsAndLoopsFollowTheSong)
{
    // The loop starts at row 1 (0x60), and 0x62 on row 3 repeats it twice, so rows 1 to 3 are
    // heard three times. A pattern delay of 2 adds two passes to row 1, again three in all. The
    // speed case starts with two ticks a row and expects three, already on the row that sets it.
    // The break to row 6 meets a pattern of four rows, so that order is skipped and the next one
    // starts at row 0.
    const FlowCase cases[] = {
        {"rows then the next order", {0, 1}, 0, {}, -1, Rows(0, 0, 7) + Rows(1, 0, 1)},
        {"end of song goes to the restart position",
         {0, 1},
         1,
         {},
         -1,
         Rows(0, 0, 7) + Rows(1, 0, 7) + Rows(1, 0, 1)},
        {"position jump", {0, 1, 2}, 0, {{0, 1, 11, 2}}, -1, Rows(0, 0, 1) + Rows(2, 0, 1)},
        {"position jump past the song goes to order 0",
         {0, 1, 2},
         0,
         {{0, 2, 11, 9}},
         -1,
         Rows(0, 0, 2) + Rows(0, 0, 1)},
        {"pattern break", {0, 1}, 0, {{0, 1, 13, 0x03}}, -1, Rows(0, 0, 1) + Rows(1, 3, 4)},
        {"pattern break above 63 goes to row 0",
         {0, 1},
         0,
         {{0, 1, 13, 0x70}},
         -1,
         Rows(0, 0, 1) + Rows(1, 0, 1)},
        {"break past a short pattern starts the next order",
         {0, 1, 2},
         0,
         {{0, 1, 13, 0x06}},
         1,
         Rows(0, 0, 1) + Rows(2, 0, 1)},
        {"pattern loop",
         {0},
         0,
         {{0, 1, 14, 0x60}, {0, 3, 14, 0x62}},
         -1,
         Rows(0, 0, 3) + Rows(0, 1, 3) + Rows(0, 1, 4)},
        {"pattern delay holds a row",
         {0},
         0,
         {{0, 1, 14, 0xE2}},
         -1,
         Rows(0, 0, 1) + Rows(0, 1, 1) + Rows(0, 1, 2)},
        {"set speed",
         {0},
         0,
         {{0, 0, 15, 3}},
         -1,
         Rows(0, 0, 0) + Rows(0, 0, 0) + Rows(0, 0, 1) + Rows(0, 1, 1) + Rows(0, 1, 2),
         2},
        {"speed 0 makes every tick a row", {0}, 0, {{0, 0, 15, 0}}, -1, Rows(0, 0, 4), 4},
    };
    for (const FlowCase& c : cases)
        RunFlow(c);
}

TEST(MusicReplay, TempoSetsTheTickLength)
{
    struct Case {
        int bpm;
        int samplesPerTick;
    };
    // A tick lasts 2.5 / BPM seconds, which at 32000 Hz is 80000 / BPM frames: 128 gives 625, and
    // 255 gives 313.7, cut to 313. The value 32 is the lowest that effect 15 takes as BPM; smaller
    // ones set the speed, as in the flow cases.
    for (Case c : {Case{125, 640}, Case{128, 625}, Case{255, 313}, Case{32, 2500}}) {
        xmb::Module mod = Song(DcSample(), {{kC4, 1, 0, 15, uint8_t(c.bpm)}});
        ModulePtr m = Load(mod);
        // The effect takes hold when row 0 is played, so a few frames must be rendered before the
        // module's tick length is read.
        Render(m.get(), 10);
        EXPECT_EQ(m->samplesPerTick, c.samplesPerTick) << "BPM " << c.bpm;
    }
    // A note every row at speed 1 and 250 BPM: the second note starts after 320 frames.
    xmb::Sample burst;
    // Forty samples last about 153 frames at C-4, so the first note has ended well before frame
    // 300. Frame 420 is 100 frames into the second note and still inside its burst.
    burst.data.assign(40, kDcLevel);
    xmb::Module mod = Song(burst, {{kC4, 1, 0, 15, 250}, {kC4, 1, 0, 0, 0}});
    mod.tempo = 1;
    ModulePtr m = Load(mod);
    std::vector<float> out = Render(m.get(), 640);
    EXPECT_EQ(out[300 * 2], 0.0f);
    EXPECT_GT(out[(320 + 100) * 2], 1000.0f);
}

TEST(MusicReplay, EnvelopesAndFadeOutShapeTheLevel)
{
    struct Case {
        const char* name;
        xmb::Envelope volume;
        uint16_t fadeout;
        std::vector<xmb::Cell> rows;
        std::vector<std::pair<int, double>> expected; // tick, level
    };
    // The points are tick and value, with 64 as full level. After them come the sustain point, the
    // first and last point of the loop, and the flags: 1 switches the envelope on, 2 the sustain
    // and 4 the loop.
    xmb::Envelope fall{{{0, 64}, {4, 0}}, 0, 0, 0, 1};
    xmb::Envelope sustained{{{0, 64}, {2, 32}, {6, 0}}, 1, 0, 0, 1 | 2};
    // The loop runs from point 0 to point 2, four ticks long, so the level is back at 1 on ticks 4
    // and 8. The point at tick 8 is not reached; without the loop, tick 6 would be at full level
    // instead of 0.
    xmb::Envelope looping{{{0, 64}, {2, 0}, {4, 64}, {8, 64}}, 0, 0, 2, 1 | 4};
    // A level envelope has no shape of its own, so a fall in these cases must come from the key
    // off or the fade-out.
    xmb::Envelope flat{{{0, 64}, {10, 64}}, 0, 0, 0, 1};
    // The sustain waits at 32 until the key off in row 2 (tick 12), then falls by 8 a tick, to 24
    // / 64 = 0.375 at tick 13. A fade-out of 0x800 takes 1/16 of full level each tick from the key
    // off at tick 6: 0.9375 at once, 0.75 at tick 9, 0.5 at tick 13 and 0 from tick 21. With an
    // envelope but no fade-out, a key off leaves the note sounding.
    const Case cases[] = {
        {"falling envelope",
         fall,
         0,
         {{kC4, 1, 0, 0, 0}},
         {{0, 1}, {1, 0.75}, {2, 0.5}, {3, 0.25}, {4, 0}, {5, 0}}},
        {"sustain holds until key off",
         sustained,
         0,
         {{kC4, 1, 0, 0, 0}, {}, {97, 0, 0, 0, 0}, {}},
         {{1, 0.75}, {2, 0.5}, {11, 0.5}, {13, 0.375}, {16, 0}, {20, 0}}},
        {"loop repeats",
         looping,
         0,
         {{kC4, 1, 0, 0, 0}, {}},
         {{0, 1}, {1, 0.5}, {2, 0}, {3, 0.5}, {4, 1}, {6, 0}, {8, 1}, {10, 0}}},
        {"key off fades out",
         flat,
         0x800,
         {{kC4, 1, 0, 0, 0}, {97, 0, 0, 0, 0}, {}, {}},
         {{5, 1}, {6, 0.9375}, {9, 0.75}, {13, 0.5}, {21, 0.0}, {23, 0.0}}},
        {"key off keeps playing without a fade-out",
         flat,
         0,
         {{kC4, 1, 0, 0, 0}, {97, 0, 0, 0, 0}, {}},
         {{6, 1}, {17, 1}}},
        {"set envelope position", fall, 0, {{kC4, 1, 0, 21, 2}}, {{0, 0.5}, {1, 0.25}, {2, 0}}},
    };
    for (const Case& c : cases) {
        xmb::Module mod = Song(DcSample(), c.rows);
        mod.instruments[0].volume = c.volume;
        mod.instruments[0].fadeout = c.fadeout;
        ModulePtr m = Load(mod);
        int ticks = int(c.rows.size()) * 6;
        std::vector<float> out = Render(m.get(), ticks * kSamplesPerTick);
        std::vector<double> levels = TickLevels(out, ticks);
        for (auto [tick, level] : c.expected)
            EXPECT_NEAR(levels[size_t(tick)], level, 0.025)
                << c.name << " tick " << tick << ": " << Show(levels);
    }
}

TEST(MusicReplay, PanningEnvelopeMovesTheSound)
{
    xmb::Module mod = Song(DcSample(), {{kC4, 1, 0, 0, 0}});
    // The envelope moves from hard left (0) to hard right (64) in four ticks, so it passes the
    // centre at 32 on tick 2. Tick 5 lies past the last point and must keep its value.
    mod.instruments[0].panning = xmb::Envelope{{{0, 0}, {4, 64}}, 0, 0, 0, 1};
    ModulePtr m = Load(mod);
    std::vector<float> out = Render(m.get(), 6 * kSamplesPerTick);
    EXPECT_EQ(LevelAtTickEnd(out, 1, 0), 0.0f);
    EXPECT_GT(LevelAtTickEnd(out, 0, 0), 8000.0f);
    EXPECT_NEAR(LevelAtTickEnd(out, 0, 2), LevelAtTickEnd(out, 1, 2), 100.0f);
    EXPECT_EQ(LevelAtTickEnd(out, 0, 5), 0.0f);
}

} // namespace
