#pragma once

#include <Sound/SoundApi.h>
#include <Utils/Point.h>

#include <cstdint>
#include <memory>

struct WavData;
struct wavInfo;

// A sound output as the sound system drives it: buffers of samples, sources
// that play them in space, and the listener. Made by the platform's sound
// library (InstallOpenALSound in Sound/SoundOpenAL.h) and owned by the sound
// system. Buffer and source ids are the device's own and never 0. The calls
// after MakeCurrent address this device; the sound system makes it current
// before each group of them.
class SOUND_API SoundDevice {
public:
    virtual ~SoundDevice();

    // Output rate in Hz, 0 when the device does not say.
    virtual uint32_t OutputRate() const = 0;
    // False when the device cannot be addressed now.
    virtual bool MakeCurrent() = 0;

    // Starts output: gain falls with the inverse of the distance, clamped
    // within the reference distance; the listener's gain is 1.
    virtual void Start() = 0;
    virtual void SetListenerGain(float gain) = 0;
    virtual void SetListenerPosition(const Point3Vexo& position) = 0;
    virtual void SetListenerOrientation(const Point3Vexo& front, const Point3Vexo& up) = 0;

    // A buffer with the sound's samples (one or two channels), 0 when the
    // device refuses it.
    virtual unsigned CreateBuffer(const WavData& data) = 0;
    virtual void DeleteBuffer(unsigned buffer) = 0;

    // A source, 0 when the device has no more.
    virtual unsigned CreateSource() = 0;
    // Stops and deletes the source.
    virtual void DeleteSource(unsigned source) = 0;
    // The buffer the source plays; 0 takes it away.
    virtual void SetSourceBuffer(unsigned source, unsigned buffer) = 0;
    // Full gain within reference; beyond it the rolloff (0: none) applies.
    virtual void SetSourceDistance(unsigned source, float reference, float rolloff) = 0;
    // Relative: the position is taken from the listener's.
    virtual void SetSourceRelative(unsigned source, bool relative) = 0;
    virtual void SetSourcePosition(unsigned source, const Point3Vexo& position) = 0;
    virtual void SetSourceLooping(unsigned source, bool loop) = 0;
    virtual void SetSourceGain(unsigned source, float gain) = 0;
    virtual void SetSourcePitch(unsigned source, float pitch) = 0;
    // Back to the start, stopped.
    virtual void Rewind(unsigned source) = 0;
    // Plays from where the source is (from the start after Rewind or Stop).
    virtual void Play(unsigned source) = 0;
    virtual void Pause(unsigned source) = 0;
    virtual void Stop(unsigned source) = 0;
    // True while the source plays or is paused.
    virtual bool IsPlaying(unsigned source) = 0;
};

// Opens the platform's device for the wished-for format (may be null): null
// when none opens. It logs why.
using SoundDeviceOpener = std::unique_ptr<SoundDevice> (*)(const wavInfo* format);
