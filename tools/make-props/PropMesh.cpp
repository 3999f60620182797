/*
 * Turns simple solids into one indexed triangle mesh and saves it as a model file. Each solid
 * computes its corners, passes them to Vertex, which merges equal ones, and joins the indices
 * through Tri, which drops empty triangles and sets the winding from the normals. A solid must
 * therefore supply outward normals but need not care about winding. Calls on one PropMesh add to
 * the same arrays, and Write comes last and only reads them.
 */
#include "PropMesh.h"

#include "../make-art/Noise.h"

#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace props {

namespace {

constexpr float kPi = 3.14159265358979f;

// Rounds to steps of 1/10000 so that corners reached by different sums still compare equal in
// Vertex: 1.00004 and 1.0 both become 10000.
long Quantize(float v)
{
    return std::lround(v * 10000.0f);
}

// Whole repeats of a texture over a length, at least one.
float Repeats(float length, float tile)
{
    // A whole count lets the texture meet itself at a seam: 226 around with tile 40 gives 5.65, so
    // 6, and 3 around gives 0, raised to 1.
    return std::max(1.0f, std::round(length / tile));
}

} // namespace

Frame Frame::At(const Point3Vexo& origin)
{
    Frame f;
    f.origin = origin;
    return f;
}

Frame Frame::Along(const Point3Vexo& origin, const Point3Vexo& direction)
{
    Frame f;
    f.origin = origin;
    f.y = direction.Normalized();
    // Crossing a nearly vertical direction with z would give almost nothing, so x helps out there:
    // direction (0, 0, 1) yields x = (0, 1, 0) and z = (1, 0, 0).
    const Point3Vexo up = std::fabs(f.y.z) > 0.9f ? Point3Vexo(1, 0, 0) : Point3Vexo(0, 0, 1);
    f.x = CrossProd(f.y, up).Normalized();
    f.z = CrossProd(f.x, f.y);
    return f;
}

Point3Vexo Frame::Place(const Point3Vexo& p) const
{
    return origin + x * p.x + y * p.y + z * p.z;
}

Point3Vexo Frame::Turn(const Point3Vexo& n) const
{
    // The origin is left out because a normal is only a direction. Tube and Sphere pass normals
    // that are not unit length.
    return (x * n.x + y * n.y + z * n.z).Normalized();
}

int PropMesh::Vertex(const Point3Vexo& p, const Point3Vexo& n, const Point2Vexo& uv)
{
    // All eight values count, so corners at one place stay separate where a hard edge or a texture
    // seam needs them.
    const std::array<long, 8> key = {Quantize(p.x), Quantize(p.y), Quantize(p.z),  Quantize(n.x),
                                     Quantize(n.y), Quantize(n.z), Quantize(uv.x), Quantize(uv.y)};
    const auto found = known.find(key);
    if (found != known.end())
        return found->second;
    // The arrays are parallel, so the three pushes below must stay together.
    const int index = NumVerts();
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    known.emplace(key, index);
    return index;
}

void PropMesh::Tri(int a, int b, int c)
{
    // Equal indices come from merged corners. Corners at one place with other normals or texture
    // coordinates, as at a cone's tip, fall to the area test below.
    if (a == b || b == c || a == c)
        return;
    const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b),
               uc = static_cast<std::size_t>(c);
    const Point3Vexo facing = CrossProd(positions[ub] - positions[ua], positions[uc] - positions[ua]);
    if (facing.LengthSq() < 1e-12f)
        return;
    // Only the sign of the dot product counts, so the sum stays unnormalised. The swap leaves the
    // corners counterclockwise seen from the normals' side.
    const Point3Vexo outward = normals[ua] + normals[ub] + normals[uc];
    if (DotProd(facing, outward) < 0.0f)
        std::swap(b, c);
    for (int v : {a, b, c})
        indices.push_back(static_cast<unsigned>(v));
}

