/*
 * Turns one frame's ship command into motion, script calls and target locks. PlayerControl
 * converts the actions into local speeds and turning rates, combines the speeds with the ship's
 * axes into velMove, and then calls the script methods of the active actions. SelectTarget finds
 * what the ship is aiming at and advances a timed lock, publishing the result in the ship's Lua
 * table and, on the server, in the target flags. They meet in selection: SelectTarget sets it for
 * the local player, and PlayerControl moves that object in edit mode.
 */
#include <Game/World/World.h>

#include "World/WorldScript.h"

#include <Game/Match/Game.h>
#include <Game/Core/ShipCommand.h>
#include <Game/Net/NetMessages.h>
#include <Game/World/GameObject.h>
#include <Game/World/ScriptCall.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <cstring>

namespace {

// Loss of speed on an axis without input: at 60 frames per second, 2 units per frame.
constexpr float kSpeedDecayPerSecond = 120.0f;
constexpr float kEditStep = 0.5f;
constexpr float kAutoLevelPitchLimit = 70.0f;
constexpr float kDefaultLockDistance = 300.0f;
constexpr float kDefaultLockSeconds = 1.5f;
// The shortest frame a division by the frame time uses (one tick).
constexpr float kShortestFrame = 0.001f;

// The ship's script methods, called in this order when their action is on.
constexpr const char* kActionMethods[] = {"Fire",  "AltFire", "Use",   "Switch", "BackSwitch",
                                          "Slot1", "Slot2",   "Slot3", "Slot4"};

bool IsServer()
{
    // A world without a game counts as the server, so the full control path runs there too.
    return !game || game->isServer;
}

bool MatchRunning()
{
    return !game || game->matchRunning;
}

// Moves v towards 0 by at most step, without passing it.
float Decay(float v, float step)
{
    // Clamping at 0 stops the speed from changing sign: 5 with step 2 gives 3, and -1 with step 2
    // gives 0.
    if (v > 0.0f)
        return std::max(0.0f, v - step);
    return std::min(0.0f, v + step);
}

// One axis of the commanded speed: the first action (towards firstSign),
// else the second (the other way), else the decay.
float AxisSpeed(float current, float first, float firstSign, float second, float velMax, float dt)
{
    // The first action wins when both are held. The speed is set at once in proportion to the
    // action: 0.5 with velMax 100 and firstSign -1 gives -50.
    if (first != 0.0f)
        return firstSign * first * velMax;
    if (second != 0.0f)
        return -firstSign * second * velMax;
    return Decay(current, kSpeedDecayPerSecond * dt);
}

// Turning rates from the turn actions, plus the auto-levelling of the roll.
void ApplyTurnRule(GameObject* ship, const HPRXForm* x, const ShipCommand& s, float dt, int autoLevel)
{
    // The rates are mostly added to what is already there, so the caller must zero velRot first or
    // turns would build up from call to call.
    Point3Vexo& rate = ship->velRot;
    const float velRotMax = ship->velRotMax;
    if (float v = s(P1KEY_TURN_LEFT); v != 0.0f)
        rate.z += v * velRotMax;
    else if (float w = s(P1KEY_TURN_RIGHT); w != 0.0f)
        rate.z -= w * velRotMax;
    if (float v = s(P1KEY_PITCH_UP); v != 0.0f)
        rate.x += v * velRotMax;
    else if (float w = s(P1KEY_PITCH_DOWN); w != 0.0f)
        rate.x -= w * velRotMax;
    if (float v = s(P1KEY_ROLL_LEFT); v != 0.0f) {
        rate.y -= v * velRotMax;
    } else if (float w = s(P1KEY_ROLL_RIGHT); w != 0.0f) {
        rate.y += w * velRotMax;
    } else if (autoLevel != 0) {
        const Point3Vexo& angles = x->GetRot();
        // Close to vertical, heading and roll turn about nearly the same axis, so levelling stops
        // there.
        const bool levelable = angles.x >= -kAutoLevelPitchLimit && angles.x <= kAutoLevelPitchLimit;
        // A fifth of the roll goes per frame.
        rate.y = levelable ? -angles.y / (5.0f * std::max(dt, kShortestFrame)) : 0.0f;
    }
}

void CallActionMethods(GameObject* ship, const ShipCommand& s)
{
    lua_State* L = GetLuaState();
    if (!L || !worldscript::HasRef(ship->luaRef))
        return;
    for (const char* method : kActionMethods) {
        const float state = s.Named(method);
        if (state == 0.0f)
            continue;
        LuaStackBlock block(L);
        lua_pushinteger(L, static_cast<lua_Integer>(state));
        GameLuaCallMethod(L, ship->luaRef, method, 1, 0, false);
        // A method may have ended the ship's script life.
        if (!worldscript::HasRef(ship->luaRef))
            return;
    }
}

// Text of a fixed field that need not be terminated.
Str FieldText(const char* field, size_t size)
{
    std::string text(field, strnlen(field, size));
    return Str(text.c_str());
}

} // namespace

