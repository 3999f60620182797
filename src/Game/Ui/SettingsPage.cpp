/*
 * Runs the settings page, from reading keys to saving the result. Opening loads the model from the
 * config; then each frame turns input into one model step, which writes new values to the config
 * and returns bits for the groups that changed. Those bits decide what is passed on to the window
 * and the sound, which take their values from the config and not the model, so the step must come
 * first. Key rows work on player1KeyDescs and cfg.keys instead of the model's own values. Leaving
 * the page saves through a Lua function.
 */
#include "Game/Ui/SettingsPage.h"
#include "Game/Core/Config.h"
#include "Game/Core/KeyTables.h"
#include "Game/Ui/GameView.h"
#include "Game/Ui/MainMenuModel.h"
#include "Ui/UiDraw.h"
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Sound/SoundSystem.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/RendSys.h>
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Kept in rising order, since left and right move one index at a time; the model stores the index,
// not the factor.
constexpr float kSensitivities[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f};
constexpr int kSensitivityCount = static_cast<int>(std::size(kSensitivities));
// Index of 1.0 in the table above; putting another factor in front of it means changing this too.
constexpr int kDefaultSensitivity = 3;
constexpr float kDeadZoneStep = 0.05f;
constexpr int kDeadZoneSteps = 10; // 0 to 0.5
const char* const kDifficulties[] = {"Easy", "Normal", "Hard"};
// RowLabel indexes this by row number, so the order must follow the ROW_ constants.
const char* const kLabels[SettingsModel::ROW_FIRST_KEY] = {"Resolution",    "Full screen", "Music volume",
                                                           "Sound volume",  "Mouse speed", "Invert mouse",
                                                           "Pad dead zone", "Difficulty"};

const AColorVexo kRowText(0.75f, 0.8f, 0.95f, 1.0f);
const AColorVexo kCurrentText(1.0f, 1.0f, 0.7f, 1.0f);
const AColorVexo kValueText(0.55f, 0.85f, 1.0f, 1.0f);
const AColorVexo kConflictText(1.0f, 0.45f, 0.35f, 1.0f);

// The second modulo handles negative values, as % keeps the sign in C++: with count 8, -1 becomes
// 7, and 8 becomes 0. A count of 0 or less gives 0 instead of a division by zero.
int Wrap(int value, int count)
{
    return count > 0 ? ((value % count) + count) % count : 0;
}

Str OnOff(bool on)
{
    return Str(on ? "On" : "Off");
}

// The keys of a ship action's row, as the controls page names them.
std::vector<int> RowKeys(const ActionDesc& d)
{
    std::vector<int> keys;
    // The order here is the order shown in the row. A code of 0 means no key and is skipped, which
    // also keeps two actions that both lack a key from counting as a conflict.
    for (int code : {d.key, d.key2, d.mouse, d.pad})
        if (code > 0)
            keys.push_back(code);
    return keys;
}

bool SharesAKey(const ActionDesc& a, const ActionDesc& b)
{
    for (int code : RowKeys(a))
        for (int other : RowKeys(b))
            if (code == other)
                return true;
    return false;
}

// cfg.keys[action] = names, making cfg.keys when it is not a table.
void SetBinding(const char* action, const std::vector<int>& keys)
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    CfgPushValue(L, "keys");
    // Either way one table is left on top of the stack for the code below. A new one is stored
    // through a second reference, because lua_setfield pops the value it stores.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_getglobal(L, "cfg");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, -2);
            lua_setfield(L, -2, "keys");
        }
        // Drops cfg, or whatever stood in its place, so that the keys table is on top again.
        lua_pop(L, 1);
    }
    lua_newtable(L);
    // Lua lists start at 1, hence i + 1. An empty key list still stores an empty table, which
    // replaces the action's former list.
    for (size_t i = 0; i < keys.size(); ++i) {
        lua_pushstring(L, KeyName(keys[i]));
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setfield(L, -2, action);
}

} // namespace

