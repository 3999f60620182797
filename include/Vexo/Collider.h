#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/Geometry.h>
#include <Utils/Saveable.h>

class Stream;
class XForm;

// Class ids of the collider family ("COL" and the number in the high byte).
constexpr ClassID COLLIDER_CLASS_ID(unsigned n)
{
    return MakeClassID("COL", n);
}
constexpr ClassID ID_COLLIDER = COLLIDER_CLASS_ID(0);
constexpr ClassID ID_COLLIDEROBB = COLLIDER_CLASS_ID(1);
constexpr ClassID ID_COLLIDERSPHERE = COLLIDER_CLASS_ID(2);
constexpr ClassID ID_COLLIDERFACE = COLLIDER_CLASS_ID(3);

// Makes every collider behave as two-sided (contacts from behind and from
// inside count); off by default.
VEXO_API void Force2SidedCollisions(bool on);
VEXO_API bool Get2SidedCollisions();

// A static collision volume that moving colliders are swept against. The base
// class is itself a usable collider: its volume is its axis-aligned box.
//
// A moving collider is tested as the set of its points (NumPoints/GetPoint),
// each a sphere of GetRadius, swept from last frame's copy to this frame's.
// Colliders are placed by transforming a fresh copy of a model's collider
// (Transform); transforming the same collider twice applies the transform
// twice.
class VEXO_API Collider : public Saveable {
public:
    Collider();
    explicit Collider(const Box3Vexo& box);
    ~Collider() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    // The record's chunks, then UpdateAABB. A record that fails to read
    // leaves the collider as it was.
    bool Read(Stream* s) override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;

    // From a collider of the same class everything; from any other collider
    // only the fields of this base class. Anything else is ignored.
    virtual void Copy(const Base* b);
    // Recomputes the box from the volume (the base keeps its box).
    virtual void UpdateAABB();
    virtual const Box3Vexo& GetAABB() const;
    // The points that represent this collider when it moves.
    virtual int NumPoints() const;
    virtual Point3Vexo GetPoint(int i) const;
    virtual float GetRadius() const;
    // Maps the collider in place by x (rotation, uniform scale, position).
    virtual void Transform(const XForm& x);
    // The earliest contact of the segment with this collider's volume; on a
    // contact result.collider is this collider. The base tests its box.
    virtual bool PointSweepTest(const Segment& s, CollisionResult& r);
    // The box test on the AABB. A start inside (t = 0) counts only when the
    // collider is two-sided.
    virtual bool AABBPointSweepTest(const Segment& s, CollisionResult& r);
    // The sphere around the AABB (centre, half diagonal).
    virtual bool SpherePointSweepTest(const Segment& s, CollisionResult& r);
    // Sweeps every point of `moved` from its place in `previous` (the same
    // collider one frame earlier) against this collider. Nothing when both
    // belong to the same object.
    virtual bool SweepTest(const Collider* moved, const Collider* previous, CollisionResult& r);
    // Volume overlap is not computed: always false.
    virtual bool Intersects(const Collider* c) const;
    // Outline through RenderSystem::instance (if any), in the current colour.
    virtual void Draw() const;

    void* GetObj() const { return obj; }
    void SetObj(void* o) { obj = o; }
    bool Get2Sided() const { return twoSided; }
    // Negative toggles; otherwise two-sided when v is not 0.
    void Set2Sided(int v) { twoSided = v < 0 ? !twoSided : v != 0; }
    // True when the last contact this collider reported was on its front side.
    bool GetLastSweepTestSide() const { return lastSweepTestSide; }

protected:
    // Two-sided here or forced for all colliders.
    bool CountsBackSide() const;

    bool twoSided = false;
    Box3Vexo aabb;
    void* obj = nullptr; // owner (a model or a game object), not owned
    bool lastSweepTestSide = true;
};

// A sphere; moves as its centre with its radius.
class VEXO_API ColliderSphere : public Collider {
public:
    ColliderSphere();
    ColliderSphere(const Point3Vexo& center, float radius);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;

    void Copy(const Base* b) override;
    void UpdateAABB() override;
    int NumPoints() const override;
    Point3Vexo GetPoint(int i) const override;
    float GetRadius() const override;
    void Transform(const XForm& x) override;
    bool PointSweepTest(const Segment& s, CollisionResult& r) override;
    void Draw() const override;

    const Sphere& GetSphere() const { return sphere; }

protected:
    Sphere sphere;
};

// An oriented box: a corner and three edge vectors (axes) from it.
class VEXO_API ColliderOBB : public Collider {
public:
    ColliderOBB();
    ColliderOBB(const Point3Vexo& corner, const Point3Vexo& axis0, const Point3Vexo& axis1,
                const Point3Vexo& axis2);
    // corner = box minimum, axes = the box's edges along x, y and z. An empty
    // box gives a collider that touches nothing.
    explicit ColliderOBB(const Box3Vexo& box);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;

    void Copy(const Base* b) override;
    void UpdateAABB() override;
    int NumPoints() const override;
    // corner plus the axes selected by bits 0, 1 and 2 of i.
    Point3Vexo GetPoint(int i) const override;
    void Transform(const XForm& x) override;
    // Slab test. From outside: the entry, front side. From inside (two-sided
    // only): the exit, back side.
    bool PointSweepTest(const Segment& s, CollisionResult& r) override;
    void Draw() const override;

    virtual Point3Vexo GetAxis(int i) const;
    const Point3Vexo& GetCorner() const { return corner; }

protected:
    Point3Vexo corner;
    Point3Vexo axis[3];
};

// One triangle p0, p1, p2, front side where N = (p1 - p0) x (p2 - p0) points.
// Movers stop kPlaneTolerance world units in front of (or behind) the plane
// grown by their radius, whatever the face's size or its object's scale: the
// plane is kept with N normalised. A triangle without area touches nothing.
class VEXO_API ColliderFace : public Collider {
public:
    static constexpr float kPlaneTolerance = 10.0f;

    ColliderFace();
    ColliderFace(const Point3Vexo& p0, const Point3Vexo& p1, const Point3Vexo& p2, bool twoSided = false);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool Read(Stream* s) override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;

    void Copy(const Base* b) override;
    void UpdateAABB() override;
    int NumPoints() const override;
    // p0, p1, p2; 3 gives the unit normal, other indices the zero point.
    Point3Vexo GetPoint(int i) const override;
    void Transform(const XForm& x) override;
    bool PointSweepTest(const Segment& s, CollisionResult& r) override;
    void Draw() const override;

    const Point3Vexo& GetNormal() const { return normal; } // N / |N|, zero without area
    float GetPlaneValue() const { return planeValue; }     // (N / |N|) . p0
    float GetNormalLength() const { return normalLength; } // |N|, twice the area

protected:
    // The unit normal, its plane value and |N| from the three points.
    void UpdatePlane();

    Point3Vexo p[3];
    Point3Vexo normal;
    float planeValue = 0.0f;
    float normalLength = 0.0f;
};
