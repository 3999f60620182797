// The main menu's rows, choices, settings keys and results, and its layout.
#include "UiTestHelpers.h"

#include <Game/Core/Config.h>
#include <Game/Core/KeyTables.h>
#include <Game/Ui/MainMenuModel.h>
#include <Game/Core/GameEnums.h>
#include <Input/KeyCodes.h>

#include <Utils/DataPath.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

namespace {

// Fixture that drives one MainMenuModel the way the game would, through MenuInput values given to
// Step. Press and Type build a fresh input for each call, so no key stays held from one step to
// the next. Tests also set the model's fields directly to reach a state, and look at the settings
// that Step writes back.
class MainMenuModelTest : public UiTest {
protected:
    // Takes a plain function, so the small setters below can be passed by name and one call stands
    // for one key press.
    MenuAction Press(void (*set)(MenuInput&))
    {
        MenuInput in;
        set(in);
        return menu.Step(in);
    }
    // Text and backspace travel in the same input; an empty text with backspace true is a lone
    // backspace.
    MenuAction Type(const std::string& text, bool backspace = false)
    {
        MenuInput in;
        in.text = text;
        in.backspace = backspace;
        return menu.Step(in);
    }
    MainMenuModel menu;
};

// Each of these setters raises one flag in an input that is otherwise empty.
void Up(MenuInput& in)
{
    in.up = true;
}
void Down(MenuInput& in)
{
    in.down = true;
}
void Left(MenuInput& in)
{
    in.left = true;
}
void Right(MenuInput& in)
{
    in.right = true;
}
void Enter(MenuInput& in)
{
    in.enter = true;
}
void Escape(MenuInput& in)
{
    in.escape = true;
}
void NextPage(MenuInput& in)
{
    in.nextPage = true;
}

TEST_F(MainMenuModelTest, RowsWrapBothWays)
{
    EXPECT_EQ(menu.RowCount(), 9);
    EXPECT_EQ(menu.row, MENUROW_ROLE);
    Press(Up);
    EXPECT_EQ(menu.row, MENUROW_QUIT);
    Press(Down);
    EXPECT_EQ(menu.row, MENUROW_ROLE);
    // Nine steps over nine rows are one full round and end where they began.
    for (int i = 0; i < 9; ++i)
        Press(Down);
    EXPECT_EQ(menu.row, MENUROW_ROLE);
    // The order here has to match the MENUROW values, since the loop uses its counter as the row
    // number.
    const char* labels[] = {"Role", "Game mode",  "Level",    "Player name", "Team",
                            "Ship", "Start game", "Settings", "Quit"};
    for (int r = 0; r < 9; ++r)
        EXPECT_STREQ(menu.RowLabel(r).data(), labels[r]);
}

TEST_F(MainMenuModelTest, ChoicesWrapWithinTheirRows)
{
    struct Case {
        int row;
        int count;
        // A pointer to the member lets one loop serve four different fields of the model.
        int MainMenuModel::*value;
        const char* firstName; // the value shown after wrapping left from choice 0
    } cases[] = {
        {MENUROW_MODE, 5, &MainMenuModel::mode, "DOWNLOAD"},
        {MENUROW_TEAM, 4, &MainMenuModel::team, "Yellow"},
        {MENUROW_SHIP, 5, &MainMenuModel::ship, "Wasp"},
        {MENUROW_ROLE, 3, &MainMenuModel::role, "Demo playback"},
    };
    // The role case stands last, because the text of the mode row depends on the role.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        menu.row = c.row;
        menu.*c.value = 0;
        // From choice 0 a step to the left lands on the last one: count - 1, which is 4 for the
        // five modes.
        Press(Left);
        EXPECT_EQ(menu.*c.value, c.count - 1);
        EXPECT_STREQ(menu.RowValue(c.row).data(), c.firstName);
        Press(Right);
        EXPECT_EQ(menu.*c.value, 0);
        for (int i = 0; i < c.count; ++i)
            Press(Right);
        EXPECT_EQ(menu.*c.value, 0);
    }
    // Mode values are the game types, Single Player first (a host's; a
    // client's mode is its server's).
    menu.role = MENUROLE_SERVER;
    // The model counts modes from 0 while the game types start at 1, so mode 0 is GAMETYPE_SINGLE
    // and mode 1 is GAMETYPE_ELIMINATE.
    menu.mode = 0;
    EXPECT_STREQ(menu.RowValue(MENUROW_MODE).data(), "Single Player");
    menu.mode = 1;
    EXPECT_STREQ(menu.RowValue(MENUROW_MODE).data(), "ELIMINATE");
}

