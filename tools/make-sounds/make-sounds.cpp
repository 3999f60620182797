// make-sounds DATA_DIR
//
// Synthesizes the game's sound effects and writes them under
// DATA_DIR/Sounds as mono 16-bit 22050 Hz WAV files (mono, so that every
// sound can be placed in space). Noise comes from fixed seeds: every run
// writes the same bytes.
#include <ToolArgs.h>
#include "Synth.h"

#include <Sound/WavFile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace {

using namespace synth;

// Peak level of every sound: loud, with headroom for the mixer.
constexpr float kPeak = 0.7f;

// Fills a buffer of `seconds` from f(t) sample by sample.
Buffer Render(float seconds, const std::function<float(float t)>& f)
{
    Buffer b = Silence(seconds);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = f(TimeOf(i));
    return b;
}

// A falling zap: a bright square sweeping down, with a touch of noise.
Buffer Laser()
{
    Oscillator a, b;
    Noise noise(11);
    LowPass tone;
    return Render(0.28f, [&](float t) {
        const float f = 300.0f + 1700.0f * std::exp(-t * 14.0f);
        const float s = 0.6f * a.Square(f, 0.3f) + 0.4f * b.Saw(f * 1.51f) + 0.15f * noise.Next();
        return tone.Step(s, 6000.0f - 15000.0f * t) * AttackDecay(t, 0.004f, 0.07f);
    });
}

// A rising rush of filtered noise over a low thump.
Buffer MissileLaunch()
{
    Noise noise(21);
    BandPass rush;
    Oscillator thump;
    return Render(0.9f, [&](float t) {
        const float sweep = 400.0f + 2600.0f * (1.0f - std::exp(-t * 4.0f));
        const float hiss = rush.Step(noise.Next(), sweep, 1.4f) * AttackDecay(t, 0.05f, 0.35f);
        const float low = thump.Sine(70.0f - 30.0f * t) * AttackDecay(t, 0.005f, 0.12f);
        return 1.2f * hiss + 0.8f * low;
    });
}

// The steady roar of a missile motor; loops.
Buffer MissileLoop()
{
    Noise noise(31);
    LowPass roar;
    BandPass hiss;
    Buffer b = Render(1.1f, [&](float t) {
        const float n = noise.Next();
        const float flutter = 0.8f + 0.2f * std::sin(6.2831853f * 25.0f * t);
        return (roar.Step(n, 500.0f) * 2.5f + 0.5f * hiss.Step(n, 2500.0f, 2.0f)) * flutter;
    });
    MakeLoop(b, 0.1f);
    return b;
}

// Noise through a closing filter over a falling low boom; `size` 1 is small.
Buffer Explosion(float seconds, float size, uint32_t seed)
{
    Noise noise(seed), crackle(seed + 1);
    LowPass body, rumble;
    Oscillator boom;
    return Render(seconds, [&](float t) {
        const float cutoff = 200.0f + 5000.0f * std::exp(-t * 6.0f / size);
        const float n = body.Step(noise.Next(), cutoff) * AttackDecay(t, 0.003f, 0.25f * size);
        const float low = rumble.Step(noise.Next(), 120.0f) * 4.0f * AttackDecay(t, 0.01f, 0.4f * size);
        const float sub =
            boom.Sine(55.0f * std::exp(-t * 1.5f) + 25.0f) * AttackDecay(t, 0.005f, 0.18f * size);
        const float c = crackle.Next();
        const float pops = std::fabs(c) > 0.995f ? c * AttackDecay(t, 0.0f, 0.5f * size) : 0.0f;
        return 1.4f * n + low + 0.9f * sub + 0.6f * pops;
    });
}

// A ship's engine: a low buzz and its harmonics under soft noise; loops.
// Every tone makes whole periods over the loop, so the noise alone needs
// the cross-fade.
Buffer EngineLoop()
{
    Oscillator base, fifth, wobble;
    Noise noise(41);
    LowPass buzz, air;
    Buffer b = Render(2.1f, [&](float) {
        const float s = base.Saw(55.0f) + 0.5f * fifth.Saw(82.5f);
        const float swell = 0.85f + 0.15f * wobble.Sine(2.0f);
        return (buzz.Step(s, 420.0f) * 1.6f + 0.4f * air.Step(noise.Next(), 900.0f)) * swell;
    });
    MakeLoop(b, 0.1f);
    return b;
}

