/*
 * Plays sounds through OpenAL, or keeps time with a clock when there is no device, so that callers
 * see voices start and end either way. Create sets up the shared instance, Start sets the distance
 * model, and CreateVoice ties a voice to a sound. Changes to voices and the listener are only
 * stored in their fields until Commit sends them on and carries out the play and stop commands. A
 * null context marks the null sound. A system keeps one buffer per sound, shared by its voices,
 * until ForgetSound drops it.
 */
#include <Sound/SoundSystem.h>

#include <Sound/SoundLib.h>
#include <Utils/Log.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cmath>

s_ptr<SoundSystem> SoundSystem::instance;

namespace {

// Every sound system of the process, so that a sound being freed can be
// dropped from all of them. Plain storage: it must still be valid while the
// library's other statics (the sound libraries) are destroyed.
constexpr int kMaxSystems = 16;
SoundSystem* liveSystems[kMaxSystems];
int liveCount = 0;

// A steady clock, so changing the system time neither cuts a voice short nor prolongs it.
uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Finite(const Point3Vexo& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// NaN is tested first because std::clamp would let it through: its comparisons with NaN are false.
float Clamp(float value, float low, float high, float whenNaN)
{
    return std::isnan(value) ? whenNaN : std::clamp(value, low, high);
}

ALCdevice* Dev(void* p)
{
    return static_cast<ALCdevice*>(p);
}
ALCcontext* Ctx(void* p)
{
    return static_cast<ALCcontext*>(p);
}

} // namespace

// With a source, OpenAL decides. A voice waiting for UnPause also counts as playing, even though
// its source may only be rewound. Without a source the clock decides: a 2-second sound at pitch 2
// plays for 1000 ms.
bool Voice::IsPlaying() const
{
    if (!playing)
        return false;
    if (owner && source && owner->MakeCurrent()) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING || state == AL_PAUSED || resumeOnUnpause;
    }
    // The null sound keeps time itself.
    if ((flags & VOICE_LOOP) || resumeOnUnpause)
        return true;
    if (!sound)
        return false;
    // Same pitch limits as in Commit, which also keep the divisor above zero.
    const double seconds = sound->GetData().Seconds() / static_cast<double>(Clamp(pitch, 0.05f, 20.0f, 1.0f));
    return static_cast<double>(NowMs() - playStartMs) < seconds * 1000.0;
}

// The new system is fully initialised before it replaces the old one. A missing device still
// yields an instance, because Init then falls back to the null sound.
void SoundSystem::Create(void* window, unsigned flags, const wavInfo* format)
{
    auto* system = new SoundSystem();
    if (!system->Init(window, flags, format)) {
        delete system;
        system = nullptr;
    }
    instance = system;
}

SoundSystem::SoundSystem()
{
    if (liveCount < kMaxSystems)
        liveSystems[liveCount++] = this;
}

// The order matters: OpenAL refuses to delete a buffer that a source still uses, so sources go
// first, then buffers, then the context, and the device last.
SoundSystem::~SoundSystem()
{
    for (Voice* v : voices) {
        if (v->source && MakeCurrent()) {
            alSourceStop(v->source);
            alDeleteSources(1, &v->source);
        }
        delete v;
    }
    voices.clear();
    if (MakeCurrent())
        for (const Buffer& b : buffers)
            alDeleteBuffers(1, &b.id);
    buffers.clear();
    if (context) {
        // Another system's context may be the current one and must then stay so.
        if (alcGetCurrentContext() == Ctx(context))
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(Ctx(context));
    }
    if (device)
        alcCloseDevice(Dev(device));
    for (int i = 0; i < liveCount; ++i)
        if (liveSystems[i] == this) {
            // The last entry fills the gap, as the order of the table has no meaning. Removing
            // entry 0 of 3 moves entry 2 to place 0 and leaves 2.
            liveSystems[i] = liveSystems[--liveCount];
            break;
        }
}

// OpenAL calls act on whichever context is current, and several systems can exist, so methods call
// this before touching sources, buffers or the listener. False also means the null sound.
bool SoundSystem::MakeCurrent() const
{
    if (!context)
        return false;
    if (alcGetCurrentContext() != Ctx(context))
        return alcMakeContextCurrent(Ctx(context)) == ALC_TRUE;
    return true;
}

// The top byte holds the driver kind and the low 24 bits the output rate; 48000 Hz fills the low
// part with 0x00BB80. SoundDriverKind shifts the rate away again.
uint32_t SoundSystem::DriverInfo() const
{
    if (context)
        return (SOUND_DRIVER_DEVICE << 24) | (outputRate & 0xFFFFFFu);
    return SOUND_DRIVER_NULL << 24;
}

