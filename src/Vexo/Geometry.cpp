/*
 * Implements axis-aligned boxes, spheres and the swept segments tested against them. An empty box
 * is stored inverted, with min above max, so that adding the first point or box needs no special
 * case; code that reads the corners has to check for it. A sweep test reads res.t as the latest
 * contact time still of interest and overwrites the result when it finds a contact no later than
 * that, so one CollisionResult can be passed over many shapes to keep the nearest. Times are
 * fractions of the segment, 0 at its start and 1 at its end, which relies on dir being the full,
 * unnormalised vector that Segment::Set stores.
 */
#include <Vexo/Geometry.h>
#include <Vexo/RendSys.h>
#include <Vexo/XForm.h>

#include <cmath>

namespace {

bool Finite(const Point3Vexo& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Unit vector along v, or the x axis for a zero vector (so a contact always
// gets a usable normal).
Point3Vexo UnitOrX(const Point3Vexo& v)
{
    const float len = v.Length();
    // Negated so that a NaN length also takes the fallback instead of being divided by.
    if (!(len > 0.0f))
        return Point3Vexo(1.0f, 0.0f, 0.0f);
    return v / len;
}

void Line(RenderSystem* rs, const Point3Vexo& a, const Point3Vexo& b)
{
    // Passing the address of x relies on x, y and z lying in consecutive floats. Call this between
    // BeginDraw(PRIM_LINES) and EndDraw, where each pair of vertices makes one line.
    rs->Vertex3(&a.x);
    rs->Vertex3(&b.x);
}

} // namespace

// ---------------------------------------------------------------------------
// Box3Vexo

Box3Vexo::Box3Vexo() : min(kEmpty, kEmpty, kEmpty), max(-kEmpty, -kEmpty, -kEmpty) {}

void Box3Vexo::Init()
{
    min.Set(kEmpty, kEmpty, kEmpty);
    max.Set(-kEmpty, -kEmpty, -kEmpty);
}

void Box3Vexo::Init(const Point3Vexo& p)
{
    min = p;
    max = p;
}

bool Box3Vexo::IsEmpty() const
{
    // The comparison is strict, so a box holding a single point (min equal to max) is not empty.
    // One inverted axis is enough to make the whole box empty.
    return min.x > max.x || min.y > max.y || min.z > max.z;
}

Point3Vexo Box3Vexo::GetCenter() const
{
    return (min + max) * 0.5f;
}

float Box3Vexo::GetRadius() const
{
    // Half the diagonal, which is the radius of the sphere around GetCenter() that encloses the
    // box. It has no meaning for an empty box.
    return (max - min).Length() * 0.5f;
}

void Box3Vexo::Translate(const Point3Vexo& d)
{
    min += d;
    max += d;
}

Box3Vexo& Box3Vexo::operator+=(const Point3Vexo& p)
{
    // The two tests are independent rather than an else-if, because the first point added to an
    // empty box has to set both min and max.
    for (int k = 0; k < 3; ++k) {
        if (p[k] < min[k])
            min[k] = p[k];
        if (p[k] > max[k])
            max[k] = p[k];
    }
    return *this;
}

Box3Vexo& Box3Vexo::operator+=(const Box3Vexo& b)
{
    for (int k = 0; k < 3; ++k) {
        if (b.min[k] < min[k])
            min[k] = b.min[k];
        if (b.max[k] > max[k])
            max[k] = b.max[k];
    }
    return *this;
}

void Box3Vexo::Expand(float d)
{
    // Growing the inverted bounds of an empty box would leave it empty, so it first becomes a
    // point box and then grows around that.
    if (IsEmpty())
        Init(Point3Vexo());
    min -= Point3Vexo(d, d, d);
    max += Point3Vexo(d, d, d);
}

void Box3Vexo::Clip(Point3Vexo& p) const
{
    if (IsEmpty())
        return;
    for (int k = 0; k < 3; ++k) {
        if (p[k] < min[k])
            p[k] = min[k];
        else if (p[k] > max[k])
            p[k] = max[k];
    }
}

Point3Vexo Box3Vexo::GetPoint(int i) const
{
    // Bit 0 of i selects x, bit 1 y and bit 2 z, a set bit meaning max. Corner 5 (binary 101) is
    // (max.x, min.y, max.z).
    return Point3Vexo((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
}

Box3Vexo Box3Vexo::operator*(const XForm& x) const
{
    Box3Vexo out;
    out.FromOBB(*this, x);
    return out;
}

void Box3Vexo::Transform(const XForm& x)
{
    // The copy is needed because FromOBB resets this box before it reads the corners of its
    // source.
    const Box3Vexo source = *this;
    FromOBB(source, x);
}

void Box3Vexo::FromOBB(const Box3Vexo& b, const XForm& x)
{
    Init();
    // The corners of an empty box are +-1e30: mapping them would make a box
    // that covers everything instead of nothing.
    if (b.IsEmpty())
        return;
    for (int i = 0; i < 8; ++i)
        *this += x.Transform(b.GetPoint(i));
}

bool Box3Vexo::Intersects(const Box3Vexo& b) const
{
    // Written as "overlaps on every axis" so that a NaN coordinate gives false.
    return b.min.x < max.x && min.x < b.max.x && b.min.y < max.y && min.y < b.max.y && b.min.z < max.z &&
           min.z < b.max.z;
}

// Sweeps a sphere of radius s.radius along the segment by testing its centre against the box grown
// by that radius. The grown box keeps square corners. A miss leaves res untouched.
bool Box3Vexo::PointSweepTest(const Segment& s, CollisionResult& res) const
{
    if (IsEmpty() || !Finite(s.start) || !Finite(s.dir) || !std::isfinite(s.radius) || res.t < 0.0f)
        return false;

    enum Side { Left, Right, Middle };
    const float r = s.radius;
    Side side[3];
    float plane[3] = {0.0f, 0.0f, 0.0f};
    float m = r + 1.0f; // depth of the start inside the grown margin
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        const float lo = min[k] - r;
        const float hi = max[k] + r;
        const float st = s.start[k];
        if (st < lo) {
            side[k] = Left;
            plane[k] = lo;
            inside = false;
        } else if (st > hi) {
            side[k] = Right;
            plane[k] = hi;
            inside = false;
        } else {
            // On this axis the start lies between the grown faces. If it is also outside the
            // original box, m keeps the smallest distance to such a face: with a box from 0 to 10,
            // r = 2 and a start at -0.5, below is 0.5. A start inside the original box leaves m at
            // r + 1, which gives a dist of 0 further down.
            side[k] = Middle;
            const float below = min[k] - st;
            const float above = st - max[k];
            if (below > 0.0f && below < m)
                m = below;
            if (above > 0.0f && above < m)
                m = above;
        }
    }

    if (inside) {
        res.t = 0.0f;
        res.dist = m <= r ? m : 0.0f;
        res.point = s.start;
        if (res.WantsNormal())
            res.normal = Point3Vexo();
        return true;
    }

    // The plane reached last is the face the segment enters through.
    int hit = 0;
    float tHit = -1.0f;
    // Takes the latest plane crossing over the axes where the start is outside. With a box from 0
    // to 10, r = 1, start x = -5 and dir x = 20, the plane is -1 and tk is 4 / 20 = 0.2. An axis
    // that is outside but still or receding gets no positive time, and the range check at the
    // entry point rejects it.
    for (int k = 0; k < 3; ++k) {
        float tk = -1.0f;
        if (side[k] != Middle && s.dir[k] != 0.0f)
            tk = (plane[k] - s.start[k]) / s.dir[k];
        if (k == 0 || tk > tHit) {
            tHit = tk;
            hit = k;
        }
    }
    // Entering beyond the segment's end is no contact of this segment.
    if (tHit < 0.0f || tHit > 1.0f || res.t < tHit)
        return false;

    Point3Vexo q = s.start + s.dir * tHit;
    // Puts the point exactly on the plane, removing the rounding error of the multiplication.
    q[hit] = plane[hit];
    float m2 = 0.0f;
    bool first = true;
    for (int k = 0; k < 3; ++k) {
        if (k == hit)
            continue;
        const float below = min[k] - q[k];
        const float above = q[k] - max[k];
        if (below > r || above > r)
            return false;
        const float lower = below < above ? below : above;
        if (first || lower < m2)
            m2 = lower;
        first = false;
    }

    res.t = tHit;
    res.dist = m2;
    res.point = q;
    if (res.WantsNormal()) {
        res.normal = Point3Vexo();
        res.normal[hit] = side[hit] == Left ? -1.0f : 1.0f;
    }
    return true;
}

void Box3Vexo::Draw() const
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || IsEmpty())
        return;
    rs->BeginDraw(PRIM_LINES);
    // Each edge joins two corners whose indices differ in one bit.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
                Line(rs, GetPoint(i), GetPoint(i | bit));
    rs->EndDraw();
}

// ---------------------------------------------------------------------------
// Sphere

bool Sphere::PointSweepTest(const Segment& s, CollisionResult& res) const
{
    // Solves for the time at which the segment's centre line comes within the sum of both radii of
    // the centre. As with the box, a miss leaves res unchanged.
    if (!Finite(s.start) || !Finite(s.dir) || !Finite(center) || res.t < 0.0f)
        return false;
    const float R = radius + s.radius;
    if (!(R >= 0.0f) || !std::isfinite(R))
        return false;
    const float R2 = R * R;

    const Point3Vexo fromCenter = s.start - center;
    const float startDist2 = fromCenter.LengthSq();
    if (startDist2 <= R2) {
        res.t = 0.0f;
        const float startDist = std::sqrt(startDist2);
        res.dist = s.radius < startDist ? s.radius : startDist;
        res.point = s.start;
        if (res.WantsNormal())
            res.normal = UnitOrX(fromCenter);
        return true;
    }

    // A segment that does not move cannot reach a sphere it starts outside.
    const float dirLen2 = s.dir.LengthSq();
    if (!(dirLen2 > 0.0f))
        return false;

    // u is where the infinite line comes closest to the centre, as a fraction of the segment. The
    // start is known to be outside, so a negative u means the segment moves away.
    const float u = DotProd(center - s.start, s.dir) / dirLen2;
    const Point3Vexo closest = s.start + s.dir * u;
    const float closestDist2 = (closest - center).LengthSq();
    if (closestDist2 > R2 || u < 0.0f)
        return false;
    // With the closest approach past the end, the segment still touches the sphere if its end lies
    // inside. This reads s.end, which must agree with start + dir.
    if (u > 1.0f && (s.end - center).LengthSq() > R2)
        return false;

    // Steps back from the closest point by half the chord. Start (-10,0,0), dir (20,0,0), centre
    // at the origin and R = 4 give u = 0.5 and tc = 0.5 - 4 / 20 = 0.3, so the contact is at x =
    // -4.
    const float tc = u - std::sqrt(R2 - closestDist2) / std::sqrt(dirLen2);
    if (res.t < tc)
        return false;
    res.t = tc;
    const float depth = R - std::sqrt(closestDist2);
    if (depth < res.dist)
        res.dist = depth;
    res.point = s.start + s.dir * tc;
    if (res.WantsNormal())
        res.normal = UnitOrX(res.point - center);
    return true;
}

void Sphere::Draw() const
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    constexpr int kSteps = 24;
    constexpr float kStep = 6.2831853f / kSteps;
    // One circle per pair of axes: xy, xz, yz.
    const int axes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : axes) {
        rs->BeginDraw(PRIM_LINE_LOOP);
        for (int i = 0; i < kSteps; ++i) {
            Point3Vexo p = center;
            p[pair[0]] += radius * std::cos(kStep * i);
            p[pair[1]] += radius * std::sin(kStep * i);
            rs->Vertex3(&p.x);
        }
        rs->EndDraw();
    }
}

// ---------------------------------------------------------------------------
// Segment

void Segment::Set(const Point3Vexo& from, const Point3Vexo& to, float r)
{
    start = from;
    end = to;
    // Kept at full length, because the sweep tests treat t = 1 as the end point.
    dir = to - from;
    radius = r;
    // The box bounds the whole swept volume, the radius included, so it can serve as a quick
    // overlap test before a sweep.
    box.Init(from);
    box += to;
    if (r != 0.0f)
        box.Expand(r);
}
