// make-props DATA_DIR
//
// Builds the models of everything that flies or is hit besides the ships:
// shots, effect sprites, asteroids, the station, and the objects of the game modes, as
// model files under DATA_DIR/Models. Their textures are painted by
// make-art. Lengths are world units (ships are 10 to 30 long); y points
// forward and z up.
#include <ToolArgs.h>
#include "PropMesh.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace {

using namespace props;
using P = Point3Vexo;

constexpr float kPi = 3.14159265f;

// A bolt 11 long: two thin crossed cards, a streak from every side, and a
// small card across its head, the glow that shows when it flies at or away
// from the eye.
void Laser(PropMesh& m)
{
    const float half = 5.5f, w = 0.4f, g = 0.7f, head = half - 1.0f;
    m.Card(P(-w, -half, 0), P(w, -half, 0), P(w, half, 0), P(-w, half, 0));
    m.Card(P(0, -half, -w), P(0, -half, w), P(0, half, w), P(0, half, -w));
    m.Card(P(-g, head, -g), P(g, head, -g), P(g, head, g), P(-g, head, g));
}

// About 4 long: body, nose cone, nozzle and four tail fins.
void Missile(PropMesh& m)
{
    const Frame f;
    m.Tube(f, -1.8f, 1.2f, 0.3f, 0.3f, 12, 1.0f, 0.1f, 0.8f, false);
    m.Tube(f, 1.2f, 2.1f, 0.3f, 0.0f, 12, 1.0f, 0.8f, 1.0f, false);
    m.Tube(f, -2.0f, -1.8f, 0.22f, 0.3f, 12, 1.0f, 0.0f, 0.1f, true);
    for (int k = 0; k < 4; ++k) {
        const float a = kPi * 0.25f + k * kPi * 0.5f;
        Frame fin = Frame::At(P(std::cos(a) * 0.45f, -1.35f, std::sin(a) * 0.45f));
        fin.x = P(std::cos(a), 0, std::sin(a));
        fin.z = P(-std::sin(a), 0, std::cos(a));
        m.Box(fin, P(0.25f, 0.4f, 0.03f), 1.0f);
    }
}

// A unit square in the x-z plane. A particle effect draws one per particle
// turned to face the eye, so that a fire or spark texture reads as a glow
// and not as paint on a solid shape.
void Sprite(PropMesh& m)
{
    m.Card(P(-0.5f, 0, -0.5f), P(0.5f, 0, -0.5f), P(0.5f, 0, 0.5f), P(-0.5f, 0, 0.5f));
}

void AsteroidSmall(PropMesh& m)
{
    m.Rock(P(0, 0, 0), P(10, 9, 8), 17, 0.35f, 2, 12.0f);
}
void AsteroidMedium(PropMesh& m)
{
    m.Rock(P(0, 0, 0), P(36, 30, 26), 29, 0.30f, 3, 30.0f);
}
void AsteroidLarge(PropMesh& m)
{
    m.Rock(P(0, 0, 0), P(100, 88, 80), 41, 0.28f, 3, 60.0f);
}

// A wheel station about 420 across: a hub along z with docking towers, a
// ring on four spokes, and two solar wings.
void Station(PropMesh& m)
{
    const float tile = 40.0f;
    const Frame up = Frame::Along(P(0, 0, 0), P(0, 0, 1));
    m.TiledTube(up, -70.0f, 70.0f, 36.0f, 36.0f, 24, tile);
    m.TiledTube(up, 70.0f, 100.0f, 24.0f, 12.0f, 16, tile);
    m.TiledTube(up, -100.0f, -70.0f, 12.0f, 24.0f, 16, tile);
    m.TiledTube(up, 100.0f, 130.0f, 4.0f, 4.0f, 8, tile); // antenna mast
    const Frame ring = Frame::Along(P(0, 0, 0), P(0, 0, 1));
    m.Torus(ring, 170.0f, 16.0f, 48, 10, tile);
    for (int k = 0; k < 4; ++k) {
        const float a = k * kPi * 0.5f;
        const P dir(std::cos(a), std::sin(a), 0);
        m.TiledTube(Frame::Along(P(0, 0, 0), dir), 34.0f, 158.0f, 7.0f, 7.0f, 10, tile, false);
        // A module on the ring at each spoke.
        Frame pod = Frame::At(dir * 170.0f);
        pod.x = dir;
        pod.y = P(-dir.y, dir.x, 0);
        m.Box(pod, P(22, 30, 22), tile);
    }
    for (float side : {-1.0f, 1.0f}) {
        const Frame arm = Frame::Along(P(0, 0, side * 110.0f), P(1, 1, 0));
        m.TiledTube(arm, -60.0f, 60.0f, 3.0f, 3.0f, 8, tile, true);
        m.Box(Frame::At(P(side * 55.0f, side * 55.0f, side * 110.0f)), P(26, 26, 1.5f), tile);
    }
}

