#include <Game/Session/Pilot.h>

#include <Game/Core/GameEnums.h>
#include <Game/Core/Lead.h>
#include <Game/Script/ScriptGlobals.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Vexo/Geometry.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadToDeg = 57.2957795f;
constexpr float kDegToRad = 0.0174532925f;
// A turn state brings the wanted heading in about this time.
constexpr float kTurnSeconds = 0.15f;
// What the look ahead ignores: shots, sparks and things to pick up.
constexpr uint32_t kNoObstacle =
    ObjType_Laser | ObjType_Missile | ObjType_Particle | ObjType_Explosion | ObjType_Glow | ObjType_Powerup;
constexpr float kAvoidSeconds = 0.6f;
constexpr float kLookAheadMin = 90.0f;
constexpr float kProbeRadius = 8.0f;
// Closer than this the pilot stops closing in on its target.
constexpr float kCloseDistance = 110.0f;
// The guns fire within this angle of the aim point beyond the aim error.
constexpr float kFireConeDegrees = 4.0f;
constexpr float kRespawnSeconds = 1.0f;
constexpr float kMendedFraction = 0.9f;
constexpr float kNearRepair = 50.0f;

Point3Vexo Front(const GameObject* ship)
{
    return ship->xform->GetFrontDir();
}

bool Hostile(const GameObject* a, const GameObject* b)
{
    const uint32_t ta = a->GetTeamMask();
    return ta == 0 || ta != b->GetTeamMask();
}

bool IsShip(const GameObject* obj)
{
    return obj->nNetClass == NetClass_Player && (obj->nType & ObjType_Player) != 0 && obj->health > 0 &&
           obj->HasHPRXForm();
}

bool Listed(const World& world, const GameObject* obj)
{
    if (!obj)
        return false;
    for (int i = 0; i < world.NumObjs(); ++i)
        if (world.GetObj(i) == obj)
            return true;
    return false;
}

// The nearest object of the type bits to ship, or null.
GameObject* Nearest(const World& world, const GameObject* ship, uint32_t type)
{
    GameObject* best = nullptr;
    float bestDist = 0.0f;
    for (int i = 0; i < world.NumObjs(); ++i) {
        GameObject* obj = world.GetObj(i);
        if (obj == ship || (obj->nType & type) == 0 || !obj->xform)
            continue;
        const float d = ship->DistanceSquared(obj);
        if (!best || d < bestDist) {
            best = obj;
            bestDist = d;
        }
    }
    return best;
}

void Press(ShipCommand& command, Player1KeyRow action, int state)
{
    command.actions[action] = static_cast<uint8_t>(std::clamp(state, 0, 255));
}

} // namespace

PilotSkill PilotSkill::ForDifficulty(int difficulty)
{
    switch (std::clamp(difficulty, 1, 3)) {
    case 1:
        return {0.6f, 6.0f, 9, 0.0f, 0.45f};
    case 3:
        return {0.12f, 0.8f, 24, 3.0f, 0.2f};
    default:
        return {0.3f, 2.5f, 16, 6.0f, 0.3f};
    }
}

float Pilot::BoltSpeed()
{
    static float speed = 0.0f;
    if (speed <= 0.0f)
        speed = ScriptGlobalNumber("Pilot", "boltSpeed", Pilot::kDefaultBoltSpeed);
    return speed > 0.0f ? speed : Pilot::kDefaultBoltSpeed;
}

Pilot::Pilot(const PilotSkill& s, uint32_t seed) : skill(s), rng(seed ? seed : 0x9E3779B9u) {}

float Pilot::NextRandom()
{
    // xorshift32: the same pilot with the same seed makes the same mistakes.
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return static_cast<float>(rng & 0xFFFFFF) / static_cast<float>(0x800000) - 1.0f;
}

bool Pilot::TargetIsValid(const World& world, const GameObject* ship) const
{
    return target && Listed(world, target) && IsShip(target) && Hostile(ship, target);
}

void Pilot::Look(World& world, GameObject* ship)
{
    sinceLook = 0.0f;
    GameObject* best = nullptr;
    float bestDist = kNoticeDistance * kNoticeDistance;
    for (int i = 0; i < world.NumObjs(); ++i) {
        GameObject* obj = world.GetObj(i);
        if (obj == ship || !IsShip(obj) || !Hostile(ship, obj))
            continue;
        const float d = ship->DistanceSquared(obj);
        if (d < bestDist && ship->LineOfSight(obj, ObjType_Scenery)) {
            best = obj;
            bestDist = d;
        }
    }
    // Nothing in sight: head for the nearest hostile ship wherever it is.
    if (!best) {
        for (int i = 0; i < world.NumObjs(); ++i) {
            GameObject* obj = world.GetObj(i);
            if (obj != ship && IsShip(obj) && Hostile(ship, obj) &&
                (!best || ship->DistanceSquared(obj) < ship->DistanceSquared(best)))
                best = obj;
        }
    }
    target = best;
    const float spread = std::tan(skill.aimErrorDegrees * kDegToRad);
    aimOffset = Point3Vexo(NextRandom(), NextRandom(), NextRandom()) * spread;
}

Point3Vexo Pilot::AimPoint(const GameObject* ship) const
{
    const Point3Vexo at = target->GetCenter();
    const float dist = (at - ship->GetCenter()).Length();
    return LeadPoint(ship->GetCenter(), at, target->velMove, BoltSpeed()) + aimOffset * dist;
}

