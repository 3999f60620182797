#include <Vexo/LOD.h>
#include <Vexo/Model.h>
#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>
#include <Utils/Log.h>
#include <Utils/VexoMath.h>

#include "LODMesh.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

Topology* CurrentTopologyOf(LODState* state)
{
    return state ? state->GetCurTopo() : nullptr;
}

// Model::Render asks this for the topology a state wants drawn.
[[maybe_unused]] const bool lodTopoFuncSet = (SetLODTopoFunc(&CurrentTopologyOf), true);

// Rebuilds the primitives of one source primitive with every index read
// through `mapped`, dropping the triangles that collapsed.
class Remapper {
public:
    Remapper(const std::vector<unsigned short>& map, Topology* out) : map(map), out(out) {}

    unsigned short Mapped(unsigned short v) const
    {
        return v < map.size() && map[v] != LODState::kNotCollapsed ? map[v] : v;
    }

    void Triangles(const PrimitiveVexo& p)
    {
        std::vector<unsigned short> kept;
        kept.reserve(static_cast<size_t>(p.NumVerts()));
        for (int i = 0; i + 2 < p.NumVerts(); i += 3) {
            const unsigned short a = Mapped(p.GetVert(i));
            const unsigned short b = Mapped(p.GetVert(i + 1));
            const unsigned short c = Mapped(p.GetVert(i + 2));
            if (a == b || b == c || a == c)
                continue;
            kept.insert(kept.end(), {a, b, c});
        }
        // A list with no triangle left is not kept: an empty primitive draws
        // nothing and has no valid record.
        if (!kept.empty())
            out->AddPrim(lodmesh::MakePrim(PRIM_TRIANGLES, p.frontFace, p.subMtlID, kept));
    }

    // A fan turns into the runs of its triangles that survive, each a fan
    // around the same hub.
    void Fan(const PrimitiveVexo& p)
    {
        enum { NoHub, HubOnly, HubAndLast } state = NoHub;
        unsigned short hub = 0;
        unsigned short last = 0;
        std::vector<unsigned short> open;
        const auto close = [&] {
            if (!open.empty())
                out->AddPrim(lodmesh::MakePrim(PRIM_TRI_FAN, p.frontFace, p.subMtlID, open));
            open.clear();
        };
        for (int i = 0; i < p.NumVerts(); ++i) {
            const unsigned short x = Mapped(p.GetVert(i));
            switch (state) {
            case NoHub:
                hub = x;
                state = HubOnly;
                break;
            case HubOnly:
                if (x != hub) {
                    last = x;
                    state = HubAndLast;
                }
                break;
            case HubAndLast:
                if (x == hub) {
                    close();
                    state = HubOnly;
                } else if (x == last) {
                    close();
                } else {
                    if (open.empty())
                        open = {hub, last};
                    open.push_back(x);
                    last = x;
                }
                break;
            }
        }
        close();
    }

    // A strip turns into the runs of its triangles that survive. Every strip
    // opened keeps the winding its first triangle had in the source: `front`
    // tracks the front face that a strip starting with the last two distinct
    // vertices (a, b) would need at the current position.
    void Strip(const PrimitiveVexo& p)
    {
        const int same = p.frontFace;
        const int other = 1 - same;
        enum { Empty, OnlyA, AandB } state = Empty;
        unsigned short a = 0;
        unsigned short b = 0;
        int front = same;
        int openFront = same;
        std::vector<unsigned short> open;
        const auto close = [&] {
            if (!open.empty())
                out->AddPrim(lodmesh::MakePrim(PRIM_TRI_STRIP, openFront, p.subMtlID, open));
            open.clear();
        };
        for (int i = 0; i < p.NumVerts(); ++i) {
            const unsigned short x = Mapped(p.GetVert(i));
            const bool odd = (i & 1) != 0;
            switch (state) {
            case Empty:
                a = x;
                state = OnlyA;
                break;
            case OnlyA:
                if (x != a) {
                    b = x;
                    front = odd ? same : other;
                    state = AandB;
                }
                break;
            case AandB:
                if (x != a && x != b) {
                    if (open.empty()) {
                        open = {a, b};
                        openFront = front;
                    }
                    open.push_back(x);
                    a = b;
                    b = x;
                } else if (x == b) {
                    close();
                    a = x;
                    state = OnlyA;
                    front = odd ? other : same;
                } else {
                    close();
                    front = odd ? same : other;
                    a = b;
                    b = x;
                }
                break;
            }
        }
        close();
    }

private:
    const std::vector<unsigned short>& map;
    Topology* out;
};

} // namespace

