/*
 * Runs the menu one frame at a time: input goes to a model, and the result is drawn and heard.
 * Frame computes the layout, turns keys and mouse into a MenuInput, steps the model, then lays out
 * again for Draw, so hit tests use the rows as they stood before the step and drawing uses those
 * after it. WaitingFrame shares the model, the frame clock and Draw, but shows a banner while a
 * game is starting. The UI's y axis runs upward from the bottom of the window, which the mouse,
 * backdrop and cursor code all depend on.
 */
#include "Game/Core/Config.h"
#include "Game/Ui/GameView.h"
#include "Game/Ui/MenuScreen.h"
#include "Game/Core/Config.h"
#include "Game/Net/LanBrowser.h"
#include "Game/Net/Network.h"
#include "Game/Script/ScriptGlobals.h"
#include "Game/Ui/HudText.h"
#include "Game/Ui/MainMenuModel.h"
#include "Ui/UiDraw.h"
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/RendSys.h>
#include <Vexo/Image.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <cmath>

// The menu screen: the backdrop, the rows of the current page with the
// highlight bar, the chosen ship turning with its name, the version, the
// page tabs, the mouse cursor, and the banner of a game that is starting.

namespace {

const AColorVexo kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const AColorVexo kRowText(0.75f, 0.8f, 0.95f, 1.0f);
const AColorVexo kCurrentText(1.0f, 1.0f, 0.7f, 1.0f);
const AColorVexo kValueText(0.55f, 0.85f, 1.0f, 1.0f);
constexpr float kShipDegreesPerSecond = 100.0f;
// Relies on the function keys having consecutive codes: F1 plus 8 is F9.
constexpr int kScreenShotKey = KEY_F1 + 8; // F9, as in the game

// Menu textures: the four quarters of the backdrop (column, row from the
// top), the cursor and the highlight bar.
enum MenuTexture { TEX_00, TEX_10, TEX_01, TEX_11, TEX_CURSOR, TEX_ENABLER, TEX_COUNT };
// Indexed by MenuTexture, so the names must stay in the enum's order. An enum entry without a name
// here would leave a null pointer for LoadTextures to turn into a Str.
const char* const kTextureFiles[TEX_COUNT] = {"Menu_00.tga", "Menu_10.tga", "Menu_01.tga",
                                              "Menu_11.tga", "Cursor.tga",  "Enabler.tga"};
// A new texture needs the enum, the file list and the class's own count changed together; this
// stops the build if the enum and the count differ.
static_assert(TEX_COUNT == MenuScreen::kTextureCount);

// For keys that may repeat while held, such as moving through rows or deleting text. Without an
// input system no key counts as pressed.
bool Pressed(int key)
{
    return InputSystem::instance && InputSystem::instance->KeyPressed(key, KEYPRESS_REPEAT);
}

// For keys where a repeat would do harm: a held Enter or Escape must not act again on the page it
// has just led to.
bool PressedOnce(int key)
{
    return InputSystem::instance && InputSystem::instance->KeyPressed(key, 0);
}

// What the menu's sounds follow: where the player is and what is chosen.
struct MenuModelState {
    // The texts are held as values, not references, because Step changes the model in place
    // between the two snapshots that PlayMenuSound compares.
    int page, row, role, mode, team, ship;
    Str name, address, gameName;
};

MenuModelState StateOf(const MainMenuModel& m)
{
    return {m.page, m.CurrentRow(), m.role,          m.mode,    m.team,
            m.ship, m.playerName,   m.serverAddress, m.gameName};
}

// A start, a changed choice or text, or a move to another row or page.
void PlayMenuSound(ViewSounds& sounds, const MenuModelState& a, const MenuModelState& b, MenuAction action)
{
    // At most one sound plays per step, the most important first. If a step changes both the row
    // and the ship, only the change sound is heard.
    if (action == MENU_START_GAME)
        sounds.PlayMenu(ViewSounds::MENU_START);
    else if (a.role != b.role || a.mode != b.mode || a.team != b.team || a.ship != b.ship ||
             a.name != b.name || a.address != b.address || a.gameName != b.gameName)
        sounds.PlayMenu(ViewSounds::MENU_CHANGE);
    else if (a.page != b.page || a.row != b.row)
        sounds.PlayMenu(ViewSounds::MENU_MOVE);
}

// The row under (x, y) in the layout, or -1.
int RowAt(const MenuLayout& layout, float x, float y)
{
    // Rectangles cover only the visible rows, so the index is shifted by the scroll position: with
    // firstVisible 3, a hit on the second rectangle gives row 4.
    for (size_t i = 0; i < layout.rows.size(); ++i)
        if (layout.rows[i].Contains(x, y))
            return layout.firstVisible + static_cast<int>(i);
    return -1;
}

} // namespace

