#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Base.h>
#include <Utils/Point.h>

// Class ids of the light family ("LIT" and the kind in the high byte). The
// kind number is also what scripts and network messages call the light kind.
constexpr ClassID ID_LIGHT = MakeClassID("LIT", 1);     // 0x0154494C
constexpr ClassID ID_OMNILIGHT = MakeClassID("LIT", 2); // 0x0254494C
constexpr ClassID ID_SPOTLIGHT = MakeClassID("LIT", 3); // 0x0354494C

// A directional light: plain values that the render system hands to the back
// end (RenderSystem::RenderLight). Lights are not written to streams; they are
// made by class id when a remote object arrives with one.
class VEXO_API LightVexo : public Base {
public:
    LightVexo();
    ~LightVexo() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;

    // A marker colour for debug drawings; never passed on as a light colour.
    AColorVexo color;
    AColorVexo diffuse;
    AColorVexo specular;
    // Where the light shines from: (0, 0, 1, 0) is a light from +z. w = 0
    // keeps it directional.
    Point4Vexo dir;
    bool enabled;
    // Free for the owner's bookkeeping; the engine does not read it.
    int index;
};

// A point light with constant, linear and quadratic attenuation.
class VEXO_API OmniLight : public LightVexo {
public:
    OmniLight();
    // Diffuse and specular both c, at p.
    OmniLight(const AColorVexo& c, const Point3Vexo& p);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;

    Point4Vexo pos;   // w = 1: a position
    Point3Vexo atten; // constant, linear, quadratic
};

// A point light with a cone around spotDir (cut-off in degrees).
class VEXO_API SpotLight : public OmniLight {
public:
    SpotLight();
    SpotLight(const AColorVexo& c, const Point3Vexo& p, const Point3Vexo& dir, float cutoff, float exponent);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;

    Point3Vexo spotDir;
    float spotCutoff;
    float spotExp;
};
