#pragma once
#include "Game/Match/Game.h"
#include "Game/Ui/MenuAction.h"
#include "Game/GameApi.h"
#include <Utils/Str.h>
#include <string>
#include <vector>

// The main menu apart from its drawing: pages, rows, their choices, the
// typed texts, the settings keys they keep, and what one frame of input
// does. The menu screen (MainMenu) feeds it and draws what it holds.

// Rows of the main page.
enum MenuRow : int {
    MENUROW_ROLE = 0,
    MENUROW_MODE,
    MENUROW_LEVEL, // every level on the data search path; a mode's change picks the mode's own
    MENUROW_NAME,
    MENUROW_TEAM,
    MENUROW_SHIP,
    MENUROW_START,
    MENUROW_SETTINGS, // opens the settings page (SettingsPage.h)
    MENUROW_QUIT,
    MENUROW_COUNT
};

// Rows of the network page: the two typed rows, then a heading over the
// games announced on the local network and a row for each of them.
enum NetworkRow : int { NETROW_ADDRESS = 0, NETROW_GAME_NAME, NETROW_COUNT };

// A game announced on the local network, as the network page lists it.
struct MenuLanGame {
    Str name;
    Str host; // the server's address without a port
    int gameType = 0;
};

enum MenuPage : int {
    MENUPAGE_MAIN = 0,
    MENUPAGE_NETWORK,
    MENUPAGE_CONTROLS,
    MENUPAGE_CREDITS,
    MENUPAGE_COUNT
};

enum MenuRole : int { MENUROLE_CLIENT = 0, MENUROLE_SERVER, MENUROLE_DEMO, MENUROLE_COUNT };

// One frame of input, already turned into menu terms.
struct MenuInput {
    bool up = false, down = false, left = false, right = false;
    bool enter = false, escape = false, nextPage = false, backspace = false;
    std::string text;       // characters typed this frame
    int hoverRow = -1;      // row under a cursor that moved this frame
    int clickRow = -1;      // row clicked this frame (left button)
    bool clickBack = false; // the click was the right button: previous choice
    int clickPage = -1;     // page tab clicked this frame
};

// What a page needs of the layout: room for its widest label before the
// values start, and, for a page of text with nothing beside it, the whole
// width in columns.
struct MenuPageShape {
    int labelChars = 0; // 0: the default label column
    int columns = 1;
    bool fullWidth = false; // no ship beside the rows
};

class GAME_API MainMenuModel {
public:
    static constexpr int kModes = 5; // Single Player and the four team modes
    static constexpr int kShips = 5;
    static constexpr int kMaxNameChars = 15;
    static constexpr int kMaxAddressChars = 63;
    static constexpr int kMaxGameNameChars = 59;
    static constexpr int kLanHeadingRow = NETROW_COUNT;   // network page
    static constexpr int kFirstLanRow = NETROW_COUNT + 1; // network page

    // Takes the choices and texts from cfg (missing or bad values give the
    // defaults).
    void ReadConfig();
    // Writes every key the menu keeps into cfg.
    void WriteConfig() const;
    // One frame: moves, changes, types, and writes the keys back. Start
    // stores the role as the machine type (demo playback as a client) and
    // returns MENU_START_GAME; quit and Escape on the main page return
    // MENU_QUIT_ESCAPE.
    MenuAction Step(const MenuInput& input);

    int RowCount() const;
    // The row of the current page that is chosen (or, on the pages of
    // text, the line the view is centred on).
    int CurrentRow() const;
    // Label and value of a row of the current page ("" for a row that
    // shows no value).
    Str RowLabel(int row) const;
    Str RowValue(int row) const;
    bool RowTakesText(int row) const;
    static const char* PageName(int page);
    // What the current page needs of the layout.
    MenuPageShape PageShape() const;

    // The line shown while the chosen game starts.
    const char* StartBanner() const;
    // Choice values.
    static const char* RoleName(int role);
    // The role row's value: what the role means with the chosen mode
    // (a server of single player is a game alone, with no network).
    const char* RoleText() const;
    // The ship row lists every Ship_<Name> class the scripts define, by
    // name (the game's five before a script ran); `ship` wraps round it.
    static Str ShipClass(int ship);
    static int ShipCount();
    // The ship's display name: its class table's shipName, else the class
    // name without its prefix.
    static Str ShipDisplayName(int ship);
    // The level row lists every Levels/<Name>.lua on the data search path
    // (the game's data, --data directories and the player's mods), by name.
    static std::vector<Str> LevelNames();
    int GameType() const { return mode + 1; }

    // True once after the settings row was chosen: the menu screen opens
    // the settings page.
    bool TakeSettingsRequest()
    {
        const bool requested = settingsRequested;
        settingsRequested = false;
        return requested;
    }

    // The games announced now. A chosen game stays chosen while it is
    // listed; when it goes, the choice moves to a row that is still there.
    void SetLanGames(std::vector<MenuLanGame> games);
    const std::vector<MenuLanGame>& LanGames() const { return lanGames; }

    // The controls page: one line per action of the two key tables, with
    // the keys bound to it (with `pad`: its pad control), and the fixed
    // function keys. Without an argument: the pad's when a pad was the
    // device used last.
    static std::vector<Str> ControlLines();
    static std::vector<Str> ControlLines(bool pad);
    static std::vector<Str> CreditLines();

    int page = MENUPAGE_MAIN;
    int row = MENUROW_ROLE;
    int networkRow = NETROW_ADDRESS;
    int listRow = 0; // controls and credits pages
    int role = MENUROLE_SERVER;
    int mode = 0; // GameTypes value - 1
    int team = 0; // team index 0..3
    int ship = 4;
    Str level; // the level the start plays ("" until read: the mode's own)
    Str playerName = "Player";
    Str serverAddress = "LAN";
    Str gameName = "TestGame";

private:
    void ChangeChoice(int delta);
    void TypeInto(Str& field, const MenuInput& input, int maxChars);
    MenuAction Choose();
    bool IsNetworkRow(int r) const;
    void MoveNetworkRow(int delta);
    // Joins the listed game: its address, the client role and its mode,
    // then starts as the start row does.
    MenuAction JoinLanGame(int index);

    std::vector<MenuLanGame> lanGames;
    bool settingsRequested = false;
    // Picks the mode's own level (the script's modeLevels) for the row.
    void FollowMode();
};

// Where the menu draws, for a window of width x height pixels: text scale,
// the title band, the rows (from the top), the page tabs, the version and
// the ship's area. Rows that do not fit show as a window around the current
// row (firstVisible .. firstVisible + visibleRows - 1).
struct MenuRect {
    float x = 0, y = 0, w = 0, h = 0; // lower-left corner, origin at the window's lower left
    bool Contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool Overlaps(const MenuRect& o) const
    {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

struct MenuLayout {
    float scale = 1;
    float charWidth = 7, charHeight = 14;
    MenuRect title, version;
    std::vector<MenuRect> rows; // one per visible row, top first (column by column)
    int firstVisible = 0;
    MenuRect tabs[MENUPAGE_COUNT];
    MenuRect shipArea, shipName, message;
    float labelWidth = 0; // where the value column starts within a row
    float labelPad = 0;   // where the label starts: clear of the highlight's marker
    // When not every row fits: the slot after the rows, which says so and
    // how to scroll (w 0 when every row shows).
    MenuRect more;
};

// A row's label is cut to end a character before the value column; the
// value starts there.
GAME_API MenuLayout ComputeMenuLayout(int width, int height, int rowCount, int currentRow,
                                      const MenuPageShape& shape = {});