void MenuScreen::LoadTextures()
{
    if (texturesLoaded)
        return;
    // Set before loading and whatever the outcome, so a missing file is not looked for again on
    // every frame. The drawing code has plain shapes to fall back on.
    texturesLoaded = true;
    for (int i = 0; i < TEX_COUNT; ++i)
        textures[i] = texLib.LoadTexture(Str(kTextureFiles[i]));
}

MenuInput MenuScreen::ReadInput(const MenuLayout& layout, float width, float height)
{
    MenuInput in;
    InputSystem* input = InputSystem::instance.get();
    // The model is still stepped in this case, with a default MenuInput.
    if (!input)
        return in;
    in.up = Pressed(KEY_UP);
    in.down = Pressed(KEY_DOWN);
    in.left = Pressed(KEY_LEFT);
    in.right = Pressed(KEY_RIGHT);
    in.enter = PressedOnce(KEY_ENTER) || PressedOnce(KEY_KP_ENTER);
    in.escape = PressedOnce(KEY_ESCAPE);
    in.nextPage = PressedOnce(KEY_TAB);
    in.backspace = Pressed(KEY_BACKSPACE);
    // The pad steers the menu as the arrows, Enter, Escape and Tab do.
    in.up = in.up || Pressed(KEY_PAD_DPAD_UP);
    in.down = in.down || Pressed(KEY_PAD_DPAD_DOWN);
    in.left = in.left || Pressed(KEY_PAD_DPAD_LEFT);
    in.right = in.right || Pressed(KEY_PAD_DPAD_RIGHT);
    in.enter = in.enter || PressedOnce(KEY_PAD_A);
    // B goes back from a page; on the main page it does not quit the game.
    in.escape = in.escape || (model.page != MENUPAGE_MAIN && PressedOnce(KEY_PAD_B));
    in.nextPage = in.nextPage || PressedOnce(KEY_PAD_RIGHTSHOULDER);
    in.text = input->GetText();

    int dx = 0, dy = 0;
    input->GetMouseMove(&dx, &dy);
    // A negative position means the cursor has not been placed yet. The clamps below keep it at
    // zero or more, so the centring is not repeated on later frames.
    if (cursorX < 0) {
        cursorX = width * 0.5f;
        cursorY = height * 0.5f;
    }
    // The upper bound is the last pixel inside the window. Callers pass a width and height of at
    // least 1, which keeps the bound from falling below zero, a range std::clamp does not allow.
    cursorX = std::clamp(cursorX + static_cast<float>(dx), 0.0f, width - 1.0f);
    // The mouse counts downward movement as positive while the UI's y grows upward, hence the
    // minus.
    cursorY = std::clamp(cursorY - static_cast<float>(dy), 0.0f, height - 1.0f);
    // Hover is reported only when the mouse moved. Otherwise a resting cursor would pull the
    // highlight back to its row after each arrow key.
    if (dx != 0 || dy != 0)
        in.hoverRow = RowAt(layout, cursorX, cursorY);
    const bool left = PressedOnce(KEY_MOUSE_LEFT), right = PressedOnce(KEY_MOUSE_RIGHT);
    if (left || right) {
        // Both buttons report the row under the cursor, and -1 when there is none.
        in.clickRow = RowAt(layout, cursorX, cursorY);
        // If both buttons go down in the same frame, the left one wins and the click does not go
        // back.
        in.clickBack = right && !left;
        for (int p = 0; p < MENUPAGE_COUNT; ++p)
            if (left && layout.tabs[p].Contains(cursorX, cursorY))
                in.clickPage = p;
    }
    return in;
}

