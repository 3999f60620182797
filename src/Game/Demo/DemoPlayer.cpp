#include <Game/World/World.h>

#include <Game/Match/Game.h>
#include <Game/Match/GameHooks.h>
#include <Game/Demo/DemoPlayback.h>
#include <Game/Demo/DemoSession.h>
#include <Game/Net/Network.h>
#include <Game/World/GameObject.h>
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Utils/Log.h>
#include <Utils/TimeSystem.h>

#include <cmath>

namespace {

constexpr int kKeyViewNext = ' ';
constexpr uint32_t kSkipSeconds = 10;

bool Pressed(int key)
{
    if (game && game->Hooks().ConsoleOpen())
        return false;
    const InputSystem* input = InputSystem::instance.get();
    return input && input->KeyPressed(key, 0);
}

// The demo the game of the running host plays.
DemoPlayback* CurrentPlayback()
{
    return game ? game->Demo().Playback() : nullptr;
}

// The console logs what it shows; without one the line goes to the log.
void Report(const Str& line)
{
    if (game)
        game->ReportLine(line.data());
    else
        LogPrint("%s\n", line.data());
}

// current moved by whole turns so that it lies within 180 degrees of target.
float NearestTurn(float current, float target)
{
    float d = std::fmod(current - target, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return target + d;
}

// A player's ship turns towards its received rotation over the remaining
// smoothing steps.
void SmoothShipRotation(GameObject* ship)
{
    const int n = ship->netRotSteps;
    if (n <= 0)
        return;
    const Point3Vexo target = ship->netTargetRot;
    Point3Vexo current = ship->GetRot();
    current.x = NearestTurn(current.x, target.x);
    current.y = NearestTurn(current.y, target.y);
    current.z = NearestTurn(current.z, target.z);
    const float steps = static_cast<float>(n);
    ship->SetRot(current.x + (target.x - current.x) / steps, current.y + (target.y - current.y) / steps,
                 current.z + (target.z - current.z) / steps);
    ship->netRotSteps = n - 1;
}

// The demo clock: the first frame starts it at the time since the game's
// start; later frames add the game clock's progress, which stands still
// while the game is paused.
void AdvanceDemoClock(DemoPlayback& playback, uint32_t frameStartTime, float fallbackSeconds)
{
    if (!game) {
        playback.Advance(
            static_cast<uint32_t>(fallbackSeconds * static_cast<float>(TimeSystem::TicksPerSecond())));
        return;
    }
    if (!playback.ClockStarted()) {
        playback.StartClock(Game::TicksBetween(game->gameStartTicks, frameStartTime));
    } else {
        playback.Advance(game->gameTime - playback.lastGameTime);
    }
    playback.lastGameTime = game->gameTime;
}

void RunPlaybackKeys(DemoPlayback& playback)
{
    if (Pressed('+') || Pressed('=') || Pressed(KEY_KP_PLUS))
        playback.Faster();
    if (Pressed('-') || Pressed(KEY_KP_MINUS))
        playback.Slower();
    if (Pressed(KEY_RIGHT))
        playback.Skip(kSkipSeconds * TimeSystem::TicksPerSecond());
}

void ReportEnd(DemoPlayback& playback)
{
    if (!playback.Finished() || playback.endReported)
        return;
    playback.endReported = true;
    if (playback.Failed()) {
        Str line;
        line.printf("%s; playback stopped", playback.Failure().data());
        Report(line);
    } else {
        Str line;
        line.printf("End of demo %s", playback.Name().data());
        Report(line);
    }
}

} // namespace

void World::SwitchDemoView()
{
    DemoPlayback* playback = CurrentPlayback();
    if (!playback)
        return;
    for (int k = 1; k <= kNetPeerCount; ++k) {
        const int client = (playback->viewedClient + k) % kNetPeerCount;
        GameObject* ship = GetPlayerShip(client);
        if (!ship || !ship->GetXForm() || ship->health <= 0)
            continue;
        playback->viewedClient = client;
        if (netSys)
            netSys->localClientId = static_cast<int16_t>(client);
        SetPlayer1(ship);
        return;
    }
}

void World::DemoPlayer()
{
    frameStartTime = TimeSystem::Now();
    ReadPhysicsSettings();
    autoLevel = 0;
    const float dt = game ? game->frameSeconds : defaultStepSeconds;

    if (Pressed(kKeyViewNext))
        SwitchDemoView();

    if (DemoPlayback* playback = CurrentPlayback()) {
        RunPlaybackKeys(*playback);
        AdvanceDemoClock(*playback, frameStartTime, dt);
        playback->ApplyDue([this](const DemoRecord& record) { ApplyServerMessage(record.message); });
        ReportEnd(*playback);
        // Until the viewer picks a ship, and after the followed one is
        // gone, the view follows a living ship: the demo of a dedicated
        // server's client has no ship of client 0 to start on.
        if (!player1)
            SwitchDemoView();
    }

    UpdateStarDust();

    for (GameObject* obj : allObjects) {
        const bool moves = obj->GetFlag(OBJF_MOVES);
        const bool rotates = obj->GetFlag(OBJF_ROTATES);
        const bool regrid = obj->GetFlag(OBJF_COLLIDE_IS_HIT) &&
                            obj->GetColliderType() != ColliderType_None && (moves || rotates) &&
                            IsInSectors(obj);
        if (regrid)
            RemoveFromSectors(obj);
        if (moves)
            obj->Move(dt);
        if (rotates) {
            if (obj->GetFlag(OBJF_PLAYER))
                SmoothShipRotation(obj);
            else
                obj->Rotate(dt);
        }
        if (obj->model)
            obj->particles.Update(dt, obj->xform);
        if (moves || rotates)
            obj->TransformColliders();
        if (regrid)
            AddToSectors(obj);
    }

    if (player1)
        SelectTarget(player1);

    // Ships move only through the recorded updates.
    for (GameObject* obj : allObjects) {
        if (!obj->GetFlag(OBJF_PLAYER))
            continue;
        obj->velMove = Point3Vexo();
        obj->velRot = Point3Vexo();
        obj->accelMove = Point3Vexo();
        obj->accelRot = Point3Vexo();
    }
}