bool CollapseTargetsAreSound(const unsigned short* targets, int count)
{
    if (count <= 0)
        return true;
    if (!targets)
        return false;
    // 0 not yet seen, 1 on the walk in progress, 2 known to end.
    std::vector<unsigned char> state(static_cast<size_t>(count), 0);
    std::vector<int> walk;
    for (int start = 0; start < count; ++start) {
        walk.clear();
        int v = start;
        while (state[static_cast<size_t>(v)] == 0) {
            state[static_cast<size_t>(v)] = 1;
            walk.push_back(v);
            const unsigned short t = targets[v];
            if (t == LODState::kNotCollapsed)
                break;
            if (t >= count)
                return false;
            v = t;
        }
        if (state[static_cast<size_t>(v)] == 1 && targets[v] != LODState::kNotCollapsed)
            return false; // the walk came back to one of its own vertices
        for (int w : walk)
            state[static_cast<size_t>(w)] = 2;
    }
    return true;
}

// ---------------------------------------------------------------------------
// LODState

LODState::~LODState()
{
    FreeThis();
}

void LODState::FreeOwnedTopo()
{
    if (ownsTopology)
        delete curTopo;
    curTopo = nullptr;
    ownsTopology = false;
}

void LODState::FreeThis()
{
    FreeOwnedTopo();
    collapseMap.clear();
    collapseMap.shrink_to_fit();
    model = nullptr;
    collapses = 0;
    curLOD = -1;
}

void LODState::BindForTopologies(Model* m)
{
    FreeThis();
    refused = false;
    model = m;
    curVerts = m ? m->NumVerts() : -1;
    curTopo = m ? m->GetBaseTopo() : nullptr;
}

bool LODState::SetModel(Model* m)
{
    FreeThis();
    refused = false;
    model = m;
    curVerts = m ? m->NumVerts() : -1;
    curTopo = m ? m->GetBaseTopo() : nullptr;
    if (m && m->HasSmoothLOD() && !CollapseTargetsAreSound(m->GetLODTargets(), m->NumVerts())) {
        refused = true;
        LogPrint("LODState::SetModel(): Collapse targets of model '%s' are out of range or form a cycle\n",
                 m->GetFileName().data());
    }
    return !refused;
}

bool LODState::PrepareMap()
{
    if (!model || !model->HasSmoothLOD() || refused)
        return false;
    const size_t count = static_cast<size_t>(model->NumVerts());
    if (!collapseMap.empty() && collapseMap.size() == count)
        return true;
    if (!collapseMap.empty()) {
        // The model's vertex count changed under the state: start afresh.
        if (!SetModel(model))
            return false;
    } else if (!CollapseTargetsAreSound(model->GetLODTargets(), model->NumVerts())) {
        // Collapse data given to the model after it was bound.
        refused = true;
        LogPrint("LODState::SwitchToLOD(): Collapse targets of model '%s' are out of range or form a cycle\n",
                 model->GetFileName().data());
        return false;
    }
    collapseMap.assign(count, kNotCollapsed);
    return count > 0;
}

void LODState::SwitchLODTopo(int i)
{
    if (!model)
        return;
    i = std::min(i, model->NumLODTopos() - 1);
    i = std::max(i, -1);
    FreeOwnedTopo();
    curTopo = i < 0 ? model->GetBaseTopo() : model->GetLODTopo(i);
    curLOD = i;
    curVerts = curTopo ? curTopo->NumUsedVerts() : 0;
}

