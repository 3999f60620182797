#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/RendSys.h>

#include <vector>

class Topology;

// Triangle adjacency of a topology, and the topology rebuilt from it as
// triangle strips, fans and lists, longest first. For tools.
//
// The faces are those of the source's triangle-family primitives (without
// the degenerate ones that join strips, which draw nothing); each face
// knows its neighbour across each of its edges (edge 0 from corner 0 to 1,
// edge 1 from corner 1 to 2, edge 2 from corner 2 to 0) when that neighbour
// is wound the same way.
class VEXO_API AdjInfo {
public:
    enum {
        MAKE_STRIPS = 1,
        MAKE_FANS = 2,
    };

    // t is not owned and must outlive the object; without a topology, or
    // with one without primitives, the object stays empty.
    explicit AdjInfo(Topology* t);
    virtual ~AdjInfo();
    AdjInfo(const AdjInfo&) = delete;
    AdjInfo& operator=(const AdjInfo&) = delete;

    // A new topology (owned by the caller) holding the source's triangles
    // as strips (mode MAKE_STRIPS), fans (MAKE_FANS) or both, none longer
    // than maxFaces faces (0 or less: no limit), the faces left over as
    // triangle lists, then copies of the source's other primitives. Null
    // when the object is empty.
    Topology* MakeOptimizedTopo(int mode, int maxFaces);
    // Changes the sub-material of a gathered face; strips and fans join only
    // faces of one sub-material.
    void SetMtlID(int face, unsigned char id);

    int NumFaces() const { return static_cast<int>(faces.size()); }
    // Vertices the face lists cover: the source's topology vertex count, or
    // more when its indices go beyond it.
    int NumVerts() const { return numVerts; }
    int NumUsedVerts() const { return numUsedVerts; }
    // Corner c of face f, and the neighbour of f across edge e (−1 none).
    unsigned short GetCorner(int f, int c) const;
    int GetNeighbour(int f, int e) const;
    int NumNeighbours(int f) const;
    void FreeAll();

private:
    struct Face {
        unsigned short v[3];
        unsigned char mtl;
        int neighbours[3];
        int numNeighbours;
        int candidate;    // id of the candidate the face was given to, −1 none
        int stripMark[3]; // ids of the strip and fan passing the corner
        int fanMark[3];
    };
    struct Candidate {
        int id;
        PrimTypeID type;
        int front;
        unsigned char mtl;
        std::vector<unsigned short> indices;
        std::vector<int> faces;
    };

    void FindNeighbours();
    bool Qualifies(int g, int from) const;
    Candidate GrowStrip(int f, int s);
    Candidate GrowFan(int f, int s);
    // Faces a to b of candidate `at` as a new candidate appended to the list.
    void SplitOff(size_t at, int a, int b);
    // Cuts the faces just given away out of candidate `at`: the runs after
    // the first one given away become new candidates, the candidate keeps
    // what lies before it or leaves the list.
    void Update(size_t at);
    int NewId();

    Topology* source = nullptr;
    int numVerts = 0;
    int numUsedVerts = 0;
    std::vector<std::vector<int>> vertFaces;
    std::vector<Face> faces;
    std::vector<Candidate> candidates;
    std::vector<char> reserved;
    std::vector<std::vector<int>> candidatesOfFace; // ids, for finding what a gift touches
    std::vector<char> touched;                      // by id
    int nextId = 0;
};
