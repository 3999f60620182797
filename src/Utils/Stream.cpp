/*
 * Reads and writes binary data as nested chunks, over a disk file or a memory buffer. The base
 * class keeps a stack of open chunks and moves bytes through the Read, Write and Raw methods of
 * its subclasses. A chunk is a one-byte id, a four-byte length and a payload; the writer fills in
 * the length on closing, and the reader uses it as a limit and to skip. A stream must be opened or
 * created before use, and chunks close innermost first. LoadClassOf peeks at a class id, creates
 * the object and lets it read its own chunks from the same stream.
 */
#include <Utils/Stream.h>
#include <Utils/ClassList.h>
#include <Utils/DataPath.h>
#include <Utils/Saveable.h>

#include <algorithm>
#include <climits>
#include <new>

// ---------------------------------------------------------------------------
// Stream

Stream::Stream(const Str& name) : openFlag(false), chunkError(false), loadDepth(0)
{
    if (!name.IsEmpty())
        fileName = name;
}

Stream::~Stream() = default;

void Stream::SetFileName(const Str& name)
{
    if (!name.IsEmpty())
        fileName = name;
}

bool Stream::IsOpen() const
{
    return openFlag;
}

bool Stream::Open()
{
    if (openFlag)
        return false;
    return RawOpen();
}

bool Stream::Create()
{
    if (openFlag)
        return false;
    return RawCreate();
}

// Closes the chunks still open first, because a chunk being written gets its length only when it
// closes.
bool Stream::Close()
{
    bool chunksClosed = true;
    while (!chunks.empty()) {
        if (!CloseChunk()) {
            chunksClosed = false;
            break;
        }
    }
    if (!chunksClosed) {
        // The stream is closed all the same, so that a failed close never
        // leaves a file handle or buffer behind; the caller still sees false.
        chunks.clear();
        RawClose();
        return false;
    }
    return RawClose();
}

// Refused while a chunk is open, since a jump would upset the positions that closing relies on.
// Code that must move inside chunks calls RawSeek.
bool Stream::Seek(int offset, SeekMode mode)
{
    if (!chunks.empty())
        return false;
    return RawSeek(offset, mode);
}

Saveable* Stream::LoadClass()
{
    return LoadClassOf(0);
}

// Returns a new object that the caller owns, or null. A required id of 0 accepts any saveable
// class. If the class is refused, the position is still at the id; if the object's own Read fails,
// the position is not restored.
Saveable* Stream::LoadClassOf(ClassID required)
{
    // Objects can load further objects through this stream, so the depth is limited to keep nested
    // data from exhausting the call stack.
    if (loadDepth >= kMaxLoadDepth)
        return nullptr;

    unsigned char idBytes[4];
    int got = Read(idBytes, 4);
    if (got != 4) {
        if (got > 0)
            RawSeek(-got, SeekCurrent);
        return nullptr;
    }
    // The raw seek: this is called inside open chunks, where Seek refuses.
    if (!RawSeek(-4, SeekCurrent))
        return nullptr;

    // Assembled low byte first, so 2A 00 00 00 gives 42. The id was only peeked at, because
    // Saveable::Read reads and checks it again.
    ClassID id = static_cast<ClassID>(idBytes[0]) | static_cast<ClassID>(idBytes[1]) << 8 |
                 static_cast<ClassID>(idBytes[2]) << 16 | static_cast<ClassID>(idBytes[3]) << 24;
    if (!theClassList.HasClass(id))
        id = ClassIDLetters(id);
    if (!theClassList.IsSaveable(id))
        return nullptr;

    Base* made = theClassList.CreateInstanceVexo(id, nullptr, nullptr);
    Saveable* object = dynamic_cast<Saveable*>(made);
    // The class is checked before its record is read, so a record of the
    // wrong kind costs nothing however large it claims to be.
    if (!object || (required != 0 && !object->IsA(required))) {
        // Deleted through made, because object is null when the cast failed.
        delete made;
        return nullptr;
    }

    ++loadDepth;
    bool ok = object->Read(this);
    --loadDepth;
    if (!ok) {
        delete object;
        return nullptr;
    }
    return object;
}

