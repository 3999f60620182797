// Music modules from outside: loading arbitrary bytes and replaying one
// second of whatever loads must stay inside every buffer.
#include "Game/Music/Music.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MusicModule* module = MusicLoadModuleMemory(data, size);
    if (!module)
        return 0;
    constexpr int kRate = 32000;
    MusicRenderer renderer(kRate);
    renderer.Start(module);
    std::vector<int16_t> out(size_t(kRate) * 2);
    renderer.Render(out.data(), kRate);
    MusicFreeModule(module);
    return 0;
}
