/*
 * Runs small scripts that set cfg.keys and checks what ApplyKeyBindings makes of them. It starts
 * from the default keys, replaces those of each action the settings name, and returns how many
 * actions it bound; what it can't use goes to the log. The results are read from the action tables
 * and from the description rows behind the controls page, which must agree. Two tests go on to
 * feed input events through InputSystem and the table's Check, to show that a bound control drives
 * its action. The tables are shared by the whole program, so the fixture restores them after each
 * test.
 */
#include <Game/App/GameApp.h>
#include <Game/Core/Config.h>
#include <Game/Script/ScriptOutput.h>
#include <Game/Core/KeyTables.h>
#include <Game/Ui/MainMenuModel.h>
#include <Input/InputSystem.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Keys {
    int key, key2, mouse;
};

// Copies the key places of one action as the live table holds them, which is what Check works
// from, not the description rows.
Keys RowKeys(const ActionTableVexo& table, int row)
{
    const ActionDesc& d = table.actions[static_cast<size_t>(row)].desc;
    return {d.key, d.key2, d.mouse};
}

// A fresh script state and log per test; the tables go back to their
// defaults afterwards.
class KeyBindingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zendrak-keys-XXXXXX";
        dir = mkdtemp(pattern);
        logFile = dir + "/Vexo.log";
        // Set before the script state opens, so that messages from opening it land in this test's
        // log too.
        SetLogFile(logFile.c_str());
        L = GameOpenLua();
    }
    void TearDown() override
    {
        // The order matters: with the script state closed there are no settings left to read, so
        // the call after it puts the defaults back.
        GameCloseLua();
        ApplyKeyBindings();
        std::filesystem::remove_all(dir);
    }
    // A script that fails to run ends only this helper, not the test calling it; bound then keeps
    // its earlier value, -1 at first.
    void Bind(const char* script)
    {
        ASSERT_EQ(LuaDoString(L, script, "=test"), LUA_OK) << script;
        bound = ApplyKeyBindings();
    }
    std::string Log() const
    {
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    lua_State* L = nullptr;
    std::string dir, logFile;
    int bound = -1;
};

