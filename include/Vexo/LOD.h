#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Point.h>

#include <array>
#include <cstddef>
#include <vector>

class Model;
class Topology;

// True when a collapse-target array of `count` vertices can be followed
// safely: every entry names a vertex below `count` or is 65535 (no target),
// and following targets from any vertex ends at one without a target (no
// vertex collapses into itself, no cycles).
VEXO_API bool CollapseTargetsAreSound(const unsigned short* targets, int count);

// The level of detail of one drawn instance of a model. Asked for n vertices
// it applies the model's first (vertex count − n) collapses to a vertex map
// and rebuilds a topology whose primitives use only the surviving vertices,
// starting from the coarsest precomputed level-of-detail topology that still
// has enough vertices. Model::Render draws the state's current topology.
//
// A model whose collapse data cannot be followed safely (targets out of
// range or in a cycle) is refused: the state then only selects precomputed
// topologies.
class VEXO_API LODState {
public:
    static constexpr unsigned short kNotCollapsed = 65535;
    // Fewest vertices a collapse leaves.
    static constexpr int kMinVerts = 4;

    LODState() = default;
    virtual ~LODState();
    LODState(const LODState&) = delete;
    LODState& operator=(const LODState&) = delete;

    // Chooses the starting topology for n vertices: the coarsest precomputed
    // topology with at least n used vertices, else the base topology.
    virtual void InitMidTopo(int n);
    // Draws about n vertices (4 up to the model's vertex count) and returns
    // the vertex count now drawn. A collapse of a vertex at the same
    // position as the one before it in the order is never left half done,
    // so the count can be a little below n: vertices at one place leave
    // together and no crack opens along a seam.
    virtual int SwitchToLOD(int n);
    // Uses precomputed topology i directly (−1 the base topology; clamped to
    // the topologies there are).
    virtual void SwitchLODTopo(int i);
    // Rebuilds the current topology through the collapse map; the result
    // belongs to the state.
    virtual void CalcMidTopo();

    // Frees what the state owns and binds it to m (not owned). False when
    // m's collapse data is refused.
    bool SetModel(Model* m);
    // The same binding without looking at m's collapse data, for a state
    // that only selects precomputed topologies (SwitchLODTopo), as a draw
    // does each frame: the data is checked when a collapse is first asked
    // for (SwitchToLOD, CalcMidTopo).
    void BindForTopologies(Model* m);

    Model* GetModel() const { return model; }
    Topology* GetCurTopo() const { return curTopo; }
    int NumCurVerts() const { return curVerts; }
    int GetCurLOD() const { return curLOD; }
    int NumCollapses() const { return collapses; }
    bool OwnsTopology() const { return ownsTopology; }
    // Entry v is the surviving vertex v stands for, 65535 when v is not
    // collapsed; empty before first use.
    const std::vector<unsigned short>& GetCollapseMap() const { return collapseMap; }
    bool CollapseDataRefused() const { return refused; }

private:
    void FreeThis();
    void FreeOwnedTopo();
    // Creates the map on first use; false when the model has no usable
    // collapse data.
    bool PrepareMap();
    bool Collapsible(unsigned short v) const;
    bool SamePosition(unsigned short a, unsigned short b) const;
    // Follows the map from v until it reaches a vertex that is not collapsed.
    void FollowChain(unsigned short v);

    Model* model = nullptr;
    int collapses = 0;
    std::vector<unsigned short> collapseMap;
    Topology* curTopo = nullptr;
    int curVerts = -1;
    int curLOD = -1;
    bool ownsTopology = false;
    bool refused = false;
};

// Replaces m's precomputed level-of-detail topologies by up to `levels`
// (at most kMaxLODTopos) reduced ones made from its collapse data, at even
// steps of the vertex count: level i of N (from 1) draws about (N + 1 − i) /
// (N + 1) of it (4 levels: 80, 60, 40 and 20 %), never fewer than the
// collapses leave; a level that would draw no fewer vertices than the one
// before it is left out. Returns the number stored, 0 when m has no usable collapse data.
constexpr int kMaxLODTopos = 16;
VEXO_API int PutLODTopos(Model* m, int levels);

