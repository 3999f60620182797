/*
 * Holds the choices of a menu with four pages and turns each frame's input into changed settings
 * or an action. ReadConfig must come before the first Step, because Step writes the fields back to
 * cfg and would otherwise replace the saved values. Step edits the fields of the page shown and
 * passes a start, quit or settings request to Choose, while RowCount, RowLabel and RowValue
 * describe that page as text. ComputeMenuLayout stands apart from the model: it places a given
 * number of rows in a window and needs just sizes, the current row and the page's shape.
 */
#include "Game/Ui/MainMenuModel.h"
#include "Game/Core/Config.h"
#include "Game/Core/KeyTables.h"
#include "Game/Script/ScriptGlobals.h"
#include "Game/Ui/HudText.h"
#include "Game/Core/GameEnums.h"
#include <Input/KeyCodes.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Indexed by role, so the order must follow the MENUROLE values. The same goes for the row and
// page tables below and their enums.
const char* const kRoleNames[MENUROLE_COUNT] = {"Client", "Server", "Demo playback"};
// The ship row offers every ship class the scripts define (the game's and
// the mods'); before any script ran, the game's five.
std::vector<Str> ShipList()
{
    std::vector<Str> ships = ScriptShipClasses();
    if (ships.empty())
        for (const char* name : {"Ship_Bulldog", "Ship_Cadillac", "Ship_Rabbit", "Ship_Seacat", "Ship_Wasp"})
            ships.emplace_back(name);
    return ships;
}
const char* const kMainLabels[MENUROW_COUNT] = {"Role", "Game mode",  "Level",    "Player name", "Team",
                                                "Ship", "Start game", "Settings", "Quit"};
const char* const kNetworkLabels[NETROW_COUNT] = {"Server address", "Game name"};
const char* const kPageNames[MENUPAGE_COUNT] = {"Main", "Network", "Controls", "Credits"};

// Brings any index into 0 to count - 1, also for negative steps: Wrap(-1, 3) is (-1 + 3) % 3 = 2.
// An empty list gives 0, so a caller that indexes with the result must know the list has an entry.
int Wrap(int value, int count)
{
    return count > 0 ? ((value % count) + count) % count : 0;
}

// A text the menu keeps: printable, cut to its field.
Str CleanText(const Str& text, int maxChars, const char* fallback)
{
    Str clean = HudSafeText(text.data(), maxChars);
    return clean.IsEmpty() ? Str(fallback) : clean;
}

// The label is cut and padded to 20 characters and a space follows, so the controls start in
// column 21. The fixed lines in ControlLines are spaced by hand to the same column.
void AddControls(std::vector<Str>& lines, const ActionDesc* descs, int count, bool pad)
{
    for (int i = 0; i < count; ++i) {
        const ActionDesc& d = descs[i];
        Str line;
        line.printf("%-20s %s", HudSafeText(d.label, 20).data(), ActionControlsText(d, pad).data());
        lines.push_back(line);
    }
}

} // namespace