namespace {

// A menu picture (a quarter of the backdrop, the pointer, the highlight).
// Its texture coordinates stop half a texel in from the edges: filtering
// there would mix in the opposite edge (a wrapping texture) or the border,
// and draw a thin line along every seam and edge.
bool DrawPicture(Texture* texture, float x, float y, float w, float h)
{
    RenderSystem* rs = RenderSystem::instance;
    const Image* image = texture ? texture->GetImage() : nullptr;
    // An inset of half a texel from both sides leaves nothing of a picture one texel wide, so such
    // pictures, and those whose size is unknown, are drawn with their full coordinates.
    if (!rs || !image || image->XSize() < 2 || image->YSize() < 2)
        return UiTexturedRect(texture, x, y, w, h, kWhite);
    // For a picture 256 texels wide the inset is 0.5 / 256, about 0.002 of its width.
    return UiTexturedRect(texture, x, y, w, h, kWhite, 0.5f / static_cast<float>(image->XSize()),
                          0.5f / static_cast<float>(image->YSize()));
}

} // namespace

void MenuScreen::DrawBackdrop(float w, float h) const
{
    // Menu_XY is column X and row Y counted from the top.
    const int quarter[4] = {TEX_00, TEX_10, TEX_01, TEX_11};
    bool drawn = true;
    for (int i = 0; i < 4; ++i) {
        // The first two quarters are the upper row, which starts at half the height since y grows
        // upward. For i = 1 (Menu_10) x is w / 2 and y is h / 2, the top right.
        const float x = (i % 2) * w * 0.5f, y = (i < 2) ? h * 0.5f : 0.0f;
        Texture* texture = UiTexture(textures[quarter[i]]);
        // The old value of drawn is tested last on purpose: placed first, one failed quarter would
        // keep the later ones from being drawn.
        drawn = texture && DrawPicture(texture, x, y, w * 0.5f, h * 0.5f) && drawn;
    }
    if (!drawn) {
        // One missing quarter is enough to come here. The opaque fill hides the quarters that did
        // draw, so the backdrop is either whole or plain, never patchy.
        UiRect(0, 0, w, h, AColorVexo(0.02f, 0.03f, 0.08f, 1.0f));
        UiRect(0, h * 0.12f, w * 0.46f, h * 0.62f, AColorVexo(0.05f, 0.08f, 0.18f, 0.8f));
    }
}

