#pragma once

#include <Sound/SoundApi.h>
#include <Sound/SoundDevice.h>
#include <Utils/Point.h>
#include <Utils/TimeSystem.h>

#include <cstdint>
#include <memory>
#include <vector>

class WaveSound;
class SoundSystem;

// Output format wished for at creation; null (or zero fields) takes the
// device's own.
struct SOUND_API wavInfo {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
};

// Driver kinds in the top 8 bits of SoundSystem::DriverInfo().
enum : uint32_t {
    SOUND_DRIVER_DEVICE = 1, // a device plays
    SOUND_DRIVER_NULL = 2,   // no device: everything works, nothing is heard
};

// Creation flags (the settings value cfg.sound).
enum : unsigned {
    SOUNDF_NULL = 0x01, // do not open a device: use the null sound
};

// Voice commands, executed and cleared by Commit().
enum : uint16_t {
    VOICE_CMD_NONE = 0,
    VOICE_CMD_PLAY = 1, // (re)start from the beginning
    VOICE_CMD_STOP = 2,
};

// Voice flags.
enum : uint32_t {
    VOICE_POSITION = 0x01,  // position written this frame (cleared by Commit)
    VOICE_LOOP = 0x02,      // plays over and over until stopped
    VOICE_INTERFACE = 0x10, // not placed in space: plays at the listener
};

// Listener flags, cleared by Commit once applied.
enum : uint32_t {
    LISTENER_POSITION = 0x01,
    LISTENER_ORIENTATION = 0x04, // front and up
    LISTENER_SETUP = 0x08,       // distance settings (rolloff, reference distance)
};

// Where and how the player hears. Directions need not be unit length.
class SOUND_API Listener {
public:
    Point3Vexo position;
    Point3Vexo front{0.0f, 1.0f, 0.0f};
    Point3Vexo up{0.0f, 0.0f, 1.0f};
    uint32_t flags = 0;
    // How fast gain falls with distance beyond the reference distance
    // (gain = ref / (ref + rolloff * (distance - ref))). 0 to 100.
    float rolloff = 1.0f;
};

// One sound playing (or ready to play) somewhere. Made and freed by the sound
// system; the game writes the public fields and Commit() applies them.
class SOUND_API Voice {
public:
    uint16_t command = VOICE_CMD_NONE;
    Point3Vexo position;
    uint32_t flags = 0;
    // Distance attenuation: 0 plays at full gain at any distance, anything
    // else follows the listener's rolloff.
    uint32_t attenuation = 1;
    float gain = 1.0f;  // 0 to 4
    float pitch = 1.0f; // 0.05 to 20

    WaveSound* GetSound() const { return sound; }
    // True from a play command until the sound ends or is stopped.
    bool IsPlaying() const;

private:
    friend class SoundSystem;
    Voice() = default;
    ~Voice() = default;

    SoundSystem* owner = nullptr;
    WaveSound* sound = nullptr;
    unsigned source = 0; // the device's source, 0 for none
    bool playing = false;
    bool resumeOnUnpause = false;
    uint64_t playStartMs = 0; // null sound: when play started (moved on by pauses)
    uint64_t pausedAtMs = 0;
};

// Positional sound on the platform's device (SoundDevice). When no device
// opens (SOUNDF_NULL is given, or no platform sound library is installed) it
// runs as the null sound: voices, listener and commands all work, but no
// audio is produced.
class SOUND_API SoundSystem {
public:
    // Owning: replacing it deletes the previous sound system.
    static s_ptr<SoundSystem> instance;

    // Makes a sound system and initialises it; the result is the instance.
    // window: the window handle (unused); flags: SOUNDF_* bits; format: see
    // wavInfo, may be null.
    static void Create(void* window, unsigned flags, const wavInfo* format);

    SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;
    virtual ~SoundSystem();

    // Driver kind in the top 8 bits (SOUND_DRIVER_*); the low 24 bits hold the
    // output rate in Hz with a device, 0 for the null sound.
    virtual uint32_t DriverInfo() const;
    // Opens the device through the installed opener, or falls back to the
    // null sound. True in both cases.
    virtual bool Init(void* window, unsigned flags, const wavInfo* format);
    // A new voice for the sound (borrowed; it must outlive the voice unless
    // the library frees it, which detaches it from its voices); null for a
    // null sound. flags: initial VOICE_* flags.
    virtual Voice* CreateVoice(WaveSound* sound, unsigned flags);
    // Stops and frees a voice of this system; null and foreign voices are
    // ignored.
    virtual void ReleaseVoice(Voice* voice);
    // Applies the listener and every voice (positions, commands), once per
    // frame after they were written.
    virtual void Commit();
    // Starts output with the distance model; once after creation.
    virtual bool Start();
    // Overall volume, 0 to 1.
    virtual void SetVolume(float volume);

    // Hold and resume everything that plays (the application lost or got the
    // focus). Play commands while paused start on UnPause.
    void Pause();
    void UnPause();
    bool IsPaused() const { return paused; }
    bool IsStarted() const { return started; }
    int NumVoices() const { return static_cast<int>(voices.size()); }

    // Drops everything this process's sound systems hold for the sound
    // (voices stop and lose it); called when a sound is freed.
    static void ForgetSound(const WaveSound* sound);

    // How sound systems initialised afterwards open their device: set by the
    // platform's sound library; null (the default) leaves every system the
    // null sound.
    static void SetDeviceOpener(SoundDeviceOpener opener);
    // Every sound system of the process lets its device go and goes on as
    // the null sound (the platform's sound library does this at exit, before
    // the libraries' statics go).
    static void CloseDevices();

    // Reference distance: within it a voice plays at full gain. Game units.
    uint32_t refDistance = 1;
    Listener listener;

private:
    friend class Voice;
    bool MakeCurrent() const;
    unsigned BufferFor(WaveSound* sound);
    void ApplyDistance(Voice* v) const;
    void Detach(const WaveSound* sound);

    struct Buffer {
        const WaveSound* sound;
        unsigned id;
    };

    void CloseDevice();

    std::unique_ptr<SoundDevice> device; // null for the null sound
    uint32_t outputRate = 0;
    bool started = false;
    bool paused = false;
    std::vector<Voice*> voices;
    std::vector<Buffer> buffers;
    uint32_t appliedRef = 0;
    float appliedRolloff = -1.0f;
};
