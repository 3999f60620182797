// Publishing the engine's script library, its constants and registration
// table, argument conversion, refusal of bad handles, profiling of the
// appended functions, and one script that uses every binding.

#include "Vexo/VexoLuaTestSupport.h"

#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/XForm.h>
#include <Utils/Profiler.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using vexoluatest::VexoLuaFixture;

// Gives each test a fresh script state from VexoLuaFixture and adds nothing of its own, so gtest
// groups the general cases under this name. The tests drive the bindings through small scripts run
// by Run and Fails, then look at the same objects natively through Global. Scripts leave handles
// in Lua globals so that later Run calls and native checks in the same test can reach them, and a
// test hands those it still holds to Free at its end.
class VexoLuaTest : public VexoLuaFixture {};

// Order matters here: entry i is compared with slot i of the registration table, so a new name has
// to go where the table has it. These 38 names fill slots 0 to 37. The other 31 are kept as a set
// below, because their order depends on static initialisation across files.
const std::vector<std::string> compileTimeNames = {
    "XFormNew",
    "HPRXFormNew",
    "XFormDelete",
    "XFormGetType",
    "XFormGetX",
    "XFormGetY",
    "XFormGetZ",
    "XFormGetRow",
    "HPRXFormGetAX",
    "HPRXFormGetAY",
    "HPRXFormGetAZ",
    "LineBillboardXFormSetDir",
    "LightNew",
    "OmniLightNew",
    "SpotLightNew",
    "LightDelete",
    "LightGetColor",
    "LightSetColor",
    "LightSetDir",
    "LightGetDir",
    "OmniLightSetPos",
    "OmniLightGetPos",
    "OmniLightSetAtten",
    "OmniLightGetAtten",
    "SpotLightSetSpotDir",
    "SpotLightGetSpotDir",
    "MaterialNew",
    "MaterialDelete",
    "MaterialSetFlags",
    "MaterialGetAmbient",
    "MaterialGetDiffuse",
    "MaterialGetSpecular",
    "MaterialGetEmitted",
    "MaterialSetAmbient",
    "MaterialSetDiffuse",
    "MaterialSetSpecular",
    "MaterialSetEmitted",
    "ModelGetTexFileName",
};

// The functions that report to the profiler.
const std::set<std::string> appendedNames = {
    "XFormCopy",
    "XFormSet",
    "XFormSetX",
    "XFormSetY",
    "XFormSetZ",
    "XFormSetPos",
    "XFormSetScale",
    "XFormGetScale",
    "XFormSetIdent",
    "XFormForwardBack",
    "XFormUpDown",
    "XFormLeftRight",
    "HPRXFormCopy",
    "HPRXFormSetRot",
    "HPRXFormRotLeftRight",
    "HPRXFormLookUpDown",
    "HPRXFormRollRightLeft",
    "LightGetEnabled",
    "LightSetEnabled",
    "SpotLightGetSpotCutoff",
    "SpotLightSetSpotCutoff",
    "SpotLightGetSpotExp",
    "SpotLightSetSpotExp",
    "MaterialGet2Sided",
    "MaterialSet2Sided",
    "MaterialGetFlatShade",
    "MaterialSetFlatShade",
    "MaterialGetWire",
    "MaterialSetWire",
    "MaterialGetShininess",
    "MaterialSetShininess",
};

// Checks the table in three steps: its length, the names in it, and then that each name, looked up
// as a Lua global, gives the very C function the table holds.
TEST_F(VexoLuaTest, RegistrationTableListsEveryFunctionOnceAsAGlobal)
{
    const luaL_Reg* table = GetVexoLuaFuncTable();
    const int count = GetVexoLuaFuncCount();
    // 38 compile-time names plus 31 appended ones make 69. This is an ASSERT because the loops
    // below index the table up to these counts. Adding a binding means changing this number, one
    // of the two name lists and everyBindingScript.
    ASSERT_EQ(count, 69);
    EXPECT_EQ(GetLuaFuncTableSize(table), count);
    // The compile-time list comes first, in its order; the appended ones
    // follow in the order their files were initialised.
    for (int i = 0; i < static_cast<int>(compileTimeNames.size()); ++i)
        EXPECT_EQ(table[i].name, compileTimeNames[i]) << i;
    // Collecting into a set drops the order but still catches duplicates: slots 38 to 68 are 31
    // entries, so a name listed twice would leave at most 30 distinct names and the comparison
    // would fail.
    std::set<std::string> appended;
    for (int i = static_cast<int>(compileTimeNames.size()); i < count; ++i)
        appended.insert(table[i].name);
    EXPECT_EQ(appended, appendedNames);
    for (int i = 0; i < count; ++i) {
        lua_getglobal(L, table[i].name);
        // For a global that is missing or is not a C function, lua_tocfunction gives a null
        // pointer, so this one comparison covers a missing global as well as a wrong one.
        EXPECT_EQ(lua_tocfunction(L, -1), table[i].func) << table[i].name;
        lua_pop(L, 1);
    }
}