// The level row lists the levels of every data directory (a mod's beside
// the game's), steps through them, and the start plays the one shown.
TEST_F(MainMenuModelTest, TheLevelRowListsEveryLevelOnTheDataPathAndStartsTheChosenOne)
{
    // The process number in the name keeps test runs at the same time out of each other's files.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zendrak-menu-levels-" + std::to_string(::getpid()));
    // A run that was broken off may have left files behind under the same number, and they would
    // show up as extra levels.
    std::filesystem::remove_all(root);
    // Solo lies in both directories and has to be listed once; the text file is not a level and
    // has to be left out.
    for (const char* file : {"game/Levels/Arena.lua", "game/Levels/Solo.lua", "game/Levels/Readme.txt",
                             "mod/Levels/Zz_Moon.lua", "mod/Levels/Solo.lua"}) {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "-- level\n";
    }
    // The list of data directories is shared by the whole process, so it is emptied first to leave
    // only the two made here.
    ClearDataDirs();
    AddDataDir(Str((root / "mod").c_str()));
    AddDataDir(Str((root / "game").c_str()));
    // The place in this Lua list is the game type: Solo belongs to type 1, single player, and
    // Arena to type 2.
    ASSERT_EQ(luaL_dostring(L, "modeLevels = { 'Solo', 'Arena' }"), LUA_OK);

    std::vector<std::string> names;
    for (const Str& name : MainMenuModel::LevelNames())
        names.emplace_back(name.data());
    // The names are merged from both directories, without their extension and in alphabetical
    // order, which is also the order Left and Right step through.
    EXPECT_EQ(names, (std::vector<std::string>{"Arena", "Solo", "Zz_Moon"}));

    CfgSetInt("game_type", GAMETYPE_SINGLE);
    // An empty name means that no level is configured, so the row falls back to the one of the
    // mode.
    CfgSetStr("game_start_level", Str(""));
    menu.ReadConfig();
    menu.role = MENUROLE_SERVER;
    EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(), "Solo"); // the mode's own
    menu.row = MENUROW_LEVEL;
    Press(Right);
    EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(), "Zz_Moon");
    Press(Right);
    EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(), "Arena"); // wraps round
    // Going left from Arena, the first, wraps to Zz_Moon, and the second press reaches Solo.
    Press(Left);
    Press(Left);
    EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(), "Solo");
    Press(Left);
    EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(), "Arena");
    // One more step left wraps from Arena to Zz_Moon. That is neither the mode's own level nor the
    // first of the list, so the start below has to store what the row shows.
    Press(Left);
    menu.row = MENUROW_START;
    ASSERT_EQ(Press(Enter), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("game_start_level", "").data(), "Zz_Moon");

    // A configured level is shown; changing the mode shows the mode's.
    menu.ReadConfig();
    EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(), "Zz_Moon");
    menu.row = MENUROW_MODE;
    // One step on from single player is ELIMINATE, the second place in modeLevels, and its level
    // replaces the configured one.
    Press(Right);
    EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(), "Arena");

    // A client plays its server's level and a demo the recorded one: the
    // row says so and does not change.
    for (int role : {MENUROLE_CLIENT, MENUROLE_DEMO}) {
        menu.role = role;
        menu.row = MENUROW_LEVEL;
        Press(Right);
        EXPECT_STREQ(menu.RowValue(MENUROW_LEVEL).data(),
                     role == MENUROLE_CLIENT ? "Set by the server" : "Set by the demo");
        // The row's fixed text only covers the choice. The level itself is kept and shows again
        // once the role is the host's.
        EXPECT_STREQ(menu.level.data(), "Arena");
    }
    // Emptied again before the files are removed, so that later tests do not search directories
    // that are gone.
    ClearDataDirs();
    std::filesystem::remove_all(root);
}

