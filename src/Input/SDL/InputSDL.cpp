/*
 * Turns SDL2 events into InputEvents and passes them to an InputSystem. InstallSDLInput sets the
 * backend; its Attach hooks OnSDLEvent into the window system, and from there HandleSDLInputEvent
 * deals with keyboard, text and mouse and hands the rest to HandlePadEvent. Both return true for
 * an event that belongs to input, even when it is dropped because no key code fits. The open pads
 * and joysticks live in one process-wide record, filled and emptied by SDL's added and removed
 * events.
 */
#include <Input/InputSDL.h>

#include <Input/InputSystem.h>
#include <Utils/Log.h>
#include <Utils/SDLWindowSystem.h>

#include <SDL.h>

#include <cstring>
#include <map>

namespace {

// Gives -1 for a key without a code, which the caller drops. Characters beyond ASCII, such as an
// accented letter on its own key, end there too; their text still arrives through SDL_TEXTINPUT.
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
    // SDL numbers F1 to F12 in one run, as the key codes do: F5 gives KEY_F1 + 4.
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return KEY_F1 + (sym - SDLK_F1);
    // SDL places keypad 0 after keypad 9, so 0 has its own case above and only 1 to 9 are a run
    // here. Keypad 3 gives KEY_KP_0 + 1 + 2.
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

// The pads and joysticks open now, by SDL instance id. A device SDL knows as
// a game controller is read through the controller interface (its buttons
// and axes by their place on a standard pad); any other joystick through the
// joystick interface (its first six axes in the pad's axis places, its
// buttons as joy1 ... joy16, its first hat as the pad's arrows).
struct OpenPads {
    std::map<SDL_JoystickID, SDL_GameController*> controllers;
    std::map<SDL_JoystickID, SDL_Joystick*> joysticks;
};

OpenPads& Pads()
{
    // Never freed: the devices close with SDL's joystick subsystem.
    static auto* pads = new OpenPads;
    return *pads;
}

// SDL also sends joystick events for a device opened as a game controller. The joystick cases ask
// this first, or each press on such a pad would count twice.
bool IsPlainJoystick(SDL_JoystickID id)
{
    return Pads().joysticks.count(id) != 0;
}

// Takes a device index, which SDL uses only in its added events; everything later goes by instance
// id. A device that can't be opened is left out without a message.
void OpenDevice(int deviceIndex, bool asController)
{
    OpenPads& pads = Pads();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative id means the index no longer names a device. One that is open already must not be
    // opened again, as SDL counts the opens and CloseDevice closes once.
    if (id < 0 || pads.controllers.count(id) || pads.joysticks.count(id))
        return;
    if (asController) {
        if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) {
            pads.controllers[id] = pad;
            // SDL may have no name for the device, and a null must not reach %s.
            const char* name = SDL_GameControllerName(pad);
            LogPrint("Input: game controller '%s' connected\n", name ? name : "?");
        }
    } else if (!SDL_IsGameController(deviceIndex)) {
        if (SDL_Joystick* stick = SDL_JoystickOpen(deviceIndex)) {
            pads.joysticks[id] = stick;
            const char* name = SDL_JoystickName(stick);
            LogPrint("Input: joystick '%s' connected (%d axes, %d buttons)\n", name ? name : "?",
                     SDL_JoystickNumAxes(stick), SDL_JoystickNumButtons(stick));
        }
    }
}

// A device that goes lets go of every pad button and centres every axis,
// so that nothing stays held.
void CloseDevice(InputSystem& input, SDL_JoystickID id)
{
    OpenPads& pads = Pads();
    // The handle is closed before its entry goes, since the iterator is not valid after erase.
    if (auto it = pads.controllers.find(id); it != pads.controllers.end()) {
        SDL_GameControllerClose(it->second);
        pads.controllers.erase(it);
    } else if (auto stick = pads.joysticks.find(id); stick != pads.joysticks.end()) {
        SDL_JoystickClose(stick->second);
        pads.joysticks.erase(stick);
    } else {
        // A controller that goes sends both a joystick and a controller removed event. Whichever
        // comes second finds nothing and stops here, so the releases below are sent once.
        return;
    }
    LogPrint("Input: pad or joystick disconnected\n");
    InputEvent event;
    event.type = InputEvent::KeyUp;
    // Sends KeyUp for every code in the range, held or not. One event object serves the whole
    // loop, with only its key changing.
    for (int key = KEY_PAD_A; key <= KEY_JOY_16; ++key) {
        event.key = key;
        input.TakeDeviceEvent(event);
    }
    event.type = InputEvent::PadAxis;
    for (int axis = 0; axis < PAD_AXIS_COUNT; ++axis) {
        event.key = axis;
        input.TakeDeviceEvent(event);
    }
}