const std::vector<std::pair<int, int>>& SettingsModel::Resolutions()
{
    static const std::vector<std::pair<int, int>> sizes = {{640, 480},  {800, 600},   {1024, 768},
                                                           {1280, 720}, {1280, 1024}, {1366, 768},
                                                           {1600, 900}, {1920, 1080}};
    return sizes;
}

void SettingsModel::Open()
{
    row = 0;
    waitingForKey = false;
    message = Str();
    width = CfgWindowWidth();
    height = CfgWindowHeight();
    const auto& sizes = Resolutions();
    // -1 marks a size that is not in the list. Width and height still hold it, so it is shown and
    // written back until the row is changed.
    resolution = -1;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] == std::pair{width, height})
            resolution = static_cast<int>(i);
    fullscreen = CfgGetInt("window_fullscreen", 0) != 0;
    // Music switched off in the config appears as volume 0, which RowValue shows as Off and
    // WriteValues turns back into the flag.
    musicVolume = CfgGetInt("music", 0) != 0 ? std::clamp(CfgGetInt("music_volume", 10), 0, 10) : 0;
    soundVolume = std::clamp(CfgGetInt("sound_volume", 10), 0, 10);
    const float factor = CfgGetFloat("input_mouse_sensitivity", 1.0f);
    sensitivity = kDefaultSensitivity;
    // Takes the factor nearest to the stored one: 1.7 is 0.2 from 1.5 and 0.3 from 2.0, so it
    // gives index 5. On a tie the index found earlier stays, because the comparison is strict.
    for (int i = 0; i < kSensitivityCount; ++i)
        if (std::fabs(kSensitivities[i] - factor) < std::fabs(kSensitivities[sensitivity] - factor))
            sensitivity = i;
    invert = CfgGetInt("input_mouse_invert", 0) != 0;
    // Rounding to the nearest step absorbs float error in the division: 0.15 gives 3, and 0.37,
    // which is 7.4 steps, gives 7. Values past 0.5 end at step 10.
    deadZone =
        std::clamp(static_cast<int>(std::lround(CfgGetFloat("input_pad_deadzone", 0.15f) / kDeadZoneStep)), 0,
                   kDeadZoneSteps);
    difficulty = std::clamp(CfgGetInt("game_difficulty", 2), 1, 3);
}

// The extra row is Done, which closes the page. It must stay last, as Step and RowLabel find it at
// RowCount() - 1.
int SettingsModel::RowCount() const
{
    return static_cast<int>(ROW_FIRST_KEY) + static_cast<int>(P1KEY_COUNT) + 1;
}

// Turns a row into an index of player1KeyDescs, with -1 for setting rows, Done and rows out of
// range. Callers use the sign to tell key rows from the rest.
int SettingsModel::KeyRowAction(int r) const
{
    const int first = ROW_FIRST_KEY;
    return r >= first && r < first + static_cast<int>(P1KEY_COUNT) ? r - first : -1;
}

Str SettingsModel::RowLabel(int r) const
{
    if (r >= 0 && r < ROW_FIRST_KEY)
        return Str(kLabels[r]);
    if (const int action = KeyRowAction(r); action >= 0)
        return Str(player1KeyDescs[action].label);
    return r == RowCount() - 1 ? Str("Done") : Str();
}

Str SettingsModel::RowValue(int r) const
{
    Str value;
    switch (r) {
    case ROW_RESOLUTION:
        value.printf("%d x %d", width, height);
        return value;
    case ROW_FULLSCREEN:
        return OnOff(fullscreen);
    case ROW_MUSIC_VOLUME:
        if (musicVolume == 0)
            return Str("Off");
        value.printf("%d", musicVolume);
        return value;
    case ROW_SOUND_VOLUME:
        value.printf("%d", soundVolume);
        return value;
    case ROW_MOUSE_SENSITIVITY:
        value.printf("%.2f", static_cast<double>(kSensitivities[sensitivity]));
        return value;
    case ROW_MOUSE_INVERT:
        return OnOff(invert);
    case ROW_PAD_DEADZONE:
        value.printf("%.2f", static_cast<double>(deadZone * kDeadZoneStep));
        return value;
    case ROW_DIFFICULTY:
        // Difficulty runs from 1 to 3, the name table from 0.
        return Str(kDifficulties[difficulty - 1]);
    default:
        break;
    }
    const int action = KeyRowAction(r);
    if (action < 0)
        return Str();
    // Only the current row can be waiting, since Step does not move the row until the wait ends.
    if (waitingForKey && r == row)
        return Str("press a key ...");
    std::string names;
    for (int code : RowKeys(player1KeyDescs[action])) {
        if (!names.empty())
            names += " / ";
        names += KeyName(code);
    }
    return Str(names.c_str());
}

