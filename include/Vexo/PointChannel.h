#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Point.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class Stream;

// A per-vertex channel of a model: `NumPoints()` points of `NumElems()` floats
// each, stored point after point. Positions and normals use 3 elements,
// colours 3 or 4, texture coordinates usually 2.
class VEXO_API PointChannel {
public:
    PointChannel() = default;
    PointChannel(int points, int elems);
    PointChannel(const PointChannel& c) = default;
    PointChannel& operator=(const PointChannel& c) = default;
    virtual ~PointChannel();

    virtual void FreeAll();

    // 0 points frees the data; elems 0 keeps the current element count. With
    // `keep` the old points are copied (as many as fit, element by element
    // where the element count changes) and new points are zero; without it
    // every point is zero. Negative counts free the channel.
    void SetNumPointsAndElems(int points, int elems, bool keep);

    int NumPoints() const { return numPoints; }
    int NumElems() const { return numElems; }
    bool HasPoints() const { return numPoints > 0 && numElems > 0; }

    float* GetData() { return data.data(); }
    const float* GetData() const { return data.data(); }
    float* GetPoint(int i) { return data.data() + static_cast<std::size_t>(i) * numElems; }
    const float* GetPoint(int i) const { return data.data() + static_cast<std::size_t>(i) * numElems; }

    // Typed views of point i; the channel needs at least 2, 3 or 4 elements
    // per point for the matching view.
    Point2Vexo& P2(int i) { return *reinterpret_cast<Point2Vexo*>(GetPoint(i)); }
    Point3Vexo& P3(int i) { return *reinterpret_cast<Point3Vexo*>(GetPoint(i)); }
    Point4Vexo& P4(int i) { return *reinterpret_cast<Point4Vexo*>(GetPoint(i)); }
    const Point2Vexo& P2(int i) const { return *reinterpret_cast<const Point2Vexo*>(GetPoint(i)); }
    const Point3Vexo& P3(int i) const { return *reinterpret_cast<const Point3Vexo*>(GetPoint(i)); }
    const Point4Vexo& P4(int i) const { return *reinterpret_cast<const Point4Vexo*>(GetPoint(i)); }

    // Copies one point's elements out of or into `v` (NumElems() floats).
    void Get(int i, float* v) const;
    void Set(int i, const float* v);

    bool operator==(const PointChannel& c) const;
    bool operator!=(const PointChannel& c) const { return !(*this == c); }

    // The channel record: point count, element count, the floats. Reading
    // refuses 0 or negative counts, element counts above 4, more floats than
    // the bytes left in the enclosing chunk, and non-finite values; on failure
    // the channel is unchanged.
    bool Read(Stream* s);
    bool Write(Stream* s) const;
    int FileSize() const { return 8 + 4 * numPoints * numElems; }

protected:
    int numPoints = 0;
    int numElems = 0;
    std::vector<float> data;
};

class VEXO_API Point2Channel : public PointChannel {
public:
    explicit Point2Channel(int points = 0) : PointChannel(points, 2) {}
    Point2Vexo& operator[](int i) { return P2(i); }
    const Point2Vexo& operator[](int i) const { return P2(i); }
};

class VEXO_API Point3Channel : public PointChannel {
public:
    explicit Point3Channel(int points = 0) : PointChannel(points, 3) {}
    Point3Vexo& operator[](int i) { return P3(i); }
    const Point3Vexo& operator[](int i) const { return P3(i); }
};

class VEXO_API Point4Channel : public PointChannel {
public:
    explicit Point4Channel(int points = 0) : PointChannel(points, 4) {}
    Point4Vexo& operator[](int i) { return P4(i); }
    const Point4Vexo& operator[](int i) const { return P4(i); }
};

// One vertex's bone influences as stored in a model: byte 0 is the number of
// influences n, then n triples of bone index (16 bits, little-endian) and
// weight (8 bits, weight / 255). Bone index 254 stands for the model itself.
struct VEXO_API VertBoneInf {
    static constexpr unsigned short kModelBone = 254;

    const unsigned char* record = nullptr;

    int NumInfs() const { return record ? record[0] : 0; }
    unsigned short GetBone(int i) const
    {
        return static_cast<unsigned short>(record[1 + 3 * i] | (record[2 + 3 * i] << 8));
    }
    unsigned char GetWeight(int i) const { return record[3 + 3 * i]; }
};
