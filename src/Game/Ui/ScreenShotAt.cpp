/*
 * Counts finished frames and writes one requested frame to an image file, keeping the outcome in
 * result: 0 after a request, 1 when written, -1 when it failed.
 */
#include "Game/Ui/ScreenShotAt.h"
#include <Utils/Log.h>
#include <Vexo/RendSys.h>

void ScreenShotAt::Request(long frame, const std::string& file)
{
    wantedFrame = frame > 0 ? frame : 0;
    wantedFile = file;
    result = 0;
}

void ScreenShotAt::FrameDone(int width, int height)
{
    // The count runs on across requests, so a frame number already passed is not matched.
    ++framesDone;
    if (wantedFrame == 0 || framesDone != wantedFrame || wantedFile.empty())
        return;
    RenderSystem* rs = RenderSystem::instance;
    const bool written = rs && width > 0 && height > 0 && rs->ScreenShot(wantedFile.c_str(), width, height);
    result = written ? 1 : -1;
    if (written)
        LogPrint("Screenshot of frame %ld written to %s\n", framesDone, wantedFile.c_str());
    else
        LogPrint("Could not write the screenshot of frame %ld to %s\n", framesDone, wantedFile.c_str());
}