void PropMesh::Quad(int a, int b, int c, int d)
{
    // The corners must run around the outline. When two of them coincide, as at a sphere's pole,
    // one half is dropped and the other kept.
    Tri(a, b, c);
    Tri(a, c, d);
}

void PropMesh::Box(const Frame& f, const Point3Vexo& h, float tile)
{
    // Each face: its normal axis and the two axes across it.
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            Point3Vexo n(0, 0, 0);
            n[axis] = side;
            int corner[4];
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                Point3Vexo p(0, 0, 0);
                p[axis] = side * h[axis];
                p[ua] = su[k] * h[ua];
                p[va] = sv[k] * h[va];
                // A half size of 30 with tile 40 runs from 0 to 60 / 40 = 1.5.
                const Point2Vexo uv((p[ua] + h[ua]) / tile, (p[va] + h[va]) / tile);
                // Normals differ between faces, so a box stores 24 vertices and keeps sharp edges.
                corner[k] = Vertex(f.Place(p), f.Turn(n), uv);
            }
            Quad(corner[0], corner[1], corner[2], corner[3]);
        }
}

void PropMesh::Tube(const Frame& f, float y0, float y1, float r0, float r1, int sides, float uRepeats,
                    float v0, float v1, bool caps)
{
    // The side's normal leans by the slope of the tube.
    const float slope = (r0 - r1) / std::max(1e-4f, std::fabs(y1 - y0)) * (y1 > y0 ? 1.0f : -1.0f);
    std::vector<int> ring0, ring1;
    // The extra point lies on the first but has u = uRepeats instead of 0; without it the last
    // quad would run the texture backwards.
    for (int k = 0; k <= sides; ++k) {
        const float s = static_cast<float>(k) / sides, a = 2.0f * kPi * s;
        const float c = std::cos(a), sn = std::sin(a);
        // slope is the radius lost per unit of y, so a cone from 0.3 to 0 over 0.9 leans its
        // normals by 0.33 toward the tip.
        const Point3Vexo n = f.Turn(Point3Vexo(c, slope, sn));
        ring0.push_back(Vertex(f.Place(Point3Vexo(c * r0, y0, sn * r0)), n, Point2Vexo(s * uRepeats, v0)));
        ring1.push_back(Vertex(f.Place(Point3Vexo(c * r1, y1, sn * r1)), n, Point2Vexo(s * uRepeats, v1)));
    }
    for (int k = 0; k < sides; ++k) {
        const auto i = static_cast<std::size_t>(k);
        Quad(ring0[i], ring0[i + 1], ring1[i + 1], ring1[i]);
    }
    if (!caps)
        return;
    for (const auto& [y, r, dir] :
         {std::tuple{y0, r0, y1 > y0 ? -1.0f : 1.0f}, std::tuple{y1, r1, y1 > y0 ? 1.0f : -1.0f}}) {
        if (r <= 0.0f)
            continue;
        // A normal of its own keeps the rim from sharing the side's vertices, so the edge stays
        // sharp.
        const Point3Vexo n = f.Turn(Point3Vexo(0, dir, 0));
        const int centre = Vertex(f.Place(Point3Vexo(0, y, 0)), n, Point2Vexo(0.5f, 0.5f));
        std::vector<int> rim;
        for (int k = 0; k <= sides; ++k) {
            const float a = 2.0f * kPi * static_cast<float>(k) / sides;
            rim.push_back(Vertex(f.Place(Point3Vexo(std::cos(a) * r, y, std::sin(a) * r)), n,
                                 Point2Vexo(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a))));
        }
        for (int k = 0; k < sides; ++k)
            Tri(centre, rim[static_cast<std::size_t>(k)], rim[static_cast<std::size_t>(k) + 1]);
    }
}

void PropMesh::TiledTube(const Frame& f, float y0, float y1, float r0, float r1, int sides, float tile,
                         bool caps)
{
    const float around = kPi * (r0 + r1);
    // v comes from y itself, so tubes stacked in one frame with one tile continue the pattern:
    // both have v = 1.75 at y = 70 for tile 40.
    Tube(f, y0, y1, r0, r1, sides, Repeats(around, tile), y0 / tile, y1 / tile, caps);
}

