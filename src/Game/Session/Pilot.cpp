#include <Game/Session/Pilot.h>

#include <Game/Core/GameEnums.h>
#include <Game/Match/Game.h>
#include <Game/Script/GameLua.h>
#include <Game/Core/Lead.h>
#include <Game/Script/ScriptGlobals.h>
#include <Game/Session/ModeRules.h>
#include <Game/World/ScriptCall.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Vexo/Geometry.h>
#include <Vexo/XForm.h>
#include <Utils/LuaReg.h>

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
// The guns fire within this angle of the aim point beyond the aim error.
constexpr float kFireConeDegrees = 4.0f;
constexpr float kRespawnSeconds = 1.0f;
constexpr float kMendedFraction = 0.9f;
constexpr float kNearRepair = 40.0f;
// A base is approached at a point this far above it: flown into, its
// model holds a ship fast.
constexpr float kHoverAbove = 40.0f;
// An empty-handed pilot of a team mode fights hostiles this near; farther
// ones it leaves for the objective.
constexpr float kObjectiveFightDistance = 140.0f;
constexpr float kGoalFirstDistance = 160.0f;
// Use is pressed for one frame this often in reach of a goal: the scripts
// count a press after a gap.
constexpr float kUsePressSeconds = 0.25f;
// The goal is reached within this part of the script's reach.
constexpr float kReachFraction = 0.85f;
constexpr float kSlowFraction = 0.4f;
constexpr float kDataPortRange = 60.0f;
constexpr float kRepairRange = 80.0f;
constexpr float kContainerReach = 60.0f;
constexpr int kTargetIncoming = 0x08; // a missile homes on the ship
constexpr float kEvadeSeconds = 1.0f;
constexpr float kEvadeCheckSeconds = 0.5f;
constexpr float kStuckDistance = 3.0f;
constexpr float kUnhurtSeconds = 8.0f;
constexpr float kIgnoreSeconds = 20.0f;
constexpr float kWellAvoidDistance = 60.0f;
constexpr float kWellAvoidWeight = 2.0f;
constexpr float kStuckSeconds = 1.0f;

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

// The nearest repair base that mends the ship: its alliance's or one of
// no alliance.
GameObject* NearestRepair(const World& world, const GameObject* ship)
{
    GameObject* best = nullptr;
    for (int i = 0; i < world.NumObjs(); ++i) {
        GameObject* obj = world.GetObj(i);
        if ((obj->nType & ObjType_ToolRepair) == 0 || !obj->xform ||
            (obj->GetTeamMask() != 0 && obj->GetTeamMask() != ship->GetTeamMask()))
            continue;
        if (!best || ship->DistanceSquared(obj) < ship->DistanceSquared(best))
            best = obj;
    }
    return best;
}

// A pulling gravity well near the ship: the way is bent away from it at
// full thrust, or the well holds the ship at its core.
Point3Vexo AwayFromWells(const World& world, const GameObject* ship, const GameObject* goal,
                         const Point3Vexo& wanted, float& throttle)
{
    Point3Vexo way = wanted;
    for (int i = 0; i < world.NumObjs(); ++i) {
        const GameObject* well = world.GetObj(i);
        if ((well->nType & ObjType_ToolGravWell) == 0 || well->nState <= 0 || !well->xform)
            continue;
        // What the well has drawn in is fetched all the same.
        if (goal && goal->xform && goal->DistanceSquared(well) < kWellAvoidDistance * kWellAvoidDistance)
            continue;
        const Point3Vexo away = ship->GetCenter() - well->GetCenter();
        const float dist = away.Length();
        if (dist >= kWellAvoidDistance || dist < 0.01f)
            continue;
        way = way + away * (kWellAvoidWeight * (1.0f - dist / kWellAvoidDistance) / dist);
        throttle = 1.0f;
    }
    return way.Length() > 0.01f ? way.Normalized() : wanted;
}

Point3Vexo ApproachPoint(const GameObject* obj)
{
    Point3Vexo at = obj->GetCenter();
    if ((obj->nType & ObjType_ToolRepair) != 0)
        at.z += kHoverAbove;
    return at;
}

void Press(ShipCommand& command, Player1KeyRow action, int state)
{
    command.actions[action] = static_cast<uint8_t>(std::clamp(state, 0, 255));
}

// What a ship carries, as the scripts keep it on the ship's table: the
// items of "carried" (alien technology counted) and the "data" record.
struct Load {
    int tech = 0;
    int items = 0;
    bool data = false;
};

