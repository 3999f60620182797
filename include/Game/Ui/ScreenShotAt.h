#pragma once
#include "Game/GameApi.h"
#include <string>

// A picture of one chosen frame of the program, menu or game: the frames
// the menu and the HUD finish are counted from 1, and when the count
// reaches the chosen frame the frame buffer is written as a BMP file, after
// everything of that frame is drawn and before it is shown.

// Asks for frame `frame` (1 or more) to be written to `file`; replaces an
// earlier request. A frame below 1 cancels.
GAME_API void ScreenShotAtFrame(long frame, const std::string& file);
// Called once by every frame the menu or the HUD finishes, while its
// picture is still in the back buffer.
GAME_API void ScreenShotFrameDone(int width, int height);
// Frames finished so far.
GAME_API long ScreenShotFramesDone();
// 1 the picture was written, -1 writing it failed, 0 not yet.
GAME_API int ScreenShotResult();