// A device that cannot be opened or started is not an error: context stays null and the result is
// still true. An existing context is kept.
bool SoundSystem::Init(void* window, unsigned flags, const wavInfo* format)
{
    (void)window;
    if (context || (flags & SOUNDF_NULL))
        return true;
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        LogPrint("SoundSystem::Init(): no sound device, using the null sound\n");
        return true;
    }
    // The list ends at a zero, so when no usable rate is given it is simply empty and the device
    // picks its own.
    ALCint attributes[3] = {0, 0, 0};
    if (format && format->sampleRate >= 8000 && format->sampleRate <= 192000) {
        attributes[0] = ALC_FREQUENCY;
        attributes[1] = static_cast<ALCint>(format->sampleRate);
    }
    ALCcontext* ctx = alcCreateContext(dev, attributes);
    if (!ctx || alcMakeContextCurrent(ctx) != ALC_TRUE) {
        LogPrint("SoundSystem::Init(): could not start the sound device, using the null sound\n");
        if (ctx)
            alcDestroyContext(ctx);
        alcCloseDevice(dev);
        return true;
    }
    device = dev;
    context = ctx;
    // The requested rate is only a wish, so the actual one is read back.
    ALCint rate = 0;
    alcGetIntegerv(dev, ALC_FREQUENCY, 1, &rate);
    outputRate = rate > 0 ? static_cast<uint32_t>(rate) : 0;
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    LogPrint("SoundSystem::Init(): sound device '%s' at %u Hz\n", name ? name : "", outputRate);
    return true;
}

bool SoundSystem::Start()
{
    if (MakeCurrent()) {
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alListenerf(AL_GAIN, 1.0f);
    }
    started = true;
    return true;
}

void SoundSystem::SetVolume(float volume)
{
    if (MakeCurrent())
        alListenerf(AL_GAIN, Clamp(volume, 0.0f, 1.0f, 1.0f));
}