Load LoadOf(const GameObject* ship)
{
    Load load;
    lua_State* L = GetLuaState();
    if (!L || ship->luaRef < 0)
        return load;
    LuaStackBlock block(L);
    GameLuaPushRef(L, ship->luaRef);
    if (!lua_istable(L, -1))
        return load;
    const int table = lua_gettop(L);
    lua_pushstring(L, "data");
    lua_rawget(L, table);
    load.data = !lua_isnil(L, -1);
    lua_pushstring(L, "carried");
    lua_rawget(L, table);
    if (!lua_istable(L, -1))
        return load;
    const int list = lua_gettop(L);
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, list));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, list, i);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, "cptr");
            lua_rawget(L, -2);
            const GameObject* item = GameLuaToObject(L, -1);
            ++load.items;
            if (item && item->nNetClass == NetClass_Tech)
                ++load.tech;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return load;
}

// A data port: the scripts keep its downloads in a "progress" table.
bool IsDataPort(const GameObject* obj)
{
    if (obj->nNetClass != NetClass_Static || obj->luaRef < 0)
        return false;
    lua_State* L = GetLuaState();
    if (!L)
        return false;
    LuaStackBlock block(L);
    GameLuaPushRef(L, obj->luaRef);
    if (!lua_istable(L, -1))
        return false;
    lua_pushstring(L, "progress");
    lua_rawget(L, -2);
    return lua_istable(L, -1);
}

bool FreeTech(const GameObject* obj)
{
    return obj->nNetClass == NetClass_Tech && obj->GetFlag(OBJF_VISIBLE) &&
           obj->GetColliderType() != ColliderType_None;
}

float ShipToolNumber(const char* key, float def)
{
    const float v = ScriptGlobalNumber("ShipTool", key, def);
    return v > 0.0f ? v : def;
}

} // namespace

PilotSkill PilotSkill::ForDifficulty(int difficulty)
{
    switch (std::clamp(difficulty, 1, 3)) {
    case 1:
        return {0.7f, 8.0f, 7, 0.0f, 0.45f, 0.1f, 1.0f};
    case 3:
        return {0.12f, 0.8f, 24, 3.0f, 0.2f, 0.8f, 0.0f};
    default:
        return {0.45f, 5.5f, 11, 14.0f, 0.3f, 0.25f, 0.7f};
    }
}

PilotSkill PilotSkill::ForPlayer()
{
    return {0.25f, 2.0f, 16, 5.0f, 0.3f, 0.6f, 0.0f};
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
        if (obj == ship || !IsShip(obj) || !Hostile(ship, obj) || obj == ignored)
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
            if (obj != ship && IsShip(obj) && Hostile(ship, obj) && obj != ignored &&
                (!best || ship->DistanceSquared(obj) < ship->DistanceSquared(best)))
                best = obj;
        }
    }
    if (best != target) {
        unhurtSeconds = 0.0f;
        targetHealth = best ? best->health : 0;
    }
    target = best;
    const float spread = std::tan(skill.aimErrorDegrees * kDegToRad);
    aimOffset = Point3Vexo(NextRandom(), NextRandom(), NextRandom()) * spread;
}