void MenuScreen::DrawRows(TextureFont* font, const MenuLayout& l) const
{
    const MainMenuModel& m = model;
    // The other pages are plain text: no highlight, and their lines get the whole row width
    // instead of a label and a value column.
    const bool selectable = m.page == MENUPAGE_MAIN || m.page == MENUPAGE_NETWORK;
    const int current = selectable ? m.CurrentRow() : -1;
    // The text caret shows for 400 ticks and hides for 400: ticks 0 to 399 give 0, which is even,
    // and 400 to 799 give 1.
    const bool blink = (TimeSystem::LastTicks() / 400) % 2 == 0;
    for (size_t i = 0; i < l.rows.size(); ++i) {
        const int r = l.firstVisible + static_cast<int>(i);
        const MenuRect& rect = l.rows[i];
        const bool isCurrent = selectable && r == current;
        // The bar goes down before the row's text so that the text lies on top. Without the
        // texture, a translucent rectangle marks the row.
        if (isCurrent && !DrawPicture(UiTexture(textures[TEX_ENABLER]), rect.x, rect.y, rect.w, rect.h))
            UiRect(rect.x, rect.y, rect.w, rect.h, AColorVexo(0.3f, 0.45f, 0.9f, 0.45f));
        const float textY = rect.y + l.scale;
        const float pad = l.labelPad; // clear of the highlight bar's marker
        const Str label = m.RowLabel(r);
        Str value = m.RowValue(r);
        if (!selectable) {
            UiText(font, UiFitText(font, label, l.scale, rect.w - pad), rect.x + pad, textY, l.scale,
                   kRowText);
            continue;
        }
        // A character between label and value, whatever their lengths.
        UiText(font, UiFitText(font, label, l.scale, l.labelWidth - pad - l.charWidth), rect.x + pad, textY,
               l.scale, isCurrent ? kCurrentText : kRowText);
        // A row being typed in gets a blinking caret. Other current rows on the main page get
        // arrows around their value, a sign that Left and Right change it. In the caret's hidden
        // phase the second test still keeps the arrows off a text row.
        if (isCurrent && m.RowTakesText(r) && blink)
            value += "_";
        else if (isCurrent && !value.IsEmpty() && m.page == MENUPAGE_MAIN && !m.RowTakesText(r)) {
            Str arrows("< ");
            arrows += value;
            arrows += " >";
            value = arrows;
        }
        // The value gets what is left of the row, less one character. With rect.x 20, rect.w 300,
        // labelWidth 120 and charWidth 8, it starts at 140 and may be 172 wide.
        const float valueX = rect.x + l.labelWidth;
        UiText(font, UiFitText(font, value, l.scale, rect.x + rect.w - valueX - l.charWidth), valueX, textY,
               l.scale, kValueText);
    }
    if (l.more.w > 0) {
        const int shown = static_cast<int>(l.rows.size());
        Str more;
        more.printf("Lines %d-%d of %d: Up / Down for more", l.firstVisible + 1, l.firstVisible + shown,
                    m.RowCount());
        UiText(font, UiFitText(font, more, l.scale, l.more.w - l.labelPad), l.more.x + l.labelPad,
               l.more.y + l.scale, l.scale, kCurrentText);
    }
}

namespace {

void DrawTabs(TextureFont* font, const MenuLayout& l, int page)
{
    for (int p = 0; p < MENUPAGE_COUNT; ++p) {
        const MenuRect& t = l.tabs[p];
        UiRect(t.x, t.y, t.w, t.h,
               p == page ? AColorVexo(0.3f, 0.45f, 0.9f, 0.6f) : AColorVexo(0, 0, 0, 0.4f));
        // The name is shortened first and then measured, so the centring below uses the width that
        // is really drawn: 60 in a tab of 100 starts 20 in.
        const Str name = UiFitText(font, Str(MainMenuModel::PageName(p)), l.scale, t.w - 4);
        UiText(font, name, t.x + (t.w - UiTextWidth(font, name, l.scale)) * 0.5f, t.y + l.scale, l.scale,
               p == page ? kCurrentText : kRowText);
    }
}

void DrawTitle(GameView& g, const MenuLayout& l)
{
    Str version;
    // The minor number is padded to two digits, so 1 and 5 give "v1.05".
    version.printf("v%d.%02d", nVersionMajor, nVersionMinor);
    UiText(g.font, UiFitText(g.font, version, l.scale, l.version.w + l.charWidth), l.version.x, l.version.y,
           l.scale, kRowText);
    Str title = HudSafeText(strGameName.data(), 40);
    title.toUpper();
    UiText(g.font, UiFitText(g.font, title, l.scale, l.title.w), l.title.x, l.title.y, l.scale,
           AColorVexo(0.95f, 0.8f, 0.35f, 1.0f));
    if (!g.game.menuMessage.IsEmpty())
        UiText(g.font, UiFitText(g.font, HudSafeText(g.game.menuMessage.data(), 200), l.scale, l.message.w),
               l.message.x, l.message.y, l.scale, AColorVexo(1.0f, 0.45f, 0.35f, 1.0f));
}

// A page of text is wider than the backdrop's panel: it gets a panel of
// its own behind its rows.
void DrawTextBacking(const MenuLayout& l)
{
    if (l.rows.empty())
        return;
    // The bounds start from the first row rather than from zero, which would stretch the panel to
    // the window's corner.
    float left = l.rows[0].x, right = left, bottom = l.rows[0].y, top = bottom;
    for (const MenuRect& r : l.rows) {
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.w);
        bottom = std::min(bottom, r.y);
        top = std::max(top, r.y + r.h);
    }
    // The scroll line lies outside the rows, so the panel is extended down to cover it too.
    if (l.more.w > 0)
        bottom = std::min(bottom, l.more.y);
    const float pad = 6.0f * l.scale;
    UiRect(left - pad, bottom - pad, right - left + 2 * pad, top - bottom + 2 * pad,
           AColorVexo(0.0f, 0.02f, 0.08f, 0.85f));
    UiFrame(left - pad, bottom - pad, right - left + 2 * pad, top - bottom + 2 * pad,
            AColorVexo(0.3f, 0.55f, 0.75f, 0.8f));
}