// Values out of range or missing are replaced here, so the rest of the model can use its fields as
// indexes. The mode has to be read before the level, since FollowMode looks up the level by mode.
void MainMenuModel::ReadConfig()
{
    // Noted before role is overwritten, because cfg cannot tell a demo from a client.
    const bool wasDemo = role == MENUROLE_DEMO;
    role = CfgGetInt("net_machine_type", NET_MACHINE_TYPE_SERVER) == NET_MACHINE_TYPE_SERVER
               ? MENUROLE_SERVER
               : MENUROLE_CLIENT;
    // Demo playback is stored as a client; a menu that chose it keeps it.
    if (wasDemo && role == MENUROLE_CLIENT)
        role = MENUROLE_DEMO;
    const int gameType = CfgGetInt("game_type", GAMETYPE_ELIMINATE);
    // mode is one less than the game type, so that it can wrap from 0 in ChangeChoice. An unknown
    // type becomes GAMETYPE_ELIMINATE.
    mode = (gameType >= GAMETYPE_SINGLE && gameType <= GAMETYPE_DOWNLOAD ? gameType : GAMETYPE_ELIMINATE) - 1;
    playerName = CleanText(CfgGetStr("player_name", "Player"), kMaxNameChars, "Player");
    const int teamNumber = CfgGetInt("player_team", 1);
    // cfg counts teams from 1 and the field from 0; WriteConfig adds the 1 again.
    team = teamNumber >= 1 && teamNumber <= kTeams ? teamNumber - 1 : 0;
    const Str shipClass = CfgGetStr("player_ship", "Ship_Wasp");
    const std::vector<Str> ships = ShipList();
    const auto at = [&](const Str& name) {
        return std::find(ships.begin(), ships.end(), name) - ships.begin();
    };
    const auto chosen = at(shipClass);
    // A name that is not found gives the list's size. The search then falls back to Ship_Wasp, and
    // if the scripts do not define that either, to the first ship.
    ship = static_cast<int>(chosen < static_cast<long>(ships.size()) ? chosen : at(Str("Ship_Wasp")));
    if (ship >= static_cast<int>(ships.size()))
        ship = 0;
    // A level set in the settings stays while the mode is not changed;
    // without one the mode's own is played.
    level = HudSafeText(CfgGetStr("game_start_level", "").data(), 64);
    if (level.IsEmpty())
        FollowMode();
    serverAddress = CleanText(CfgGetStr("net_server_address", "LAN"), kMaxAddressChars, "LAN");
    gameName = CleanText(CfgGetStr("net_game_name", "TestGame"), kMaxGameNameChars, "TestGame");
}

// The level is not written here: Choose stores it at the start of a game, so a level that was just
// looked at does not replace the saved one.
void MainMenuModel::WriteConfig() const
{
    CfgSetInt("net_machine_type",
              role == MENUROLE_SERVER ? NET_MACHINE_TYPE_SERVER : NET_MACHINE_TYPE_CLIENT);
    CfgSetInt("game_type", GameType());
    CfgSetStr("player_name", playerName);
    CfgSetInt("player_team", team + 1);
    CfgSetStr("player_ship", ShipClass(ship));
    CfgSetStr("net_server_address", serverAddress);
    CfgSetStr("net_game_name", gameName);
}

int MainMenuModel::RowCount() const
{
    switch (page) {
    case MENUPAGE_MAIN:
        return MENUROW_COUNT;
    case MENUPAGE_NETWORK:
        // The heading and the rows before it are counted in kFirstLanRow, so this is more than the
        // rows that can be selected; IsNetworkRow tells which those are.
        return kFirstLanRow + static_cast<int>(lanGames.size());
    case MENUPAGE_CONTROLS:
        return static_cast<int>(ControlLines().size());
    default:
        return static_cast<int>(CreditLines().size());
    }
}

int MainMenuModel::CurrentRow() const
{
    switch (page) {
    case MENUPAGE_MAIN:
        return row;
    case MENUPAGE_NETWORK:
        return networkRow;
    default:
        // Controls and credits share one position, which Step sets back to 0 on a page change.
        return listRow;
    }
}

// A row out of range gives an empty label on every page, so callers may ask without a test of
// their own.
Str MainMenuModel::RowLabel(int r) const
{
    switch (page) {
    case MENUPAGE_MAIN:
        return r >= 0 && r < MENUROW_COUNT ? Str(kMainLabels[r]) : Str();
    case MENUPAGE_NETWORK:
        if (r >= 0 && r < NETROW_COUNT)
            return Str(kNetworkLabels[r]);
        if (r == kLanHeadingRow)
            return Str("LAN games");
        if (r >= kFirstLanRow && r < RowCount()) {
            const Str& name = lanGames[static_cast<size_t>(r - kFirstLanRow)].name;
            return name.IsEmpty() ? Str("(no name)") : name;
        }
        return Str();
    case MENUPAGE_CONTROLS: {
        // The whole list is built again for each row asked for; the text pages keep no copy.
        const std::vector<Str> lines = ControlLines();
        return r >= 0 && r < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(r)] : Str();
    }
    default: {
        const std::vector<Str> lines = CreditLines();
        return r >= 0 && r < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(r)] : Str();
    }
    }
}