Point3Vexo Pilot::Avoid(GameObject* ship, const Point3Vexo& wanted, float& throttle)
{
    const Point3Vexo front = Front(ship);
    const float ahead = std::max(kLookAheadMin, ship->velMove.Length() * 1.5f);
    CollisionResult hit;
    GameObject* obstacle = ship->CheckSpace(ahead, kProbeRadius, hit);
    if (obstacle && obstacle != target && (obstacle->nType & kNoObstacle) == 0) {
        // Slide along the surface: the normal without its part along the
        // way ahead, or straight up when the surface faces the ship.
        Point3Vexo away = hit.normal - front * DotProd(hit.normal, front);
        if (away.Length() < 0.2f)
            away = ship->xform->GetUpDir();
        avoidDir = (away.Normalized() * 2.0f + front * 0.3f).Normalized();
        avoidSeconds = kAvoidSeconds;
        if (hit.t * ahead < ahead * 0.4f)
            throttle = -1.0f;
    }
    if (avoidSeconds > 0.0f)
        return avoidDir;
    return wanted;
}

void Pilot::Steer(const GameObject* ship, const Point3Vexo& dir, ShipCommand& command) const
{
    const XForm* x = ship->xform;
    const float r = DotProd(dir, x->GetRightDir());
    const float f = DotProd(dir, x->GetFrontDir());
    const float u = DotProd(dir, x->GetUpDir());
    const float yaw = std::atan2(r, f) * kRadToDeg;
    const float pitch = std::atan2(u, std::sqrt(r * r + f * f)) * kRadToDeg;
    const float perState = std::max(ship->velRotMax, 0.01f) * kTurnSeconds;
    const int turn = static_cast<int>(
        std::lround(std::clamp(yaw / perState, -float(skill.turnState), float(skill.turnState))));
    const int climb = static_cast<int>(
        std::lround(std::clamp(pitch / perState, -float(skill.turnState), float(skill.turnState))));
    // Turning left is a positive heading rate: a target on the right wants
    // the right turn.
    Press(command, turn > 0 ? P1KEY_TURN_RIGHT : P1KEY_TURN_LEFT, std::abs(turn));
    Press(command, climb > 0 ? P1KEY_PITCH_UP : P1KEY_PITCH_DOWN, std::abs(climb));
}

void Pilot::Shoot(GameObject* ship, const Point3Vexo& aim, ShipCommand& command)
{
    const Point3Vexo to = aim - ship->GetCenter();
    const float dist = to.Length();
    if (dist < 1.0f || dist > kFireDistance)
        return;
    const float cosine = DotProd(to / dist, Front(ship));
    if (cosine >= std::cos((kFireConeDegrees + skill.aimErrorDegrees) * kDegToRad))
        Press(command, P1KEY_FIRE, 1);
    const bool locked = (ship->targetFlag & TARGETF_HOLDS_LOCK) != 0 && ship->lockCandidate == target;
    if (locked && skill.missileSeconds > 0.0f && sinceMissile >= skill.missileSeconds && ship->nAmmo > 0) {
        Press(command, P1KEY_ALT_FIRE, 1);
        sinceMissile = 0.0f;
    }
}

ShipCommand Pilot::Fly(World& world, GameObject* ship, float dt)
{
    ShipCommand command;
    if (!ship || !ship->HasHPRXForm()) {
        flown = nullptr;
        target = nullptr;
        sinceRespawn += dt;
        if (sinceRespawn >= kRespawnSeconds) {
            sinceRespawn = 0.0f;
            Press(command, P1KEY_FIRE, 1);
        }
        return command;
    }
    sinceRespawn = 0.0f;
    if (ship != flown) {
        flown = ship;
        peakHealth = ship->health;
        breakingOff = false;
        sinceLook = 1e9f;
    }
    peakHealth = std::max<int>(peakHealth, ship->health);
    sinceLook += dt;
    sinceMissile += dt;
    avoidSeconds -= dt;
    if (!TargetIsValid(world, ship))
        target = nullptr;
    if (sinceLook >= skill.reactionSeconds)
        Look(world, ship);

    if (peakHealth > 0) {
        const float health = static_cast<float>(ship->health) / static_cast<float>(peakHealth);
        if (health < skill.breakOffHealth)
            breakingOff = true;
        else if (health >= kMendedFraction)
            breakingOff = false;
    }

    float throttle = 1.0f;
    Point3Vexo wanted = Front(ship);
    GameObject* repair = breakingOff ? Nearest(world, ship, ObjType_ToolRepair) : nullptr;
    if (repair) {
        const Point3Vexo to = repair->GetCenter() - ship->GetCenter();
        wanted = to.Normalized();
        if (to.Length() < kNearRepair)
            throttle = 0.0f;
    } else if (target) {
        const Point3Vexo aim = AimPoint(ship);
        const Point3Vexo to = aim - ship->GetCenter();
        wanted = breakingOff ? (to * -1.0f).Normalized() : to.Normalized();
        if (!breakingOff) {
            if (to.Length() < kCloseDistance && DotProd(wanted, Front(ship)) > 0.0f)
                throttle = 0.0f;
            Shoot(ship, aim, command);
        }
    }
    wanted = Avoid(ship, wanted, throttle);
    Steer(ship, wanted, command);
    if (throttle > 0.0f)
        Press(command, P1KEY_FORWARD, 1);
    else if (throttle < 0.0f)
        Press(command, P1KEY_BACK, 1);
    return command;
}
