#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/RendSys.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CameraVexo;
class MaterialVexo;
class Stream;

// Which winding faces are front faces as stored: 0 counter-clockwise, 1
// clockwise (one byte in model files).
enum FrontFaceID : unsigned char {
    FRONT_CCW = 0,
    FRONT_CW = 1,
};

constexpr int NUM_PRIM_TYPES = 10;

// Vertices per element of a primitive type: 1 points, 2 the line types, 3 the
// triangle family (4, 5, 6), 4 quads and quad strips, 5 for a polygon. 0 for an
// unknown type.
VEXO_API int NumVertsPerElement(PrimTypeID type);
// "Points", "Lines", ... "Polygon"; "Unknown" outside the table.
VEXO_API const char* PrimTypeName(PrimTypeID type);
// Triangles, tri strips and tri fans.
VEXO_API bool IsTriangleType(PrimTypeID type);

// What the drawing of primitives adds to a camera's per-frame counters.
struct VEXO_API RenderCounts {
    int points = 0;
    int lines = 0;
    int tris = 0;
    int quads = 0;
    int prims = 0;
    int verts = 0;

    RenderCounts& operator+=(const RenderCounts& c);
};

// Cameras take the counters of drawn geometry through this function so that
// the drawing code does not depend on the camera class; null (the default)
// drops them.
using CameraStatsFunc = void (*)(CameraVexo* camera, const RenderCounts& counts);
VEXO_API void SetCameraStatsFunc(CameraStatsFunc func);
VEXO_API CameraStatsFunc GetCameraStatsFunc();

// One run of vertex indices drawn as one primitive type. Indices are 16-bit
// in memory and in files whatever the index size byte says.
class VEXO_API PrimitiveVexo {
public:
    PrimitiveVexo() = default;
    explicit PrimitiveVexo(PrimTypeID type, FrontFaceID front = FRONT_CCW, int verts = 0);
    PrimitiveVexo(const PrimitiveVexo& p) = default;
    PrimitiveVexo& operator=(const PrimitiveVexo& p) = default;
    virtual ~PrimitiveVexo();

    virtual PrimitiveVexo* Clone() const;

    // Resizes the index array, keeping the indices that fit; new ones are 0.
    // A negative count empties it.
    void SetNumVerts(int n);
    int NumVerts() const { return static_cast<int>(indices.size()); }
    unsigned short GetVert(int i) const { return indices[static_cast<std::size_t>(i)]; }
    void SetVert(int i, unsigned short v) { indices[static_cast<std::size_t>(i)] = v; }
    unsigned short* GetVerts() { return indices.data(); }
    const unsigned short* GetVerts() const { return indices.data(); }

    int NumFaces() const;
    // Writes face i (3 or 4 indices) in counter-clockwise order into out and
    // returns how many were written; 0 for a face that does not exist.
    int GetFace(int i, unsigned short* out) const;

    // Sets the winding state, applies the material's sub-material when given
    // and draws the indices; nothing without a render system.
    void Draw(MaterialVexo* m) const;
    // What drawing this primitive once counts (no primitive count).
    RenderCounts GetCounts() const;
    void UpdateStats(CameraVexo* camera) const;
    // Shuffles the triangles of a triangles primitive.
    void RandomizeTris();

    // The primitive record. Reading refuses a front face above 1, a type of
    // 10 or more, an index size other than 1, 2 or 4, a vertex count below 1,
    // and indices that do not fit in what is left of the enclosing chunk.
    bool Read(Stream* s);
    bool Write(Stream* s) const;
    int FileSize() const { return indexSize * NumVerts() + 16; }

    bool operator==(const PrimitiveVexo& p) const;
    bool operator!=(const PrimitiveVexo& p) const { return !(*this == p); }

    FrontFaceID frontFace = FRONT_CCW;
    PrimTypeID primType = PRIM_TRI_STRIP;
    unsigned char indexSize = 2;
    unsigned char subMtlID = 0;

protected:
    std::vector<unsigned short> indices;
};