void DrawShipName(TextureFont* font, const MenuLayout& l, int ship)
{
    // A width of zero means the layout has no place for the name.
    if (l.shipName.w <= 0)
        return;
    const Str name = UiFitText(font, MainMenuModel::ShipDisplayName(ship), l.scale, l.shipName.w);
    UiText(font, name, l.shipName.x + (l.shipName.w - UiTextWidth(font, name, l.scale)) * 0.5f, l.shipName.y,
           l.scale, kWhite);
}

} // namespace

// The chosen ship, turning, in its own part of the window.
namespace {

// The model a ship class flies with (its class table's `model`), loaded on
// its first showing with its textures; null when the class names none.
Model* ShipModel(const Str& shipClass)
{
    const Str file = ScriptGlobalString(shipClass.data(), "model");
    if (file.IsEmpty())
        return nullptr;
    // Asked before LoadModel, since afterwards the library would know the file either way and the
    // first showing could not be told from later ones.
    const bool loaded = modelLib.GetFileId(file) >= 0;
    Model* model = modelLib[modelLib.LoadModel(file)];
    // Texture setup runs only on the showing that loaded the model, not on every frame.
    if (!loaded)
        if (MaterialVexo* material = model ? model->GetMtl() : nullptr)
            material->TexSetup();
    return model;
}

} // namespace