// A metallic clank: inharmonic partials ringing out over a click.
Buffer Hit()
{
    Oscillator p[4];
    const float partials[4] = {420.0f, 1130.0f, 1870.0f, 2950.0f};
    Noise noise(51);
    HighPass click;
    return Render(0.32f, [&](float t) {
        float s = 0.0f;
        for (int i = 0; i < 4; ++i)
            s += p[i].Sine(partials[i]) * AttackDecay(t, 0.001f, 0.09f / (1.0f + i * 0.6f)) /
                 (1.0f + i * 0.5f);
        return s + 0.8f * click.Step(noise.Next(), 2000.0f) * AttackDecay(t, 0.0005f, 0.012f);
    });
}

// Three rising blips.
Buffer PickUp()
{
    Oscillator o;
    const float notes[3] = {659.3f, 880.0f, 1318.5f};
    return Render(0.4f, [&](float t) {
        const int k = std::min(2, static_cast<int>(t / 0.09f));
        const float local = t - k * 0.09f;
        const float f = notes[k];
        return (o.Sine(f) + 0.25f * std::sin(6.2831853f * f * 2.0f * t)) *
               AttackDecay(local, 0.004f, k == 2 ? 0.1f : 0.05f);
    });
}

// A shimmering rise: two detuned tones gliding up under a slow vibrato.
Buffer Repair()
{
    Oscillator a, b, c;
    return Render(0.9f, [&](float t) {
        const float f = 300.0f + 500.0f * t + 12.0f * std::sin(6.2831853f * 7.0f * t);
        const float s = a.Triangle(f) + 0.7f * b.Sine(f * 1.007f) + 0.35f * c.Sine(f * 2.0f);
        return s * Gate(t, 0.0f, 0.9f, 0.12f);
    });
}

// A soft two-note chime for a new line of the message line.
Buffer Message()
{
    Oscillator a, b;
    return Render(0.5f, [&](float t) {
        const float first = a.Sine(880.0f) * AttackDecay(t, 0.005f, 0.12f);
        const float second = b.Sine(1174.7f) * AttackDecay(t - 0.11f, 0.005f, 0.16f);
        return first + second;
    });
}

// A missile warning: two urgent alternating beeps, twice.
Buffer Incoming()
{
    Oscillator o;
    LowPass soft;
    return Render(0.6f, [&](float t) {
        const int beep = static_cast<int>(t / 0.15f);
        const float f = beep % 2 ? 740.0f : 990.0f;
        const float gate = Gate(std::fmod(t, 0.15f), 0.0f, 0.12f, 0.006f);
        return soft.Step(o.Square(f, 0.5f), 3500.0f) * gate;
    });
}

// A short tick for menu choices.
Buffer Click()
{
    Oscillator o;
    Noise noise(61);
    return Render(0.06f, [&](float t) {
        return (0.7f * o.Sine(2200.0f) + 0.4f * noise.Next()) * AttackDecay(t, 0.0005f, 0.008f);
    });
}

struct Sound {
    const char* name;
    std::function<Buffer()> make;
};

bool WriteSound(const std::filesystem::path& path, Buffer buffer)
{
    Normalize(buffer, kPeak);
    WavData wav;
    wav.sampleRate = kRate;
    wav.channels = 1;
    wav.samples = ToPcm(buffer);
    const std::vector<uint8_t> bytes = MakeWav(wav);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed =
        tools::ParseToolArgs(argc, argv, "make-sounds",
                             "Usage: make-sounds DATA_DIR\n"
                             "Synthesizes the game's sounds as WAV files under DATA_DIR/Sounds.\n"
                             "The same bytes on every run.\n"
                             "  -h, --help  show this text\n",
                             {}, 1, 1, args);
    if (parsed >= 0)
        return parsed;
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(args.files[0]) / "Sounds";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make-sounds: cannot make '%s': %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    const Sound sounds[] = {
        {"Laser.wav", Laser},
        {"MissileLaunch.wav", MissileLaunch},
        {"MissileLoop.wav", MissileLoop},
        {"ExplosionSmall.wav", [] { return Explosion(0.9f, 1.0f, 71); }},
        {"ExplosionBig.wav", [] { return Explosion(2.4f, 2.6f, 81); }},
        {"EngineLoop.wav", EngineLoop},
        {"Hit.wav", Hit},
        {"PickUp.wav", PickUp},
        {"Repair.wav", Repair},
        {"message.wav", Message},
        {"incoming.wav", Incoming},
        {"Click.wav", Click},
    };
    for (const Sound& s : sounds)
        if (!WriteSound(dir / s.name, s.make())) {
            std::fprintf(stderr, "make-sounds: cannot write '%s'\n", (dir / s.name).c_str());
            return 1;
        }
    return 0;
}
