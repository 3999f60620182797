#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Point.h>

class Collider;
class XForm;
struct Segment;
struct CollisionResult;

// Axis-aligned box. A box is empty when on any axis its minimum exceeds its
// maximum; the canonical empty box runs from (1e30, 1e30, 1e30) down to
// (-1e30, -1e30, -1e30), so growing it by anything gives that thing's box.
struct VEXO_API Box3Vexo {
    Point3Vexo min;
    Point3Vexo max;

    static constexpr float kEmpty = 1e30f;

    Box3Vexo();
    Box3Vexo(const Point3Vexo& minimum, const Point3Vexo& maximum) : min(minimum), max(maximum) {}
    // The zero-size box at p.
    explicit Box3Vexo(const Point3Vexo& p) : min(p), max(p) {}

    // Back to the empty box, or to the zero-size box at p.
    void Init();
    void Init(const Point3Vexo& p);
    bool IsEmpty() const;

    Point3Vexo GetCenter() const;
    // Half the length of the diagonal.
    float GetRadius() const;
    void Translate(const Point3Vexo& d);
    // Grow to contain the point or the box (an empty box adds nothing).
    Box3Vexo& operator+=(const Point3Vexo& p);
    Box3Vexo& operator+=(const Box3Vexo& b);
    // Moves every face out by d; an empty box first becomes the zero box at
    // the origin.
    void Expand(float d);
    // Clamps each coordinate of p into the box; an empty box leaves p alone.
    void Clip(Point3Vexo& p) const;
    // Corner i (0..7): x from max when bit 0 is set, y with bit 1, z with bit 2.
    Point3Vexo GetPoint(int i) const;

    // The bounding box of the eight corners mapped by x; an empty box stays
    // empty.
    Box3Vexo operator*(const XForm& x) const;
    void Transform(const XForm& x);
    // This box becomes the bounding box of b's corners mapped by x.
    void FromOBB(const Box3Vexo& b, const XForm& x);

    // Overlap with a positive volume: boxes that only touch do not intersect.
    bool Intersects(const Box3Vexo& b) const;
    // Earliest contact of the segment's moving sphere with this box grown by
    // its radius (slab method); see Segment and CollisionResult.
    bool PointSweepTest(const Segment& s, CollisionResult& r) const;
    // The twelve edges as lines through RenderSystem::instance (if any).
    void Draw() const;
};

// Sphere with its squared radius kept beside the radius.
struct VEXO_API Sphere {
    Point3Vexo center;
    float radius = 0.0f;
    float sqRadius = 0.0f;

    Sphere() = default;
    Sphere(const Point3Vexo& c, float r) : center(c), radius(r), sqRadius(r * r) {}

    void SetRadius(float r)
    {
        radius = r;
        sqRadius = r * r;
    }
    // A sphere does not grow.
    Sphere& operator+=(const Point3Vexo&) { return *this; }

    // Earliest contact of the segment's moving sphere with this sphere. The
    // normal points from the sphere's centre towards the contact.
    bool PointSweepTest(const Segment& s, CollisionResult& r) const;
    // Three circles through RenderSystem::instance (if any).
    void Draw() const;
};

// One moving point for one test: from `start` (last position) to `end`
// (current position), a sphere of `radius` (0 for a point). `box` bounds the
// swept sphere and lets every test reject far segments first.
struct VEXO_API Segment {
    Point3Vexo start;
    Point3Vexo end;
    Point3Vexo dir; // end - start
    Box3Vexo box;
    float radius = 0.0f;

    Segment() = default;
    Segment(const Point3Vexo& from, const Point3Vexo& to, float r = 0.0f) { Set(from, to, r); }
    // Fills every field from the two positions and the radius.
    void Set(const Point3Vexo& from, const Point3Vexo& to, float r = 0.0f);
};

// The best contact found so far. Tests accept a contact only when its
// parameter is not larger than `t`, so one result collects the earliest
// contact of many tests; start a search with t = kNone.
struct VEXO_API CollisionResult {
    static constexpr float kNone = 1e30f;

    // Unit contact normal; set normal.x to kNone before a test to ask for no
    // normal (the tests then leave it untouched).
    Point3Vexo normal;
    Point3Vexo point;
    float t = kNone;    // 0 at the segment's start, 1 at its end
    float dist = kNone; // closeness measure, defined by each test
    Collider* collider = nullptr;

    bool WantsNormal() const { return normal.x != kNone; }
    void NoNormal() { normal.x = kNone; }
};
