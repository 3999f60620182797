/*
 * Draws the overlay of one frame and brings up to date the state it shows. RenderHUD first works
 * the message queue, the peak timings and externalView, which need no screen, and only then
 * returns if there is no camera or render system. The drawing happens while a Scope2D made from
 * the camera is alive: messages, then status, then the console, which therefore lands on top. Here
 * y grows upward.
 */
#include "Draw2D.h"
#include "Game/App/Game.h"
#include "Game/Console/GameConsole.h"
#include "Game/World/World.h"
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/RendSys.h>
#include <algorithm>

// The first HUD: the message line, the status line and the console. The
// full HUD (panel, radar, target, score table) draws here in their place.

void Game::PreRender() {}

namespace {

void DrawStatusLine(Game& g)
{
    if (!g.font || !g.camera)
        return;
    const CameraStats& stats = g.camera->GetStats();
    Str line;
    line.printf("%.1f fps  %d tris  %d objects  camera %.0f  time %u", static_cast<double>(stats.fps), stats.tris,
                g.world ? g.world->NumObjs() : 0, static_cast<double>(g.camera->GetDist()), g.gameTime);
    RenderSystem::instance->Color(AColorVexo(1.0f, 1.0f, 0.6f, 1.0f));
    g.font->DrawString(line, 4.0f, static_cast<float>(g.camera->GetViewportHeight() - 16 * 7 - 16));
}

void DrawMessageLines(Game& g)
{
    if (!g.font || !g.camera)
        return;
    RenderSystem::instance->Color(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    const int height = g.camera->GetViewportHeight();
    for (int i = 0; i < g.messageLineCount; ++i)
        g.font->DrawString(g.messageLines[i], 0.0f, static_cast<float>(height - 16 * (i + 1)));
}

} // namespace

void Game::RenderHUD()
{
    // Runs even when nothing is drawn, so pending messages are still emptied into the console or
    // log.
    UpdateMessageLine();
    if (camera)
        maxFrameTicks = std::max(maxFrameTicks, camera->GetStats().frameTime);
    if (world) {
        maxCollisionTicks = std::max(maxCollisionTicks, world->collisionTicks);
        maxScriptTicks = std::max(maxScriptTicks, world->scriptTicks);
    }
    externalView = camera && camera->GetDist() != 0.0f;
    if (!camera || !RenderSystem::instance)
        return;
    Scope2D screen(camera);
    if (drawHUD)
        DrawMessageLines(*this);
    if (showStatus)
        DrawStatusLine(*this);
    if (consoleVisible && console) {
        DrawRect2D(static_cast<float>(console->GetX() - 4), static_cast<float>(console->GetY() - 4),
                   static_cast<float>(console->GetXSize() + 8), static_cast<float>(console->GetYSize() + 8),
                   AColorVexo(0.0f, 0.0f, 0.1f, 0.6f));
        RenderSystem::instance->Color(AColorVexo(0.8f, 1.0f, 0.8f, 1.0f));
        console->Draw();
    }
}