// Writes the header with a zero length as a placeholder and remembers where the payload starts.
// EndChunk comes back to fill in the length.
bool Stream::BeginChunk(unsigned char id)
{
    // Id 0 would read back as the end of the record.
    if (id == 0)
        return false;
    if (!chunks.empty() && chunks.back().reading)
        return false;
    const unsigned char header[5] = {id, 0, 0, 0, 0};
    if (Write(header, 1) != 1 || Write(header + 1, 4) != 4)
        return false;
    ChunkInfo info;
    info.id = id;
    info.size = 0;
    info.start = GetPos();
    info.reading = false;
    chunks.push_back(info);
    return true;
}

// The length field is the four bytes before start. With start 105 and the position at 125, it
// seeks to 101, writes 20 and returns to 125.
bool Stream::EndChunk()
{
    if (chunks.empty() || chunks.back().reading)
        return false;
    int cur = GetPos();
    int start = chunks.back().start;
    if (cur < start)
        return false;
    // An empty payload needs no patch, as the header already holds zero.
    if (cur == start) {
        chunks.pop_back();
        return true;
    }
    if (!RawSeek(start - 4, SeekBegin))
        return false;
    if (!WriteValue(static_cast<uint32_t>(cur - start)))
        return false;
    if (!RawSeek(cur, SeekBegin))
        return false;
    chunks.pop_back();
    return true;
}

// Returns false both at the end of a record and on a broken header; chunkError is set only for the
// latter. Saveable::Read checks that after its loop.
bool Stream::OpenChunk()
{
    chunkError = false;
    int headerPos = GetPos();
    int64_t limit = Size();
    if (!chunks.empty() && chunks.back().reading) {
        int64_t parentEnd = static_cast<int64_t>(chunks.back().start) + chunks.back().size;
        if (headerPos >= parentEnd)
            return false;
        if (parentEnd < limit)
            limit = parentEnd;
    }

    unsigned char id;
    if (Read(&id, 1) != 1)
        return false;
    if (id == 0)
        return false;

    uint32_t length;
    // The sum is made in 64 bits so that a huge length cannot wrap. With a limit of 200 and a
    // payload starting at 105, a length of 95 fits and 96 is refused.
    if (!ReadValue(length) || static_cast<int64_t>(GetPos()) + length > limit) {
        // A cut or oversized header: nothing of it stays consumed, and the
        // reader learns that the data is broken rather than finished.
        chunkError = true;
        RawSeek(headerPos, SeekBegin);
        return false;
    }

    ChunkInfo info;
    info.id = id;
    info.size = length;
    info.start = GetPos();
    info.reading = true;
    chunks.push_back(info);
    return true;
}

// Skips whatever the reader left unread, so unknown chunks can be ignored. For a payload from 105
// to 125, closing at 110 moves to 125 and succeeds; closing at 130 moves back to 125 but returns
// false.
bool Stream::CloseChunk()
{
    if (chunks.empty())
        return false;
    if (!chunks.back().reading)
        return EndChunk();

    int64_t end = static_cast<int64_t>(chunks.back().start) + chunks.back().size;
    // Popped before anything can fail, so the loop in Saveable::Read that unwinds the stack always
    // makes progress on read chunks.
    chunks.pop_back();
    int64_t cur = GetPos();
    if (cur == end)
        return true;
    if (end > INT_MAX)
        return false;
    bool moved = RawSeek(static_cast<int>(end), SeekBegin);
    return cur < end && moved;
}

unsigned char Stream::CurChunkID() const
{
    return chunks.empty() ? 0 : chunks.back().id;
}

uint32_t Stream::CurChunkSize() const
{
    return chunks.empty() ? 0 : chunks.back().size;
}

// Checking the innermost read chunk is enough, because OpenChunk made it fit inside its parent.
// Str::Read relies on this before it allocates.
int64_t Stream::BytesLeft() const
{
    int64_t cur = GetPos();
    int64_t end = Size();
    if (!chunks.empty() && chunks.back().reading) {
        int64_t chunkEnd = static_cast<int64_t>(chunks.back().start) + chunks.back().size;
        if (chunkEnd < end)
            end = chunkEnd;
    }
    return end > cur ? end - cur : 0;
}

