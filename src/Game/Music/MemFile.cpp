/*
 * Gives a block of memory a file-like interface, so that code written against read, seek and tell
 * callbacks can run on it. memopen fills a block from a data file and memcreate makes a zeroed one
 * to be written; both hand out the MemFile pointer as an opaque handle, which memclose must
 * release once. Reads stop at length, writes stop at capacity, and both move the same position.
 */
#include "Game/Music/MemFile.h"

#include <Utils/DataPath.h>
#include <Utils/Str.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

MemFile* FileOf(MemHandle handle)
{
    return reinterpret_cast<MemFile*>(handle);
}

MemHandle HandleOf(MemFile* file)
{
    return reinterpret_cast<MemHandle>(file);
}

} // namespace

MemHandle memopen(const char* name)
{
    MemFile* file = new (std::nothrow) MemFile;
    if (!file)
        return 0;
    Str found;
    // From here on a failure still returns a live handle, with no data attached, which the caller
    // has to close; 0 means only that the MemFile itself could not be allocated.
    if (!name || !ResolveDataFile(Str(name), found))
        return HandleOf(file);
    std::FILE* in = std::fopen(found.data(), "rb");
    if (!in)
        return HandleOf(file);
    long long size = -1;
    if (fseeko(in, 0, SEEK_END) == 0)
        size = ftello(in);
    if (size < 0 || size > INT_MAX || fseeko(in, 0, SEEK_SET) != 0) {
        std::fclose(in);
        return HandleOf(file);
    }
    uint8_t* data = new (std::nothrow) uint8_t[size > 0 ? size : 1]();
    if (!data) {
        std::fclose(in);
        return HandleOf(file);
    }
    size_t got = std::fread(data, 1, size_t(size), in);
    std::fclose(in);
    file->data = data;
    file->capacity = int32_t(size);
    // length is what was really read, so after a short read the zeroed tail stays out of reach of
    // memread.
    file->length = int32_t(got);
    return HandleOf(file);
}

MemHandle memcreate(unsigned long size)
{
    if (size > INT_MAX)
        return 0;
    MemFile* file = new (std::nothrow) MemFile;
    if (!file)
        return 0;
    file->data = new (std::nothrow) uint8_t[size > 0 ? size : 1]();
    if (!file->data) {
        delete file;
        return 0;
    }
    file->capacity = int32_t(size);
    return HandleOf(file);
}

void memclose(MemHandle handle)
{
    MemFile* file = FileOf(handle);
    if (!file)
        return;
    delete[] file->data;
    delete file;
}

int memread(void* buffer, int size, MemHandle handle)
{
    MemFile* file = FileOf(handle);
    if (!file || !buffer || size <= 0 || file->position >= file->length)
        return 0;
    int n = file->length - file->position;
    if (size < n)
        n = size;
    std::memcpy(buffer, file->data + file->position, size_t(n));
    file->position += n;
    return n;
}

int memwrite(const void* buffer, int size, MemHandle handle)
{
    MemFile* file = FileOf(handle);
    if (!file || !buffer || size <= 0)
        return 0;
    int n = file->capacity - file->position;
    if (size < n)
        n = size;
    if (n <= 0)
        return 0;
    std::memcpy(file->data + file->position, buffer, size_t(n));
    file->position += n;
    // The data ends where the last write ended: writing 4 bytes at position 0 of a 10-byte file
    // leaves length at 4.
    file->length = file->position;
    return n;
}

void memseek(MemHandle handle, int offset, signed char mode)
{
    MemFile* file = FileOf(handle);
    if (!file)
        return;
    // The wide type keeps the sums from overflowing before they are clamped: with length 100, mode
    // 2 and offset -120 give -20, which becomes 0.
    long long position;
    switch (mode) {
    case 0:
        position = offset;
        break;
    case 1:
        position = (long long)file->position + offset;
        break;
    case 2:
        position = (long long)file->length + offset;
        break;
    default:
        return;
    }
    if (position < 0)
        position = 0;
    if (position > file->length)
        position = file->length;
    file->position = int32_t(position);
}

int memtell(MemHandle handle)
{
    MemFile* file = FileOf(handle);
    return file ? file->position : 0;
}

int memfeof(MemHandle handle)
{
    MemFile* file = FileOf(handle);
    if (!file)
        return 1;
    return file->position >= file->length ? 1 : 0;
}