// The hat value is a set of bits, so a diagonal presses two arrows: right and up together give
// KEY_PAD_DPAD_UP and KEY_PAD_DPAD_RIGHT. Moving from up to right releases the first and presses
// the other.
void HatToArrows(InputSystem& input, uint8_t hat)
{
    const struct {
        uint8_t bit;
        int key;
    } arrows[] = {{SDL_HAT_UP, KEY_PAD_DPAD_UP},
                  {SDL_HAT_DOWN, KEY_PAD_DPAD_DOWN},
                  {SDL_HAT_LEFT, KEY_PAD_DPAD_LEFT},
                  {SDL_HAT_RIGHT, KEY_PAD_DPAD_RIGHT}};
    for (const auto& arrow : arrows) {
        InputEvent event;
        event.type = (hat & arrow.bit) ? InputEvent::KeyDown : InputEvent::KeyUp;
        event.key = arrow.key;
        // A KeyUp goes out only for an arrow that is down now; otherwise each hat move would
        // release arrows that were never pressed.
        if (event.type == InputEvent::KeyDown || input.KeyDown(arrow.key))
            input.TakeDeviceEvent(event);
    }
}

// Pad and joystick events; false for other events.
bool HandlePadEvent(InputSystem& input, const SDL_Event& e)
{
    InputEvent event;
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        OpenDevice(e.cdevice.which, true);
        return true;
    case SDL_JOYDEVICEADDED:
        OpenDevice(e.jdevice.which, false);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        // In removed events SDL's which is an instance id, not the device index of the added ones,
        // so it can be looked up in the maps directly.
        CloseDevice(input, e.type == SDL_JOYDEVICEREMOVED ? e.jdevice.which : e.cdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        // The axis number is passed on unchanged as the key, so PAD_AXIS_COUNT is the limit. The
        // value keeps SDL's signed 16-bit range.
        if (e.caxis.axis >= PAD_AXIS_COUNT)
            return true;
        event.type = InputEvent::PadAxis;
        event.key = e.caxis.axis;
        event.value = e.caxis.value;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // SDL's buttons from A to the right arrow lie in the same order as the pad codes, so
        // adding KEY_PAD_A is enough. Higher buttons, such as paddles, would run into the codes
        // after the arrows and are dropped.
        if (e.cbutton.button > KEY_PAD_DPAD_RIGHT - KEY_PAD_A)
            return true;
        event.type = e.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
        event.key = KEY_PAD_A + e.cbutton.button;
        break;
    case SDL_JOYAXISMOTION:
        if (!IsPlainJoystick(e.jaxis.which) || e.jaxis.axis >= PAD_AXIS_COUNT)
            return true;
        event.type = InputEvent::PadAxis;
        event.key = e.jaxis.axis;
        event.value = e.jaxis.value;
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        // Buttons count from 0, so button 0 is joy1 and button 15 is joy16; further ones have no
        // code.
        if (!IsPlainJoystick(e.jbutton.which) || e.jbutton.button > KEY_JOY_16 - KEY_JOY_1)
            return true;
        event.type = e.type == SDL_JOYBUTTONDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
        event.key = KEY_JOY_1 + e.jbutton.button;
        break;
    case SDL_JOYHATMOTION:
        if (IsPlainJoystick(e.jhat.which) && e.jhat.hat == 0)
            HatToArrows(input, e.jhat.value);
        return true;
    // Nothing here uses these, but they are pad events all the same, so the caller is told they
    // are dealt with.
    case SDL_JOYBALLMOTION:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE:
        return true;
    default:
        return false;
    }
    input.TakeDeviceEvent(event);
    return true;
}

// The user pointer is the InputSystem given to AddEventHook in Attach. It must stay alive until
// Detach takes the hook away.
void OnSDLEvent(const SDL_Event& event, void* user)
{
    HandleSDLInputEvent(*static_cast<InputSystem*>(user), event);
}

class SDLInputBackend final : public InputBackend {
public:
    void Attach(InputSystem& input) override
    {
        // The controller subsystem (with the joystick one) reports the
        // devices present now as added, and later ones as they come.
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            LogPrint("Input: no pads or joysticks: %s\n", SDL_GetError());
        SDLWindowSystem::AddEventHook(&OnSDLEvent, &input);
    }
    // Needs the same function and pointer as Attach to find the hook. The controller subsystem and
    // the open devices stay as they are.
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
        // SDL marks the KEYDOWNs it makes while a key is held, and they become KeyRepeat so that
        // holding a key is not taken for new presses.
        if (e.type == SDL_KEYDOWN && e.key.repeat)
            event.type = InputEvent::KeyRepeat;
        else
            event.type = e.type == SDL_KEYDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
        break;
    case SDL_TEXTINPUT:
        event.type = InputEvent::Text;
        // SDL's text is a fixed array, so the length is bounded by its size. The bytes are UTF-8,
        // and one event can hold several characters.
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
        // With flipped scrolling SDL reports the opposite sign; turning it back makes y = -1 count
        // as a step up again.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        // A purely sideways scroll has no vertical steps and presses nothing.
        if (steps == 0)
            return true;
        event.key = steps > 0 ? KEY_WHEEL_UP : KEY_WHEEL_DOWN;
        // A wheel has no release of its own, so the press is sent here and the release by the
        // common call below. One event makes one such pair, however many steps it reports.
        event.type = InputEvent::KeyDown;
        input.TakeDeviceEvent(event);
        event.type = InputEvent::KeyUp;
        break;
    }
    default:
        return HandlePadEvent(input, e);
    }
    input.TakeDeviceEvent(event);
    return true;
}