void LODState::InitMidTopo(int n)
{
    if (!model)
        return;
    if (curTopo && !ownsTopology && curTopo->NumUsedVerts() == n)
        return;
    int chosen = -1;
    for (int i = model->NumLODTopos() - 1; i >= 0; --i) {
        const Topology* t = model->GetLODTopo(i);
        if (t && t->NumUsedVerts() >= n) {
            chosen = i;
            break;
        }
    }
    if (ownsTopology && chosen == curLOD)
        return;
    FreeOwnedTopo();
    curTopo = chosen < 0 ? model->GetBaseTopo() : model->GetLODTopo(chosen);
    curLOD = chosen;
    curVerts = curTopo ? curTopo->NumUsedVerts() : 0;
}

bool LODState::Collapsible(unsigned short v) const
{
    const int count = static_cast<int>(collapseMap.size());
    if (v >= count)
        return false;
    const unsigned short t = model->GetLODTargets()[v];
    return t != kNotCollapsed && t < count && t != v;
}

bool LODState::SamePosition(unsigned short a, unsigned short b) const
{
    const PointChannel& positions = model->GetVerts();
    const int count = model->NumVerts();
    if (a >= count || b >= count || positions.NumPoints() < count || positions.NumElems() < 3)
        return false;
    const float* p = positions.GetPoint(a);
    const float* q = positions.GetPoint(b);
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
}

void LODState::FollowChain(unsigned short v)
{
    const size_t count = collapseMap.size();
    if (v >= count || collapseMap[v] == kNotCollapsed)
        return;
    // Targets are checked to be free of cycles, so a chain is at most the
    // vertex count long; the bound also holds if the model's arrays were
    // changed after the check.
    for (size_t step = 0; step < count && collapseMap[collapseMap[v]] != kNotCollapsed; ++step)
        collapseMap[v] = collapseMap[collapseMap[v]];
}

int LODState::SwitchToLOD(int n)
{
    if (!model)
        return 0;
    const bool smooth = PrepareMap();
    const int count = model->NumVerts();
    // A model of fewer than 4 vertices is never reduced.
    n = count < kMinVerts ? count : std::clamp(n, kMinVerts, count);
    InitMidTopo(n);
    if (!smooth)
        return curVerts;

    const unsigned short* target = model->GetLODTargets();
    const unsigned short* order = model->GetLODOrder();
    int wanted = count - n;
    while (wanted > 0 && wanted < count && Collapsible(order[wanted]) &&
           SamePosition(order[wanted], order[wanted - 1]))
        ++wanted;
    int done = collapses;
    if (wanted < done) {
        // More detail: undo every collapse and apply the wanted ones afresh.
        for (int j = 0; j < done; ++j)
            if (order[j] < count)
                collapseMap[order[j]] = kNotCollapsed;
        FreeOwnedTopo();
        InitMidTopo(n);
        done = 0;
        collapses = 0;
    }
    if (wanted > done) {
        // Collapses without a target lie past the last one the pass found.
        while (wanted > done && !Collapsible(order[wanted - 1]))
            --wanted;
    }
    if (wanted > done) {
        for (int j = wanted - 1; j >= done; --j) {
            const unsigned short v = order[j];
            if (!Collapsible(v))
                continue;
            collapseMap[v] = target[v];
            FollowChain(v);
        }
        // Earlier collapses whose targets have just collapsed too.
        for (int j = done - 1; j >= 0; --j)
            FollowChain(order[j]);
    }
    collapses = wanted;
    const int m = count - wanted;
    // The topology in use already shows these collapses when it has this
    // many vertices; otherwise (also after SwitchLODTopo chose another
    // topology with the collapses unchanged) it is rebuilt.
    if (!curTopo || curTopo->NumUsedVerts() == m) {
        curVerts = curTopo ? m : 0;
        return curVerts;
    }
    CalcMidTopo();
    curTopo->SetUsedVerts(m);
    curVerts = m;
    return m;
}

