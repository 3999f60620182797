#pragma once
#include <Utils/Point.h>
#include <Utils/Str.h>

class CameraVexo;
class Font;
class Texture;

// Screen-space drawing over a frame, for the HUD, the score table, the
// console's backdrop and the menu.

// One unit per pixel, origin at the lower left, unlit, no depth test,
// blended. Scope2D restores the states, the transform and the camera's
// projection when it ends.
class Scope2D {
public:
    explicit Scope2D(CameraVexo* camera);
    ~Scope2D();
    Scope2D(const Scope2D&) = delete;
    Scope2D& operator=(const Scope2D&) = delete;
    bool Active() const { return active; }

private:
    CameraVexo* camera;
    bool active = false;
};

// The helpers below draw inside a Scope2D. Each does nothing without a
// render system.

// The text scale for a window: whole steps, so the bitmap font stays crisp;
// 1 up to about 1000 x 750, growing with the window.
int UiScale(int width, int height);

// The texture of a library id, uploaded when it is not yet; null for an id
// the texture library does not know or cannot load.
Texture* UiTexture(int id);

// Text with its lower-left corner at (x, y), each cell scale x scale
// pixels, in the given colour. Bytes without a glyph advance the pen.
void UiText(Font* font, const Str& text, float x, float y, float scale, const AColorVexo& color);
// Width in pixels of text at a scale (0 without a font).
float UiTextWidth(Font* font, const Str& text, float scale);
// The text cut so that it is at most maxWidth pixels wide at the scale.
Str UiFitText(Font* font, const Str& text, float scale, float maxWidth);

// A textured rectangle tinted by color; false (nothing drawn) when the
// texture is missing.
// inset: texture coordinates start and stop that far in from the edges (u, v).
bool UiTexturedRect(Texture* texture, float x, float y, float width, float height, const AColorVexo& color,
                    float insetU = 0.0f, float insetV = 0.0f);
// Untextured shapes in the current transform.
void UiRect(float x, float y, float width, float height, const AColorVexo& color);
void UiFrame(float x, float y, float width, float height, const AColorVexo& color);
void UiLine(float x0, float y0, float x1, float y1, const AColorVexo& color);
// Four corner brackets of a square of half-size r around (x, y), turned by
// angle degrees.
void UiBrackets(float x, float y, float r, float angle, const AColorVexo& color);
// A small filled triangle at distance r from (x, y) in direction angle
// degrees (0 is up), pointing inwards.
void UiPointer(float x, float y, float r, float angle, float size, const AColorVexo& color);
