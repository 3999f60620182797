#pragma once
#include "Game/GameApi.h"
#include "Game/Ui/HudText.h"
#include <Utils/Str.h>
#include <vector>

class Game;
class GameView;

// The screen of a won match, on the host and on every client: which
// alliance won, each alliance's final score, the final table of players
// (name, alliance, kills, deaths) and what comes next.

struct WinScreenRow {
    Str name;
    Str alliance; // "" for a player without a team
    int team = -1;
    int kills = 0, deaths = 0;
    bool local = false;
};

struct WinScreenText {
    int winner = -1; // 0 .. 3
    Str title;       // "The Red alliance wins the game !"
    Str scores;      // "Red 10   Green 3   Blue 0   Yellow 0 (to 10)"
    std::vector<WinScreenRow> rows;
    Str next; // what comes next, for this machine
};

// What the win screen says for this game; no winner gives winner -1 and
// nothing else.
GAME_API WinScreenText BuildWinScreen(const Game& game);

// The four columns of the table for a panel `width` pixels wide with cells
// of `charWidth`: x of name, alliance, kills and deaths from the panel's left
// edge. The columns never overlap: each starts after the widest text of the
// column before it.
struct WinScreenColumns {
    float name = 0, alliance = 0, kills = 0, deaths = 0, right = 0;
};
GAME_API WinScreenColumns WinScreenColumnsFor(float charWidth);

// Draws the win screen over the frame when the game has a winner; false
// (nothing drawn) otherwise. Inside a Scope2D of the view's camera.
bool DrawWinScreen(GameView& view, float width, float height, float scale);