TEST_F(MainMenuModelTest, KeysAreWrittenBackAndReadAgain)
{
    menu.role = MENUROLE_CLIENT;
    // The model's index is one below the game type, and the setting read further down is the game
    // type itself.
    menu.mode = GAMETYPE_COLLECT - 1;
    menu.team = 2;
    menu.ship = 1;
    // A quote, a bracket and Lua's comment mark in a name: the setting has to be stored as a
    // value. If it were pasted into Lua source, this text would end the string early.
    menu.playerName = "Ann\"); x() --";
    menu.serverAddress = "10.0.0.7";
    menu.gameName = "Friday";
    // Even an input without any key writes all choices back, so fields set directly above reach
    // the settings.
    EXPECT_EQ(menu.Step(MenuInput()), MENU_STAY);

    EXPECT_EQ(CfgGetInt("net_machine_type", -1), 0);
    EXPECT_EQ(CfgGetInt("game_type", -1), GAMETYPE_COLLECT);
    // Teams are stored from 1 and kept from 0 in the model, so index 2 is written as 3.
    EXPECT_EQ(CfgGetInt("player_team", -1), 3);
    // The ship is stored by name and not by its index, so ReadConfig has to look the name up to
    // get back to 1.
    EXPECT_STREQ(CfgGetStr("player_ship", "").data(), "Ship_Cadillac");
    EXPECT_STREQ(CfgGetStr("player_name", "").data(), "Ann\"); x() --");
    EXPECT_EQ(CfgType("player_name"), "string");
    EXPECT_STREQ(CfgGetStr("net_server_address", "").data(), "10.0.0.7");
    EXPECT_STREQ(CfgGetStr("net_game_name", "").data(), "Friday");

    // A second model knows nothing of the first, so its values can only have come from the
    // settings.
    MainMenuModel again;
    again.ReadConfig();
    EXPECT_EQ(again.role, MENUROLE_CLIENT);
    EXPECT_EQ(again.GameType(), GAMETYPE_COLLECT);
    EXPECT_EQ(again.team, 2);
    EXPECT_EQ(again.ship, 1);
    EXPECT_STREQ(again.playerName.data(), "Ann\"); x() --");
    EXPECT_STREQ(again.serverAddress.data(), "10.0.0.7");
    EXPECT_STREQ(again.gameName.data(), "Friday");
}

TEST_F(MainMenuModelTest, BadSettingsReadAsDefaults)
{
    // Numbers out of range, an unknown ship, an overlong name of control bytes and a number where
    // a text belongs, all in one table, so that one bad entry cannot spoil the reading of the
    // others.
    luaL_dostring(L, "cfg = { net_machine_type = 7, game_type = 9, player_team = 0, player_ship = 'Ship_X',"
                     " player_name = string.rep('\\1', 300), net_game_name = 5 }");
    menu.ReadConfig();
    EXPECT_EQ(menu.role, MENUROLE_CLIENT);
    EXPECT_EQ(menu.GameType(), GAMETYPE_ELIMINATE);
    // 0 is below the first stored team number, 1. Taking off one without a check would give the
    // index -1.
    EXPECT_EQ(menu.team, 0);
    EXPECT_EQ(menu.ship, 4);
    // Of the 300 control bytes 15 are kept, each as a question mark.
    EXPECT_EQ(std::string(menu.playerName.data()), std::string(15, '?'));
    EXPECT_STREQ(menu.gameName.data(), "TestGame");
    // With no settings table at all the role becomes the server's, while an unknown machine type
    // in an existing table reads as the client's. The two cases are decided separately.
    luaL_dostring(L, "cfg = nil");
    menu.ReadConfig();
    EXPECT_EQ(menu.role, MENUROLE_SERVER);
    EXPECT_STREQ(menu.playerName.data(), "Player");
}

