#include "Ships.h"

#include <vector>

namespace content {

namespace {

constexpr float kQuarterTurn = 3.14159265f / 8.0f; // flat top and bottom on 8-sided lofts

using Outline = std::vector<Point3Vexo>;

// An outline given as (x, y) points at height z.
Outline Flat(std::initializer_list<std::pair<float, float>> xy, float z)
{
    Outline o;
    for (const auto& [x, y] : xy)
        o.emplace_back(x, y, z);
    return o;
}

// A wing from its root chord at x = rootX to its tip chord at x = tipX,
// thinning from `rootThick` to `tipThick`, raised to `tipZ` at the tip.
void WingPair(MeshBuilder& mesh, float rootX, float rootFront, float rootBack, float rootZ, float rootThick,
              float tipX, float tipFront, float tipBack, float tipZ, float tipThick)
{
    const Outline top = {{rootX, rootFront, rootZ + rootThick * 0.5f},
                         {tipX, tipFront, tipZ + tipThick * 0.5f},
                         {tipX, tipBack, tipZ + tipThick * 0.5f},
                         {rootX, rootBack, rootZ + rootThick * 0.5f}};
    Outline bottom = top;
    bottom[0].z -= rootThick;
    bottom[1].z -= tipThick;
    bottom[2].z -= tipThick;
    bottom[3].z -= rootThick;
    mesh.SlabPair(top, bottom, kHullRegion);
}

// An upright fin at x from its base (y front, y back, z) to its top (y
// front, y back, z), `thick` wide; `lean` moves the top outward.
void FinAt(MeshBuilder& mesh, float x, float baseFront, float baseBack, float baseZ, float topFront,
           float topBack, float topZ, float thick, float lean, bool pair)
{
    const float sign = x < 0 ? -1.0f : 1.0f;
    const float topX = x + sign * lean;
    const Outline outer = {{x + thick * 0.5f, baseFront, baseZ},
                           {topX + thick * 0.5f, topFront, topZ},
                           {topX + thick * 0.5f, topBack, topZ},
                           {x + thick * 0.5f, baseBack, baseZ}};
    Outline inner = outer;
    for (Point3Vexo& p : inner)
        p.x -= thick;
    if (pair)
        mesh.SlabPair(outer, inner, kHullRegion);
    else
        mesh.Slab(outer, inner, kHullRegion);
}

// A round engine pod at (x, z) from y0 (the nozzle) forward to y1.
void Engine(MeshBuilder& mesh, float x, float z, float y0, float y1, float radius)
{
    const float len = y1 - y0;
    mesh.Loft({{y0, radius * 0.92f, radius * 0.92f, z, x},
               {y0 + len * 0.12f, radius, radius, z, x},
               {y0 + len * 0.75f, radius, radius, z, x},
               {y1, radius * 0.55f, radius * 0.55f, z, x}},
              10, 0.0f, kHullRegion, kEngineRegion, kHullRegion);
}

void Canopy(MeshBuilder& mesh, float y0, float y1, float hw, float hh, float z, float noseDrop)
{
    const float len = y1 - y0;
    mesh.Loft({{y0, 0.0f, 0.0f, z},
               {y0 + len * 0.2f, hw, hh, z},
               {y0 + len * 0.65f, hw * 0.92f, hh * 0.9f, z - noseDrop * 0.3f},
               {y1, 0.0f, 0.0f, z - noseDrop}},
              10, 0.0f, kGlassRegion, kGlassRegion, kGlassRegion);
}

// A heavy, boxy gunship with twin side engines and chin guns.
void BuildBulldog(MeshBuilder& mesh)
{
    mesh.Loft({{-8.0f, 2.0f, 1.4f},
               {-6.0f, 2.6f, 1.8f},
               {2.0f, 2.6f, 1.8f},
               {6.0f, 2.0f, 1.3f, -0.1f},
               {9.0f, 0.9f, 0.6f, -0.3f}},
              8, 0.6f, kHullRegion, kEngineRegion, kHullRegion, kQuarterTurn);
    Canopy(mesh, 0.5f, 6.2f, 1.0f, 0.8f, 1.6f, 0.5f);
    Engine(mesh, 3.4f, -0.3f, -9.5f, 1.0f, 1.25f);
    Engine(mesh, -3.4f, -0.3f, -9.5f, 1.0f, 1.25f);
    WingPair(mesh, 2.2f, 1.0f, -6.5f, -0.05f, 0.6f, 6.0f, -2.5f, -6.5f, -0.05f, 0.4f);
    for (float x : {-1.2f, 1.2f})
        mesh.Loft({{6.0f, 0.24f, 0.24f, -1.3f, x}, {10.5f, 0.2f, 0.2f, -1.3f, x}}, 6, 0.0f, kHullRegion,
                  kHullRegion, kEngineRegion);
    FinAt(mesh, 0.0f, -3.0f, -7.8f, 1.6f, -6.0f, -8.4f, 3.6f, 0.3f, 0.0f, false);
}

// A long, sleek cruiser with swept wings, twin tail fins and wing-tip pods.
void BuildCadillac(MeshBuilder& mesh)
{
    mesh.Loft({{-12.5f, 1.6f, 1.2f},
               {-9.0f, 2.2f, 1.6f},
               {0.0f, 2.0f, 1.5f},
               {6.0f, 1.5f, 1.1f},
               {11.0f, 0.7f, 0.5f, -0.2f},
               {13.5f, 0.0f, 0.0f, -0.3f}},
              12, 0.15f, kHullRegion, kEngineRegion, kHullRegion);
    Canopy(mesh, 1.5f, 9.0f, 0.85f, 0.65f, 1.25f, 0.6f);
    WingPair(mesh, 1.8f, 2.0f, -8.0f, 0.0f, 0.6f, 9.0f, -7.0f, -9.5f, 0.2f, 0.2f);
    Engine(mesh, 9.0f, 0.2f, -10.5f, -4.0f, 0.55f);
    Engine(mesh, -9.0f, 0.2f, -10.5f, -4.0f, 0.55f);
    FinAt(mesh, 1.3f, -7.0f, -12.0f, 1.0f, -11.0f, -13.0f, 4.5f, 0.3f, 0.9f, true);
}

// A small, quick interceptor with canards and two tall swept "ears".
void BuildRabbit(MeshBuilder& mesh)
{
    mesh.Loft({{-5.0f, 0.9f, 0.8f},
               {-3.5f, 1.1f, 0.9f},
               {1.5f, 0.9f, 0.7f},
               {4.0f, 0.4f, 0.3f, -0.1f},
               {5.8f, 0.0f, 0.0f, -0.15f}},
              10, 0.1f, kHullRegion, kEngineRegion, kHullRegion);
    Canopy(mesh, -0.5f, 3.4f, 0.55f, 0.45f, 0.8f, 0.35f);
    WingPair(mesh, 0.8f, 3.0f, 1.5f, 0.0f, 0.2f, 2.4f, 2.2f, 1.6f, 0.0f, 0.12f);
    WingPair(mesh, 0.8f, -1.0f, -4.5f, -0.2f, 0.3f, 3.6f, -3.8f, -5.5f, -0.4f, 0.15f);
    const Outline ear = {{0.6f, -1.5f, 0.5f}, {2.0f, -4.2f, 3.4f}, {2.2f, -5.8f, 3.4f}, {0.6f, -4.5f, 0.5f}};
    Outline earInner = ear;
    for (Point3Vexo& p : earInner)
        p.x -= 0.25f;
    mesh.SlabPair(ear, earInner, kHullRegion);
    Engine(mesh, 0.9f, -0.5f, -6.0f, -2.0f, 0.45f);
    Engine(mesh, -0.9f, -0.5f, -6.0f, -2.0f, 0.45f);
}

// A twin-hulled catamaran: two pontoons joined by a broad wing carrying a
// central cockpit pod.
void BuildSeacat(MeshBuilder& mesh)
{
    for (float x : {-3.2f, 3.2f})
        mesh.Loft({{-7.5f, 0.9f, 0.9f, 0.0f, x},
                   {-6.0f, 1.1f, 1.1f, 0.0f, x},
                   {3.0f, 1.0f, 1.0f, 0.0f, x},
                   {6.5f, 0.5f, 0.55f, -0.1f, x},
                   {8.0f, 0.0f, 0.0f, -0.2f, x}},
                  10, 0.3f, kHullRegion, kEngineRegion, kHullRegion);
    mesh.Slab(Flat({{-3.2f, 3.0f}, {3.2f, 3.0f}, {3.2f, -4.0f}, {-3.2f, -4.0f}}, 0.25f),
              Flat({{-3.2f, 3.0f}, {3.2f, 3.0f}, {3.2f, -4.0f}, {-3.2f, -4.0f}}, -0.25f), kHullRegion);
    mesh.Loft({{-3.5f, 0.7f, 0.6f, 0.5f},
               {-2.0f, 1.1f, 0.9f, 0.6f},
               {2.5f, 1.0f, 0.8f, 0.6f},
               {5.0f, 0.4f, 0.35f, 0.4f},
               {5.8f, 0.0f, 0.0f, 0.35f}},
              10, 0.2f, kHullRegion, kEngineRegion, kHullRegion);
    Canopy(mesh, 0.0f, 4.3f, 0.7f, 0.5f, 1.3f, 0.5f);
    FinAt(mesh, 3.2f, -3.5f, -7.0f, 0.8f, -5.5f, -7.5f, 3.0f, 0.24f, 0.3f, true);
}

// An insect-like raider: a thorax with bug-eye canopy, a thin waist, a
// striped abdomen ending in the engine, and two pairs of narrow wings.
void BuildWasp(MeshBuilder& mesh)
{
    mesh.Loft({{0.5f, 0.9f, 0.9f},
               {1.5f, 1.3f, 1.2f},
               {4.0f, 1.1f, 1.0f},
               {5.8f, 0.5f, 0.5f, -0.1f},
               {6.8f, 0.0f, 0.0f, -0.2f}},
              10, 0.0f, kHullRegion, kHullRegion, kHullRegion);
    mesh.Loft({{-1.2f, 0.45f, 0.45f}, {0.8f, 0.45f, 0.45f}}, 8, 0.0f, kEngineRegion, kEngineRegion,
              kEngineRegion);
    mesh.Loft({{-7.4f, 0.45f, 0.4f, 0.35f},
               {-6.5f, 0.9f, 0.8f, 0.3f},
               {-4.5f, 1.5f, 1.3f, 0.2f},
               {-2.0f, 1.4f, 1.3f, 0.1f},
               {-0.8f, 0.6f, 0.6f}},
              10, 0.0f, kHullRegion, kEngineRegion, kHullRegion);
    Canopy(mesh, 2.3f, 6.0f, 0.85f, 0.65f, 0.85f, 0.5f);
    WingPair(mesh, 0.9f, 2.5f, 1.0f, 0.6f, 0.12f, 6.0f, 0.2f, -0.9f, 1.4f, 0.08f);
    WingPair(mesh, 0.8f, 0.6f, -0.5f, 0.5f, 0.12f, 5.0f, -2.6f, -3.6f, 1.0f, 0.08f);
}

const ShipDesign kShips[] = {
    {"Bulldog", "ShipBulldog.tga", {{122, 130, 88}, {205, 150, 40}, 11}, BuildBulldog},
    {"Cadillac", "ShipCadillac.tga", {{222, 212, 192}, {150, 30, 36}, 23}, BuildCadillac},
    {"Rabbit", "ShipRabbit.tga", {{226, 229, 233}, {232, 112, 30}, 37}, BuildRabbit},
    {"Seacat", "ShipSeacat.tga", {{62, 132, 142}, {222, 226, 226}, 41}, BuildSeacat},
    {"Wasp", "ShipWasp.tga", {{226, 186, 42}, {32, 30, 28}, 53}, BuildWasp},
};

} // namespace

const ShipDesign* ShipDesigns(int& count)
{
    count = static_cast<int>(sizeof kShips / sizeof kShips[0]);
    return kShips;
}

void BuildDebris(MeshBuilder& mesh)
{
    mesh.Rock(Point3Vexo(0.0f, 0.0f, 0.0f), Point3Vexo(2.2f, 1.8f, 1.5f), 101, 0.28f, 2.0f);
    mesh.Rock(Point3Vexo(3.4f, 1.2f, 0.6f), Point3Vexo(1.3f, 1.1f, 0.9f), 202, 0.32f, 2.0f);
    mesh.Rock(Point3Vexo(-2.6f, 2.0f, -0.8f), Point3Vexo(1.0f, 1.2f, 0.8f), 303, 0.3f, 2.0f);
    mesh.Rock(Point3Vexo(0.8f, -2.8f, 0.9f), Point3Vexo(0.7f, 0.6f, 0.6f), 404, 0.35f, 2.0f);
}

} // namespace content
