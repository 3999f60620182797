/*
 * Turns WAV files and saved stream records into 16-bit samples and hands them out by library id. A
 * name becomes an id, the file behind it is read whole, parsed, and kept in the library slot of
 * that id until it is unloaded. Sound systems hold pointers to these sounds and cache buffers
 * under their addresses, so the samples are replaced or freed only after SoundSystem::ForgetSound
 * has made the systems let go.
 */
#include <Sound/SoundLib.h>

#include <Sound/SoundSystem.h>
#include <Utils/ClassList.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>

#include <cstdio>
#include <memory>

SoundLib sndLib;
MusicLib musLib;

namespace {

// Room for the header and other chunks around the largest data we take.
constexpr long kMaxWavFileBytes = static_cast<long>(kWavMaxDataBytes) + 1024 * 1024;

// The initialiser is the point here: it registers the class during static initialisation, with no
// call from elsewhere.
const bool waveSoundRegistered =
    theClassList.AddClass(ClassRegOf<WaveSound>(WaveSound::kClassID, "WaveSound", "Sound"));

// An empty file counts as success and leaves `bytes` empty; rejecting it is left to the WAV
// parser. On failure `error` holds the reason.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = "cannot open the file";
        return false;
    }
    // The size comes from seeking to the end; -1 stands for a failed seek or tell, and the size is
    // checked before anything is allocated.
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (!ok)
        error = "cannot read the file";
    else if (size > kMaxWavFileBytes) {
        error = "the file is too large";
        ok = false;
    } else {
        bytes.resize(static_cast<size_t>(size));
        ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (!ok)
            error = "short read";
    }
    std::fclose(file);
    return ok;
}

} // namespace

WaveSound::WaveSound() = default;

// Frees through FreeThis so that no voice keeps a pointer to a destroyed sound.
WaveSound::~WaveSound()
{
    FreeThis();
}

// The systems must forget the sound before its samples go. Zeroing announcedFrames makes a later
// samples chunk fail unless a new format chunk comes first.
void WaveSound::FreeThis()
{
    SoundSystem::ForgetSound(this);
    data = WavData();
    announcedFrames = 0;
}

void WaveSound::FreeAll()
{
    FreeThis();
}

ClassID WaveSound::GetClassID() const
{
    return kClassID;
}

bool WaveSound::IsA(ClassID id) const
{
    return id == kClassID || Saveable::IsA(id);
}

// The copy owns its own samples. Buffers are looked up by sound address, so it also gets its own
// buffer once a voice needs one.
Base* WaveSound::Clone() const
{
    auto* copy = new WaveSound();
    copy->data = data;
    return copy;
}

// Voices using this sound stop and lose it. Without that call BufferFor would keep returning the
// buffer filled from the old samples.
void WaveSound::SetData(WavData d)
{
    SoundSystem::ForgetSound(this);
    data = std::move(d);
}

// A failed parse empties the sound instead of keeping the previous samples, so IsEmpty afterwards
// tells whether the load worked.
bool WaveSound::LoadWav(const uint8_t* bytes, size_t size, bool mono, std::string* error)
{
    WavData parsed;
    if (!ParseWav(bytes, size, parsed, error)) {
        SetData(WavData());
        return false;
    }
    if (mono)
        MixToMono(parsed);
    SetData(std::move(parsed));
    return true;
}

bool WaveSound::Read(Stream* stream)
{
    FreeAll();
    if (!Saveable::Read(stream))
        return false;
    // A record with a format but no samples (or the reverse) is no sound.
    if (data.channels == 0 || data.samples.empty() || data.samples.size() % data.channels != 0) {
        FreeAll();
        return false;
    }
    return true;
}