TEST_F(MainMenuModelTest, EnterOnStartStoresTheRoleAndStarts)
{
    struct Case {
        int role;
        int mode;
        int machineType;
        const char* banner;
    } cases[] = {
        {MENUROLE_CLIENT, GAMETYPE_ELIMINATE - 1, 0, "CONNECTING ..."},
        {MENUROLE_SERVER, GAMETYPE_CAPTURE - 1, 1, "LOADING ..."},
        {MENUROLE_DEMO, GAMETYPE_DOWNLOAD - 1, 0, "LOADING DEMO..."},
        // Single player runs as a server without clients; a client joins
        // a server whatever the mode row says (the server decides it).
        {MENUROLE_SERVER, GAMETYPE_SINGLE - 1, 1, "LOADING ..."},
        {MENUROLE_CLIENT, GAMETYPE_SINGLE - 1, 0, "CONNECTING ..."},
    };
    // A demo stores the same machine type as a client, 0, so that setting alone does not tell them
    // apart; the banner still does, because it goes by the role in the menu.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        menu.row = MENUROW_START;
        menu.role = c.role;
        menu.mode = c.mode;
        EXPECT_EQ(Press(Enter), MENU_START_GAME);
        EXPECT_EQ(CfgGetInt("net_machine_type", -1), c.machineType);
        EXPECT_STREQ(menu.StartBanner(), c.banner);
    }
}

TEST_F(MainMenuModelTest, AModeChosenInTheMenuPlaysItsOwnLevel)
{
    ASSERT_EQ(luaL_dostring(L, "modeLevels = { 'Solo', 'Arena', 'Capture', 'Collect', 'Download' }"), LUA_OK);
    // A configured level stays while the mode is not changed here.
    CfgSetInt("game_type", GAMETYPE_SINGLE);
    // Example is not in modeLevels, so if it is still there after the start, the configured name
    // was left alone.
    CfgSetStr("game_start_level", Str("Example"));
    menu.ReadConfig();
    menu.row = MENUROW_START;
    ASSERT_EQ(Press(Enter), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("game_start_level", "").data(), "Example");

    // Changing the mode, back and forth, picks that mode's level.
    menu.row = MENUROW_MODE;
    Press(Right);
    Press(Right);
    // Two steps right and one left go over ELIMINATE and CAPTURE back to ELIMINATE, so the level
    // has to follow the mode now shown and not the first change.
    Press(Left);
    ASSERT_EQ(menu.GameType(), GAMETYPE_ELIMINATE);
    menu.row = MENUROW_START;
    ASSERT_EQ(Press(Enter), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("game_start_level", "").data(), "Arena");

    // Without a configured level the mode's own is played; a list without
    // the mode leaves the level as it is.
    CfgSetInt("game_type", GAMETYPE_COLLECT);
    CfgSetStr("game_start_level", Str(""));
    menu.ReadConfig();
    menu.row = MENUROW_START;
    ASSERT_EQ(Press(Enter), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("game_start_level", "").data(), "Collect");
    // The list now ends after type 1, so DOWNLOAD, the fifth, has no entry. The step below finds
    // nothing and the level chosen before stays.
    ASSERT_EQ(luaL_dostring(L, "modeLevels = { 'Solo' }"), LUA_OK);
    menu.row = MENUROW_MODE;
    Press(Right);
    menu.row = MENUROW_START;
    ASSERT_EQ(Press(Enter), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("game_start_level", "").data(), "Collect");

    // Joining a listed game of another mode loads that mode's level.
    ASSERT_EQ(luaL_dostring(L, "modeLevels = { 'Solo', 'Arena', 'Capture', 'Collect', 'Download' }"), LUA_OK);
    // Reads the DOWNLOAD mode stored by the last start, so the CAPTURE game joined below is of a
    // different mode.
    menu.ReadConfig();
    menu.page = MENUPAGE_NETWORK;
    menu.SetLanGames({{Str("Friday"), Str("10.0.0.7"), GAMETYPE_CAPTURE}});
    MenuInput click;
    click.clickRow = MainMenuModel::kFirstLanRow;
    // A click on a listed game starts at once, without a visit to the start row.
    ASSERT_EQ(menu.Step(click), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("game_start_level", "").data(), "Capture");
}

