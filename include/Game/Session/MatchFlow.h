#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetMessages.h>
#include <Input/ActionTable.h>
#include <Utils/Str.h>

#include <cstdint>

class Game;

// What a client may ask of the server, made safe before the server acts on
// it, and the ELIMINATE team score.

// Longest frame a single input message may move a ship, in seconds.
constexpr float kMaxInputSeconds = 0.25f;
// The ship class a client gets when it names one that is not a ship.
constexpr const char* kDefaultShipClass = "Ship_Wasp";
// What a client shows and logs when its server ends the game (its leave
// record arrives); a server that vanishes gives "Lost connection to server".
constexpr const char* kServerEndedText = "The server ended the game";

// The largest state the row can produce: a row with a mouse control 255, a
// press row 1, a toggle or hold row its value (0 counting as 1 and 255).
GAME_API uint8_t MaxActionState(const ActionDesc& row);

// The frame time of an input message: its own tick count, but never more
// than the real time since that client's previous input nor kMaxInputSeconds.
GAME_API float InputFrameSeconds(uint16_t messageTicks, uint32_t realTicksSinceLast, uint32_t ticksPerSecond);

// Clamps every action state of the message to what its row can produce and
// zeroes non-finite angles.
GAME_API void ClampUserInput(NetPackUserInput& input, const ActionDesc* rows, int rowCount);

// The ship class named in a user-information field (read within its width):
// the name when it is a script class with a `shipName`, else
// kDefaultShipClass.
GAME_API Str AdmittedShipClass(const char* field, int fieldSize);
// Teams 1 to 4 stay; anything else becomes 1.
GAME_API int AdmittedTeam(int team);

// The slot record of a client as the server's tables hold it; the active
// slot's name only when the active slot is one of the five.
GAME_API NetPackSlots SlotsRecord(const Game& game, int client);

// ELIMINATE: each team's score is the sum of the kills of the present
// clients whose team (user information team - 1) it is; present[c] tells
// whether client c is in the game. Then the win rule: of the teams at
// maxScore, the highest-numbered wins. Returns the winner or -1.
GAME_API int EvaluateEliminate(Game& game, const bool present[kNetPeerCount]);

class World;

// A client's game start. MatchConnect finds and joins the server (the
// transport set up for the role); MatchIntroduce checks that the loaded level
// is the server's and sends the user information from the settings. Both
// return false with the reason in game.menuMessage (logged) for the game to
// go back to the menu.
GAME_API bool MatchConnect(Game& game, int& levelCount, int& maxScore);
// A server's (or single player's) match starts: it runs, the score table
// closes, and the clients, when it serves any, are told.
GAME_API void StartServerMatch(Game& game);
GAME_API bool MatchIntroduce(Game& game, const World& world, int levelCount, int maxScore);
