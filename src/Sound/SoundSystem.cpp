/*
 * Keeps the voices, sample buffers and listener of a sound system and plays them through a
 * SoundDevice, or only keeps time when there is none. Callers change fields of voices and the
 * listener, and Commit sends those to the device and carries out the waiting play and stop
 * commands; volume and pausing take effect at once. Work on sources and buffers follows a
 * successful MakeCurrent, since several systems can each have a device. A list of live systems
 * lets a freed sound or a closing device be handled in all of them.
 */
#include <Sound/SoundSystem.h>

#include <Sound/SoundLib.h>
#include <Utils/Log.h>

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

SoundDeviceOpener deviceOpener = nullptr;

// A steady clock, so changing the system time cannot shorten or lengthen a sound on the null
// sound.
uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Finite(const Point3Vexo& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// NaN needs its own test because std::clamp would hand it back unchanged.
float Clamp(float value, float low, float high, float whenNaN)
{
    return std::isnan(value) ? whenNaN : std::clamp(value, low, high);
}

} // namespace

bool Voice::IsPlaying() const
{
    if (!playing)
        return false;
    // A voice started during a pause has a source that was rewound but not played, which the
    // device reports as not playing; resumeOnUnpause makes it count.
    if (owner && source && owner->MakeCurrent())
        return owner->device->IsPlaying(source) || resumeOnUnpause;
    // The null sound keeps time itself.
    if ((flags & VOICE_LOOP) || resumeOnUnpause)
        return true;
    if (!sound)
        return false;
    // Pitch scales the length: a 2 second sound lasts 1000 ms at pitch 2 and 4000 ms at pitch 0.5.
    const double seconds = sound->GetData().Seconds() / static_cast<double>(Clamp(pitch, 0.05f, 20.0f, 1.0f));
    return static_cast<double>(NowMs() - playStartMs) < seconds * 1000.0;
}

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

SoundSystem::~SoundSystem()
{
    // Must come before the voices are deleted, as it reads their sources.
    CloseDevice();
    for (Voice* v : voices)
        delete v;
    voices.clear();
    for (int i = 0; i < liveCount; ++i)
        if (liveSystems[i] == this) {
            // Fills the gap with the last entry: removing slot 0 of three moves slot 2 there. The
            // order of the list has no meaning.
            liveSystems[i] = liveSystems[--liveCount];
            break;
        }
}

// Sources go before buffers because OpenAL will not delete a buffer still attached to a source.
// The voices survive with source 0 and carry on by the null sound's clock. A second call finds no
// device and changes nothing.
void SoundSystem::CloseDevice()
{
    const bool current = MakeCurrent();
    for (Voice* v : voices) {
        if (v->source && current)
            device->DeleteSource(v->source);
        v->source = 0;
    }
    if (current)
        for (const Buffer& b : buffers)
            device->DeleteBuffer(b.id);
    buffers.clear();
    device.reset();
    outputRate = 0;
}

bool SoundSystem::MakeCurrent() const
{
    return device && device->MakeCurrent();
}

uint32_t SoundSystem::DriverInfo() const
{
    // The top byte is the driver kind and the low 24 bits the rate; 44100 Hz is 0x00AC44 there.
    if (device)
        return (SOUND_DRIVER_DEVICE << 24) | (outputRate & 0xFFFFFFu);
    return SOUND_DRIVER_NULL << 24;
}

bool SoundSystem::Init(void* window, unsigned flags, const wavInfo* format)
{
    (void)window;
    // Having no device is not a failure: the system then runs as the null sound. A device already
    // open is kept.
    if (device || (flags & SOUNDF_NULL))
        return true;
    if (!deviceOpener) {
        LogPrint("SoundSystem::Init(): no sound device, using the null sound\n");
        return true;
    }
    device = deviceOpener(format);
    outputRate = device ? device->OutputRate() : 0;
    return true;
}

bool SoundSystem::Start()
{
    if (MakeCurrent())
        device->Start();
    started = true;
    return true;
}

