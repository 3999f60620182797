# The Debian packages that scripts/bootstrap.sh installs.
find_package(PkgConfig REQUIRED)
# Lua is the C++ build, so a script error unwinds native frames like an exception
# (destructors run) instead of longjmp-ing over them. Include its headers as
# C++ (Utils/LuaInc.h), never through lua.hpp.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET GLOBAL lua5.4-c++)
add_library(Zendrak::Lua ALIAS PkgConfig::LUA)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
add_library(Zendrak::SDL2 ALIAS PkgConfig::SDL2)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET GLOBAL openal)
add_library(Zendrak::OpenAL ALIAS PkgConfig::OPENAL)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
add_library(Zendrak::Freetype ALIAS PkgConfig::FREETYPE)
find_package(Threads REQUIRED)
if(ZENDRAK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZENDRAK_BENCH AND NOT ZENDRAK_FUZZ)
  find_package(benchmark REQUIRED)
endif()