void LODState::CalcMidTopo()
{
    if (!model || !curTopo)
        return;
    Topology* built = new Topology();
    built->SetTopoVerts(model->NumVerts());
    built->SetUsedVerts(model->NumVerts() - collapses);
    Remapper remap(collapseMap, built);
    for (int i = 0; i < curTopo->NumPrims(); ++i) {
        const PrimitiveVexo* p = curTopo->GetPrim(i);
        if (!p)
            continue;
        switch (p->primType) {
        case PRIM_TRIANGLES:
            remap.Triangles(*p);
            break;
        case PRIM_TRI_FAN:
            remap.Fan(*p);
            break;
        case PRIM_TRI_STRIP:
            remap.Strip(*p);
            break;
        default:
            built->AddPrim(p->Clone());
            break;
        }
    }
    if (ownsTopology)
        delete curTopo;
    curTopo = built;
    ownsTopology = true;
}

int PutLODTopos(Model* m, int levels)
{
    if (!m)
        return 0;
    while (m->NumLODTopos() > 0)
        m->RemoveLODTopo(m->GetLODTopo(0));
    LODState state;
    if (!m->HasSmoothLOD() || !state.SetModel(m))
        return 0;
    levels = std::clamp(levels, 0, kMaxLODTopos);
    std::vector<Topology*> made;
    int previous = m->NumVerts();
    for (int i = 1; i <= levels; ++i) {
        const int drawn = state.SwitchToLOD(m->NumVerts() * (levels + 1 - i) / (levels + 1));
        if (drawn >= previous || !state.GetCurTopo())
            break;
        made.push_back(new Topology(*state.GetCurTopo()));
        previous = drawn;
    }
    // Added once the state no longer rebuilds from them.
    state.SetModel(nullptr);
    for (Topology* t : made)
        m->AddLODTopo(t);
    return static_cast<int>(made.size());
}

// ---------------------------------------------------------------------------
// CalcLODModel

namespace {

// Border bits of a vertex of a 17 × 17 height-field patch: 1 first row,
// 2 first column, 4 last column, 8 last row, 16 corner.
int BorderBits(int v)
{
    int bits = 0;
    if (v == 0 || v == 16 || v == 272 || v == 288)
        bits |= 16;
    if (v <= 16)
        bits |= 1;
    if (v >= 272)
        bits |= 8;
    if (v % 17 == 0)
        bits |= 2;
    if (v % 17 == 16)
        bits |= 4;
    return bits;
}

} // namespace

CalcLODModel::CalcLODModel(Model* m) : model(m)
{
    if (!m)
        return;
    numVerts = std::clamp(m->NumVerts(), 0, Model::kMaxVerts);
    minVerts = numVerts;
    verts.resize(static_cast<size_t>(numVerts));
    const PointChannel& positions = m->GetVerts();
    if (positions.NumPoints() >= numVerts && positions.NumElems() >= 3)
        for (int v = 0; v < numVerts; ++v) {
            const float* p = positions.GetPoint(v);
            verts[static_cast<size_t>(v)].pos = Point3Vexo(p[0], p[1], p[2]);
        }
    GroupByPosition();
    for (const lodmesh::TriFace& g : lodmesh::GatherFaces(m->GetBaseTopo(), numVerts)) {
        sourceFaces.push_back(g.v);
        // The reduction runs on the mesh welded by position, so that faces
        // cut apart by seams of texture coordinates or normals (or not
        // sharing vertices at all) still reduce as one closed surface.
        Face f{};
        for (int c = 0; c < 3; ++c)
            f.v[c] = group[g.v[static_cast<size_t>(c)]];
        f.mtl = g.mtl;
        faces.push_back(f);
    }
    order.resize(static_cast<size_t>(numVerts));
    for (int v = 0; v < numVerts; ++v)
        order[static_cast<size_t>(v)] = static_cast<unsigned short>(v);
    targets.assign(static_cast<size_t>(numVerts), kNone);
    InitMeshInfo();
}

CalcLODModel::~CalcLODModel()
{
    FreeAll();
}

void CalcLODModel::FreeAll()
{
    verts.clear();
    faces.clear();
    order.clear();
    targets.clear();
    records.clear();
    group.clear();
    sourceFaces.clear();
    numVerts = 0;
    minVerts = 0;
    model = nullptr;
}

