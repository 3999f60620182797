/*
 * Holds face data as a list of owned primitives, and counts, walks, converts, draws and serialises
 * it. Slots in the list may be null, so code that reads one has to check. Edits zero the cached
 * counts, which NumFaces and NumRendVerts refill on demand. GetNextFace moves a cursor that
 * GetCurPrim and GetCurMtlID read and NumFaces rewinds, so a face walk starts with NumFaces.
 * RenderBatch records the drawing once and replays it until FreeRendBatch drops the handle.
 */
#include <Vexo/Topology.h>
#include <Vexo/RendSys.h>
#include <Utils/Profiler.h>
#include <Utils/Stream.h>
#include <Utils/Str.h>

#include <algorithm>

namespace {

// The smallest primitive record: four bytes, a count and one index.
constexpr int64_t kMinPrimRecord = 10;

} // namespace

Topology::Topology(int n, PrimTypeID type, FrontFaceID front)
{
    for (int i = 0; i < n; ++i)
        prims.push_back(new PrimitiveVexo(type, front));
}

// Null slots are kept so that indexes match the source. The render batch handle is not copied,
// since two owners would free the same batch.
Topology::Topology(const Topology& t)
    : topoVerts(t.topoVerts), usedVerts(t.usedVerts), numRendVerts(t.numRendVerts), numFaces(t.numFaces)
{
    prims.reserve(t.prims.size());
    for (const PrimitiveVexo* p : t.prims)
        prims.push_back(p ? p->Clone() : nullptr);
}

Topology& Topology::operator=(const Topology& t)
{
    if (this == &t)
        return *this;
    // Cloning comes first: if an allocation throws here, this object still has its old primitives.
    // FreeAll then empties prims, so the swap leaves copy nothing to delete, and the counts follow
    // because FreeAll zeroes them.
    Topology copy(t);
    FreeAll();
    std::swap(prims, copy.prims);
    topoVerts = t.topoVerts;
    usedVerts = t.usedVerts;
    numRendVerts = t.numRendVerts;
    numFaces = t.numFaces;
    return *this;
}

Topology::~Topology()
{
    FreeAll();
}

void Topology::FreeAll()
{
    FreeRendBatch();
    SetPrims(0);
    topoVerts = 0;
    usedVerts = 0;
}

void Topology::SetPrims(int n)
{
    for (PrimitiveVexo* p : prims)
        delete p;
    prims.assign(n > 0 ? static_cast<size_t>(n) : 0, nullptr);
    InvalidateCounts();
}

// Takes ownership of p even when i is out of range; p is then deleted, so the caller must not rely
// on it afterwards.
void Topology::SetPrim(int i, PrimitiveVexo* p)
{
    if (i < 0 || i >= NumPrims()) {
        delete p;
        return;
    }
    if (prims[static_cast<size_t>(i)] != p)
        delete prims[static_cast<size_t>(i)];
    prims[static_cast<size_t>(i)] = p;
    InvalidateCounts();
}

void Topology::DelPrim(int i)
{
    if (i < 0 || i >= NumPrims())
        return;
    delete prims[static_cast<size_t>(i)];
    prims.erase(prims.begin() + i);
    InvalidateCounts();
}

void Topology::AddPrim(PrimitiveVexo* p)
{
    prims.push_back(p);
    InvalidateCounts();
}

void Topology::InvalidateCounts()
{
    // Zero means "not counted yet" to NumFaces and NumRendVerts. The cursor goes back too, as its
    // primitive may have moved or gone.
    numFaces = 0;
    numRendVerts = 0;
    curFace = 0;
    curPrim = 0;
}

// Rewinds the face cursor even when the count comes from the cache, so a call in the middle of a
// GetNextFace walk restarts that walk.
int Topology::NumFaces()
{
    curFace = 0;
    curPrim = 0;
    if (numFaces == 0) {
        for (const PrimitiveVexo* p : prims)
            if (p)
                numFaces += p->NumFaces();
    }
    return numFaces;
}

int Topology::NumRendVerts()
{
    if (numRendVerts == 0) {
        for (const PrimitiveVexo* p : prims)
            if (p)
                numRendVerts += p->NumVerts();
    }
    return numRendVerts;
}

