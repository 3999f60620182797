#pragma once

#include "Game/GameApi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The background-music player: Extended Module (XM) files read through file
// callbacks, replayed and mixed in software, and played on the sound device
// by a fill thread of its own.

using MusicFileHandle = std::uintptr_t;
using MusicOpenFunc = MusicFileHandle (*)(const char* name); // 0 = failure
using MusicCloseFunc = void (*)(MusicFileHandle handle);
using MusicReadFunc = int (*)(void* buffer, int size, MusicFileHandle handle);
using MusicSeekFunc = void (*)(MusicFileHandle handle, int offset, signed char mode);
using MusicTellFunc = int (*)(MusicFileHandle handle);

constexpr int kMusicMaxChannels = 32;
constexpr int kMusicMaxInstruments = 128;
constexpr int kMusicMaxPatterns = 256;
constexpr int kMusicMaxRows = 256;
constexpr int kMusicSamplesPerInstrument = 16;
constexpr int kMusicEnvelopePoints = 12;
constexpr int kMusicNotes = 96;
constexpr int kMusicCellBytes = 5;

enum MusicLoopMode : uint8_t { MusicLoop_None = 1, MusicLoop_Forward = 2, MusicLoop_PingPong = 4 };

enum MusicEnvelopeType : uint8_t { MusicEnv_On = 1, MusicEnv_Sustain = 2, MusicEnv_Loop = 4 };

struct GAME_API MusicSample {
    // Signed 16-bit samples with 8 spare zeroed entries after the end, so the
    // interpolation may always read one sample past the loop end.
    std::vector<int16_t> data;
    int length = 0;     // samples
    int loopStart = 0;  // samples
    int loopLength = 0; // samples; the whole sample when it does not loop
    uint8_t volume = 0; // 0 ... 64
    int8_t finetune = 0;
    uint8_t panning = 128;
    uint8_t bits = 16;
    uint8_t loopMode = MusicLoop_None;
    int8_t relativeNote = 0;
};

struct MusicEnvelopePoint {
    uint16_t x = 0; // tick
    uint16_t y = 0; // value, 0 ... 64
};

struct GAME_API MusicInstrument {
    int sampleCount = 0;
    std::array<MusicSample*, kMusicSamplesPerInstrument> samples{}; // unused slots: the empty sample
    std::array<uint8_t, kMusicNotes> noteMap{};
    std::array<MusicEnvelopePoint, kMusicEnvelopePoints> volEnv{};
    std::array<MusicEnvelopePoint, kMusicEnvelopePoints> panEnv{};
    uint8_t volPoints = 0, volSustain = 0, volLoopStart = 0, volLoopEnd = 0, volType = 0;
    uint8_t panPoints = 0, panSustain = 0, panLoopStart = 0, panLoopEnd = 0, panType = 0;
    uint8_t vibType = 0, vibSweep = 0, vibDepth = 0, vibRate = 0;
    int fadeout = 0; // per-tick step of the fade-out volume (of 65536)
    std::vector<std::unique_ptr<MusicSample>> owned;
};

struct MusicPattern {
    int rows = 0;
    std::vector<uint8_t> cells; // rows x channels cells of 5 bytes
};

struct GAME_API MusicModule {
    // Header values.
    int songLength = 0;
    int restartPosition = 0;
    int channelCount = 0;
    int instrumentCount = 0;
    int flags = 0; // bit 0: linear frequency table
    int defaultTempo = 6;
    int defaultBpm = 125;
    std::array<uint8_t, 256> orders{};
    std::vector<MusicPattern> patterns;
    std::vector<MusicInstrument> instruments;

    // Playback state. While the module plays on the device these belong to the
    // fill thread: read them through MusicGetPosition.
    int globalVolume = 64;
    int globalVolumeSlide = 0;
    int speed = 6;
    int bpm = 125;
    int samplesPerTick = 0;
    int samplesLeft = 0;
    int tick = 0;
    int patternDelay = 0;
    int row = 0;
    int order = 0;
    int nextRow = -1;
    int nextOrder = -1;
};

// Callbacks through which the player reads files: all five, or none.
GAME_API void MusicSetFileCallbacks(MusicOpenFunc open, MusicCloseFunc close, MusicReadFunc read,
                                    MusicSeekFunc seek, MusicTellFunc tell);
// Opens the sound device at rate frames per second, stereo 16-bit.
GAME_API bool MusicInit(int rate);
GAME_API void MusicClose();
// Loads a module through the file callbacks; null when it cannot be loaded.
// The interface is called from one thread; the player's own fill thread is
// started by MusicPlayModule and ended (signalled and joined) by
// MusicStopModule, MusicFreeModule and MusicClose.
GAME_API MusicModule* MusicLoadModule(const char* name);
// Loads a module from bytes in memory (the callbacks are not used).
GAME_API MusicModule* MusicLoadModuleMemory(const void* data, std::size_t size);
// Why the last MusicLoadModule, MusicLoadModuleMemory or MusicRenderToWav
// failed ("" after a success), e.g. "instrument 3: 40 samples (at most 16)".
GAME_API const char* MusicLastError();
GAME_API bool MusicPlayModule(MusicModule* module);
// The music's volume, 0 (silent) to 1 (as mixed); it applies from the next
// block mixed. Any thread.
GAME_API void MusicSetVolume(float volume);

// Where a module stands in its song.
struct MusicPosition {
    int order = 0;
    int row = 0;
    int tick = 0;
    int speed = 6;
    int bpm = 125;
    int globalVolume = 64;
};
// The position of the module; for the playing module, as of the last block
// the fill thread mixed (safe to call while it plays). False for null.
GAME_API bool MusicGetPosition(const MusicModule* module, MusicPosition& out);
GAME_API bool MusicStopModule(MusicModule* module);
GAME_API bool MusicFreeModule(MusicModule* module);

class MusicEngine;

// Plays a module without a sound device, through the same replay and mixer
// as the player; for tools and tests. The module must not be playing on the
// device at the same time.
class GAME_API MusicRenderer {
public:
    explicit MusicRenderer(int rate);
    ~MusicRenderer();
    MusicRenderer(const MusicRenderer&) = delete;
    MusicRenderer& operator=(const MusicRenderer&) = delete;

    int Rate() const;
    // Restarts the module from its beginning; false for null.
    bool Start(MusicModule* module);
    // Renders frames of interleaved stereo; returns the frames written (0 before Start).
    int Render(int16_t* out, int frames);
    // The same before the conversion to 16 bits: two floats a frame.
    int RenderFloat(float* out, int frames);
    // Mixes the voices as they stand into out (adding to it) without advancing the song.
    void MixVoices(float* out, int frames);

private:
    std::unique_ptr<MusicEngine> engine;
    std::vector<float> scratch;
};

// Renders the first seconds of a module file to a 16-bit stereo WAV file.
GAME_API bool MusicRenderToWav(const char* moduleName, const char* wavName, double seconds, int rate);
