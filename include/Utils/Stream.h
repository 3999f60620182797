#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Base.h>
#include <Utils/Str.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <type_traits>
#include <vector>

class Saveable;

// One chunk that is currently begun (writing) or opened (reading).
struct UTILS_API ChunkInfo {
    unsigned char id = 0;
    uint32_t size = 0; // payload length; 0 while writing
    int start = 0;     // stream position of the first payload byte
    bool reading = false;
};

// A byte stream with a stack of open chunks.
//
// Data files are sequences of object records: a 32-bit class id, any number of
// chunks (1-byte id 1..255, 4-byte payload length, payload) and a closing zero
// byte. All numbers are little-endian, floats 4-byte IEEE. Chunk lengths are
// patched in place when a chunk ends, so a writing stream must be seekable.
//
// Operations report failure through their result (false, a short count or
// null) and never log.
class UTILS_API Stream {
public:
    // Fixed to int so that any other value is a valid (ignored) mode.
    enum SeekMode : int { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

    // Records nested deeper than this are refused by LoadClass, so a hostile
    // file cannot exhaust the call stack.
    static constexpr int kMaxLoadDepth = 64;

    explicit Stream(const Str& name = Str());
    virtual ~Stream();

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // A non-empty name replaces the file name; an empty one is ignored.
    virtual void SetFileName(const Str& name);
    virtual bool IsOpen() const;
    // False when already open; otherwise RawOpen() / RawCreate().
    virtual bool Open();
    virtual bool Create();
    // Closes every chunk still on the stack (patching the lengths of chunks
    // being written), false at the first failure; then RawClose().
    virtual bool Close();
    // False while any chunk is open; otherwise RawSeek().
    virtual bool Seek(int offset, SeekMode mode);
    virtual int GetPos() const = 0;
    virtual int Size() const = 0;

    // Peeks at the class id of the next record, creates that class through the
    // class registry (falling back to number 0 of the same three letters) and
    // lets it read its record. Only Saveable classes are created. Null when
    // the id is unknown (nothing is consumed then), when the record is broken
    // (the half-read object is deleted), or when records nest deeper than
    // kMaxLoadDepth. The caller owns the result.
    virtual Saveable* LoadClass();
    // The same for a record that must be of class `required` (or derived from
    // it; 0 takes any): a record of another class is refused before it is
    // read.
    Saveable* LoadClassOf(ClassID required);

    // Writes the chunk header with a zero length and pushes the chunk. False
    // when the innermost chunk is being read or a header write is short.
    virtual bool BeginChunk(unsigned char id);
    // Patches the length of the innermost (written) chunk and pops it.
    virtual bool EndChunk();
    // Reads the next chunk header and pushes the chunk. False at a zero byte
    // (the end of a record; the byte is consumed), at the end of the enclosing
    // chunk being read, at the end of the data, and for a malformed chunk (see
    // LastChunkError()).
    virtual bool OpenChunk();
    // For a chunk being written: EndChunk(). For one being read: pops it and
    // moves to its end; false (still at the end) when the reader had gone past.
    virtual bool CloseChunk();

    // Move up to n bytes; return how many moved.
    virtual int Read(void* buffer, int n) = 0;
    virtual int Write(const void* buffer, int n) = 0;

    virtual bool RawSeek(int offset, SeekMode mode) = 0;
    virtual bool RawOpen() = 0;
    virtual bool RawCreate() = 0;
    virtual bool RawClose() = 0;

    // Id and payload length of the innermost chunk; 0 when none is open.
    unsigned char CurChunkID() const;
    uint32_t CurChunkSize() const;

    const Str& GetFileName() const { return fileName; }
    int NumOpenChunks() const { return static_cast<int>(chunks.size()); }

    // True when the last OpenChunk() failed because the header was damaged
    // (cut short, or a length reaching beyond the enclosing chunk or the end
    // of the data) rather than at a normal end. Readers use it to tell a
    // finished record from a broken one.
    bool LastChunkError() const { return chunkError; }

