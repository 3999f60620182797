// Reads arbitrary bytes as a texture record, the way ".tex" files load.
#include <Vexo/Texture.h>
#include <Utils/Matrix.h>
#include <Utils/Stream.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Written(const Texture& t)
{
    MemStream out;
    if (!out.Create() || !t.Write(&out))
        std::abort();
    return std::vector<uint8_t>(out.Addr(), out.Addr() + out.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(static_cast<int>(size), bytes.data(), 64, "fuzz.tex");
    Texture texture;
    if (!texture.Read(&stream)) {
        // A refused record leaves nothing behind.
        if (!texture.IsEmpty() || texture.NumMipMaps() != 0)
            std::abort();
        return 0;
    }
    if (texture.NumMipMaps() > Texture::kMaxMipMaps)
        std::abort();
    for (int i = 0; i < texture.NumMipMaps(); ++i)
        if (!texture.GetMipImage(i) || texture.GetMipImage(i)->IsEmpty())
            std::abort();
    if (!texture.IsEmpty()) {
        const Image* image = texture.GetImage();
        if (image->Size() != TexFormats[image->Format()].bytes * image->XSize() * image->YSize())
            std::abort();
    }

    // What was read writes back to a record that reads and writes the same.
    std::vector<uint8_t> first = Written(texture);
    MemStream again(static_cast<int>(first.size()), first.data());
    Texture back;
    if (!back.Read(&again) || Written(back) != first)
        std::abort();

    texture.SetTime(2.75f);
    Matrix m;
    texture.GetFrameMatrix(m);
    texture.DropMipLevels(1);
    return 0;
}
