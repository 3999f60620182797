/*
 * Puts the renderer into screen space for the lifetime of a Scope2D and draws plain rectangles.
 * The constructor pushes the states and the transform and the destructor pops them, so pushes made
 * in between must be balanced.
 */
#include "Draw2D.h"
#include <Vexo/Camera.h>
#include <Vexo/RendSys.h>

namespace {
// The blend factors are saved although the constructor leaves them alone, so drawing code inside
// the scope may change them.
constexpr RenderStateID kSavedStates[] = {RS_LIGHTING,   RS_DEPTH_TEST, RS_DEPTH_WRITE, RS_BLENDING,
                                          RS_TEXTURING0, RS_CULL_FACE,  RS_SRC_BLEND,   RS_DEST_BLEND};
constexpr int kSavedCount = static_cast<int>(sizeof(kSavedStates) / sizeof(kSavedStates[0]));
} // namespace

Scope2D::Scope2D(CameraVexo* cam) : camera(cam)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !camera)
        return;
    // Set only when there is a renderer and a camera; without it the destructor pops nothing.
    active = true;
    camera->SetOrtho();
    rs->PushXForm(nullptr);
    rs->ResetViewTransform();
    for (RenderStateID id : kSavedStates)
        rs->PushState(id);
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_DEPTH_TEST, false);
    rs->SetStateBool(RS_DEPTH_WRITE, false);
    rs->SetStateBool(RS_BLENDING, true);
    rs->SetStateBool(RS_TEXTURING0, true);
    rs->SetStateBool(RS_CULL_FACE, false);
}

Scope2D::~Scope2D()
{
    if (!active)
        return;
    RenderSystem* rs = RenderSystem::instance;
    rs->PopStates(kSavedCount);
    rs->PopXForm();
    rs->Color(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    camera->SetPersp();
}

void DrawRect2D(float x, float y, float width, float height, const AColorVexo& color)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->PushState(RS_TEXTURING0);
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->Color(color);
    const float corners[4][2] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    rs->BeginDraw(PRIM_QUADS);
    for (const auto& corner : corners)
        rs->Vertex2(corner);
    rs->EndDraw();
    // Only the texturing state is restored; the colour stays set after the call.
    rs->PopStates(1);
}
