#pragma once
#include "Game/GameApi.h"

// The brightness of a glow after one frame: it rises towards `target` by
// 15 per second while visible (full within about a fifteenth of a second)
// and falls by 4 per second while hidden (dark within a quarter of a
// second), staying within 0..1.
GAME_API float GlowStep(float intensity, bool visible, float seconds, float target = 1.0f);

#include <vector>

// The level of detail of an object sortDistance (squared) away, given its
// script's `lod` distances: the number of distances it is beyond, minus one
// (-1 is the full model), then limited by the finest (maxLOD) and coarsest
// (minLOD) levels allowed when those are set.
GAME_API int GameObjectLodLevel(float sortDistance, const std::vector<float>& distances,
                                int reducedTopologies, int maxLOD, int minLOD);
