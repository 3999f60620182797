/*
 * Drives OpenAL behind the SoundDevice interface, one device and one context per object.
 * InstallOpenALSound registers OpenDevice with SoundSystem, which calls it later and gets an
 * object whose context is already current. The listener, buffer and source methods act on
 * whichever context is current and do not switch it themselves, so a caller must have had true
 * from MakeCurrent first.
 */
#include <Sound/SoundOpenAL.h>

#include <Sound/SoundDevice.h>
#include <Sound/SoundSystem.h>
#include <Sound/WavFile.h>
#include <Utils/Log.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdlib>
#include <memory>

namespace {

// One OpenAL device with its context. Ids are OpenAL's source and buffer
// names, which are never 0.
class OpenALDevice final : public SoundDevice {
public:
    OpenALDevice(ALCdevice* dev, ALCcontext* ctx, uint32_t rate) : device(dev), context(ctx), rate(rate) {}
    // The order matters: a context is released as current before it is destroyed, and a device can
    // be closed only once its contexts are gone.
    ~OpenALDevice() override
    {
        if (alcGetCurrentContext() == context)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }

    uint32_t OutputRate() const override { return rate; }
    bool MakeCurrent() override
    {
        if (alcGetCurrentContext() != context)
            return alcMakeContextCurrent(context) == ALC_TRUE;
        return true;
    }

    void Start() override
    {
        // Full gain up to the reference distance, then reference / (reference + rolloff *
        // (distance - reference)). With reference 10 and rolloff 1, a source 30 away plays at 10 /
        // 30, a third.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alListenerf(AL_GAIN, 1.0f);
    }
    void SetListenerGain(float gain) override { alListenerf(AL_GAIN, gain); }
    void SetListenerPosition(const Point3Vexo& p) override { alListener3f(AL_POSITION, p.x, p.y, p.z); }
    void SetListenerOrientation(const Point3Vexo& f, const Point3Vexo& u) override
    {
        const float orientation[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
        alListenerfv(AL_ORIENTATION, orientation);
    }

    unsigned CreateBuffer(const WavData& d) override
    {
        // alGetError returns and clears the stored error, so this drops one left by an earlier
        // call that would otherwise be blamed on alGenBuffers.
        alGetError();
        ALuint id = 0;
        alGenBuffers(1, &id);
        if (alGetError() != AL_NO_ERROR)
            return 0;
        // The size is in bytes: 1000 samples are 2000 bytes. OpenAL copies the data, so the
        // samples need not outlive the call. Any channel count other than 2 is uploaded as mono.
        alBufferData(id, d.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, d.samples.data(),
                     static_cast<ALsizei>(d.samples.size() * sizeof(int16_t)),
                     static_cast<ALsizei>(d.sampleRate));
        // The name exists even though the upload failed, so it is deleted before 0 reports the
        // failure.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &id);
            return 0;
        }
        return id;
    }
    void DeleteBuffer(unsigned buffer) override { alDeleteBuffers(1, &buffer); }

    // Returns 0 when no source can be made, for instance when the device has run out of them.
    unsigned CreateSource() override
    {
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        return alGetError() == AL_NO_ERROR ? source : 0;
    }
    void DeleteSource(unsigned source) override
    {
        alSourceStop(source);
        alDeleteSources(1, &source);
    }
    void SetSourceBuffer(unsigned source, unsigned buffer) override
    {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    }
    void SetSourceDistance(unsigned source, float reference, float rolloff) override
    {
        // A rolloff of 0 reduces the distance formula to 1, so the source is equally loud
        // everywhere.
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, rolloff);
    }
    void SetSourceRelative(unsigned source, bool relative) override
    {
        // A relative source has its position measured from the listener, so (0, 0, 0) stays at the
        // listener wherever that moves.
        alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    }
    void SetSourcePosition(unsigned source, const Point3Vexo& p) override
    {
        alSource3f(source, AL_POSITION, p.x, p.y, p.z);
    }
    void SetSourceLooping(unsigned source, bool loop) override
    {
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void SetSourceGain(unsigned source, float gain) override { alSourcef(source, AL_GAIN, gain); }
    void SetSourcePitch(unsigned source, float pitch) override { alSourcef(source, AL_PITCH, pitch); }
    void Rewind(unsigned source) override { alSourceRewind(source); }
    void Play(unsigned source) override { alSourcePlay(source); }
    void Pause(unsigned source) override { alSourcePause(source); }
    void Stop(unsigned source) override { alSourceStop(source); }
    bool IsPlaying(unsigned source) override
    {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // A paused source counts as playing, as it has not finished. One that was rewound but not
        // played is in the initial state and gives false.
        return state == AL_PLAYING || state == AL_PAUSED;
    }

private:
    ALCdevice* device;
    ALCcontext* context;
    uint32_t rate;
};

std::unique_ptr<SoundDevice> OpenDevice(const wavInfo* format)
{
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        LogPrint("SoundSystem::Init(): no sound device, using the null sound\n");
        return nullptr;
    }
    // A list of key and value pairs ended by 0. Without a usable rate in format it stays empty and
    // OpenAL picks the rate.
    ALCint attributes[3] = {0, 0, 0};
    if (format && format->sampleRate >= 8000 && format->sampleRate <= 192000) {
        attributes[0] = ALC_FREQUENCY;
        attributes[1] = static_cast<ALCint>(format->sampleRate);
    }
    ALCcontext* ctx = alcCreateContext(dev, attributes);
    // Either step may fail, so the context is destroyed only if it exists, and before the device
    // is closed.
    if (!ctx || alcMakeContextCurrent(ctx) != ALC_TRUE) {
        LogPrint("SoundSystem::Init(): could not start the sound device, using the null sound\n");
        if (ctx)
            alcDestroyContext(ctx);
        alcCloseDevice(dev);
        return nullptr;
    }
    // The requested frequency is only a wish; this reads back the rate the device really runs at,
    // with 0 for unknown.
    ALCint rate = 0;
    alcGetIntegerv(dev, ALC_FREQUENCY, 1, &rate);
    const uint32_t outputRate = rate > 0 ? static_cast<uint32_t>(rate) : 0;
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    LogPrint("SoundSystem::Init(): sound device '%s' at %u Hz\n", name ? name : "", outputRate);
    return std::make_unique<OpenALDevice>(dev, ctx, outputRate);
}

} // namespace

void InstallOpenALSound()
{
    // Makes repeated calls harmless: the opener is set and the exit handler registered just once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    SoundSystem::SetDeviceOpener(&OpenDevice);
    // OpenAL's own statics may go before the sound library's (the two do not
    // depend on each other): every device closes while OpenAL still stands.
    std::atexit(&SoundSystem::CloseDevices);
}
