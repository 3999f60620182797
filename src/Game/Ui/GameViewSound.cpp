/*
 * Gives each living ship a looping engine voice and plays short sounds for the local player's
 * hits, pick-ups and target locks, and for the menu. OpenMatch loads the match sounds, Update runs
 * once per drawn frame, and CloseMatch releases them; the menu voice outlives matches. Update
 * works by comparison with the frame before: the ships in the world against the list of engines,
 * and the local ship's state against remembered values.
 */
#include "Game/Ui/GameViewSound.h"
#include "Game/Core/GameEnums.h"
#include "Game/Match/Game.h"
#include "Game/Ui/HudText.h"
#include "Game/World/GameObject.h"
#include "Game/World/World.h"
#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/Str.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <cmath>

namespace {

// An idle engine hums low and quiet; full thrust is louder and higher.
constexpr float kIdleGain = 0.25f, kFullGain = 0.8f;
constexpr float kIdlePitch = 0.7f, kFullPitch = 1.5f;
// Menu clicks: a move is the plain click, a change higher, a start lower.
constexpr float kMovePitch = 1.0f, kChangePitch = 1.35f, kStartPitch = 0.7f;
// The lock tone is the click, high.
constexpr float kLockPitch = 1.8f;
// Divides a key state into the range 0 to 1, so a state of 255 is full thrust.
constexpr float kMaxActionState = 255.0f;

Voice* MakeVoice(int soundId, bool interface, bool loop)
{
    if (soundId < 0 || !SoundSystem::instance)
        return nullptr;
    WaveSound* sound = sndLib.GetSound(soundId);
    Voice* voice =
        sound ? SoundSystem::instance->CreateVoice(sound, loop ? unsigned{VOICE_LOOP} : 0u) : nullptr;
    if (voice && interface) {
        voice->flags |= VOICE_INTERFACE;
        voice->attenuation = 0;
    }
    return voice;
}

// Takes the pointer by reference to clear it, so releasing twice does no harm, and a null voice
// marks an engine entry for removal.
void Release(Voice*& voice)
{
    if (voice && SoundSystem::instance)
        SoundSystem::instance->ReleaseVoice(voice);
    voice = nullptr;
}

Point3Vexo ShipPos(const GameObject& ship)
{
    return ship.xform ? ship.xform->GetWorldOrigin() : ship.GetPos();
}

// A ship without health does not count, so its engine stops even while the object is still in the
// world.
bool IsShip(const GameObject* obj)
{
    return obj && obj->nNetClass == NetClass_Player && obj->health > 0;
}

} // namespace

EngineLevel EngineLevelFor(float thrust)
{
    // NaN would pass through clamp unchanged, so non-finite thrust becomes 0 first. A thrust of
    // 0.5 gives gain 0.525 and pitch 1.1.
    const float t = std::clamp(std::isfinite(thrust) ? thrust : 0.0f, 0.0f, 1.0f);
    return EngineLevel{kIdleGain + (kFullGain - kIdleGain) * t, kIdlePitch + (kFullPitch - kIdlePitch) * t};
}

// The larger of speed and command wins, so an engine roars as soon as thrust is given: speed 30 of
// 120 with command 1 gives 1, not 0.25. A maximum speed of zero counts as no speed instead of
// dividing by it.
float EngineThrust(float speed, float maxSpeed, float commanded)
{
    const float bySpeed = maxSpeed > 0.0f && std::isfinite(speed) ? speed / maxSpeed : 0.0f;
    const float byCommand = std::isfinite(commanded) ? commanded : 0.0f;
    return std::clamp(std::max(bySpeed, byCommand), 0.0f, 1.0f);
}

ViewSounds::~ViewSounds()
{
    CloseMatch();
    Release(menuVoice);
}

void ViewSounds::LoadMenuSounds()
{
    // Repeated calls keep the existing voice; after a failed load the next call tries again.
    if (!menuVoice)
        menuVoice = MakeVoice(sndLib.LoadSound(Str("Click.wav")), true, false);
}

void ViewSounds::Play(Voice* voice, float pitch)
{
    if (!voice)
        return;
    voice->pitch = pitch;
    voice->command = VOICE_CMD_PLAY;
}

void ViewSounds::PlayMenu(MenuSound sound)
{
    Play(menuVoice, sound == MENU_START ? kStartPitch : sound == MENU_CHANGE ? kChangePitch : kMovePitch);
    // The menu has no world to commit the sound system each frame.
    if (menuVoice && SoundSystem::instance)
        SoundSystem::instance->Commit();
}

void ViewSounds::OpenMatch()
{
    // Releases what an earlier match left, so opening twice does not lose voices.
    CloseMatch();
    // Kept as an id, not a voice, because UpdateEngines makes a separate voice from it for each
    // ship.
    engineSound = sndLib.LoadSound(Str("EngineLoop.wav"));
    hitVoice = MakeVoice(sndLib.LoadSound(Str("Hit.wav")), true, false);
    pickUpVoice = MakeVoice(sndLib.LoadSound(Str("PickUp.wav")), true, false);
    lockVoice = MakeVoice(sndLib.LoadSound(Str("Click.wav")), true, false);
}

