// Meshes built from simple convex parts (lofts of cross-sections, slabs,
// subdivided spheres), with texture coordinates placed in a region of the
// model's texture; faces are built with one normal each and smoothed where
// they meet at small angles when the model is written.
#pragma once

#include <Utils/Point.h>
#include <Utils/Str.h>

#include <vector>

class MaterialVexo;

namespace content {

// A rectangle of the texture, in texture coordinates: textures are loaded
// bottom row first, so v = 0 is the bottom edge of the picture.
struct UVRegion {
    float u0, v0, u1, v1;
    // (s, t) in 0..1 to a point of the region.
    Point2Vexo At(float s, float t) const;
};

// One cross-section of a loft: an ellipse (or a squarer superellipse) of
// half-width `hw` and half-height `hh` centred at (x, y, z).
struct Section {
    float y;
    float hw;
    float hh;
    float z = 0.0f;
    float x = 0.0f;
};

// The collision volumes a written model stores: its bounding box, a hull
// of `boxes` boxes (slices along its longest axis, each the box of the
// faces whose centre lies in it), or one face collider per triangle (for
// scenery that things fly into and around).
struct ColliderChoice {
    enum Kind { Box, Boxes, Faces } kind = Box;
    int boxes = 4;
};

class MeshBuilder {
public:
    // A planar convex polygon of 3 or more points. The winding is chosen so
    // that the face looks away from `inside`; a degenerate face is dropped.
    void Face(const std::vector<Point3Vexo>& points, const std::vector<Point2Vexo>& uvs,
              const Point3Vexo& inside);

    // A triangle as given: its front is where (b - a) x (c - a) points.
    void Triangle(const Point3Vexo& a, const Point3Vexo& b, const Point3Vexo& c, const Point2Vexo& ta,
                  const Point2Vexo& tb, const Point2Vexo& tc);

    // A tube through the sections (ordered along +y, so the first is the
    // rearmost) with `sides` faces around. `squareness` 0 gives ellipses,
    // towards 1 boxier sections. The sides map onto `skin`; a first or last
    // section of non-zero size is closed by a cap mapped onto `rearCap` or
    // `frontCap`.
    void Loft(const std::vector<Section>& sections, int sides, float squareness, const UVRegion& skin,
              const UVRegion& rearCap, const UVRegion& frontCap, float phase = 0.0f);

    // A convex slab between two outlines of the same point count (top and
    // bottom), such as a wing or a fin. Top and bottom map onto `skin` by
    // their x/y extent (or y/z for an upright fin), the edges onto a strip of it.
    void Slab(const std::vector<Point3Vexo>& top, const std::vector<Point3Vexo>& bottom,
              const UVRegion& skin);

    // The same slab mirrored to the other side of x = 0.
    void SlabPair(const std::vector<Point3Vexo>& top, const std::vector<Point3Vexo>& bottom,
                  const UVRegion& skin);

    // A rough rock around `centre`: a subdivided octahedron whose corners are
    // pushed in and out by a noise of the given seed, stretched by `axes`.
    // Texture coordinates repeat every `tile` units.
    void Rock(const Point3Vexo& centre, const Point3Vexo& axes, unsigned seed, float roughness, float tile);

    int NumVerts() const { return static_cast<int>(positions.size()); }
    int NumTris() const { return static_cast<int>(indices.size() / 3); }

    // Writes the mesh as a model file owning `material`, with its corners
    // welded (those sharing a position and texture coordinate, on faces
    // meeting at less than 40 degrees, become one vertex with the mean
    // normal; the rest stay as seams), its progressive mesh and four
    // reduced topologies, and the colliders chosen. False when the mesh is
    // too large or the file cannot be written.
    bool WriteModel(const Str& path, MaterialVexo* material, const ColliderChoice& colliders = {}) const;

private:
    std::vector<Point3Vexo> positions;
    std::vector<Point3Vexo> normals;
    std::vector<Point2Vexo> uvs;
    std::vector<unsigned short> indices;
};

// Deterministic hashing for noise: the same inputs give the same numbers on
// every build.
unsigned Hash(unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0);
// A hash to 0..1.
float Hash01(unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0);

} // namespace content
