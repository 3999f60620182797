// The mixer, read sample by sample: at an output rate of 8363 Hz a C-4 steps
// through its sample exactly one sample a frame, so the output shows which
// sample values were played.
#include "MusicTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace musictest;

namespace {

constexpr int kStepOneRate = 8363;

// Values 1000, 2000, ... over 16 samples (or more).
xmb::Sample Ramp(xmb::LoopType loop, int length = 16)
{
    xmb::Sample s;
    for (int i = 0; i < length; ++i)
        s.data.push_back(int16_t(400 * (i + 1) + (length == 16 ? 600 * (i + 1) : 0)));
    s.loop = loop;
    s.loopStart = 8;
    s.loopLength = 8;
    return s;
}

// The sample values heard in the first channel, from the output and the gain
// in use once the fade-in is over.
std::vector<double> Played(const xmb::Sample& s, int frames, int rate = kStepOneRate)
{
    xmb::Module mod = OnePattern(s, 64);
    mod.patterns[0].At(0, 0) = {kC4, 1, 0, 0, 0};
    ModulePtr m = Load(mod);
    std::vector<float> out = Render(m.get(), frames, rate);
    // Full volume at the middle: gain 63 of 255 in the first channel.
    const double gain = 63.0 / 255.0;
    std::vector<double> values;
    for (int i = 0; i < frames; ++i)
        values.push_back(out[size_t(i) * 2] / gain);
    return values;
}

std::string Show(const std::vector<double>& v, size_t from, size_t to)
{
    std::string s;
    for (size_t i = from; i < to && i < v.size(); ++i)
        s += std::to_string(int(std::lround(v[i]))) + " ";
    return s;
}

TEST(MusicMixer, ForwardLoopRepeatsTheLoop)
{
    std::vector<double> v = Played(Ramp(xmb::LoopForward), 80);
    // Frames 0..15 play samples 0..15, then 8..15 over and over; the first
    // frames are still fading in.
    for (int i = 30; i < 80; ++i) {
        int index = i < 16 ? i : 8 + (i - 16) % 8;
        EXPECT_NEAR(v[size_t(i)], 1000.0 * (index + 1), 1.0) << "frame " << i << ": " << Show(v, 24, 48);
    }
}

TEST(MusicMixer, SampleWithoutALoopStopsAtItsEnd)
{
    std::vector<double> v = Played(Ramp(xmb::LoopNone), 60);
    EXPECT_GT(v[15], 1000.0);
    for (int i = 16; i < 60; ++i)
        EXPECT_EQ(v[size_t(i)], 0.0) << "frame " << i;
}

TEST(MusicMixer, PingPongLoopTurnsAtBothEnds)
{
    std::vector<double> v = Played(Ramp(xmb::LoopPingPong), 120);
    // After the first pass the values run down to the loop start and back up,
    // never leaving the loop. Each step moves by one sample at most: the
    // loop turns at its ends instead of jumping back to its start.
    int turnsDown = 0, turnsUp = 0;
    for (int i = 30; i < 119; ++i) {
        EXPECT_GE(v[size_t(i)], 9000.0 - 1.0) << "frame " << i << ": " << Show(v, 16, 60);
        EXPECT_LE(v[size_t(i)], 16000.0 + 1.0) << "frame " << i;
        double before = v[size_t(i)] - v[size_t(i) - 1], after = v[size_t(i) + 1] - v[size_t(i)];
        EXPECT_LE(std::fabs(before), 1000.0 + 1.0) << "frame " << i << ": " << Show(v, 16, 60);
        if (before >= 0 && after < 0)
            ++turnsDown;
        if (before <= 0 && after > 0)
            ++turnsUp;
    }
    // A round trip of the 8-sample loop takes 16 frames.
    EXPECT_GE(turnsDown, 5) << Show(v, 16, 60);
    EXPECT_GE(turnsUp, 5) << Show(v, 16, 60);
}

TEST(MusicMixer, HalfStepsInterpolateBetweenSamples)
{
    // At twice the rate each sample lasts two frames: the second is midway.
    // (The fade-in lasts 48 frames at this rate.)
    std::vector<double> v = Played(Ramp(xmb::LoopNone, 64), 128, 2 * kStepOneRate);
    for (int i = 50; i < 126; ++i) {
        double expected = 400.0 * (i / 2 + 1) + (i % 2 ? 200.0 : 0.0);
        EXPECT_NEAR(v[size_t(i)], expected, 1.0) << "frame " << i;
    }
}

TEST(MusicMixer, NewNotesFadeInOverTheRamp)
{
    ModulePtr m = Load(OnePattern(DcSample(), 64));
    m->patterns[0].cells[0] = kC4;
    m->patterns[0].cells[1] = 1;
    std::vector<float> out = Render(m.get(), 400);
    const double full = out[300 * 2];
    // 32000 Hz: a ramp of 92 frames (2.9 ms).
    EXPECT_LT(out[0], full * 0.02);
    EXPECT_NEAR(out[46 * 2], full * 0.5, full * 0.03);
    EXPECT_NEAR(out[91 * 2], full, full * 0.02);
    EXPECT_EQ(out[100 * 2], full);
    for (int i = 1; i < 92; ++i)
        EXPECT_GE(out[size_t(i) * 2], out[size_t(i - 1) * 2]) << "frame " << i;
}

TEST(MusicMixer, OutputIsRoundedAndClampedTo16Bits)
{
    // 32 loud channels panned hard left overflow 16 bits there.
    xmb::Module mod = OnePattern(DcSample(), 64, 32);
    for (int ch = 0; ch < 32; ++ch)
        mod.patterns[0].At(0, ch) = {kC4, 1, 0, 8, 0};
    ModulePtr m = Load(mod);
    MusicRenderer renderer(kRate);
    ASSERT_TRUE(renderer.Start(m.get()));
    std::vector<int16_t> pcm(2000 * 2);
    EXPECT_EQ(renderer.Render(pcm.data(), 2000), 2000);
    EXPECT_EQ(pcm[1500 * 2], 32767);
    EXPECT_EQ(pcm[1500 * 2 + 1], 0);
    EXPECT_EQ(MusicRenderer(kRate).Render(pcm.data(), 10), 0) << "nothing to render before Start";
}

} // namespace

namespace {

TEST(MusicMixer, StartingAModuleSilencesTheVoicesOfTheLastOne)
{
    MusicRenderer renderer(kRate);
    std::vector<float> out(2000 * 2);
    {
        xmb::Module loud = OnePattern(DcSample(), 64);
        loud.patterns[0].At(0, 0) = {kC4, 1, 0, 0, 0};
        ModulePtr m = Load(loud);
        ASSERT_TRUE(renderer.Start(m.get()));
        renderer.RenderFloat(out.data(), 2000);
        ASSERT_GT(out[1500 * 2], 1000.0f);
    } // the module and its samples are gone
    ModulePtr quiet = Load(OnePattern(DcSample(), 64));
    ASSERT_TRUE(renderer.Start(quiet.get()));
    renderer.RenderFloat(out.data(), 2000);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
