#pragma once

// The triangle mesh of a topology as the simplifier and the strip builder see
// it: faces gathered from the triangle-family primitives, the faces around
// each vertex and their fan order.

#include <Vexo/Topology.h>

#include <array>
#include <vector>

namespace lodmesh {

constexpr unsigned short kNone = 65535;

struct TriFace {
    std::array<unsigned short, 3> v{}; // counter-clockwise
    unsigned char mtl = 0;

    // The first corner holding vertex a, or −1.
    int CornerOf(unsigned short a) const
    {
        for (int c = 0; c < 3; ++c)
            if (v[c] == a)
                return c;
        return -1;
    }
    bool Holds(unsigned short a) const { return CornerOf(a) >= 0; }
    // True when some corner holds a and the next corner (cyclically) holds b.
    bool HoldsEdge(unsigned short a, unsigned short b) const
    {
        for (int c = 0; c < 3; ++c)
            if (v[c] == a && v[(c + 1) % 3] == b)
                return true;
        return false;
    }
    // The corners after and before vertex a (which the face must hold).
    unsigned short Next(unsigned short a) const { return v[(CornerOf(a) + 1) % 3]; }
    unsigned short Prev(unsigned short a) const { return v[(CornerOf(a) + 2) % 3]; }
};

// Every face of the triangle-family primitives of t, from the last primitive
// to the first and within a primitive from its last face to its first, in
// counter-clockwise order with the primitive's sub-material. Faces naming a
// vertex at or beyond vertLimit are left out, and with dropDegenerate those
// naming a vertex twice (the joins of strips).
std::vector<TriFace> GatherFaces(const Topology* t, int vertLimit, bool dropDegenerate = false);

// For each of numVerts vertices the faces that use it, in gathered order,
// each face once.
std::vector<std::vector<int>> FaceLists(const std::vector<TriFace>& faces, int numVerts);

// Puts the face list of vertex v in fan order: from the face that starts the
// fan (or any face of a closed fan) around v against the corner order. Faces
// of further fans at the same vertex leave the list.
void FanOrder(std::vector<int>& list, unsigned short v, const std::vector<TriFace>& faces);

// A new primitive (owned by the caller) holding `indices`.
PrimitiveVexo* MakePrim(PrimTypeID type, int front, unsigned char mtl,
                        const std::vector<unsigned short>& indices);

} // namespace lodmesh