// On the main page a row without a value, such as Start game, gives an empty text, and so do the
// text pages for all rows.
Str MainMenuModel::RowValue(int r) const
{
    if (page == MENUPAGE_NETWORK) {
        if (r == NETROW_ADDRESS)
            return serverAddress;
        if (r == NETROW_GAME_NAME)
            return gameName;
        // The announcement names the game and its mode; it carries no
        // player count, and the heading says so.
        if (r == kLanHeadingRow)
            return Str(lanGames.empty() ? "none heard yet" : "players not announced");
        if (r >= kFirstLanRow && r < RowCount()) {
            const MenuLanGame& game = lanGames[static_cast<size_t>(r - kFirstLanRow)];
            Str value(GameTypeName(game.gameType));
            value += "  ";
            value += game.host;
            return value;
        }
        return Str();
    }
    if (page != MENUPAGE_MAIN)
        return Str();
    switch (r) {
    case MENUROW_ROLE:
        return Str(RoleText());
    case MENUROW_MODE:
        // A client plays the mode of the server it joins.
        return Str(role == MENUROLE_CLIENT ? "Set by the server" : GameTypeName(GameType()));
    case MENUROW_LEVEL:
        // A client plays the server's level, a demo the recorded one.
        if (role == MENUROLE_CLIENT)
            return Str("Set by the server");
        if (role == MENUROLE_DEMO)
            return Str("Set by the demo");
        return level.IsEmpty() ? Str("-") : level;
    case MENUROW_NAME:
        return playerName;
    case MENUROW_TEAM:
        return Str(AllianceName(team));
    case MENUROW_SHIP:
        return ShipDisplayName(ship);
    default:
        return Str();
    }
}

// Must agree with the rows Step passes to TypeInto: the player name on the main page and the two
// fields on the network page.
bool MainMenuModel::RowTakesText(int r) const
{
    return (page == MENUPAGE_MAIN && r == MENUROW_NAME) ||
           (page == MENUPAGE_NETWORK && r >= 0 && r < NETROW_COUNT);
}

// Replaces the list but keeps the selection on the same game, found by its host because a game's
// position may change between lists. The host is noted before the old list goes.
void MainMenuModel::SetLanGames(std::vector<MenuLanGame> games)
{
    Str chosenHost;
    const bool onGame =
        networkRow >= kFirstLanRow && networkRow < kFirstLanRow + static_cast<int>(lanGames.size());
    if (onGame)
        chosenHost = lanGames[static_cast<size_t>(networkRow - kFirstLanRow)].host;
    // Names are cleaned once here, so RowLabel can show them directly. The host is cleaned later,
    // in JoinLanGame.
    for (MenuLanGame& game : games)
        game.name = HudSafeText(game.name.data(), kMaxGameNameChars);
    lanGames = std::move(games);
    // A selection on one of the text rows is not touched by a new list.
    if (!onGame)
        return;
    for (size_t i = 0; i < lanGames.size(); ++i)
        if (lanGames[i].host == chosenHost) {
            networkRow = kFirstLanRow + static_cast<int>(i);
            return;
        }
    // The selected game is gone: the row stays in place if the list is still long enough, else it
    // moves to the last game. With the third game selected and two left, it lands on the second.
    // An empty list moves it to the game name.
    networkRow = lanGames.empty()
                     ? NETROW_GAME_NAME
                     : std::min(networkRow, kFirstLanRow + static_cast<int>(lanGames.size()) - 1);
}

// False for the heading and for negative rows, so Step can pass a hover or click row without
// testing it first.
bool MainMenuModel::IsNetworkRow(int r) const
{
    return (r >= 0 && r < NETROW_COUNT) ||
           (r >= kFirstLanRow && r < kFirstLanRow + static_cast<int>(lanGames.size()));
}