// A landing pad about 90 across with a tower, beacons and a service arch.
void RepairBase(PropMesh& m)
{
    const float tile = 32.0f;
    const Frame up = Frame::Along(P(0, 0, 0), P(0, 0, 1));
    m.Tube(up, -6.0f, 0.0f, 46.0f, 46.0f, 6, 6.0f, 0.0f, 0.25f, true);
    m.Tube(up, -14.0f, -6.0f, 30.0f, 40.0f, 6, 6.0f, 0.25f, 0.5f, true);
    m.TiledTube(up, 0.0f, 30.0f, 8.0f, 6.0f, 12, tile);
    m.Sphere(Frame::At(P(0, 0, 34)), P(9, 9, 6), 6, 12, tile);
    for (int k = 0; k < 6; ++k) {
        const float a = k * kPi / 3.0f;
        const P foot(std::cos(a) * 40.0f, std::sin(a) * 40.0f, 0.0f);
        m.Box(Frame::At(foot + P(0, 0, 3.0f)), P(2, 2, 3), tile);
        m.TiledTube(Frame::Along(foot, P(0, 0, 1)), 6.0f, 10.0f, 1.5f, 0.5f, 6, tile);
    }
    for (float side : {-1.0f, 1.0f})
        m.Box(Frame::At(P(side * 26.0f, 0, 14.0f)), P(2.5f, 3, 14), tile);
    m.Box(Frame::At(P(0, 0, 29.0f)), P(28.5f, 3, 2), tile);
}

// An alien artefact about 6 high: a crystal in a tilted ring.
void Tech(PropMesh& m)
{
    m.Crystal(Frame(), 1.6f, 3.0f, 6, 2.0f);
    m.Torus(Frame::Along(P(0, 0, 0), P(0.3f, 0.2f, 1.0f)), 2.6f, 0.25f, 24, 6, 2.0f);
}

// An energy core about 5 across in three rings.
void PowerUp(PropMesh& m)
{
    m.Sphere(Frame(), P(1.4f, 1.4f, 1.4f), 8, 12, 3.0f);
    m.Torus(Frame::Along(P(0, 0, 0), P(0, 0, 1)), 2.3f, 0.2f, 24, 6, 3.0f);
    m.Torus(Frame::Along(P(0, 0, 0), P(1, 0, 0)), 2.3f, 0.2f, 24, 6, 3.0f);
    m.Torus(Frame::Along(P(0, 0, 0), P(0, 1, 0)), 2.3f, 0.2f, 24, 6, 3.0f);
}

// A cargo container 20 long with a frame around its edges.
void Container(PropMesh& m)
{
    const float tile = 10.0f;
    m.Box(Frame(), P(5.5f, 9.5f, 5.5f), tile);
    for (float x : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f})
            m.Box(Frame::At(P(x * 5.6f, 0, z * 5.6f)), P(0.5f, 10, 0.5f), tile);
    for (float y : {-1.0f, 1.0f}) {
        m.Box(Frame::At(P(0, y * 9.6f, 5.6f)), P(6.1f, 0.5f, 0.5f), tile);
        m.Box(Frame::At(P(0, y * 9.6f, -5.6f)), P(6.1f, 0.5f, 0.5f), tile);
        m.Box(Frame::At(P(5.6f, y * 9.6f, 0)), P(0.5f, 0.5f, 6.1f), tile);
        m.Box(Frame::At(P(-5.6f, y * 9.6f, 0)), P(0.5f, 0.5f, 6.1f), tile);
    }
}

// A data port about 30 high: a base, a mast and a dish facing forward.
void DataPort(PropMesh& m)
{
    const float tile = 12.0f;
    const Frame up = Frame::Along(P(0, 0, 0), P(0, 0, 1));
    m.Tube(up, -15.0f, -11.0f, 9.0f, 7.0f, 8, 4.0f, 0.0f, 0.3f, true);
    m.TiledTube(up, -11.0f, 6.0f, 2.0f, 1.5f, 10, tile);
    m.Box(Frame::At(P(0, 0, -8.0f)), P(5, 5, 2), tile);
    const Frame dish = Frame::Along(P(0, 0, 8.0f), P(0, 1, 0.35f));
    m.Tube(dish, 0.0f, 3.0f, 10.0f, 2.0f, 16, 4.0f, 0.0f, 1.0f, true);
    m.TiledTube(dish, -2.0f, 9.0f, 0.5f, 0.3f, 6, tile);
    m.Sphere(Frame::At(dish.Place(P(0, 9.5f, 0))), P(0.9f, 0.9f, 0.9f), 4, 8, tile);
}

