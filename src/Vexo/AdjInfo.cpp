/*
 * Rebuilds the triangles of a topology as long strips and fans, so that the same faces need fewer
 * indices. The constructor gathers the faces and links them across shared edges. MakeOptimizedTopo
 * then grows overlapping candidate runs over those links, keeps taking the longest, cuts the faces
 * it took out of the others, and puts what is left into triangle lists. Candidates are known by
 * id, since their positions in the vector shift during this. The source topology is only pointed
 * to and is read again at the end, so it must still exist then.
 */
#include <Vexo/AdjInfo.h>
#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>

#include "LODMesh.h"

#include <algorithm>
#include <deque>

namespace {

// The edge of f (0, 1 or 2) that joins a and b in either direction, or −1.
int EdgeBetween(const unsigned short* v, unsigned short a, unsigned short b)
{
    for (int e = 0; e < 3; ++e) {
        const unsigned short p = v[e];
        const unsigned short q = v[(e + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a))
            return e;
    }
    return -1;
}

// Direction counts here, unlike in EdgeBetween: the face 0, 1, 2 holds 0→1, 1→2 and 2→0, but not
// 1→0. The winding tests rest on that.
bool HoldsEdge(const unsigned short* v, unsigned short a, unsigned short b)
{
    for (int c = 0; c < 3; ++c)
        if (v[c] == a && v[(c + 1) % 3] == b)
            return true;
    return false;
}

int CornerOf(const unsigned short* v, unsigned short a)
{
    for (int c = 0; c < 3; ++c)
        if (v[c] == a)
            return c;
    return -1;
}

} // namespace

AdjInfo::AdjInfo(Topology* t)
{
    if (!t || t->NumPrims() == 0)
        return;
    source = t;
    // A face naming a vertex twice has two edges between the same pair of
    // vertices, so a strip or fan reaching it could leave on the wrong side
    // and turn the faces after it over. It draws nothing and is left out.
    const std::vector<lodmesh::TriFace> gathered = lodmesh::GatherFaces(t, 65536, true);
    numUsedVerts = t->NumUsedVerts();
    // 16-bit indices name at most 65536 vertices, whatever the count says.
    numVerts = std::clamp(t->NumTopoVerts(), 0, 65536);
    // An index past the stated count raises numVerts, so that vertFaces has a list for each corner
    // FindNeighbours looks up. Index 65535 gives 65536, as v + 1 is worked out in int.
    for (const lodmesh::TriFace& f : gathered)
        for (unsigned short v : f.v)
            numVerts = std::max(numVerts, v + 1);
    vertFaces = lodmesh::FaceLists(gathered, numVerts);
    for (int v = 0; v < numVerts; ++v)
        lodmesh::FanOrder(vertFaces[static_cast<size_t>(v)], static_cast<unsigned short>(v), gathered);
    faces.resize(gathered.size());
    for (size_t i = 0; i < gathered.size(); ++i) {
        Face& f = faces[i];
        std::copy(gathered[i].v.begin(), gathered[i].v.end(), f.v);
        f.mtl = gathered[i].mtl;
        std::fill(f.neighbours, f.neighbours + 3, -1);
        f.numNeighbours = 0;
        f.candidate = -1;
        std::fill(f.stripMark, f.stripMark + 3, -1);
        std::fill(f.fanMark, f.fanMark + 3, -1);
    }
    FindNeighbours();
}

AdjInfo::~AdjInfo()
{
    FreeAll();
}

void AdjInfo::FreeAll()
{
    // The topology is only forgotten, not deleted, as this class does not own it.
    source = nullptr;
    numVerts = 0;
    numUsedVerts = 0;
    vertFaces.clear();
    faces.clear();
    candidates.clear();
    reserved.clear();
    candidatesOfFace.clear();
    touched.clear();
    nextId = 0;
}

unsigned short AdjInfo::GetCorner(int f, int c) const
{
    return f >= 0 && f < NumFaces() && c >= 0 && c < 3 ? faces[static_cast<size_t>(f)].v[c] : 0;
}

