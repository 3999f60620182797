/*
 * Pins the default key tables row by row against literal values, then checks how ShipCommand reads
 * action states. The position of a row is its action number, used by the tables, by the ship
 * command and by the user input record alike, so adding, removing or moving an action means
 * changing them together. ShipCommand takes its states from a table or from a received record and
 * answers by number or by name.
 */
#include <Game/Core/KeyTables.h>
#include <Game/Net/NetMessages.h>
#include <Input/KeyCodes.h>
#include <gtest/gtest.h>
#include <cstring>

namespace {

TEST(KeyTables, GeneralKeysMoveTheCameraWithHeldKeysAndPickTargetsWithPresses)
{
    // Expected values are plain numbers where possible, so that a changed key code or kind shows
    // up here instead of changing both sides at once.
    struct Row {
        int kind;
        const char* name;
        const char* label;
        int key;
        int value1;
    };
    // The order is that of the GENKEY values. The size comes from the enum, so a new action
    // without a row here leaves a null name, which fails the comparison.
    const Row rows[GENKEY_COUNT] = {
        {3, "", "Camera Pitch Up", 0x9A, 3},
        {3, "", "Camera Pitch Down", 0x9B, 3},
        {3, "", "Camera Zoom In", 0x98, 3},
        {3, "", "Camera Zoom Out", 0x99, 3},
        {3, "", "Camera Rotate Left", 0x96, 3},
        {3, "", "Camera Rotate Right", 0x97, 3},
        {1, "TargetNext", "Target Next Hostile", 't', 0},
        {1, "TargetNearest", "Target Nearest", 'g', 0},
        {1, "TargetAhead", "Target At Crosshair", 'y', 0},
    };
    EXPECT_EQ(generalKeys.GetName(), "General Keys");
    ASSERT_EQ(generalKeys.NumActions(), GENKEY_COUNT);
    for (int i = 0; i < GENKEY_COUNT; ++i) {
        const ActionDesc& d = generalKeys.actions[i].desc;
        EXPECT_EQ(d.kind, rows[i].kind) << i;
        EXPECT_STREQ(d.name, rows[i].name) << i;
        EXPECT_STREQ(d.label, rows[i].label) << i;
        EXPECT_EQ(d.key, rows[i].key) << i;
        // The OR is zero only if all three are: these actions have a single key and no mouse or
        // pad control by default.
        EXPECT_EQ(d.key2 | d.mouse | d.pad, 0) << i;
        EXPECT_EQ(d.value1, rows[i].value1) << i;
        EXPECT_EQ(d.value2, 0) << i;
        EXPECT_EQ(d.value3, 0.0f) << i;
    }
}

TEST(KeyTables, PlayerKeysAreTheShipsActionsInMessageOrder)
{
    struct Row {
        const char* name;
        const char* label;
        int kind, key, mouse, v1, v2;
        float v3;
        int pad;
    };
    // Kind 3 rows act while held and kind 1 rows on a press. Pad axes appear only on held actions,
    // while pad buttons serve both, as the shoulder buttons do for rolling. Turning and pitching
    // are the rows with a value2 and a value3 as well.
    const Row rows[P1KEY_COUNT] = {
        {"Forward", "Forward", 3, 'w', 0, 1, 0, 0, PAD_AXIS_RIGHTTRIGGER},
        {"Back", "Back", 3, 's', 0, 1, 0, 0, PAD_AXIS_LEFTTRIGGER},
        {"SlideLeft", "Slide Left", 3, 'a', 0, 1, 0, 0, PAD_AXIS_RIGHTX_MINUS},
        {"SlideRight", "Slide Right", 3, 'd', 0, 1, 0, 0, PAD_AXIS_RIGHTX_PLUS},
        {"SlideUp", "Slide Up", 3, 'r', 0, 1, 0, 0, PAD_AXIS_RIGHTY_MINUS},
        {"SlideDown", "Slide Down", 3, 'c', 0, 1, 0, 0, PAD_AXIS_RIGHTY_PLUS},
        {"TurnLeft", "Turn Left", 3, 0x86, 0x10E, 16, 10, 0.5f, PAD_AXIS_LEFTX_MINUS},
        {"TurnRight", "Turn Right", 3, 0x87, 0x10F, 16, 10, 0.5f, PAD_AXIS_LEFTX_PLUS},
        {"PitchUp", "Pitch Up", 3, 0x88, 0x111, 16, 10, 0.5f, PAD_AXIS_LEFTY_PLUS},
        {"PitchDown", "Pitch Down", 3, 0x89, 0x110, 16, 10, 0.5f, PAD_AXIS_LEFTY_MINUS},
        {"RollLeft", "Roll Left", 3, 'q', 0, 40, 0, 0, KEY_PAD_LEFTSHOULDER},
        {"RollRight", "Roll Right", 3, 'e', 0, 40, 0, 0, KEY_PAD_RIGHTSHOULDER},
        {"Fire", "Fire", 1, 0x82, 0x100, 0, 0, 0, KEY_PAD_A},
        {"AltFire", "AltFire", 1, 0x83, 0x101, 0, 0, 0, KEY_PAD_B},
        {"Slot1", "Slot 1", 1, '1', 0, 0, 0, 0, KEY_PAD_DPAD_UP},
        {"Slot2", "Slot 2", 1, '2', 0, 0, 0, 0, KEY_PAD_DPAD_RIGHT},
        {"Slot3", "Slot 3", 1, '3', 0, 0, 0, 0, KEY_PAD_DPAD_DOWN},
        {"Slot4", "Slot 4", 1, '4', 0, 0, 0, 0, KEY_PAD_DPAD_LEFT},
        {"Use", "Use", 1, ' ', 0, 0, 0, 0, KEY_PAD_X},
        {"Switch", "Switch", 1, '\t', 0, 0, 0, 0, KEY_PAD_Y},
        {"BackSwitch", "BackSwitch", 1, 0xAD, 0, 0, 0, 0, KEY_PAD_BACK},
    };
    EXPECT_EQ(player1Keys.GetName(), "Player 1 Keys");
    ASSERT_EQ(player1Keys.NumActions(), P1KEY_COUNT);
    for (int i = 0; i < P1KEY_COUNT; ++i) {
        const ActionDesc& d = player1Keys.actions[i].desc;
        const Row& r = rows[i];
        EXPECT_STREQ(d.name, r.name) << i;
        EXPECT_STREQ(d.label, r.label) << i;
        EXPECT_EQ(d.kind, r.kind) << i;
        EXPECT_EQ(d.key, r.key) << i;
        EXPECT_EQ(d.mouse, r.mouse) << i;
        // The second key place is free in every default row, so it is filled only by the player's
        // own bindings.
        EXPECT_EQ(d.key2, 0) << i;
        EXPECT_EQ(d.pad, r.pad) << i;
        EXPECT_EQ(d.value1, r.v1) << i;
        EXPECT_EQ(d.value2, r.v2) << i;
        EXPECT_EQ(d.value3, r.v3) << i;
        // Looking a name up has to lead back to the same row; two rows with one name would break
        // this for one of them.
        EXPECT_EQ(player1Keys.FindAction(r.name), i);
        EXPECT_STREQ(ShipActionName(i), r.name) << "the ship command names its actions as the table does";
    }
}

TEST(KeyTables, ShipCommandCarriesTheTableStatesByActionAndByName)
{
    // A table of its own built from the same rows, so the states pushed here don't stay behind in
    // the shared player1Keys.
    ActionTableVexo keys("Player 1 Keys", P1KEY_COUNT, player1KeyDescs);
    // Pushing to the history sets the action's current state directly, without an input system or
    // a call to Check.
    keys.actions[P1KEY_FIRE].history.Push(1);
    keys.actions[P1KEY_TURN_LEFT].history.Push(200);
    const ShipCommand command = ShipCommand::FromTable(&keys);
    EXPECT_EQ(command(P1KEY_FIRE), 1.0f);
    // The name reaches the same state as the number, and the value arrives as a float with its
    // size kept: 200, not just "held".
    EXPECT_EQ(command.Named("TurnLeft"), 200.0f);
    EXPECT_EQ(command(P1KEY_FORWARD), 0.0f);
    // An unknown name reads like an action that is not held, so a caller can't tell a misspelt
    // name from a released key.
    EXPECT_EQ(command.Named("NoSuchAction"), 0.0f);
    EXPECT_EQ(ShipCommand::FromTable(nullptr).Named("Fire"), 0.0f) << "no table: nothing held";

    NetPackUserInput record;
    record.actions[P1KEY_ALT_FIRE] = 1;
    // This is the last entry of the record. If kActionCount were one short of the table, this
    // action would be the one to get lost.
    record.actions[P1KEY_BACK_SWITCH] = 1;
    const ShipCommand received = ShipCommand::FromStates(record.actions, NetPackUserInput::kActionCount);
    EXPECT_EQ(received(P1KEY_ALT_FIRE), 1.0f);
    EXPECT_EQ(received.Named("BackSwitch"), 1.0f) << "the record's last action is the table's last";
}

} // namespace
