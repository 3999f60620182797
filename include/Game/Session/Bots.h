#pragma once
#include <Game/GameApi.h>

class Game;
class World;

// Bots in client slots of a server. A bot is a player as the others see
// it: a client slot, a name, an alliance, a ship made as for a joined
// client, kills, deaths and respawns. Its pilot builds its ship command
// every frame, and the command takes the path of a client's input record
// (the same clamps, the same ship control step). Bots take the highest
// free slots, so a person joining gets a free slot first and takes a
// bot's only when the server is full; that bot then leaves.

// Seats or removes bots until `wanted` hold slots (fewer when no slot is
// free; said in the log). Returns the bots seated now.
GAME_API int SetBotCount(World& world, int wanted);
// The bots seated now.
GAME_API int BotCount(const Game& game);
// Whether slot client holds a bot.
GAME_API bool IsBotSlot(int client);
// Takes the player of that name off the server: a bot leaves its slot, a
// client is dropped. False (and said in the log) for a name nobody has.
GAME_API bool KickPlayer(World& world, const char* name);
// A person was given slot client: a bot in it leaves.
void BotYieldsSlot(World& world, int client);
// The server's frame: the pilots look before the frame clears its flags
// (the lock a ship holds) ...
void BotsThink(World& world, float dt);
// ... and their commands fly the ships where clients' input is applied.
void BotsFly(World& world, float dt);
// Keeps the wanted number of bots seated (a bot returns to a slot a
// person left); cheap when nothing changes.
void KeepBotsSeated(World& world);

// The local player's ship is flown by the pilot brain when game.localBot is
// set: game.localCommand is replaced by the pilot's.
GAME_API void FlyLocalShipByBot(Game& game);
