// Feeds arbitrary bytes to Stream::LoadClass over a MemStream, with every
// class that Utils, Vexo and Sound register, and writes back whatever loads.
#include <Sound/SoundLib.h>
#include <Utils/ClassList.h>
#include <Utils/Saveable.h>
#include <Utils/Stream.h>
#include <Vexo/Animation.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The libraries register their classes when they load; a library the linker
// dropped would silently leave its records unfuzzed.
void RequireEveryLibrarysClasses()
{
    static const bool checked = [] {
        const ClassID oneOfEach[] = {MakeClassID("TRE", 0), ID_ANIMATION, WaveSound::kClassID};
        for (ClassID id : oneOfEach) {
            if (!theClassList.HasClass(id)) {
                std::fprintf(stderr, "FuzzLoadClass: class %08x is not registered: a library is not linked\n",
                             static_cast<unsigned>(id));
                std::abort();
            }
        }
        return true;
    }();
    (void)checked;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RequireEveryLibrarysClasses();
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input, so a read past it is caught by the sanitizer.
    std::vector<unsigned char> bytes(data, data + size);
    MemStream stream(static_cast<int>(size), bytes.empty() ? nullptr : bytes.data());
    if (!bytes.empty())
        stream.Open();

    // A file is a sequence of records: read until one fails.
    for (int records = 0; records < 16; ++records) {
        Saveable* object = stream.LoadClass();
        if (!object)
            break;
        MemStream out;
        if (out.Create()) {
            object->Write(&out);
            // Read the written record again to exercise the writer too.
            MemStream again(out.Size(), out.Addr());
            again.Open();
            delete again.LoadClass();
        }
        delete object;
    }
    return 0;
}