// Chunk 1 holds the format and must come before chunk 2, the samples. Other ids are accepted and
// ignored.
bool WaveSound::ReadChunk(Stream* stream, unsigned char id)
{
    if (id == 1) {
        uint32_t rate = 0, frames = 0;
        uint16_t channels = 0;
        if (!stream->ReadValue(rate) || !stream->ReadValue(channels) || !stream->ReadValue(frames))
            return false;
        // The size is computed in 64 bits: 0x40000000 stereo frames need 2^32 bytes, which would
        // wrap to 0 in 32 bits and pass the limit.
        if ((channels != 1 && channels != 2) || rate < kWavMinRate || rate > kWavMaxRate || frames == 0 ||
            static_cast<uint64_t>(frames) * channels * 2 > kWavMaxDataBytes)
            return false;
        // The samples are allocated only when their chunk shows the bytes,
        // so a header alone never costs its announced size.
        data.sampleRate = rate;
        data.channels = channels;
        data.samples.clear();
        announcedFrames = frames;
        return true;
    }
    if (id == 2) {
        // Without a format chunk this product is 0 and the chunk is refused, as is a second
        // samples chunk. Each value takes two bytes, hence the comparison with values * 2.
        const uint64_t values = static_cast<uint64_t>(announcedFrames) * data.channels;
        if (values == 0 || !data.samples.empty() || static_cast<uint64_t>(stream->BytesLeft()) < values * 2)
            return false;
        // Filled separately, so a read that fails halfway leaves data.samples empty.
        std::vector<int16_t> samples(static_cast<size_t>(values));
        for (int16_t& s : samples)
            if (!stream->ReadValue(s))
                return false;
        data.samples = std::move(samples);
        return true;
    }
    return true;
}

bool WaveSound::WriteChunks(Stream* stream) const
{
    if (!stream->BeginChunk(1) || !stream->WriteValue(data.sampleRate) ||
        !stream->WriteValue(data.channels) || !stream->WriteValue(data.Frames()) || !stream->EndChunk())
        return false;
    if (!stream->BeginChunk(2))
        return false;
    for (int16_t s : data.samples)
        if (!stream->WriteValue(s))
            return false;
    return stream->EndChunk();
}

// Must stay in step with WriteChunks. The 10 is the body of chunk 1: a 4-byte rate, 2-byte channel
// count and 4-byte frame count. 100 samples give 4 + 5 + 10 + 5 + 200 + 1 = 225.
int WaveSound::FileSize() const
{
    return 4 + 5 + 10 + 5 + static_cast<int>(data.samples.size() * 2) + 1;
}

SoundLib::SoundLib(const Str& fileName, bool monoSounds) : FileLib(fileName), mono(monoSounds) {}

ClassID SoundLib::GetClassID() const
{
    return kClassID;
}

bool SoundLib::IsA(ClassID id) const
{
    return id == kClassID || FileLib::IsA(id);
}

// A sound already in memory is reused without touching the file again.
int SoundLib::LoadSound(const Str& name)
{
    const int id = AddFile(name, false);
    if (id < 0)
        return -1;
    if (GetObject(id) || LoadFile(id))
        return id;
    return -1;
}

// Loads on first use. The type is checked before the cast because the slots hold plain Saveable
// objects.
WaveSound* SoundLib::GetSound(int id)
{
    if (id < 0 || id >= NumFiles())
        return nullptr;
    if (!GetObject(id) && !LoadFile(id))
        return nullptr;
    Saveable* object = GetObject(id);
    return (object && object->IsA(WaveSound::kClassID)) ? static_cast<WaveSound*>(object) : nullptr;
}

bool SoundLib::LoadFile(int id)
{
    if (id < 0 || id >= NumFiles())
        return false;
    UnloadFile(id);
    Str path;
    std::string error;
    std::vector<uint8_t> bytes;
    auto sound = std::make_unique<WaveSound>();
    if (!GetExistingFileName(id, path))
        error = "file not found";
    else if (ReadWholeFile(path.data(), bytes, error))
        sound->LoadWav(bytes.data(), bytes.size(), mono, &error);
    // One test covers a missing file, a failed read and a failed parse, since each leaves the
    // sound without samples.
    if (sound->IsEmpty()) {
        LogPrint("SoundLib::LoadSound(): Could not load sound '%s': %s\n", path.data(), error.c_str());
        return false;
    }
    // Ownership passes from the unique_ptr to the library slot; on the failure path above the
    // sound is deleted automatically.
    objects[static_cast<size_t>(id)] = sound.release();
    return true;
}

// Music is never mixed down to mono, so stereo files keep both channels.
MusicLib::MusicLib(const Str& fileName) : SoundLib(fileName, false) {}

ClassID MusicLib::GetClassID() const
{
    return kClassID;
}

bool MusicLib::IsA(ClassID id) const
{
    return id == kClassID || SoundLib::IsA(id);
}
