/*
 * Produces the raw bytes that the texture tests feed in and records what comes out. TGA files and
 * image records are put together byte by byte, low byte first, without checking the fields against
 * the pixel data, so a test can build damaged input as easily as good input. LogCapture points the
 * log at a file in its own TempDir and reads it back through ReadFile(), while TexRenderer plays
 * the graphics side by handing out ids and keeping lists of calls.
 */
#include "Vexo/TextureHelpers.h"

#include <Utils/Log.h>
#include <Utils/Stream.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace texturetest {

namespace fs = std::filesystem;

std::vector<uint8_t> BuildTga(const TgaFile& tga)
{
    // The TGA header is 18 bytes, and bytes 8 to 11, the image origin, stay zero. Two-byte fields
    // go low byte first: a width of 256 is written as 0, 1.
    std::vector<uint8_t> out(18, 0);
    out[0] = static_cast<uint8_t>(tga.id.size());
    out[1] = static_cast<uint8_t>(tga.mapType);
    out[2] = static_cast<uint8_t>(tga.imageType);
    out[3] = static_cast<uint8_t>(tga.mapFirst);
    out[4] = static_cast<uint8_t>(tga.mapFirst >> 8);
    out[5] = static_cast<uint8_t>(tga.mapLength);
    out[6] = static_cast<uint8_t>(tga.mapLength >> 8);
    out[7] = static_cast<uint8_t>(tga.mapBits);
    out[12] = static_cast<uint8_t>(tga.width);
    out[13] = static_cast<uint8_t>(tga.width >> 8);
    out[14] = static_cast<uint8_t>(tga.height);
    out[15] = static_cast<uint8_t>(tga.height >> 8);
    out[16] = static_cast<uint8_t>(tga.bits);
    out[17] = static_cast<uint8_t>(tga.descriptor);
    out.insert(out.end(), tga.id.begin(), tga.id.end());
    out.insert(out.end(), tga.map.begin(), tga.map.end());
    out.insert(out.end(), tga.pixels.begin(), tga.pixels.end());
    return out;
}

std::vector<uint8_t> EncodeRle(const std::vector<uint8_t>& pixels, int bpp, int maxCount)
{
    // bpp is in bytes here and must not be zero. Trailing bytes that do not fill a whole pixel are
    // left out of the result.
    const size_t count = pixels.size() / bpp;
    const auto same = [&](size_t a, size_t b) {
        return std::memcmp(pixels.data() + a * bpp, pixels.data() + b * bpp, bpp) == 0;
    };
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < size_t(maxCount) && same(i, i + run))
            ++run;
        if (run >= 2) {
            // The high bit marks a run and the low seven bits hold its length less one, so 128
            // equal pixels give 0xFF. A maxCount above 128 would not fit.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + i * bpp, pixels.begin() + (i + 1) * bpp);
            i += run;
            continue;
        }
        // A literal packet ends just before the next pair of equal pixels, so that the pair can
        // start a run. For A B C C this writes 0x01 A B, then 0x81 C.
        size_t literal = 1;
        while (i + literal < count && literal < size_t(maxCount) &&
               !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), pixels.begin() + i * bpp, pixels.begin() + (i + literal) * bpp);
        i += literal;
    }
    return out;
}

TempDir::TempDir()
{
    // The counter separates directories within one process; the process id and the random number
    // separate test programs that run side by side.
    static std::atomic<int> counter{0};
    std::random_device rd;
    path = fs::temp_directory_path() / ("zendrak-texture-" + std::to_string(getpid()) + "-" +
                                        std::to_string(counter++) + "-" + std::to_string(rd()));
    fs::create_directories(path);
}

TempDir::~TempDir()
{
    // With an error code remove_all() reports failure without throwing a filesystem error, which
    // must not leave a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
}

void TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    // name has to be relative: joining an absolute name would replace the temporary path
    // altogether.
    const fs::path file = path / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& name)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// dir is declared before file and so already exists when the path is formed from it.
LogCapture::LogCapture() : file(dir.File("test.log"))
{
    SetLogFile(file.c_str());
}

LogCapture::~LogCapture()
{
    // This body runs before dir is destroyed, so the log is pointed elsewhere before its directory
    // is removed.
    SetLogFile("");
}

std::string LogCapture::Text() const
{
    const std::vector<uint8_t> bytes = ReadFile(file);
    return std::string(bytes.begin(), bytes.end());
}

bool TexRenderer::SetupTexture(const Texture& t, TextureID& id)
{
    // An id of 0 means "not set up". A call that is refused uses up no id and is not recorded, so
    // setups lists successful uploads only.
    if (t.IsEmpty() || id != 0)
        return false;
    id = nextId++;
    setups.push_back({t.GetFileName().data(), t.GetMinFilter(), t.NumMipMaps(), id});
    return true;
}

bool TexRenderer::UnsetupTexture(const Texture&, TextureID& id)
{
    if (id == 0)
        return false;
    // The id is recorded before it is cleared, because it is a reference to the caller's own
    // value.
    unsetups.push_back(id);
    id = 0;
    return true;
}

bool TexRenderer::SetTexture(const Texture* t, int unit, const Matrix*)
{
    // Only the pointer is kept, and null stands for unbinding. Tests should compare it rather than
    // follow it once the texture may be gone.
    binds.push_back({t, unit});
    return true;
}

std::vector<uint8_t> ImageRecord(int8_t format, int16_t w, int16_t h, uint8_t compression, uint32_t alpha,
                                 const std::vector<uint8_t>& pixels)
{
    // Ten bytes come before the pixels: one for the format, two each for width and height, one for
    // compression and four for the alpha value. The pixel count is not compared with w * h.
    std::vector<uint8_t> out = {
        static_cast<uint8_t>(format), uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), compression};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(alpha >> (8 * i)));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<uint8_t> StreamBytes(MemStream& stream)
{
    // The bytes are copied, so the result stays valid after the stream is gone.
    return std::vector<uint8_t>(stream.Addr(), stream.Addr() + stream.Size());
}

} // namespace texturetest
