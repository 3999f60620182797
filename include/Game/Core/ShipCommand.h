#pragma once
#include "Game/GameApi.h"
#include <cstdint>

class ActionTableVexo;

// The actions of a ship, the rows of the "Player 1 Keys" table; a network
// input record carries their states in this order.
enum Player1KeyRow : int {
    P1KEY_FORWARD = 0,
    P1KEY_BACK,
    P1KEY_SLIDE_LEFT,
    P1KEY_SLIDE_RIGHT,
    P1KEY_SLIDE_UP,
    P1KEY_SLIDE_DOWN,
    P1KEY_TURN_LEFT,
    P1KEY_TURN_RIGHT,
    P1KEY_PITCH_UP,
    P1KEY_PITCH_DOWN,
    P1KEY_ROLL_LEFT,
    P1KEY_ROLL_RIGHT,
    P1KEY_FIRE,
    P1KEY_ALT_FIRE,
    P1KEY_SLOT1,
    P1KEY_SLOT2,
    P1KEY_SLOT3,
    P1KEY_SLOT4,
    P1KEY_USE,
    P1KEY_SWITCH,
    P1KEY_BACK_SWITCH,
    P1KEY_COUNT
};

// One frame of one ship's controls: the state of each action (0: off; an
// axis or a held key up to 255). It is the one thing the ship control step
// reads, whoever flies the ship: the local keys and mouse (or a replayed
// input file) through the key table, a client's input record on the
// server, or anything else that builds one.
struct GAME_API ShipCommand {
    uint8_t actions[P1KEY_COUNT] = {};

    float operator()(Player1KeyRow action) const { return actions[action]; }
    // By the action's script name ("Fire", "TurnLeft"); 0 for another name.
    float Named(const char* name) const;

    // The table's states of this frame (a missing table or row: 0).
    static ShipCommand FromTable(const ActionTableVexo* keys);
    // count states in action order (a client's input record carries them);
    // actions past count are off.
    static ShipCommand FromStates(const uint8_t* states, int count);
};

// The script name of an action; "" outside the table.
GAME_API const char* ShipActionName(int action);
