#pragma once

#include "Game/Music/Music.h"

#include <array>
#include <cstdint>

// Replay and mixing state shared by the device player and the offline
// renderer. Private to the music player.

// Update flags of a channel for the current tick.
enum : int {
    kFlagFrequency = 1,
    kFlagVolume = 2,
    kFlagPanning = 4,
    kFlagTrigger = 8,
    kFlagStop = 32,
};

constexpr int kMusicVoices = 256;
// Frequencies are kept below this so that voice steps stay small; the highest
// note of the linear table plays at about 505 kHz.
constexpr int kMusicMaxFrequency = 1 << 20;

struct MusicVoice {
    int index = 0;
    int volume = 0;    // 0 ... 127
    int frequency = 0; // Hz
    int panning = 128; // 0 ... 255
    int startOffset = 0;
    const MusicSample* sample = nullptr;
    int gainA = 0, gainB = 0;               // targets, 0 ... 127
    int64_t position = 0;                   // 32.32 fixed point, in samples
    int64_t step = int64_t(1) << 32;        // 32.32 fixed point, samples per output frame
    int direction = 1;                      // 1 forward, 2 backward
    int rampGainA = -1, rampGainB = -1;     // the targets when the last ramp started
    float currentA = 0.0f, currentB = 0.0f; // gains in use, target / 255
    float incrementA = 0.0f, incrementB = 0.0f;
    int rampLeft = 0;
};

struct MusicEnvelopeState {
    int point = 0;
    int tick = 0;
    int value = 0;
    int64_t value16 = 0; // 16.16 fixed point
    int64_t step = 0;
    bool finished = false;
};

struct MusicChannel {
    MusicVoice* voice = nullptr;
    int index = 0;
    MusicSample* sample = nullptr;
    int note = 0;       // 0 ... 95
    int instrument = 0; // 0-based
    int realNote = 0;
    int period = 0, targetPeriod = 0;
    int volume = 0, panning = 128;
    int volumeDelta = 0, frequencyDelta = 0;
    MusicEnvelopeState volEnv, panEnv;
    int fadeVolume = 65536;
    bool keyOff = false;
    int autoVibPosition = 0, autoVibSweep = 0;
    int lastEffect = 0;

    int portaUpMem = 0, portaDownMem = 0;
    int portaSpeed = 0;
    int volSlideMem = 0, panSlideMem = 0;
    int finePortaUpMem = 0, finePortaDownMem = 0, fineVolMem = 0;
    int extraFineUpMem = 0, extraFineDownMem = 0;
    int offsetMem = 0;
    int retrigVolume = 0, retrigInterval = 0;
    int tremorOn = 0, tremorOff = 0, tremorCount = 0;
    int globalSlideMem = 0;

    int vibPosition = 0, vibSpeed = 0, vibDepth = 0;
    int tremPosition = 0, tremSpeed = 0, tremDepth = 0;
    int waveControl = 0; // vibrato waveform in bits 0-3, tremolo in bits 4-7
    int loopRow = 0, loopCount = 0;
    int flags = 0;

    // Values before the current row, for the note delay.
    int savedVolume = 0, savedPeriod = 0, savedPanning = 128;
    int delayedVolumeByte = 0;
    // Global volume in the voice's last volume computation.
    int appliedGlobalVolume = -1;
};

class MusicEngine {
public:
    explicit MusicEngine(int rate);

    int Rate() const { return rate; }
    int RampLength() const { return rampLength; }
    MusicModule* Module() const { return module; }

    // Resets the module's playback state, the channels and the voices.
    void Start(MusicModule* m);
    // Runs the replay over frames frames, mixing into mix (two floats a frame,
    // cleared first) and converting to out (may be null).
    void Fill(float* mix, int16_t* out, int frames);
    // One tick of the replay.
    void Tick();
    // Mixes frames frames of voices 0 ... 31 into mix.
    void Mix(float* mix, int frames);

    void ClearVoices();

private:
    void RecomputeSamplesPerTick();
    int NextOrderAfter(int order) const;
    const MusicPattern& PatternAt(int order) const;
    MusicInstrument* InstrumentOf(const MusicChannel& c) const;

    void RowTick(MusicChannel& c, const uint8_t* cell, int row, bool& rowJumped);
    void OtherTick(MusicChannel& c, const uint8_t* cell);
    void RestartNote(MusicChannel& c);
    void VolumeColumnRow(MusicChannel& c, int v);
    void VolumeColumnOther(MusicChannel& c, int v);
    void EffectRow(MusicChannel& c, int fx, int param, int volumeByte, int row, bool& rowJumped);
    void EffectOther(MusicChannel& c, int fx, int param);
    void Envelopes(MusicChannel& c, const MusicInstrument* ins);
    void AutoVibrato(MusicChannel& c, const MusicInstrument* ins);
    void VoiceUpdate(MusicChannel& c);

    void VolumeSlide(MusicChannel& c);
    void TonePortaStep(MusicChannel& c);
    void VibratoStep(MusicChannel& c);
    void TremoloStep(MusicChannel& c);
    void TremorStep(MusicChannel& c);
    void SetEnvelopePosition(MusicChannel& c, int pos);

    int TargetPeriod(int realNote, int finetune) const;
    int Frequency(const MusicChannel& c, int current) const;

    void MixVoice(MusicVoice& v, float* mix, int frames);

    int rate;
    int rampLength;
    MusicModule* module = nullptr;
    const uint8_t* cellsOfRow = nullptr; // the row the current ticks belong to
    std::array<MusicChannel, kMusicMaxChannels> channels;
    std::array<MusicVoice, kMusicVoices> voices;
};

// The sample that empty instrument slots and unknown instruments play.
MusicSample* MusicEmptySample();

// Periods of the period (Amiga) table.
int MusicPeriodOf(int realNote, int finetune);

// File access used by the loader: the player's callbacks or the memory files.
struct MusicFileOps {
    MusicCloseFunc close = nullptr;
    MusicReadFunc read = nullptr;
    MusicSeekFunc seek = nullptr;
    MusicTellFunc tell = nullptr;
};

// Null when the module is refused; MusicLastError() then says why.
MusicModule* MusicLoadFrom(const MusicFileOps& ops, MusicFileHandle handle);
void MusicSetLastError(const char* why);