TEST_F(KeyBindingsTest, ListedKeysReplaceAnActionsKeysInTheTablesAndTheirRows)
{
    // Covers the accepted spellings: an action by name, in another case or by its label with a
    // space; a key as a string, a list or a plain number, where 7 means the key '7'.
    Bind("cfg = { keys = { Forward = 'up', fire = {'space', 'mouse2'}, ['Turn Left'] = {'j', 'mouseup', 'k'},"
         " CameraZoomIn = 'kpplus', Slot1 = 7, RollLeft = {'mouse1', 'mouse3', 'z'} } }");
    EXPECT_EQ(bound, 6);
    struct Case {
        const ActionTableVexo* table;
        const ActionDesc* rows;
        int row;
        Keys want;
    };
    // A first mouse control takes the mouse place and keys fill key and key2 in order. RollLeft
    // lists two mouse buttons, so mouse1 takes the mouse place, mouse3 moves to the first key
    // place and 'z' to the second.
    const Case cases[] = {
        {&player1Keys, player1KeyDescs, P1KEY_FORWARD, {KEY_UP, 0, 0}},
        {&player1Keys, player1KeyDescs, P1KEY_FIRE, {' ', 0, KEY_MOUSE_RIGHT}},
        {&player1Keys, player1KeyDescs, P1KEY_TURN_LEFT, {'j', 'k', MOUSE_AXIS_UP}},
        {&player1Keys, player1KeyDescs, P1KEY_SLOT1, {'7', 0, 0}},
        {&player1Keys, player1KeyDescs, P1KEY_ROLL_LEFT, {KEY_MOUSE_MIDDLE, 'z', KEY_MOUSE_LEFT}},
        {&generalKeys, generalKeyDescs, GENKEY_CAMERA_ZOOM_IN, {KEY_KP_PLUS, 0, 0}},
        // Actions the settings do not name keep their defaults.
        {&player1Keys, player1KeyDescs, P1KEY_BACK, {'s', 0, 0}},
        {&player1Keys, player1KeyDescs, P1KEY_TURN_RIGHT, {KEY_RIGHT, 0, MOUSE_AXIS_RIGHT}},
        {&generalKeys, generalKeyDescs, GENKEY_CAMERA_ZOOM_OUT, {KEY_END, 0, 0}},
    };
    for (const Case& c : cases) {
        const Keys got = RowKeys(*c.table, c.row);
        EXPECT_EQ(got.key, c.want.key) << c.rows[c.row].label;
        EXPECT_EQ(got.key2, c.want.key2) << c.rows[c.row].label;
        EXPECT_EQ(got.mouse, c.want.mouse) << c.rows[c.row].label;
        // The rows the controls page reads hold the same keys.
        EXPECT_EQ(c.rows[c.row].key, got.key);
        EXPECT_EQ(c.rows[c.row].mouse, got.mouse);
    }

    // The controls page shows the keys in force.
    MainMenuModel menu;
    // Guards the loop below, which would pass without checking anything if no line began with
    // "Fire ".
    bool shown = false;
    for (const Str& line : menu.ControlLines())
        if (std::string(line.data()).rfind("Fire ", 0) == 0) {
            EXPECT_NE(std::string(line.data()).find("Space / Mouse2"), std::string::npos) << line.data();
            shown = true;
        }
    EXPECT_TRUE(shown);

    // The bound key drives the action; the default one no longer does.
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    InputEvent down;
    down.key = ' ';
    input.ApplyEvent(down);
    input.UpdateAt(10);
    player1Keys.Check(&input);
    EXPECT_EQ(player1Keys.GetState(P1KEY_FIRE), 1);
    // Space was never released, yet Fire reads 0 on this pass: a press action reports a held key
    // once, and the old default, left Ctrl, adds nothing.
    down.key = KEY_LCTRL;
    input.ApplyEvent(down);
    input.UpdateAt(20);
    player1Keys.Check(&input);
    EXPECT_EQ(player1Keys.GetState(P1KEY_FIRE), 0);
}

TEST_F(KeyBindingsTest, PadButtonsAndAxesBindLikeKeysAndKeepThePadWhenOnlyKeysAreListed)
{
    // Mixes keys with pad controls: a trigger used as a button, a stick axis with its direction as
    // the sign, and a numbered joystick button, where joy3 is KEY_JOY_1 + 2.
    Bind("cfg = { keys = { Fire = {'space', 'padrt'}, TurnLeft = {'j', 'padrightx-', 'padlefty-'},"
         " Use = 'u', AltFire = 'padlefty+', Forward = {'w', 'joy3'} } }");
    EXPECT_EQ(bound, 4); // AltFire: an axis on a pressed action gives no key
    struct Case {
        int row;
        int key, key2, mouse, pad;
    };
    const Case cases[] = {
        {P1KEY_FIRE, ' ', 0, 0, KEY_PAD_RIGHTTRIGGER},
        // The first pad control takes the pad place, the next one a key place.
        {P1KEY_TURN_LEFT, 'j', PAD_AXIS_LEFTY_MINUS, 0, PAD_AXIS_RIGHTX_MINUS},
        // Only keys listed: the pad's default stays.
        {P1KEY_USE, 'u', 0, 0, KEY_PAD_X},
        {P1KEY_ALT_FIRE, KEY_LALT, 0, KEY_MOUSE_RIGHT, KEY_PAD_B},
        {P1KEY_FORWARD, 'w', 0, 0, KEY_JOY_1 + 2},
    };
    for (const Case& c : cases) {
        const ActionDesc& d = player1Keys.actions[static_cast<size_t>(c.row)].desc;
        EXPECT_EQ(d.key, c.key) << d.label;
        EXPECT_EQ(d.key2, c.key2) << d.label;
        EXPECT_EQ(d.mouse, c.mouse) << d.label;
        EXPECT_EQ(d.pad, c.pad) << d.label;
        EXPECT_EQ(player1KeyDescs[c.row].pad, d.pad) << "the rows the controls page reads";
    }
    EXPECT_NE(Log().find("AltFire: a pad axis only steers a held action"), std::string::npos) << Log();

    // Both pad controls of Turn Left steer it, the larger deflection wins.
    InputSystem input;
    input.Init(nullptr, nullptr, true);
    input.SetPadResponse(0.0f, 1.0f);
    InputEvent axis;
    axis.type = InputEvent::PadAxis;
    axis.key = PAD_RIGHTX;
    // Half of the full -32768, so it is worth 8 of the 16 that a key gives Turn Left. Together
    // with the full deflection of the other axis the result is 16, not the sum of 24.
    axis.value = -16384;
    input.ApplyEvent(axis);
    axis.key = PAD_LEFTY;
    axis.value = -32768;
    input.ApplyEvent(axis);
    input.UpdateAt(10);
    player1Keys.Check(&input);
    EXPECT_EQ(player1Keys.GetState(P1KEY_TURN_LEFT), 16) << "full deflection: the key's magnitude";
    // With the second axis back at rest the half deflection of the first one remains, 16 / 2 = 8.
    axis.value = 0;
    input.ApplyEvent(axis);
    input.UpdateAt(20);
    player1Keys.Check(&input);
    EXPECT_EQ(player1Keys.GetState(P1KEY_TURN_LEFT), 8);
}