void MenuScreen::DrawShip(CameraVexo* camera, const MenuLayout& l, int ship) const
{
    const MenuRect& a = l.shipArea;
    Model* shipModel = ShipModel(MainMenuModel::ShipClass(ship));
    RenderSystem* rs = RenderSystem::instance;
    // Nothing has been changed on the camera or the renderer yet, so leaving here needs no
    // restoring. Areas under 16 pixels either way are skipped.
    if (!shipModel || a.w < 16 || a.h < 16)
        return;
    Box3Vexo box;
    shipModel->MakeOBBox(box);
    // Half the box's diagonal, a sphere that holds the ship at any angle of its turn: a 6 by 8 by
    // 0 box gives 5. The lower limit of 1 keeps a tiny model from putting the camera on top of it.
    const float radius = box.IsEmpty() ? 10.0f : std::max(1.0f, (box.max - box.min).Length() * 0.5f);
    const Point3Vexo centre = box.IsEmpty() ? Point3Vexo() : (box.min + box.max) * 0.5f;
    // Remembered before the viewport shrinks to the ship's area, because it is put back from these
    // at the end.
    const int fullW = camera->GetViewportWidth(), fullH = camera->GetViewportHeight();
    camera->SetViewport(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(a.w),
                        static_cast<int>(a.h));
    camera->SetPersp();
    rs->Clear(2);
    // Four states are saved here, and PopStates(4) below must match that number. Another state
    // pushed here needs the count raised, or it would leak into the 2D drawing that follows.
    rs->PushState(RS_DEPTH_TEST);
    rs->PushState(RS_DEPTH_WRITE);
    rs->PushState(RS_LIGHTING);
    rs->PushState(RS_AMBIENT_LIGHT);
    rs->SetStateBool(RS_DEPTH_TEST, true);
    rs->SetStateBool(RS_DEPTH_WRITE, true);
    rs->SetStateBool(RS_LIGHTING, true);
    rs->SetStateCol(RS_AMBIENT_LIGHT, AColorVexo(0.35f, 0.35f, 0.4f, 1.0f));
    LightVexo light;
    light.dir = Point4Vexo(0.4f, -0.6f, 0.7f, 0.0f);
    light.diffuse = AColorVexo(0.9f, 0.9f, 0.85f, 1.0f);
    rs->RenderLight(0, &light, nullptr);
    // The ship is placed so far away that its sphere about fills the view, then 10 percent nearer.
    // With a radius of 10 and a half-angle tangent of 0.5, that is 10 / 0.5 * 0.9 = 18.
    const float distance = radius / std::tan(camera->GetFOV() * 0.5f) * 0.9f;
    HPRXForm place(0.0f, distance, 0.0f, 15.0f, 0.0f, shipAngle);
    rs->PushXForm(&place);
    // Moves the middle of the box to the origin of the turning transform, so that the ship spins
    // about its own middle even when the model's origin lies elsewhere.
    rs->Translate(Point3Vexo(-centre.x, -centre.y, -centre.z));
    shipModel->Render(camera, nullptr, nullptr, nullptr, nullptr);
    rs->PopXForm();
    rs->PopStates(4);
    // Draw goes on in 2D over the whole window and reads the viewport size again for its
    // screenshots, so the full size must be back by then.
    camera->SetViewport(0, 0, fullW, fullH);
    camera->SetPersp();
}

void MenuScreen::DrawCursor(float x, float y, float scale) const
{
    // The picture's tip is 2 pixels in from its top-left corner.
    const float size = 32.0f * scale;
    if (DrawPicture(UiTexture(textures[TEX_CURSOR]), x - 2 * scale, y + 2 * scale - size, size, size))
        return;
    UiPointer(x, y - 12 * scale, 12 * scale, 0.0f, 10 * scale, kWhite);
}

namespace {

void DrawBanner(TextureFont* font, float w, float h, float scale, const char* text)
{
    const Str banner(text);
    const float bigScale = scale * 2;
    const float tw = UiTextWidth(font, banner, bigScale), th = 14.0f * bigScale;
    // The whole window is dimmed first, then the box and text go on top at full strength.
    UiRect(0, 0, w, h, AColorVexo(0.0f, 0.0f, 0.0f, 0.5f));
    // The box is the text's rectangle widened by 12 on each side and 8 above and below, times the
    // scale. For a text 200 wide in a 640 window, the text starts at 220 and the box at 208, 224
    // wide.
    UiRect((w - tw) * 0.5f - 12 * scale, (h - th) * 0.5f - 8 * scale, tw + 24 * scale, th + 16 * scale,
           AColorVexo(0.05f, 0.08f, 0.2f, 0.9f));
    UiText(font, banner, (w - tw) * 0.5f, (h - th) * 0.5f, bigScale, kCurrentText);
}

} // namespace