void CalcLODModel::GroupByPosition()
{
    group.resize(static_cast<size_t>(numVerts));
    std::map<std::array<float, 3>, unsigned short> first;
    for (int v = 0; v < numVerts; ++v) {
        const Point3Vexo& p = verts[static_cast<size_t>(v)].pos;
        const auto [at, added] = first.try_emplace({p.x, p.y, p.z}, static_cast<unsigned short>(v));
        group[static_cast<size_t>(v)] = at->second;
    }
}

void CalcLODModel::InitMeshInfo()
{
    std::vector<lodmesh::TriFace> tri(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        std::copy(faces[f].v, faces[f].v + 3, tri[f].v.begin());
        tri[f].mtl = faces[f].mtl;
    }
    std::vector<std::vector<int>> lists = lodmesh::FaceLists(tri, numVerts);
    for (int v = 0; v < numVerts; ++v) {
        Vert& vert = verts[static_cast<size_t>(v)];
        std::vector<int>& list = lists[static_cast<size_t>(v)];
        const unsigned short vid = static_cast<unsigned short>(v);
        const std::vector<int> all = list;
        lodmesh::FanOrder(list, vid, tri);
        // Only the first vertex at a position takes part in the reduction.
        vert.alive = group[static_cast<size_t>(v)] == vid;
        vert.neighbours.clear();
        for (int g : list)
            vert.neighbours.push_back({tri[static_cast<size_t>(g)].Next(vid), 0});
        if (!list.empty()) {
            // A fan open at a border has one more neighbour after its last face.
            const unsigned short closing = tri[static_cast<size_t>(list.back())].Prev(vid);
            if (closing != vert.neighbours.front().vert)
                vert.neighbours.push_back({closing, 0});
        }
        // Faces of further fans at a vertex where surfaces touch still follow
        // its collapses.
        for (int g : all) {
            if (std::find(list.begin(), list.end(), g) != list.end())
                continue;
            list.push_back(g);
            const lodmesh::TriFace& face = tri[static_cast<size_t>(g)];
            for (unsigned short n : {face.Next(vid), face.Prev(vid)})
                if (std::none_of(vert.neighbours.begin(), vert.neighbours.end(),
                                 [n](const Neighbour& x) { return x.vert == n; }))
                    vert.neighbours.push_back({n, 0});
        }
        vert.faces = std::move(list);
    }
    for (Face& f : faces) {
        f.alive = true;
        f.remover = kNone;
        f.normal = GetTriNormal(verts[f.v[0]].pos, verts[f.v[1]].pos, verts[f.v[2]].pos);
    }
}

float CalcLODModel::EdgeCost(unsigned short u, unsigned short v) const
{
    const Vert& from = verts[u];
    float curvature = 0;
    if (!from.faces.empty()) {
        std::vector<int> shared;
        for (int s : from.faces)
            if (faces[static_cast<size_t>(s)].alive && faces[static_cast<size_t>(s)].Holds(v))
                shared.push_back(s);
        for (int f : from.faces) {
            float smallest = 1.0f;
            for (size_t i = 0; i < shared.size(); ++i) {
                const float d = (1.0f - DotProd(faces[static_cast<size_t>(f)].normal,
                                                faces[static_cast<size_t>(shared[i])].normal)) /
                                2.0f;
                smallest = i == 0 ? d : std::min(smallest, d);
            }
            curvature = std::max(curvature, smallest);
        }
    }
    return (verts[v].pos - from.pos).Length() * (curvature + 0.0001f);
}

void CalcLODModel::ComputeCost(unsigned short u, bool gridBorders)
{
    Vert& vert = verts[u];
    if (!vert.alive)
        return;
    vert.cost = 1e30f;
    targets[u] = kNone;
    const int bits = gridBorders ? BorderBits(u) : 0;
    for (const Neighbour& n : vert.neighbours) {
        // 65535 cannot be named as a target: it means "none".
        if (n.vert == u || n.vert == kNone || !verts[n.vert].alive)
            continue;
        if (bits != 0 && (bits & BorderBits(n.vert)) == 0)
            continue;
        const float c = EdgeCost(u, n.vert);
        if (c < vert.cost) {
            vert.cost = c;
            targets[u] = n.vert;
        }
    }
    if (targets[u] == kNone)
        vert.cost = 0;
}

