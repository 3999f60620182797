#include "LODMesh.h"

#include <Vexo/Primitive.h>

#include <algorithm>
#include <cstring>

namespace lodmesh {

std::vector<TriFace> GatherFaces(const Topology* t, int vertLimit, bool dropDegenerate)
{
    std::vector<TriFace> faces;
    if (!t)
        return faces;
    for (int p = t->NumPrims() - 1; p >= 0; --p) {
        const PrimitiveVexo* prim = t->GetPrim(p);
        if (!prim || !IsTriangleType(prim->primType))
            continue;
        for (int i = prim->NumFaces() - 1; i >= 0; --i) {
            unsigned short out[4] = {};
            if (prim->GetFace(i, out) != 3)
                continue;
            if (out[0] >= vertLimit || out[1] >= vertLimit || out[2] >= vertLimit)
                continue;
            if (dropDegenerate && (out[0] == out[1] || out[1] == out[2] || out[0] == out[2]))
                continue;
            TriFace f;
            f.v = {out[0], out[1], out[2]};
            f.mtl = prim->subMtlID;
            faces.push_back(f);
        }
    }
    return faces;
}

std::vector<std::vector<int>> FaceLists(const std::vector<TriFace>& faces, int numVerts)
{
    std::vector<std::vector<int>> lists(static_cast<size_t>(std::max(numVerts, 0)));
    for (size_t f = 0; f < faces.size(); ++f) {
        const TriFace& face = faces[f];
        for (int c = 0; c < 3; ++c) {
            // A degenerate face names a vertex twice but joins its list once.
            if (face.CornerOf(face.v[c]) != c)
                continue;
            lists[face.v[c]].push_back(static_cast<int>(f));
        }
    }
    return lists;
}

void FanOrder(std::vector<int>& list, unsigned short v, const std::vector<TriFace>& faces)
{
    if (list.empty())
        return;
    // Searches run from the end of the list to its start.
    const auto find = [&](unsigned short a, unsigned short b) {
        for (size_t i = list.size(); i-- > 0;)
            if (faces[static_cast<size_t>(list[i])].HoldsEdge(a, b))
                return list[i];
        return -1;
    };
    // Back up to the face that starts the fan; a closed fan stops when it
    // comes round to the first face, any other cycle after one lap.
    int cur = list[0];
    for (size_t step = 0; step < list.size(); ++step) {
        const int g = find(faces[static_cast<size_t>(cur)].Next(v), v);
        if (g < 0 || g == list[0])
            break;
        cur = g;
    }
    // Walk forward around v; every step adds a face not yet walked, so the
    // walk ends after at most the list's length.
    std::vector<int> fan{cur};
    const int start = cur;
    for (;;) {
        const int g = find(v, faces[static_cast<size_t>(cur)].Prev(v));
        if (g < 0 || g == start || std::find(fan.begin(), fan.end(), g) != fan.end())
            break;
        fan.push_back(g);
        cur = g;
    }
    list = std::move(fan);
}

PrimitiveVexo* MakePrim(PrimTypeID type, int front, unsigned char mtl,
                        const std::vector<unsigned short>& indices)
{
    PrimitiveVexo* p =
        new PrimitiveVexo(type, static_cast<FrontFaceID>(front), static_cast<int>(indices.size()));
    if (!indices.empty())
        std::memcpy(p->GetVerts(), indices.data(), indices.size() * sizeof(unsigned short));
    p->subMtlID = mtl;
    return p;
}

} // namespace lodmesh
