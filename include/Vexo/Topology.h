#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/Primitive.h>
#include <Vexo/RendSys.h>

#include <cstddef>
#include <vector>

class CameraVexo;
class MaterialVexo;
class Stream;
class Str;

// Counts of a topology gathered by Topology::GetTopoStats.
struct VEXO_API TopoStats {
    struct PerType {
        int numPrims = 0;
        int minFaces = 0;
        int maxFaces = 0;
    };
    int faces = 0;
    int prims = 0;
    int verts = 0; // topology vertex count
    int rendVerts = 0;
    int series = 0;
    float facesPerSeries = 0.0f;
    PerType types[NUM_PRIM_TYPES];
};

// How the vertices of a model form primitives: a list of owned primitives,
// with the counts that order levels of detail and cached face and rendered
// vertex counts. Copying copies every primitive (never the render batch).
class VEXO_API Topology {
public:
    Topology() = default;
    // `prims` empty primitives of the given type and front face.
    Topology(int prims, PrimTypeID type, FrontFaceID front = FRONT_CCW);
    Topology(const Topology& t);
    Topology& operator=(const Topology& t);
    virtual ~Topology();

    void FreeAll();

    // Frees every primitive and makes room for n null entries.
    void SetPrims(int n);
    int NumPrims() const { return static_cast<int>(prims.size()); }
    PrimitiveVexo* GetPrim(int i) const { return prims[static_cast<std::size_t>(i)]; }
    // Stores p (owned) at i, freeing what was there.
    void SetPrim(int i, PrimitiveVexo* p);
    // Frees primitive i and removes it from the list.
    void DelPrim(int i);
    // Appends p (owned).
    void AddPrim(PrimitiveVexo* p);

    int NumTopoVerts() const { return topoVerts; }
    void SetTopoVerts(int n) { topoVerts = n; }
    int NumUsedVerts() const { return usedVerts; }
    void SetUsedVerts(int n) { usedVerts = n; }

    // Face count (cached); resets the face iterator to the first face.
    int NumFaces();
    // Sum of the primitives' vertex counts (cached).
    int NumRendVerts();
    // Forgets the cached counts after primitives changed.
    void InvalidateCounts();
    int NumTriStrips() const;

    // The current face, then advances: past a primitive's last face to the
    // next primitive, past the last primitive back to the first. Returns the
    // number of indices written (3 or 4), 0 when the topology has no face.
    int GetNextFace(unsigned short* out);
    // The primitive the last face came from (the first before any), or null.
    PrimitiveVexo* GetCurPrim() const;
    unsigned char GetCurMtlID() const;

    // Fills `stats` (or a new record owned by the caller when null) and
    // returns it.
    TopoStats* GetTopoStats(TopoStats* stats = nullptr);
    // Appends the statistics as text; computes them when none are given.
    void PrintTopoStats(Str& text, TopoStats* stats = nullptr);

    // A new topology (owned by the caller) of one triangles primitive with
    // every face of the triangle-family primitives.
    Topology* MakeTris();
    // Merges all tri strips into one strip placed first.
    void JoinTriStrips();

    void Render(CameraVexo* camera, MaterialVexo* m);
    void RenderBatch(CameraVexo* camera, MaterialVexo* m, bool flag = false);
    void FreeRendBatch();
    RendBatchID GetRendBatch() const { return rendBatch; }

    // The topology record. Reading refuses counts that cannot fit in the
    // enclosing chunk; on failure the topology is left empty.
    bool Read(Stream* s);
    bool Write(Stream* s) const;
    int FileSize() const;

    // True when every index is below `vertCount`.
    bool IndicesBelow(int vertCount) const;

    // Same counts and primitives (not the caches or the batch).
    bool operator==(const Topology& t) const;
    bool operator!=(const Topology& t) const { return !(*this == t); }

protected:
    void DrawPrims(MaterialVexo* m) const;
    void CountStats(CameraVexo* camera) const;

    int topoVerts = 0;
    int usedVerts = 0;
    std::vector<PrimitiveVexo*> prims;
    int numRendVerts = 0; // 0 = not computed
    int numFaces = 0;     // 0 = not computed
    int curFace = 0;
    int curPrim = 0;
    RendBatchID rendBatch = 0;
};