void CalcLODModel::AddNeighbour(unsigned short a, unsigned short b, Record& r)
{
    std::vector<Neighbour>& list = verts[a].neighbours;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].vert == b) {
            ++list[i].extra;
            r.neighbourEdits.push_back({a, static_cast<int>(i)});
            return;
        }
    list.push_back({b, 0});
    r.neighbourEdits.push_back({a, -1});
}

void CalcLODModel::Collapse(unsigned short u, unsigned short t)
{
    Record r;
    r.u = u;
    r.t = t;
    r.targetFacesBefore = verts[t].faces.size();
    for (int f : verts[u].faces) {
        Face& face = faces[static_cast<size_t>(f)];
        if (!face.alive)
            continue;
        if (face.Holds(t)) {
            face.alive = false;
            face.remover = u;
            r.removed.push_back(f);
            continue;
        }
        int mask = 0;
        for (int c = 0; c < 3; ++c)
            if (face.v[c] == u) {
                face.v[c] = t;
                mask |= 1 << c;
            }
        if (mask != 0) {
            r.replaced.push_back({f, mask});
            verts[t].faces.push_back(f);
        }
    }
    // Copy: AddNeighbour may grow u's list when u and t share neighbours.
    const std::vector<Neighbour> around = verts[u].neighbours;
    for (const Neighbour& n : around) {
        if (n.vert == t || n.vert == u || !verts[n.vert].alive)
            continue;
        AddNeighbour(n.vert, t, r);
        AddNeighbour(t, n.vert, r);
    }
    verts[u].alive = false;
    records.push_back(std::move(r));
}

void CalcLODModel::Undo(const Record& r)
{
    for (size_t i = r.neighbourEdits.size(); i-- > 0;) {
        const auto& [vert, entry] = r.neighbourEdits[i];
        std::vector<Neighbour>& list = verts[vert].neighbours;
        if (entry < 0)
            list.pop_back();
        else
            --list[static_cast<size_t>(entry)].extra;
    }
    verts[r.t].faces.resize(r.targetFacesBefore);
    for (const auto& [f, mask] : r.replaced)
        for (int c = 0; c < 3; ++c)
            if (mask & (1 << c))
                faces[static_cast<size_t>(f)].v[c] = r.u;
    for (int f : r.removed) {
        faces[static_cast<size_t>(f)].alive = true;
        faces[static_cast<size_t>(f)].remover = kNone;
    }
    verts[r.u].alive = true;
}

void CalcLODModel::InitLOD(bool gridBorders)
{
    minVerts = numVerts;
    for (int v = 0; v < numVerts; ++v)
        order[static_cast<size_t>(v)] = static_cast<unsigned short>(v);
    std::fill(targets.begin(), targets.end(), kNone);
    // The first vertex at each position stands for all the vertices there.
    std::vector<unsigned short> pending;
    for (int v = 0; v < numVerts; ++v)
        if (group[static_cast<size_t>(v)] == v)
            pending.push_back(static_cast<unsigned short>(v));
    const int positions = static_cast<int>(pending.size());
    if (positions < LODState::kMinVerts)
        return;
    for (unsigned short v : pending)
        ComputeCost(v, gridBorders);

    records.clear();
    records.reserve(static_cast<size_t>(positions - LODState::kMinVerts));
    int k = 0;
    for (; k < positions - LODState::kMinVerts; ++k) {
        int best = -1;
        float bestCost = 0;
        for (int j = k; j < positions; ++j) {
            const unsigned short u = pending[static_cast<size_t>(j)];
            // A target that collapsed since u's cost was found (it need not
            // be a neighbour u's cost was recomputed for) is looked for anew:
            // collapsing into a removed vertex would stretch faces to it.
            if (targets[u] != kNone && !verts[targets[u]].alive)
                ComputeCost(u, gridBorders);
            if (targets[u] == kNone)
                continue;
            if (best < 0 || verts[u].cost < bestCost) {
                best = j;
                bestCost = verts[u].cost;
            }
        }
        if (best < 0)
            break;
        std::swap(pending[static_cast<size_t>(k)], pending[static_cast<size_t>(best)]);
        const unsigned short u = pending[static_cast<size_t>(k)];
        Collapse(u, targets[u]);
        for (const Neighbour& n : verts[u].neighbours)
            if (verts[n.vert].alive)
                ComputeCost(n.vert, gridBorders);
    }
    // Vertices that never collapse keep no target: their last candidates
    // would point at each other or at removed vertices and could form
    // cycles that readers refuse.
    for (int j = k; j < positions; ++j)
        targets[pending[static_cast<size_t>(j)]] = kNone;
    for (size_t i = records.size(); i-- > 0;)
        Undo(records[i]);
    records.clear();
    ExpandPositions(pending, k);
}