// Compares the row's action with every other one, so both sides of a shared key are marked.
// Sharing is allowed: BindKey reports it but leaves the other action's binding alone.
bool SettingsModel::RowConflicts(int r) const
{
    const int action = KeyRowAction(r);
    if (action < 0)
        return false;
    for (int other = 0; other < P1KEY_COUNT; ++other)
        if (other != action && SharesAKey(player1KeyDescs[action], player1KeyDescs[other]))
            return true;
    return false;
}

void SettingsModel::Change(int delta, unsigned& changed)
{
    switch (row) {
    case ROW_RESOLUTION: {
        const auto& sizes = Resolutions();
        const int count = static_cast<int>(sizes.size());
        // From an unlisted size (-1) the first step goes to either end of the list. Plain wrapping
        // would turn a step left into Wrap(-2, 8) = 6 and pass over the last size.
        resolution = resolution < 0 ? (delta > 0 ? 0 : count - 1) : Wrap(resolution + delta, count);
        width = sizes[static_cast<size_t>(resolution)].first;
        height = sizes[static_cast<size_t>(resolution)].second;
        changed |= CHANGED_WINDOW;
        break;
    }
    case ROW_FULLSCREEN:
        fullscreen = !fullscreen;
        changed |= CHANGED_WINDOW;
        break;
    case ROW_MUSIC_VOLUME:
        musicVolume = std::clamp(musicVolume + delta, 0, 10);
        changed |= CHANGED_SOUND;
        break;
    case ROW_SOUND_VOLUME:
        soundVolume = std::clamp(soundVolume + delta, 0, 10);
        changed |= CHANGED_SOUND;
        break;
    case ROW_MOUSE_SENSITIVITY:
        sensitivity = std::clamp(sensitivity + delta, 0, kSensitivityCount - 1);
        changed |= CHANGED_CONTROLS;
        break;
    case ROW_MOUSE_INVERT:
        invert = !invert;
        changed |= CHANGED_CONTROLS;
        break;
    case ROW_PAD_DEADZONE:
        deadZone = std::clamp(deadZone + delta, 0, kDeadZoneSteps);
        changed |= CHANGED_CONTROLS;
        break;
    case ROW_DIFFICULTY:
        // Shifted to 0..2 for the wrap and back again: from 3 a step right gives Wrap(3, 3) + 1 =
        // 1, from 1 a step left gives 3.
        difficulty = Wrap(difficulty - 1 + delta, 3) + 1;
        changed |= CHANGED_OTHER;
        break;
    // Key rows and Done have nothing to step, so left and right leave the config and the change
    // bits alone there.
    default:
        return;
    }
    WriteValues();
}

void SettingsModel::WriteValues() const
{
    CfgSetInt("window_width", width);
    CfgSetInt("window_height", height);
    CfgSetInt("window_fullscreen", fullscreen ? 1 : 0);
    CfgSetInt("music", musicVolume > 0 ? 1 : 0);
    // At volume 0 only the music flag is cleared; music_volume keeps the level stored before.
    if (musicVolume > 0)
        CfgSetInt("music_volume", musicVolume);
    CfgSetInt("sound_volume", soundVolume);
    Str number;
    // %g gives at most six significant digits, so a dead zone of 3 steps is written as 0.15
    // without the float's trailing noise.
    number.printf("%g", static_cast<double>(kSensitivities[sensitivity]));
    CfgSetFromText("input_mouse_sensitivity", number.data());
    CfgSetInt("input_mouse_invert", invert ? 1 : 0);
    number.printf("%g", static_cast<double>(deadZone * kDeadZoneStep));
    CfgSetFromText("input_pad_deadzone", number.data());
    CfgSetInt("game_difficulty", difficulty);
}