// ---------------------------------------------------------------------------
// FileStreamVexo

namespace {
constexpr int64_t kReadBlock = 64 * 1024;
// Limits how far appending may grow the pending bytes before a flush. A single larger write still
// enters the window whole.
constexpr size_t kWriteWindowCap = 1024 * 1024;
} // namespace

// pos is the logical position, and the FILE is moved only just before a transfer. The window
// caches file data when reading and holds unwritten bytes when writing.
FileStreamVexo::FileStreamVexo(const Str& name)
    : Stream(name), file(nullptr), writing(false), pos(0), fileSize(0), windowStart(0)
{
}

// Closing happens here because the base destructor could no longer reach this class's overrides.
// Errors are lost on this path, so call Close to learn of them.
FileStreamVexo::~FileStreamVexo()
{
    if (openFlag || file) {
        while (!chunks.empty()) {
            if (!CloseChunk())
                break;
        }
        chunks.clear();
        RawClose();
    }
}

int FileStreamVexo::GetPos() const
{
    return file ? static_cast<int>(pos) : 0;
}

int FileStreamVexo::Size() const
{
    if (!file)
        return 0;
    // Unflushed bytes count too: with 100 bytes on disk and a 30-byte window at 90, the size is
    // 120.
    int64_t size = fileSize;
    if (writing && !window.empty() && windowStart + static_cast<int64_t>(window.size()) > size)
        size = windowStart + static_cast<int64_t>(window.size());
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool FileStreamVexo::FlushWindow()
{
    if (!writing || window.empty())
        return true;
    bool ok = std::fseek(file, static_cast<long>(windowStart), SEEK_SET) == 0 &&
              std::fwrite(window.data(), 1, window.size(), file) == window.size();
    if (ok && windowStart + static_cast<int64_t>(window.size()) > fileSize)
        fileSize = windowStart + static_cast<int64_t>(window.size());
    window.clear();
    return ok;
}

int FileStreamVexo::Read(void* buffer, int n)
{
    if (!file || writing || n <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    int total = 0;
    // Serves what the window holds, then refills it at pos. With a window covering 0 to 65536, 10
    // bytes read at 65530 come as 6, then 4 after the refill.
    while (n > 0 && pos < fileSize) {
        const int64_t windowEnd = windowStart + static_cast<int64_t>(window.size());
        if (pos >= windowStart && pos < windowEnd) {
            const int64_t count = std::min<int64_t>(n, windowEnd - pos);
            std::memcpy(out + total, window.data() + (pos - windowStart), static_cast<size_t>(count));
            pos += count;
            total += static_cast<int>(count);
            n -= static_cast<int>(count);
            continue;
        }
        if (std::fseek(file, static_cast<long>(pos), SEEK_SET) != 0)
            break;
        if (n >= kReadBlock) {
            // Large reads go straight to the caller's buffer.
            const size_t got = std::fread(out + total, 1, static_cast<size_t>(n), file);
            pos += static_cast<int64_t>(got);
            total += static_cast<int>(got);
            break;
        }
        window.resize(static_cast<size_t>(kReadBlock));
        const size_t got = std::fread(window.data(), 1, window.size(), file);
        // Shrunk to the bytes really read, so that the window's end never covers data that was not
        // loaded.
        window.resize(got);
        windowStart = pos;
        if (got == 0)
            break;
    }
    return total;
}

int FileStreamVexo::Write(const void* buffer, int n)
{
    if (!file || !writing || n <= 0)
        return 0;
    // A write may overwrite inside the window or continue at its end. Patching a chunk length that
    // is still in the window therefore touches memory only.
    const int64_t windowEnd = windowStart + static_cast<int64_t>(window.size());
    const bool outsideWindow = pos < windowStart || pos > windowEnd;
    const bool appendPastCap = pos == windowEnd && window.size() + static_cast<size_t>(n) > kWriteWindowCap;
    if (window.empty() || outsideWindow || appendPastCap) {
        if (!FlushWindow())
            return 0;
        windowStart = pos;
    }
    const size_t offset = static_cast<size_t>(pos - windowStart);
    // Grows only when the write passes the end, so an overwrite in the middle keeps the bytes
    // after it.
    if (offset + static_cast<size_t>(n) > window.size())
        window.resize(offset + static_cast<size_t>(n));
    std::memcpy(window.data() + offset, buffer, static_cast<size_t>(n));
    pos += n;
    return n;
}

// Moves only the logical position; the file itself is not touched, and a target past the end is
// accepted.
bool FileStreamVexo::RawSeek(int offset, SeekMode mode)
{
    if (!file)
        return false;
    // The standard origins: any mode other than start or end counts from the
    // current position.
    int64_t base = mode == SeekBegin ? 0 : mode == SeekEnd ? Size() : pos;
    int64_t target = base + offset;
    if (target < 0 || target > INT_MAX)
        return false;
    pos = target;
    return true;
}

bool FileStreamVexo::RawOpen()
{
    if (fileName.IsEmpty())
        return false;
    if (file)
        RawClose();
    // Falls back to the name as given when no data file is resolved. RawCreate uses the plain name
    // from the start.
    Str path;
    if (!ResolveDataFile(fileName, path))
        path = fileName;
    file = std::fopen(path.data(), "rb");
    openFlag = file != nullptr;
    writing = false;
    pos = 0;
    fileSize = 0;
    windowStart = 0;
    window.clear();
    if (file && std::fseek(file, 0, SEEK_END) == 0) {
        long end = std::ftell(file);
        fileSize = end > 0 ? end : 0;
        std::fseek(file, 0, SEEK_SET);
    }
    return openFlag;
}

bool FileStreamVexo::RawCreate()
{
    if (fileName.IsEmpty())
        return false;
    if (file)
        RawClose();
    file = std::fopen(fileName.data(), "wb");
    openFlag = file != nullptr;
    writing = true;
    pos = 0;
    fileSize = 0;
    windowStart = 0;
    window.clear();
    return openFlag;
}

bool FileStreamVexo::RawClose()
{
    if (!file) {
        openFlag = false;
        return false;
    }
    // Must come before fclose, which ends access to the file. The result of fclose counts as well,
    // since buffered bytes may fail to reach the disk only then.
    bool flushed = FlushWindow();
    bool closed = std::fclose(file) == 0;
    file = nullptr;
    openFlag = false;
    writing = false;
    pos = 0;
    fileSize = 0;
    window.clear();
    window.shrink_to_fit();
    return flushed && closed;
}

// ---------------------------------------------------------------------------
// MemStream

namespace {
constexpr int kDefaultMemStreamSize = 65536;
}

// A caller's buffer is never freed or grown, and its size is both content and capacity. Without
// one, only the capacity is noted here; RawCreate allocates the memory.
MemStream::MemStream(int size, unsigned char* buffer, int growKB, const Str& name)
    : Stream(name), external(buffer != nullptr), data(buffer), size(0), allocSize(0), growKB(growKB), pos(0)
{
    if (external) {
        this->size = size > 0 ? size : 0;
        allocSize = this->size;
    } else {
        allocSize = size > 0 ? size : kDefaultMemStreamSize;
    }
}

MemStream::~MemStream()
{
    if (openFlag) {
        while (!chunks.empty()) {
            if (!CloseChunk())
                break;
        }
        chunks.clear();
    }
    if (!external)
        delete[] data;
    data = nullptr;
}

int MemStream::GetPos() const
{
    return pos;
}

int MemStream::Size() const
{
    return size;
}

int MemStream::AllocSize() const
{
    return allocSize;
}

// The pointer goes stale when Grow moves the buffer or RawClose frees it.
unsigned char* MemStream::Addr() const
{
    return data;
}

// Changes the content length within the allocation and never grows it. The position stays put,
// even if it is now past the end.
bool MemStream::SetSize(int newSize)
{
    if (newSize < 0 || newSize > allocSize || (!data && newSize > 0))
        return false;
    // Bytes of an own buffer that become content are defined, never stale.
    if (!external && newSize > size)
        std::memset(data + size, 0, static_cast<size_t>(newSize - size));
    size = newSize;
    return true;
}

bool MemStream::Grow(int64_t end)
{
    if (end <= allocSize)
        return true;
    if (external || !data || growKB <= 0)
        return false;
    if (end > INT_MAX)
        return false;
    const int64_t step = static_cast<int64_t>(growKB) * 1024;
    // Adding 1 always leaves room beyond end. From 65536 bytes with growKB 4, an end of 70000
    // takes 4464 / 4096 + 1 = 2 steps, or 73728; doubling gives 131072, which is larger and wins.
    const int64_t steps = (end - allocSize) / step + 1;
    const int64_t wholeSteps = allocSize + steps * step;
    if (wholeSteps > INT_MAX)
        return false;
    // At least doubling keeps a long run of small writes linear in time.
    const int64_t doubled = std::min<int64_t>(static_cast<int64_t>(allocSize) * 2, INT_MAX);
    const int64_t newAlloc = std::max(wholeSteps, doubled);
    // The old buffer is kept until the copy is done, so a failed allocation loses no content.
    unsigned char* grown = new (std::nothrow) unsigned char[static_cast<size_t>(newAlloc)];
    if (!grown)
        return false;
    if (size > 0)
        std::memcpy(grown, data, static_cast<size_t>(size));
    delete[] data;
    data = grown;
    allocSize = static_cast<int>(newAlloc);
    return true;
}

int MemStream::Read(void* buffer, int n)
{
    if (!data || n <= 0 || pos >= size)
        return 0;
    int count = n < size - pos ? n : size - pos;
    std::memcpy(buffer, data + pos, static_cast<size_t>(count));
    pos += count;
    return count;
}

// When the buffer cannot grow, it writes what fits and returns the smaller count: 10 bytes at 95
// of 100 store 5. Callers must compare the count.
int MemStream::Write(const void* buffer, int n)
{
    if (!data || n <= 0)
        return 0;
    if (static_cast<int64_t>(pos) + n > allocSize && !Grow(static_cast<int64_t>(pos) + n))
        n = allocSize > pos ? allocSize - pos : 0;
    if (n <= 0)
        return 0;
    // The position can lie past the content, for instance after SetSize shrinks it. The gap is
    // zeroed so that old bytes do not reappear.
    if (!external && pos > size)
        std::memset(data + size, 0, static_cast<size_t>(pos - size));
    std::memcpy(data + pos, buffer, static_cast<size_t>(n));
    pos += n;
    if (pos > size)
        size = pos;
    return n;
}

// Unlike the file version, a seek past the content extends it. The end mode subtracts: offset 10
// with 100 bytes of content gives 90, where the file version needs -10.
bool MemStream::RawSeek(int offset, SeekMode mode)
{
    if (!data)
        return false;
    int64_t target;
    switch (mode) {
    case SeekBegin:
        target = offset;
        break;
    case SeekCurrent:
        target = static_cast<int64_t>(pos) + offset;
        break;
    case SeekEnd:
        // Counted backwards from the end of the content.
        target = static_cast<int64_t>(size) - offset;
        break;
    default:
        target = pos;
        break;
    }
    if (target < 0)
        return false;
    if (target > allocSize && !Grow(target)) {
        pos = allocSize;
        return false;
    }
    if (target > size) {
        if (!external)
            std::memset(data + size, 0, static_cast<size_t>(target - size));
        size = static_cast<int>(target);
    }
    pos = static_cast<int>(target);
    return true;
}

bool MemStream::RawOpen()
{
    if (!external)
        return false;
    pos = 0;
    openFlag = true;
    return true;
}

bool MemStream::RawCreate()
{
    if (external)
        return false;
    delete[] data;
    // RawClose resets the capacity to 0, so creating again after a close starts with the default
    // size, not the constructor's.
    if (allocSize <= 0)
        allocSize = kDefaultMemStreamSize;
    data = new (std::nothrow) unsigned char[static_cast<size_t>(allocSize)];
    if (!data)
        allocSize = 0;
    size = 0;
    pos = 0;
    openFlag = data != nullptr;
    return openFlag;
}

// An own buffer is freed with its content, so take the data through Addr before closing. A
// caller's buffer keeps its content and can be opened again.
bool MemStream::RawClose()
{
    if (!external) {
        delete[] data;
        data = nullptr;
        size = 0;
        allocSize = 0;
    }
    pos = 0;
    openFlag = false;
    return true;
}
