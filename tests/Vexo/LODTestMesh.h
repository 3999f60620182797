#pragma once

// Meshes for the level-of-detail and adjacency tests, and the triangles of a
// topology as a multiset that keeps each triangle's winding.

#include <Vexo/Model.h>
#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace lodtest {

using Indices = std::vector<unsigned short>;
// A triangle rotated so that its smallest index comes first: rotation keeps
// the winding, so (0, 1, 2) and (0, 2, 1) stay different.
using Tri = std::array<unsigned short, 3>;
// A triangle with the sub-material of its primitive.
using MtlTri = std::pair<Tri, unsigned char>;

inline Tri Canonical(unsigned short a, unsigned short b, unsigned short c)
{
    if (b < a && b <= c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

inline bool Degenerate(const Tri& t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

// Every face of the triangle-family primitives, counter-clockwise, sorted.
inline std::vector<MtlTri> MtlTriangles(const Topology& t, bool dropDegenerate = false)
{
    std::vector<MtlTri> out;
    for (int p = 0; p < t.NumPrims(); ++p) {
        const PrimitiveVexo* prim = t.GetPrim(p);
        if (!IsTriangleType(prim->primType))
            continue;
        for (int i = 0; i < prim->NumFaces(); ++i) {
            unsigned short f[4] = {};
            prim->GetFace(i, f);
            const Tri tri = Canonical(f[0], f[1], f[2]);
            if (!dropDegenerate || !Degenerate(tri))
                out.push_back({tri, prim->subMtlID});
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<Tri> Triangles(const Topology& t, bool dropDegenerate = false)
{
    std::vector<Tri> out;
    for (const MtlTri& m : MtlTriangles(t, dropDegenerate))
        out.push_back(m.first);
    std::sort(out.begin(), out.end());
    return out;
}

inline PrimitiveVexo* Prim(PrimTypeID type, const Indices& indices, FrontFaceID front = FRONT_CCW,
                           unsigned char mtl = 0)
{
    PrimitiveVexo* p = new PrimitiveVexo(type, front, static_cast<int>(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i)
        p->SetVert(static_cast<int>(i), indices[i]);
    p->subMtlID = mtl;
    return p;
}

inline Topology* MakeTopology(std::vector<PrimitiveVexo*> prims, int verts)
{
    Topology* t = new Topology();
    for (PrimitiveVexo* p : prims)
        t->AddPrim(p);
    t->SetTopoVerts(verts);
    t->SetUsedVerts(verts);
    return t;
}

// A model with the given positions and base topology (owned by the model).
inline std::unique_ptr<Model> MakeModel(const std::vector<Point3Vexo>& points, Topology* base,
                                        const char* name = "lod.mdl")
{
    auto m = std::make_unique<Model>(name);
    m->SetNumVerts(static_cast<int>(points.size()), false, Model::CHANNEL_VERTS);
    for (size_t i = 0; i < points.size(); ++i) {
        const float v[3] = {points[i].x, points[i].y, points[i].z};
        m->SetVert(static_cast<int>(i), v);
    }
    m->SetBaseTopo(base);
    return m;
}

// Positions of a w × h grid, one unit apart, with a bumpy height so that
// every collapse has a distinct cost.
inline std::vector<Point3Vexo> GridPoints(int w, int h)
{
    std::vector<Point3Vexo> points;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            points.emplace_back(static_cast<float>(x), static_cast<float>(y),
                                0.6f * std::sin(0.9f * x + 0.3f) * std::cos(0.7f * y) +
                                    0.05f * ((x * 7 + y * 3) % 5));
    return points;
}

// How the cells of a grid are put into primitives.
enum class GridPrims {
    Triangles, // one triangle list
    Strips,    // one tri strip per row of cells
    Fans,      // one tri fan per cell
    Mixed,     // strips for the lower rows, a fan per cell above, the top row as a list
};

// The two counter-clockwise (seen from +z) triangles of every cell of a
// w × h grid, in the form asked for.
inline Topology* GridTopology(int w, int h, GridPrims form)
{
    const auto at = [w](int x, int y) { return static_cast<unsigned short>(y * w + x); };
    std::vector<PrimitiveVexo*> prims;
    Indices list;
    for (int y = 0; y + 1 < h; ++y) {
        GridPrims rowForm = form;
        if (form == GridPrims::Mixed)
            rowForm = y + 2 == h        ? GridPrims::Triangles
                      : y < (h - 1) / 2 ? GridPrims::Strips
                                        : GridPrims::Fans;
        if (rowForm == GridPrims::Strips) {
            // Upper then lower vertex of each column: counter-clockwise with
            // front face 0.
            Indices strip;
            for (int x = 0; x < w; ++x) {
                strip.push_back(at(x, y + 1));
                strip.push_back(at(x, y));
            }
            prims.push_back(Prim(PRIM_TRI_STRIP, strip));
            continue;
        }
        for (int x = 0; x + 1 < w; ++x) {
            const unsigned short a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
            if (rowForm == GridPrims::Fans)
                prims.push_back(Prim(PRIM_TRI_FAN, {a, b, c, d}));
            else
                list.insert(list.end(), {a, b, c, a, c, d});
        }
    }
    if (!list.empty())
        prims.push_back(Prim(PRIM_TRIANGLES, list));
    return MakeTopology(prims, w * h);
}

inline std::unique_ptr<Model> GridModel(int w, int h, GridPrims form)
{
    return MakeModel(GridPoints(w, h), GridTopology(w, h, form));
}

// The vertex each vertex stands for after the first k collapses of the
// order: the end of its target chain within those collapses.
inline Indices Survivors(const Indices& targets, const Indices& order, int k)
{
    std::vector<bool> collapsed(targets.size(), false);
    for (int j = 0; j < k; ++j)
        collapsed[order[static_cast<size_t>(j)]] = true;
    Indices rep(targets.size());
    for (size_t v = 0; v < targets.size(); ++v) {
        unsigned short r = static_cast<unsigned short>(v);
        for (size_t steps = 0; collapsed[r] && steps <= targets.size(); ++steps)
            r = targets[r];
        rep[v] = r;
    }
    return rep;
}

// The triangles of `base` with every index replaced by its survivor, the
// collapsed ones dropped.
inline std::vector<Tri> CollapsedTriangles(const Topology& base, const Indices& rep)
{
    std::vector<Tri> out;
    for (const Tri& t : Triangles(base)) {
        const Tri m = Canonical(rep[t[0]], rep[t[1]], rep[t[2]]);
        if (!Degenerate(m))
            out.push_back(m);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Directed edges between positions that have no twin running the other way:
// none on a closed surface. A triangle with two corners at one position (two
// copies of a seam vertex) covers nothing and is left out.
inline int OpenEdges(const std::vector<Tri>& tris, const Model& m)
{
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> balance;
    const auto at = [&m](unsigned short v) {
        const float* p = m.GetVerts().GetPoint(v);
        return std::array<float, 3>{p[0], p[1], p[2]};
    };
    for (const Tri& t : tris) {
        if (at(t[0]) == at(t[1]) || at(t[1]) == at(t[2]) || at(t[0]) == at(t[2]))
            continue;
        for (size_t c = 0; c < 3; ++c) {
            const auto a = at(t[c]), b = at(t[(c + 1) % 3]);
            if (a < b)
                ++balance[{a, b}];
            else
                --balance[{b, a}];
        }
    }
    int open = 0;
    for (const auto& [edge, n] : balance)
        open += std::abs(n);
    return open;
}

} // namespace lodtest