// Counts a strip or fan as one series but a triangle list as one per face: a list of 4 triangles
// plus one strip gives 5. Other types add nothing.
int Topology::NumTriStrips() const
{
    int series = 0;
    for (const PrimitiveVexo* p : prims) {
        if (!p)
            continue;
        if (p->primType == PRIM_TRIANGLES)
            series += p->NumFaces();
        else if (p->primType == PRIM_TRI_STRIP || p->primType == PRIM_TRI_FAN)
            ++series;
    }
    return series;
}

// After the last face the cursor wraps to the first without a signal, so the caller has to stop
// after NumFaces() faces. Returns 0 when there is no face at all.
int Topology::GetNextFace(unsigned short* out)
{
    const int n = NumPrims();
    if (n == 0)
        return 0;
    // At most one full round: a topology without faces gives none.
    for (int step = 0; step <= n; ++step) {
        // The loop needs n + 1 steps because the first may do no more than leave a used-up
        // primitive. With one such primitive, step 0 moves curPrim to 1, and step 1 wraps to 0 and
        // returns its first face.
        if (curPrim >= n) {
            curPrim = 0;
            curFace = 0;
        }
        const PrimitiveVexo* p = prims[static_cast<size_t>(curPrim)];
        if (p && curFace < p->NumFaces()) {
            const int written = p->GetFace(curFace, out);
            // curPrim stays on this primitive, so GetCurPrim and GetCurMtlID describe the face
            // just returned.
            ++curFace;
            return written;
        }
        ++curPrim;
        curFace = 0;
    }
    return 0;
}

PrimitiveVexo* Topology::GetCurPrim() const
{
    if (curPrim < 0 || curPrim >= NumPrims())
        return prims.empty() ? nullptr : prims.front();
    return prims[static_cast<size_t>(curPrim)];
}

unsigned char Topology::GetCurMtlID() const
{
    const PrimitiveVexo* p = GetCurPrim();
    return p ? p->subMtlID : 0;
}

TopoStats* Topology::GetTopoStats(TopoStats* stats)
{
    // The caller owns an object created here and must delete it, as PrintTopoStats does.
    if (!stats)
        stats = new TopoStats();
    *stats = TopoStats();
    stats->faces = NumFaces();
    stats->prims = NumPrims();
    stats->verts = topoVerts;
    stats->rendVerts = NumRendVerts();
    stats->series = NumTriStrips();
    stats->facesPerSeries =
        stats->series > 0 ? static_cast<float>(stats->faces) / static_cast<float>(stats->series) : 0.0f;
    for (TopoStats::PerType& t : stats->types) {
        // One more than the total is above what a primitive can hold, so the first std::min
        // replaces it. Types without primitives keep this start value; check numPrims before using
        // it.
        t.minFaces = stats->faces + 1;
        t.maxFaces = 0;
    }
    for (const PrimitiveVexo* p : prims) {
        if (!p || p->primType >= NUM_PRIM_TYPES)
            continue;
        TopoStats::PerType& t = stats->types[p->primType];
        const int faces = p->NumFaces();
        ++t.numPrims;
        t.minFaces = std::min(t.minFaces, faces);
        t.maxFaces = std::max(t.maxFaces, faces);
    }
    return stats;
}

void Topology::PrintTopoStats(Str& text, TopoStats* stats)
{
    TopoStats* own = stats ? nullptr : GetTopoStats();
    const TopoStats& s = stats ? *stats : *own;
    Str line;
    line.printf("Faces: %d, Verts: %d, Prims: %d,\nRVerts: %d, Series: %d, Face/Series: %.2f\n", s.faces,
                s.verts, s.prims, s.rendVerts, s.series, static_cast<double>(s.facesPerSeries));
    text += line;
    for (int type = 0; type < NUM_PRIM_TYPES; ++type) {
        const TopoStats::PerType& t = s.types[type];
        if (t.numPrims < 1)
            continue;
        line.printf("%s: Number: %d, Min: %d, Max: %d\n", PrimTypeName(static_cast<PrimTypeID>(type)),
                    t.numPrims, t.minFaces, t.maxFaces);
        text += line;
    }
    delete own;
}