// Has three paths. Without a ship, the fire action on the server creates one for the client; on a
// client or while no match runs, only the turning rates are set; otherwise speeds, turning and
// script actions are all handled.
void World::PlayerControl(GameObject* ship, int client, float dt, const ShipCommand& s)
{
    if (!ship) {
        if (!IsServer() || s(P1KEY_FIRE) == 0.0f || client < 0 || client >= kNetPeerCount || !game)
            return;
        game->scoreChanged[client] = true;
        // Name, team and ship model come from the user info stored for this client, not from the
        // command.
        const NetPackUserInfo& info = game->userInfo[client];
        CreatePlayerObject(client, FieldText(info.name, sizeof info.name), info.team,
                           FieldText(info.ship, sizeof info.ship));
        return;
    }
    if (!ship->HasHPRXForm())
        return;
    // The cast relies on the HasHPRXForm check above.
    auto* x = static_cast<HPRXForm*>(ship->xform);

    if (!IsServer() || !MatchRunning()) {
        ship->velRot = Point3Vexo();
        ApplyTurnRule(ship, x, s, dt, autoLevel);
        return;
    }

    ship->accelMove += gravity;
    const Point3Vexo front = x->GetFrontDir();
    const Point3Vexo right = x->GetRightDir();
    const Point3Vexo up = x->GetUpDir();
    ship->velRot = Point3Vexo();

    const bool editing = game && game->editMode;
    if (!editing) {
        Point3Vexo& v = ship->localVel;
        v.y = AxisSpeed(v.y, s(P1KEY_FORWARD), 1.0f, s(P1KEY_BACK), ship->velMax, dt);
        v.x = AxisSpeed(v.x, s(P1KEY_SLIDE_LEFT), -1.0f, s(P1KEY_SLIDE_RIGHT), ship->velMax, dt);
        v.z = AxisSpeed(v.z, s(P1KEY_SLIDE_UP), 1.0f, s(P1KEY_SLIDE_DOWN), ship->velMax, dt);
    } else if (selection && selection->xform) {
        // Edit mode shifts the selected object along the world axes by a fixed half unit per call,
        // independent of dt and of the ship's heading.
        Point3Vexo move;
        move.x = s(P1KEY_FORWARD) != 0.0f ? kEditStep : s(P1KEY_BACK) != 0.0f ? -kEditStep : 0.0f;
        move.y = s(P1KEY_SLIDE_LEFT) != 0.0f ? kEditStep : s(P1KEY_SLIDE_RIGHT) != 0.0f ? -kEditStep : 0.0f;
        move.z = s(P1KEY_SLIDE_UP) != 0.0f ? kEditStep : s(P1KEY_SLIDE_DOWN) != 0.0f ? -kEditStep : 0.0f;
        selection->SetPos(selection->xform->GetPos() + move);
    }

    const Point3Vexo& v = ship->localVel;
    // Local speed is x to the right, y ahead and z up, so (0, 100, 0) becomes 100 along the ship's
    // front direction.
    ship->velMove = right * v.x + front * v.y + up * v.z;
    // A client turns its own ship and sends the rotation; the server turns
    // the ships it steers: its own player's, the bots' and the pilots'.
    const bool botShip = game && client >= 0 && client < kGameClients && game->botSlot[client];
    if (ship == player1 || botShip || ship->pilotSkill > 0)
        ApplyTurnRule(ship, x, s, dt, autoLevel);
    CallActionMethods(ship, s);
}