// Up and down pass over the heading.
void MainMenuModel::MoveNetworkRow(int delta)
{
    const int rows = kFirstLanRow + static_cast<int>(lanGames.size());
    int r = networkRow;
    // At most one full round, so the loop ends in any case. With no games, down from the last text
    // row meets the heading, fails the test and wraps to row 0.
    for (int step = 0; step < rows; ++step) {
        r = Wrap(r + delta, rows);
        if (IsNetworkRow(r))
            break;
    }
    networkRow = r;
}

// Joins by filling in the same fields a player would set by hand and then choosing the start row.
// An index outside the list changes nothing.
MenuAction MainMenuModel::JoinLanGame(int index)
{
    if (index < 0 || index >= static_cast<int>(lanGames.size()))
        return MENU_STAY;
    const MenuLanGame& game = lanGames[static_cast<size_t>(index)];
    serverAddress = CleanText(game.host, kMaxAddressChars, "LAN");
    role = MENUROLE_CLIENT;
    // An announced type that is single player or out of range leaves the mode alone. If the type
    // differs from the current one, the level follows the new mode; if it is the same, a level
    // picked by hand stays.
    if (game.gameType > GAMETYPE_SINGLE && game.gameType <= GAMETYPE_DOWNLOAD &&
        game.gameType != GameType()) {
        mode = game.gameType - 1;
        FollowMode();
    }
    page = MENUPAGE_MAIN;
    // Choose acts on the current row, so it has to be the start row before the call.
    row = MENUROW_START;
    return Choose();
}

// Text pages leave labelChars as it was, since their rows are whole lines and not label and value.
MenuPageShape MainMenuModel::PageShape() const
{
    MenuPageShape shape;
    // The pages of text take the width (the controls in two columns); the
    // pages of choices keep the panel.
    if (page == MENUPAGE_CONTROLS || page == MENUPAGE_CREDITS) {
        shape.fullWidth = true;
        shape.columns = page == MENUPAGE_CONTROLS ? 2 : 1;
        return shape;
    }
    // Listed games' names count up to the longest fixed label; a longer one
    // is cut.
    constexpr int kWidestLabel = 14;
    for (int r = 0; r < RowCount(); ++r)
        shape.labelChars = std::max(shape.labelChars, std::min(RowLabel(r).Length(), kWidestLabel));
    return shape;
}

const char* MainMenuModel::PageName(int p)
{
    return p >= 0 && p < MENUPAGE_COUNT ? kPageNames[p] : "";
}

const char* MainMenuModel::StartBanner() const
{
    if (role == MENUROLE_DEMO)
        return "LOADING DEMO...";
    if (role == MENUROLE_CLIENT)
        return "CONNECTING ...";
    return "LOADING ...";
}

// The server role reads differently by mode, because a single player game also runs as a server
// but is joined by nobody.
const char* MainMenuModel::RoleText() const
{
    switch (role) {
    case MENUROLE_SERVER:
        return GameType() == GAMETYPE_SINGLE ? "Alone (offline)" : "Host a game";
    case MENUROLE_CLIENT:
        return "Join a server";
    default:
        return RoleName(role);
    }
}

const char* MainMenuModel::RoleName(int r)
{
    return r >= 0 && r < MENUROLE_COUNT ? kRoleNames[r] : "";
}

// Takes any number and wraps it, so -1 is the last ship. Indexing is valid because ShipList falls
// back to the built-in names and so never returns an empty list.
Str MainMenuModel::ShipClass(int s)
{
    const std::vector<Str> ships = ShipList();
    return ships[static_cast<std::size_t>(Wrap(s, static_cast<int>(ships.size())))];
}

int MainMenuModel::ShipCount()
{
    return static_cast<int>(ShipList().size());
}

Str MainMenuModel::ShipDisplayName(int s)
{
    const Str shipClass = ShipClass(s);
    // The script's shipName is preferred, cut to 24 characters. Without one the class name is
    // shown from its sixth character, "Ship_Wasp" as "Wasp", which relies on class names starting
    // with "Ship_".
    const Str name = HudSafeText(ScriptGlobalString(shipClass.data(), "shipName").data(), 24);
    if (!name.IsEmpty())
        return name;
    return Str(shipClass.data() + std::strlen("Ship_"));
}

