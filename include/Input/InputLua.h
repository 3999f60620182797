#pragma once

#include <Input/InputApi.h>

// Publishes the input library's script functions as globals of the process's
// script state (see InputLua.cpp for the list). Does nothing without a state.
INPUT_API void InputInitLua();
