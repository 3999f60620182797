/*
 * Runs a simple text menu, one frame for each call of Game::MainMenu. A frame that is due updates
 * the input, lets ReadMenuKeys move the selection or choose an entry, then draws the result and
 * returns the action. Choosing an entry writes the settings into cfg before the action reaches the
 * caller. The selection is kept in a variable of the file, so it outlasts a single call.
 */
#include "App/Draw2D.h"
#include "Game/App/Config.h"
#include "Game/App/Game.h"
#include "Game/App/GameApp.h"
#include "Game/World/GameEnums.h"
#include <Input/InputSystem.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/RendSys.h>

// The first main menu: a list of entries chosen with the cursor keys and
// Enter (or their number keys); Escape quits.

namespace {

// The order ties three things together: the label at the same index, the number key '1' plus the
// value, and the case in Choose.
enum MenuEntry { ENTRY_SINGLE = 0, ENTRY_CONFIGURED, ENTRY_QUIT, ENTRY_COUNT };
const char* const kEntryLabels[ENTRY_COUNT] = {"1  Single player", "2  Start the configured game", "3  Quit"};

int selectedEntry = 0;

bool Pressed(int key)
{
    return InputSystem::instance && InputSystem::instance->KeyPressed(key, 0);
}

// The menu's defaults for the local player, written into cfg so that the
// saved settings hold them.
void FillPlayerDefaults()
{
    if (CfgGetStr("player_name", "").IsEmpty())
        CfgSetFromText("player_name", "Player");
    if (CfgGetStr("player_ship", "").IsEmpty())
        CfgSetFromText("player_ship", "Ship_Wasp");
    // Team numbers in cfg start at 1, so 0 stands for "not set".
    if (CfgGetInt("player_team", 0) == 0)
        CfgSetInt("player_team", 1);
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    // Raw access goes past any metamethods on the globals or cfg. Each rawget replaces the key on
    // top of the stack with its value.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, "cfg");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return;
    lua_pushstring(L, "game_maxscore");
    lua_rawget(L, -2);
    const bool isTable = lua_istable(L, -1);
    // Brings cfg back to the top, which the -3 in the rawset below counts on once key and new
    // table are pushed.
    lua_pop(L, 1);
    if (!isTable) {
        lua_pushstring(L, "game_maxscore");
        lua_newtable(L);
        lua_rawset(L, -3);
    }
}

// The player defaults are written for every entry, Quit included. Single player overrides machine
// and game type but keeps a start level already set; the configured game leaves those settings as
// they are.
MenuAction Choose(int entry)
{
    FillPlayerDefaults();
    switch (entry) {
    case ENTRY_SINGLE:
        CfgSetInt("net_machine_type", NET_MACHINE_TYPE_SERVER);
        CfgSetInt("game_type", GAMETYPE_SINGLE);
        if (CfgGetStr("game_start_level", "").IsEmpty())
            CfgSetFromText("game_start_level", "Solo");
        return MENU_START_GAME;
    case ENTRY_CONFIGURED:
        return MENU_START_GAME;
    default:
        return MENU_QUIT_ESCAPE;
    }
}

MenuAction ReadMenuKeys()
{
    if (Pressed(27))
        return MENU_QUIT_ESCAPE;
    if (Pressed(0x88))
        selectedEntry = (selectedEntry + ENTRY_COUNT - 1) % ENTRY_COUNT;
    if (Pressed(0x89))
        selectedEntry = (selectedEntry + 1) % ENTRY_COUNT;
    // A number key acts at once and leaves selectedEntry where it was. Enter comes last, so a move
    // in the same frame counts for it.
    for (int i = 0; i < ENTRY_COUNT; ++i)
        if (Pressed('1' + i))
            return Choose(i);
    if (Pressed(13) || Pressed(0xA0))
        return Choose(selectedEntry);
    return MENU_STAY;
}

void DrawMenu(Game& g)
{
    RenderSystem* rs = RenderSystem::instance;
    CameraVexo* camera = g.menuCamera;
    if (!rs || !camera)
        return;
    camera->SetViewport(camera->GetWindow());
    rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0.02f, 0.03f, 0.08f, 1.0f));
    rs->Clear(3);
    camera->BeginRender();
    {
        // The inner braces end screen before EndRender is called.
        Scope2D screen(camera);
        if (g.font) {
            const float top = static_cast<float>(camera->GetViewportHeight()) * 0.7f;
            Str title;
            title.printf("%s v%d.%02d", strGameName.data(), nVersionMajor, nVersionMinor);
            rs->Color(AColorVexo(0.9f, 0.8f, 0.3f, 1.0f));
            g.font->DrawString(title, 64.0f, top, 0.0f, 0.0f);
            for (int i = 0; i < ENTRY_COUNT; ++i) {
                const bool selected = i == selectedEntry;
                rs->Color(selected ? AColorVexo(1.0f, 1.0f, 1.0f, 1.0f) : AColorVexo(0.6f, 0.6f, 0.7f, 1.0f));
                Str label(selected ? "> " : "  ");
                label += kEntryLabels[i];
                // Rows step 20 toward smaller y: with top at 504 they lie at 464, 444 and 424.
                g.font->DrawString(label, 64.0f, top - 40.0f - 20.0f * static_cast<float>(i), 0.0f, 0.0f);
            }
            if (!g.menuMessage.IsEmpty()) {
                rs->Color(AColorVexo(1.0f, 0.4f, 0.3f, 1.0f));
                g.font->DrawString(g.menuMessage, 64.0f, 64.0f, 0.0f, 0.0f);
            }
        }
    }
    camera->EndRender();
}

} // namespace

MenuAction Game::MainMenu()
{
    menuFrameRan = false;
    if (headless)
        return MENU_STAY;
    uint32_t now = 0;
    if (TimeSystem::instance) {
        TimeSystem::instance->Update();
        now = TimeSystem::instance->ticks;
    }
    // Frames that come too early leave before the input update, and menuFrameRan stays false to
    // tell the caller.
    if (TicksBetween(menuFrameStart, now) < minFrameTicks)
        return MENU_STAY;
    menuFrameStart = now;
    menuFrameRan = true;
    if (InputSystem::instance)
        InputSystem::instance->Update();
    // Keys are read before drawing, so a moved selection shows in the same frame.
    const MenuAction action = ReadMenuKeys();
    DrawMenu(*this);
    return action;
}
