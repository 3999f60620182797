#pragma once

// The Lua 5.4 headers. The library is Debian's C++ build of Lua, so its
// functions have C++ linkage: include the headers as they are, never through
// lua.hpp (which would wrap them in extern "C").
#include <lua5.4/lua.h>
#include <lua5.4/lauxlib.h>
#include <lua5.4/lualib.h>
