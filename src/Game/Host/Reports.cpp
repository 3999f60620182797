/*
 * Builds the texts that describe a finished run: a network traffic summary and an exit report with
 * timing and collider figures. FillExitReport copies the figures kept by the game and its world
 * into an ExitReport, and FormatExitReport turns that record into text. The exit state, date,
 * frame count and running times are not copied here, so they must be set separately before
 * formatting.
 */
#include "Game/Host/Reports.h"
#include "Game/Match/Game.h"
#include "Game/Net/Network.h"
#include "Game/World/World.h"

Str FormatTrafficReport()
{
    if (!netSys)
        return Str();
    // A run that never used the network (single player) has nothing to report.
    uint32_t messages = netSys->DroppedMessages();
    for (int id = 1; id <= kNetMessageIdCount; ++id)
        messages += netSys->sentCount[id] + netSys->receivedCount[id];
    return messages > 0 ? netSys->TrafficReport() : Str();
}

Str FormatExitReport(const ExitReport& r)
{
    // A zero tick rate counts as 1000, which avoids dividing by zero: 5000 loop ticks make 5
    // seconds, and 300 frames then give 60.00 FPS.
    const double seconds = static_cast<double>(r.loopTicks) / (r.ticksPerSecond ? r.ticksPerSecond : 1000);
    const double fps = (r.frames > 0 && seconds > 0.0) ? r.frames / seconds : 0.0;
    Str text;
    text.printf("Game %s on %02d.%02d.%d %d:%02d:%02d...\nTotal frames rendered: %d\nMaximum frame time in "
                "ticks: %u\nMaximum collisions time in ticks: %u\nColliders: total, duplicated: %d, %d\n"
                "Colliders per sector: min, max, average: %d, %d, %.2f\nMaximum scripts time in ticks: %u\n"
                "Total running time in ticks: %u\nAverage FPS: %.2f\n",
                r.crashed ? "*crashes* :(" : "exits", r.day, r.month, r.year, r.hour, r.minute, r.second,
                r.frames, r.maxFrameTicks, r.maxCollisionTicks, r.collidersTotal, r.collidersDuplicated,
                r.collidersMin, r.collidersMax, static_cast<double>(r.collidersAverage), r.maxScriptTicks,
                r.totalTicks, fps);
    return text;
}

void FillExitReport(ExitReport& report, const Game& g)
{
    report.maxFrameTicks = g.maxFrameTicks;
    report.maxCollisionTicks = g.maxCollisionTicks;
    report.maxScriptTicks = g.maxScriptTicks;
    // Without a world the collider fields keep what the report already held.
    if (const World* w = g.world) {
        report.collidersTotal = w->collidersTotal;
        report.collidersDuplicated = w->collidersDuplicated;
        report.collidersMin = w->collidersMin;
        report.collidersMax = w->collidersMax;
        report.collidersAverage = w->collidersAverage;
    }
}
