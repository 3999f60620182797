// Imports arbitrary bytes as a TGA image (and as a raw image).
#include <Vexo/Image.h>
#include <Utils/Stream.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The streams take their length as an int, so longer inputs are turned away before the casts
    // could lose bits.
    if (size > INT_MAX / 2)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(static_cast<int>(size), bytes.data(), 64, "fuzz.tga");
    Image image;
    if (image.Import(&stream, IMG_TGA, TEXF_AUTO)) {
        const int w = image.XSize(), h = image.YSize();
        // This check comes before the pixel reads, because (w - 1, h - 1) is a real pixel only
        // when both sides are at least 1.
        if (w < 1 || h < 1 || w > Image::kMaxSide || h > Image::kMaxSide ||
            image.Size() != TexFormats[image.Format()].bytes * w * h)
            std::abort();
        TEXS_RGB8A8 p;
        image.GetPixel(0, 0, p);
        image.GetPixel(w - 1, h - 1, p);
        // The product is widened to 64 bits so it cannot overflow an int, and the limit of 4096
        // pixels (64 x 64, say) bounds the cost of each run.
        if (int64_t(w) * h <= 4096) {
            Image copy;
            copy.Copy(image);
            if (!copy.Convert(TEXF_RGB8A8, ALPHA_COLORKEY | 0xFF00FF) || !copy.Resize(0, 0))
                std::abort();
            copy.Flip();
        }
    } else if (!image.IsEmpty() || image.XSize() != 0) {
        std::abort();
    }

    MemStream rawStream(static_cast<int>(size), bytes.data(), 64, "fuzz.raw");
    Image raw;
    if (raw.Import(&rawStream, IMG_RAW_RGB, TEXF_AUTO) && raw.Size() != static_cast<int>(size))
        std::abort();
    return 0;
}