TEST_F(MainMenuModelTest, EnterEscapeAndQuitResults)
{
    // Enter acts only on rows that do something; on these choice and text rows it neither starts
    // nor leaves.
    for (int r : {MENUROW_ROLE, MENUROW_MODE, MENUROW_NAME, MENUROW_TEAM, MENUROW_SHIP}) {
        menu.row = r;
        EXPECT_EQ(Press(Enter), MENU_STAY) << r;
    }
    menu.row = MENUROW_QUIT;
    EXPECT_EQ(Press(Enter), MENU_QUIT_ESCAPE);
    menu.row = MENUROW_NAME;
    // Escape on the main page quits from any row, so the name row, which takes typed text, does
    // not swallow it.
    EXPECT_EQ(Press(Escape), MENU_QUIT_ESCAPE);

    // On another page Escape goes back to the main page.
    Press(NextPage);
    EXPECT_EQ(menu.page, MENUPAGE_NETWORK);
    EXPECT_EQ(Press(Escape), MENU_STAY);
    EXPECT_EQ(menu.page, MENUPAGE_MAIN);
}

TEST_F(MainMenuModelTest, MouseWorksTheSameRows)
{
    MenuInput hover;
    // Hovering selects the row and leaves its value alone; only a click changes a choice.
    hover.hoverRow = MENUROW_TEAM;
    menu.Step(hover);
    EXPECT_EQ(menu.row, MENUROW_TEAM);
    MenuInput click;
    click.clickRow = MENUROW_SHIP;
    menu.ship = 4;
    menu.Step(click);
    EXPECT_EQ(menu.ship, 0) << "a click moves to the next choice, wrapping";
    // The input still holds the click on the ship row, so this is the same click in the other
    // direction and takes 0 back to 4.
    click.clickBack = true;
    menu.Step(click);
    EXPECT_EQ(menu.ship, 4);
    // Started afresh, as the backward flag would otherwise go along with the next clicks.
    click = MenuInput();
    click.clickRow = MENUROW_START;
    EXPECT_EQ(menu.Step(click), MENU_START_GAME);
    click.clickRow = MENUROW_QUIT;
    EXPECT_EQ(menu.Step(click), MENU_QUIT_ESCAPE);
    click = MenuInput();
    click.clickPage = MENUPAGE_CREDITS;
    menu.Step(click);
    EXPECT_EQ(menu.page, MENUPAGE_CREDITS);
}

TEST_F(MainMenuModelTest, NamesAndAddressesAreTyped)
{
    menu.row = MENUROW_NAME;
    menu.playerName = "";
    Type("Ace\x01\t Pilot");
    // Typed control bytes are dropped without a trace, unlike those in a stored name, which
    // ReadConfig turns into question marks. The one space left is the one typed before Pilot.
    EXPECT_STREQ(menu.playerName.data(), "Ace Pilot");
    Type("", true);
    EXPECT_STREQ(menu.playerName.data(), "Ace Pilo");
    Type(std::string(300, 'z'));
    // The 300 letters are added up to the limit, and what no longer fits is ignored.
    EXPECT_EQ(menu.playerName.Length(), MainMenuModel::kMaxNameChars);
    // Letters typed on another row change nothing.
    menu.row = MENUROW_TEAM;
    Type("abc");
    EXPECT_EQ(menu.playerName.Length(), MainMenuModel::kMaxNameChars);

    Press(NextPage);
    ASSERT_EQ(menu.page, MENUPAGE_NETWORK);
    menu.serverAddress = "";
    // The network page opens on the address row, so the text goes there first and one step down
    // reaches the game name.
    Type("192.168.1.9");
    Press(Down);
    menu.gameName = "";
    Type("Night");
    // No start is needed: the step that takes the text also writes the setting.
    EXPECT_STREQ(CfgGetStr("net_server_address", "").data(), "192.168.1.9");
    EXPECT_STREQ(CfgGetStr("net_game_name", "").data(), "Night");
}

