/*
 * Builds a ShipCommand from a key table or an array of state bytes, and translates between action
 * numbers and names. The P1KEY_ numbering is the shared index of the names, the sources and the
 * command's actions.
 */
#include "Game/Core/ShipCommand.h"
#include <Input/ActionTable.h>
#include <cstring>

namespace {

// The order must follow the P1KEY_ values, as Named uses a name's position here to index actions.
constexpr const char* kActionNames[P1KEY_COUNT] = {
    "Forward",   "Back",    "SlideLeft", "SlideRight", "SlideUp",   "SlideDown", "TurnLeft",
    "TurnRight", "PitchUp", "PitchDown", "RollLeft",   "RollRight", "Fire",      "AltFire",
    "Slot1",     "Slot2",   "Slot3",     "Slot4",      "Use",       "Switch",    "BackSwitch"};

} // namespace

const char* ShipActionName(int action)
{
    return action >= 0 && action < P1KEY_COUNT ? kActionNames[action] : "";
}

float ShipCommand::Named(const char* name) const
{
    for (int i = 0; name && i < P1KEY_COUNT; ++i)
        if (std::strcmp(kActionNames[i], name) == 0)
            return actions[i];
    return 0.0f;
}

ShipCommand ShipCommand::FromTable(const ActionTableVexo* keys)
{
    ShipCommand command;
    for (int i = 0; keys && i < P1KEY_COUNT; ++i)
        command.actions[i] = keys->GetState(i);
    return command;
}

ShipCommand ShipCommand::FromStates(const uint8_t* states, int count)
{
    ShipCommand command;
    // A short array leaves the remaining actions at their initial values, and bytes beyond
    // P1KEY_COUNT are ignored.
    for (int i = 0; states && i < count && i < P1KEY_COUNT; ++i)
        command.actions[i] = states[i];
    return command;
}
