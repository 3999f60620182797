#include <Input/InputSDL.h>

#include <Input/InputSystem.h>
#include <Utils/SDLWindowSystem.h>

#include <SDL.h>

#include <cstring>

namespace {

int MapSDLKey(SDL_Keycode sym)
{
    // Printable keys: SDL gives the unshifted character of the active layout.
    if (sym >= 32 && sym < 127)
        return (sym >= 'A' && sym <= 'Z') ? sym - 'A' + 'a' : sym;
    switch (sym) {
    case SDLK_BACKSPACE:
        return KEY_BACKSPACE;
    case SDLK_TAB:
        return KEY_TAB;
    case SDLK_RETURN:
        return KEY_ENTER;
    case SDLK_RETURN2:
        return KEY_ENTER;
    case SDLK_ESCAPE:
        return KEY_ESCAPE;
    case SDLK_DELETE:
        return KEY_DELETE;
    case SDLK_RCTRL:
        return KEY_RCTRL;
    case SDLK_RALT:
        return KEY_RALT;
    case SDLK_LCTRL:
        return KEY_LCTRL;
    case SDLK_LALT:
        return KEY_LALT;
    case SDLK_RSHIFT:
        return KEY_RSHIFT;
    case SDLK_LSHIFT:
        return KEY_LSHIFT;
    case SDLK_LGUI:
        return KEY_LGUI;
    case SDLK_RGUI:
        return KEY_RGUI;
    case SDLK_APPLICATION:
        return KEY_MENU;
    case SDLK_LEFT:
        return KEY_LEFT;
    case SDLK_RIGHT:
        return KEY_RIGHT;
    case SDLK_UP:
        return KEY_UP;
    case SDLK_DOWN:
        return KEY_DOWN;
    case SDLK_INSERT:
        return KEY_INSERT;
    case SDLK_HOME:
        return KEY_HOME;
    case SDLK_END:
        return KEY_END;
    case SDLK_PAGEUP:
        return KEY_PAGEUP;
    case SDLK_PAGEDOWN:
        return KEY_PAGEDOWN;
    case SDLK_PAUSE:
        return KEY_PAUSE;
    case SDLK_PRINTSCREEN:
        return KEY_PRINTSCREEN;
    case SDLK_SCROLLLOCK:
        return KEY_SCROLLLOCK;
    case SDLK_NUMLOCKCLEAR:
        return KEY_NUMLOCK;
    case SDLK_CAPSLOCK:
        return KEY_CAPSLOCK;
    case SDLK_KP_ENTER:
        return KEY_KP_ENTER;
    case SDLK_KP_0:
        return KEY_KP_0;
    case SDLK_KP_PLUS:
        return KEY_KP_PLUS;
    case SDLK_KP_MINUS:
        return KEY_KP_MINUS;
    case SDLK_KP_MULTIPLY:
        return KEY_KP_MULTIPLY;
    case SDLK_KP_DIVIDE:
        return KEY_KP_DIVIDE;
    case SDLK_KP_PERIOD:
        return KEY_KP_PERIOD;
    default:
        break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return KEY_F1 + (sym - SDLK_F1);
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return KEY_KP_0 + 1 + (sym - SDLK_KP_1);
    return -1;
}

int MapSDLButton(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return KEY_MOUSE_LEFT;
    case SDL_BUTTON_RIGHT:
        return KEY_MOUSE_RIGHT;
    case SDL_BUTTON_MIDDLE:
        return KEY_MOUSE_MIDDLE;
    case SDL_BUTTON_X1:
        return KEY_MOUSE_X1;
    case SDL_BUTTON_X2:
        return KEY_MOUSE_X2;
    default:
        return -1;
    }
}

void OnSDLEvent(const SDL_Event& event, void* user)
{
    HandleSDLInputEvent(*static_cast<InputSystem*>(user), event);
}

class SDLInputBackend final : public InputBackend {
public:
    void Attach(InputSystem& input) override { SDLWindowSystem::AddEventHook(&OnSDLEvent, &input); }
    void Detach(InputSystem& input) override { SDLWindowSystem::RemoveEventHook(&OnSDLEvent, &input); }
    void SetRelativeMouse(bool on) override
    {
        // Only meaningful once SDL's video part runs.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    }
};

} // namespace

void InstallSDLInput()
{
    // Never freed: input systems held in statics detach from it while the
    // process's statics are destroyed.
    static auto* backend = new SDLInputBackend;
    InputSystem::SetBackend(backend);
}

bool HandleSDLInputEvent(InputSystem& input, const SDL_Event& e)
{
    InputEvent event;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event.key = MapSDLKey(e.key.keysym.sym);
        if (event.key < 0)
            return true;
        if (e.type == SDL_KEYDOWN && e.key.repeat)
            event.type = InputEvent::KeyRepeat;
        else
            event.type = e.type == SDL_KEYDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
        break;
    case SDL_TEXTINPUT:
        event.type = InputEvent::Text;
        event.text.assign(e.text.text, strnlen(e.text.text, sizeof e.text.text));
        break;
    case SDL_MOUSEMOTION:
        event.type = InputEvent::MouseMove;
        event.dx = e.motion.xrel;
        event.dy = e.motion.yrel;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.key = MapSDLButton(e.button.button);
        if (event.key < 0)
            return true;
        event.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
        break;
    case SDL_MOUSEWHEEL: {
        int steps = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        if (steps == 0)
            return true;
        event.key = steps > 0 ? KEY_WHEEL_UP : KEY_WHEEL_DOWN;
        event.type = InputEvent::KeyDown;
        input.TakeDeviceEvent(event);
        event.type = InputEvent::KeyUp;
        break;
    }
    default:
        return false;
    }
    input.TakeDeviceEvent(event);
    return true;
}
