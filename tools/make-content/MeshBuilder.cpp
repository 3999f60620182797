/*
 * Collects a mesh as flat polygons and turns it into a finished model file. Loft, Slab and Rock
 * work out corner points and texture coordinates and hand each polygon to Face together with a
 * point inside the solid; Face orients it and appends to the four member arrays. Every face adds
 * its own vertices, so nothing is shared until WriteModel welds a copy of the arrays, fills a
 * Model from it, adds colliders, builds the reduced topologies and writes the stream. The builder
 * itself is left unchanged by writing.
 */
#include "MeshBuilder.h"

#include <Vexo/Collider.h>
#include <Vexo/LOD.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace content {

namespace {

constexpr float kPi = 3.14159265358979f;
// Texture coordinates stay this far inside a region so that filtering never
// reaches the neighbouring region of the texture.
constexpr float kRegionInset = 2.0f / 256.0f;

// Sums over every edge, including the one from last point to first, so it also copes with slightly
// non-planar polygons. The result is not unit length: it is twice the area long and points to the
// side from which the points run counter-clockwise. A unit square in x/y gives (0, 0, 2).
Point3Vexo NewellNormal(const std::vector<Point3Vexo>& p)
{
    Point3Vexo n(0, 0, 0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point3Vexo& a = p[i];
        const Point3Vexo& b = p[(i + 1) % p.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// The slope is zero at 0 and at 1, so noise cells join without a crease; 0.25 becomes 0.156.
float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Value noise on the integer lattice, smoothly interpolated; 0..1.
float Noise3(float x, float y, float z, unsigned seed)
{
    // Floor, not a plain cast, keeps cells continuous below zero: -0.3 lies in cell -1 at 0.7,
    // where a cast would give cell 0.
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy), tz = Smooth(z - fz);
    auto corner = [&](int dx, int dy, int dz) {
        return Hash01(static_cast<unsigned>(ix + dx), static_cast<unsigned>(iy + dy),
                      static_cast<unsigned>(iz + dz), seed);
    };
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    const float x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), tx);
    const float x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), tx);
    const float x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), tx);
    const float x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), tx);
    return lerp(lerp(x00, x10, ty), lerp(x01, x11, ty), tz);
}

// Superellipse point: `power` 1 is an ellipse, smaller values square it off.
float Shape(float c, float power)
{
    // The sign is taken off and put back because pow of a negative base with a fractional exponent
    // is NaN. With power 0.15 a value of 0.707 grows to about 0.95, which pushes the diagonals out
    // towards a box corner.
    return std::copysign(std::pow(std::fabs(c), power), c);
}

} // namespace

// Each argument is mixed into the state left by the ones before, so their order matters. Unsigned
// arithmetic wraps by definition, which the multiplications rely on.
unsigned Hash(unsigned a, unsigned b, unsigned c, unsigned d)
{
    unsigned h = 0x9E3779B9u;
    for (unsigned v : {a, b, c, d}) {
        h ^= v + 0x7F4A7C15u + (h << 6) + (h >> 2);
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
    }
    return h;
}

float Hash01(unsigned a, unsigned b, unsigned c, unsigned d)
{
    // Only 24 bits are kept because a float holds every integer of that size exactly; both 0 and 1
    // can come out.
    return static_cast<float>(Hash(a, b, c, d) & 0xFFFFFFu) / static_cast<float>(0xFFFFFF);
}

Point2Vexo UVRegion::At(float s, float t) const
{
    // Values outside 0..1 stick to the region's edge instead of running into its neighbour.
    s = std::clamp(s, 0.0f, 1.0f);
    t = std::clamp(t, 0.0f, 1.0f);
    // For a region from 0 to 0.5, s = 0 gives 0.0078 and s = 1 gives 0.4922.
    const float a0 = u0 + kRegionInset, a1 = u1 - kRegionInset;
    const float b0 = v0 + kRegionInset, b1 = v1 - kRegionInset;
    return Point2Vexo(a0 + (a1 - a0) * s, b0 + (b1 - b0) * t);
}

