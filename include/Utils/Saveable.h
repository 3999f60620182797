#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Base.h>

class Stream;

// A Base that is written to and read from a Stream as one object record: the
// 4-byte class id, the object's chunks, and a closing zero byte.
class UTILS_API Saveable : public Base {
public:
    // Reads a record: false when the class id is short or its three letters
    // differ from this class's (the number may differ, so a base class can read
    // a record of its family). Empties the object with FreeAll(), then hands
    // every chunk to ReadChunk(). A record ends at its zero byte, at the end of
    // the enclosing chunk or at the end of the data. On failure (a handler's
    // false, a damaged chunk) the object is emptied again and the stream's
    // chunk stack is back at the depth it had on entry.
    virtual bool Read(Stream* stream);
    // Writes the class id, WriteChunks() and the zero byte; false at the first
    // failure.
    virtual bool Write(Stream* stream) const;
    // Handles one chunk whose header is already read; false on an error.
    // The stream moves to the chunk's end afterwards, whatever was consumed.
    virtual bool ReadChunk(Stream* stream, unsigned char id) = 0;
    virtual bool WriteChunks(Stream* stream) const = 0;
    // An estimate of the bytes Write() produces; 0 by default.
    virtual int FileSize() const;
};