void MenuScreen::Draw(GameView& g, const MenuLayout& layout, const char* banner)
{
    RenderSystem* rs = RenderSystem::instance;
    CameraVexo* camera = g.menuCamera;
    const float w = static_cast<float>(std::max(1, camera->GetViewportWidth()));
    const float h = static_cast<float>(std::max(1, camera->GetViewportHeight()));
    const MainMenuModel& m = model;
    rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0.02f, 0.03f, 0.08f, 1.0f));
    rs->Clear(3);
    camera->BeginRender();
    {
        // The ship needs a perspective view, so the 2D drawing is split into two scopes around it.
        // This one holds everything that belongs beneath the ship.
        Scope2D screen(camera);
        DrawBackdrop(w, h);
        DrawTitle(g, layout);
        if (m.PageShape().fullWidth)
            DrawTextBacking(layout);
        DrawRows(g.font, layout);
        DrawTabs(g.font, layout, m.page);
        if (m.page == MENUPAGE_MAIN)
            DrawShipName(g.font, layout, m.ship);
    }
    if (m.page == MENUPAGE_MAIN)
        DrawShip(camera, layout, m.ship);
    {
        // The second 2D scope comes after the ship so that the cursor or banner lies over it. A
        // banner replaces the cursor.
        Scope2D screen(camera);
        if (banner)
            DrawBanner(g.font, w, h, layout.scale, banner);
        else
            DrawCursor(cursorX, cursorY, layout.scale);
    }
    g.screenShotAt.FrameDone(camera->GetViewportWidth(), camera->GetViewportHeight());
    // Taken once everything is drawn but before EndRender, so the picture holds the complete
    // frame. Clearing the flag first makes one request give one picture.
    if (shotWanted) {
        shotWanted = false;
        // The first free name: a menu's shots never write over a game's.
        const Str name = RenderSystem::ScreenShotName(RenderSystem::FreeScreenShotNumber());
        g.ScreenShot(name);
        LogPrint("Screenshot of the menu written to %s\n", name.data());
    }
    camera->EndRender();
}

// Listens for announced games from the menu's first frame (once per stay in
// the menu) and hands the model what was heard.
void MenuScreen::ListenForLanGames()
{
    if (!lanTried) {
        lanTried = true;
        // Where the games of these settings are announced.
        const int port = CfgGetInt("net_lan_port", Network::kLanPort);
        // A configured port outside 1 to 65535 falls back to the default; cast to 16 bits as it
        // is, 70000 would silently become 4464.
        lan.Open(static_cast<uint16_t>(port >= 1 && port <= 65535 ? port : Network::kLanPort));
    }
    // The model's list is rebuilt only when there is something to tell. The size comparison also
    // catches a model whose list no longer matches the listener's while Poll reports no news.
    if (!lan.Poll() && model.LanGames().size() == lan.Games().size())
        return;
    std::vector<MenuLanGame> games;
    for (const LanGame& heard : lan.Games())
        games.push_back(MenuLanGame{heard.name, heard.Host(), heard.gameType});
    model.SetLanGames(std::move(games));
}

// A game that starts closes the listener; the game opens its own sockets.
void MenuScreen::StopListening()
{
    lan.Close();
    // Lets the next stay in the menu open the listener again. The model's list is emptied as well,
    // so games heard earlier are not offered then.
    lanTried = false;
    model.SetLanGames({});
}

// Returns false only when the player gives up with Escape; a frame skipped for lack of a camera or
// because it came too soon still returns true, meaning keep waiting.
bool MenuScreen::WaitingFrame(GameView& view)
{
    if (InputSystem::instance) {
        // Input is read before the frame limit below is tested, so Escape is noticed on every call
        // and not only on those that draw.
        InputSystem::instance->Update();
        if (InputSystem::instance->KeyPressed(KEY_ESCAPE, 0)) {
            LogPrint("The start was given up (Escape)\n");
            return false;
        }
    }
    if (!view.menuCamera || !RenderSystem::instance)
        return true;
    const uint32_t now = TimeSystem::Now();
    if (Game::TicksBetween(view.menuFrameStart, now) < view.game.minFrameTicks)
        return true;
    view.menuFrameStart = now;
    // The config may not have been read yet, as Frame might never have run. Both functions use the
    // same two fields, so whichever comes first reads it and the other does not repeat it for the
    // same game start.
    if (!configRead || configGameStart != view.game.gameStartTicks) {
        model.ReadConfig();
        configRead = true;
        configGameStart = view.game.gameStartTicks;
    }
    LoadTextures();
    view.menuCamera->SetViewport(view.menuCamera->GetWindow());
    const int width = std::max(1, view.menuCamera->GetViewportWidth());
    const int height = std::max(1, view.menuCamera->GetViewportHeight());
    // A game started at once (--join) never showed the menu: the banner
    // follows the game being started, not the menu's role row.
    const char* banner = view.game.isServer ? model.StartBanner() : "CONNECTING ...";
    Draw(view, ComputeMenuLayout(width, height, model.RowCount(), model.CurrentRow(), model.PageShape()),
         banner);
    return true;
}

