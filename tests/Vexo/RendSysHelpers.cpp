#include "Vexo/RendSysHelpers.h"

#include <Vexo/XForm.h>

#include <cmath>
#include <cstdio>

namespace xformtest {

namespace {

// Values travel as doubles so one helper serves int and float callers; %g prints 640.0 as "640".
// Arguments beyond those the format uses are ignored.
std::string Format(const char* fmt, double a, double b = 0, double c = 0, double d = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

} // namespace

// Elements are laid out by columns. For 90 degrees about z, c is 0 and s is 1, so m[1] = 1 and
// m[4] = -1, which turns +x into +y. Elements not assigned here keep what a default Matrix holds.
Matrix RotationMatrix(const Point3Vexo& axisIn, float degrees)
{
    Point3Vexo a = axisIn.Normalized();
    double r = degrees * M_PI / 180.0;
    float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r)), t = 1.0f - c;
    Matrix m;
    m[0] = t * a.x * a.x + c;
    m[1] = t * a.x * a.y + s * a.z;
    m[2] = t * a.x * a.z - s * a.y;
    m[4] = t * a.x * a.y - s * a.z;
    m[5] = t * a.y * a.y + c;
    m[6] = t * a.y * a.z + s * a.x;
    m[8] = t * a.x * a.z + s * a.y;
    m[9] = t * a.y * a.z - s * a.x;
    m[10] = t * a.z * a.z + c;
    return m;
}

SoftRenderer::SoftRenderer()
{
    instance = this;
    // Starting values a back end would set.
    SetStateBool(RS_LIGHTING, false);
    SetStateBool(RS_TEXTURING0, false);
}

SoftRenderer::~SoftRenderer()
{
    // A renderer made later may have taken over `instance`; that one must stay registered.
    if (instance == this)
        instance = nullptr;
}

void SoftRenderer::ResetModelTransform()
{
    current.SetIdentity();
}

void SoftRenderer::SetModelTransform(const Matrix& m)
{
    current = m;
}

void SoftRenderer::Push(XForm* x, bool inverse)
{
    // A refused push saves nothing and is counted, so its matching pop can be swallowed and
    // callers may keep their pushes and pops balanced.
    if (!RecordXForm(x)) {
        ++pushesRefused;
        return;
    }
    // Saved before the transform is applied, so the pop brings back the matrix from before it. A
    // null transform still saves an entry but leaves `current` alone.
    saved.push_back(current);
    if (x) {
        if (inverse)
            x->MultInverseMatrix();
        else
            x->MultMatrix();
    }
}

void SoftRenderer::PushXForm(XForm* x)
{
    Push(x, false);
}

void SoftRenderer::PushXFormInv(XForm* x)
{
    Push(x, true);
}

void SoftRenderer::PopXForm()
{
    // Refused pushes are the newest, so their pops arrive first and must leave both stacks
    // untouched.
    if (pushesRefused > 0) {
        --pushesRefused;
        return;
    }
    // Testing `saved` first keeps DropXForm from being called when there is no matrix to restore.
    if (saved.empty() || !DropXForm())
        return;
    current = saved.back();
    saved.pop_back();
}

void SoftRenderer::GetMatrixFromStack(Matrix& out)
{
    out = current;
}

void SoftRenderer::Translate(const Point3Vexo& v)
{
    calls.push_back(Format("T(%g,%g,%g)", v.x, v.y, v.z));
    Matrix m;
    m.SetTranslation(v);
    current.Multiply(m);
}

void SoftRenderer::Scale(const Point3Vexo& v)
{
    calls.push_back(Format("S(%g,%g,%g)", v.x, v.y, v.z));
    Matrix m;
    m[0] = v.x;
    m[5] = v.y;
    m[10] = v.z;
    current.Multiply(m);
}

void SoftRenderer::ScaleUniform(float s)
{
    calls.push_back(Format("S(%g)", s));
    Matrix m;
    m[0] = m[5] = m[10] = s;
    current.Multiply(m);
}

void SoftRenderer::Rotate(const Point3Vexo& axis, float degrees)
{
    calls.push_back(Format("R(%g,%g,%g,%g)", axis.x, axis.y, axis.z, degrees));
    current.Multiply(RotationMatrix(axis, degrees));
}

void SoftRenderer::MultMatrix(const Matrix& m)
{
    calls.push_back("M");
    current.Multiply(m);
}

void SoftRenderer::RenderLight(int index, const LightVexo* light, XForm*)
{
    calls.push_back(Format(light ? "Light(%g,on)" : "Light(%g,off)", index));
}

void SoftRenderer::SetViewport(int x, int y, int width, int height)
{
    calls.push_back(Format("Viewport(%g,%g,%g,%g)", x, y, width, height));
}

void SoftRenderer::SetOrtoProjection(int, int, float, float)
{
    calls.push_back("Orto");
}

void SoftRenderer::SetPerspProjection(float, float, float, float, float, float)
{
    calls.push_back("Persp");
}

void SoftRenderer::ResetViewTransform()
{
    current.SetIdentity();
}

void SoftRenderer::SetViewTransform(const Matrix& m)
{
    current = m;
}

void SoftRenderer::SetMatrixMode(int mode)
{
    calls.push_back(Format("MatrixMode(%g)", mode));
}

void SoftRenderer::Clear(int flags)
{
    calls.push_back(Format("Clear(%g)", flags));
}

bool SoftRenderer::ScreenShot(const char*, int, int)
{
    calls.push_back("Shot");
    return false;
}

void SoftRenderer::BeginDraw(PrimTypeID type)
{
    drawing = true;
    // Replaces the whole primitive, so vertices from an earlier one are gone, and fixes the
    // lighting and texturing flags at this moment.
    open = Primitive{type, {}, GetStateBool(RS_LIGHTING), GetStateBool(RS_TEXTURING0)};
}

void SoftRenderer::Vertex2(const float* v)
{
    float p[3] = {v[0], v[1], 0.0f};
    Vertex3(p);
}

void SoftRenderer::Vertex3(const float* v)
{
    Point3Vexo p(v[0], v[1], v[2]);
    current.XFormPoint(p);
    // The colour set last is stored with the vertex; it carries over from one primitive to the
    // next.
    open.vertices.push_back(Vertex{p, colour});
}

void SoftRenderer::Vertex4(const float* v)
{
    Vertex3(v);
}

void SoftRenderer::Normal3(const float*) {}

void SoftRenderer::Color(const AColorVexo& c)
{
    colour = c;
}

void SoftRenderer::TexCoord2(const float*) {}

void SoftRenderer::EndDraw()
{
    // An EndDraw without a BeginDraw files nothing.
    if (drawing)
        primitives.push_back(open);
    drawing = false;
}

void SoftRenderer::SetStateVar(RendStateValue& v)
{
    RenderSystem::SetStateVar(v);
}

} // namespace xformtest
