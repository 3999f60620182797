#include <Vexo/Collider.h>
#include <Vexo/RendSys.h>
#include <Vexo/XForm.h>
#include <Utils/ClassList.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>

namespace {

bool force2Sided = false;

bool Finite(const Point3Vexo& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

Point3Vexo UnitOrX(const Point3Vexo& v)
{
    const float len = v.Length();
    if (!(len > 0.0f) || !std::isfinite(len))
        return Point3Vexo(1.0f, 0.0f, 0.0f);
    return v / len;
}

double DotD(const Point3Vexo& a, const Point3Vexo& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

Point3Vexo PointAt(const Segment& s, double t)
{
    return Point3Vexo(float(s.start.x + t * s.dir.x), float(s.start.y + t * s.dir.y),
                      float(s.start.z + t * s.dir.z));
}

// Three floats that must all be finite: a file with NaN or infinity in a
// collider is refused rather than producing volumes that hit everything or
// nothing.
bool ReadPoint(Stream* s, Point3Vexo& p)
{
    Point3Vexo v;
    if (!s->ReadValue(v.x) || !s->ReadValue(v.y) || !s->ReadValue(v.z) || !Finite(v))
        return false;
    p = v;
    return true;
}

bool WritePoint(Stream* s, const Point3Vexo& p)
{
    return s->WriteValue(p.x) && s->WriteValue(p.y) && s->WriteValue(p.z);
}

bool WritePointChunk(Stream* s, unsigned char id, const Point3Vexo& p)
{
    return s->BeginChunk(id) && WritePoint(s, p) && s->EndChunk();
}

void Line(RenderSystem* rs, const Point3Vexo& a, const Point3Vexo& b)
{
    rs->Vertex3(&a.x);
    rs->Vertex3(&b.x);
}

// Runs a test on a scratch copy of the result and commits it only when the
// contact is accepted, so a refused contact leaves the caller's result as it
// was.
template <class Test, class Accept>
bool TryContact(CollisionResult& result, Collider* self, Test test, Accept accept)
{
    CollisionResult scratch = result;
    if (!test(scratch) || !accept(scratch))
        return false;
    scratch.collider = self;
    result = scratch;
    return true;
}

// Chunk ids of the collider records.
enum : unsigned char {
    CHUNK_CENTER = 1,
    CHUNK_CORNER = 1,
    CHUNK_RADIUS = 2,
    CHUNK_P0 = 3,
    CHUNK_AXIS0 = 3,
    CHUNK_P1 = 4,
    CHUNK_AXIS1 = 4,
    CHUNK_P2 = 5,
    CHUNK_AXIS2 = 5,
    CHUNK_TWOSIDED = 6,
};

} // namespace

void Force2SidedCollisions(bool on)
{
    force2Sided = on;
}

bool Get2SidedCollisions()
{
    return force2Sided;
}

// ---------------------------------------------------------------------------
// Collider

Collider::Collider() = default;

Collider::Collider(const Box3Vexo& box) : aabb(box) {}

Collider::~Collider() = default;

ClassID Collider::GetClassID() const
{
    return ID_COLLIDER;
}

bool Collider::IsA(ClassID id) const
{
    return id == ID_COLLIDER;
}

Base* Collider::Clone() const
{
    Collider* c = new Collider();
    c->Copy(this);
    return c;
}

bool Collider::Read(Stream* s)
{
    std::unique_ptr<Base> before(Clone());
    if (!Saveable::Read(s)) {
        if (before)
            Copy(before.get());
        return false;
    }
    UpdateAABB();
    return true;
}

bool Collider::ReadChunk(Stream*, unsigned char)
{
    return true;
}

bool Collider::WriteChunks(Stream*) const
{
    return true;
}

int Collider::FileSize() const
{
    return 25;
}

void Collider::Copy(const Base* b)
{
    if (!b || b == this || !b->IsA(ID_COLLIDER))
        return;
    const Collider* c = static_cast<const Collider*>(b);
    twoSided = c->twoSided;
    aabb = c->aabb;
    obj = c->obj;
    lastSweepTestSide = c->lastSweepTestSide;
}

void Collider::UpdateAABB() {}

const Box3Vexo& Collider::GetAABB() const
{
    return aabb;
}

int Collider::NumPoints() const
{
    return 8;
}

Point3Vexo Collider::GetPoint(int i) const
{
    if (i < 0 || i >= 8)
        return Point3Vexo();
    return aabb.GetPoint(i);
}

float Collider::GetRadius() const
{
    return 0.0f;
}

void Collider::Transform(const XForm& x)
{
    aabb.Transform(x);
    UpdateAABB();
}

bool Collider::PointSweepTest(const Segment& s, CollisionResult& r)
{
    return Collider::AABBPointSweepTest(s, r);
}

bool Collider::AABBPointSweepTest(const Segment& s, CollisionResult& r)
{
    if (!aabb.Intersects(s.box))
        return false;
    return TryContact(
        r, this, [&](CollisionResult& c) { return aabb.PointSweepTest(s, c); },
        [&](const CollisionResult& c) { return c.t > 0.0f || CountsBackSide(); });
}

bool Collider::SpherePointSweepTest(const Segment& s, CollisionResult& r)
{
    if (aabb.IsEmpty())
        return false;
    const Sphere bound(aabb.GetCenter(), aabb.GetRadius());
    Box3Vexo boundBox(bound.center);
    boundBox.Expand(bound.radius);
    if (!boundBox.Intersects(s.box))
        return false;
    return TryContact(
        r, this, [&](CollisionResult& c) { return bound.PointSweepTest(s, c); },
        [](const CollisionResult&) { return true; });
}

bool Collider::SweepTest(const Collider* moved, const Collider* previous, CollisionResult& r)
{
    if (!moved || !previous)
        return false;
    // A collider never stops its own object; colliders without an owner are
    // not "the same object" as each other.
    if (obj && obj == moved->obj)
        return false;
    const int n = moved->NumPoints();
    // The previous placement must be the same collider one frame earlier.
    if (previous->NumPoints() != n)
        return false;
    const float radius = moved->GetRadius();
    bool hit = false;
    for (int i = 0; i < n; ++i) {
        const Segment seg(previous->GetPoint(i), moved->GetPoint(i), radius);
        if (PointSweepTest(seg, r))
            hit = true;
    }
    return hit;
}

bool Collider::Intersects(const Collider*) const
{
    return false;
}

void Collider::Draw() const
{
    aabb.Draw();
}

bool Collider::CountsBackSide() const
{
    return twoSided || force2Sided;
}

// ---------------------------------------------------------------------------
// ColliderSphere

ColliderSphere::ColliderSphere() = default;

ColliderSphere::ColliderSphere(const Point3Vexo& center, float radius) : sphere(center, radius)
{
    UpdateAABB();
}

ClassID ColliderSphere::GetClassID() const
{
    return ID_COLLIDERSPHERE;
}

bool ColliderSphere::IsA(ClassID id) const
{
    return id == ID_COLLIDERSPHERE || id == ID_COLLIDER;
}

Base* ColliderSphere::Clone() const
{
    ColliderSphere* c = new ColliderSphere();
    c->Copy(this);
    return c;
}

bool ColliderSphere::ReadChunk(Stream* s, unsigned char id)
{
    switch (id) {
    case CHUNK_CENTER:
        return ReadPoint(s, sphere.center);
    case CHUNK_RADIUS: {
        float radius = 0.0f;
        if (!s->ReadValue(radius) || !std::isfinite(radius) || radius < 0.0f)
            return false;
        sphere.SetRadius(radius);
        return true;
    }
    default:
        return true;
    }
}

bool ColliderSphere::WriteChunks(Stream* s) const
{
    return WritePointChunk(s, CHUNK_CENTER, sphere.center) && s->BeginChunk(CHUNK_RADIUS) &&
           s->WriteValue(sphere.radius) && s->EndChunk();
}

int ColliderSphere::FileSize() const
{
    return 41;
}

void ColliderSphere::Copy(const Base* b)
{
    Collider::Copy(b);
    if (b && b != this && b->GetClassID() == ID_COLLIDERSPHERE)
        sphere = static_cast<const ColliderSphere*>(b)->sphere;
}

void ColliderSphere::UpdateAABB()
{
    aabb.Init(sphere.center);
    aabb.Expand(sphere.radius);
}

int ColliderSphere::NumPoints() const
{
    return 1;
}

Point3Vexo ColliderSphere::GetPoint(int i) const
{
    return i == 0 ? sphere.center : Point3Vexo();
}

float ColliderSphere::GetRadius() const
{
    return sphere.radius;
}

void ColliderSphere::Transform(const XForm& x)
{
    sphere.center = x.Transform(sphere.center);
    sphere.SetRadius(std::fabs(sphere.radius * x.GetScale()));
    UpdateAABB();
}

bool ColliderSphere::PointSweepTest(const Segment& s, CollisionResult& r)
{
    if (!aabb.Intersects(s.box))
        return false;
    return TryContact(
        r, this, [&](CollisionResult& c) { return sphere.PointSweepTest(s, c); },
        [&](const CollisionResult& c) { return c.t > 0.0f || CountsBackSide(); });
}

void ColliderSphere::Draw() const
{
    sphere.Draw();
}

// ---------------------------------------------------------------------------
// ColliderOBB

ColliderOBB::ColliderOBB() = default;

ColliderOBB::ColliderOBB(const Point3Vexo& c, const Point3Vexo& axis0, const Point3Vexo& axis1,
                         const Point3Vexo& axis2)
    : corner(c), axis{axis0, axis1, axis2}
{
    UpdateAABB();
}

ColliderOBB::ColliderOBB(const Box3Vexo& box)
{
    if (box.IsEmpty())
        return;
    corner = box.min;
    const Point3Vexo size = box.max - box.min;
    axis[0] = Point3Vexo(size.x, 0.0f, 0.0f);
    axis[1] = Point3Vexo(0.0f, size.y, 0.0f);
    axis[2] = Point3Vexo(0.0f, 0.0f, size.z);
    UpdateAABB();
}

ClassID ColliderOBB::GetClassID() const
{
    return ID_COLLIDEROBB;
}

bool ColliderOBB::IsA(ClassID id) const
{
    return id == ID_COLLIDEROBB || id == ID_COLLIDER;
}

Base* ColliderOBB::Clone() const
{
    ColliderOBB* c = new ColliderOBB();
    c->Copy(this);
    return c;
}

bool ColliderOBB::ReadChunk(Stream* s, unsigned char id)
{
    switch (id) {
    case CHUNK_CORNER:
        return ReadPoint(s, corner);
    case CHUNK_AXIS0:
    case CHUNK_AXIS1:
    case CHUNK_AXIS2:
        return ReadPoint(s, axis[id - CHUNK_AXIS0]);
    default:
        return true;
    }
}

bool ColliderOBB::WriteChunks(Stream* s) const
{
    return WritePointChunk(s, CHUNK_CORNER, corner) && WritePointChunk(s, CHUNK_AXIS0, axis[0]) &&
           WritePointChunk(s, CHUNK_AXIS1, axis[1]) && WritePointChunk(s, CHUNK_AXIS2, axis[2]);
}

int ColliderOBB::FileSize() const
{
    return 73;
}

void ColliderOBB::Copy(const Base* b)
{
    Collider::Copy(b);
    if (b && b != this && b->GetClassID() == ID_COLLIDEROBB) {
        const ColliderOBB* o = static_cast<const ColliderOBB*>(b);
        corner = o->corner;
        for (int i = 0; i < 3; ++i)
            axis[i] = o->axis[i];
    }
}

void ColliderOBB::UpdateAABB()
{
    aabb.Init(corner);
    for (int i = 1; i < 8; ++i)
        aabb += GetPoint(i);
}

int ColliderOBB::NumPoints() const
{
    return 8;
}

Point3Vexo ColliderOBB::GetPoint(int i) const
{
    if (i < 0 || i >= 8)
        return Point3Vexo();
    Point3Vexo p = corner;
    for (int k = 0; k < 3; ++k)
        if (i & (1 << k))
            p += axis[k];
    return p;
}

Point3Vexo ColliderOBB::GetAxis(int i) const
{
    return i >= 0 && i < 3 ? axis[i] : Point3Vexo();
}

void ColliderOBB::Transform(const XForm& x)
{
    corner = x.Transform(corner);
    for (auto& a : axis)
        a = x.VectorTransform(a);
    UpdateAABB();
}

bool ColliderOBB::PointSweepTest(const Segment& s, CollisionResult& r)
{
    // A point that moves along a face's plane, on the face's edge, touches
    // the box. Two equal boxes side by side meeting face to face have every
    // corner there; without a margin whether any of them hits is left to
    // the last bits of the coordinates. The margin is a ten-thousandth of
    // the box's longest edge.
    float longest = 0.0f;
    for (const Point3Vexo& a : axis)
        longest = std::max(longest, a.Length());
    const double margin = 1e-4 * longest;
    Box3Vexo reach = aabb;
    reach.Expand(static_cast<float>(margin));
    if (!reach.Intersects(s.box))
        return false;
    if (!Finite(s.start) || !Finite(s.dir) || !std::isfinite(s.radius) || r.t < 0.0f)
        return false;

    // Unit face normals. A box flattened along one axis (a flat model) takes
    // that axis's normal from the other two, so it stays a box of zero
    // thickness; a box flat in two axes has no faces to hit.
    Point3Vexo n[3];
    int flat = -1;
    for (int i = 0; i < 3; ++i) {
        if (axis[i].LengthSq() > 0.0f) {
            n[i] = UnitOrX(axis[i]);
        } else {
            if (flat >= 0)
                return false;
            flat = i;
        }
    }
    if (flat >= 0) {
        const Point3Vexo c = CrossProd(n[(flat + 1) % 3], n[(flat + 2) % 3]);
        if (!(c.LengthSq() > 0.0f))
            return false;
        n[flat] = UnitOrX(c);
    }

    // The box grown by the mover's radius on every side.
    const float radius = s.radius;
    Point3Vexo base = corner;
    Point3Vexo edge[3] = {axis[0], axis[1], axis[2]};
    if (radius > 0.0f) {
        base -= (n[0] + n[1] + n[2]) * radius;
        for (int i = 0; i < 3; ++i)
            edge[i] += n[i] * (2.0f * radius);
    }
    const Point3Vexo v = base - s.start;

    // Faces are numbered -(i + 1) for the face through the corner and
    // +(i + 1) for the opposite one.
    double tEnter = -1e30, tExit = 1e30;
    int entryFace = 0, exitFace = 0;
    for (int i = 0; i < 3; ++i) {
        double a, b, extent, edgeMargin;
        const double len2 = DotD(edge[i], edge[i]);
        if (len2 > 0.0) {
            a = DotD(v, edge[i]);
            b = DotD(edge[i], s.dir);
            extent = len2;
            edgeMargin = margin * std::sqrt(len2);
        } else {
            // Zero thickness: measure along the unit normal instead.
            a = DotD(v, n[i]);
            b = DotD(n[i], s.dir);
            extent = 0.0;
            edgeMargin = margin;
        }
        if (std::fabs(b) <= 0.001) {
            // Moving parallel to the slab: inside it (up to the margin) or
            // never.
            if (a > edgeMargin || a < -extent - edgeMargin)
                return false;
            continue;
        }
        double t1 = a / b;
        double t2 = (extent + a) / b;
        int face = -(i + 1);
        if (t1 > t2 || (t1 == t2 && b < 0.0)) {
            std::swap(t1, t2);
            face = i + 1;
        }
        if (t1 > tEnter) {
            tEnter = t1;
            entryFace = face;
        }
        if (t2 < tExit) {
            tExit = t2;
            exitFace = face;
        }
        if (tEnter > tExit || tExit < 0.0 || r.t < tEnter)
            return false;
    }

    double tHit;
    int face;
    bool front;
    if (tEnter > 0.0) {
        if (tEnter > 1.0)
            return false;
        tHit = tEnter;
        face = entryFace;
        front = true;
    } else {
        // Starting inside: only a two-sided box stops a mover on its way out.
        // With every slab parallel there is no way out at all.
        if (!CountsBackSide() || tEnter == -1e30 || tExit > 1.0 || r.t < tExit)
            return false;
        tHit = tExit;
        face = exitFace;
        front = false;
    }

    r.t = float(tHit);
    r.point = PointAt(s, tHit);
    r.dist = 0.0f;
    r.collider = this;
    lastSweepTestSide = front;
    if (r.WantsNormal())
        r.normal = face > 0 ? n[face - 1] : -n[-1 - face];
    return true;
}

void ColliderOBB::Draw() const
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->BeginDraw(PRIM_LINES);
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
                Line(rs, GetPoint(i), GetPoint(i | bit));
    rs->EndDraw();
}

// ---------------------------------------------------------------------------
// ColliderFace

ColliderFace::ColliderFace() = default;

ColliderFace::ColliderFace(const Point3Vexo& p0, const Point3Vexo& p1, const Point3Vexo& p2, bool sides)
    : p{p0, p1, p2}
{
    twoSided = sides;
    UpdatePlane();
    UpdateAABB();
}

ClassID ColliderFace::GetClassID() const
{
    return ID_COLLIDERFACE;
}

bool ColliderFace::IsA(ClassID id) const
{
    return id == ID_COLLIDERFACE || id == ID_COLLIDER;
}

Base* ColliderFace::Clone() const
{
    ColliderFace* c = new ColliderFace();
    c->Copy(this);
    return c;
}

bool ColliderFace::Read(Stream* s)
{
    if (!Collider::Read(s))
        return false;
    // Also when the point chunks came in another order than p0, p1, p2.
    UpdatePlane();
    return true;
}

bool ColliderFace::ReadChunk(Stream* s, unsigned char id)
{
    switch (id) {
    case CHUNK_TWOSIDED: {
        unsigned char flag = 0;
        if (!s->ReadValue(flag))
            return false;
        twoSided = flag != 0;
        return true;
    }
    case CHUNK_P0:
    case CHUNK_P1:
        return ReadPoint(s, p[id - CHUNK_P0]);
    case CHUNK_P2:
        if (!ReadPoint(s, p[2]))
            return false;
        UpdatePlane();
        return true;
    default:
        return true;
    }
}

bool ColliderFace::WriteChunks(Stream* s) const
{
    const unsigned char flag = twoSided ? 1 : 0;
    return s->BeginChunk(CHUNK_TWOSIDED) && s->WriteValue(flag) && s->EndChunk() &&
           WritePointChunk(s, CHUNK_P0, p[0]) && WritePointChunk(s, CHUNK_P1, p[1]) &&
           WritePointChunk(s, CHUNK_P2, p[2]);
}

int ColliderFace::FileSize() const
{
    return 61;
}

void ColliderFace::Copy(const Base* b)
{
    Collider::Copy(b);
    if (b && b != this && b->GetClassID() == ID_COLLIDERFACE) {
        const ColliderFace* f = static_cast<const ColliderFace*>(b);
        for (int i = 0; i < 3; ++i)
            p[i] = f->p[i];
        normal = f->normal;
        planeValue = f->planeValue;
        normalLength = f->normalLength;
    }
}

void ColliderFace::UpdateAABB()
{
    aabb.Init(p[0]);
    aabb += p[1];
    aabb += p[2];
    // A flat face still gets a box of some thickness.
    aabb.Expand(0.1f);
}

int ColliderFace::NumPoints() const
{
    return 3;
}

Point3Vexo ColliderFace::GetPoint(int i) const
{
    if (i >= 0 && i < 3)
        return p[i];
    return i == 3 ? normal : Point3Vexo();
}

void ColliderFace::Transform(const XForm& x)
{
    for (auto& point : p)
        point = x.Transform(point);
    UpdatePlane();
    UpdateAABB();
}

void ColliderFace::UpdatePlane()
{
    // The plane is kept with a unit normal, so plane values and the gap are
    // world distances whatever the face's size or the object's scale.
    const Point3Vexo n = CrossProd(p[1] - p[0], p[2] - p[0]);
    normalLength = n.Length();
    normal = normalLength > 0.0f && std::isfinite(normalLength) ? n / normalLength : Point3Vexo();
    planeValue = DotProd(normal, p[0]);
}

bool ColliderFace::PointSweepTest(const Segment& s, CollisionResult& r)
{
    // A triangle without area has no plane to stop at.
    if (!(normalLength > 0.0f) || !std::isfinite(normalLength) || !std::isfinite(planeValue))
        return false;
    // Movers stop a gap in front of the plane: one that reaches the gap
    // without reaching the face's box must still be stopped.
    Box3Vexo reach = aabb;
    reach.Expand(kPlaneTolerance);
    if (!reach.Intersects(s.box))
        return false;
    if (!Finite(s.start) || !Finite(s.dir) || !std::isfinite(s.radius) || r.t < 0.0f)
        return false;
    // A point that does not move (its collider only turned or stood still)
    // cannot run into a face.
    if (s.dir == Point3Vexo())
        return false;

    // Plane values are distances along the unit normal; a mover stops the
    // gap E (plus its radius) in front of the plane, or behind it.
    const double a = DotD(normal, s.start);
    const double b = DotD(normal, s.end);
    const double E = kPlaneTolerance;
    const double h = E / 2.0;
    const double radiusTerm = double(s.radius);

    // Backs the contact off in growing steps until it lies outside the band,
    // so rounding never leaves a mover inside it.
    auto backOff = [&](double t, auto insideBand) {
        double step = 0.001;
        Point3Vexo q = PointAt(s, t);
        for (int i = 0; i < 2048 && t > 0.0 && insideBand(DotD(normal, q)); ++i) {
            t -= step;
            step *= 2.0;
            q = PointAt(s, t);
        }
        return std::pair<double, Point3Vexo>(t, q);
    };

    double t;
    Point3Vexo q;
    bool front;
    const double dFront = radiusTerm + planeValue;
    if (a >= dFront + h) {
        if (!(b < dFront + E))
            return false;
        t = b != a ? (dFront + E - a) / (b - a) : 0.0;
        if (t < 0.0)
            t = 0.0;
        std::tie(t, q) = backOff(t, [&](double value) { return value <= dFront + E; });
        front = true;
    } else {
        if (!CountsBackSide())
            return false;
        // Behind the face the plane grows by the radius towards the back.
        const double dBack = planeValue - radiusTerm;
        if (!(b > dBack - h))
            return false;
        t = b != a ? (dBack - E - a) / (b - a) : 0.0;
        if (t < 0.0)
            t = 0.0;
        std::tie(t, q) = backOff(t, [&](double value) { return value > dBack - E; });
        front = false;
    }
    if (t < 0.0)
        t = 0.0;
    // A contact beyond the segment's end is none of this segment's.
    if (t > 1.0 || r.t < t)
        return false;

    // The contact must lie over the triangle, within the radius of its edges.
    float m = s.radius + 1.0f;
    for (int i = 0; i < 3; ++i) {
        const Point3Vexo& from = p[i];
        const Point3Vexo k = UnitOrX(CrossProd(p[(i + 1) % 3] - from, normal));
        const float d = DotProd(k, q) - DotProd(k, from);
        if (d > s.radius)
            return false;
        if (d > 0.0f && d < m)
            m = d;
    }

    r.t = float(t);
    r.dist = m <= s.radius ? m : 0.0f;
    r.point = q;
    r.collider = this;
    if (r.WantsNormal())
        r.normal = front ? normal : -normal;
    lastSweepTestSide = front;
    return true;
}

void ColliderFace::Draw() const
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->BeginDraw(PRIM_LINE_LOOP);
    for (const auto& point : p)
        rs->Vertex3(&point.x);
    rs->EndDraw();
}

// ---------------------------------------------------------------------------
// Registration with the class list when the library loads.

namespace {

const bool collidersRegistered = [] {
    const ClassReg table[] = {
        ClassRegOf<Collider>(ID_COLLIDER, "Collider", "Vexo"),
        ClassRegOf<ColliderOBB>(ID_COLLIDEROBB, "ColliderOBB", "Vexo"),
        ClassRegOf<ColliderSphere>(ID_COLLIDERSPHERE, "ColliderSphere", "Vexo"),
        ClassRegOf<ColliderFace>(ID_COLLIDERFACE, "ColliderFace", "Vexo"),
    };
    return RegisterClasses(table, 4);
}();

} // namespace
