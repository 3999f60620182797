// Scripts that make, change and delete engine objects through the engine's
// script library, checked from both sides: what the script reads and what the
// native objects hold.

#include "Vexo/ModelHelpers.h"
#include "Vexo/TextureHelpers.h"
#include "Vexo/VexoLuaTestSupport.h"

#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/TexLib.h>
#include <Vexo/XForm.h>

#include <memory>

namespace {

using vexoluatest::VexoLuaFixture;

// Adds nothing to the fixture and gives these tests their own suite name. Globals set by one Run
// stay readable in later Run and Global calls of the same test, which is how the script and the
// native checks look at the same object.
class VexoLuaObjectsTest : public VexoLuaFixture {};

TEST_F(VexoLuaObjectsTest, NewTransformsHaveTheirKindPlaceAndAngles)
{
    ASSERT_TRUE(Run(R"(
        xf = XFormNew(nil, 1, 2, 3)
        assert(type(xf) == "userdata")
        assert(XFormGetType(xf) == XFORMTYPE_BASE and math.type(XFormGetType(xf)) == "integer")
        assert(XFormGetX(xf) == 1 and XFormGetY(xf) == 2 and XFormGetZ(xf) == 3)
        hpr = HPRXFormNew(nil, 4, 5, 6, 10, 20, 30)
        assert(XFormGetType(hpr) == XFORMTYPE_HPR)
        assert(near(HPRXFormGetAX(hpr), 10) and near(HPRXFormGetAY(hpr), 20) and near(HPRXFormGetAZ(hpr), 30))
        assert(XFormGetX(hpr) == 4 and XFormGetZ(hpr) == 6)
    )")) << Alerts();
    XForm* x = Global("xf", VexoLuaToXForm);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetClassID(), ID_XFORM);
    EXPECT_EQ(x->NumSubXForms(), 0);
    HPRXForm* h = dynamic_cast<HPRXForm*>(Global("hpr", VexoLuaToXForm));
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(h->GetRot().y, 20.0f, 1e-5f);
    // Free ends the objects, but the global xf keeps its old value, and the converter has to turn
    // that into null.
    ASSERT_TRUE(Run("Free(xf, hpr)")) << Alerts();
    EXPECT_EQ(Global("xf", VexoLuaToXForm), nullptr);
}

// A positive step in XFormLeftRight goes left, hence x becomes -1, and row 1 is the front axis
// that XFormForwardBack follows. Angles wrap, so 370 reads back as 10. XFormSetIdent clears place
// and rotation but keeps the scale, here 2.5.
TEST_F(VexoLuaObjectsTest, TransformsMoveAlongTheirOwnAxes)
{
    // Heading 90 turns the front (y) towards -x; moving forward, up and left
    // then follows the turned axes.
    ASSERT_TRUE(Run(R"(
        xf = HPRXFormNew(nil, 0, 0, 0, 0, 0, 0)
        XFormForwardBack(xf, 2)
        assert(near(XFormGetY(xf), 2))
        XFormUpDown(xf, 3)
        assert(near(XFormGetZ(xf), 3))
        XFormLeftRight(xf, 1)
        assert(near(XFormGetX(xf), -1))

        XFormSetIdent(xf)
        assert(XFormGetX(xf) == 0 and XFormGetY(xf) == 0 and XFormGetZ(xf) == 0)
        HPRXFormRotLeftRight(xf, 90)
        assert(near(HPRXFormGetAZ(xf), 90))
        local fx, fy, fz = XFormGetRow(xf, 1)
        assert(near(fx, -1) and near(fy, 0) and near(fz, 0))
        XFormForwardBack(xf, 5)
        assert(near(XFormGetX(xf), -5) and near(XFormGetY(xf), 0))

        HPRXFormLookUpDown(xf, 30)
        HPRXFormRollRightLeft(xf, -15)
        assert(near(HPRXFormGetAX(xf), 30) and near(HPRXFormGetAY(xf), -15))
        HPRXFormSetRot(xf, 0, 0, 370)
        assert(near(HPRXFormGetAZ(xf), 10))

        XFormSetPos(xf, 7, 8, 9)
        XFormSetX(xf, -1); XFormSetY(xf, -2)
        XFormSetZ(xf, -3)
        assert(XFormGetX(xf) == -1 and XFormGetY(xf) == -2 and XFormGetZ(xf) == -3)
        XFormSetScale(xf, 2.5)
        assert(XFormGetScale(xf) == 2.5)
        XFormSetIdent(xf)
        assert(XFormGetScale(xf) == 2.5 and near(HPRXFormGetAZ(xf), 0))
        Free(xf)
    )")) << Alerts();
}

// An index outside 0 to 2 after truncation gives no results at all, not nils, which is why the
// rows are packed and n is compared. -0.5 - 1 is -1.5 and truncates to -1, so it gives nothing,
// while 1.9 becomes row 1. The huge values must not wrap into a valid row.
TEST_F(VexoLuaObjectsTest, RowsAreChosenByTruncatedIndex)
{
    ASSERT_TRUE(Run(R"(
        xf = XFormNew(nil, 0, 0, 0)
        local function row(i) return table.pack(XFormGetRow(xf, i)) end
        local r = row(0)
        assert(r.n == 3 and r[1] == 1 and r[2] == 0 and r[3] == 0)
        r = row(1.9)
        assert(r.n == 3 and r[1] == 0 and r[2] == 1 and r[3] == 0)
        r = row(2)
        assert(r.n == 3 and r[3] == 1)
        for _, i in ipairs({3, -1, -0.5 - 1, 1e300, -1e300}) do
            assert(row(i).n == 0, "row " .. tostring(i))
        end
        -- Truncation toward zero: -0.5 is row 0, as is NaN.
        assert(row(-0.5).n == 3 and row(0/0).n == 3 and row(0/0)[1] == 1)
        Free(xf)
    )")) << Alerts();
}

// Copying carries place and scale, and the angles too when both sides are HPR transforms, even
// through the plain XFormCopy: other ends up with 30. Moving src to 9 afterwards leaves other at
// 1, so the two do not share their place.
TEST_F(VexoLuaObjectsTest, CopyAndSetTakeWhatTheirClassHolds)
{
    ASSERT_TRUE(Run(R"(
        src = HPRXFormNew(nil, 1, 2, 3, 10, 20, 30)
        XFormSetScale(src, 4)
        dst = HPRXFormNew(nil, 0, 0, 0, 0, 0, 0)
        HPRXFormCopy(dst, src)
        assert(XFormGetX(dst) == 1 and XFormGetScale(dst) == 4 and near(HPRXFormGetAY(dst), 20))

        plain = XFormNew(nil, 0, 0, 0)
        XFormSet(plain, src)
        assert(XFormGetZ(plain) == 3 and XFormGetScale(plain) == 4)

        other = HPRXFormNew(nil, 0, 0, 0, 0, 0, 0)
        XFormCopy(other, src)
        assert(XFormGetY(other) == 2 and near(HPRXFormGetAZ(other), 30))
        XFormSetPos(src, 9, 9, 9)
        assert(XFormGetX(other) == 1)
        Free(src, dst, plain, other)
    )")) << Alerts();
}

// The model argument supplies the tree of sub-transforms and nothing else. The calls cover a model
// with a tree, one whose transform has no tree and one that was given no transform.
TEST_F(VexoLuaObjectsTest, NewTransformsCloneTheModelTree)
{
    Model withTree("tree.mdl");
    auto* modelXForm = new XForm();
    auto* tree = new XFormTree();
    // AddNode returns the id that the next call passes as parent, so the second node hangs below
    // the first and not below the root.
    const unsigned short arm = tree->AddNode(new XForm(1, 0, 0), Tree::kRootID);
    tree->AddNode(new HPRXForm(0, 2, 0), arm);
    modelXForm->SetSubXForms(tree);
    withTree.SetXForm(modelXForm);
    Model noTree("flat.mdl");
    noTree.SetXForm(new XForm(5, 5, 5));
    Model noXForm("bare.mdl");

    // The models live on this test's stack and are only lent to the script, so VexoLuaForget takes
    // them out at the end, before their addresses become invalid.
    VexoLuaPushModel(L, &withTree);
    lua_setglobal(L, "withTree");
    VexoLuaPushModel(L, &noTree);
    lua_setglobal(L, "noTree");
    VexoLuaPushModel(L, &noXForm);
    lua_setglobal(L, "noXForm");

    ASSERT_TRUE(Run(R"(
        a = XFormNew(withTree, 0, 0, 0)
        b = HPRXFormNew(withTree, 1, 1, 1, 0, 0, 45)
        c = XFormNew(noTree, 0, 0, 0)
        d = HPRXFormNew(noXForm, 0, 0, 0, 0, 0, 0)
    )")) << Alerts();
    for (const char* name : {"a", "b"}) {
        XForm* x = Global(name, VexoLuaToXForm);
        ASSERT_NE(x, nullptr) << name;
        ASSERT_NE(x->GetSubXForms(), nullptr) << name;
        // The cloned tree needs the new transform as its root, the same shape as the model's tree,
        // and nodes of its own. With a shared node, a script could change or free part of the
        // model.
        EXPECT_EQ(x->GetSubXForms()->GetRoot(), x) << name;
        EXPECT_TRUE(x->GetSubXForms()->EqualStructure(tree)) << name;
        EXPECT_NE((*x->GetSubXForms())[0], (*tree)[0]) << name;
    }
    // The copy is separate: changing it leaves the model's tree alone.
    (*Global("a", VexoLuaToXForm)->GetSubXForms())[0]->SetPos(9, 9, 9);
    EXPECT_EQ((*tree)[0]->GetPos(), Point3Vexo(1, 0, 0));
    EXPECT_EQ(Global("c", VexoLuaToXForm)->GetSubXForms(), nullptr);
    EXPECT_EQ(Global("d", VexoLuaToXForm)->GetSubXForms(), nullptr);
    // The model's transform stands at (5, 5, 5), but the new one takes its place from the
    // arguments.
    EXPECT_EQ(Global("c", VexoLuaToXForm)->GetPos(), Point3Vexo(0, 0, 0));
    ASSERT_TRUE(Run("Free(a, b, c, d)")) << Alerts();

    VexoLuaForget(&withTree);
    VexoLuaForget(&noTree);
    VexoLuaForget(&noXForm);
}

// Three links to one parent are made by different routes: SetParent, XFormCopy taking over the
// parent of its source, and the look-at target of a billboard. Deleting the parent from the script
// must clear them, as they would otherwise point at freed memory.
TEST_F(VexoLuaObjectsTest, DeletingATransformDetachesTransformsHungBelowOrFacingIt)
{
    ASSERT_TRUE(Run(R"(
        parent = HPRXFormNew(nil, 10, 0, 0, 0, 0, 0)
        child = XFormNew(nil, 1, 0, 0)
        other = XFormNew(nil, 0, 0, 0)
    )")) << Alerts();
    XForm* parent = Global("parent", VexoLuaToXForm);
    XForm* child = Global("child", VexoLuaToXForm);
    ASSERT_TRUE(child->SetParent(parent));
    ASSERT_TRUE(Run("XFormCopy(other, child)")) << Alerts();
    XForm* other = Global("other", VexoLuaToXForm);
    EXPECT_EQ(other->GetParent(), parent);

    auto* billboard = new BillboardXForm(parent, 0, 0, 0);
    // This transform is made in C++, so it is entered as a transform by hand; the script then uses
    // it and frees it at the end.
    VexoLuaTrack(billboard, VexoLuaKind::Transform, true);
    VexoLuaPushXForm(L, billboard);
    lua_setglobal(L, "billboard");

    ASSERT_TRUE(Run("XFormDelete(parent)")) << Alerts();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(other->GetParent(), nullptr);
    EXPECT_EQ(billboard->GetLookat(), nullptr);
    // Without a parent the child's world place is its own (1, 0, 0), and the parent's 10 along x
    // no longer counts.
    EXPECT_EQ(child->GetWorldOrigin(), Point3Vexo(1, 0, 0));
    billboard->Update();
    ASSERT_TRUE(Run("assert(XFormGetType(billboard) == XFORMTYPE_BILLBOARD); Free(child, other, billboard)"))
        << Alerts();
}

// The direction goes into row 1 unchanged, which is why the script compares with == and not with
// near.
TEST_F(VexoLuaObjectsTest, LineBillboardTakesItsDirectionAsGiven)
{
    auto* line = new LineBillboardXForm(nullptr, 0, 0, 0);
    VexoLuaTrack(line, VexoLuaKind::Transform, true);
    VexoLuaPushXForm(L, line);
    lua_setglobal(L, "line");
    ASSERT_TRUE(Run(R"(
        assert(XFormGetType(line) == XFORMTYPE_LINEBILLBOARD)
        LineBillboardXFormSetDir(line, 0, 0, 1)
        local x, y, z = XFormGetRow(line, 1)
        assert(x == 0 and y == 0 and z == 1)
        XFormDelete(line)
    )")) << Alerts();
    // Deletion by the script also removes the entry that VexoLuaTrack made, so the address has no
    // kind any more.
    EXPECT_EQ(VexoLuaKindOf(line), VexoLuaKind::None);
}

// The LightGet calls work on all three kinds, and omni and spot lights share the position and
// attenuation calls. Scripts see one metatable for the three, so the exact kind is checked by
// class id on the native side.
TEST_F(VexoLuaObjectsTest, NewLightsHaveTheirDefaults)
{
    ASSERT_TRUE(Run(R"(
        d, o, s = LightNew(), OmniLightNew(), SpotLightNew()
        for _, l in ipairs({d, o, s}) do
            assert(getmetatable(l) == tagLight)
            assert(LightGetEnabled(l) == 1 and math.type(LightGetEnabled(l)) == "integer")
            assert(vnear(LightGetDir(l), 0, 0, 1) and #LightGetDir(l) == 3)
            assert(vnear(LightGetColor(l), 0.5, 0.5, 0.5) and #LightGetColor(l) == 3)
        end
        for _, l in ipairs({o, s}) do
            assert(vnear(OmniLightGetAtten(l), 1, 0, 0))
            assert(vnear(OmniLightGetPos(l), 0, 0, 0))
        end
        assert(SpotLightGetSpotCutoff(s) == 45 and SpotLightGetSpotExp(s) == 0)
        assert(vnear(SpotLightGetSpotDir(s), 0, 0, -1))
    )")) << Alerts();
    EXPECT_EQ(Global("d", VexoLuaToLight)->GetClassID(), ID_LIGHT);
    EXPECT_EQ(Global("o", VexoLuaToLight)->GetClassID(), ID_OMNILIGHT);
    EXPECT_EQ(Global("s", VexoLuaToLight)->GetClassID(), ID_SPOTLIGHT);
    ASSERT_TRUE(Run("Free(d, o, s)")) << Alerts();
}

// A cutoff of 120 is kept without clamping. The fourth table entries, 7 for the direction and 0
// for the position, differ from what the native vectors must hold, so a setter that copied them
// would be noticed.
TEST_F(VexoLuaObjectsTest, LightSettersStoreWhatTheyAreGiven)
{
    ASSERT_TRUE(Run(R"(
        s = SpotLightNew()
        LightSetColor(s, {1, 0, 0})
        assert(vnear(LightGetColor(s), 1, 0, 0))
        LightSetDir(s, {0, 1, 0, 7})
        OmniLightSetPos(s, {1, 2, 3, 0})
        OmniLightSetAtten(s, {0.5, 0.25, 0.125})
        SpotLightSetSpotDir(s, {1, 0, 0})
        SpotLightSetSpotCutoff(s, 120)
        SpotLightSetSpotExp(s, 3.5)
        assert(SpotLightGetSpotCutoff(s) == 120 and SpotLightGetSpotExp(s) == 3.5)
        assert(vnear(OmniLightGetAtten(s), 0.5, 0.25, 0.125) and vnear(SpotLightGetSpotDir(s), 1, 0, 0))
    )")) << Alerts();
    auto* s = dynamic_cast<SpotLight*>(Global("s", VexoLuaToLight));
    ASSERT_NE(s, nullptr);
    // Both colours take the new one with alpha 0; the direction always has
    // w 0 and the position w 1, whatever the table's fourth entry.
    EXPECT_EQ(s->diffuse, AColorVexo(1, 0, 0, 0));
    EXPECT_EQ(s->specular, AColorVexo(1, 0, 0, 0));
    EXPECT_EQ(s->dir, Point4Vexo(0, 1, 0, 0));
    EXPECT_EQ(s->pos, Point4Vexo(1, 2, 3, 1));
    EXPECT_EQ(s->spotCutoff, 120.0f);
    ASSERT_TRUE(Run("Free(s)")) << Alerts();
}

// The cases run in order on one light, because -1 toggles what the case before it left: 1 becomes
// 0, then 0 becomes 1. -0.5 truncates to 0 and so switches off instead of toggling. The string "1"
// counts as a number, while "x", nil and true switch off.
TEST_F(VexoLuaObjectsTest, LightEnabledSwitchTruncatesAndToggles)
{
    ASSERT_TRUE(Run(R"(
        l = LightNew()
        local cases = {
            {-1, 0}, {-1, 1}, {0.5, 0}, {2, 1}, {0, 0}, {-0.5, 0}, {1e300, 1}, {-1e300, 0}, {0/0, 0},
            {"1", 1}, {"x", 0}, {nil, 0}, {true, 0},
        }
        LightSetEnabled(l, 1)
        for i, c in ipairs(cases) do
            LightSetEnabled(l, c[1])
            assert(LightGetEnabled(l) == c[2], "case " .. i)
        end
        Free(l)
    )")) << Alerts();
}

// Pushing a light again must give the same userdata, so that scripts can compare lights or use
// them as table keys. The handle does not own the light: after the collection the native pointer
// can still be pushed and used, until LightDelete ends it.
TEST_F(VexoLuaObjectsTest, OneLightIsAlwaysTheSameValue)
{
    ASSERT_TRUE(Run("l = OmniLightNew()")) << Alerts();
    LightVexo* light = Global("l", VexoLuaToLight);
    ASSERT_NE(light, nullptr);
    VexoLuaPushLight(L, light);
    lua_setglobal(L, "again");
    ASSERT_TRUE(Run(R"(
        assert(rawequal(l, again))
        -- A collection of the handle frees nothing: the light is still there.
        l, again = nil, nil
        collectgarbage("collect")
    )")) << Alerts();
    VexoLuaPushLight(L, light);
    lua_setglobal(L, "l");
    ASSERT_TRUE(Run("assert(vnear(OmniLightGetAtten(l), 1, 0, 0)); LightDelete(l)")) << Alerts();
}

// A colour without a fourth entry gets alpha 1, while a fourth entry of "x" gives 0. In the switch
// calls -1 toggles: MaterialSetFlags(m, 0.9, -1, -1) starts from 1, 1, 0, truncates 0.9 to 0 and
// flips the other two, giving 0, 0, 1. A nil material is accepted and changes nothing.
TEST_F(VexoLuaObjectsTest, NewMaterialsHaveTheDefaultsAndTakeColoursAndSwitches)
{
    ASSERT_TRUE(Run(R"(
        m = MaterialNew()
        assert(type(m) == "userdata" and getmetatable(m) == nil)
        local d = MaterialGetDiffuse(m)
        assert(#d == 4)
        MaterialSetDiffuse(m, {0.1, 0.2, 0.3})
        assert(vnear(MaterialGetDiffuse(m), 0.1, 0.2, 0.3, 1))
        MaterialSetAmbient(m, {0.4, 0.5, 0.6, 0.5})
        assert(vnear(MaterialGetAmbient(m), 0.4, 0.5, 0.6, 0.5))
        MaterialSetSpecular(m, {1, 1, 1, 0})
        assert(vnear(MaterialGetSpecular(m), 1, 1, 1, 0))
        MaterialSetEmitted(m, {0, 0, 1, "x"})
        assert(vnear(MaterialGetEmitted(m), 0, 0, 1, 0))

        assert(MaterialGet2Sided(m) == 0 and MaterialGetFlatShade(m) == 0 and MaterialGetWire(m) == 0)
        MaterialSetFlags(m, 1, -1, 0)
        assert(MaterialGet2Sided(m) == 1 and MaterialGetFlatShade(m) == 1 and MaterialGetWire(m) == 0)
        MaterialSetFlags(m, 0.9, -1, -1)
        assert(MaterialGet2Sided(m) == 0 and MaterialGetFlatShade(m) == 0 and MaterialGetWire(m) == 1)
        MaterialSetFlags(nil, 1, 1, 1)
        MaterialSet2Sided(m, -1); MaterialSetFlatShade(m, 3); MaterialSetWire(m, -1)
        assert(MaterialGet2Sided(m) == 1 and MaterialGetFlatShade(m) == 1 and MaterialGetWire(m) == 0)
        assert(math.type(MaterialGetWire(m)) == "integer")
        MaterialSetShininess(m, 75.5)
        assert(MaterialGetShininess(m) == 75.5)
    )")) << Alerts();
    MaterialVexo* m = Global("m", VexoLuaToMaterial);
    ASSERT_NE(m, nullptr);
    // A material made by a script has no file name, uses the shared texLib and tiles in both
    // directions.
    EXPECT_TRUE(m->GetFileName().IsEmpty());
    EXPECT_EQ(m->GetTexLib(), &texLib);
    EXPECT_TRUE(m->GetTileU() && m->GetTileV());
    EXPECT_EQ(m->GetDiffuse(), AColorVexo(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_TRUE(m->Get2Sided());
    ASSERT_TRUE(Run("MaterialDelete(m)")) << Alerts();
}

// Counting results with select('#', ...) tells a call that returns nothing, for a nil or absent
// model, from one that returns an empty string, for a model without a texture name.
TEST_F(VexoLuaObjectsTest, ModelTextureNameComesFromTheModel)
{
    Model model("ship.mdl");
    model.SetTexFileName("Ships/Hull.tga");
    Model plain("plain.mdl");
    VexoLuaPushModel(L, &model);
    lua_setglobal(L, "model");
    VexoLuaPushModel(L, &plain);
    lua_setglobal(L, "plain");
    ASSERT_TRUE(Run(R"(
        assert(ModelGetTexFileName(model) == "Ships/Hull.tga")
        assert(ModelGetTexFileName(plain) == "")
        assert(select('#', ModelGetTexFileName(nil)) == 0)
        assert(select('#', ModelGetTexFileName()) == 0)
    )")) << Alerts();
    VexoLuaForget(&model);
    VexoLuaForget(&plain);
    // The model object still exists here and the global still holds its value, so it is
    // VexoLuaForget that makes the call fail.
    EXPECT_TRUE(Fails("ModelGetTexFileName(model)", "ModelGetTexFileName(): argument 1: expected a model"));
}

// Models and materials of the engine's libraries are known without being
// listed, and scripts may not delete them.
TEST_F(VexoLuaObjectsTest, LibraryModelsAndMaterialsAreRecognised)
{
    texturetest::TempDir dir;
    Model cube;
    cube.MakeCube();
    cube.SetTexFileName("Cube.tga");
    dir.Write("Cube.mdl", modeltest::RecordOf(cube));
    // modelLib and mtlLib outlive this test, so the base directory and a mark in each library are
    // taken here and used at the end to undo what the test adds.
    const Str oldBase = modelLib.GetBaseDir();
    modelLib.SetBaseDir(dir.Path().string().c_str());
    const int modelMark = modelLib.Mark();
    const int mtlMark = mtlLib.Mark();

    Model* m = modelLib[modelLib.LoadModel("Cube.mdl")];
    ASSERT_NE(m, nullptr);
    auto* material = new MaterialVexo("LuaLibraryMaterial");
    ASSERT_GE(mtlLib.AddMaterial(material), 0);
    // Pushed as a bare pointer and not through VexoLuaPushModel, so the model has to be recognised
    // through its library.
    lua_pushlightuserdata(L, m);
    lua_setglobal(L, "cube");
    VexoLuaPushMaterial(L, material);
    lua_setglobal(L, "libMtl");
    VexoLuaPushMaterial(L, &mtlDef);
    lua_setglobal(L, "default");
    // A kind of None means that the material is not tracked, yet the calls below accept it because
    // it is in mtlLib.
    EXPECT_EQ(VexoLuaKindOf(material), VexoLuaKind::None);

    // From here on the checks record a failure without leaving the test, so the release and the
    // base directory reset below still run.
    EXPECT_TRUE(Run(R"(
        assert(ModelGetTexFileName(cube) == "Cube.tga")
        xf = XFormNew(cube, 0, 0, 0)
        XFormDelete(xf)
        MaterialSetShininess(libMtl, 12)
        assert(MaterialGetShininess(libMtl) == 12)
        assert(#MaterialGetDiffuse(default) == 4)
    )")) << Alerts();
    EXPECT_TRUE(Fails("MaterialDelete(libMtl)", "MaterialDelete(): argument 1: the object belongs to"));
    EXPECT_TRUE(Fails("MaterialDelete(default)", "cannot be deleted"));
    // The value is read before the release below, after which the material pointer must not be
    // used.
    EXPECT_EQ(material->GetShininess(), 12.0f);

    mtlLib.Release(mtlMark);
    modelLib.Release(modelMark);
    modelLib.SetBaseDir(oldBase);
    // Released with its library, the model is no longer accepted.
    EXPECT_TRUE(Fails("ModelGetTexFileName(cube)", "got an unknown or deleted object"));
}

} // namespace
