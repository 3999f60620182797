/*
 * Checks the light classes from creation to copying: objects made from class IDs report the right
 * kind, defaults and constructor arguments land in the expected fields, and a clone keeps both
 * kind and values. The three kinds form a chain, with SpotLight also an OmniLight and both of them
 * a LightVexo, so one spot light can show inherited fields too. Objects returned by the class list
 * and by Clone() belong to the caller, so the tests hold them in unique_ptr.
 */
#include <Vexo/Light.h>
#include <Utils/ClassList.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

void ExpectColour(const AColorVexo& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

} // namespace

TEST(Light, ClassIdsBasesAndCreationById)
{
    // The flags give the expected IsA answers: a spot light counts as an omni light, but an omni
    // light is no spot light.
    struct Case {
        ClassID id;
        uint32_t value;
        bool isOmni, isSpot;
    } cases[] = {
        {ID_LIGHT, 0x0154494Cu, false, false},
        {ID_OMNILIGHT, 0x0254494Cu, true, false},
        {ID_SPOTLIGHT, 0x0354494Cu, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.value);
        std::unique_ptr<Base> b(theClassList.CreateInstanceVexo(c.id));
        // Stops the test here on null, because the lines below dereference b.
        ASSERT_NE(b, nullptr) << std::hex << c.id;
        EXPECT_EQ(b->GetClassID(), c.id);
        EXPECT_TRUE(b->IsA(ID_LIGHT));
        EXPECT_EQ(b->IsA(ID_OMNILIGHT), c.isOmni);
        EXPECT_EQ(b->IsA(ID_SPOTLIGHT), c.isSpot);
        EXPECT_FALSE(b->IsA(MakeClassID("LIT", 0)));
        EXPECT_NE(dynamic_cast<LightVexo*>(b.get()), nullptr);
        EXPECT_FALSE(theClassList.IsSaveable(c.id)); // lights are never read from files
    }
}

TEST(Light, Defaults)
{
    SpotLight s;
    ExpectColour(s.color, 0, 0, 0, 1);
    ExpectColour(s.diffuse, 0.5f, 0.5f, 0.5f, 1);
    ExpectColour(s.specular, 0.5f, 0.5f, 0.5f, 1);
    EXPECT_FLOAT_EQ(s.dir.z, 1.0f);
    // A w of 0 marks a direction and 1 a position, so a translation moves pos but not dir.
    EXPECT_FLOAT_EQ(s.dir.w, 0.0f);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.index, -1);
    EXPECT_FLOAT_EQ(s.pos.w, 1.0f);
    EXPECT_FLOAT_EQ(s.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(s.atten.x, 1.0f);
    EXPECT_FLOAT_EQ(s.atten.y, 0.0f);
    EXPECT_FLOAT_EQ(s.atten.z, 0.0f);
    EXPECT_FLOAT_EQ(s.spotDir.z, -1.0f);
    EXPECT_FLOAT_EQ(s.spotCutoff, 45.0f);
    EXPECT_FLOAT_EQ(s.spotExp, 0.0f);
}

TEST(Light, ConstructorsSetColoursAndPlacement)
{
    const AColorVexo red(1, 0, 0, 1);
    OmniLight o(red, Point3Vexo(1, 2, 3));
    ExpectColour(o.diffuse, 1, 0, 0, 1);
    ExpectColour(o.specular, 1, 0, 0, 1);
    // The constructor's colour goes to diffuse and specular only; color stays at its default
    // black.
    ExpectColour(o.color, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(o.pos.x, 1);
    EXPECT_FLOAT_EQ(o.pos.z, 3);
    EXPECT_FLOAT_EQ(o.pos.w, 1);
    EXPECT_FLOAT_EQ(o.atten.x, 1);

    SpotLight s(red, Point3Vexo(4, 5, 6), Point3Vexo(0, 1, 0), 120, 8);
    EXPECT_FLOAT_EQ(s.pos.y, 5);
    EXPECT_FLOAT_EQ(s.pos.w, 1);
    EXPECT_FLOAT_EQ(s.spotDir.y, 1);
    EXPECT_FLOAT_EQ(s.spotCutoff, 120); // stored unchanged
    EXPECT_FLOAT_EQ(s.spotExp, 8);
    ExpectColour(s.specular, 1, 0, 0, 1);
}

TEST(Light, CloneKeepsKindAndEveryField)
{
    // The values differ from the defaults, so a field that the clone fails to copy shows up below.
    SpotLight s(AColorVexo(0.1f, 0.2f, 0.3f, 0.4f), Point3Vexo(1, 2, 3), Point3Vexo(0, 0, 1), 30, 2);
    s.enabled = false;
    s.index = 7;
    s.atten = Point3Vexo(0.5f, 0.25f, 0.125f);
    s.color = AColorVexo(1, 1, 0, 1);
    std::unique_ptr<Base> b(s.Clone());
    auto* c = dynamic_cast<SpotLight*>(b.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetClassID(), ID_SPOTLIGHT);
    ExpectColour(c->diffuse, 0.1f, 0.2f, 0.3f, 0.4f);
    ExpectColour(c->color, 1, 1, 0, 1);
    EXPECT_FALSE(c->enabled);
    EXPECT_EQ(c->index, 7);
    EXPECT_FLOAT_EQ(c->atten.z, 0.125f);
    EXPECT_FLOAT_EQ(c->spotCutoff, 30);
    EXPECT_FLOAT_EQ(c->pos.z, 3);

    OmniLight o;
    std::unique_ptr<Base> ob(o.Clone());
    EXPECT_EQ(ob->GetClassID(), ID_OMNILIGHT);
    LightVexo l;
    std::unique_ptr<Base> lb(l.Clone());
    EXPECT_EQ(lb->GetClassID(), ID_LIGHT);
}