    // Bytes from the current position to the end of the innermost chunk being
    // read, or to the end of the data when no chunk is being read. Counts read
    // from a file are checked against this before anything is allocated.
    int64_t BytesLeft() const;

    // Little-endian reads and writes of plain numbers (integers, enums,
    // floats). Each is true only when the whole value moved.
    template <class T> bool ReadValue(T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        static_assert(std::endian::native == std::endian::little);
        unsigned char bytes[sizeof(T)];
        if (Read(bytes, sizeof(T)) != static_cast<int>(sizeof(T)))
            return false;
        std::memcpy(&value, bytes, sizeof(T));
        return true;
    }
    template <class T> bool WriteValue(const T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        static_assert(std::endian::native == std::endian::little);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        return Write(bytes, sizeof(T)) == static_cast<int>(sizeof(T));
    }
    bool ReadBytes(void* buffer, int n) { return n >= 0 && Read(buffer, n) == n; }
    bool WriteBytes(const void* buffer, int n) { return n >= 0 && Write(buffer, n) == n; }

protected:
    Str fileName;
    bool openFlag;
    std::deque<ChunkInfo> chunks; // back = innermost

private:
    bool chunkError;
    int loadDepth;
};

// A Stream on a disk file. A relative name opened for reading is looked up on
// the data search path (see DataPath.h); files are always created as named.
//
// The stream does its own buffering in a window over the file: reads refill
// it in blocks, and writes collect in it, so the seeks back and forth that
// patch chunk lengths stay in memory. Written bytes reach the file when the
// window moves elsewhere, grows past its cap, or the stream closes.
class UTILS_API FileStreamVexo : public Stream {
public:
    explicit FileStreamVexo(const Str& name = Str());
    ~FileStreamVexo() override;

    int GetPos() const override;
    int Size() const override;
    int Read(void* buffer, int n) override;
    int Write(const void* buffer, int n) override;
    bool RawSeek(int offset, SeekMode mode) override;
    bool RawOpen() override;
    bool RawCreate() override;
    bool RawClose() override;

protected:
    FILE* file;

private:
    bool FlushWindow();

    bool writing;                      // created for writing, else opened for reading
    int64_t pos;                       // the stream position
    int64_t fileSize;                  // bytes in the file itself (not counting the window)
    int64_t windowStart;               // file offset of window[0]
    std::vector<unsigned char> window; // read-ahead bytes, or written bytes not yet in the file
};

// A Stream in memory: either over a caller's buffer (read or overwrite in
// place, never grows) or over its own buffer that grows by whole steps of
// growKB KiB and at least by its current size, so long writes stay linear.
class UTILS_API MemStream : public Stream {
public:
    // With a buffer, `size` bytes of it are the content; without one, `size`
    // is the first allocation (65536 when 0). The content of an own buffer
    // starts empty.
    explicit MemStream(int size = 0, unsigned char* buffer = nullptr, int growKB = 64,
                       const Str& name = Str());
    ~MemStream() override;

    int GetPos() const override;
    int Size() const override;
    int Read(void* buffer, int n) override;
    int Write(const void* buffer, int n) override;
    bool RawSeek(int offset, SeekMode mode) override;
    bool RawOpen() override;
    bool RawCreate() override;
    bool RawClose() override;

    // Sets the content length; refused (false) when negative or beyond the
    // allocation.
    virtual bool SetSize(int newSize);
    virtual int AllocSize() const;
    virtual unsigned char* Addr() const;

protected:
    // Grows the own buffer so that `end` bytes fit; false for an external
    // buffer, a growth step of 0 or less, overflow or a failed allocation.
    bool Grow(int64_t end);

    bool external;
    unsigned char* data;
    int size;
    int allocSize;
    int growKB;
    int pos;
};