// Returns a new topology, owned by the caller, with one triangle list; primitives of other than
// triangle types are left out. Faces come out last to first within a primitive, and subMtlID
// values are not carried over.
Topology* Topology::MakeTris()
{
    int faces = 0;
    for (const PrimitiveVexo* p : prims)
        if (p && IsTriangleType(p->primType))
            faces += p->NumFaces();
    Topology* t = new Topology();
    t->topoVerts = topoVerts;
    t->usedVerts = usedVerts;
    PrimitiveVexo* tris = new PrimitiveVexo(PRIM_TRIANGLES, FRONT_CCW, 3 * faces);
    int out = 0;
    for (const PrimitiveVexo* p : prims) {
        if (!p || !IsTriangleType(p->primType))
            continue;
        unsigned short face[4];
        for (int f = p->NumFaces() - 1; f >= 0; --f) {
            p->GetFace(f, face);
            for (int k = 0; k < 3; ++k)
                tris->SetVert(out++, face[k]);
        }
    }
    t->AddPrim(tris);
    return t;
}

// Works in two passes: the first computes the exact index count, the second writes the indices.
// Both must apply the same bridge and parity rules, or out would miss the allocated length. The
// joined strip goes first, the other primitives keep their order, and null slots vanish.
void Topology::JoinTriStrips()
{
    int strips = 0;
    int64_t length = 0;
    int parity = 0;
    for (const PrimitiveVexo* p : prims) {
        if (!p || p->primType != PRIM_TRI_STRIP)
            continue;
        const int n = p->NumVerts();
        const int f = p->frontFace;
        length += n;
        if (strips > 0)
            length += 2 + (parity == f ? 1 : 0);
        // parity is the front value that costs the next strip one more bridge index. A 4-index
        // strip with front 0 leaves 1, so a following front 0 strip gets 2 bridge indices and
        // starts at index 6. A 5-index strip leaves 0, so the follower gets 3 and starts at index
        // 8. Both starts are even, which keeps the alternation of the triangles in step.
        parity = (n % 2 == 1) ? f : 1 - f;
        ++strips;
    }
    // A strip longer than the record's 32-bit count can hold stays split.
    if (strips < 2 || length > 0x7FFFFFFF)
        return;

    PrimitiveVexo* joined = new PrimitiveVexo(PRIM_TRI_STRIP, FRONT_CCW, static_cast<int>(length));
    std::vector<PrimitiveVexo*> others;
    int out = 0;
    bool first = true;
    unsigned short last = 0;
    parity = 0;
    for (PrimitiveVexo* p : prims) {
        if (!p)
            continue;
        if (p->primType != PRIM_TRI_STRIP) {
            others.push_back(p);
            continue;
        }
        const int n = p->NumVerts();
        const int f = p->frontFace;
        if (!first) {
            // Degenerate triangles bridge the strips and keep the winding.
            joined->SetVert(out++, last);
            if (parity == f)
                joined->SetVert(out++, last);
            joined->SetVert(out++, p->GetVert(0));
        }
        for (int i = 0; i < n; ++i)
            joined->SetVert(out++, p->GetVert(i));
        if (n > 0)
            last = p->GetVert(n - 1);
        parity = (n % 2 == 1) ? f : 1 - f;
        first = false;
        delete p;
    }
    prims.clear();
    prims.push_back(joined);
    prims.insert(prims.end(), others.begin(), others.end());
    InvalidateCounts();
    NumFaces();
    NumRendVerts();
}

void Topology::DrawPrims(MaterialVexo* m) const
{
    for (const PrimitiveVexo* p : prims)
        if (p)
            p->Draw(m);
}

void Topology::CountStats(CameraVexo* camera) const
{
    CameraStatsFunc func = GetCameraStatsFunc();
    if (!camera || !func)
        return;
    RenderCounts total;
    for (const PrimitiveVexo* p : prims)
        if (p)
            total += p->GetCounts();
    total.prims = NumPrims();
    func(camera, total);
}

void Topology::Render(CameraVexo* camera, MaterialVexo* m)
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Prim", __LINE__, "Topology::Render");
    DrawPrims(m);
    CountStats(camera);
}

