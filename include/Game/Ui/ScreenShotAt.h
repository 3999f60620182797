#pragma once
#include "Game/GameApi.h"
#include <string>

// A picture of one chosen frame of a view, menu or game: the frames the
// menu and the HUD finish are counted from 1, and when the count reaches
// the chosen frame the frame buffer is written as a BMP file, after
// everything of that frame is drawn and before it is shown.
class GAME_API ScreenShotAt {
public:
    // Asks for frame `frame` (1 or more) to be written to `file`; replaces
    // an earlier request. A frame below 1 cancels.
    void Request(long frame, const std::string& file);
    // Called once by every frame the menu or the HUD finishes, while its
    // picture is still in the back buffer.
    void FrameDone(int width, int height);
    // Frames finished so far.
    long FramesDone() const { return framesDone; }
    // 1 the picture was written, -1 writing it failed, 0 not yet.
    int Result() const { return result; }

private:
    long wantedFrame = 0;
    std::string wantedFile;
    long framesDone = 0;
    int result = 0;
};