TEST_F(MainMenuModelTest, TheNetworkPageListsLanGamesAndEnterJoinsOne)
{
    Press(NextPage);
    ASSERT_EQ(menu.page, MENUPAGE_NETWORK);
    // Without games: the two typed rows and the heading, which up and down
    // pass over.
    EXPECT_EQ(menu.RowCount(), 3);
    EXPECT_STREQ(menu.RowValue(MainMenuModel::kLanHeadingRow).data(), "none heard yet");
    // The first press goes to the game name. The second skips the heading and, with no games below
    // it, wraps to the address.
    Press(Down);
    Press(Down);
    EXPECT_EQ(menu.networkRow, NETROW_ADDRESS);

    menu.SetLanGames({{Str("Friday"), Str("10.0.0.7"), GAMETYPE_CAPTURE},
                      {Str("Lunch"), Str("10.0.0.9"), GAMETYPE_DOWNLOAD}});
    // Two typed rows, the heading and two games; the row count grows with the list, so it has to
    // be asked for again after each SetLanGames.
    ASSERT_EQ(menu.RowCount(), 5);
    // The announcement has no player count: the heading says so.
    EXPECT_STREQ(menu.RowValue(MainMenuModel::kLanHeadingRow).data(), "players not announced");
    EXPECT_STREQ(menu.RowLabel(MainMenuModel::kFirstLanRow).data(), "Friday");
    EXPECT_STREQ(menu.RowValue(MainMenuModel::kFirstLanRow).data(), "CAPTURE  10.0.0.7");
    EXPECT_FALSE(menu.RowTakesText(MainMenuModel::kFirstLanRow));
    Press(Down);
    Press(Down);
    EXPECT_EQ(menu.networkRow, MainMenuModel::kFirstLanRow) << "the heading is passed over";
    // Moves on to the second game, Lunch, which the checks after the list changes rely on.
    Press(Down);
    Type("typed");
    EXPECT_STREQ(menu.serverAddress.data(), "LAN") << "a game row takes no text";

    // The chosen game stays chosen when one before it goes.
    menu.SetLanGames({{Str("Lunch"), Str("10.0.0.9"), GAMETYPE_DOWNLOAD}});
    // Friday is gone and Lunch has moved up one place, so the selected row number has to go down
    // with it. Keeping the old number would point past the end of the list.
    EXPECT_EQ(menu.networkRow, MainMenuModel::kFirstLanRow);

    // Set to the server's role on purpose of the check: joining a game has to turn this machine
    // into a client whatever was chosen before.
    menu.role = MENUROLE_SERVER;
    ASSERT_EQ(Press(Enter), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("net_server_address", "").data(), "10.0.0.9");
    EXPECT_EQ(CfgGetInt("net_machine_type", -1), NET_MACHINE_TYPE_CLIENT);
    // The mode comes from the announced game and not from the menu's own mode row.
    EXPECT_EQ(CfgGetInt("game_type", -1), GAMETYPE_DOWNLOAD);
    EXPECT_EQ(menu.page, MENUPAGE_MAIN);

    // When every game goes, the choice falls back to a typed row; a click
    // on a listed game joins it too.
    menu.page = MENUPAGE_NETWORK;
    // The selected row no longer exists after this, so the choice moves up past the heading to the
    // last typed row.
    menu.SetLanGames({});
    EXPECT_EQ(menu.networkRow, NETROW_GAME_NAME);
    menu.SetLanGames({{Str("Click"), Str("10.0.0.3"), GAMETYPE_ELIMINATE}});
    MenuInput click;
    // The heading is a row like the others to the mouse, but a click on it must not join anything.
    click.clickRow = MainMenuModel::kLanHeadingRow;
    EXPECT_EQ(menu.Step(click), MENU_STAY);
    click.clickRow = MainMenuModel::kFirstLanRow;
    EXPECT_EQ(menu.Step(click), MENU_START_GAME);
    EXPECT_STREQ(CfgGetStr("net_server_address", "").data(), "10.0.0.3");
    EXPECT_EQ(CfgGetInt("game_type", -1), GAMETYPE_ELIMINATE);
}

