// Reads arbitrary bytes as a model record, the way model files load, and
// exercises what the game does with a loaded model.
#include <Vexo/Model.h>
#include <Vexo/Topology.h>
#include <Vexo/VexoInfo.h>
#include <Vexo/XForm.h>
#include <Utils/Stream.h>
#include <Utils/Str.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> Written(const Model& m)
{
    MemStream out;
    if (!out.Create() || !m.Write(&out))
        std::abort();
    return std::vector<uint8_t>(out.Addr(), out.Addr() + out.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input, so a read past it is caught by the sanitizer.
    std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(static_cast<int>(size), bytes.empty() ? nullptr : bytes.data(), 64, "fuzz.mdl");
    if (!bytes.empty())
        stream.Open();
    Model model;
    if (!model.Read(&stream)) {
        // A refused record leaves nothing behind.
        if (model.NumVerts() != 0 || model.GetBaseTopo() || model.NumColliders() != 0)
            std::abort();
        return 0;
    }
    if (model.NumColliders() < 1)
        std::abort();

    // A model that reads writes back, and the written record reads to the
    // same bytes.
    const std::vector<uint8_t> first = Written(model);
    Model again;
    std::vector<uint8_t> copy(first);
    MemStream in(static_cast<int>(copy.size()), copy.data());
    in.Open();
    if (!again.Read(&in) || Written(again) != first)
        std::abort();

    // What loading and using a model does with it.
    model.SetupDetailTexturing();
    if (Topology* base = model.GetBaseTopo()) {
        TopoStats stats;
        base->GetTopoStats(&stats);
        Topology* tris = base->MakeTris();
        delete tris;
        Topology joined(*base);
        joined.JoinTriStrips();
    }
    model.MakeFaceColliders();
    if (BoneXForm* bones = model.GetBones())
        model.BoneDeform(bones);
    std::unique_ptr<Model> clone(static_cast<Model*>(model.Clone()));
    Str text;
    DescribeVexoData(bytes.data(), static_cast<int>(bytes.size()), "fuzz.mdl", text);
    return 0;
}