int AdjInfo::GetNeighbour(int f, int e) const
{
    return f >= 0 && f < NumFaces() && e >= 0 && e < 3 ? faces[static_cast<size_t>(f)].neighbours[e] : -1;
}

int AdjInfo::NumNeighbours(int f) const
{
    return f >= 0 && f < NumFaces() ? faces[static_cast<size_t>(f)].numNeighbours : 0;
}

// Neighbour links ignore the material, so they stay valid; the new id counts from the next
// MakeOptimizedTopo on.
void AdjInfo::SetMtlID(int face, unsigned char id)
{
    if (face >= 0 && face < NumFaces())
        faces[static_cast<size_t>(face)].mtl = id;
}

// Fills the neighbour slots of each face by searching the faces around its corners. The first
// match wins, so links need not be mutual: if A and B run an edge one way and C the other, A and B
// both point to C, while C points to just one of them.
void AdjInfo::FindNeighbours()
{
    for (size_t fi = 0; fi < faces.size(); ++fi) {
        Face& f = faces[fi];
        for (int c = 0; c < 3 && f.numNeighbours < 3; ++c) {
            const unsigned short here = f.v[c];
            const unsigned short next = f.v[(c + 1) % 3];
            const unsigned short prev = f.v[(c + 2) % 3];
            const int edgeOut = c;          // here → next
            const int edgeIn = (c + 2) % 3; // prev → here
            for (int g : vertFaces[here]) {
                if (f.numNeighbours >= 3)
                    break;
                if (static_cast<size_t>(g) == fi)
                    continue;
                const unsigned short* gv = faces[static_cast<size_t>(g)].v;
                // Only a neighbour wound the same way runs the shared edge
                // the other way round.
                if (f.neighbours[edgeOut] < 0 && HoldsEdge(gv, next, here)) {
                    f.neighbours[edgeOut] = g;
                    ++f.numNeighbours;
                }
                if (f.neighbours[edgeIn] < 0 && HoldsEdge(gv, here, prev)) {
                    f.neighbours[edgeIn] = g;
                    ++f.numNeighbours;
                }
            }
        }
    }
}

// A run grows only into a face of the same sub-material that no chosen run holds and that it has
// not reserved itself. The last test ends a run that goes round a closed ring.
bool AdjInfo::Qualifies(int g, int from) const
{
    return g >= 0 && faces[static_cast<size_t>(g)].candidate < 0 && !reserved[static_cast<size_t>(g)] &&
           faces[static_cast<size_t>(g)].mtl == faces[static_cast<size_t>(from)].mtl;
}

// touched grows in step with nextId, so an id handed out is at once a valid index into it.
int AdjInfo::NewId()
{
    touched.push_back(0);
    return nextId++;
}