std::vector<Str> MainMenuModel::LevelNames()
{
    return ListDataFiles(CfgGetStr("sys_dir_levels", "Levels"), ".lua");
}

// A mode without a level of its own leaves the current level in place, so the level may be one
// chosen for another mode.
void MainMenuModel::FollowMode()
{
    const Str own = ModeLevel(GameType());
    if (!own.IsEmpty())
        level = own;
}

std::vector<Str> MainMenuModel::ControlLines()
{
    return ControlLines(PadShown());
}

std::vector<Str> MainMenuModel::ControlLines(bool pad)
{
    std::vector<Str> lines;
    AddControls(lines, player1KeyDescs, P1KEY_COUNT, pad);
    AddControls(lines, generalKeyDescs, GENKEY_COUNT, pad);
    // The match start line must stay last, because the pad variant below replaces the last line.
    const char* const fixed[] = {"Escape               End game / close console",
                                 "` (left of 1)        Console",
                                 "F1                   Score table",
                                 "F2                   HUD on / off",
                                 "F3                   Mouse steering on / off",
                                 "F4                   Pause",
                                 "F9                   Screenshot (menu too)",
                                 "F11                  Status line on / off",
                                 "Enter                Start the match (host)"};
    for (const char* line : fixed)
        lines.emplace_back(line);
    if (pad)
        lines.back() = "Pad Start            Start the match (host)";
    return lines;
}

std::vector<Str> MainMenuModel::CreditLines()
{
    std::vector<Str> lines;
    Str title;
    // The minor version has at least two digits: version 1, minor 5, reads "v1.05".
    title.printf("%s v%d.%02d", strGameName.data(), nVersionMajor, nVersionMinor);
    lines.push_back(title);
    for (const char* line : {"", "Design, engine and game code: the Zendrak developers",
                             "Ships, props, sky and interface art: generated by the build",
                             "Music: composed and rendered by xm-compose",
                             "Sounds: synthesized by make-sounds", "", "Thanks for playing."})
        lines.emplace_back(line);
    return lines;
}

// Works on the selected row and ignores rows that have no list of choices. delta is 1 or -1 from
// Step.
void MainMenuModel::ChangeChoice(int delta)
{
    switch (row) {
    case MENUROW_ROLE:
        role = Wrap(role + delta, MENUROLE_COUNT);
        break;
    case MENUROW_MODE:
        mode = Wrap(mode + delta, kModes);
        // A new mode brings its own level, which replaces one picked earlier on the level row.
        FollowMode();
        break;
    case MENUROW_LEVEL: {
        // The row steps from the level shown; one not on the list starts
        // the list at its first (or, going back, its last) level.
        if (role == MENUROLE_CLIENT || role == MENUROLE_DEMO)
            break;
        const std::vector<Str> levels = LevelNames();
        if (levels.empty())
            break;
        const auto at = std::find(levels.begin(), levels.end(), level);
        // A level not on the list starts just outside it: forward from -1 gives 0, the first;
        // backward from 0 gives -1, which wraps to the last. With five levels that is index 4.
        const int current = at == levels.end() ? (delta > 0 ? -1 : 0) : static_cast<int>(at - levels.begin());
        level = levels[static_cast<size_t>(Wrap(current + delta, static_cast<int>(levels.size())))];
        break;
    }
    case MENUROW_TEAM:
        team = Wrap(team + delta, kTeams);
        break;
    case MENUROW_SHIP:
        ship = Wrap(ship + delta, ShipCount());
        break;
    default:
        break;
    }
}

// Backspace is applied before the text, so with both in one frame the old last character goes and
// the new ones stay. Characters beyond the limit or outside 32 to 125 are dropped, not replaced by
// '?' as in HudSafeText. The field may end up empty.
void MainMenuModel::TypeInto(Str& field, const MenuInput& input, int maxChars)
{
    if (input.backspace && !field.IsEmpty())
        field.remove(field.Length() - 1);
    for (char c : input.text) {
        const int code = static_cast<unsigned char>(c);
        if (code >= 32 && code <= 125 && field.Length() < maxChars) {
            // Makes a one-character C string, so that the character can be appended as text.
            const char one[2] = {c, '\0'};
            field += one;
        }
    }
}