void MeshBuilder::Triangle(const Point3Vexo& a, const Point3Vexo& b, const Point3Vexo& c,
                           const Point2Vexo& ta, const Point2Vexo& tb, const Point2Vexo& tc)
{
    const std::vector<Point3Vexo> p = {a, b, c};
    // A point behind the face keeps its winding.
    Face(p, {ta, tb, tc}, (a + b + c) / 3.0f - NewellNormal(p));
}

void MeshBuilder::Face(const std::vector<Point3Vexo>& pointsIn, const std::vector<Point2Vexo>& uvsIn,
                       const Point3Vexo& inside)
{
    // Coincident neighbours (where a loft narrows to a point) are merged.
    std::vector<Point3Vexo> p;
    std::vector<Point2Vexo> t;
    for (std::size_t i = 0; i < pointsIn.size(); ++i) {
        const Point3Vexo& next = pointsIn[(i + 1) % pointsIn.size()];
        // The earlier of two points closer than 0.00001 is dropped, along with its texture
        // coordinate. A loft quad ending in a tip has two equal points there and comes out as a
        // triangle.
        if ((pointsIn[i] - next).LengthSq() < 1e-10f)
            continue;
        p.push_back(pointsIn[i]);
        t.push_back(uvsIn[i]);
    }
    if (p.size() < 3)
        return;
    Point3Vexo n = NewellNormal(p);
    // The length is twice the area, so slivers go before Normalize would have to divide by almost
    // nothing.
    if (n.Length() < 1e-6f)
        return;
    n.Normalize();
    Point3Vexo centroid(0, 0, 0);
    for (const Point3Vexo& q : p)
        centroid += q;
    centroid /= static_cast<float>(p.size());
    // Points and texture coordinates are reversed together so that each corner keeps its own
    // coordinate. Callers may therefore pass either winding, as long as `inside` lies behind the
    // face.
    if (DotProd(n, centroid - inside) < 0.0f) {
        std::reverse(p.begin(), p.end());
        std::reverse(t.begin(), t.end());
        n = -n;
    }
    // Taken before the new vertices are appended, so it is the index of this face's first corner.
    const int base = NumVerts();
    for (std::size_t i = 0; i < p.size(); ++i) {
        positions.push_back(p[i]);
        normals.push_back(n);
        uvs.push_back(t[i]);
    }
    // A fan from the first corner, valid only for convex polygons: four points give (0, 1, 2) and
    // (0, 2, 3).
    for (int i = 1; i + 1 < static_cast<int>(p.size()); ++i) {
        indices.push_back(static_cast<unsigned short>(base));
        indices.push_back(static_cast<unsigned short>(base + i));
        indices.push_back(static_cast<unsigned short>(base + i + 1));
    }
}

