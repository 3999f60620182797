// Loading a 1024 x 1024 TGA (plain and run-length, 24 and 32 bits) from a
// file, against reading the same file into memory. Each import benchmark
// reports MB/s of file data and "vs_read": its time per file divided by the
// time of a plain read of that file (1.0 would be as fast as reading).
#include <Vexo/Image.h>
#include <Utils/Stream.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds four synthetic TGA files on demand, one for each pairing of depth and packing, and times
// two ways of loading them. Each benchmark asks File for its file before its timed loop; the first
// request generates the bytes and writes them to a per-process temporary directory, and later
// requests share the cached entry. The import benchmark also takes its own baseline through
// ReadTime before looping, so its ratio doesn't depend on the other benchmark having run.
constexpr int kSide = 1024;

struct BenchFile {
    std::string path;
    size_t size = 0;
};

// A picture with flat areas and noise, so that run-length files hold both
// runs and literal packets.
std::vector<uint8_t> MakeTga(int bits, bool rle)
{
    const int bpp = bits / 8;
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(kSide) * kSide * bpp);
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Checkerboard of 64-pixel tiles: x = 70, y = 10 gives 1 + 0, odd, so noise; x = 70, y
            // = 70 gives 2, so flat.
            const bool flat = ((x / 64) + (y / 64)) % 2 == 0;
            // Unsigned arithmetic wraps, so the sequence is the same on every run and the files
            // stay comparable.
            noise = noise * 1664525u + 1013904223u;
            for (int c = 0; c < bpp; ++c)
                pixels.push_back(flat ? uint8_t(40 * c) : uint8_t(noise >> (8 * c)));
        }
    std::vector<uint8_t> out(18, 0);
    // Image type: 2 is uncompressed true colour, 10 its run-length form.
    out[2] = rle ? 10 : 2;
    // Sizes are little-endian 16-bit: 1024 is stored as 0, 4.
    out[12] = kSide & 0xFF;
    out[13] = kSide >> 8;
    out[14] = kSide & 0xFF;
    out[15] = kSide >> 8;
    out[16] = static_cast<uint8_t>(bits);
    // 0x20 puts the first row at the top; the extra 8 declares eight alpha bits.
    out[17] = bits == 32 ? 0x28 : 0x20;
    if (!rle) {
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    const size_t count = pixels.size() / bpp;
    const auto same = [&](size_t a, size_t b) {
        return std::equal(pixels.begin() + a * bpp, pixels.begin() + (a + 1) * bpp, pixels.begin() + b * bpp);
    };
    // Pixels are indexed across the whole picture, so a packet may cross the end of a row.
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            // The high bit marks a run and the low seven bits hold length minus one, hence the
            // limit of 128: 64 equal pixels give 0xBF.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + i * bpp, pixels.begin() + (i + 1) * bpp);
        } else {
            // Stops at the first equal pair, whose first pixel is already in the literal. 64 noise
            // pixels before a flat tile thus give a literal of 65 (header 0x40) and a run of 63
            // (0xBE).
            while (i + run < count && run < 128 && !same(i + run - 1, i + run))
                ++run;
            out.push_back(static_cast<uint8_t>(run - 1));
            out.insert(out.end(), pixels.begin() + i * bpp, pixels.begin() + (i + run) * bpp);
        }
        i += run;
    }
    return out;
}

// The directory of the bench files, removed when the program ends.
struct BenchDir {
    // The process id keeps simultaneous runs from sharing, and deleting, each other's files.
    fs::path path = fs::temp_directory_path() / ("zendrak-tgabench-" + std::to_string(getpid()));
    BenchDir() { fs::create_directories(path); }
    ~BenchDir()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const BenchFile& File(int bits, bool rle)
{
    static BenchDir benchDir;
    static BenchFile files[2][2];
    // Row 1 is 32 bits, row 0 any other depth.
    BenchFile& f = files[bits == 32][rle];
    if (f.path.empty()) {
        const fs::path& dir = benchDir.path;
        f.path = (dir / ("bench" + std::to_string(bits) + (rle ? "rle" : "") + ".tga")).string();
        const std::vector<uint8_t> bytes = MakeTga(bits, rle);
        FILE* out = std::fopen(f.path.c_str(), "wb");
        if (out) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        f.size = bytes.size();
    }
    return f;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The caller sizes the buffer to the expected length; a file that is missing or shorter gives
// false.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& buffer)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    std::fclose(in);
    return got == buffer.size();
}

// Seconds per plain read of the file, the best of several.
double ReadTime(const BenchFile& f)
{
    std::vector<uint8_t> buffer(f.size);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ReadWhole(f.path, buffer);
        benchmark::DoNotOptimize(buffer.data());
        // The minimum discards reads slowed by a cold cache or other processes.
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    const BenchFile& f = File(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::vector<uint8_t> buffer(f.size);
    for (auto _ : state) {
        if (!ReadWhole(f.path, buffer))
            state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}

void BM_ImportTga(benchmark::State& state)
{
    const BenchFile& f = File(static_cast<int>(state.range(0)), state.range(1) != 0);
    const double readTime = ReadTime(f);
    double importTime = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FileStreamVexo stream(f.path.c_str());
        Image image;
        if (!stream.Open() || !image.Import(&stream, IMG_TGA, TEXF_AUTO))
            state.SkipWithError("import failed");
        stream.Close();
        benchmark::DoNotOptimize(image.Data());
        // Opening and closing count towards the time; the image is destroyed after this reading,
        // so freeing it doesn't.
        importTime += Seconds(std::chrono::steady_clock::now() - start);
    }
    // Counts bytes as stored, so run-length rates refer to packed data.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
    // Ten imports in 0.05 s against a 0.001 s read give 5.
    if (state.iterations() > 0 && readTime > 0.0)
        state.counters["vs_read"] = importTime / double(state.iterations()) / readTime;
}

// Arguments: bits per pixel, run-length (1) or plain (0).
BENCHMARK(BM_ReadFileIntoMemory)
    ->Args({24, 0})
    ->Args({32, 0})
    ->Args({24, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTga)
    ->Args({24, 0})
    ->Args({32, 0})
    ->Args({24, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