void Pilot::LookForGoal(const World& world, const GameObject* ship)
{
    goal = nullptr;
    goalHoldsUse = false;
    const int mode = game ? game->gameType : GAMETYPE_UNDEFINED;
    const int team = ship->GetTeam();
    auto nearest = [&](auto&& wanted) {
        GameObject* best = nullptr;
        for (int i = 0; i < world.NumObjs(); ++i) {
            GameObject* obj = world.GetObj(i);
            if (obj != ship && obj->xform && wanted(obj) &&
                (!best || ship->DistanceSquared(obj) < ship->DistanceSquared(best)))
                best = obj;
        }
        return best;
    };
    carrying = false;
    if (mode != GAMETYPE_CAPTURE && mode != GAMETYPE_COLLECT && mode != GAMETYPE_DOWNLOAD)
        return; // ELIMINATE and single player hunt
    const Load load = LoadOf(ship);
    carrying = load.items > 0 || load.data;
    if (mode == GAMETYPE_CAPTURE || mode == GAMETYPE_COLLECT) {
        const float reach = ShipToolNumber("distancePickup", 40.0f);
        const int capacity = static_cast<int>(ShipToolNumber("capacity", 3.0f));
        auto own = [&](const GameObject* o) {
            return o->nNetClass == NetClass_Container && o->GetTeam() == team;
        };
        GameObject* tech = load.items < capacity ? nearest(FreeTech) : nullptr;
        GameObject* home = nearest(own);
        // The enemy's store that holds the most.
        GameObject* richest = nullptr;
        int most = 0;
        for (int i = 0; i < world.NumObjs() && game; ++i) {
            GameObject* obj = world.GetObj(i);
            if (obj->nNetClass != NetClass_Container || obj->GetTeam() == team)
                continue;
            const int held = ContainerTechCount(*game, *obj);
            if (held > most) {
                most = held;
                richest = obj;
            }
        }
        const int ownHeld = home && game ? std::max(0, ContainerTechCount(*game, *home)) : 0;
        // COLLECT is won by holding all of it: an alliance that is not ahead
        // takes from the richest enemy store before it gathers what drifts.
        const bool steal =
            richest && load.items < capacity && (!tech || (mode == GAMETYPE_COLLECT && most >= ownHeld));
        // At an enemy store it takes all it can carry before it leaves.
        const bool atRichest = richest && ship->DistanceSquared(richest) < kContainerReach * kContainerReach;
        if (atRichest && load.items < capacity) {
            goal = richest;
            goalReach = kContainerReach;
        } else if (load.tech > 0 && home &&
                   (!tech || load.tech >= capacity ||
                    ship->DistanceSquared(home) < ship->DistanceSquared(tech))) {
            goal = home;
            goalReach = kContainerReach;
        } else if (steal) {
            goal = richest;
            goalReach = kContainerReach;
        } else if (tech) {
            goal = tech;
            goalReach = reach;
        }
    } else if (mode == GAMETYPE_DOWNLOAD) {
        if (load.data) {
            goal = nearest(
                [&](const GameObject* o) { return o->nNetClass == NetClass_Repair && o->GetTeam() == team; });
            goalReach = kRepairRange;
        } else {
            goal = nearest(IsDataPort);
            goalReach = kDataPortRange;
            goalHoldsUse = true;
        }
    }
}

// Flies to the goal and works it in reach (Use pressed, or held at a data
// port). False when there is no goal to fly to.
bool Pilot::FlyToGoal(const GameObject* ship, Point3Vexo& wanted, float& throttle, ShipCommand& command)
{
    if (!goal || !goal->xform)
        return false;
    // Taken by another ship since the last look: Use now would drop a load.
    if (goal->nNetClass == NetClass_Tech && !FreeTech(goal)) {
        sinceLook = skill.reactionSeconds;
        return false;
    }
    const Point3Vexo to = ApproachPoint(goal) + goal->velMove * 0.5f - ship->GetCenter();
    const float dist = to.Length();
    wanted = dist > 0.01f ? to / dist : Front(ship);
    const float facing = DotProd(wanted, Front(ship));
    // Slow down near it and turn before closing in, or it is flown past.
    if (dist < goalReach * kSlowFraction || (dist < goalReach * 2.0f && facing < 0.5f))
        throttle = 0.0f;
    if (dist < goalReach * kReachFraction) {
        if (goalHoldsUse) {
            Press(command, P1KEY_USE, 1);
        } else if (sinceUse >= kUsePressSeconds) {
            Press(command, P1KEY_USE, 1);
            sinceUse = 0.0f;
            sinceLook = skill.reactionSeconds; // look at once what comes next
        }
    }
    return true;
}

void Pilot::Evade(const GameObject* ship)
{
    if ((ship->targetFlag & kTargetIncoming) == 0 || sinceEvadeCheck < kEvadeCheckSeconds)
        return;
    sinceEvadeCheck = 0.0f;
    if ((NextRandom() + 1.0f) * 0.5f >= skill.evadeChance)
        return;
    // Hard to one side and up: a homing missile turns slower than a ship.
    const XForm* x = ship->xform;
    const float side = NextRandom() < 0.0f ? -1.0f : 1.0f;
    avoidDir = (x->GetRightDir() * side + x->GetUpDir() * 0.5f).Normalized();
    avoidSeconds = kEvadeSeconds;
}

// A target fought for long without losing health (shielded by what it
// sits in, or out of reach) is let be for a while.
void Pilot::GiveUpUnhurt(float dt)
{
    if (!target)
        return;
    if (target->health < targetHealth) {
        targetHealth = target->health;
        unhurtSeconds = 0.0f;
        return;
    }
    targetHealth = target->health;
    unhurtSeconds += dt;
    if (unhurtSeconds < kUnhurtSeconds)
        return;
    ignored = target;
    ignoredSeconds = kIgnoreSeconds;
    target = nullptr;
    unhurtSeconds = 0.0f;
}

