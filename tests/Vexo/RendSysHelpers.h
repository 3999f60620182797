#pragma once

#include <Vexo/RendSys.h>

#include <string>
#include <vector>

namespace xformtest {

// A render system that keeps the model-view matrix stack on the CPU and
// records what is drawn, so transform hand-offs and debug drawings can be
// checked without a display. It leaves out the axis conversion of a real
// back end: Reset/SetModelTransform load the identity or the given matrix.
//
// Constructing one makes it RenderSystem::instance; destroying it clears the
// instance again.
class SoftRenderer : public RenderSystem {
public:
    struct Vertex {
        Point3Vexo pos; // after the current matrix
        AColorVexo colour;
    };
    struct Primitive {
        PrimTypeID type;
        std::vector<Vertex> vertices;
        bool lit;      // lighting state when drawing began
        bool textured; // texturing on unit 0 when drawing began
    };

    SoftRenderer();
    ~SoftRenderer() override;

    void ResetModelTransform() override;
    void SetModelTransform(const Matrix& m) override;
    void PushXForm(XForm* x) override;
    void PushXFormInv(XForm* x) override;
    void PopXForm() override;
    void GetMatrixFromStack(Matrix& out) override;
    void Translate(const Point3Vexo& v) override;
    void Scale(const Point3Vexo& v) override;
    void ScaleUniform(float s) override;
    void Rotate(const Point3Vexo& axis, float degrees) override;
    void MultMatrix(const Matrix& m) override;

    // Projection, viewport, lights and frame-buffer operations are only
    // recorded in `calls` ("Viewport(0,0,640,480)", "Persp", "Orto", "Clear(3)",
    // "Light(0,on)", "MatrixMode(1)", "Shot"); the view transform loads the
    // identity or the given matrix like the model transform.
    void RenderLight(int index, const LightVexo* light, XForm* x) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetOrtoProjection(int width, int height, float zNear, float zFar) override;
    void SetPerspProjection(float left, float right, float bottom, float top, float zNear,
                            float zFar) override;
    void ResetViewTransform() override;
    void SetViewTransform(const Matrix& m) override;
    void SetMatrixMode(int mode) override;
    void Clear(int flags) override;
    bool ScreenShot(const char* fileName, int width, int height) override;

    void BeginDraw(PrimTypeID type) override;
    void Vertex2(const float* v) override;
    void Vertex3(const float* v) override;
    void Vertex4(const float* v) override;
    void Normal3(const float* n) override;
    void Color(const AColorVexo& c) override;
    void TexCoord2(const float* t) override;
    void EndDraw() override;

    int StackDepth() const { return static_cast<int>(saved.size()); }
    int XFormStackTop() const { return xformTop; }

    Matrix current;
    std::vector<Matrix> saved;
    // One entry per matrix operation, e.g. "T(1,2,3)", "S(2)", "M", "R(0,0,1,90)".
    std::vector<std::string> calls;
    std::vector<Primitive> primitives;
    int pushesRefused = 0;

protected:
    void SetStateVar(RendStateValue& v) override;

private:
    void Push(XForm* x, bool inverse);

    AColorVexo colour;
    bool drawing = false;
    Primitive open;
};

// Rotation of `degrees` about a unit axis, as glRotate builds it.
Matrix RotationMatrix(const Point3Vexo& axis, float degrees);

} // namespace xformtest
