// Offline rendering: the replay and mixer without a sound device.
#include "MusicEngine.h"

#include "Game/Music/MemFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Render mixes in blocks of this many stereo frames, so its scratch buffer stays at 8192 floats
// however long the request is.
constexpr int kChunkFrames = 4096;

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

} // namespace

MusicRenderer::MusicRenderer(int rate) : engine(std::make_unique<MusicEngine>(std::clamp(rate, 1000, 384000)))
{
}

MusicRenderer::~MusicRenderer() = default;

int MusicRenderer::Rate() const
{
    return engine->Rate();
}

// The engine keeps only the raw pointer, so the module must outlive the playback. Starting again
// resets the position, the channels and the voices.
bool MusicRenderer::Start(MusicModule* module)
{
    if (!module)
        return false;
    engine->Start(module);
    return true;
}

int MusicRenderer::RenderFloat(float* out, int frames)
{
    if (!engine->Module() || !out || frames <= 0)
        return 0;
    // The floats keep the 16-bit scale, about -32768 to 32767, and are not clamped, because Fill
    // limits only its integer output.
    engine->Fill(out, nullptr, frames);
    return frames;
}

int MusicRenderer::Render(int16_t* out, int frames)
{
    if (!engine->Module() || !out || frames <= 0)
        return 0;
    scratch.resize(size_t(kChunkFrames) * 2);
    for (int done = 0; done < frames;) {
        int n = std::min(kChunkFrames, frames - done);
        engine->Fill(scratch.data(), out + size_t(done) * 2, n);
        done += n;
    }
    return frames;
}

void MusicRenderer::MixVoices(float* out, int frames)
{
    if (out && frames > 0)
        engine->Mix(out, frames);
}

bool MusicRenderToWav(const char* moduleName, const char* wavName, double seconds, int rate)
{
    // Writing the test as !(seconds > 0.0) also rejects NaN, which would pass a plain seconds <=
    // 0.0.
    if (!moduleName || !wavName || !(seconds > 0.0) || seconds > 3600.0 || rate < 1000 || rate > 384000) {
        MusicSetLastError("bad arguments");
        return false;
    }
    MemHandle h = memopen(moduleName);
    if (!h) {
        MusicSetLastError("out of memory");
        return false;
    }
    MusicFileOps ops{memclose, memread, memseek, memtell};
    std::unique_ptr<MusicModule> module(MusicLoadFrom(ops, h));
    memclose(h);
    if (!module)
        return false;

    // Declared after the module, so it is destroyed first and its engine never points at a freed
    // module.
    MusicRenderer renderer(rate);
    renderer.Start(module.get());
    // Half a second at 44100 gives 22050 frames, and at 4 bytes a frame 88200 data bytes.
    uint32_t frames = uint32_t(std::lround(seconds * rate));
    std::vector<int16_t> pcm(size_t(frames) * 2);
    renderer.Render(pcm.data(), int(frames));

    uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> wav;
    wav.reserve(44 + size_t(dataBytes));
    PutTag(wav, "RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 44 header bytes less 8 make
    // 36.
    Put32(wav, 36 + dataBytes);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    Put32(wav, 16);
    Put16(wav, 1); // PCM
    Put16(wav, 2);
    Put32(wav, uint32_t(rate));
    Put32(wav, uint32_t(rate) * 4);
    Put16(wav, 4);
    Put16(wav, 16);
    PutTag(wav, "data");
    Put32(wav, dataBytes);
    for (int16_t v : pcm)
        Put16(wav, uint16_t(v));

    std::FILE* out = std::fopen(wavName, "wb");
    bool ok = out && std::fwrite(wav.data(), 1, wav.size(), out) == wav.size();
    // Buffered data may fail to reach the disk only at close, so that result counts too. The file
    // is closed even after a short write, because ok is tested last.
    ok = out && std::fclose(out) == 0 && ok;
    MusicSetLastError(ok ? "" : "cannot write the WAV file");
    return ok;
}