void MeshBuilder::Loft(const std::vector<Section>& sections, int sides, float squareness,
                       const UVRegion& skin, const UVRegion& rearCap, const UVRegion& frontCap, float phase)
{
    if (sections.size() < 2 || sides < 3)
        return;
    // Squareness 0 gives power 1, 0.6 gives 0.49 and 1 gives 0.15; the exponent never reaches 0,
    // where Shape would lose the curve altogether.
    const float power = 1.0f - 0.85f * std::clamp(squareness, 0.0f, 1.0f);
    auto ring = [&](const Section& s, int k) {
        // The modulo makes the last column reuse the first angle exactly. Weld compares positions
        // bit for bit in effect, so an angle a full turn later could leave a gap in the ring.
        const float a = phase + 2.0f * kPi * static_cast<float>(k % sides) / static_cast<float>(sides);
        return Point3Vexo(s.x + s.hw * Shape(std::cos(a), power), s.y,
                          s.z + s.hh * Shape(std::sin(a), power));
    };
    const float y0 = sections.front().y;
    // The floor keeps the division below valid when the sections do not advance along y.
    const float length = std::max(sections.back().y - y0, 1e-3f);
    for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
        const Section& a = sections[i];
        const Section& b = sections[i + 1];
        // Midway between the two centres, this serves as the inside point for all side faces of
        // the segment.
        const Point3Vexo axis((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
        // Texture runs by distance along y, not by section number, so unevenly spaced sections do
        // not stretch it.
        const float ta = (a.y - y0) / length, tb = (b.y - y0) / length;
        for (int k = 0; k < sides; ++k) {
            const float sa = static_cast<float>(k) / sides, sb = static_cast<float>(k + 1) / sides;
            Face({ring(a, k), ring(a, k + 1), ring(b, k + 1), ring(b, k)},
                 {skin.At(sa, ta), skin.At(sb, ta), skin.At(sb, tb), skin.At(sa, tb)}, axis);
        }
    }
    auto cap = [&](const Section& s, const Section& towards, const UVRegion& region) {
        // A section that narrows to a point needs no cap, and its zero size would be a divisor
        // below.
        if (s.hw <= 0.0f || s.hh <= 0.0f)
            return;
        std::vector<Point3Vexo> p;
        std::vector<Point2Vexo> t;
        for (int k = 0; k < sides; ++k) {
            const Point3Vexo q = ring(s, k);
            p.push_back(q);
            // The outline is fitted to the whole region: the centre lands on (0.5, 0.5), the +x
            // side on s = 1 and the +z side on t = 0.
            t.push_back(region.At(0.5f + 0.5f * (q.x - s.x) / s.hw, 0.5f - 0.5f * (q.z - s.z) / s.hh));
        }
        Face(p, t, Point3Vexo(towards.x, towards.y, towards.z));
    };
    // Each cap gets the neighbouring section as its inside point, so it faces away from the tube.
    cap(sections.front(), sections[1], rearCap);
    cap(sections.back(), sections[sections.size() - 2], frontCap);
}

void MeshBuilder::Slab(const std::vector<Point3Vexo>& top, const std::vector<Point3Vexo>& bottom,
                       const UVRegion& skin)
{
    if (top.size() < 3 || top.size() != bottom.size())
        return;
    // The mean of all corners lies inside a convex slab and orients every face; lo and hi collect
    // the bounds for the texture mapping.
    Point3Vexo centre(0, 0, 0), lo = top[0], hi = top[0];
    for (const auto* outline : {&top, &bottom})
        for (const Point3Vexo& p : *outline) {
            centre += p;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
    centre /= static_cast<float>(2 * top.size());
    // Outlines are mapped over their two widest axes.
    std::array<int, 3> axes = {0, 1, 2};
    std::sort(axes.begin(), axes.end(), [&](int a, int b) { return hi[a] - lo[a] > hi[b] - lo[b]; });
    // Sorting back into axis order keeps u on the lower axis whichever is wider. A slab 4 by 8 by
    // 0.6 uses x and y, an upright one 0.3 by 5 by 2 uses y and z.
    const int su = std::min(axes[0], axes[1]), sv = std::max(axes[0], axes[1]);
    auto planar = [&](const Point3Vexo& p) {
        return skin.At((p[su] - lo[su]) / std::max(hi[su] - lo[su], 1e-3f),
                       (p[sv] - lo[sv]) / std::max(hi[sv] - lo[sv], 1e-3f));
    };
    for (const auto* outline : {&top, &bottom}) {
        std::vector<Point2Vexo> t;
        for (const Point3Vexo& p : *outline)
            t.push_back(planar(p));
        Face(*outline, t, centre);
    }
    const std::size_t n = top.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Edge i joins top[i] to top[j] and bottom[i] to bottom[j], so both outlines must list
        // matching corners in the same order.
        const std::size_t j = (i + 1) % n;
        const float s0 = static_cast<float>(i) / n, s1 = static_cast<float>(i + 1) / n;
        Face({top[i], top[j], bottom[j], bottom[i]},
             {skin.At(s0, 0.46f), skin.At(s1, 0.46f), skin.At(s1, 0.54f), skin.At(s0, 0.54f)}, centre);
    }
}

void MeshBuilder::SlabPair(const std::vector<Point3Vexo>& top, const std::vector<Point3Vexo>& bottom,
                           const UVRegion& skin)
{
    Slab(top, bottom, skin);
    // Takes a copy, leaving the caller's outlines alone. Negating x reverses the winding, which
    // Face puts right again.
    auto mirror = [](std::vector<Point3Vexo> v) {
        for (Point3Vexo& p : v)
            p.x = -p.x;
        return v;
    };
    Slab(mirror(top), mirror(bottom), skin);
}

void MeshBuilder::Rock(const Point3Vexo& centre, const Point3Vexo& axes, unsigned seed, float roughness,
                       float tile)
{
    using Tri = std::array<Point3Vexo, 3>;
    const Point3Vexo px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    // The eight octahedron faces are split into four twice, giving 128 triangles.
    std::vector<Tri> tris = {{px, py, pz}, {py, nx, pz}, {nx, ny, pz}, {ny, px, pz},
                             {py, px, nz}, {nx, py, nz}, {ny, nx, nz}, {px, ny, nz}};
    for (int level = 0; level < 2; ++level) {
        std::vector<Tri> finer;
        for (const Tri& t : tris) {
            // a + b equals b + a exactly, so neighbours share their midpoints.
            const Point3Vexo ab = (t[0] + t[1]).Normalized();
            const Point3Vexo bc = (t[1] + t[2]).Normalized();
            const Point3Vexo ca = (t[2] + t[0]).Normalized();
            finer.push_back({t[0], ab, ca});
            finer.push_back({ab, t[1], bc});
            finer.push_back({ca, bc, t[2]});
            finer.push_back({ab, bc, ca});
        }
        tris = std::move(finer);
    }
    // The result depends on the direction alone, so triangles sharing a corner move it to the same
    // place and the surface stays closed.
    auto place = [&](const Point3Vexo& dir) {
        const float n =
            Noise3(dir.x * 1.6f + 7.0f, dir.y * 1.6f + 11.0f, dir.z * 1.6f + 13.0f, seed) * 0.75f +
            Noise3(dir.x * 3.7f, dir.y * 3.7f, dir.z * 3.7f, seed + 1) * 0.25f;
        // The noise weights add up to 1, so the radius factor stays within 1 - roughness and 1 +
        // roughness: 0.72 to 1.28 for 0.28.
        const float r = 1.0f + roughness * (2.0f * n - 1.0f);
        return centre + Point3Vexo(dir.x * axes.x * r, dir.y * axes.y * r, dir.z * axes.z * r);
    };
    for (const Tri& t : tris) {
        const std::vector<Point3Vexo> p = {place(t[0]), place(t[1]), place(t[2])};
        // Each face takes the plane it faces most for its texture.
        const Point3Vexo n = NewellNormal(p);
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        std::vector<Point2Vexo> uv;
        for (const Point3Vexo& q : p) {
            // Coordinates come from the position itself, so neighbours using the same plane agree
            // at shared corners and can be welded; a change of plane leaves a seam.
            if (az >= ax && az >= ay)
                uv.emplace_back(q.x / tile, q.y / tile);
            else if (ay >= ax)
                uv.emplace_back(q.x / tile, q.z / tile);
            else
                uv.emplace_back(q.y / tile, q.z / tile);
        }
        Face(p, uv, centre);
    }
}

namespace {

// Reduced topologies stored in every model for the renderer to draw.
constexpr int kLODLevels = 4;
// Faces meeting at less than this angle share their corners' normals.
const float kSmoothCos = std::cos(40.0f * kPi / 180.0f);

// The corners of the mesh after welding: one vertex per position, texture
// coordinate and group of normals within the smoothing angle.
struct Welded {
    // The first three arrays run in parallel, one entry per vertex; indices holds three entries
    // per triangle.
    std::vector<Point3Vexo> positions;
    std::vector<Point3Vexo> normals;
    std::vector<Point2Vexo> uvs;
    std::vector<unsigned short> indices;
};

Welded Weld(const std::vector<Point3Vexo>& positions, const std::vector<Point3Vexo>& normals,
            const std::vector<Point2Vexo>& uvs, const std::vector<unsigned short>& indices)
{
    using Key = std::array<float, 5>;
    // The seed is the first normal seen and never changes, sum gathers the members' normals, and
    // index is the output vertex they share.
    struct Cluster {
        Point3Vexo seed;
        Point3Vexo sum;
        int index;
    };
    // Keys are compared as exact floats with no tolerance, so only corners computed to the same
    // values meet here.
    std::map<Key, std::vector<Cluster>> clusters;
    Welded out;
    std::vector<int> remap(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const Point3Vexo& p = positions[v];
        std::vector<Cluster>& there = clusters[Key{p.x, p.y, p.z, uvs[v].x, uvs[v].y}];
        // Testing against the seed, not the running mean, stops a group from creeping round a
        // curve one small step at a time. The first group that fits wins, so the order of the
        // faces matters.
        auto fits = std::find_if(there.begin(), there.end(),
                                 [&](const Cluster& c) { return DotProd(c.seed, normals[v]) >= kSmoothCos; });
        if (fits == there.end()) {
            // The sum starts at zero because the normal is added below for new and existing groups
            // alike.
            there.push_back({normals[v], Point3Vexo(0, 0, 0), static_cast<int>(out.positions.size())});
            fits = there.end() - 1;
            out.positions.push_back(p);
            out.uvs.push_back(uvs[v]);
            out.normals.push_back(normals[v]);
        }
        fits->sum += normals[v];
        // Refreshed with each member, so it is final once the loop ends. Each face corner counts
        // equally, whatever the area of its face.
        out.normals[static_cast<std::size_t>(fits->index)] = fits->sum.Normalized();
        remap[v] = fits->index;
    }
    // Only the vertex numbers change; triangles keep their count, order and winding.
    for (unsigned short i : indices)
        out.indices.push_back(static_cast<unsigned short>(remap[i]));
    return out;
}

// Slices of the mesh along its longest axis, each the box of the triangles
// whose centre lies in it; empty slices give no box.
void MakeBoxHull(Model& model, const Welded& mesh, int boxes)
{
    Box3Vexo all;
    for (const Point3Vexo& p : mesh.positions)
        all += p;
    const Point3Vexo size = all.max - all.min;
    // On a tie the earlier axis wins.
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    // The minimum extent avoids dividing by zero for a mesh with no size.
    const float lo = (&all.min.x)[axis], extent = std::max((&size.x)[axis], 1e-6f);
    std::vector<Box3Vexo> slices(static_cast<std::size_t>(std::clamp(boxes, 1, 64)));
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const Point3Vexo& a = mesh.positions[mesh.indices[i]];
        const Point3Vexo& b = mesh.positions[mesh.indices[i + 1]];
        const Point3Vexo& c = mesh.positions[mesh.indices[i + 2]];
        const float centre = ((&a.x)[axis] + (&b.x)[axis] + (&c.x)[axis]) / 3.0f;
        const int n = static_cast<int>(slices.size());
        // With extent 10 and 4 slices, a centre 6 from the low end gives 2.4 and so slice 2; one
        // right at the far end gives 4 and is clamped to 3.
        const int slice = std::clamp(static_cast<int>((centre - lo) / extent * n), 0, n - 1);
        // All three corners go in, so a box can reach past its slice and overlap the next, and no
        // part of a triangle is left out.
        for (const Point3Vexo* p : {&a, &b, &c})
            slices[static_cast<std::size_t>(slice)] += *p;
    }
    model.FreeColliders();
    for (const Box3Vexo& box : slices)
        if (!box.IsEmpty())
            model.AddCollider(new ColliderOBB(box));
}

} // namespace

