// Loading a model file of 100,352 triangles (a 225 x 225 vertex grid with
// normals and texture coordinates) in MB/s, beside reading the same file
// into memory. Counter "x_read": how many times longer a load takes than the
// plain read of its bytes (1.0 would mean parsing and checking cost nothing).

#include <Vexo/Model.h>
#include <Utils/Stream.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A generated grid model is saved once to a temporary directory, on the first call to File, and
// both benchmarks then use that one file. BM_ModelLoad times plain reads through SecondsPerRead
// before its own loop, then divides its mean load time by that figure. If the save failed, ok
// stays false and both benchmarks skip themselves.
constexpr int kGrid = 225;

// Owns the temporary directory: the constructor creates and fills it, the destructor deletes it
// with its contents. The size is meaningful only when ok is true and is 0 otherwise.
class ModelFile {
public:
    ModelFile()
    {
        dir = std::filesystem::temp_directory_path() / ("zendrak-modelbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "grid.mdl").string();
        Model m(path.c_str());
        const int verts = kGrid * kGrid;
        m.SetNumVerts(verts, false, Model::CHANNEL_VERTS | Model::CHANNEL_NORMALS | Model::CHANNEL_TEX0);
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                const int v = y * kGrid + x;
                const float pos[3] = {float(x), float(y), 0.1f * float((x * 7 + y * 3) % 11)};
                const float normal[3] = {0.0f, 0.0f, 1.0f};
                const float uv[2] = {float(x) / kGrid, float(y) / kGrid};
                m.SetVert(v, pos);
                m.SetNormal(v, normal);
                m.SetTexCoord(0, v, uv);
            }
        }
        const int cells = (kGrid - 1) * (kGrid - 1);
        // 224 x 224 cells with six indices each make 301,056 indices. The primitive is handed to
        // the topology and the topology to the model, and neither is deleted here.
        PrimitiveVexo* tris = new PrimitiveVexo(PRIM_TRIANGLES, FRONT_CCW, cells * 6);
        int i = 0;
        for (int y = 0; y + 1 < kGrid; ++y) {
            for (int x = 0; x + 1 < kGrid; ++x) {
                // Indices are 16 bits wide. 225 x 225 gives 50,625 vertices, which fits, but a
                // kGrid above 256 would wrap around.
                const unsigned short a = static_cast<unsigned short>(y * kGrid + x);
                const unsigned short b = static_cast<unsigned short>(a + 1);
                const unsigned short c = static_cast<unsigned short>(a + kGrid);
                const unsigned short d = static_cast<unsigned short>(c + 1);
                // Splits the cell along its a-d diagonal. The first cell has a 0, b 1, c 225 and d
                // 226, giving triangles 0, 1, 226 and 0, 226, 225. Both run counterclockwise seen
                // from +z, agreeing with FRONT_CCW and the stored normals.
                for (unsigned short idx : {a, b, d, a, d, c})
                    tris->SetVert(i++, idx);
            }
        }
        Topology* t = new Topology();
        t->AddPrim(tris);
        t->SetTopoVerts(verts);
        t->SetUsedVerts(verts);
        m.SetBaseTopo(t);
        m.MakeOBBCollider();
        ok = m.Save();
        // file_size throws if the file is missing, so it is asked only after a successful save.
        size = ok ? static_cast<int64_t>(std::filesystem::file_size(path)) : 0;
    }
    ~ModelFile() { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string path;
    bool ok = false;
    int64_t size = 0;
};

const ModelFile& File()
{
    // Being a local static, it is built on first use and destroyed at normal program exit, which
    // is when the directory goes away.
    static ModelFile file;
    return file;
}

// The caller must size the buffer to the file beforehand, because its size is the number of bytes
// requested. A shorter file returns false.
bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return got == bytes.size();
}

double SecondsPerRead(const ModelFile& file)
{
    // Allocated once outside the timed part, so the mean covers opening, reading and closing only.
    std::vector<unsigned char> bytes(static_cast<size_t>(file.size));
    const int rounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        ReadWhole(file.path, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_ModelLoad(benchmark::State& state)
{
    const ModelFile& file = File();
    if (!file.ok) {
        state.SkipWithError("could not write the model file");
        return;
    }
    const double readSeconds = SecondsPerRead(file);
    double loadSeconds = 0.0;
    int64_t loads = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Model m(file.path.c_str());
        if (!m.Load()) {
            state.SkipWithError("model did not load");
            return;
        }
        benchmark::DoNotOptimize(m.NumVerts());
        // Taken before m is destroyed, so x_read leaves out freeing the model, while the
        // benchmark's own time per iteration includes it.
        loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loads;
    }
    state.SetBytesProcessed(state.iterations() * file.size);
    state.counters["triangles"] = double((kGrid - 1) * (kGrid - 1) * 2);
    if (loads > 0 && readSeconds > 0.0)
        state.counters["x_read"] = (loadSeconds / double(loads)) / readSeconds;
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);

void BM_FileReadIntoMemory(benchmark::State& state)
{
    const ModelFile& file = File();
    if (!file.ok) {
        state.SkipWithError("could not write the model file");
        return;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(file.size));
    for (auto _ : state) {
        if (!ReadWhole(file.path, bytes)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * file.size);
}
BENCHMARK(BM_FileReadIntoMemory)->Unit(benchmark::kMillisecond);

} // namespace
