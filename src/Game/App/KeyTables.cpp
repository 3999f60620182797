/*
 * Sets out the default key bindings as constant tables and wraps each in an action table object
 * that carries the rows together with their count. The camera rows have empty script names, while
 * the player rows all have one.
 */
#include "Game/App/KeyTables.h"

// Each row: kind, script name, label, key, second key, mouse control,
// reserved, and the three values the input library interprets.
const ActionDesc generalKeyDescs[GENKEY_COUNT] = {
    {3, "", "Camera Pitch Up", 0x9A, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Pitch Down", 0x9B, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Zoom In", 0x98, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Zoom Out", 0x99, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Rotate Left", 0x96, 0, 0, 0, 3, 0, 0.0f},
    {3, "", "Camera Rotate Right", 0x97, 0, 0, 0, 3, 0, 0.0f},
};

// P1KEY_COUNT fixes the size: one row too many does not compile, but one too few does, and leaves
// a blank entry at the end. Turning and pitching have a mouse control beside their key, as do the
// two fire rows.
const ActionDesc player1KeyDescs[P1KEY_COUNT] = {
    {3, "Forward", "Forward", 'w', 0, 0, 0, 1, 0, 0.0f},
    {3, "Back", "Back", 's', 0, 0, 0, 1, 0, 0.0f},
    {3, "SlideLeft", "Slide Left", 'a', 0, 0, 0, 1, 0, 0.0f},
    {3, "SlideRight", "Slide Right", 'd', 0, 0, 0, 1, 0, 0.0f},
    {3, "SlideUp", "Slide Up", 'r', 0, 0, 0, 1, 0, 0.0f},
    {3, "SlideDown", "Slide Down", 'c', 0, 0, 0, 1, 0, 0.0f},
    {3, "TurnLeft", "Turn Left", 0x86, 0, 0x10E, 0, 16, 10, 0.5f},
    {3, "TurnRight", "Turn Right", 0x87, 0, 0x10F, 0, 16, 10, 0.5f},
    {3, "PitchUp", "Pitch Up", 0x88, 0, 0x111, 0, 16, 10, 0.5f},
    {3, "PitchDown", "Pitch Down", 0x89, 0, 0x110, 0, 16, 10, 0.5f},
    {3, "RollLeft", "Roll Left", 'q', 0, 0, 0, 40, 0, 0.0f},
    {3, "RollRight", "Roll Right", 'e', 0, 0, 0, 40, 0, 0.0f},
    {1, "Fire", "Fire", 0x82, 0, 0x100, 0, 0, 0, 0.0f},
    {1, "AltFire", "AltFire", 0x83, 0, 0x101, 0, 0, 0, 0.0f},
    {1, "Slot1", "Slot 1", '1', 0, 0, 0, 0, 0, 0.0f},
    {1, "Slot2", "Slot 2", '2', 0, 0, 0, 0, 0, 0.0f},
    {1, "Slot3", "Slot 3", '3', 0, 0, 0, 0, 0, 0.0f},
    {1, "Slot4", "Slot 4", '4', 0, 0, 0, 0, 0, 0.0f},
    {1, "Use", "Use", ' ', 0, 0, 0, 0, 0, 0.0f},
    {1, "Switch", "Switch", '\t', 0, 0, 0, 0, 0, 0.0f},
    {1, "BackSwitch", "BackSwitch", 0xAD, 0, 0, 0, 0, 0, 0.0f},
};

// Both objects are built during static initialisation. They stand below the arrays they point to,
// and each count must be the one its array was sized with.
ActionTableVexo generalKeys("General Keys", GENKEY_COUNT, generalKeyDescs);
ActionTableVexo player1Keys("Player 1 Keys", P1KEY_COUNT, player1KeyDescs);
