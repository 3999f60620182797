#pragma once

struct NetPackUserInput;
class World;

// One frame of a client slot's input record: clamped to what the key table
// allows, then the ship control step and the ship's move. A client's ship
// takes the rotation its record carries; a ship steered here (a bot's)
// turns by the record's turn actions instead.
void ApplyShipInput(World& world, int client, const NetPackUserInput& record, float dt, bool steeredHere);