TEST(MainMenuControls, EveryActionIsListedWithItsKeys)
{
    const std::vector<Str> lines = MainMenuModel::ControlLines();
    // Looks for the label at the start of a line only, so a word that also appears among the keys
    // does not match.
    auto find = [&](const char* label) -> std::string {
        for (const Str& line : lines)
            if (std::string(line.data()).rfind(label, 0) == 0)
                return line.data();
        return "";
    };
    // Both tables are walked, so an action added to either is checked here without a change to
    // this test.
    for (const ActionTableVexo* table : {&player1Keys, &generalKeys})
        for (const ActionTableVexo::Action& a : table->actions) {
            const std::string line = find(a.desc.label);
            ASSERT_FALSE(line.empty()) << a.desc.label;
            // Key 0 means that no key is bound, and such a line may end in a dash; the last two
            // characters tell the cases apart.
            if (a.desc.key != 0) {
                EXPECT_NE(line.substr(line.size() - 2), " -") << "a bound key is named: " << line;
            }
        }
    // The leading space ties the match to a key's name, away from the letters of the label.
    EXPECT_NE(find("Forward").find(" W"), std::string::npos) << find("Forward");
    EXPECT_NE(find("Use").find("Space"), std::string::npos);
    EXPECT_NE(find("Switch").find("Tab"), std::string::npos);
    EXPECT_NE(find("Fire").find("/"), std::string::npos) << "key and mouse button";
}

TEST(MainMenuLayout, FitsFromTinyToHugeWindows)
{
    for (auto [w, h] :
         {std::pair{100, 100}, {800, 600}, {1024, 768}, {4000, 3000}, {3000, 200}, {200, 3000}}) {
        // A usual page, a very short one and one far too long for most of these windows.
        for (int rows : {7, 2, 34}) {
            // The first and the last row are the two ends of scrolling; with the last one selected
            // a long list has to start further down.
            for (int current : {0, rows - 1}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " rows " + std::to_string(rows));
                const MenuLayout l = ComputeMenuLayout(w, h, rows, current);
                ASSERT_FALSE(l.rows.empty());
                // Together with the next check this keeps the selected row inside the visible
                // part, from firstVisible up to but not including firstVisible plus the number of
                // rows.
                EXPECT_LE(l.firstVisible, current);
                EXPECT_GT(l.firstVisible + static_cast<int>(l.rows.size()), current);
                std::vector<MenuRect> all = l.rows;
                // A width of 0 means that there is no note about further rows. An empty rectangle
                // would fail the height check below.
                if (l.more.w > 0)
                    all.push_back(l.more);
                all.push_back(l.title);
                all.push_back(l.version);
                all.push_back(l.message);
                for (const MenuRect& t : l.tabs)
                    all.push_back(t);
                for (const MenuRect& r : all) {
                    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) &&
                                std::isfinite(r.h));
                    EXPECT_GE(r.x, 0);
                    EXPECT_GE(r.y, 0);
                    // The small allowance is for rounding in the float sums, not for real
                    // overhang.
                    EXPECT_LE(r.x + r.w, w + 0.01f);
                    EXPECT_LE(r.y + r.h, h + 0.01f);
                    EXPECT_GE(r.h, l.charHeight);
                }
                for (size_t i = 0; i < all.size(); ++i)
                    for (size_t j = i + 1; j < all.size(); ++j)
                        EXPECT_FALSE(all[i].Overlaps(all[j])) << i << " " << j;
                // The ship's picture is left out when there is no room, shown by a width of 0;
                // where it is drawn, no row may run under it.
                if (l.shipArea.w > 0) {
                    for (const MenuRect& r : l.rows)
                        EXPECT_FALSE(r.Overlaps(l.shipArea));
                }
            }
        }
    }
    // 4000 by 3000 is five times 800 by 600 each way, yet the scale is 4 here.
    EXPECT_EQ(ComputeMenuLayout(4000, 3000, 7, 0).scale, 4.0f);
    EXPECT_EQ(ComputeMenuLayout(800, 600, 7, 0).rows.size(), 7u);
}

