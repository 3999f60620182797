#pragma once
#include <Game/GameApi.h>
#include <Game/Core/ShipCommand.h>
#include <Utils/Point.h>

#include <cstdint>

class GameObject;
class World;

// How well a pilot flies: how often it looks again (reaction), how far off
// its aim may be, how hard it turns (a turn action's state: keys give 16),
// how often it fires missiles and when it breaks off to mend.
struct GAME_API PilotSkill {
    float reactionSeconds = 0.25f;
    float aimErrorDegrees = 2.0f;
    int turnState = 16;
    float missileSeconds = 6.0f;  // shortest time between two missiles; 0: none
    float breakOffHealth = 0.3f;  // fraction of its full health
    float evadeChance = 0.5f;     // of turning away from a missile coming at it
    float triggerSeconds = 0.0f;  // shortest time between two laser shots; 0: the gun's own
    float closeDistance = 110.0f; // nearer its target it stops closing in; 0: flies passes

    // game_difficulty: 1 easy, 2 normal, 3 hard; others are held to that range.
    static PilotSkill ForDifficulty(int difficulty);
    // The skill the brain flies the local player's ship with (--bot): the
    // same at every difficulty, which is the enemies' skill only.
    static PilotSkill ForPlayer();
};

// One pilot brain. It flies a ship only by the ship command it returns for
// each frame, exactly as a player's keys do: the ship control step applies
// it with the same weapon rules, cooldowns, lock and aim aid as for a
// person. It picks the nearest hostile ship in sight, leads it by the
// target's velocity and the bolt's speed, fires lasers when its guns point
// at that spot, fires a missile once the ship holds a lock, turns aside
// from what a ray ahead finds, turns away from a missile homing on it,
// and breaks off towards a repair base (or away) at low health. In the
// team modes it works for the objective: CAPTURE and COLLECT take alien
// technology to its alliance's container (stealing from the others' when
// none drifts free), DOWNLOAD downloads at a data port, stays in range
// and carries the data to its alliance's repair base; it fights what
// comes near. Without a ship it asks for one (Fire).
class GAME_API Pilot {
public:
    Pilot() = default;
    Pilot(const PilotSkill& skill, uint32_t seed);

    // The command for this frame of dt seconds for ship (null: no ship).
    ShipCommand Fly(World& world, GameObject* ship, float dt);

    const GameObject* Target() const { return target; }
    // The object of the mode's objective it flies to (null: none).
    const GameObject* Goal() const { return goal; }
    bool BreakingOff() const { return breakingOff; }

    // Laser bolt speed used for the lead when the scripts define none.
    static constexpr float kDefaultBoltSpeed = 320.0f;
    // The laser bolt speed the lead is reckoned with (the scripts' Pilot.boltSpeed).
    static float BoltSpeed();
    // Distance within which hostile ships are noticed.
    static constexpr float kNoticeDistance = 1000.0f;
    // Distance from which the guns are fired.
    static constexpr float kFireDistance = 450.0f;

private:
    void Look(World& world, GameObject* ship);
    void LookForGoal(const World& world, const GameObject* ship);
    bool FlyToGoal(const GameObject* ship, Point3Vexo& wanted, float& throttle, ShipCommand& command);
    void Evade(const GameObject* ship);
    void Unstick(const GameObject* ship, float dt, float& throttle);
    void GiveUpUnhurt(float dt);
    bool TargetIsValid(const World& world, const GameObject* ship) const;
    Point3Vexo AimPoint(const GameObject* ship) const;
    Point3Vexo Avoid(GameObject* ship, const Point3Vexo& wanted, float& throttle);
    void Steer(const GameObject* ship, const Point3Vexo& dir, ShipCommand& command) const;
    void Shoot(GameObject* ship, const Point3Vexo& aim, ShipCommand& command);
    float NextRandom(); // -1 .. 1

    PilotSkill skill;
    uint32_t rng = 1;
    GameObject* target = nullptr;
    GameObject* goal = nullptr;
    float goalReach = 0.0f;    // how near the goal asks to come
    bool goalHoldsUse = false; // Use held in reach (a download), not pressed
    bool carrying = false;     // technology, a power-up or data on board
    float sinceUse = 0.0f;
    float sinceShot = 0.0f;
    float sinceEvadeCheck = 0.0f;
    const GameObject* flown = nullptr; // the ship peakHealth belongs to
    int peakHealth = 0;
    bool breakingOff = false;
    float sinceLook = 1e9f;
    float sinceMissile = 0.0f;
    float sinceRespawn = 0.0f;
    float avoidSeconds = 0.0f;
    Point3Vexo avoidDir;
    const GameObject* ignored = nullptr; // a target it could not hurt, let be a while
    float ignoredSeconds = 0.0f;
    float unhurtSeconds = 0.0f; // time the target has fought without losing health
    int targetHealth = 0;
    bool backing = false;      // stuck against something: backs away while avoiding
    float stuckSeconds = 0.0f; // time it wanted to fly but hardly moved
    Point3Vexo stuckFrom;
    Point3Vexo aimOffset; // the aim error of this look, as a unit offset
};
