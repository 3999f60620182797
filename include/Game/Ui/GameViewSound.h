#pragma once
#include "Game/GameApi.h"
#include <Utils/Point.h>
#include <cstdint>
#include <vector>

class Game;
class GameObject;
class Voice;

// How loud and how high an engine sounds at a thrust of 0 (idle) to 1
// (full). The sound volume setting is the listener's gain over all voices.
struct EngineLevel {
    float gain = 0;
    float pitch = 1;
};
GAME_API EngineLevel EngineLevelFor(float thrust);

// A ship's thrust from what is known of it: its speed against its top speed,
// and for the local ship the commanded forward or back thrust (0 to 1), the
// larger of the two, within 0 to 1.
GAME_API float EngineThrust(float speed, float maxSpeed, float commanded);

// The sounds a view plays itself: the menu's (a move, a change, a start),
// the local player's feedback (hit, pick-up, lock) and every ship's engine
// loop (the local ship's at the listener, the others' where they fly).
class GAME_API ViewSounds {
public:
    enum MenuSound { MENU_MOVE, MENU_CHANGE, MENU_START };

    ViewSounds() = default;
    ~ViewSounds();
    ViewSounds(const ViewSounds&) = delete;
    ViewSounds& operator=(const ViewSounds&) = delete;

    // Once, before any game: the menu's sound stays loaded from then on.
    void LoadMenuSounds();
    void PlayMenu(MenuSound sound);
    // The game's sounds, loaded while its libraries are marked.
    void OpenMatch();
    // Before the world goes: every voice of the match stops.
    void CloseMatch();
    // Once a frame before the sound system commits: engines follow their
    // ships, feedback follows the local ship. seconds: the frame's time.
    void Update(const Game& game, float seconds);
    // What plays now, for tests: the engine voice of a ship (null when it
    // has none).
    const Voice* EngineOf(const GameObject* ship) const;
    int Engines() const { return static_cast<int>(engines.size()); }
    const Voice* LastFeedback() const { return lastFeedback; }
    const Voice* MenuVoice() const { return menuVoice; }

private:
    struct Engine {
        const GameObject* ship; // compared only: never read after it is gone
        Voice* voice;
        Point3Vexo lastPos;
        bool placed;
    };
    void UpdateEngines(const Game& game, float seconds);
    void UpdateFeedback(const Game& game);
    void Play(Voice* voice, float pitch = 1.0f);

    Voice* menuVoice = nullptr;
    int engineSound = -1;
    Voice* hitVoice = nullptr;
    Voice* pickUpVoice = nullptr;
    Voice* lockVoice = nullptr;
    const Voice* lastFeedback = nullptr;
    std::vector<Engine> engines;
    // The local ship as last seen: a drop in health is a hit, a larger
    // slot count a pick-up, a new lock a lock.
    const GameObject* watched = nullptr;
    int lastHealth = 0;
    int lastSlotTotal = 0;
    bool lastLocked = false;
};