void CalcLODModel::ExpandPositions(const std::vector<unsigned short>& positionOrder, int collapsed)
{
    std::vector<std::vector<unsigned short>> at(static_cast<size_t>(numVerts));
    for (int v = 0; v < numVerts; ++v)
        at[group[static_cast<size_t>(v)]].push_back(static_cast<unsigned short>(v));
    std::vector<std::vector<unsigned short>> faceMates(static_cast<size_t>(numVerts));
    for (const std::array<unsigned short, 3>& f : sourceFaces)
        for (size_t c = 0; c < 3; ++c)
            for (size_t d = 0; d < 3; ++d)
                if (c != d)
                    faceMates[f[c]].push_back(f[d]);
    const PointChannel& normals = model->GetNormals();
    const bool haveNormals = normals.NumPoints() >= numVerts && normals.NumElems() >= 3;
    // The vertex at the target position that u's faces reach, so that u's
    // texture coordinates and normal give way to their neighbours' across
    // the same face; otherwise the one whose normal is closest.
    const auto counterpart = [&](unsigned short u, unsigned short targetPosition) {
        const std::vector<unsigned short>& there = at[targetPosition];
        const std::vector<unsigned short>& mates = faceMates[u];
        for (unsigned short w : there)
            if (std::find(mates.begin(), mates.end(), w) != mates.end())
                return w;
        if (!haveNormals)
            return there.front();
        const float* nu = normals.GetPoint(u);
        unsigned short best = there.front();
        float bestDot = -2.0f;
        for (unsigned short w : there) {
            const float* nw = normals.GetPoint(w);
            const float dot = nu[0] * nw[0] + nu[1] * nw[1] + nu[2] * nw[2];
            if (dot > bestDot) {
                bestDot = dot;
                best = w;
            }
        }
        return best;
    };
    // Every vertex at a position collapses with it, one after the other, so
    // the surface stays closed at the counts between positions.
    std::vector<unsigned short> positionTarget(targets);
    order.clear();
    std::fill(targets.begin(), targets.end(), kNone);
    for (size_t j = 0; j < positionOrder.size(); ++j) {
        const unsigned short p = positionOrder[j];
        for (unsigned short u : at[p]) {
            if (static_cast<int>(j) < collapsed)
                targets[u] = counterpart(u, positionTarget[p]);
            order.push_back(u);
        }
    }
    minVerts = numVerts;
    for (int j = 0; j < collapsed; ++j)
        minVerts -= static_cast<int>(at[positionOrder[static_cast<size_t>(j)]].size());
}

bool CalcLODModel::PutLOD(Model* m) const
{
    if (!m)
        m = model;
    if (!m || m->NumVerts() != numVerts)
        return false;
    if (!m->GetLODTargets() || !m->GetLODOrder())
        m->AllocSmoothLOD();
    std::copy(targets.begin(), targets.end(), m->GetLODTargets());
    std::copy(order.begin(), order.end(), m->GetLODOrder());
    return true;
}