MenuAction MenuScreen::Frame(GameView& view)
{
    // Cleared first, so it stays false on every early return up to the frame limit and tells the
    // caller whether this call did any work.
    view.menuFrameRan = false;
    if (!view.menuCamera)
        return MENU_STAY;
    const uint32_t now = TimeSystem::Now();
    if (Game::TicksBetween(view.menuFrameStart, now) < view.game.minFrameTicks)
        return MENU_STAY;
    // On the first frame lastFrame is 0, which stands for no earlier frame, and the ship does not
    // turn.
    const float seconds = lastFrame ? static_cast<float>(Game::TicksBetween(lastFrame, now)) /
                                          static_cast<float>(TimeSystem::TicksPerSecond())
                                    : 0.0f;
    lastFrame = now;
    view.menuFrameStart = now;
    view.menuFrameRan = true;
    // A pause counts as one second at most, so the ship turns no more than 100 degrees in a frame.
    // The angle wraps at 360: 359 degrees plus 0.02 seconds gives 1.
    shipAngle = std::fmod(shipAngle + kShipDegreesPerSecond * std::min(seconds, 1.0f), 360.0f);

    if (!configRead || configGameStart != view.game.gameStartTicks) {
        model.ReadConfig();
        configRead = true;
        configGameStart = view.game.gameStartTicks;
    }
    LoadTextures();
    if (InputSystem::instance)
        InputSystem::instance->Update();
    // Comes after Update so that it sees this frame's keys. The request is kept until Draw serves
    // it, even if the settings page takes the frames in between.
    shotWanted = shotWanted || PressedOnce(kScreenShotKey);
    ListenForLanGames();

    view.menuCamera->SetViewport(view.menuCamera->GetWindow());
    // While the settings page has the frame, the menu neither steps nor draws. Listening for games
    // has already been done above and goes on meanwhile.
    if (settingsPage.Frame(view))
        return MENU_STAY;
    const int width = std::max(1, view.menuCamera->GetViewportWidth());
    const int height = std::max(1, view.menuCamera->GetViewportHeight());
    MenuLayout layout =
        ComputeMenuLayout(width, height, model.RowCount(), model.CurrentRow(), model.PageShape());
    // Must be taken before Step, or there would be nothing to compare for the sounds.
    const MenuModelState before = StateOf(model);
    const MenuAction action =
        model.Step(ReadInput(layout, static_cast<float>(width), static_cast<float>(height)));
    // The page is opened after its turn in this frame has passed, so the menu is drawn once more
    // and the settings take over from the next frame at the earliest.
    if (model.TakeSettingsRequest())
        settingsPage.Open();
    // Step may have changed the page, the row or the number of rows, and the old rectangles would
    // then draw the new page in the wrong places.
    layout = ComputeMenuLayout(width, height, model.RowCount(), model.CurrentRow(), model.PageShape());
    PlayMenuSound(view.sounds, before, StateOf(model), action);

    if (action == MENU_START_GAME) {
        // Set before returning, so the caller that acts on MENU_START_GAME finds the mode already
        // chosen.
        view.game.demoMode = model.role == MENUROLE_DEMO;
        StopListening();
    }
    // The last frame before a start is drawn with the banner, so it is on screen while the caller
    // begins the game.
    if (RenderSystem::instance)
        Draw(view, layout, action == MENU_START_GAME ? model.StartBanner() : nullptr);
    return action;
}