// Returns 0, OpenAL's "no buffer", when there are no samples or a call fails. Only a successful
// buffer is remembered, so a failed one is tried again for the next voice.
unsigned SoundSystem::BufferFor(WaveSound* sound)
{
    for (const Buffer& b : buffers)
        if (b.sound == sound)
            return b.id;
    const WavData& d = sound->GetData();
    if (d.samples.empty() || !MakeCurrent())
        return 0;
    // Clears any older error, so that the check below concerns this call alone.
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alBufferData(id, d.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, d.samples.data(),
                 static_cast<ALsizei>(d.samples.size() * sizeof(int16_t)),
                 static_cast<ALsizei>(d.sampleRate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        return 0;
    }
    buffers.push_back({sound, id});
    return id;
}

// Rolloff 0 switches off fading with distance. Under the model set in Start, reference distance 10
// and rolloff 1 give a gain of 10 / (10 + (30 - 10)) = 1/3 at distance 30, and full gain within
// 10.
void SoundSystem::ApplyDistance(Voice* v) const
{
    if (!v->source)
        return;
    const bool attenuate = v->attenuation != 0 && !(v->flags & VOICE_INTERFACE);
    alSourcef(v->source, AL_REFERENCE_DISTANCE, static_cast<float>(std::max<uint32_t>(refDistance, 1)));
    alSourcef(v->source, AL_ROLLOFF_FACTOR, attenuate ? Clamp(listener.rolloff, 0.0f, 100.0f, 1.0f) : 0.0f);
}

// The system owns the voice until ReleaseVoice or its own destruction. Nothing is heard before a
// play command is committed. Null comes back for a null or empty sound.
Voice* SoundSystem::CreateVoice(WaveSound* sound, unsigned flags)
{
    if (!sound || sound->IsEmpty())
        return nullptr;
    auto* v = new Voice();
    v->owner = this;
    v->sound = sound;
    v->flags = flags;
    if (MakeCurrent()) {
        const ALuint buffer = BufferFor(sound);
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        // Out of sources: the voice works but stays silent.
        if (alGetError() == AL_NO_ERROR) {
            v->source = source;
            if (buffer)
                alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
            ApplyDistance(v);
        }
    }
    voices.push_back(v);
    return v;
}

// The pointer is looked up before it is used, so null and voices this system does not hold are
// ignored.
void SoundSystem::ReleaseVoice(Voice* voice)
{
    auto it = std::find(voices.begin(), voices.end(), voice);
    if (!voice || it == voices.end())
        return;
    voices.erase(it);
    if (voice->source && MakeCurrent()) {
        alSourceStop(voice->source);
        alDeleteSources(1, &voice->source);
    }
    delete voice;
}

// Applies the stored state in a fixed order: listener, then for each voice its settings and last
// its command, so a sound starts with the right position, gain and pitch.
void SoundSystem::Commit()
{
    const bool al = MakeCurrent();
    if (al) {
        if ((listener.flags & LISTENER_POSITION) && Finite(listener.position))
            alListener3f(AL_POSITION, listener.position.x, listener.position.y, listener.position.z);
        if (listener.flags & LISTENER_ORIENTATION) {
            const Point3Vexo& f = listener.front;
            const Point3Vexo& u = listener.up;
            // Parallel or zero directions give no orientation; keep the old one.
            const float cx = f.y * u.z - f.z * u.y, cy = f.z * u.x - f.x * u.z, cz = f.x * u.y - f.y * u.x;
            // The squared length of the cross product shows whether the directions span a plane.
            // Front (0,0,1) with up (0,2,0) gives 4 and passes; up (0,0,3) gives 0 and is skipped.
            if (Finite(f) && Finite(u) && cx * cx + cy * cy + cz * cz > 1e-12f) {
                const float orientation[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
                alListenerfv(AL_ORIENTATION, orientation);
            }
        }
    }
    // Distance settings go to the voices again only when the listener asks for it or one of the
    // two values differs from the last commit.
    const bool setup =
        (listener.flags & LISTENER_SETUP) || appliedRef != refDistance || appliedRolloff != listener.rolloff;
    appliedRef = refDistance;
    appliedRolloff = listener.rolloff;
    listener.flags &= ~(LISTENER_POSITION | LISTENER_ORIENTATION | LISTENER_SETUP);

    for (Voice* v : voices) {
        if (al && v->source) {
            if (setup)
                ApplyDistance(v);
            // Interface sounds sit at the origin relative to the listener, so they stay centred
            // wherever it moves.
            const bool relative = (v->flags & VOICE_INTERFACE) != 0;
            alSourcei(v->source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
            if (relative)
                alSource3f(v->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            else if ((v->flags & VOICE_POSITION) && Finite(v->position))
                alSource3f(v->source, AL_POSITION, v->position.x, v->position.y, v->position.z);
            alSourcei(v->source, AL_LOOPING, (v->flags & VOICE_LOOP) ? AL_TRUE : AL_FALSE);
            alSourcef(v->source, AL_GAIN, Clamp(v->gain, 0.0f, 4.0f, 1.0f));
            alSourcef(v->source, AL_PITCH, Clamp(v->pitch, 0.05f, 20.0f, 1.0f));
        }
        if (v->command == VOICE_CMD_PLAY && v->sound) {
            v->playing = true;
            v->playStartMs = NowMs();
            // Play during a pause only rewinds the source and marks the voice; UnPause then starts
            // it from the beginning.
            if (paused) {
                v->pausedAtMs = v->playStartMs;
                v->resumeOnUnpause = true;
                if (al && v->source)
                    alSourceRewind(v->source);
            } else if (al && v->source) {
                // The rewind makes a paused source start over, where play alone would resume it.
                alSourceRewind(v->source);
                alSourcePlay(v->source);
            }
        } else if (v->command == VOICE_CMD_STOP) {
            v->playing = false;
            v->resumeOnUnpause = false;
            if (al && v->source)
                alSourceStop(v->source);
        }
        // Commands work once; left in place, play would restart the sound at each Commit.
        v->command = VOICE_CMD_NONE;
        v->flags &= ~VOICE_POSITION;
    }
}

// IsPlaying must be asked before resumeOnUnpause is set, since that flag makes it true. Voices
// that have already ended stay unmarked and do not come back.
void SoundSystem::Pause()
{
    if (paused)
        return;
    paused = true;
    const bool al = MakeCurrent();
    for (Voice* v : voices) {
        if (!v->IsPlaying())
            continue;
        v->resumeOnUnpause = true;
        v->pausedAtMs = NowMs();
        if (al && v->source)
            alSourcePause(v->source);
    }
}

// Only marked voices resume; one stopped during the pause has lost its mark. A voice started at
// 1000, paused at 1500 and resumed at 4500 gets start time 4000, so 500 ms still count as played.
void SoundSystem::UnPause()
{
    if (!paused)
        return;
    paused = false;
    const bool al = MakeCurrent();
    for (Voice* v : voices) {
        if (!v->resumeOnUnpause)
            continue;
        v->resumeOnUnpause = false;
        // The null sound's clock: the paused time does not count.
        v->playStartMs += NowMs() - v->pausedAtMs;
        if (al && v->source)
            alSourcePlay(v->source);
    }
}

// Voices let go of the buffer before it is deleted, because OpenAL keeps a buffer that is in use.
// The voices themselves live on without a sound, and a later play command on them does nothing.
void SoundSystem::Detach(const WaveSound* sound)
{
    const bool al = MakeCurrent();
    for (Voice* v : voices) {
        if (v->sound != sound)
            continue;
        if (al && v->source) {
            alSourceStop(v->source);
            alSourcei(v->source, AL_BUFFER, 0);
        }
        v->sound = nullptr;
        v->playing = false;
        v->resumeOnUnpause = false;
    }
    for (auto it = buffers.begin(); it != buffers.end(); ++it)
        if (it->sound == sound) {
            if (al)
                alDeleteBuffers(1, &it->id);
            buffers.erase(it);
            break;
        }
}

// WaveSound calls this before its samples change or go away. A sound that no system uses passes
// through without effect.
void SoundSystem::ForgetSound(const WaveSound* sound)
{
    for (int i = 0; i < liveCount; ++i)
        liveSystems[i]->Detach(sound);
}