void PropMesh::Sphere(const Frame& f, const Point3Vexo& r, int rings, int segments, float tile)
{
    const float uRepeats = Repeats(kPi * (r.x + r.y), tile), vRepeats = Repeats(kPi * r.z, tile);
    std::vector<std::vector<int>> grid;
    for (int i = 0; i <= rings; ++i) {
        const float t = static_cast<float>(i) / rings, polar = kPi * t;
        std::vector<int> row;
        for (int k = 0; k <= segments; ++k) {
            const float s = static_cast<float>(k) / segments, a = 2.0f * kPi * s;
            const Point3Vexo unit(std::sin(polar) * std::cos(a), std::sin(polar) * std::sin(a),
                                  std::cos(polar));
            const Point3Vexo p(unit.x * r.x, unit.y * r.y, unit.z * r.z);
            // Dividing by the radii gives the true normal of a stretched sphere, so no radius may
            // be 0: for radii 9, 9, 6 the direction (0.7, 0, 0.7) becomes about (0.08, 0, 0.12),
            // tilted toward the flatter axis.
            const Point3Vexo n(unit.x / r.x, unit.y / r.y, unit.z / r.z);
            row.push_back(Vertex(f.Place(p), f.Turn(n), Point2Vexo(s * uRepeats, t * vRepeats)));
        }
        grid.push_back(row);
    }
    for (int i = 0; i < rings; ++i)
        for (int k = 0; k < segments; ++k) {
            const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(k);
            Quad(grid[a][b], grid[a][b + 1], grid[a + 1][b + 1], grid[a + 1][b]);
        }
}

void PropMesh::Torus(const Frame& f, float major, float minor, int segments, int sides, float tile)
{
    const float uRepeats = Repeats(2.0f * kPi * major, tile), vRepeats = Repeats(2.0f * kPi * minor, tile);
    std::vector<std::vector<int>> grid;
    for (int i = 0; i <= segments; ++i) {
        const float s = static_cast<float>(i) / segments, a = 2.0f * kPi * s;
        const Point3Vexo out(std::cos(a), 0, std::sin(a));
        std::vector<int> row;
        for (int k = 0; k <= sides; ++k) {
            const float t = static_cast<float>(k) / sides, b = 2.0f * kPi * t;
            // Both parts are perpendicular, so n has length 1 and also serves as the offset from
            // the centre line: major 170 and minor 16 reach from 154 to 186.
            const Point3Vexo n = out * std::cos(b) + Point3Vexo(0, std::sin(b), 0);
            row.push_back(
                Vertex(f.Place(out * major + n * minor), f.Turn(n), Point2Vexo(s * uRepeats, t * vRepeats)));
        }
        grid.push_back(row);
    }
    for (int i = 0; i < segments; ++i)
        for (int k = 0; k < sides; ++k) {
            const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(k);
            Quad(grid[a][b], grid[a][b + 1], grid[a + 1][b + 1], grid[a + 1][b]);
        }
}

void PropMesh::Crystal(const Frame& f, float radius, float height, int sides, float tile)
{
    for (int k = 0; k < sides; ++k)
        for (float tip : {-height, height}) {
            const float a0 = 2.0f * kPi * k / sides, a1 = 2.0f * kPi * (k + 1) / sides;
            const Point3Vexo p0(std::cos(a0) * radius, std::sin(a0) * radius, 0);
            const Point3Vexo p1(std::cos(a1) * radius, std::sin(a1) * radius, 0);
            const Point3Vexo p2(0, 0, tip);
            Point3Vexo n = CrossProd(p1 - p0, p2 - p0).Normalized();
            // The origin is inside the crystal, so the corner sum points outward. For the lower
            // tip the cross product points inward, and Tri would turn the face to match.
            if (DotProd(n, p0 + p1 + p2) < 0.0f)
                n = -n;
            const Point3Vexo wn = f.Turn(n);
            Tri(Vertex(f.Place(p0), wn, Point2Vexo(0, 0)),
                Vertex(f.Place(p1), wn, Point2Vexo(radius / tile, 0)),
                Vertex(f.Place(p2), wn, Point2Vexo(radius * 0.5f / tile, height / tile)));
        }
}