// A gravity well about 26 across: a core inside two crossed rings.
void GravityWell(PropMesh& m)
{
    m.Sphere(Frame(), P(4, 4, 4), 10, 16, 8.0f);
    m.Torus(Frame::Along(P(0, 0, 0), P(0.2f, 0, 1)), 10.0f, 1.2f, 36, 8, 8.0f);
    m.Torus(Frame::Along(P(0, 0, 0), P(1, 0, 0.2f)), 12.5f, 0.9f, 36, 8, 8.0f);
}

// A gun turret about 16 across: a foot, a dome and twin barrels forward.
void DefenceGun(PropMesh& m)
{
    const float tile = 8.0f;
    const Frame up = Frame::Along(P(0, 0, 0), P(0, 0, 1));
    m.Tube(up, -6.0f, -3.0f, 8.0f, 6.0f, 10, 4.0f, 0.0f, 0.4f, true);
    m.Sphere(Frame::At(P(0, 0, -1.0f)), P(5, 5, 4), 8, 14, tile);
    for (float side : {-1.0f, 1.0f}) {
        const Frame barrel = Frame::Along(P(side * 1.6f, 0, 0), P(0, 1, 0));
        m.TiledTube(barrel, 2.0f, 11.0f, 0.8f, 0.6f, 8, tile);
    }
}

struct Design {
    const char* path;
    void (*build)(PropMesh&);
    Finish finish;
};

} // namespace

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed =
        tools::ParseToolArgs(argc, argv, "make-props",
                             "Usage: make-props DATA_DIR\n"
                             "Builds the models of shots, effect sprites, asteroids, the station, the\n"
                             "repair base and the mode objects under DATA_DIR/Models (their textures\n"
                             "come from make-art). The same bytes on every run.\n"
                             "  -h, --help  show this text\n",
                             {}, 1, 1, args);
    if (parsed >= 0)
        return parsed;
    namespace fs = std::filesystem;
    const fs::path root = fs::path(args.files[0]) / "Models";
    const Design designs[] = {
        {"Weapons/Laser.mdl", Laser, {"Laser.tga", 0.0f, 1.0f, 1.0f}},
        {"Weapons/Missile.mdl", Missile, {"Missile.tga", 0.5f, 24.0f}},
        {"Effects/Sprite.mdl", Sprite, {"Explosion.tga", 0.0f, 1.0f, 1.0f}},
        {"Scenery/AsteroidSmall.mdl", AsteroidSmall, {"Asteroid.tga", 0.05f, 4.0f, 0.0f, true}},
        {"Scenery/AsteroidMedium.mdl", AsteroidMedium, {"AsteroidOre.tga", 0.15f, 8.0f, 0.0f, true}},
        {"Scenery/AsteroidLarge.mdl", AsteroidLarge, {"AsteroidIce.tga", 0.35f, 12.0f, 0.0f, true}},
        {"Scenery/Station.mdl", Station, {"Station.tga", 0.4f, 24.0f, 0.0f, true}},
        {"Objects/RepairBase.mdl", RepairBase, {"RepairBase.tga", 0.3f, 16.0f, 0.0f, true}},
        {"Objects/Tech.mdl", Tech, {"Tech.tga", 0.6f, 32.0f, 0.3f}},
        {"Objects/PowerUp.mdl", PowerUp, {"PowerUp.tga", 0.6f, 32.0f, 0.4f}},
        {"Objects/Container.mdl", Container, {"Container.tga", 0.2f, 8.0f}},
        {"Objects/DataPort.mdl", DataPort, {"DataPort.tga", 0.4f, 16.0f, 0.1f}},
        {"Objects/GravityWell.mdl", GravityWell, {"GravityWell.tga", 0.2f, 8.0f, 0.5f}},
        {"Objects/DefenceGun.mdl", DefenceGun, {"DefenceGun.tga", 0.5f, 24.0f}},
    };
    for (const Design& d : designs) {
        const fs::path path = root / d.path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "make-props: cannot make '%s': %s\n", path.parent_path().c_str(),
                         ec.message().c_str());
            return 1;
        }
        PropMesh mesh;
        d.build(mesh);
        if (!mesh.Write(path.c_str(), d.finish))
            return 1;
    }
    return 0;
}
