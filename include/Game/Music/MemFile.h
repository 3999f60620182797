#pragma once

#include "Game/GameApi.h"

#include <cstdint>

// A file held wholly in memory. The music player reads its module through
// these functions; a handle is the address of a MemFile (0 for none).
struct MemFile {
    int32_t length = 0;   // bytes of valid data
    int32_t position = 0; // read/write position, 0 ... length
    uint8_t* data = nullptr;
    int32_t capacity = 0; // bytes allocated for data
};

using MemHandle = std::uintptr_t;

// Reads the whole file, found through the data search path; a file that is
// on no data path or cannot be read gives an empty MemFile.
GAME_API MemHandle memopen(const char* name);
// An empty MemFile with room for size bytes (0 when that cannot be had).
GAME_API MemHandle memcreate(unsigned long size);
GAME_API void memclose(MemHandle handle);
// Copies up to size bytes from the position; returns the count copied.
GAME_API int memread(void* buffer, int size, MemHandle handle);
// Copies size bytes to the position (as many as fit the capacity); the data
// then ends after what was written. Returns the count written.
GAME_API int memwrite(const void* buffer, int size, MemHandle handle);
// mode 0: from the start, 1: from the position, 2: from the end; the result
// is kept within 0 ... length.
GAME_API void memseek(MemHandle handle, int offset, signed char mode);
GAME_API int memtell(MemHandle handle);
GAME_API int memfeof(MemHandle handle);