// Carries out the current row. The settings row raises a flag for the caller and stays in the
// menu; choice rows do nothing here. For a start the fields are stored first, then the level.
MenuAction MainMenuModel::Choose()
{
    if (row == MENUROW_QUIT)
        return MENU_QUIT_ESCAPE;
    if (row == MENUROW_SETTINGS)
        settingsRequested = true;
    if (row != MENUROW_START)
        return MENU_STAY;
    // Typing may have emptied the name, so a game does not start without one.
    if (playerName.IsEmpty())
        playerName = "Player";
    WriteConfig();
    // Demo playback is stored as a client. A client joins whatever mode is
    // on the row: the server it finds decides the mode.
    CfgSetInt("net_machine_type", role % 2);
    // The level row's level: a mode chosen here picked its own (the
    // script's modeLevels), so that a host and the clients who chose the
    // same mode load the same level.
    if (level.IsEmpty())
        FollowMode();
    // If the mode has no level either, the saved start level is left as it is.
    if (!level.IsEmpty())
        CfgSetStr("game_start_level", level);
    return MENU_START_GAME;
}

// Applies one frame of input in a fixed order: page change, then pointer, keys and typing on the
// page shown. Settings are stored at the end of nearly every path, so cfg follows the menu without
// a separate save.
MenuAction MainMenuModel::Step(const MenuInput& in)
{
    const int pageBefore = page;
    // A click on a tab wins over the key for the next page. A click on the tab already shown is no
    // change, and the frame goes on as usual.
    if (in.clickPage >= 0 && in.clickPage < MENUPAGE_COUNT)
        page = in.clickPage;
    else if (in.nextPage)
        page = Wrap(page + 1, MENUPAGE_COUNT);
    if (page != pageBefore) {
        // The rest of this frame's input belonged to the page that was shown.
        listRow = 0;
        WriteConfig();
        return MENU_STAY;
    }

    MenuAction action = MENU_STAY;
    if (page == MENUPAGE_MAIN) {
        // Leaves before anything else is applied; earlier frames have already stored their
        // changes.
        if (in.escape)
            return MENU_QUIT_ESCAPE;
        // The pointer sets the row first and the keys move on from it, so in a frame with both the
        // keys have the last word.
        if (in.hoverRow >= 0 && in.hoverRow < MENUROW_COUNT)
            row = in.hoverRow;
        if (in.up)
            row = Wrap(row - 1, MENUROW_COUNT);
        if (in.down)
            row = Wrap(row + 1, MENUROW_COUNT);
        if (in.left)
            ChangeChoice(-1);
        if (in.right)
            ChangeChoice(1);
        // Tested after the moves above, so typed text goes to the row selected now, not to the one
        // the frame began with.
        if (row == MENUROW_NAME)
            TypeInto(playerName, in, kMaxNameChars);
        if (in.clickRow >= 0 && in.clickRow < MENUROW_COUNT) {
            row = in.clickRow;
            // These three rows are carried out by a click. On the others a click steps the value
            // on, or back with clickBack, and on the name row it just selects.
            if (row == MENUROW_START || row == MENUROW_QUIT || row == MENUROW_SETTINGS)
                action = Choose();
            else
                ChangeChoice(in.clickBack ? -1 : 1);
        }
        // Enter is ignored if the click in this frame already gave an action, so a start or quit
        // is not carried out twice.
        if (in.enter && action == MENU_STAY)
            action = Choose();
    } else if (in.escape) {
        // Away from the main page Escape goes back to it and does not quit.
        page = MENUPAGE_MAIN;
    } else if (page == MENUPAGE_NETWORK) {
        // The stored row may be one that cannot be selected, so it is moved to the address before
        // it is used.
        if (!IsNetworkRow(networkRow))
            networkRow = NETROW_ADDRESS;
        if (IsNetworkRow(in.hoverRow))
            networkRow = in.hoverRow;
        // A click on a listed game joins it at once, while a click on a text row just selects it
        // for typing. The direct return skips the WriteConfig at the end, which Choose has already
        // done.
        if (IsNetworkRow(in.clickRow)) {
            networkRow = in.clickRow;
            if (networkRow >= kFirstLanRow)
                return JoinLanGame(networkRow - kFirstLanRow);
        }
        // With up and down together, down wins.
        if (in.up || in.down)
            MoveNetworkRow(in.down ? 1 : -1);
        if (networkRow < NETROW_COUNT)
            TypeInto(networkRow == NETROW_ADDRESS ? serverAddress : gameName, in,
                     networkRow == NETROW_ADDRESS ? kMaxAddressChars : kMaxGameNameChars);
        if (in.enter && networkRow >= kFirstLanRow)
            return JoinLanGame(networkRow - kFirstLanRow);
        if (in.enter)
            page = MENUPAGE_MAIN;
    } else {
        const int lines = RowCount();
        if (in.up)
            listRow = std::max(0, listRow - 1);
        // Text pages stop at both ends and do not wrap. The inner max keeps the limit at 0 if the
        // page has no lines.
        if (in.down)
            listRow = std::min(std::max(0, lines - 1), listRow + 1);
        if (in.enter)
            page = MENUPAGE_MAIN;
    }
    // For a start Choose has already stored everything, the machine type included, so it is not
    // written again.
    if (action != MENU_START_GAME)
        WriteConfig();
    return action;
}

