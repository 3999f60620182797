#pragma once
#include "Game/GameApi.h"
#include <Input/ActionTable.h>

// The game's two action tables, built when the library is loaded and checked
// every frame in this order: the game camera's keys, then the local ship's.

// Rows of "General Keys".
enum GeneralKeyRow : int {
    GENKEY_CAMERA_PITCH_UP = 0,
    GENKEY_CAMERA_PITCH_DOWN,
    GENKEY_CAMERA_ZOOM_IN,
    GENKEY_CAMERA_ZOOM_OUT,
    GENKEY_CAMERA_ROTATE_LEFT,
    GENKEY_CAMERA_ROTATE_RIGHT,
    GENKEY_COUNT
};

// Rows of "Player 1 Keys"; a network input message carries their states in
// this order.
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

GAME_API extern const ActionDesc generalKeyDescs[GENKEY_COUNT];
GAME_API extern const ActionDesc player1KeyDescs[P1KEY_COUNT];

// "General Keys" and "Player 1 Keys".
GAME_API extern ActionTableVexo generalKeys;
GAME_API extern ActionTableVexo player1Keys;
