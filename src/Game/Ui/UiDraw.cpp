/*
 * Draws text, rectangles, lines and markers in window pixels on top of a frame. A Scope2D switches
 * the camera and the render states to flat drawing for as long as it lives, and the helpers rely
 * on it for projection and blending. Shapes without texture share one routine that turns texturing
 * off, lets a callback emit the vertices and puts the state back. The helpers leave the current
 * colour changed, so each sets its own before drawing.
 */
#include "Ui/UiDraw.h"
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegToRad = 3.14159265f / 180.0f;
// The two blend factors are saved although the constructor leaves them alone, so code inside a
// scope may change them. The destructor pops as many states as this list holds.
constexpr RenderStateID kSavedStates[] = {RS_LIGHTING,   RS_DEPTH_TEST, RS_DEPTH_WRITE, RS_BLENDING,
                                          RS_TEXTURING0, RS_CULL_FACE,  RS_SRC_BLEND,   RS_DEST_BLEND};
constexpr int kSavedCount = static_cast<int>(sizeof(kSavedStates) / sizeof(kSavedStates[0]));

void Vertex(RenderSystem* rs, float x, float y)
{
    const float v[2] = {x, y};
    rs->Vertex2(v);
}

// A shape without texture, the texturing state restored afterwards.
template <class Draw> void Untextured(const AColorVexo& color, PrimTypeID type, Draw draw)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    rs->PushState(RS_TEXTURING0);
    rs->SetStateBool(RS_TEXTURING0, false);
    rs->Color(color);
    rs->BeginDraw(type);
    draw(rs);
    rs->EndDraw();
    rs->PopStates(1);
}

} // namespace

Scope2D::Scope2D(CameraVexo* cam) : camera(cam)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !camera)
        return;
    // Set only once both the render system and the camera are known, so the destructor pops
    // nothing that was not pushed.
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
    // Perspective is set whatever the camera used before, so a scope opened inside another would
    // end the outer one's pixel projection early.
    camera->SetPersp();
}

int UiScale(int width, int height)
{
    // Integer division keeps the steps whole, and the tighter side decides: 1920 x 1080 gives 1,
    // 2000 x 1500 gives 2.
    return std::max(1, std::min(width / 1000, height / 750));
}

Texture* UiTexture(int id)
{
    if (id < 0)
        return nullptr;
    Texture* texture = texLib[id];
    if (texture && !texture->IsSetup())
        texture->Setup();
    // Checked again because Setup may have failed; such a texture is tried anew at the next call.
    return texture && texture->IsSetup() ? texture : nullptr;
}

void UiText(Font* font, const Str& text, float x, float y, float scale, const AColorVexo& color)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !font || !font->IsValid() || text.IsEmpty())
        return;
    rs->Color(color);
    rs->PushXForm(nullptr);
    // Moving before scaling keeps x and y in pixels, so the scale acts on the glyphs only.
    // Rounding down puts the text on whole pixels.
    rs->Translate(Point3Vexo(std::floor(x), std::floor(y), 0.0f));
    rs->ScaleUniform(scale);
    font->DrawString(text, 0.0f, 0.0f);
    rs->PopXForm();
}

float UiTextWidth(Font* font, const Str& text, float scale)
{
    if (!font)
        return 0.0f;
    return static_cast<float>(std::max(0, font->GetStringWidth(text))) * scale;
}

Str UiFitText(Font* font, const Str& text, float scale, float maxWidth)
{
    if (!font || UiTextWidth(font, text, scale) <= maxWidth)
        return text;
    // Counts in cells of equal width: with a character of 8, spacing 1 and scale 2 a cell is 18,
    // so 100 pixels hold 5 characters. A negative maxWidth gives none.
    const float cell = static_cast<float>(font->GetCharWidth() + font->GetSpacing()) * scale;
    const int chars = cell > 0.0f ? static_cast<int>(std::max(0.0f, maxWidth) / cell) : 0;
    return text.Substr(0, chars);
}

