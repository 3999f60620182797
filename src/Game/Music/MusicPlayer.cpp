// The device side of the music player: an SDL audio device that plays a
// looping 2-second ring, and a fill thread that mixes 20 ms blocks into the
// ring behind the play position.
#include "MusicEngine.h"

#include "Game/Music/MemFile.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kBlockMilliseconds = 20;
constexpr int kFrameBytes = 4; // 16-bit stereo

struct AlignedFree {
    void operator()(float* p) const { std::free(p); }
};

struct Player {
    MusicOpenFunc open = nullptr;
    MusicCloseFunc close = nullptr;
    MusicReadFunc read = nullptr;
    MusicSeekFunc seek = nullptr;
    MusicTellFunc tell = nullptr;

    SDL_AudioDeviceID device = 0;
    int rate = 0;
    int blockLength = 0; // frames
    int ringLength = 0;  // frames
    int blockCount = 0;
    std::unique_ptr<MusicEngine> engine;

    std::unique_ptr<int16_t[]> ring;
    std::unique_ptr<float, AlignedFree> mix;
    bool ringActive = false; // changed only while the device is locked
    int fillIndex = 0;       // the next block to fill; the fill thread's while it runs

    std::atomic<bool> stopRequest{false};
    std::atomic<bool> filling{false};
    std::atomic<bool> done{true};
    std::atomic<int> playFrame{0};    // next ring frame the device takes
    std::atomic<int> filledBlocks{0}; // publishes finished blocks to the device callback

    // The fill thread sleeps between polls on this; a stop request wakes it.
    std::mutex wakeLock;
    std::condition_variable wake;

    // Where the playing module stands, copied after every block: while it
    // plays, its own playback fields belong to the fill thread.
    std::mutex positionLock;
    MusicPosition position;

    std::thread thread;
    MusicModule* playing = nullptr; // the calling thread's only
    std::atomic<float> volume{1.0f};
};

// Never destroyed: a fill thread still running at exit must not meet a
// destroyed thread object.
Player& ThePlayer()
{
    static Player* player = new Player;
    return *player;
}

void AudioCallback(void*, Uint8* stream, int len)
{
    Player& p = ThePlayer();
    if (!p.ringActive || !p.ring || p.ringLength <= 0) {
        std::memset(stream, 0, size_t(len));
        return;
    }
    (void)p.filledBlocks.load(std::memory_order_acquire);
    int frames = len / kFrameBytes;
    int position = p.playFrame.load(std::memory_order_relaxed);
    Uint8* out = stream;
    int left = frames;
    while (left > 0) {
        int n = std::min(left, p.ringLength - position);
        std::memcpy(out, p.ring.get() + size_t(position) * 2, size_t(n) * kFrameBytes);
        out += n * kFrameBytes;
        left -= n;
        position = (position + n) % p.ringLength;
    }
    std::memset(out, 0, size_t(len - frames * kFrameBytes));
    p.playFrame.store(position, std::memory_order_release);
}

MusicPosition PositionOf(const MusicModule& m)
{
    return MusicPosition{m.order, m.row, m.tick, m.speed, m.bpm, m.globalVolume};
}

void FillBlock(Player& p)
{
    size_t offset = size_t(p.fillIndex) * p.blockLength * 2;
    p.engine->Fill(p.mix.get() + offset, p.ring.get() + offset, p.blockLength);
    const float volume = p.volume.load(std::memory_order_relaxed);
    if (volume < 1.0f) {
        int16_t* block = p.ring.get() + offset;
        for (int i = 0; i < p.blockLength * 2; ++i)
            block[i] = static_cast<int16_t>(static_cast<float>(block[i]) * volume);
    }
    p.fillIndex = (p.fillIndex + 1) % p.blockCount;
    p.filledBlocks.fetch_add(1, std::memory_order_release);
    MusicPosition now = PositionOf(*p.engine->Module());
    std::lock_guard<std::mutex> lock(p.positionLock);
    p.position = now;
}

// Music must not stutter when the game is busy; without the privilege for a
// real-time class the thread keeps its normal priority.
void RaiseThreadPriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void FillThread()
{
    Player& p = ThePlayer();
    RaiseThreadPriority();
    while (!p.stopRequest.load()) {
        int frame = p.playFrame.load(std::memory_order_acquire);
        int playing = (frame % p.ringLength) / p.blockLength;
        // Every block the device has passed is refilled, so a late poll
        // catches up at once.
        while (p.fillIndex != playing && !p.stopRequest.load()) {
            p.filling.store(true);
            FillBlock(p);
            p.filling.store(false);
        }
        std::unique_lock<std::mutex> lock(p.wakeLock);
        p.wake.wait_for(lock, std::chrono::milliseconds(5), [&p] { return p.stopRequest.load(); });
    }
    p.done.store(true);
}