void SoundSystem::SetVolume(float volume)
{
    if (MakeCurrent())
        device->SetListenerGain(Clamp(volume, 0.0f, 1.0f, 1.0f));
}

// Voices of the same sound share one buffer, made on first use. Returns 0 without samples or a
// device, or when the upload fails; a failure is not remembered, so the next voice tries again.
unsigned SoundSystem::BufferFor(WaveSound* sound)
{
    for (const Buffer& b : buffers)
        if (b.sound == sound)
            return b.id;
    const WavData& d = sound->GetData();
    if (d.samples.empty() || !MakeCurrent())
        return 0;
    const unsigned id = device->CreateBuffer(d);
    if (!id)
        return 0;
    buffers.push_back({sound, id});
    return id;
}

// The context must already be current. Interface voices and those with attenuation 0 get rolloff
// 0, which keeps them at full gain at any distance, and a refDistance of 0 is sent as 1.
void SoundSystem::ApplyDistance(Voice* v) const
{
    if (!v->source)
        return;
    const bool attenuate = v->attenuation != 0 && !(v->flags & VOICE_INTERFACE);
    device->SetSourceDistance(v->source, static_cast<float>(std::max<uint32_t>(refDistance, 1)),
                              attenuate ? Clamp(listener.rolloff, 0.0f, 100.0f, 1.0f) : 0.0f);
}

// Returns null for a missing or empty sound. The system owns the voice until ReleaseVoice or its
// own destructor deletes it, and nothing is heard before a Commit with a play command.
Voice* SoundSystem::CreateVoice(WaveSound* sound, unsigned flags)
{
    if (!sound || sound->IsEmpty())
        return nullptr;
    auto* v = new Voice();
    v->owner = this;
    v->sound = sound;
    v->flags = flags;
    if (MakeCurrent()) {
        const unsigned buffer = BufferFor(sound);
        // Out of sources: the voice works but stays silent.
        if (const unsigned source = device->CreateSource()) {
            v->source = source;
            if (buffer)
                device->SetSourceBuffer(source, buffer);
            ApplyDistance(v);
        }
    }
    voices.push_back(v);
    return v;
}

void SoundSystem::ReleaseVoice(Voice* voice)
{
    // Only the pointer is compared, so one that is not in the list is ignored without being read.
    auto it = std::find(voices.begin(), voices.end(), voice);
    if (!voice || it == voices.end())
        return;
    voices.erase(it);
    if (voice->source && MakeCurrent())
        device->DeleteSource(voice->source);
    delete voice;
}

