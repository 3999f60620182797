#pragma once

#include <Game/GameApi.h>
#include <Utils/Str.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

// A demo file is a plain sequence of records without a file header. Each
// record is a 12-byte header (little-endian: arrival time in timer ticks
// since the game's start, the number 1, the message id) followed by the
// message exactly as it was received, trailer included.
constexpr size_t kDemoHeaderSize = 12;
constexpr uint32_t kDemoRecordMarker = 1;

// One record found in a demo's bytes. `message` points into those bytes.
struct DemoRecord {
    size_t offset = 0; // of the record's header
    uint32_t time = 0;
    int id = 0;
    const unsigned char* message = nullptr;
    int size = 0; // of the message
    size_t End() const { return offset + kDemoHeaderSize + static_cast<size_t>(size); }
};

enum class DemoReadStatus {
    Record,     // a whole record was read
    End,        // no bytes left: the demo ends here
    Cut,        // the record runs past the end of the bytes
    BadMarker,  // the second header field is not 1
    BadId,      // the id is not a message id (1 to 16)
    IdMismatch, // the message's first byte is not the header's id
    BadTrailer, // the message's last byte is not its id
};

// What is wrong, in words, for a status other than Record and End.
GAME_API const char* DemoReadStatusText(DemoReadStatus status);

// Reads the record that starts at `offset` of bytes[0, size). Only whole,
// well-framed records come out as Record; the message's fields are not
// looked at here.
GAME_API DemoReadStatus DemoReadRecord(const unsigned char* bytes, size_t size, size_t offset,
                                       DemoRecord& out);

// Appends the record of a whole message (its size taken from its id) to out.
// False, and nothing appended, when the message is not whole.
GAME_API bool DemoAppendRecord(std::vector<unsigned char>& out, uint32_t time, const unsigned char* message);

// Writes the record to file. False when the message is not whole or the
// write failed.
GAME_API bool DemoWriteRecord(FILE* file, uint32_t time, const unsigned char* message);

// Records follow each other in time: a record may not be earlier than the
// one before it, nor more than an hour (of millisecond ticks) later (the
// first record counts from the game's start). The reason, or null when
// `time` may follow `lastTime`. The checker and the player both keep to it.
constexpr uint32_t kDemoMaxTimeStep = 3600u * 1000u;
GAME_API const char* DemoTimeFault(uint32_t lastTime, uint32_t time);

// The result of checking a whole demo.
struct DemoCheckResult {
    bool sound = true;
    size_t records = 0;   // good records before the first bad one
    size_t badOffset = 0; // offset of the first bad record's header
    Str reason;           // what is wrong with it
};

// Checks every record: its framing, then its fields as a client would
// before applying it (ids, counts, non-finite numbers, and object indices).
// Times keep to DemoTimeFault. `levelObjects` < 0 leaves object indices unchecked
// beyond "is an index"; otherwise the object list starts with that many
// entries and grows by the creates that append to it.
GAME_API DemoCheckResult DemoCheck(const unsigned char* bytes, size_t size, int levelObjects = -1);

// A demo names the level it was recorded on (and the mode) in a first
// record of the LAN announcement's form: its name field holds the level's
// name ("Arena" for "Levels/Arena.lua"). Players that do not know it pass
// over it like any record they do not apply, so older players play newer
// demos and a demo without it plays on the configured level.
GAME_API bool DemoAppendLevelRecord(std::vector<unsigned char>& out, const Str& levelPath, int gameType);
GAME_API bool DemoWriteLevelRecord(FILE* file, const Str& levelPath, int gameType);
// True when the demo's first record names a level: a plain name (letters,
// digits, '_' and '-') and a mode from single player to the last one.
GAME_API bool DemoReadLevel(const unsigned char* bytes, size_t size, Str& level, int& gameType);

// Reads a whole file into out. False (out empty) when it cannot be read or
// is larger than the demo size limit.
GAME_API bool DemoReadFile(const Str& path, std::vector<unsigned char>& out);
constexpr size_t kDemoMaxFileSize = size_t(1) << 30;

// "Samples/Sample-<gameType>.frd", the demo of a game mode.
GAME_API Str DemoSamplePath(int gameType);
// The dated name an older demo is kept under beside `path`:
// "Samples/Sample-2.frd" at 2026-12-18 20:26:07 gives
// "Samples/Sample-2-20261218-202607.frd".
GAME_API Str DemoDatedPath(const Str& path, const std::tm& when);
// Renames an existing file at `path` to its dated name (with "-2", "-3", ...
// appended when that name is taken). True when nothing had to be kept or it
// was kept; `keptAs` receives the new name when there was a file.
GAME_API bool DemoKeepPrevious(const Str& path, const std::tm& when, Str* keptAs = nullptr);