// Every page's labels end before its values start, clear of the highlight
// bar's marker (the first 17 of its 256 texels, stretched over the row), at
// the sizes players use.
TEST_F(MainMenuModelTest, LabelsAndValuesNeverRunTogether)
{
    // Puts a game with an overlong name into the network page, so its rows are measured with the
    // widest label they have to hold.
    menu.SetLanGames({{"A game with a long name indeed", "10.0.0.7", GAMETYPE_CAPTURE}});
    for (int page : {MENUPAGE_MAIN, MENUPAGE_NETWORK}) {
        menu.page = page;
        for (auto [w, h] : {std::pair{800, 600}, {1280, 720}, {1920, 1080}, {3840, 2160}}) {
            SCOPED_TRACE(std::to_string(page) + " " + std::to_string(w) + "x" + std::to_string(h));
            // The page's shape goes in as well, because the two pages divide their rows between
            // label and value in their own way.
            const MenuLayout l = ComputeMenuLayout(w, h, menu.RowCount(), 0, menu.PageShape());
            ASSERT_FALSE(l.rows.empty());
            // The marker's share grows with the row: 17 of 256 on a row 512 wide is 34 pixels, and
            // one more unit of scale is the gap after it.
            EXPECT_GE(l.labelPad, l.rows[0].w * 17.0f / 256.0f + l.scale);
            for (int r = 0; r < menu.RowCount(); ++r) {
                // A label counts for 14 characters at most, so a long game name does not demand
                // more room than that.
                const int chars = std::min(menu.RowLabel(r).Length(), 14);
                // The extra character is the blank that has to remain between label and value.
                EXPECT_LE(l.labelPad + (chars + 1) * l.charWidth, l.labelWidth) << menu.RowLabel(r).data();
            }
            // "players not announced" and a typed address: the values are
            // fitted to end a character before the row's end.
            EXPECT_GE(l.rows[0].w - l.labelWidth - l.charWidth, 21 * l.charWidth) << "room for a value";
        }
    }
}

TEST_F(MainMenuModelTest, ControlsPageShowsEveryKeyAt800x600)
{
    menu.page = MENUPAGE_CONTROLS;
    const std::vector<Str> lines = MainMenuModel::ControlLines();
    // The space after the function keys is part of the match: without it "F1" would also be found
    // in the line for F11, and a missing F1 would go unnoticed.
    for (const char* key : {"Escape", "` (left of 1)", "F1 ", "F2 ", "F3 ", "F4 ", "F9 ", "F11 ", "Enter"}) {
        bool found = false;
        for (const Str& line : lines)
            found = found || std::string(line.data()).rfind(key, 0) == 0;
        EXPECT_TRUE(found) << key;
    }
    const MenuLayout l = ComputeMenuLayout(800, 600, menu.RowCount(), 0, menu.PageShape());
    EXPECT_EQ(static_cast<int>(l.rows.size()), menu.RowCount()) << "all on one page";
    EXPECT_EQ(l.more.w, 0.0f);
    // The last row begins to the right of where the first one ends, so the list really was split
    // and not squeezed into one column.
    EXPECT_GT(l.rows.back().x, l.rows.front().x + l.rows.front().w) << "in a second column";
    // A window too low for them all says there is more and how to see it.
    const MenuLayout low = ComputeMenuLayout(800, 300, menu.RowCount(), 0, menu.PageShape());
    EXPECT_LT(static_cast<int>(low.rows.size()), menu.RowCount());
    EXPECT_GT(low.more.w, 0.0f);
}

// The role's text depends on the mode as well. A host in single player plays alone, in any other
// mode he hosts, while the client's and the demo's texts do not mention the mode.
TEST_F(MainMenuModelTest, RoleRowSaysWhatTheRoleMeansForTheMode)
{
    struct Case {
        int role, mode;
        const char* text;
    } cases[] = {
        {MENUROLE_SERVER, GAMETYPE_SINGLE - 1, "Alone (offline)"},
        {MENUROLE_SERVER, GAMETYPE_CAPTURE - 1, "Host a game"},
        {MENUROLE_CLIENT, GAMETYPE_ELIMINATE - 1, "Join a server"},
        {MENUROLE_DEMO, GAMETYPE_SINGLE - 1, "Demo playback"},
    };
    for (const Case& c : cases) {
        menu.role = c.role;
        menu.mode = c.mode;
        EXPECT_STREQ(menu.RowValue(MENUROW_ROLE).data(), c.text);
    }
    // A client's mode is its server's.
    menu.role = MENUROLE_CLIENT;
    EXPECT_STREQ(menu.RowValue(MENUROW_MODE).data(), "Set by the server");
    menu.role = MENUROLE_SERVER;
    // The mode set by the last case was only hidden behind the client's text. With the host's role
    // back it shows again, unchanged.
    EXPECT_STREQ(menu.RowValue(MENUROW_MODE).data(), "Single Player");
}

} // namespace