void PropMesh::Rock(const Point3Vexo& centre, const Point3Vexo& radii, unsigned seed, float roughness,
                    int subdivisions, float tile)
{
    // Icosahedron corners, then each triangle split in four per level; the
    // midpoint of an edge is computed from its two ends in a fixed order so
    // neighbours share it.
    const float g = 1.6180340f;
    std::vector<Point3Vexo> dirs = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0},
                                    {0, -1, g}, {0, 1, g}, {0, -1, -g}, {0, 1, -g},
                                    {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    for (Point3Vexo& d : dirs)
        d.Normalize();
    // Each face runs counterclockwise seen from outside, and the split below keeps that. The
    // smooth normals are summed from this winding, so a reversed entry would spoil its neighbours.
    std::vector<std::array<int, 3>> tris = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                            {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                            {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                            {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Faces grow fourfold per level: 20, 80, 320, 1280.
    for (int level = 0; level < subdivisions; ++level) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            // Edges 11-5 and 5-11 get one key. It refers to the parameters a and b, so it must not
            // outlive the call.
            const auto key = std::minmax(a, b);
            const auto found = middle.find(key);
            if (found != middle.end())
                return found->second;
            dirs.push_back(
                (dirs[static_cast<std::size_t>(key.first)] + dirs[static_cast<std::size_t>(key.second)])
                    .Normalized());
            const int index = static_cast<int>(dirs.size()) - 1;
            middle.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& t : tris) {
            const int ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
            finer.push_back({t[0], ab, ca});
            finer.push_back({ab, t[1], bc});
            finer.push_back({ca, bc, t[2]});
            finer.push_back({ab, bc, ca});
        }
        tris = std::move(finer);
    }
    std::vector<Point3Vexo> placed;
    for (const Point3Vexo& d : dirs) {
        const float n = art::Fbm3(d.x * 1.5f + 3.0f, d.y * 1.5f + 5.0f, d.z * 1.5f + 7.0f, 4, seed);
        // Noise of 0.5 keeps the radius; 0.75 with roughness 0.35 gives 1.175. Each direction is
        // moved once, so faces sharing it cannot come apart.
        const float r = 1.0f + roughness * (2.0f * n - 1.0f);
        placed.push_back(centre + Point3Vexo(d.x * radii.x * r, d.y * radii.y * r, d.z * radii.z * r));
    }
    // Smooth normals: the area-weighted sum of the faces around each corner.
    std::vector<Point3Vexo> sum(placed.size(), Point3Vexo(0, 0, 0));
    for (const auto& t : tris) {
        // Left unnormalised: its length is twice the face's area, which is the weight.
        const Point3Vexo n =
            CrossProd(placed[static_cast<std::size_t>(t[1])] - placed[static_cast<std::size_t>(t[0])],
                      placed[static_cast<std::size_t>(t[2])] - placed[static_cast<std::size_t>(t[0])]);
        for (int v : t)
            sum[static_cast<std::size_t>(v)] += n;
    }
    // Spherical texture coordinates; a face across the seam gets its own
    // copies of the corners on the far side.
    const float uRepeats = Repeats(kPi * (radii.x + radii.y), tile), vRepeats = Repeats(kPi * radii.z, tile);
    for (const auto& t : tris) {
        float u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            const Point3Vexo& d = dirs[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
            u[k] = (std::atan2(d.y, d.x) / (2.0f * kPi) + 0.5f);
            // Rounding can push d.z just past 1, where acos has no result.
            v[k] = std::acos(std::clamp(d.z, -1.0f, 1.0f)) / kPi;
        }
        const float most = std::max({u[0], u[1], u[2]});
        int corner[3];
        for (int k = 0; k < 3; ++k) {
            // With u at 0.98, 0.99 and 0.02 the last lags by 0.97 and becomes 1.02. As uRepeats is
            // whole, the texture looks the same there.
            if (most - u[k] > 0.5f)
                u[k] += 1.0f;
            const auto i = static_cast<std::size_t>(t[static_cast<std::size_t>(k)]);
            Point3Vexo n = sum[i];
            // The face sums can cancel out, and a zero vector has no direction to normalise.
            if (n.Length() < 1e-6f)
                n = dirs[i];
            corner[k] = Vertex(placed[i], n.Normalized(), Point2Vexo(u[k] * uRepeats, v[k] * vRepeats));
        }
        Tri(corner[0], corner[1], corner[2]);
    }
}

void PropMesh::Card(const Point3Vexo& a, const Point3Vexo& b, const Point3Vexo& c, const Point3Vexo& d)
{
    const Point3Vexo n = CrossProd(b - a, c - a).Normalized();
    // Opposite normals give each side four vertices of its own, and Tri reverses the winding of
    // the second.
    for (const Point3Vexo& side : {n, -n})
        Quad(Vertex(a, side, Point2Vexo(0, 0)), Vertex(b, side, Point2Vexo(1, 0)),
             Vertex(c, side, Point2Vexo(1, 1)), Vertex(d, side, Point2Vexo(0, 1)));
}

bool PropMesh::Write(const Str& path, const Finish& finish) const
{
    const int n = NumVerts();
    // Refused before the stream is opened, and later the cast to 16-bit indices relies on this
    // limit.
    if (n == 0 || n > Model::kMaxVerts) {
        std::fprintf(stderr, "make-props: '%s' has %d vertices\n", path.data(), n);
        return false;
    }
    Model model(path);
    model.SetNumVerts(n, false, Model::CHANNEL_VERTS | Model::CHANNEL_NORMALS | Model::CHANNEL_TEX0);
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const float uv[2] = {uvs[k].x, uvs[k].y};
        model.SetVert(i, &positions[k].x);
        model.SetNormal(i, &normals[k].x);
        model.SetTexCoord(0, i, uv);
    }
    // FRONT_CCW matches the winding Tri stores; change both together.
    auto* prim = new PrimitiveVexo(PRIM_TRIANGLES, FRONT_CCW, static_cast<int>(indices.size()));
    for (std::size_t i = 0; i < indices.size(); ++i)
        prim->SetVert(static_cast<int>(i), static_cast<unsigned short>(indices[i]));
    auto* topo = new Topology();
    topo->AddPrim(prim);
    topo->SetTopoVerts(n);
    topo->SetUsedVerts(n);
    model.SetBaseTopo(topo);

    auto* material = new MaterialVexo(path);
    material->SetAmbient(AColorVexo(0.7f, 0.7f, 0.7f, 1.0f));
    material->SetDiffuse(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetSpecular(AColorVexo(finish.specular, finish.specular, finish.specular, 1.0f));
    material->SetEmitted(AColorVexo(finish.emitted, finish.emitted, finish.emitted, 1.0f));
    material->SetShininess(finish.shininess);
    material->SetTexFileName(finish.texture);
    model.SetTexFileName(finish.texture);
    model.SetMtl(material);
    if (finish.faceColliders)
        model.MakeFaceColliders();
    else
        model.MakeOBBCollider();

    FileStreamVexo stream(path);
    if (!stream.Create()) {
        std::fprintf(stderr, "make-props: cannot create '%s'\n", path.data());
        return false;
    }
    const bool written = model.Write(&stream);
    // Close stands first so that it also runs after a failed write.
    if (!stream.Close() || !written) {
        std::fprintf(stderr, "make-props: cannot write '%s'\n", path.data());
        return false;
    }
    return true;
}

} // namespace props