bool UiTexturedRect(Texture* texture, float x, float y, float width, float height, const AColorVexo& color,
                    float insetU, float insetV)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !texture)
        return false;
    rs->PushState(RS_TEXTURING0);
    rs->SetStateBool(RS_TEXTURING0, true);
    rs->SetTexture(texture, 0, nullptr);
    rs->Color(color);
    const float u0 = insetU, v0 = insetV, u1 = 1.0f - insetU, v1 = 1.0f - insetV;
    // Each corner is x, y, u, v, so c + 2 points at its texture coordinates. These are sent first,
    // as they belong to the vertex that follows.
    const float corners[4][4] = {
        {x, y, u0, v0}, {x + width, y, u1, v0}, {x + width, y + height, u1, v1}, {x, y + height, u0, v1}};
    rs->BeginDraw(PRIM_QUADS);
    for (const auto& c : corners) {
        rs->TexCoord2(c + 2);
        rs->Vertex2(c);
    }
    rs->EndDraw();
    rs->PopStates(1);
    return true;
}

void UiRect(float x, float y, float width, float height, const AColorVexo& color)
{
    Untextured(color, PRIM_QUADS, [&](RenderSystem* rs) {
        Vertex(rs, x, y);
        Vertex(rs, x + width, y);
        Vertex(rs, x + width, y + height);
        Vertex(rs, x, y + height);
    });
}

void UiFrame(float x, float y, float width, float height, const AColorVexo& color)
{
    // Pixel centres, so the lines land on whole pixels.
    const float x0 = std::floor(x) + 0.5f, y0 = std::floor(y) + 0.5f;
    // One less than the width, as both end pixels count: x 5.3 and width 10 give lines at 5.5 and
    // 14.5, covering pixels 5 to 14.
    const float x1 = x0 + std::max(0.0f, std::floor(width) - 1.0f);
    const float y1 = y0 + std::max(0.0f, std::floor(height) - 1.0f);
    Untextured(color, PRIM_LINE_LOOP, [&](RenderSystem* rs) {
        Vertex(rs, x0, y0);
        Vertex(rs, x1, y0);
        Vertex(rs, x1, y1);
        Vertex(rs, x0, y1);
    });
}

void UiLine(float x0, float y0, float x1, float y1, const AColorVexo& color)
{
    Untextured(color, PRIM_LINES, [&](RenderSystem* rs) {
        Vertex(rs, x0, y0);
        Vertex(rs, x1, y1);
    });
}

void UiBrackets(float x, float y, float r, float angle, const AColorVexo& color)
{
    const float c = std::cos(angle * kDegToRad), s = std::sin(angle * kDegToRad);
    const float arm = r * 0.4f;
    Untextured(color, PRIM_LINES, [&](RenderSystem* rs) {
        auto put = [&](float px, float py) { Vertex(rs, x + px * c - py * s, y + px * s + py * c); };
        // The two bits of corner choose the signs of x and y. With r 10 the arm is 4, so corner 3
        // draws from (10, 10) to (6, 10) and to (10, 6) before the turn.
        for (int corner = 0; corner < 4; ++corner) {
            const float sx = (corner & 1) ? 1.0f : -1.0f;
            const float sy = (corner & 2) ? 1.0f : -1.0f;
            put(sx * r, sy * r);
            put(sx * (r - arm), sy * r);
            put(sx * r, sy * r);
            put(sx * r, sy * (r - arm));
        }
    });
}

void UiPointer(float x, float y, float r, float angle, float size, const AColorVexo& color)
{
    const float a = angle * kDegToRad;
    // Sine goes with x, so angles run clockwise from up, while UiBrackets turns counterclockwise.
    // At angle 0, r 20 and size 10 the tip is 20 above the centre and the base corners are 30
    // above it, 6 to each side.
    const float dx = std::sin(a), dy = std::cos(a);
    const float tipX = x + dx * r, tipY = y + dy * r;
    const float baseX = x + dx * (r + size), baseY = y + dy * (r + size);
    Untextured(color, PRIM_TRIANGLES, [&](RenderSystem* rs) {
        Vertex(rs, tipX, tipY);
        Vertex(rs, baseX - dy * size * 0.6f, baseY + dx * size * 0.6f);
        Vertex(rs, baseX + dy * size * 0.6f, baseY - dx * size * 0.6f);
    });
}
