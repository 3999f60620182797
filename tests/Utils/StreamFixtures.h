#pragma once

// Small Saveable classes and a temporary directory shared by the stream,
// class-registry, tree and file-library tests. The classes are registered
// with theClassList by StreamHelpers.cpp when the test program loads.

#include <Utils/Base.h>
#include <Utils/Saveable.h>
#include <Utils/Stream.h>
#include <Utils/Str.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

constexpr ClassID kRecordID = MakeClassID("TST", 0);
constexpr ClassID kRecordExID = MakeClassID("TST", 1);
constexpr ClassID kGreedyID = MakeClassID("GRD", 0);
constexpr ClassID kNotSaveableID = MakeClassID("NOS", 0);
constexpr ClassID kUnregisteredID = MakeClassID("ZZZ", 0);

// A record with a number (chunk 1), a text (chunk 2) and an optional owned
// child record (chunk 3, written as a nested object record).
class Record : public Saveable {
public:
    Record();
    explicit Record(int32_t value, const char* text = "");
    ~Record() override;

    void FreeAll() override;
    ClassID GetClassID() const override { return kRecordID; }
    bool IsA(ClassID id) const override { return id == kRecordID; }
    Base* Clone() const override;
    bool ReadChunk(Stream* stream, unsigned char id) override;
    bool WriteChunks(Stream* stream) const override;
    int FileSize() const override { return 32; }

    int32_t value = 0;
    Str text;
    Saveable* child = nullptr; // owned
    std::vector<unsigned char> chunksSeen;

    static int live; // constructed minus destroyed, over every Record

private:
    void FreeThis() override;
};

class RecordEx : public Record {
public:
    using Record::Record;
    ClassID GetClassID() const override { return kRecordExID; }
    bool IsA(ClassID id) const override { return id == kRecordExID || Record::IsA(id); }
    Base* Clone() const override;
};

// Reads eight bytes from every chunk, whatever its length.
class Greedy : public Saveable {
public:
    ClassID GetClassID() const override { return kGreedyID; }
    bool ReadChunk(Stream* stream, unsigned char) override;
    bool WriteChunks(Stream*) const override { return true; }
};

// A registered class that is not Saveable; counts its constructions.
class NotSaveable : public Base {
public:
    NotSaveable() { ++constructed; }
    ClassID GetClassID() const override { return kNotSaveableID; }
    static int constructed;
};

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Writes a file (creating its directories) and returns its full path.
    std::string WriteFile(const std::string& relative, const std::vector<unsigned char>& bytes) const;

private:
    std::string path;
};

// The content of a MemStream as a byte vector.
std::vector<unsigned char> Bytes(const MemStream& stream);
// The bytes an object writes into a fresh MemStream.
std::vector<unsigned char> WriteToBytes(const Saveable& object);
// Little-endian helpers for building hostile records by hand.
void PutU8(std::vector<unsigned char>& out, unsigned value);
void PutU16(std::vector<unsigned char>& out, unsigned value);
void PutU32(std::vector<unsigned char>& out, uint32_t value);
void PutChunkHeader(std::vector<unsigned char>& out, unsigned char id, uint32_t length);
// A string in its stream form.
void PutStr(std::vector<unsigned char>& out, const std::string& text);

} // namespace fixtures
