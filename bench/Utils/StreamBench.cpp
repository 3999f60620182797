// Throughput of writing and reading a file of 10,000 object records through
// MemStream and FileStreamVexo, next to a plain memcpy of the same bytes.
// Every benchmark reports bytes per second of record data; the memcpy figure
// is the ceiling the stream figures are read against.
#include <Utils/ClassList.h>
#include <Utils/Saveable.h>
#include <Utils/Stream.h>
#include <Utils/Str.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One record image, built by RecordFileBytes, gives its size to each benchmark as the byte count,
// so all the rates share one denominator. WriteAll and ReadAll run the same kRecords loop over
// whichever stream they are handed. The write benchmarks call Create before WriteAll, and the read
// benchmarks call Open before ReadAll. The record class is registered during static
// initialisation, ahead of the benchmark loops.
constexpr int kRecords = 10000;
constexpr ClassID kBenchRecordID = MakeClassID("BNR", 0);

// A record shaped like a small engine object: a few numbers, a position and
// a name, in three chunks.
class BenchRecord : public Saveable {
public:
    ClassID GetClassID() const override { return kBenchRecordID; }
    // Must read fields in the order WriteChunks writes them, since nothing inside a chunk labels
    // them. An id outside 1 to 3 returns true without reading anything, so an unknown chunk is not
    // reported as a failure.
    bool ReadChunk(Stream* s, unsigned char id) override
    {
        switch (id) {
        case 1:
            return s->ReadValue(flags) && s->ReadValue(count);
        case 2:
            return s->ReadBytes(position, sizeof(position));
        case 3:
            return name.Read(s);
        default:
            return true;
        }
    }
    // The && chain stops at the first failing call and returns false, so EndChunk runs only after
    // that chunk's contents were written.
    bool WriteChunks(Stream* s) const override
    {
        return s->BeginChunk(1) && s->WriteValue(flags) && s->WriteValue(count) && s->EndChunk() &&
               s->BeginChunk(2) && s->WriteBytes(position, sizeof(position)) && s->EndChunk() &&
               s->BeginChunk(3) && name.Write(s) && s->EndChunk();
    }

    uint32_t flags = 0x1234;
    int32_t count = 7;
    float position[3] = {1.0f, 2.0f, 3.0f};
    Str name = "bench-record-name";
};

// The lambda exists to run RegisterClasses as a side effect of initialising this variable. Nothing
// reads the result, hence maybe_unused.
[[maybe_unused]] const bool registered = [] {
    const ClassReg row = ClassRegOf<BenchRecord>(kBenchRecordID, "BenchRecord", "Bench");
    return RegisterClasses(&row, 1);
}();

bool WriteAll(Stream& stream, const BenchRecord& record)
{
    for (int i = 0; i < kRecords; ++i) {
        if (!record.Write(&stream))
            return false;
    }
    return true;
}

// Returns how many objects were loaded, stopping at the first null. Callers compare the count with
// kRecords, so a short count means failure. Each object is deleted here, so the read figures
// include allocating and freeing it.
int ReadAll(Stream& stream)
{
    int loaded = 0;
    for (int i = 0; i < kRecords; ++i) {
        Saveable* object = stream.LoadClass();
        if (!object)
            break;
        delete object;
        ++loaded;
    }
    return loaded;
}

std::vector<unsigned char> RecordFileBytes()
{
    BenchRecord record;
    MemStream stream;
    stream.Create();
    WriteAll(stream, record);
    // The bytes are copied out because the stream is local and ends with this function.
    return std::vector<unsigned char>(stream.Addr(), stream.Addr() + stream.Size());
}

std::string TempFileName()
{
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The process id keeps simultaneous runs apart, while both
    // file benchmarks in one process share this name and remove the file when done.
    return std::string(dir && *dir ? dir : "/tmp") + "/zendrak-bench-streams-" + std::to_string(getpid()) +
           ".bin";
}

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<unsigned char> source = RecordFileBytes();
    std::vector<unsigned char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_MemStreamWrite(benchmark::State& state)
{
    const size_t bytes = RecordFileBytes().size();
    BenchRecord record;
    for (auto _ : state) {
        // A new stream is built per iteration, so its setup and destruction are part of the
        // measured time.
        MemStream stream(static_cast<int>(bytes));
        stream.Create();
        if (!WriteAll(stream, record))
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(stream.Addr());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_MemStreamRead(benchmark::State& state)
{
    std::vector<unsigned char> bytes = RecordFileBytes();
    for (auto _ : state) {
        MemStream stream(static_cast<int>(bytes.size()), bytes.data());
        stream.Open();
        if (ReadAll(stream) != kRecords)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_FileStreamWrite(benchmark::State& state)
{
    const size_t bytes = RecordFileBytes().size();
    const std::string path = TempFileName();
    BenchRecord record;
    for (auto _ : state) {
        FileStreamVexo stream(path.c_str());
        stream.Create();
        // Close sits inside the measured loop and its result counts, so an error that shows up
        // only on closing still fails the run.
        if (!WriteAll(stream, record) || !stream.Close())
            state.SkipWithError("write failed");
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_FileStreamRead(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = RecordFileBytes();
    const std::string path = TempFileName();
    // The input is written with plain stdio, so this benchmark does not depend on FileStreamVexo's
    // write path.
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    for (auto _ : state) {
        FileStreamVexo stream(path.c_str());
        if (!stream.Open() || ReadAll(stream) != kRecords)
            state.SkipWithError("read failed");
        stream.Close();
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_MemStreamWrite);
BENCHMARK(BM_MemStreamRead);
BENCHMARK(BM_FileStreamWrite);
BENCHMARK(BM_FileStreamRead);