// The pressed key replaces the action's key of its kind: a keyboard key
// its keys (the mouse control and the pad stay), a mouse button its mouse
// control, a pad or joystick button its pad control.
void SettingsModel::BindKey(int action, int key)
{
    const ActionDesc& d = player1KeyDescs[action];
    std::vector<int> keys;
    if (IsPadKey(key)) {
        keys = {d.key, d.key2, d.mouse, key};
    } else if (key >= KEY_MOUSE_LEFT && key <= KEY_WHEEL_DOWN) {
        keys = {d.key, d.key2, key};
    } else {
        keys = {key, d.mouse};
    }
    // Empty slots are 0 and must go, or SetBinding would store a name for each of them.
    keys.erase(std::remove(keys.begin(), keys.end(), 0), keys.end());
    SetBinding(d.name, keys);
    // Must come before the search for shared keys, which reads player1KeyDescs and not the list
    // just stored.
    ApplyKeyBindings();
    std::string others;
    // Two actions may also share a key bound earlier, so the inner test names only those that hold
    // the new key.
    for (int other = 0; other < P1KEY_COUNT; ++other)
        if (other != action && SharesAKey(player1KeyDescs[action], player1KeyDescs[other]))
            for (int code : RowKeys(player1KeyDescs[other]))
                if (code == key) {
                    others += others.empty() ? "" : ", ";
                    others += player1KeyDescs[other].label;
                }
    if (others.empty())
        message.printf("%s: %s", d.label, KeyName(key));
    else
        message.printf("%s is also bound to %s", KeyName(key), others.c_str());
    LogPrint("Settings: %s bound to %s%s%s\n", d.label, KeyName(key), others.empty() ? "" : "; also on ",
             others.c_str());
}

// Handles one frame of input and returns the change bits, with CLOSED when the page is left. While
// a key is awaited only Escape or a new key has an effect, so row still points at the key row
// where the wait began and KeyRowAction cannot give -1 there.
unsigned SettingsModel::Step(const SettingsInput& in)
{
    unsigned changed = CHANGED_NOTHING;
    if (waitingForKey) {
        if (in.escape) {
            waitingForKey = false;
            message = Str();
        } else if (in.pressedKey > 0) {
            waitingForKey = false;
            BindKey(KeyRowAction(row), in.pressedKey);
            changed |= CHANGED_CONTROLS;
        }
        return changed;
    }
    // Leaving writes every value even if none was changed, so a stored sensitivity of 1.7 becomes
    // 1.5 here.
    if (in.escape || (in.enter && row == RowCount() - 1)) {
        WriteValues();
        return changed | CLOSED;
    }
    // Moves come before changes, so down and right pressed in one frame alter the new row.
    if (in.up)
        row = Wrap(row - 1, RowCount());
    if (in.down)
        row = Wrap(row + 1, RowCount());
    if (in.left)
        Change(-1, changed);
    if (in.right)
        Change(1, changed);
    // Enter on Done has already returned above. Here it starts a wait on a key row, or steps a
    // setting forward as the right arrow does.
    if (in.enter) {
        if (KeyRowAction(row) >= 0) {
            waitingForKey = true;
            message.printf("Press the new key for %s (Escape keeps the old one)", RowLabel(row).data());
        } else {
            Change(1, changed);
        }
    }
    return changed;
}

// Hands the file name to the Lua global SaveConfig, which does the writing. The result is false
// without a Lua state, without that function, or when it raises an error.
bool SaveSettingsFile()
{
    lua_State* L = GetLuaState();
    if (!L)
        return false;
    LuaStackBlock block(L);
    lua_getglobal(L, "SaveConfig");
    if (!lua_isfunction(L, -1)) {
        LogPrint("Settings: SaveConfig is not defined; the settings file was not written\n");
        return false;
    }
    const Str file = configFile.IsEmpty() ? Str("Config.lua") : configFile;
    lua_pushstring(L, file.data());
    // lua_pcall removes the function and its argument; on an error it leaves the error value on
    // top, where the log reads it.
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        LogPrint("Settings: could not write %s: %s\n", file.data(), lua_tostring(L, -1));
        return false;
    }
    LogPrint("Settings: written to %s\n", file.data());
    return true;
}

