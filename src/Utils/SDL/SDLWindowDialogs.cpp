#include <Utils/SDLWindowSystem.h>

#include <SDL.h>

#include <algorithm>

void CenterWindow(WindowHandle wnd, WindowHandle parent)
{
    if (!wnd)
        return;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(wnd));
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(display, &screen) != 0)
        return;
    SDL_Rect over = screen;
    if (parent) {
        SDL_GetWindowPosition(parent, &over.x, &over.y);
        SDL_GetWindowSize(parent, &over.w, &over.h);
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(wnd, &w, &h);
    int x = over.x + (over.w - w) / 2;
    int y = over.y + (over.h - h) / 2;
    // Right and bottom edges first, so a window larger than the screen keeps
    // its top-left corner visible.
    x = std::max(screen.x, std::min(x, screen.x + screen.w - w));
    y = std::max(screen.y, std::min(y, screen.y + screen.h - h));
    SDL_SetWindowPosition(wnd, x, y);
    // SDL reports no move it was asked for itself; our window's procedure
    // still hears of it, as after any other move.
    if (Window* window = SDLWindow::FromHandle(wnd)) {
        if (WindowProc proc = window->GetWindowFunc()) {
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_MOVED;
            event.window.windowID = SDL_GetWindowID(wnd);
            SDL_GetWindowPosition(wnd, &event.window.data1, &event.window.data2);
            proc(window, event);
        }
    }
}
