/*
 * Implements the Saveable test classes and the byte-building helpers used by the stream tests. A
 * Record writes its fields as numbered chunks and reads them back one chunk at a time, with a
 * nested child going through the stream's class loading. That loading finds classes by id, so they
 * are registered during static initialization, before the tests run. The Put helpers produce the
 * same little-endian layout by hand, for records that no object would write.
 */
#include "StreamFixtures.h"

#include <Utils/ClassList.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fixtures {

int Record::live = 0;
int NotSaveable::constructed = 0;

Record::Record()
{
    ++live;
}

Record::Record(int32_t value, const char* text) : value(value), text(text)
{
    ++live;
}

Record::~Record()
{
    // The qualified name fixes the call to this class's version, as virtual dispatch would not
    // reach a derived one from a destructor anyway.
    Record::FreeThis();
    --live;
}

void Record::FreeThis()
{
    delete child;
    // Clearing the pointer keeps the destructor from deleting the child again after FreeAll.
    child = nullptr;
    value = 0;
    text.Empty();
    chunksSeen.clear();
}

void Record::FreeAll()
{
    FreeThis();
}

Base* Record::Clone() const
{
    // The child is cloned below, so both records own separate objects. The chunksSeen history is
    // not carried over.
    Record* copy = new Record(value, text.data());
    if (child)
        copy->child = dynamic_cast<Saveable*>(child->Clone());
    return copy;
}

Base* RecordEx::Clone() const
{
    RecordEx* copy = new RecordEx(value, text.data());
    if (child)
        copy->child = dynamic_cast<Saveable*>(child->Clone());
    return copy;
}

bool Record::ReadChunk(Stream* stream, unsigned char id)
{
    // Recorded before the switch, so ids without a handler show up too.
    chunksSeen.push_back(id);
    switch (id) {
    case 1:
        return stream->ReadValue(value);
    case 2:
        return text.Read(stream);
    case 3:
        // A repeated chunk 3 replaces the earlier child instead of leaking it.
        delete child;
        child = stream->LoadClass();
        return child != nullptr;
    default:
        return true;
    }
}

bool Record::WriteChunks(Stream* stream) const
{
    if (!stream->BeginChunk(1) || !stream->WriteValue(value) || !stream->EndChunk())
        return false;
    // Empty text and an absent child write no chunk at all.
    if (!text.IsEmpty() && (!stream->BeginChunk(2) || !text.Write(stream) || !stream->EndChunk()))
        return false;
    if (child && (!stream->BeginChunk(3) || !child->Write(stream) || !stream->EndChunk()))
        return false;
    return true;
}

bool Greedy::ReadChunk(Stream* stream, unsigned char)
{
    unsigned char buffer[8];
    // The true result below hides any over-read, leaving the stream to notice it when the chunk is
    // closed.
    stream->Read(buffer, 8);
    return true;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zendrak-streams-XXXXXX").string();
    // mkdtemp rewrites the trailing X characters in place, so it needs a writable, terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()))
        path = buffer.data();
}

TempDir::~TempDir()
{
    // The error_code overload reports failure without throwing out of the destructor.
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

std::string TempDir::WriteFile(const std::string& relative, const std::vector<unsigned char>& bytes) const
{
    std::filesystem::path full = std::filesystem::path(path) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return full.string();
}

std::vector<unsigned char> Bytes(const MemStream& stream)
{
    const unsigned char* data = stream.Addr();
    return data ? std::vector<unsigned char>(data, data + stream.Size()) : std::vector<unsigned char>();
}

std::vector<unsigned char> WriteToBytes(const Saveable& object)
{
    MemStream stream;
    stream.Create();
    object.Write(&stream);
    return Bytes(stream);
}

void PutU8(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value));
}

void PutU16(std::vector<unsigned char>& out, unsigned value)
{
    PutU8(out, value & 0xFF);
    PutU8(out, (value >> 8) & 0xFF);
}

void PutU32(std::vector<unsigned char>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

void PutChunkHeader(std::vector<unsigned char>& out, unsigned char id, uint32_t length)
{
    PutU8(out, id);
    PutU32(out, length);
}

void PutStr(std::vector<unsigned char>& out, const std::string& text)
{
    // PutU16 keeps the low 16 bits, so text must stay below 65536 bytes for the length to match.
    PutU16(out, static_cast<unsigned>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    PutU8(out, 0);
}

namespace {

bool RegisterFixtureClasses()
{
    const ClassReg table[] = {
        ClassRegOf<Record>(kRecordID, "Record", "Tests"),
        ClassRegOf<RecordEx>(kRecordExID, "RecordEx", "Tests"),
        ClassRegOf<Greedy>(kGreedyID, "Greedy", "Tests"),
        ClassRegOf<NotSaveable>(kNotSaveableID, "NotSaveable", "Tests"),
    };
    return RegisterClasses(table, 4);
}

// Initializing this constant is what runs the registration.
[[maybe_unused]] const bool registered = RegisterFixtureClasses();

} // namespace

} // namespace fixtures