void SettingsPage::Open()
{
    model.Open();
    open = true;
}

SettingsInput SettingsPage::ReadInput() const
{
    SettingsInput in;
    const InputSystem* input = InputSystem::instance.get();
    if (!input)
        return in;
    in.up = input->KeyPressed(KEY_UP, KEYPRESS_REPEAT);
    in.down = input->KeyPressed(KEY_DOWN, KEYPRESS_REPEAT);
    in.left = input->KeyPressed(KEY_LEFT, KEYPRESS_REPEAT);
    in.right = input->KeyPressed(KEY_RIGHT, KEYPRESS_REPEAT);
    in.enter = input->KeyPressed(KEY_ENTER, 0) || input->KeyPressed(KEY_KP_ENTER, 0);
    in.escape = input->KeyPressed(KEY_ESCAPE, 0);
    // Code 0 means no key, so the scan starts at 1 and stops at the lowest code pressed. Escape,
    // both Enter keys and axes are left out and so cannot be bound here.
    for (int key = 1; key < KEY_COUNT && in.pressedKey == 0; ++key)
        if (key != KEY_ESCAPE && key != KEY_ENTER && key != KEY_KP_ENTER && !IsAxisCode(key) &&
            input->KeyPressed(key, 0))
            in.pressedKey = key;
    // The pad steers the page as the arrows and Enter do.
    if (!model.WaitingForKey()) {
        // While a key is awaited these are not read, so pad B can be bound instead of ending the
        // wait.
        in.up = in.up || input->KeyPressed(KEY_PAD_DPAD_UP, KEYPRESS_REPEAT);
        in.down = in.down || input->KeyPressed(KEY_PAD_DPAD_DOWN, KEYPRESS_REPEAT);
        in.left = in.left || input->KeyPressed(KEY_PAD_DPAD_LEFT, KEYPRESS_REPEAT);
        in.right = in.right || input->KeyPressed(KEY_PAD_DPAD_RIGHT, KEYPRESS_REPEAT);
        in.enter = in.enter || input->KeyPressed(KEY_PAD_A, 0);
        in.escape = in.escape || input->KeyPressed(KEY_PAD_B, 0);
    }
    return in;
}

