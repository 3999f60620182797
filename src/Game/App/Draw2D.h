#pragma once
#include <Utils/Point.h>

class CameraVexo;

// Screen-space drawing over a frame: one unit per pixel, origin at the lower
// left, unlit, no depth test, blended. Scope2D restores the states, the
// transform and the camera's projection when it ends.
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

// A filled rectangle in the current colour, untextured.
void DrawRect2D(float x, float y, float width, float height, const AColorVexo& color);
