/*
 * Gives a basic, a point and a spot light their starting values, type tests and copies. Each
 * derived constructor builds on its parent and overrides only what differs, and each IsA falls
 * back on its parent's answer. A static initialiser at the end registers all three classes while
 * the program starts.
 */
#include <Vexo/Light.h>

#include <Utils/ClassList.h>

LightVexo::LightVexo()
    : color(0.0f, 0.0f, 0.0f, 1.0f), diffuse(0.5f, 0.5f, 0.5f, 1.0f), specular(0.5f, 0.5f, 0.5f, 1.0f),
      dir(0.0f, 0.0f, 1.0f, 0.0f), enabled(true), index(-1)
{
}

LightVexo::~LightVexo() = default;

ClassID LightVexo::GetClassID() const
{
    return ID_LIGHT;
}

bool LightVexo::IsA(ClassID id) const
{
    return id == ID_LIGHT;
}

Base* LightVexo::Clone() const
{
    return new LightVexo(*this);
}

OmniLight::OmniLight() : pos(0.0f, 0.0f, 0.0f, 1.0f), atten(1.0f, 0.0f, 0.0f) {}

// The delegated constructor runs first, so color stays black and atten stays (1, 0, 0); only
// diffuse and specular take c.
OmniLight::OmniLight(const AColorVexo& c, const Point3Vexo& p) : OmniLight()
{
    diffuse = c;
    specular = c;
    // A w of 1 makes this a position, whereas dir in the base carries 0 as a direction.
    pos = Point4Vexo(p, 1.0f);
}

ClassID OmniLight::GetClassID() const
{
    return ID_OMNILIGHT;
}

bool OmniLight::IsA(ClassID id) const
{
    return id == ID_OMNILIGHT || LightVexo::IsA(id);
}

Base* OmniLight::Clone() const
{
    return new OmniLight(*this);
}

SpotLight::SpotLight() : spotDir(0.0f, 0.0f, -1.0f), spotCutoff(45.0f), spotExp(0.0f) {}

SpotLight::SpotLight(const AColorVexo& c, const Point3Vexo& p, const Point3Vexo& dir, float cutoff,
                     float exponent)
    : OmniLight(c, p), spotDir(dir), spotCutoff(cutoff), spotExp(exponent)
{
}

ClassID SpotLight::GetClassID() const
{
    return ID_SPOTLIGHT;
}

// A spot light answers true for three ids: its own, ID_OMNILIGHT and ID_LIGHT.
bool SpotLight::IsA(ClassID id) const
{
    return id == ID_SPOTLIGHT || OmniLight::IsA(id);
}

Base* SpotLight::Clone() const
{
    return new SpotLight(*this);
}

namespace {

[[maybe_unused]] const bool lightClassesRegistered = [] {
    const ClassReg table[] = {
        ClassRegOf<LightVexo>(ID_LIGHT, "Light", "Vexo"),
        ClassRegOf<OmniLight>(ID_OMNILIGHT, "OmniLight", "Vexo"),
        ClassRegOf<SpotLight>(ID_SPOTLIGHT, "SpotLight", "Vexo"),
    };
    return RegisterClasses(table, static_cast<int>(sizeof(table) / sizeof(table[0])));
}();

} // namespace