// What can change while the game runs changes now: the window (SDL resizes
// it or takes it to full screen and back), the sound volume, the bindings
// and the pad's response. The mouse's sensitivity counts from the next game.
void SettingsPage::Apply(GameView& view, unsigned changed)
{
    if ((changed & SettingsModel::CHANGED_WINDOW) && view.window && view.window->GetWinID()) {
        SDL_Window* handle = view.window->GetWinID();
        const bool full = CfgGetInt("window_fullscreen", 0) != 0;
        // SDL_WINDOW_FULLSCREEN_DESKTOP takes the desktop's size, so the chosen resolution counts
        // only for a normal window and is set after full screen has been left.
        if (SDL_SetWindowFullscreen(handle, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            LogPrint("Settings: full screen could not change: %s\n", SDL_GetError());
        if (!full)
            SDL_SetWindowSize(handle, CfgWindowWidth(), CfgWindowHeight());
    }
    // Runs on every frame of the page, not only after a change, because the window's size may
    // change later than the request.
    FollowWindowSize(view);
    // Steps 0 to 10 become 0.0 to 1.0, so 7 gives 0.7.
    if ((changed & SettingsModel::CHANGED_SOUND) && SoundSystem::instance)
        SoundSystem::instance->SetVolume(static_cast<float>(CfgGetInt("sound_volume", 10)) / 10.0f);
    if (changed & SettingsModel::CHANGED_CONTROLS)
        ApplyKeyBindings();
}

// The window takes the size SDL gave it. Without a window manager (or
// before it answers) no size event may come after a change of full screen.
void SettingsPage::FollowWindowSize(GameView& view)
{
    if (!view.window || !view.window->GetWinID())
        return;
    int width = 0, height = 0;
    SDL_GetWindowSize(view.window->GetWinID(), &width, &height);
    if (width <= 0 || height <= 0 || (width == view.window->GetWidth() && height == view.window->GetHeight()))
        return;
    view.window->SetWidth(width);
    view.window->SetHeight(height);
    // The camera gets its own window again only after that window holds the new size; Draw takes
    // the page's size from the camera's viewport.
    if (view.menuCamera)
        view.menuCamera->SetViewport(view.menuCamera->GetWindow());
}

void SettingsPage::Draw(GameView& view) const
{
    CameraVexo* camera = view.menuCamera;
    RenderSystem* rs = RenderSystem::instance;
    if (!camera || !rs)
        return;
    const int width = std::max(1, camera->GetViewportWidth());
    const int height = std::max(1, camera->GetViewportHeight());
    const MenuLayout l = ComputeMenuLayout(width, height, model.RowCount(), model.CurrentRow());
    rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0.02f, 0.03f, 0.08f, 1.0f));
    rs->Clear(3);
    camera->BeginRender();
    {
        Scope2D screen(camera);
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        UiRect(0, 0, w, h, AColorVexo(0.02f, 0.03f, 0.08f, 1.0f));
        UiText(view.font, Str("SETTINGS"), l.title.x, l.title.y, l.scale,
               AColorVexo(0.95f, 0.8f, 0.35f, 1.0f));
        const float pad = 22.0f * l.scale;
        for (size_t i = 0; i < l.rows.size(); ++i) {
            // The layout holds only the visible rows, so the first visible one is added to get the
            // model's row number.
            const int r = l.firstVisible + static_cast<int>(i);
            const MenuRect& rect = l.rows[i];
            const bool current = r == model.CurrentRow();
            if (current)
                UiRect(rect.x, rect.y, rect.w, rect.h, AColorVexo(0.3f, 0.45f, 0.9f, 0.45f));
            const float textY = rect.y + l.scale;
            UiText(view.font, UiFitText(view.font, model.RowLabel(r), l.scale, l.labelWidth - pad),
                   rect.x + pad, textY, l.scale, current ? kCurrentText : kRowText);
            // With a row at x 100, 800 wide, labelWidth 400 and pad 22, labels run from 122 to at
            // most 500, where the values start with 378 pixels of room. Both texts are cut to fit,
            // so they do not overlap.
            const float valueX = rect.x + l.labelWidth;
            Str value = model.RowValue(r);
            // The arrows mark rows that left and right can step; key rows and Done go without.
            if (current && r < SettingsModel::ROW_FIRST_KEY) {
                Str arrows("< ");
                arrows += value;
                arrows += " >";
                value = arrows;
            }
            UiText(view.font, UiFitText(view.font, value, l.scale, rect.x + rect.w - valueX - pad), valueX,
                   textY, l.scale, model.RowConflicts(r) ? kConflictText : kValueText);
        }
        if (!model.Message().IsEmpty())
            UiText(view.font, UiFitText(view.font, model.Message(), l.scale, l.message.w), l.message.x,
                   l.message.y, l.scale, model.WaitingForKey() ? kCurrentText : kConflictText);
    }
    // Counted when the page is complete but before EndRender, so a requested screenshot shows it.
    // A frame given up above for lack of a camera or render system is not counted.
    view.screenShotAt.FrameDone(width, height);
    camera->EndRender();
}

// Returns whether the page took the frame; a closed page does nothing. The order matters: Step
// writes the config, Apply reads it, and saving follows both.
bool SettingsPage::Frame(GameView& view)
{
    if (!open)
        return false;
    const unsigned changed = model.Step(ReadInput());
    Apply(view, changed);
    if (changed & SettingsModel::CLOSED) {
        open = false;
        SaveSettingsFile();
    }
    // The frame that leaves the page is the page's too: its Escape must not
    // reach the main page.
    Draw(view);
    return true;
}