namespace {

// The highlight bar's marker ends 17 texels into its 256 (make-art's
// Enabler.tga), and the bar is stretched over the row.
constexpr float kMarkerEnd = 17.0f / 256.0f;

} // namespace

// Works upward from the bottom edge: tabs, message line, rows, then the title, with y growing
// toward the top. For 1280x720 the scale is 1, a line is 16 high and the rows get the band from y
// 86 to 532, which is 446 high. Sizes below 1 are raised to 1.
MenuLayout ComputeMenuLayout(int width, int height, int rowCount, int currentRow, const MenuPageShape& shape)
{
    MenuLayout l;
    const float w = static_cast<float>(std::max(1, width));
    const float h = static_cast<float>(std::max(1, height));
    l.scale = static_cast<float>(std::max(1, std::min(width / 1000, height / 750)));
    l.charWidth = 7.0f * l.scale;
    l.charHeight = 14.0f * l.scale;
    const float margin = std::floor(std::max(2.0f, w * 0.06f));
    const float lineH = l.charHeight + 2.0f * l.scale;

    // Tabs along the bottom, the title band near the top.
    const float tabY = 4.0f * l.scale;
    constexpr float kPages = MENUPAGE_COUNT;
    for (int p = 0; p < MENUPAGE_COUNT; ++p)
        l.tabs[p] = {std::floor(w * static_cast<float>(p) / kPages), tabY, std::floor(w / kPages) - 2.0f,
                     lineH};
    // The title stays at least two lines above the tabs, so in a very low window it moves up from
    // its usual 88 percent.
    const float titleY = std::floor(std::max(tabY + 2 * lineH, h * 0.88f - l.charHeight * 0.5f));
    const float versionW = 5.0f * l.charWidth;
    l.version = {w - versionW - margin * 0.5f, titleY, versionW, lineH};
    l.title = {margin, titleY, std::max(0.0f, l.version.x - margin - 4.0f), lineH};

    const float rowsTop = std::min(titleY - 2.0f, std::floor(h * 0.74f));
    // One line above the tabs is kept for the menu's message.
    l.message = {margin, tabY + lineH + 2.0f * l.scale, std::max(1.0f, w - 2 * margin), lineH};
    const float rowsBottom = std::max(l.message.y + lineH + 2.0f * l.scale, std::floor(h * 0.12f));
    // Can be 0 in a low window, never negative; the limits below still leave room for one row.
    const float area = std::max(0.0f, rowsTop - rowsBottom);
    const float rowsW = w < 640.0f || shape.fullWidth ? w - 2 * margin : std::floor(w * 0.46f) - margin;
    // Columns side by side with two characters between them, while each
    // keeps room for a line of 24 characters.
    const float gap = 2.0f * l.charWidth;
    int columns = std::max(1, shape.columns);
    // Drops a column at a time until the rest are wide enough. At scale 1 a column needs 168
    // pixels: a full-width page in a window 400 wide has (352 - 14) / 2 = 169 and keeps two, at
    // 380 it has 161 and falls back to one.
    while (columns > 1 && (rowsW - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns) <
                              24.0f * l.charWidth)
        --columns;
    const float colW = std::max(
        1.0f, std::floor((rowsW - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns)));
    // Rounds up, so 25 rows in two columns need 13 to a column.
    const int rowsPerColumn = rowCount > 0 ? (rowCount + columns - 1) / columns : 0;
    float pitch = std::floor(std::min(lineH * 2.0f, rowsPerColumn > 0 ? area / rowsPerColumn : area));
    // Rows spread to at most two line heights and never come closer than one, so they do not
    // overlap; rows that no longer fit have to scroll.
    pitch = std::max(pitch, lineH);
    const int perColumn = std::max(1, static_cast<int>(area / pitch));
    const int capacity = perColumn * columns;
    int visible = std::clamp(capacity, std::min(1, rowCount), std::max(0, rowCount));
    // Rows that do not all fit leave their last slot to say so.
    const bool scrolls = rowCount > capacity && capacity >= 2;
    if (scrolls)
        visible = capacity - 1;
    // Keeps the current row near the middle and stops at both ends. With one column, 40 rows and
    // 446 pixels the pitch is 16 and the capacity 27, so 26 rows show: row 20 starts the view at
    // 7, row 39 at 14.
    l.firstVisible = std::clamp(currentRow - visible / 2, 0, std::max(0, rowCount - visible));
    // Fills a column from the top down before it goes to the next, and centres the line in its
    // pitch. With a pitch of 32 below 532 the first row lies at 532 - 32 + 8 = 508.
    const auto slot = [&](int i) {
        const int column = i / perColumn, k = i % perColumn;
        return MenuRect{margin + static_cast<float>(column) * (colW + gap),
                        rowsTop - pitch * static_cast<float>(k + 1) + (pitch - lineH) * 0.5f, colW, lineH};
    };
    for (int i = 0; i < visible; ++i)
        l.rows.push_back(slot(i));
    if (scrolls)
        l.more = slot(visible);
    // Text starts after the marker, which widens with the stretched bar: a column 512 wide has it
    // end at 34, so the label begins at 40.
    l.labelPad = std::max(22.0f * l.scale, std::ceil(colW * kMarkerEnd) + 6.0f * l.scale);
    const float defaultLabel = std::min(std::floor(colW * 0.45f), 18.0f * l.charWidth);
    // Three characters are added as space between label and value. With 11 characters and a pad of
    // 40 this gives 40 + 14 * 7 = 138.
    l.labelWidth = shape.labelChars > 0 ? l.labelPad + static_cast<float>(shape.labelChars + 3) * l.charWidth
                                        : defaultLabel;
    // Leaves at least 40 percent of the column for the value.
    l.labelWidth = std::min(l.labelWidth, std::floor(colW * 0.6f));

    // The ship turns in the right half, its name below it; a narrow window
    // has no room for it (the ship row names it), nor a page of text.
    if (w >= 640.0f && !shape.fullWidth) {
        const float rightX = std::floor(w * 0.5f);
        // Starts one line above rowsBottom to leave room for the name. When this part is skipped
        // both rectangles keep their initial values.
        l.shipArea = {rightX, rowsBottom + lineH, w - rightX - margin,
                      std::max(0.0f, rowsTop - rowsBottom - lineH)};
        l.shipName = {rightX, rowsBottom, w - rightX - margin, lineH};
    }
    return l;
}
