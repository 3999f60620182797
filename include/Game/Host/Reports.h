#pragma once
#include "Game/GameApi.h"
#include <Utils/Str.h>
#include <cstdint>

class Game;

// Statistics of a run as the exit report shows them.
struct GAME_API ExitReport {
    bool crashed = false;
    unsigned day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    int frames = 0;
    uint32_t maxFrameTicks = 0;
    uint32_t maxCollisionTicks = 0;
    int collidersTotal = 0;
    int collidersDuplicated = 0;
    int collidersMin = 0;
    int collidersMax = 0;
    float collidersAverage = 0.0f;
    uint32_t maxScriptTicks = 0;
    uint32_t totalTicks = 0; // since the start of EntryPoint
    uint32_t loopTicks = 0;  // since start-up was complete
    uint32_t ticksPerSecond = 1000;
};
// The report text; an Average FPS of a run without frames (or without
// measured time) is 0.
GAME_API Str FormatExitReport(const ExitReport& report);
// Takes the game's maxima and its world's collider statistics into the report.
GAME_API void FillExitReport(ExitReport& report, const Game& game);
// One line per network message type for the report, and the dropped
// messages; "" without netSys or when no message went either way.
GAME_API Str FormatTrafficReport();