// The offline pass that makes a model's progressive mesh: vertices collapse
// one at a time, each into a neighbour, in the order of least visual cost.
// Vertices at the same position (seams of texture coordinates or normals,
// or faces that share no vertices) are reduced as one: they follow each
// other in the order, each into a vertex at the same target position, so
// the surface stays closed at every count between two positions.
// The collapse target of each vertex and the order of the collapses go into
// the model with PutLOD. For tools; the game only reads the result.
class VEXO_API CalcLODModel {
public:
    static constexpr unsigned short kNone = 65535;

    // Gathers the faces of m's base topology and m's positions, then runs
    // InitMeshInfo. m is not owned.
    explicit CalcLODModel(Model* m);
    virtual ~CalcLODModel();
    CalcLODModel(const CalcLODModel&) = delete;
    CalcLODModel& operator=(const CalcLODModel&) = delete;

    // Face lists in fan order and neighbour lists of every vertex; faces
    // alive with their normals.
    void InitMeshInfo();
    // Finds the collapse order and targets, then restores the whole mesh.
    // With gridBorders the vertices on the border of a 17 × 17 height-field
    // patch collapse only along that border, so neighbouring patches keep
    // matching. Models of fewer than 4 positions get no collapses.
    void InitLOD(bool gridBorders = false);
    // Copies the targets and the order into m's arrays (the model given at
    // construction when m is null), creating them when missing. False when
    // the model's vertex count differs from the one reduced.
    bool PutLOD(Model* m = nullptr) const;

    int NumVerts() const { return numVerts; }
    int NumFaces() const { return static_cast<int>(faces.size()); }
    // Vertices left after every collapse found.
    int MinVerts() const { return minVerts; }
    const std::vector<unsigned short>& GetCollapseOrder() const { return order; }
    const std::vector<unsigned short>& GetCollapseTargets() const { return targets; }
    void FreeAll();

private:
    struct Neighbour {
        unsigned short vert;
        int extra; // references added by collapses
    };
    struct Vert {
        Point3Vexo pos;
        bool alive = true;
        std::vector<int> faces;
        std::vector<Neighbour> neighbours;
        float cost = 0;
    };
    struct Face {
        unsigned short v[3];
        unsigned char mtl;
        unsigned short remover; // vertex whose collapse removed it
        bool alive;
        Point3Vexo normal;
        bool Holds(unsigned short a) const { return v[0] == a || v[1] == a || v[2] == a; }
    };
    // What a collapse changed, so that it can be undone.
    struct Record {
        unsigned short u;
        unsigned short t;
        std::size_t targetFacesBefore;
        std::vector<int> removed;
        std::vector<std::pair<int, int>> replaced;                  // face, mask of corners that held u
        std::vector<std::pair<unsigned short, int>> neighbourEdits; // vertex, entry index or −1 for appended
    };

    // group[v]: the first vertex at v's position.
    void GroupByPosition();
    // Turns the order and targets found for positions into the order and
    // targets of their vertices; the first `collapsed` positions collapse.
    void ExpandPositions(const std::vector<unsigned short>& positionOrder, int collapsed);
    float EdgeCost(unsigned short u, unsigned short v) const;
    void ComputeCost(unsigned short u, bool gridBorders);
    void Collapse(unsigned short u, unsigned short t);
    void Undo(const Record& r);
    void AddNeighbour(unsigned short a, unsigned short b, Record& r);

    Model* model = nullptr;
    int numVerts = 0;
    int minVerts = 0;
    std::vector<Vert> verts;
    std::vector<Face> faces;
    std::vector<unsigned short> order;
    std::vector<unsigned short> targets;
    std::vector<Record> records;
    std::vector<unsigned short> group;
    std::vector<std::array<unsigned short, 3>> sourceFaces; // as the topology holds them
};
