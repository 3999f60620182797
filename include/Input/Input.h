#pragma once

// The whole public API of libInput.
#include <Input/ActionTable.h>
#include <Input/InputApi.h>
#include <Input/InputLua.h>
#include <Input/InputReplay.h>
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
