// Reads arbitrary bytes as an OBJ scene through the model importer: the
// scene's meshes gathered, turned, scaled and built into a mesh.
#include "ModelImport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Larger inputs only make the parser slower, not different.
    if (size > 64 * 1024)
        return 0;
    std::string error;
    vexoimport::ParseSceneBytes(data, size, "obj", error);
    return 0;
}