TEST_F(KeyBindingsTest, BadNamesAreLoggedAndIgnored)
{
    // Each entry has a different fault: an unknown action, an unknown key, an axis on a press
    // action, an empty list, too many keys, and a wrong type for the action or for the key.
    Bind("cfg = { keys = { Warp = 'w', Back = 'nosuchkey', Use = {'nokey', 'u'}, Fire = 'mouseleft',"
         " Switch = {}, AltFire = {'a', 'b', 'c'}, [5] = 'x', Slot2 = true } }");
    // An action counts as bound once at least one of its keys was usable, even if others in its
    // list were refused.
    EXPECT_EQ(bound, 2); // Use and AltFire
    const std::string log = Log();
    for (const char* line :
         {"unknown action 'Warp' ignored", "Back: unknown key 'nosuchkey' ignored",
          "Use: unknown key 'nokey' ignored", "Fire: a mouse axis only steers a held action",
          "AltFire: no place left for 'c'", "Switch: no key given; the default keys stay",
          "an action is named by a string", "Slot2: a key is named by a string"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The unknown name uses up no place: 'u' is second in the list but becomes the first key.
    const Keys use = RowKeys(player1Keys, P1KEY_USE);
    EXPECT_EQ(use.key, 'u');
    const Keys back = RowKeys(player1Keys, P1KEY_BACK);
    EXPECT_EQ(back.key, 's');
    // Nothing in its entry was usable, so Fire keeps both its default key and its default mouse
    // button.
    const Keys fire = RowKeys(player1Keys, P1KEY_FIRE);
    EXPECT_EQ(fire.key, KEY_LCTRL);
    EXPECT_EQ(fire.mouse, KEY_MOUSE_LEFT);
    // Two key places are all there are, and a third key can't go into the mouse place. That place
    // is emptied, as a list of keys replaces the default mouse button as well.
    const Keys alt = RowKeys(player1Keys, P1KEY_ALT_FIRE);
    EXPECT_EQ(alt.key, 'a');
    EXPECT_EQ(alt.key2, 'b');
    EXPECT_EQ(alt.mouse, 0);
}

TEST_F(KeyBindingsTest, EachApplyStartsFromTheDefaults)
{
    Bind("cfg = { keys = { Forward = 'i' } }");
    EXPECT_EQ(RowKeys(player1Keys, P1KEY_FORWARD).key, 'i');
    // A string where the table belongs binds nothing. The 'w' checked below is the default of
    // Forward and not this string; it also shows that the 'i' bound before is gone.
    Bind("cfg = { keys = 'w' }");
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(RowKeys(player1Keys, P1KEY_FORWARD).key, 'w');
    EXPECT_NE(Log().find("cfg.keys should be a table"), std::string::npos);
    // Having no settings at all is valid too and binds nothing.
    Bind("cfg = nil");
    EXPECT_EQ(bound, 0);
}

} // namespace
