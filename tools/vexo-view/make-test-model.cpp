// vexo-view-testmodel FILE: writes a model file holding a unit cube (sides
// from -1 to 1, one normal per face, counter-clockwise triangles), the
// model the viewer's automated check looks at.

#include <Vexo/Model.h>
#include <Vexo/Primitive.h>
#include <Vexo/Topology.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexo-view-testmodel FILE\n");
        return 2;
    }
    // Each face: its normal and two axes spanning it, with right x up = normal
    // so that the corners run counter-clockwise seen from outside.
    struct Face {
        float n[3], r[3], u[3];
    } faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    Model model(argv[1]);
    model.SetNumVerts(24, false, Model::CHANNEL_VERTS | Model::CHANNEL_NORMALS);
    auto* prim = new PrimitiveVexo(PRIM_TRIANGLES, FRONT_CCW, 36);
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            float p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = faces[f].n[k] + corner[c][0] * faces[f].r[k] + corner[c][1] * faces[f].u[k];
            model.SetVert(4 * f + c, p);
            model.SetNormal(4 * f + c, faces[f].n);
        }
        const int tri[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            prim->SetVert(6 * f + i, static_cast<unsigned short>(4 * f + tri[i]));
    }
    auto* topo = new Topology();
    topo->AddPrim(prim);
    topo->SetTopoVerts(24);
    topo->SetUsedVerts(24);
    model.SetBaseTopo(topo);
    if (!model.Save()) {
        std::fprintf(stderr, "vexo-view-testmodel: could not write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