// Follows what the ship aims at and completes a lock once the same target has stayed within range
// long enough. A new target, no target or one out of range restarts the timing.
void World::SelectTarget(GameObject* ship)
{
    if (!ship || !ship->HasHPRXForm())
        return;
    const XForm* x = ship->xform;
    const Point3Vexo origin = x->GetWorldOrigin();
    const Point3Vexo dir = x->GetFrontDir();

    lua_State* L = GetLuaState();
    LuaStackBlock block(L);
    // The ship must not find itself.
    const uint32_t ownType = ship->nType;
    ship->nType = 0;
    GameObject* target = FindSelection(ship, origin, dir);
    // Has to follow the search directly: a return in between would leave the ship with type 0.
    ship->nType = ownType;

    const bool hasTable = L && worldscript::HasRef(ship->luaRef);
    int shipTable = 0;
    float lockDistance = kDefaultLockDistance;
    float lockSeconds = kDefaultLockSeconds;
    if (hasTable) {
        worldscript::PushRef(L, ship->luaRef);
        shipTable = lua_gettop(L);
        // The script sees the current target in sel at once, or nil, whereas selTarget is filled
        // only when the lock is complete.
        worldscript::PushRef(L, target ? target->luaRef : -1);
        worldscript::SetRawField(L, shipTable, "sel");
        lockDistance = worldscript::GetFloat(L, shipTable, "distanceMissileLock", kDefaultLockDistance);
        lockSeconds = worldscript::GetFloat(L, shipTable, "timeMissileLock", kDefaultLockSeconds);
    }
    auto setLockedTable = [&](const GameObject* locked) {
        if (!hasTable)
            return;
        worldscript::PushRef(L, locked ? locked->luaRef : -1);
        worldscript::SetRawField(L, shipTable, "selTarget");
    };

    // The game's clock, not the frame's: the lock takes the same game time
    // at any frame rate.
    const uint32_t now = game ? game->gameTime : TimeSystem::LastTicks();
    const bool sameTarget = target && target == ship->lockCandidate;
    // Squares are compared, which spares a root: a lock distance of 300 is tested as 90000.
    if (sameTarget && ship->DistanceSquared(target) <= lockDistance * lockDistance) {
        ship->inLockRange = true;
        const bool server = IsServer();
        if (server) {
            // The team occupies bits 5 to 7, so team 3 gives 0x60; the mask keeps only values 0 to
            // 7.
            const int teamBits = (ship->GetTeam() << 5) & 0xE0;
            target->targetFlag =
                static_cast<int8_t>(static_cast<uint8_t>(target->targetFlag) | 0x04 | teamBits);
        }
        // Unsigned difference: correct across a wrap of the timer.
        const uint32_t aimed = now - ship->lockStartTime;
        const float seconds = static_cast<float>(aimed) / static_cast<float>(TimeSystem::TicksPerSecond());
        // A start time of 0 means that no timing is under way. At 1000 ticks per second the
        // default lock completes after 1500 ticks.
        if (ship->lockStartTime != 0 && seconds >= lockSeconds) {
            setLockedTable(target);
            if (server) {
                target->targetFlag = static_cast<int8_t>(target->targetFlag | TARGETF_LOCKED);
                ship->targetFlag = static_cast<int8_t>(ship->targetFlag | TARGETF_HOLDS_LOCK);
            }
        } else {
            setLockedTable(nullptr);
        }
    } else {
        ship->inLockRange = false;
        // A target out of range resets the start on each call, so only time spent within range
        // counts.
        ship->lockStartTime = now;
        ship->SetLockCandidate(target);
        setLockedTable(nullptr);
    }
    if (ship == player1)
        selection = target;
}
