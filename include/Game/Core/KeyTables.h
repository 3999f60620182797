#pragma once
#include "Game/GameApi.h"
#include "Game/Core/ShipCommand.h"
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
    GENKEY_TARGET_NEXT,    // the next hostile ship by distance
    GENKEY_TARGET_NEAREST, // the nearest hostile ship
    GENKEY_TARGET_AHEAD,   // what the crosshair points at
    GENKEY_COUNT
};

// The rows in force: the defaults until ApplyKeyBindings gives them the
// settings' keys (the tables below always hold the same keys).
GAME_API extern ActionDesc generalKeyDescs[GENKEY_COUNT];
GAME_API extern ActionDesc player1KeyDescs[P1KEY_COUNT];

// "General Keys" and "Player 1 Keys".
GAME_API extern ActionTableVexo generalKeys;
GAME_API extern ActionTableVexo player1Keys;
// Whether the start key (Enter, either one) went down this frame.
GAME_API bool StartKeyPressed();
// The local ship's command of this frame, from "Player 1 Keys" as last checked.
GAME_API ShipCommand LocalShipCommand();

// Gives both tables (and the rows above) the keys of the settings, over the
// defaults: cfg.keys maps an action to one key name or a list of them, as
// the replay files name keys (KeyCodes.h), e.g.
//
//     cfg.keys = { Forward = "up", Fire = {"lctrl", "mouse1"},
//                  TurnLeft = {"left", "mouseleft"}, CameraZoomIn = "kpplus" }
//
// An action is named by a "Player 1 Keys" row's script name or by any row's
// label, with case, spaces and '_' ignored ("Camera Zoom In", "CameraZoomIn").
// The listed keys replace the action's two keys and its mouse control: a
// mouse button or axis takes the mouse control when it is free, other keys
// the two key places. Pad buttons and pad axis directions ("pada", "padlb",
// "padleftx-", "padrtaxis", "joy1", ... KeyCodes.h) take the pad control
// (an axis, when that is taken, a key place); a list that names no pad
// control leaves the action's pad control as it is. An axis (mouse or pad)
// only steers a held action. An unknown action or key name, or a key with
// no place left, is logged and ignored; an action left without any key keeps
// its defaults. With cfg.input_mouse_invert the mouse controls of Pitch Up
// and Pitch Down change places. Also gives the input system the pad's dead
// zone and response curve (ApplyPadResponse). Returns the number of actions bound from the
// settings.
GAME_API int ApplyKeyBindings();
// The input system (when there is one) takes cfg.input_pad_deadzone and
// cfg.input_pad_curve.
GAME_API void ApplyPadResponse();