void ViewSounds::CloseMatch()
{
    for (Engine& e : engines)
        Release(e.voice);
    engines.clear();
    Release(hitVoice);
    Release(pickUpVoice);
    Release(lockVoice);
    lastFeedback = nullptr;
    watched = nullptr;
    // With no sound id MakeVoice returns null, so an Update after closing starts no engines.
    engineSound = -1;
}

const Voice* ViewSounds::EngineOf(const GameObject* ship) const
{
    for (const Engine& e : engines)
        if (e.ship == ship)
            return e.voice;
    return nullptr;
}

void ViewSounds::Update(const Game& game, float seconds)
{
    UpdateEngines(game, seconds);
    UpdateFeedback(game);
}

void ViewSounds::UpdateEngines(const Game& game, float seconds)
{
    const World* world = game.world;
    std::vector<const GameObject*> ships;
    for (int i = 0; world && i < world->NumObjs(); ++i)
        if (IsShip(world->GetObj(i)))
            ships.push_back(world->GetObj(i));
    // Engines of ships that are gone stop; their pointers are not read.
    for (Engine& e : engines)
        if (std::find(ships.begin(), ships.end(), e.ship) == ships.end())
            Release(e.voice);
    // Every entry that remains has a voice, which the loop below relies on when it writes through
    // found->voice.
    std::erase_if(engines, [](const Engine& e) { return e.voice == nullptr; });

    const GameObject* own = world ? world->GetPlayer1() : nullptr;
    for (const GameObject* ship : ships) {
        auto found =
            std::find_if(engines.begin(), engines.end(), [&](const Engine& e) { return e.ship == ship; });
        if (found == engines.end()) {
            Voice* voice = MakeVoice(engineSound, ship == own, true);
            // Nothing is recorded without a voice, so the ship is tried again next frame.
            if (!voice)
                continue;
            voice->command = VOICE_CMD_PLAY;
            engines.push_back(Engine{ship, voice, ShipPos(*ship), false});
            // push_back may move the vector's storage, so the iterator is taken anew.
            found = engines.end() - 1;
        }
        // Remote ships are moved by updates, not by their velocity: the
        // speed is measured from where they were the frame before.
        const Point3Vexo pos = ShipPos(*ship);
        // Moving 3 units in 0.02 seconds measures as 150 per second. A ship just added has no
        // earlier position and a zero frame time cannot be divided by, so both measure 0.
        const float measured =
            found->placed && seconds > 0.0f ? (pos - found->lastPos).Length() / seconds : 0.0f;
        const float speed = std::max(measured, ship->velMove.Length());
        float commanded = 0.0f;
        // The key command describes only the local ship; the others are judged by speed alone.
        if (ship == own)
            commanded =
                std::max(game.localCommand(P1KEY_FORWARD), game.localCommand(P1KEY_BACK)) / kMaxActionState;
        const EngineLevel level = EngineLevelFor(EngineThrust(speed, ship->velMax, commanded));
        found->voice->gain = level.gain;
        found->voice->pitch = level.pitch;
        found->voice->position = pos;
        found->voice->flags |= VOICE_POSITION;
        found->lastPos = pos;
        found->placed = true;
    }
}

void ViewSounds::UpdateFeedback(const Game& game)
{
    const GameObject* ship = game.world ? game.world->GetPlayer1() : nullptr;
    const int client = HudLocalClient(game);
    // Only the total is compared, so using something up, or swapping one item for another, makes
    // no pick-up sound.
    int slots = 0;
    for (int s = 0; s < kSlotsPerClient; ++s)
        slots += game.slotCount[client][s];
    const bool locked = ship && (ship->targetFlag & TARGETF_HOLDS_LOCK) != 0;
    // A new ship (the first, a respawn) starts the watch without a sound.
    if (ship && ship == watched) {
        if (ship->health < lastHealth) {
            Play(hitVoice);
            lastFeedback = hitVoice;
        }
        if (slots > lastSlotTotal) {
            Play(pickUpVoice);
            lastFeedback = pickUpVoice;
        }
        // Sounds only when the lock begins, not while it is held. If several events fall in one
        // frame each is played, and lastFeedback keeps the last in the order hit, pick-up, lock.
        if (locked && !lastLocked) {
            Play(lockVoice, kLockPitch);
            lastFeedback = lockVoice;
        }
    }
    // Stored even when there is no ship or a new one, so the next frame compares against this
    // ship's own values and not its predecessor's.
    watched = ship;
    lastHealth = ship ? ship->health : 0;
    lastSlotTotal = slots;
    lastLocked = locked;
}
