// Meshes of the props built from simple solids. Vertices are shared between
// the faces that meet at them with the same normal and texture coordinate,
// so smooth solids (tubes, spheres, tori, rocks) store each corner once.
// Every solid is placed by a Frame and takes its texture coordinates from
// its size in world units, so that one repeating texture covers the model.
#pragma once

#include <Utils/Point.h>
#include <Utils/Str.h>

#include <map>
#include <array>
#include <vector>

namespace props {

// A placement: origin and three axes (x right, y along, z up).
struct Frame {
    Point3Vexo origin{0, 0, 0};
    Point3Vexo x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};

    static Frame At(const Point3Vexo& origin);
    // Along `direction` (becomes y), with x kept as horizontal as possible.
    static Frame Along(const Point3Vexo& origin, const Point3Vexo& direction);
    Point3Vexo Place(const Point3Vexo& p) const;
    Point3Vexo Turn(const Point3Vexo& n) const;
};

// What a model file gets besides its mesh.
struct Finish {
    const char* texture;
    float specular = 0.3f;
    float shininess = 16.0f;
    float emitted = 0.0f;       // glow of its own, 0..1
    bool faceColliders = false; // one collider per triangle, for scenery
};

class PropMesh {
public:
    int Vertex(const Point3Vexo& p, const Point3Vexo& n, const Point2Vexo& uv);
    // A triangle facing the side its vertices' normals point to.
    void Tri(int a, int b, int c);
    void Quad(int a, int b, int c, int d);

    // A box of half sizes `half`, flat faces.
    void Box(const Frame& f, const Point3Vexo& half, float tile);
    // A tube along the frame's y from y0 (radius r0) to y1 (radius r1) with
    // smooth sides; closed ends where the radius is not 0. Around the tube
    // the texture runs `uRepeats` times; along it from v0 to v1.
    void Tube(const Frame& f, float y0, float y1, float r0, float r1, int sides, float uRepeats, float v0,
              float v1, bool caps = true);
    // A tube whose texture repeats every `tile` units.
    void TiledTube(const Frame& f, float y0, float y1, float r0, float r1, int sides, float tile,
                   bool caps = true);
    void Sphere(const Frame& f, const Point3Vexo& radii, int rings, int segments, float tile);
    // A ring around the frame's y axis.
    void Torus(const Frame& f, float major, float minor, int segments, int sides, float tile);
    // A two-pointed crystal along the frame's z, flat faces.
    void Crystal(const Frame& f, float radius, float height, int sides, float tile);
    // A lumpy rock: a subdivided icosahedron pushed in and out by noise.
    void Rock(const Point3Vexo& centre, const Point3Vexo& radii, unsigned seed, float roughness,
              int subdivisions, float tile);
    // A flat quad seen from both sides, from its four corners in order.
    void Card(const Point3Vexo& a, const Point3Vexo& b, const Point3Vexo& c, const Point3Vexo& d);

    int NumVerts() const { return static_cast<int>(positions.size()); }
    int NumTris() const { return static_cast<int>(indices.size() / 3); }
    // Writes the model file; false (with a message) when the mesh does not
    // fit 16-bit indices or the file cannot be written.
    bool Write(const Str& path, const Finish& finish) const;

private:
    std::vector<Point3Vexo> positions;
    std::vector<Point3Vexo> normals;
    std::vector<Point2Vexo> uvs;
    std::vector<unsigned> indices;
    std::map<std::array<long, 8>, int> known;
};

} // namespace props