// The first call records the drawing and executes the batch; later calls replay it, so m matters
// only while recording or drawing directly. Without a render system nothing is drawn, but the
// counts are still reported.
void Topology::RenderBatch(CameraVexo* camera, MaterialVexo* m, bool flag)
{
    (void)flag;
    RenderSystem* rs = RenderSystem::instance;
    if (!rs) {
        CountStats(camera);
        return;
    }
    if (rs->RendBatchIsEmpty(rendBatch)) {
        if (rs->CreateRendBatch(rendBatch) && !rs->RendBatchIsEmpty(rendBatch)) {
            rs->StartRendBatch(rendBatch);
            DrawPrims(m);
            rs->EndRendBatch();
            rs->ExecuteRendBatch(rendBatch);
        } else {
            // The back end cannot record: stop trying and draw directly.
            rendBatch = 0;
            rs->EnableRendBatches(false);
            DrawPrims(m);
        }
    } else {
        rs->ExecuteRendBatch(rendBatch);
    }
    CountStats(camera);
}

// Without a render system the handle is just forgotten. ~VexoApp clears RenderSystem::instance
// before deleting the renderer, so a topology destroyed later makes no call into it.
void Topology::FreeRendBatch()
{
    if (rendBatch != 0 && RenderSystem::instance)
        RenderSystem::instance->FreeRendBatch(rendBatch);
    rendBatch = 0;
}

bool Topology::Read(Stream* s)
{
    FreeAll();
    int32_t count, topo, used;
    if (!s->ReadValue(count) || !s->ReadValue(topo) || !s->ReadValue(used))
        return false;
    // Rejects a negative or oversized count before reserve acts on it: a count of 3 needs at least
    // 30 bytes left. The 64-bit product cannot overflow.
    if (count < 0 || static_cast<int64_t>(count) * kMinPrimRecord > s->BytesLeft())
        return false;
    // Primitives gather in a local list, and a bad record deletes those read so far, so prims
    // stays empty after a failure.
    std::vector<PrimitiveVexo*> read;
    read.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        PrimitiveVexo* p = new PrimitiveVexo();
        if (!p->Read(s)) {
            delete p;
            for (PrimitiveVexo* q : read)
                delete q;
            return false;
        }
        read.push_back(p);
    }
    prims = std::move(read);
    topoVerts = topo;
    usedVerts = used;
    InvalidateCounts();
    return true;
}

// Writes the three header values in the order Read expects. Both loops must use the same test, or
// Read would look for the wrong number of records.
bool Topology::Write(Stream* s) const
{
    // Primitives without indices draw nothing and have no valid record.
    int32_t count = 0;
    for (const PrimitiveVexo* p : prims)
        if (p && p->NumVerts() > 0)
            ++count;
    if (!s->WriteValue(count) || !s->WriteValue(static_cast<int32_t>(topoVerts)) ||
        !s->WriteValue(static_cast<int32_t>(usedVerts)))
        return false;
    for (const PrimitiveVexo* p : prims) {
        if (p && p->NumVerts() > 0 && !p->Write(s))
            return false;
    }
    return true;
}

int Topology::FileSize() const
{
    int size = 12 + 4 * NumPrims();
    for (const PrimitiveVexo* p : prims)
        if (p)
            size += p->FileSize();
    return size;
}

bool Topology::IndicesBelow(int vertCount) const
{
    for (const PrimitiveVexo* p : prims) {
        if (!p)
            continue;
        for (int i = 0; i < p->NumVerts(); ++i)
            if (p->GetVert(i) >= vertCount)
                return false;
    }
    return true;
}

// Order and null slots matter in the comparison; cached counts, the face cursor and the render
// batch do not.
bool Topology::operator==(const Topology& t) const
{
    if (topoVerts != t.topoVerts || usedVerts != t.usedVerts || prims.size() != t.prims.size())
        return false;
    for (size_t i = 0; i < prims.size(); ++i) {
        const PrimitiveVexo* a = prims[i];
        const PrimitiveVexo* b = t.prims[i];
        if ((a == nullptr) != (b == nullptr) || (a && *a != *b))
            return false;
    }
    return true;
}