// Pins the numbers scripts see, so that reordering or inserting an enumerator in native code shows
// up here instead of in scripts that stored or compared the raw values.
TEST_F(VexoLuaTest, ConstantsAreIntegerGlobals)
{
    struct Constant {
        const char* name;
        lua_Integer value;
    };
    // The values are written out as literals, not taken from the native enums, since the test
    // would otherwise follow any change to them. Not every group is dense or starts at zero:
    // XFORMTYPE goes from 1 to 3, and LIGHT starts at 1.
    const Constant constants[] = {
        {"RGBDEPTH_AUTO", 0},
        {"TEXF_AUTO", 0},
        {"TEXF_A4", 1},
        {"TEXF_A8", 2},
        {"TEXF_A12", 3},
        {"TEXF_A16", 4},
        {"TEXF_L4", 5},
        {"TEXF_L8", 6},
        {"TEXF_L12", 7},
        {"TEXF_L16", 8},
        {"TEXF_LA4", 9},
        {"TEXF_LA8", 10},
        {"TEXF_LA12", 11},
        {"TEXF_LA16", 12},
        {"TEXF_I4", 13},
        {"TEXF_I8", 14},
        {"TEXF_I12", 15},
        {"TEXF_I16", 16},
        {"TEXF_R3G3B2", 17},
        {"TEXF_RGB4", 18},
        {"TEXF_RGB5", 19},
        {"TEXF_RGB8", 20},
        {"TEXF_RGB10", 21},
        {"TEXF_RGB12", 22},
        {"TEXF_RGB16", 23},
        {"TEXF_RGB2A2", 24},
        {"TEXF_RGB4A4", 25},
        {"TEXF_RGB5A1", 26},
        {"TEXF_RGB8A8", 27},
        {"TEXF_RGB10A2", 28},
        {"TEXF_RGB12A12", 29},
        {"TEXF_RGB16A16", 30},
        {"XFORMTYPE_BASE", 0},
        {"XFORMTYPE_HPR", 1},
        {"XFORMTYPE_BILLBOARD", 3},
        {"XFORMTYPE_LINEBILLBOARD", 4},
        {"LIGHT_DIRECT", 1},
        {"LIGHT_OMNI", 2},
        {"LIGHT_SPOT", 3},
        {"PSYS_NONE", 0},
        {"PSYS_EXPLODE", 1},
        {"PSYS_SMOKE", 2},
        {"PSYS_STARS", 3},
        {"PSYS_EXPLOSION", 4},
        {"PSYS_RAIL", 5},
        {"PSYS_FIRE", 6},
        {"PSYS_SETPOS", 7},
        {"PSYS_SETVELO", 8},
        {"PSYS_SETACCEL", 9},
        {"PSYS_SETBIRTHRATE", 10},
    };
    for (const Constant& c : constants) {
        lua_getglobal(L, c.name);
        // The subtype is checked apart from the value because lua_tointeger also accepts a float
        // such as 27.0. A float constant would compare equal in scripts but print as "27.0", which
        // the tostring check further down would refuse.
        EXPECT_TRUE(lua_isinteger(L, -1)) << c.name;
        EXPECT_EQ(lua_tointeger(L, -1), c.value) << c.name;
        // Each lua_getglobal pushes one value, so each round has to pop one, or the stack would
        // grow by the length of the list.
        lua_pop(L, 1);
    }
    // The tag is a table, kept for the state: the metatable of every light.
    ASSERT_TRUE(Run(R"(
        assert(type(tagLight) == "table")
        local l = LightNew()
        assert(getmetatable(l) == tagLight)
        LightDelete(l)
        assert(XFORMTYPE_HPR == math.tointeger(XFORMTYPE_HPR))
        assert(tostring(TEXF_RGB8A8) == "27")
    )")) << Alerts();
}

TEST_F(VexoLuaTest, PublishingIgnoresALockOnTheGlobals)
{
    // Uses a state of its own, because the lock has to be in place before the library is first
    // published. The standard libraries are opened first, since the locking script needs
    // setmetatable and error.
    lua_State* locked = luaL_newstate();
    ASSERT_NE(locked, nullptr);
    luaL_openlibs(locked);
    ASSERT_EQ(luaL_dostring(locked, R"(
        setmetatable(_G, {__newindex = function(_, k) error("global " .. tostring(k) .. " is locked") end})
    )"),
              LUA_OK);
    // Called outside any protected call. An ordinary lua_setglobal of a new name would run the
    // __newindex handler, and the error it raises would reach Lua's panic function and abort the
    // process. Publishing must therefore store its names without triggering metamethods.
    VexoInitLua(locked);
    // Reading is not affected by the lock, since __newindex only acts on assignments to absent
    // keys. The material has to be a local for the same reason: a new global would raise the
    // error.
    EXPECT_EQ(luaL_dostring(locked, R"(
        assert(type(XFormNew) == "function" and type(tagLight) == "table" and LIGHT_SPOT == 3)
        local m = MaterialNew()
        MaterialDelete(m)
    )"),
              LUA_OK)
        << lua_tostring(locked, -1);
    // A second publication keeps the state's tag.
    lua_getglobal(locked, "tagLight");
    // The pointer serves only as the table's identity. It can be compared after the pop because
    // the global still keeps the table alive.
    const void* tag = lua_topointer(locked, -1);
    lua_pop(locked, 1);
    // If a second call made a new tag table, lights created before it would carry a metatable that
    // no longer equals tagLight.
    VexoInitLua(locked);
    lua_getglobal(locked, "tagLight");
    EXPECT_EQ(lua_topointer(locked, -1), tag);
    // Closing the state also disposes of the value the last lua_getglobal left on its stack, so no
    // pop is needed.
    lua_close(locked);
}

// Covers two sides of conversion: values that are not numbers quietly become zero, while numbers a
// float cannot hold raise an error and leave the object as it was.
TEST_F(VexoLuaTest, ArgumentsConvertAsLuaConvertsThem)
{
    // Strings convert when Lua can read them as numbers, so "12" gives 12 and "0x10" gives 16;
    // "abc", tables, booleans, nil and missing arguments give 0. Vectors are read from keys 1 to 3
    // and honour __index, so k / 4 yields 0.25, 0.5, 0.75. A missing alpha becomes 1, not 0.
    // MaterialSetFlags takes -1e300 as a set flag, whereas everyBindingScript expects
    // MaterialSetFlatShade with -1 to give 0, so the two must not be assumed to share one
    // conversion.
    ASSERT_TRUE(Run(R"(
        xf = XFormNew(nil, 1, 2, 3)
        XFormSetPos(xf, "abc", {}, nil)
        assert(XFormGetX(xf) == 0 and XFormGetY(xf) == 0 and XFormGetZ(xf) == 0)
        XFormSetPos(xf, "12", "0x10", true)
        assert(XFormGetX(xf) == 12 and XFormGetY(xf) == 16 and XFormGetZ(xf) == 0)
        XFormSetPos(xf)
        assert(XFormGetX(xf) == 0)
        missing = XFormNew()
        assert(XFormGetX(missing) == 0 and XFormGetType(missing) == 0)

        l = LightNew()
        LightSetColor(l, 5)
        assert(vnear(LightGetColor(l), 0, 0, 0))
        LightSetColor(l, {"a", true, {}})
        assert(vnear(LightGetColor(l), 0, 0, 0))
        LightSetColor(l, setmetatable({}, {__index = function(_, k) return k / 4 end}))
        assert(vnear(LightGetColor(l), 0.25, 0.5, 0.75))
        LightSetDir(l)
        assert(vnear(LightGetDir(l), 0, 0, 0))

        m = MaterialNew()
        MaterialSetDiffuse(m, nil)
        assert(vnear(MaterialGetDiffuse(m), 0, 0, 0, 1))
        MaterialSetFlags(m, "1", {}, -1e300)
        assert(MaterialGet2Sided(m) == 1 and MaterialGetFlatShade(m) == 0 and MaterialGetWire(m) == 1)
    )")) << Alerts();
    // Numbers that are not finite floats are script errors and change
    // nothing: one call of each way a number reaches a setter.
    ASSERT_TRUE(Run("XFormSetPos(xf, 1, 2, 3); XFormSetScale(xf, 2)")) << Alerts();
    // Besides NaN and the infinities, the list holds 1e300 and -1e39. Both are finite as Lua's
    // doubles but lie beyond the largest float, about 3.4e38, so a check made on the double alone
    // would let them through.
    for (const char* call : {"XFormSetX(xf, 0/0)", "XFormSetY(xf, 1/0)", "XFormSetZ(xf, -1/0)",
                             "XFormSetScale(xf, 1e300)", "XFormSetPos(xf, 1, -1e39, 3)",
                             "XFormForwardBack(xf, 0/0)", "HPRXFormSetRot(HPRXFormNew(nil), 0, 0/0, 0)",
                             "LightSetDir(l, {0, 0/0, 1})", "OmniLightSetPos(OmniLightNew(), {1/0, 0, 0})",
                             "MaterialSetDiffuse(m, {1, 1, 1, 0/0})", "MaterialSetShininess(m, -1/0)"}) {
        // Adds the script text to any failure message, since all rows share the same expectation
        // line.
        SCOPED_TRACE(call);
        EXPECT_TRUE(Fails(call, "not a finite number")) << Alerts();
    }
    // Reads the native object behind the script's handle, so the result does not depend on the
    // getters of the library under test.
    XForm* x = Global("xf", VexoLuaToXForm);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->pos, Point3Vexo(1, 2, 3));
    EXPECT_EQ(x->GetScale(), 2.0f);
    // The same refusal is matched a second time for the function's name, because the loop above
    // looked only at the reason.
    EXPECT_TRUE(Fails("XFormSetX(xf, 0/0)", "XFormSetX"));
    MaterialVexo* m = Global("m", VexoLuaToMaterial);
    ASSERT_NE(m, nullptr);
    // Still the colour left by the nil argument earlier. The refused call passed {1, 1, 1, 0/0},
    // with three good components ahead of the bad one, so storing them one by one as they are read
    // would show up here as (1, 1, 1).
    EXPECT_EQ(m->GetDiffuse(), AColorVexo(0, 0, 0, 1));
    ASSERT_TRUE(Run("Free(xf, missing, l, m)")) << Alerts();
}

// Every refusal is a script error that names the function and the argument;
// the script state goes on working and the object of the wrong kind is left
// untouched.
class VexoLuaHandleTest : public VexoLuaFixture {
protected:
    // Prepares one live object of several kinds, three dead handles, a null and an unknown
    // address, all as Lua globals so that test scripts can name them directly.
    void SetUp() override
    {
        // The base must come first, as it provides the state L that the pushes below use.
        VexoLuaFixture::SetUp();
        // Created natively and only pushed to the script, in contrast to xf, which the script
        // makes itself. XFormDelete has to refuse this one, so the fixture keeps the duty of
        // deleting it.
        owned = new XForm(4, 4, 4);
        VexoLuaPushXForm(L, owned);
        lua_setglobal(L, "owned");
        lua_pushlightuserdata(L, nullptr);
        lua_setglobal(L, "NULL");
        // A real, non-null address that was never registered as an engine object. It stands for a
        // stray pointer, and the bindings have to reject it without treating the memory behind it
        // as an object.
        lua_pushlightuserdata(L, &bogus);
        lua_setglobal(L, "bogus");
        // The dead handles stay in their globals after the delete calls, so tests can pass them
        // on. The expected messages differ by kind: a dead light is reported as a deleted light, a
        // dead transform or material as unknown or deleted.
        ASSERT_TRUE(Run(R"(
            xf = XFormNew(nil, 1, 2, 3)
            hpr = HPRXFormNew(nil, 0, 0, 0, 0, 0, 0)
            l, omni, spot = LightNew(), OmniLightNew(), SpotLightNew()
            m = MaterialNew()
            deadXf = XFormNew(nil, 0, 0, 0); XFormDelete(deadXf)
            deadLight = LightNew(); LightDelete(deadLight)
            deadMtl = MaterialNew(); MaterialDelete(deadMtl)
        )")) << Alerts();
    }

    void TearDown() override
    {
        // Free must accept handles whose objects are already gone, because the test that calls
        // every function deletes some of these objects on its way.
        EXPECT_TRUE(Run("Free(xf, hpr, l, omni, spot, m)")) << Alerts();
        // Forgotten before it is deleted, so that the library does not keep listing an address the
        // allocator may hand out again for something else.
        VexoLuaForget(owned);
        delete owned;
        VexoLuaFixture::TearDown();
    }

    XForm* owned = nullptr;
    // Only its address is used; the value does not matter.
    int bogus = 0;
};

TEST_F(VexoLuaHandleTest, WrongOrDeadHandlesRaiseAScriptErrorNamingTheFunction)
{
    struct Case {
        const char* code;
        const char* message;
    };
    // The rows cover argument 2 as well as argument 1, and refusals by subtype as well as by kind:
    // an omni function takes omni and spot lights, a spot function takes only spots. Some messages
    // stop early, as in "got an unknown", since they are matched as part of the error text. Every
    // delete in the list is refused, so the live objects remain for later rows and for the script
    // after the loop.
    const Case cases[] = {
        {"XFormGetX()", "XFormGetX(): argument 1: expected a transform, got no value"},
        {"XFormSetPos(nil, 1, 2, 3)", "XFormSetPos(): argument 1: expected a transform, got nil"},
        {"XFormGetY(5)", "XFormGetY(): argument 1: expected a transform, got a number"},
        {"XFormGetZ('xf')", "XFormGetZ(): argument 1: expected a transform, got a string"},
        {"XFormSetIdent({})", "XFormSetIdent(): argument 1: expected a transform, got a table"},
        {"XFormGetType(l)", "XFormGetType(): argument 1: expected a transform, got a light"},
        {"XFormSetScale(m, 2)", "XFormSetScale(): argument 1: expected a transform, got a material"},
        {"XFormGetScale(deadXf)",
         "XFormGetScale(): argument 1: expected a transform, got an unknown or deleted"},
        {"XFormUpDown(NULL, 1)", "XFormUpDown(): argument 1: expected a transform, got a null userdata"},
        {"XFormLeftRight(bogus, 1)", "XFormLeftRight(): argument 1: expected a transform, got an unknown"},
        {"XFormForwardBack(io.stdout, 1)",
         "XFormForwardBack(): argument 1: expected a transform, got a foreign"},
        {"XFormCopy(xf, 3)", "XFormCopy(): argument 2: expected a transform, got a number"},
        {"XFormSet(xf, deadXf)", "XFormSet(): argument 2: expected a transform, got an unknown or deleted"},
        {"XFormDelete(deadXf)", "XFormDelete(): argument 1: expected a transform, got an unknown or deleted"},
        {"XFormDelete(owned)", "XFormDelete(): argument 1: the object belongs to the engine or the game"},
        {"XFormDelete(l)", "XFormDelete(): argument 1: expected a transform, got a light"},
        {"XFormNew(l, 0, 0, 0)", "XFormNew(): argument 1: expected a model, got a light"},
        {"HPRXFormNew(xf, 0, 0, 0, 0, 0, 0)", "HPRXFormNew(): argument 1: expected a model, got a transform"},
        {"HPRXFormGetAX(xf)", "HPRXFormGetAX(): argument 1: expected an HPRXForm, got another kind"},
        {"HPRXFormSetRot(xf, 1, 2, 3)", "HPRXFormSetRot(): argument 1: expected an HPRXForm"},
        {"HPRXFormCopy(hpr, xf)", "HPRXFormCopy(): argument 2: expected an HPRXForm"},
        {"LineBillboardXFormSetDir(hpr, 0, 0, 1)", "LineBillboardXFormSetDir(): argument 1: expected a "
                                                   "LineBillboardXForm"},
        {"LightGetColor(xf)", "LightGetColor(): argument 1: expected a light, got a transform"},
        {"LightSetColor(xf, {1, 1, 1})", "LightSetColor(): argument 1: expected a light, got a transform"},
        {"LightGetEnabled(deadLight)",
         "LightGetEnabled(): argument 1: expected a light, got a deleted light"},
        {"LightDelete(deadLight)", "LightDelete(): argument 1: expected a light, got a deleted light"},
        {"LightSetDir(io.stdout, {})", "LightSetDir(): argument 1: expected a light, got a foreign userdata"},
        {"LightGetDir(m)", "LightGetDir(): argument 1: expected a light, got a material"},
        {"OmniLightSetPos(l, {1, 2, 3})", "OmniLightSetPos(): argument 1: expected an omni or spot light"},
        {"OmniLightGetAtten(l)", "OmniLightGetAtten(): argument 1: expected an omni or spot light"},
        {"SpotLightGetSpotCutoff(omni)", "SpotLightGetSpotCutoff(): argument 1: expected a spot light"},
        {"SpotLightSetSpotDir(l, {})", "SpotLightSetSpotDir(): argument 1: expected a spot light"},
        {"MaterialGetDiffuse(xf)", "MaterialGetDiffuse(): argument 1: expected a material, got a transform"},
        {"MaterialSetWire(deadMtl, 1)", "MaterialSetWire(): argument 1: expected a material, got an unknown"},
        {"MaterialDelete(deadMtl)", "MaterialDelete(): argument 1: expected a material, got an unknown"},
        {"MaterialSetFlags(l, 1, 1, 1)", "MaterialSetFlags(): argument 1: expected a material, got a light"},
        {"MaterialSetShininess(5, 1)",
         "MaterialSetShininess(): argument 1: expected a material, got a number"},
        {"ModelGetTexFileName(xf)", "ModelGetTexFileName(): argument 1: expected a model, got a transform"},
        {"ModelGetTexFileName(bogus)", "ModelGetTexFileName(): argument 1: expected a model, got an unknown"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Fails(c.code, c.message)) << c.code << "\n" << Alerts();

    // Nothing of the wrong kind was written, and the live objects still work.
    ASSERT_TRUE(Run(R"(
        assert(XFormGetX(xf) == 1 and XFormGetY(xf) == 2)
        assert(vnear(LightGetColor(l), 0.5, 0.5, 0.5) and LightGetEnabled(l) == 1)
        assert(MaterialGetWire(m) == 0)
        assert(XFormGetX(owned) == 4)
        -- pcall in a script catches the refusal as any other error.
        local ok, err = pcall(LightGetColor, xf)
        assert(not ok and err:find("LightGetColor", 1, true))
    )")) << Alerts();
}

TEST_F(VexoLuaHandleTest, ForgottenObjectsAreRefusedAndAFreshListingGetsAFreshLight)
{
    // Keeps a second reference to the same Lua value, because the global l is rebound to a new
    // handle below.
    ASSERT_TRUE(Run("old = l")) << Alerts();
    LightVexo* light = Global("l", VexoLuaToLight);
    ASSERT_NE(light, nullptr);
    // Native code takes the light away and lists it again, as happens when an
    // address is reused: the old handle goes stale, a new push is a new value.
    VexoLuaForget(light);
    // Forgetting does not destroy the light; the native object lives on and is listed again next.
    // The handle is refused purely because the library no longer vouches for it.
    EXPECT_TRUE(Fails("LightGetColor(old)", "got a deleted light"));
    VexoLuaTrack(light, VexoLuaKind::Light, true);
    // Pushed only after it is tracked again, so that the new handle belongs to the new listing.
    VexoLuaPushLight(L, light);
    lua_setglobal(L, "l");
    // The comparison is raw so that no __eq metamethod can make the two look alike. Both values
    // refer to the same native address, so a handle cannot be judged by its address alone.
    ASSERT_TRUE(Run("assert(not rawequal(l, old)); assert(LightGetEnabled(l) == 1)")) << Alerts();
    // Repeated after the new listing, since this is the moment at which a lookup by address would
    // bring the old handle back to life.
    EXPECT_TRUE(Fails("LightGetEnabled(old)", "got a deleted light"));

    // A transform handed to an owner stays usable but cannot be deleted.
    XForm* x = Global("xf", VexoLuaToXForm);
    // Ownership moves away from the script here, and the return value tells whether the address
    // was known.
    ASSERT_TRUE(VexoLuaMarkOwned(x));
    EXPECT_TRUE(Fails("XFormDelete(xf)", "cannot be deleted"));
    ASSERT_TRUE(Run("XFormSetX(xf, 8)")) << Alerts();
    EXPECT_EQ(x->GetPos().x, 8.0f);
    // Lists the transform afresh after the hand-over, because TearDown still passes xf to Free.
    VexoLuaTrack(x, VexoLuaKind::Transform, true);
    // An address that was never tracked cannot be handed over, which is reported through the
    // return value and not as a script error.
    EXPECT_FALSE(VexoLuaMarkOwned(&bogus));

    // Listing an address under another kind makes its old handles stale.
    MaterialVexo* m = Global("m", VexoLuaToMaterial);
    // Only the recorded kind changes; the memory still holds a material. Until the kind is put
    // back, no model function may be given this handle.
    VexoLuaTrack(m, VexoLuaKind::Model);
    EXPECT_TRUE(Fails("MaterialGetWire(m)", "expected a material, got a model"));
    // Restores the kind before TearDown hands m to Free.
    VexoLuaTrack(m, VexoLuaKind::Material, true);
}

// Any registered function called with nothing, junk, foreign or dead handles
// either works or raises a script error; the process survives (the sanitizer
// build checks that nothing bad is read or written on the way). The delete
// functions take the fixture's objects on the way, so the later calls meet
// them dead.
TEST_F(VexoLuaHandleTest, EveryFunctionSurvivesMissingAndHostileArguments)
{
    // Copies the functions out of the registration table into a Lua array, so that a newly
    // registered binding is covered without touching this test.
    const luaL_Reg* table = GetVexoLuaFuncTable();
    const int count = GetVexoLuaFuncCount();
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_pushcfunction(L, table[i].func);
        // Lua arrays start at 1 and ipairs stops at the first nil, so slot 0 of the C table goes
        // to index 1.
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "funcs");
    // Each argument set carries its own length n, because nil leaves holes that the length
    // operator cannot count: {n = 1, nil} must pass one nil, not nothing. Results are packed for
    // the same reason. With 13 sets and 69 functions this makes 897 calls. The object weird raises
    // an error from inside a binding while its components are being read. Results of any type go
    // to Free, apart from the shared xf, l and m.
    ASSERT_TRUE(Run(R"(
        local weird = setmetatable({}, {__index = function() error("index refused") end})
        local argsets = {
            {n = 0},
            {n = 1, nil},
            {n = 4, 0, 0, 0, 0},
            {n = 4, "s", {}, true, print},
            {n = 3, io.stdout, io.stdout, io.stdout},
            {n = 3, NULL, bogus, NULL},
            {n = 3, deadXf, deadLight, deadMtl},
            {n = 7, 1e300, -1e300, 0/0, 1/0, -1/0, math.mininteger, math.maxinteger},
            {n = 2, xf, weird},
            {n = 2, l, weird},
            {n = 2, m, weird},
            {n = 3, spot, xf, m},
            {n = 3, hpr, l, 3},
        }
        calls, failures = 0, 0
        for _, f in ipairs(funcs) do
            for _, args in ipairs(argsets) do
                local r = table.pack(pcall(f, table.unpack(args, 1, args.n)))
                calls = calls + 1
                if r[1] then
                    for i = 2, r.n do
                        -- Whatever the call made belongs to this script.
                        if r[i] ~= xf and r[i] ~= l and r[i] ~= m then Free(r[i]) end
                    end
                else
                    failures = failures + 1
                    assert(type(r[2]) == "string")
                end
            end
        end
    )")) << Alerts();
    // Together with the next line this shows that some calls were refused and some succeeded, so
    // the loop cannot pass by having every call fail at its first argument.
    EXPECT_GT(Number("failures"), 0);
    EXPECT_LT(Number("failures"), Number("calls"));
}

TEST_F(VexoLuaTest, AppendedFunctionsReportToTheProfilerAndTheOthersDoNot)
{
    ASSERT_TRUE(Run("xf = XFormNew(nil, 0, 0, 0); m = MaterialNew()")) << Alerts();
    // Sums over all matching entries, since the statistics are keyed by source location and one
    // function name may appear under more than one.
    auto callsOf = [](const Profiler& p, const std::string& function) {
        int calls = 0;
        for (const auto& [where, info] : p.statistics)
            if (std::string(where.file.data()) == "Vexo/Vexo" &&
                std::string(info.function.data()) == function)
                calls += info.calls;
        return calls;
    };
    {
        // The profiler is confined to this block so that it is gone before the next one starts in
        // another mode.
        Profiler profiler(PROFILE_SCRIPT);
        ASSERT_TRUE(Run(R"(
            XFormSetPos(xf, 1, 2, 3)
            XFormGetX(xf)
            MaterialSetWire(m, 1)
            MaterialGetDiffuse(m)
            assert(not pcall(XFormSetPos, nil))
        )")) << Alerts();
        // Two calls, the good one and the one refused inside pcall: the function is entered in the
        // profile before its arguments are checked. That is why the unwinding after a refusal
        // needs the check on the call stack below.
        EXPECT_EQ(callsOf(profiler, "XFormSetPos"), 2);
        EXPECT_EQ(callsOf(profiler, "MaterialSetWire"), 1);
        // These two getters are in the compile-time list, whose functions do not report, so they
        // count zero although the script did call them.
        EXPECT_EQ(callsOf(profiler, "XFormGetX"), 0);
        EXPECT_EQ(callsOf(profiler, "MaterialGetDiffuse"), 0);
        // The refused call left no frame behind.
        for (const SrcLocTime& frame : profiler.callStack)
            EXPECT_NE(std::string(frame.file.data()), "Vexo/Vexo");
    }
    {
        // The same call under engine profiling must count nothing, as the bindings report only
        // when scripts are being profiled.
        Profiler profiler(PROFILE_ENGINE);
        ASSERT_TRUE(Run("XFormSetPos(xf, 1, 2, 3)")) << Alerts();
        EXPECT_EQ(callsOf(profiler, "XFormSetPos"), 0);
    }
    ASSERT_TRUE(Run("Free(xf, m)")) << Alerts();
}

// One script using every binding and constant the library publishes.
const char* const everyBindingScript = R"(
    assert(RGBDEPTH_AUTO == 0 and TEXF_AUTO == 0 and TEXF_RGB16A16 == 30 and type(tagLight) == "table")
    assert(XFORMTYPE_BASE == 0 and XFORMTYPE_BILLBOARD == 3 and LIGHT_DIRECT == 1 and LIGHT_OMNI == 2)
    assert(PSYS_NONE == 0 and PSYS_FIRE == 6 and PSYS_SETBIRTHRATE == 10)

    local a = XFormNew(nil, 1, 2, 3)
    local h = HPRXFormNew(nil, 0, 0, 0, 10, 20, 30)
    assert(XFormGetType(a) == XFORMTYPE_BASE and XFormGetType(h) == XFORMTYPE_HPR)
    assert(XFormGetX(a) + XFormGetY(a) + XFormGetZ(a) == 6)
    assert(select('#', XFormGetRow(a, 2)) == 3)
    assert(near(HPRXFormGetAX(h), 10) and near(HPRXFormGetAY(h), 20) and near(HPRXFormGetAZ(h), 30))
    XFormSetX(a, 5); XFormSetY(a, 6); XFormSetZ(a, 7)
    XFormSetPos(h, 1, 1, 1)
    XFormSetScale(a, 2)
    assert(XFormGetScale(a) == 2)
    XFormForwardBack(h, 1); XFormUpDown(h, 1); XFormLeftRight(h, 1)
    HPRXFormSetRot(h, 0, 0, 0)
    HPRXFormRotLeftRight(h, 45); HPRXFormLookUpDown(h, 10); HPRXFormRollRightLeft(h, 5)
    local h2 = HPRXFormNew(nil, 0, 0, 0, 0, 0, 0)
    HPRXFormCopy(h2, h)
    assert(near(HPRXFormGetAZ(h2), HPRXFormGetAZ(h)))
    XFormCopy(a, h2)
    XFormSet(a, h)
    XFormSetIdent(a)
    assert(XFormGetX(a) == 0)
    assert(not pcall(LineBillboardXFormSetDir, h, 0, 1, 0))
    XFormDelete(a); XFormDelete(h); XFormDelete(h2); XFormDelete(nil)

    local l, o, s = LightNew(), OmniLightNew(), SpotLightNew()
    LightSetColor(l, {1, 1, 0})
    assert(vnear(LightGetColor(l), 1, 1, 0))
    LightSetDir(o, {0, 0, -1})
    assert(vnear(LightGetDir(o), 0, 0, -1))
    LightSetEnabled(s, 0)
    assert(LightGetEnabled(s) == 0)
    OmniLightSetPos(o, {3, 2, 1})
    assert(vnear(OmniLightGetPos(o), 3, 2, 1))
    OmniLightSetAtten(s, {1, 0.5, 0})
    assert(vnear(OmniLightGetAtten(s), 1, 0.5, 0))
    SpotLightSetSpotDir(s, {0, 1, 0})
    assert(vnear(SpotLightGetSpotDir(s), 0, 1, 0))
    SpotLightSetSpotCutoff(s, 30); SpotLightSetSpotExp(s, 2)
    assert(SpotLightGetSpotCutoff(s) == 30 and SpotLightGetSpotExp(s) == 2)
    LightDelete(l); LightDelete(o); LightDelete(s); LightDelete(nil)

    local m = MaterialNew()
    MaterialSetFlags(m, 1, 1, 1)
    MaterialSetAmbient(m, {0.1, 0.1, 0.1}); MaterialSetDiffuse(m, {0.2, 0.2, 0.2, 0.5})
    MaterialSetSpecular(m, {1, 1, 1}); MaterialSetEmitted(m, {0, 0, 0})
    assert(vnear(MaterialGetAmbient(m), 0.1, 0.1, 0.1, 1) and vnear(MaterialGetDiffuse(m), 0.2, 0.2, 0.2, 0.5))
    assert(vnear(MaterialGetSpecular(m), 1, 1, 1, 1) and vnear(MaterialGetEmitted(m), 0, 0, 0, 1))
    MaterialSet2Sided(m, 0); MaterialSetFlatShade(m, -1); MaterialSetWire(m, 0)
    assert(MaterialGet2Sided(m) == 0 and MaterialGetFlatShade(m) == 0 and MaterialGetWire(m) == 0)
    MaterialSetShininess(m, 10)
    assert(MaterialGetShininess(m) == 10)
    MaterialDelete(m); MaterialDelete(nil)

    assert(select('#', ModelGetTexFileName(nil)) == 0)
)";

TEST_F(VexoLuaTest, AScriptUsingEveryBindingRunsClean)
{
    const std::string script = everyBindingScript;
    const luaL_Reg* table = GetVexoLuaFuncTable();
    // Ties the script to the table: a binding added to the table fails here until the script
    // mentions it. This looks only at the text, while the run below shows that the calls work.
    for (int i = 0; i < GetVexoLuaFuncCount(); ++i)
        EXPECT_NE(script.find(table[i].name), std::string::npos) << table[i].name << " is not used";
    // The script deletes what it creates, so nothing is left for Free. It also passes nil to the
    // delete functions, which accept it without an error, unlike the getters and setters.
    EXPECT_TRUE(Run(script)) << Alerts();
    // The script provokes one refusal on purpose, LineBillboardXFormSetDir on an HPR transform
    // inside pcall. An empty list therefore also shows that an error caught by the script raises
    // no alert.
    EXPECT_TRUE(alerts.empty()) << Alerts();
}

} // namespace