bool CallbacksSet(const Player& p)
{
    return p.open && p.close && p.read && p.seek && p.tell;
}

} // namespace

void MusicSetFileCallbacks(MusicOpenFunc open, MusicCloseFunc close, MusicReadFunc read, MusicSeekFunc seek,
                           MusicTellFunc tell)
{
    Player& p = ThePlayer();
    bool all = open && close && read && seek && tell;
    p.open = all ? open : nullptr;
    p.close = all ? close : nullptr;
    p.read = all ? read : nullptr;
    p.seek = all ? seek : nullptr;
    p.tell = all ? tell : nullptr;
}

bool MusicInit(int rate)
{
    Player& p = ThePlayer();
    if (!CallbacksSet(p))
        return false;
    MusicClose();
    if (rate < 1000 || rate > 384000)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    p.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!p.device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    p.rate = rate;
    p.blockLength = (rate * kBlockMilliseconds / 1000 + 3) & ~3;
    p.ringLength = (1000 / kBlockMilliseconds) * p.blockLength * 2;
    p.blockCount = p.ringLength / p.blockLength;
    p.engine = std::make_unique<MusicEngine>(rate);
    return true;
}

void MusicSetVolume(float volume)
{
    ThePlayer().volume.store(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f,
                             std::memory_order_relaxed);
}

void MusicClose()
{
    Player& p = ThePlayer();
    if (p.playing)
        MusicStopModule(p.playing);
    if (p.device) {
        SDL_CloseAudioDevice(p.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        p.device = 0;
    }
    p.engine.reset();
}

MusicModule* MusicLoadModule(const char* name)
{
    Player& p = ThePlayer();
    if (!CallbacksSet(p) || !name) {
        MusicSetLastError(name ? "no file callbacks" : "no name");
        return nullptr;
    }
    MusicFileHandle h = p.open(name);
    if (!h) {
        MusicSetLastError("the file cannot be opened");
        return nullptr;
    }
    MusicFileOps ops{p.close, p.read, p.seek, p.tell};
    MusicModule* m = MusicLoadFrom(ops, h);
    p.close(h);
    return m;
}

bool MusicPlayModule(MusicModule* module)
{
    Player& p = ThePlayer();
    if (!module || !p.device || !p.engine)
        return false;
    if (p.playing)
        MusicStopModule(p.playing);

    p.engine->Start(module);
    size_t values = size_t(p.ringLength) * 2;
    p.ring.reset(new int16_t[values]());
    p.mix.reset(static_cast<float*>(std::aligned_alloc(16, (values * sizeof(float) + 15) & ~size_t(15))));
    if (!p.mix) {
        p.ring.reset();
        return false;
    }
    p.fillIndex = 0;
    for (int b = 0; b < p.blockCount; ++b)
        FillBlock(p);

    SDL_LockAudioDevice(p.device);
    p.playFrame.store(0);
    p.ringActive = true;
    SDL_UnlockAudioDevice(p.device);
    SDL_PauseAudioDevice(p.device, 0);

    p.stopRequest.store(false);
    p.filling.store(false);
    p.done.store(false);
    p.playing = module;
    p.thread = std::thread(FillThread);
    return true;
}

bool MusicStopModule(MusicModule* module)
{
    Player& p = ThePlayer();
    if (!module)
        return false;
    if (module != p.playing)
        return true;
    if (p.thread.joinable()) {
        {
            // Under the lock, so the request cannot fall between the fill
            // thread's test and its sleep.
            std::lock_guard<std::mutex> lock(p.wakeLock);
            p.stopRequest.store(true);
        }
        p.wake.notify_all();
        p.thread.join();
    }
    if (p.device) {
        SDL_PauseAudioDevice(p.device, 1);
        SDL_LockAudioDevice(p.device);
        p.ringActive = false;
        p.playFrame.store(0);
        SDL_UnlockAudioDevice(p.device);
    }
    p.ring.reset();
    p.mix.reset();
    p.playing = nullptr;
    return true;
}

bool MusicGetPosition(const MusicModule* module, MusicPosition& out)
{
    Player& p = ThePlayer();
    if (!module)
        return false;
    if (module != p.playing) {
        out = PositionOf(*module);
        return true;
    }
    std::lock_guard<std::mutex> lock(p.positionLock);
    out = p.position;
    return true;
}

bool MusicFreeModule(MusicModule* module)
{
    if (!module)
        return false;
    MusicStopModule(module);
    delete module;
    return true;
}