// Grows the strip in which corner s is the middle vertex of f, first at the front, then at the
// back. Face i of a strip uses indices i to i + 2, so a step across the outer edge adds one index
// and one face. For a face 0, 1, 2 with s = 0 the indices start as 2, 0, 1: the front leaves
// across 2–0, the back across 0–1. Faces are reserved only while growing, so candidates may share
// them.
AdjInfo::Candidate AdjInfo::GrowStrip(int f, int s)
{
    const Face& start = faces[static_cast<size_t>(f)];
    std::deque<unsigned short> idx{start.v[(s + 2) % 3], start.v[s], start.v[(s + 1) % 3]};
    std::deque<int> run{f};
    reserved[static_cast<size_t>(f)] = 1;
    // The neighbour of `from` across its edge between a and b, when it may
    // join, with its third vertex.
    const auto across = [&](int from, unsigned short a, unsigned short b, unsigned short& third) {
        const int e = EdgeBetween(faces[static_cast<size_t>(from)].v, a, b);
        if (e < 0)
            return -1;
        const int g = faces[static_cast<size_t>(from)].neighbours[e];
        if (!Qualifies(g, from))
            return -1;
        const unsigned short* gv = faces[static_cast<size_t>(g)].v;
        const int ge = EdgeBetween(gv, a, b);
        if (ge < 0)
            return -1;
        // The corner opposite edge ge: for ge = 1, between corners 1 and 2, it is (1 + 2) % 3 = 0.
        // The edge is looked up in g itself, where it can have another number.
        third = gv[(ge + 2) % 3];
        return g;
    };
    for (;;) {
        unsigned short third = 0;
        const int g = across(run.front(), idx[0], idx[1], third);
        if (g < 0)
            break;
        idx.push_front(third);
        run.push_front(g);
        reserved[static_cast<size_t>(g)] = 1;
    }
    for (;;) {
        unsigned short third = 0;
        const int g = across(run.back(), idx[idx.size() - 2], idx.back(), third);
        if (g < 0)
            break;
        idx.push_back(third);
        run.push_back(g);
        reserved[static_cast<size_t>(g)] = 1;
    }

    Candidate c{NewId(), PRIM_TRI_STRIP, 1, start.mtl, {idx.begin(), idx.end()}, {run.begin(), run.end()}};
    for (size_t i = 0; i < c.faces.size(); ++i) {
        Face& face = faces[static_cast<size_t>(c.faces[i])];
        reserved[static_cast<size_t>(c.faces[i])] = 0;
        // Marks the middle vertex of this face. Growing from it again would follow the same edges,
        // so MakeOptimizedTopo skips marked corners.
        const int corner = CornerOf(face.v, c.indices[i + 1]);
        if (corner >= 0)
            face.stripMark[corner] = c.id;
    }
    // Prefer front face 0: keep the order when the first face runs from the
    // first index to the second, or reverse the strip when its last face runs
    // from the last index back to the one before.
    const size_t n = c.indices.size();
    if (HoldsEdge(faces[static_cast<size_t>(c.faces.front())].v, c.indices[0], c.indices[1])) {
        c.front = 0;
    } else if (HoldsEdge(faces[static_cast<size_t>(c.faces.back())].v, c.indices[n - 1], c.indices[n - 2])) {
        // This helps with an odd number of faces, such as 3, where the first and last are wound
        // alike. With an even number, reversing would not change the winding of the first face, so
        // the strip keeps front 1.
        std::reverse(c.indices.begin(), c.indices.end());
        std::reverse(c.faces.begin(), c.faces.end());
        c.front = 0;
    }
    return c;
}

// Grows the fan around corner s of f, first at the front of the rim, then at the back. With hub 0
// and face 0, 1, 2 the rim starts as 1, 2, and the neighbour 0, 2, 3 adds 3 at the back. Round a
// closed ring one rim vertex ends up at both ends: four faces give a rim of five.
AdjInfo::Candidate AdjInfo::GrowFan(int f, int s)
{
    const Face& start = faces[static_cast<size_t>(f)];
    const unsigned short hub = start.v[s];
    // The rim, without the hub: faces run between neighbouring rim vertices.
    std::deque<unsigned short> rim{start.v[(s + 1) % 3], start.v[(s + 2) % 3]};
    std::deque<int> run{f};
    reserved[static_cast<size_t>(f)] = 1;
    const auto across = [&](int from, unsigned short spoke, unsigned short& third) {
        const int e = EdgeBetween(faces[static_cast<size_t>(from)].v, hub, spoke);
        if (e < 0)
            return -1;
        const int g = faces[static_cast<size_t>(from)].neighbours[e];
        if (!Qualifies(g, from))
            return -1;
        const unsigned short* gv = faces[static_cast<size_t>(g)].v;
        const int ge = EdgeBetween(gv, hub, spoke);
        if (ge < 0)
            return -1;
        third = gv[(ge + 2) % 3];
        return g;
    };
    for (;;) {
        unsigned short third = 0;
        const int g = across(run.front(), rim.front(), third);
        if (g < 0)
            break;
        rim.push_front(third);
        run.push_front(g);
        reserved[static_cast<size_t>(g)] = 1;
    }
    for (;;) {
        unsigned short third = 0;
        const int g = across(run.back(), rim.back(), third);
        if (g < 0)
            break;
        rim.push_back(third);
        run.push_back(g);
        reserved[static_cast<size_t>(g)] = 1;
    }

    // Front is 0 at once: the rim follows the winding of the start face, and the faces of a fan do
    // not alternate as those of a strip do.
    Candidate c{NewId(), PRIM_TRI_FAN, 0, start.mtl, {}, {run.begin(), run.end()}};
    c.indices.reserve(rim.size() + 1);
    c.indices.push_back(hub);
    c.indices.insert(c.indices.end(), rim.begin(), rim.end());
    for (int g : c.faces) {
        Face& face = faces[static_cast<size_t>(g)];
        reserved[static_cast<size_t>(g)] = 0;
        const int corner = CornerOf(face.v, hub);
        if (corner >= 0)
            face.fanMark[corner] = c.id;
    }
    return c;
}