// Takes over `material`, which must come from new and not be null; the caller must not use it
// afterwards, even when the result is false.
bool MeshBuilder::WriteModel(const Str& path, MaterialVexo* material, const ColliderChoice& colliders) const
{
    // Tested on the unwelded count, since Weld reads the 16-bit indices that Face stored for it.
    if (positions.size() > static_cast<std::size_t>(Model::kMaxVerts)) {
        std::fprintf(stderr, "'%s' has %d vertices\n", path.data(), NumVerts());
        delete material;
        return false;
    }
    const Welded mesh = Weld(positions, normals, uvs, indices);
    Model model(path);
    const int n = static_cast<int>(mesh.positions.size());
    // Welding never adds vertices, so the case left to catch here is a mesh with no faces.
    if (n == 0 || n > Model::kMaxVerts) {
        std::fprintf(stderr, "'%s' has %d vertices\n", path.data(), n);
        // The model has not been given the material yet, so it is freed here; the returns after
        // SetMtl leave it alone.
        delete material;
        return false;
    }
    model.SetNumVerts(n, false, Model::CHANNEL_VERTS | Model::CHANNEL_NORMALS | Model::CHANNEL_TEX0);
    for (int i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const float uv[2] = {mesh.uvs[k].x, mesh.uvs[k].y};
        model.SetVert(i, &mesh.positions[k].x);
        model.SetNormal(i, &mesh.normals[k].x);
        model.SetTexCoord(0, i, uv);
    }
    // Counter-clockwise is the front side, matching the normals that NewellNormal gives.
    auto* prim = new PrimitiveVexo(PRIM_TRIANGLES, FRONT_CCW, static_cast<int>(mesh.indices.size()));
    for (std::size_t i = 0; i < mesh.indices.size(); ++i)
        prim->SetVert(static_cast<int>(i), mesh.indices[i]);
    auto* topo = new Topology();
    topo->AddPrim(prim);
    topo->SetTopoVerts(n);
    topo->SetUsedVerts(n);
    model.SetBaseTopo(topo);
    model.SetTexFileName(material->GetTexFileName());
    model.SetMtl(material);
    // A model read without colliders is given the box anyway; storing it
    // keeps the file as the game will see it.
    if (colliders.kind == ColliderChoice::Faces)
        model.MakeFaceColliders();
    else if (colliders.kind == ColliderChoice::Boxes)
        MakeBoxHull(model, mesh, colliders.boxes);
    else
        model.MakeOBBCollider();
    // Comes after the vertices, base topology and colliders are in place, so the colliders are
    // made from the full mesh.
    CalcLODModel reduction(&model);
    reduction.InitLOD(false);
    // The reduced topologies are attempted only if the progressive mesh succeeded, and getting
    // none of them counts as failure.
    if (!reduction.PutLOD() || PutLODTopos(&model, kLODLevels) == 0) {
        std::fprintf(stderr, "cannot reduce '%s'\n", path.data());
        return false;
    }

    // The file is created only once the model is complete, so a failed reduction never gets this
    // far.
    FileStreamVexo stream(path);
    if (!stream.Create()) {
        std::fprintf(stderr, "cannot create '%s'\n", path.data());
        return false;
    }
    const bool written = model.Write(&stream);
    // Close stands first so that it runs even after a failed write; an error from either makes the
    // result false.
    if (!stream.Close() || !written) {
        std::fprintf(stderr, "cannot write '%s'\n", path.data());
        return false;
    }
    return true;
}

} // namespace content