void SoundSystem::Commit()
{
    const bool al = MakeCurrent();
    if (al) {
        if ((listener.flags & LISTENER_POSITION) && Finite(listener.position))
            device->SetListenerPosition(listener.position);
        if (listener.flags & LISTENER_ORIENTATION) {
            const Point3Vexo& f = listener.front;
            const Point3Vexo& u = listener.up;
            // Parallel or zero directions give no orientation; keep the old one.
            const float cx = f.y * u.z - f.z * u.y, cy = f.z * u.x - f.x * u.z, cz = f.x * u.y - f.y * u.x;
            // The squared length of the cross product, near 0 for parallel directions. Front (0,
            // 0, 1) with up (0, 1, 0) gives 1 and passes; with up (0, 0, 2) it gives 0 and is
            // skipped.
            if (Finite(f) && Finite(u) && cx * cx + cy * cy + cz * cz > 1e-12f)
                device->SetListenerOrientation(f, u);
        }
    }
    // Reference distance and rolloff affect every voice, so a change to either resends the
    // distance settings to them all, even if LISTENER_SETUP was not set.
    const bool setup =
        (listener.flags & LISTENER_SETUP) || appliedRef != refDistance || appliedRolloff != listener.rolloff;
    appliedRef = refDistance;
    appliedRolloff = listener.rolloff;
    listener.flags &= ~(LISTENER_POSITION | LISTENER_ORIENTATION | LISTENER_SETUP);

    for (Voice* v : voices) {
        if (al && v->source) {
            if (setup)
                ApplyDistance(v);
            const bool relative = (v->flags & VOICE_INTERFACE) != 0;
            device->SetSourceRelative(v->source, relative);
            if (relative)
                device->SetSourcePosition(v->source, Point3Vexo(0.0f, 0.0f, 0.0f));
            else if ((v->flags & VOICE_POSITION) && Finite(v->position))
                device->SetSourcePosition(v->source, v->position);
            device->SetSourceLooping(v->source, (v->flags & VOICE_LOOP) != 0);
            device->SetSourceGain(v->source, Clamp(v->gain, 0.0f, 4.0f, 1.0f));
            device->SetSourcePitch(v->source, Clamp(v->pitch, 0.05f, 20.0f, 1.0f));
        }
        if (v->command == VOICE_CMD_PLAY && v->sound) {
            v->playing = true;
            v->playStartMs = NowMs();
            // The start is put off until UnPause. With pausedAtMs equal to playStartMs, UnPause
            // moves the start to the moment of resuming, so no part of the sound is lost.
            if (paused) {
                v->pausedAtMs = v->playStartMs;
                v->resumeOnUnpause = true;
                if (al && v->source)
                    device->Rewind(v->source);
            } else if (al && v->source) {
                // Rewinding first makes a paused source start from the beginning instead of
                // resuming.
                device->Rewind(v->source);
                device->Play(v->source);
            }
        } else if (v->command == VOICE_CMD_STOP) {
            v->playing = false;
            v->resumeOnUnpause = false;
            if (al && v->source)
                device->Stop(v->source);
        }
        // A command is carried out once, and a position is sent again only after VOICE_POSITION is
        // set anew.
        v->command = VOICE_CMD_NONE;
        v->flags &= ~VOICE_POSITION;
    }
}

void SoundSystem::Pause()
{
    if (paused)
        return;
    paused = true;
    const bool al = MakeCurrent();
    for (Voice* v : voices) {
        // Finished voices are not marked, so UnPause does not start them again.
        if (!v->IsPlaying())
            continue;
        v->resumeOnUnpause = true;
        v->pausedAtMs = NowMs();
        if (al && v->source)
            device->Pause(v->source);
    }
}

// Resumes the marked voices; a stop committed during the pause has cleared the mark. A voice
// started at 1000, paused at 1500 and resumed at 4500 gets start 4000, which leaves the 500 ms
// already played.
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
            device->Play(v->source);
    }
}

void SoundSystem::Detach(const WaveSound* sound)
{
    const bool al = MakeCurrent();
    for (Voice* v : voices) {
        if (v->sound != sound)
            continue;
        // The source must let go of the buffer before it can be deleted below. The voice itself
        // stays valid, without a sound, until it is released.
        if (al && v->source) {
            device->Stop(v->source);
            device->SetSourceBuffer(v->source, 0);
        }
        v->sound = nullptr;
        v->playing = false;
        v->resumeOnUnpause = false;
    }
    for (auto it = buffers.begin(); it != buffers.end(); ++it)
        if (it->sound == sound) {
            if (al)
                device->DeleteBuffer(it->id);
            // Erasing invalidates the iterator, so the loop must end here; BufferFor keeps at most
            // one buffer per sound, so none is missed.
            buffers.erase(it);
            break;
        }
}

// Uses the sound only as an address to compare, so it can be called while the sound is being
// destroyed.
void SoundSystem::ForgetSound(const WaveSound* sound)
{
    for (int i = 0; i < liveCount; ++i)
        liveSystems[i]->Detach(sound);
}

void SoundSystem::SetDeviceOpener(SoundDeviceOpener opener)
{
    deviceOpener = opener;
}

// The systems stay alive and listed, and go on as the null sound.
void SoundSystem::CloseDevices()
{
    for (int i = 0; i < liveCount; ++i)
        liveSystems[i]->CloseDevice();
}

SoundDevice::~SoundDevice() = default;