// Copies faces a to b of a candidate into a new one at the end of the vector and moves their marks
// to its id; the caller must then shorten the old one. With a = 1 and b = 2, a strip takes indices
// 1, 2, 3, 4 and a fan 0, 2, 3, 4, the hub staying first.
void AdjInfo::SplitOff(size_t at, int a, int b)
{
    const int id = NewId();
    Candidate made;
    {
        // This reference must end with the block, since the push_back below can move the vector's
        // elements.
        const Candidate& c = candidates[at];
        made.id = id;
        made.type = c.type;
        made.mtl = c.mtl;
        if (c.type == PRIM_TRI_STRIP) {
            // Every other face of a strip is wound the other way.
            made.front = a % 2 == 0 ? c.front : 1 - c.front;
            made.indices = {c.indices[static_cast<size_t>(a)], c.indices[static_cast<size_t>(a) + 1]};
        } else {
            made.front = c.front;
            made.indices = {c.indices[0], c.indices[static_cast<size_t>(a) + 1]};
        }
        for (int i = a; i <= b; ++i) {
            const int g = c.faces[static_cast<size_t>(i)];
            Face& face = faces[static_cast<size_t>(g)];
            for (int corner = 0; corner < 3; ++corner) {
                if (face.stripMark[corner] == c.id)
                    face.stripMark[corner] = id;
                if (face.fanMark[corner] == c.id)
                    face.fanMark[corner] = id;
            }
            made.indices.push_back(c.indices[static_cast<size_t>(i) + 2]);
            made.faces.push_back(g);
            candidatesOfFace[static_cast<size_t>(g)].push_back(id);
        }
    }
    candidates.push_back(std::move(made));
}

// Cuts the faces already given to a chosen run out of this candidate. Free stretches behind the
// first given face become candidates of their own, and the part before it stays: of faces 0 to 5
// with 2 given, 3 to 5 are split off and 0 to 1 stay. What stays begins with the same face, so its
// front still holds.
void AdjInfo::Update(size_t at)
{
    const auto given = [&](int g) { return faces[static_cast<size_t>(g)].candidate >= 0; };
    const int count = static_cast<int>(candidates[at].faces.size());
    int firstGiven = -1;
    for (int i = 0; i < count && firstGiven < 0; ++i)
        if (given(candidates[at].faces[static_cast<size_t>(i)]))
            firstGiven = i;
    if (firstGiven < 0)
        return;
    for (int i = firstGiven + 1; i < count;) {
        if (given(candidates[at].faces[static_cast<size_t>(i)])) {
            ++i;
            continue;
        }
        const int from = i;
        while (i < count && !given(candidates[at].faces[static_cast<size_t>(i)]))
            ++i;
        SplitOff(at, from, i - 1);
    }
    if (firstGiven == 0) {
        // Later entries move down by one. The caller walks from the back, so it has already dealt
        // with them.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
        return;
    }
    Candidate& c = candidates[at];
    c.faces.resize(static_cast<size_t>(firstGiven));
    c.indices.resize(static_cast<size_t>(firstGiven) + 2);
}