// A ship that wants to fly but stays where it is (caught on a base or
// a rock the look ahead does not see from inside) backs away, turning.
void Pilot::Unstick(const GameObject* ship, float dt, float& throttle)
{
    if (avoidSeconds > 0.0f && backing) {
        throttle = -1.0f;
        return;
    }
    backing = false;
    const Point3Vexo at = ship->GetCenter();
    if (throttle <= 0.0f || (at - stuckFrom).Length() > kStuckDistance) {
        stuckFrom = at;
        stuckSeconds = 0.0f;
        return;
    }
    stuckSeconds += dt;
    if (stuckSeconds < kStuckSeconds)
        return;
    stuckSeconds = 0.0f;
    const XForm* x = ship->xform;
    avoidDir = (x->GetUpDir() + x->GetRightDir() * (NextRandom() < 0.0f ? -1.0f : 1.0f)).Normalized();
    avoidSeconds = kAvoidSeconds * 2.0f;
    backing = true;
    throttle = -1.0f;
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
    if (obstacle && obstacle != target && obstacle != goal && (obstacle->nType & kNoObstacle) == 0) {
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
    if (cosine >= std::cos((kFireConeDegrees + skill.aimErrorDegrees) * kDegToRad) &&
        sinceShot >= skill.triggerSeconds) {
        Press(command, P1KEY_FIRE, 1);
        sinceShot = 0.0f;
    }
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
        goal = nullptr;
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
    sinceShot += dt;
    sinceUse += dt;
    sinceEvadeCheck += dt;
    avoidSeconds -= dt;
    // A target let be is hunted again after a while, also when nothing
    // else is left to fight.
    ignoredSeconds -= dt;
    if (ignoredSeconds <= 0.0f)
        ignored = nullptr;
    if (!TargetIsValid(world, ship))
        target = nullptr;
    if (goal && !Listed(world, goal))
        goal = nullptr;
    if (sinceLook >= skill.reactionSeconds) {
        Look(world, ship);
        LookForGoal(world, ship);
    }
    Evade(ship);

    if (peakHealth > 0) {
        const float health = static_cast<float>(ship->health) / static_cast<float>(peakHealth);
        if (health < skill.breakOffHealth)
            breakingOff = true;
        else if (health >= kMendedFraction)
            breakingOff = false;
    }

    float throttle = 1.0f;
    Point3Vexo wanted = Front(ship);
    GameObject* repair = breakingOff ? NearestRepair(world, ship) : nullptr;
    // With an objective, a hostile is fought only when it comes near.
    if (target && ship->DistanceSquared(target) < kFireDistance * kFireDistance)
        GiveUpUnhurt(dt);
    else
        unhurtSeconds = 0.0f;
    // With an objective, a hostile is fought only when it comes near, and
    // not at all while the pilot carries something or is close to its goal.
    const float fightDistance = kObjectiveFightDistance * kObjectiveFightDistance;
    const bool goalNear = goal && ship->DistanceSquared(goal) < kGoalFirstDistance * kGoalFirstDistance;
    const bool fight =
        target && (!goal || (!carrying && !goalNear && ship->DistanceSquared(target) < fightDistance));
    if (repair) {
        const Point3Vexo to = ApproachPoint(repair) - ship->GetCenter();
        wanted = to.Normalized();
        if (to.Length() < kNearRepair)
            throttle = 0.0f;
        // What comes into the sights on the way is shot at.
        if (target)
            Shoot(ship, AimPoint(ship), command);
    } else if (fight) {
        const Point3Vexo aim = AimPoint(ship);
        const Point3Vexo to = aim - ship->GetCenter();
        wanted = breakingOff ? (to * -1.0f).Normalized() : to.Normalized();
        if (!breakingOff) {
            if (to.Length() < skill.closeDistance && DotProd(wanted, Front(ship)) > 0.0f)
                throttle = 0.0f;
            Shoot(ship, aim, command);
        }
    } else if (FlyToGoal(ship, wanted, throttle, command)) {
        // On the way the guns still fire at what comes into the sights.
        if (target && !breakingOff)
            Shoot(ship, AimPoint(ship), command);
    }
    wanted = AwayFromWells(world, ship, goal, wanted, throttle);
    wanted = Avoid(ship, wanted, throttle);
    Unstick(ship, dt, throttle);
    Steer(ship, wanted, command);
    if (throttle > 0.0f)
        Press(command, P1KEY_FORWARD, 1);
    else if (throttle < 0.0f)
        Press(command, P1KEY_BACK, 1);
    return command;
}