// Returns a new topology and keeps no pointer to it, or returns null without a source. A maxFaces
// above 0 limits the strips and fans, but not the triangle lists. With neither flag in mode, the
// triangles all go into lists.
Topology* AdjInfo::MakeOptimizedTopo(int mode, int maxFaces)
{
    if (!source)
        return nullptr;
    // Every call starts from the bare faces.
    for (Face& f : faces) {
        f.candidate = -1;
        std::fill(f.stripMark, f.stripMark + 3, -1);
        std::fill(f.fanMark, f.fanMark + 3, -1);
    }
    candidates.clear();
    touched.clear();
    nextId = 0;
    reserved.assign(faces.size(), 0);
    candidatesOfFace.assign(faces.size(), {});

    for (int f = 0; f < NumFaces(); ++f) {
        if (mode & MAKE_STRIPS)
            for (int s = 0; s < 3; ++s)
                if (faces[static_cast<size_t>(f)].stripMark[s] < 0)
                    candidates.push_back(GrowStrip(f, s));
        if (mode & MAKE_FANS)
            for (int s = 0; s < 3; ++s)
                if (faces[static_cast<size_t>(f)].fanMark[s] < 0)
                    candidates.push_back(GrowFan(f, s));
    }
    for (const Candidate& c : candidates)
        for (int g : c.faces)
            candidatesOfFace[static_cast<size_t>(g)].push_back(c.id);

    int remaining = NumFaces();
    size_t k = 0;
    while (remaining > 0 && k < candidates.size()) {
        // The longest candidate; of equal ones the one nearest the end.
        size_t best = k;
        for (size_t i = k; i < candidates.size(); ++i)
            if (candidates[i].faces.size() >= candidates[best].faces.size())
                best = i;
        // The longest run left has one face, so no other can do better; such faces go into the
        // lists.
        if (candidates[best].faces.size() <= 1)
            break;
        if (maxFaces > 0 && static_cast<int>(candidates[best].faces.size()) > maxFaces) {
            // The tail is split off before the cut, because SplitOff reads it from this candidate.
            // With maxFaces 4, a run of 10 becomes one of 4 faces and 6 indices and a new
            // candidate of 6 faces, which may be chosen later.
            SplitOff(best, maxFaces, static_cast<int>(candidates[best].faces.size()) - 1);
            candidates[best].faces.resize(static_cast<size_t>(maxFaces));
            candidates[best].indices.resize(static_cast<size_t>(maxFaces) + 2);
        }
        std::swap(candidates[k], candidates[best]);
        Candidate& chosen = candidates[k];
        for (int g : chosen.faces) {
            faces[static_cast<size_t>(g)].candidate = chosen.id;
            for (int id : candidatesOfFace[static_cast<size_t>(g)])
                touched[static_cast<size_t>(id)] = 1;
        }
        remaining -= static_cast<int>(chosen.faces.size());
        // Only candidates sharing a face with the chosen one change; the
        // ones split off are appended past the walk.
        for (size_t i = candidates.size(); i-- > k + 1;)
            if (touched[static_cast<size_t>(candidates[i].id)])
                Update(i);
        std::fill(touched.begin(), touched.end(), 0);
        ++k;
    }
    candidates.resize(std::min(k, candidates.size()));

    // The faces left over, as one triangle list per sub-material.
    for (size_t first = 0; remaining > 0 && first < faces.size(); ++first) {
        if (faces[first].candidate >= 0)
            continue;
        Candidate list{NewId(), PRIM_TRIANGLES, 0, faces[first].mtl, {}, {}};
        for (size_t g = first; g < faces.size(); ++g) {
            Face& f = faces[g];
            if (f.candidate >= 0 || f.mtl != list.mtl)
                continue;
            f.candidate = list.id;
            list.indices.insert(list.indices.end(), f.v, f.v + 3);
            list.faces.push_back(static_cast<int>(g));
            --remaining;
        }
        candidates.push_back(std::move(list));
    }

    Topology* out = new Topology();
    out->SetTopoVerts(source->NumTopoVerts());
    out->SetUsedVerts(source->NumUsedVerts());
    for (const Candidate& c : candidates)
        out->AddPrim(lodmesh::MakePrim(c.type, c.front, c.mtl, c.indices));
    for (int i = 0; i < source->NumPrims(); ++i) {
        const PrimitiveVexo* p = source->GetPrim(i);
        if (p && !IsTriangleType(p->primType))
            out->AddPrim(p->Clone());
    }
    return out;
}
