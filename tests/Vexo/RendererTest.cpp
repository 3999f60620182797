// The render system's logic that needs no display: creation through the
// class list, the state table with its stepped values, state listings, the
// renderer before a driver is loaded.

#include <Vexo/Geometry.h>
#include <Vexo/Light.h>
#include <Vexo/OpenGL.h>
#include <Vexo/RendSys.h>
#include <Utils/ClassList.h>
#include <Utils/Log.h>
#include <Utils/Str.h>
#include <Vexo/XForm.h>

#include "Vexo/RendSysHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using xformtest::SoftRenderer;

namespace {

namespace fs = std::filesystem;

// A log file in a directory of its own, removed afterwards.
class LogCapture {
public:
    LogCapture()
    {
        // mkdtemp writes the chosen name over the trailing X characters, so the template has to be
        // a writable array and not a pointer to a string literal.
        char pattern[] = "/tmp/zendrak-rendlog-XXXXXX";
        dir = mkdtemp(pattern);
        path = dir + "/test.log";
        SetLogFile(path.c_str());
    }
    ~LogCapture()
    {
        // The log setting is reset before the directory is deleted, so that the log file is no
        // longer in use when it goes.
        SetLogFile(nullptr);
        // The error_code overload reports a failed removal through ec. The throwing overload could
        // end the whole test run, because destructors are noexcept by default.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Text() const
    {
        // The file is opened afresh on each call, so the result holds whatever has reached it by
        // then. A file that cannot be opened gives an empty string.
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int Count(const std::string& needle) const
    {
        std::string text = Text();
        int n = 0;
        // The search resumes one character after each hit and not after its end, so overlapping
        // matches count too: "aa" occurs twice in "aaa".
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }

private:
    std::string dir;
    std::string path;
};

} // namespace

TEST(RendererCreate, MakesTheOpenGLRendererAndReplacesThePreviousOne)
{
    LogCapture log;
    // The test needs to start without a renderer, and it deletes its own at the end so that later
    // tests find the pointer null again.
    ASSERT_EQ(RenderSystem::instance, nullptr);
    EXPECT_TRUE(theClassList.HasClass(ID_OPENGLRENDERER));
    EXPECT_FALSE(theClassList.IsSaveable(ID_OPENGLRENDERER)) << "a data file must never build a renderer";

    // Id 0 names no class, yet it has to yield the OpenGL renderer as the default choice.
    RenderSystem::Create(0);
    RenderSystem* first = RenderSystem::instance;
    ASSERT_NE(first, nullptr);
    // The number is spelled out so that a change to the id itself is noticed; comparing with the
    // constant alone would still pass.
    EXPECT_EQ(first->GetClassID(), 0x02444E52u);
    EXPECT_TRUE(first->IsA(ID_OPENGLRENDERER));
    // IsA answers false for ID_RENDERSYSTEM even though the object is held through a RenderSystem
    // pointer.
    EXPECT_FALSE(first->IsA(ID_RENDERSYSTEM));
    EXPECT_FALSE(first->GetFullScreenOnly());

    // The new address is not compared with the first, because an allocator may hand out the same
    // one again. The second log line is what shows that another renderer was made.
    RenderSystem::Create(ID_OPENGLRENDERER);
    ASSERT_NE(RenderSystem::instance, nullptr);
    EXPECT_TRUE(RenderSystem::instance->IsA(ID_OPENGLRENDERER));
    EXPECT_EQ(log.Count("Using OpenGL rendering\n"), 2);

    // Other ids change nothing and log nothing.
    RenderSystem* kept = RenderSystem::instance;
    RenderSystem::Create(MakeClassID("RND", 1));
    RenderSystem::Create(MakeClassID("XFM", 2));
    EXPECT_EQ(RenderSystem::instance, kept);
    EXPECT_EQ(log.Count("Using OpenGL rendering\n"), 2);

    // Deleting the object must also clear the static pointer, otherwise the next Create would
    // start from a dangling one.
    delete RenderSystem::instance;
    EXPECT_EQ(RenderSystem::instance, nullptr);
}

TEST(RendererCreate, InitWithoutAWindowFailsAndSetsNoState)
{
    OpenGLRenderer rs;
    EXPECT_FALSE(rs.Init(nullptr));
    EXPECT_FALSE(rs.IsDriverLoaded());
    // A successful Init would give 1 and 2 for these two states, as InitSetsEveryStartingValue
    // checks with the software renderer. Here both still read zero.
    EXPECT_FALSE(rs.GetStateBool(RS_DEPTH_TEST));
    EXPECT_EQ(rs.GetStateInt(RS_POLYGON_MODE), 0);
    // Nothing to draw with yet: every operation is harmless.
    rs.SetStateBool(RS_LIGHTING, true);
    EXPECT_TRUE(rs.GetStateBool(RS_LIGHTING));
    EXPECT_EQ(rs.GetError(), 0);
    EXPECT_FALSE(rs.IsError());
    ASSERT_NE(rs.GetErrorString(), nullptr);
    EXPECT_STREQ(rs.GetErrorString(), "");
    EXPECT_TRUE(rs.SetTexture(nullptr, 0, nullptr));
    EXPECT_FALSE(rs.ScreenShot("/tmp/never-written.bmp", 4, 4));
    // The id starts at 7 so that the 0 afterwards proves that the failed call overwrote it.
    RendBatchID batch = 7;
    EXPECT_FALSE(rs.CreateRendBatch(batch));
    EXPECT_EQ(batch, 0u);
    // A null transform still gets its matching pop. There is no result to check; the pair only has
    // to return.
    rs.PushXForm(nullptr);
    rs.PopXForm();
    Str info;
    rs.PrintOpenGLInfo(info);
    // With no driver to ask, the vendor value is empty and the newline directly follows the label
    // and its space.
    EXPECT_NE(std::string(info.data()).find("GL_VENDOR: \n"), std::string::npos);
}

TEST(RendererDrivers, TableListsTheFourLibrariesInOrder)
{
    ASSERT_EQ(OpenGLRenderer::NumGLDrivers(), 4);
    const char* libraries[4] = {"libGL.so.1", "libGL.so", "libOpenGL.so.0", "libOpenGL.so"};
    int available = 0;
    for (int i = 0; i < 4; ++i) {
        const GLDriver* d = OpenGLRenderer::GetGLDriver(i);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->glLibrary.data(), libraries[i]);
        EXPECT_FALSE(d->fullScreenOnly);
        // Which libraries are available depends on the machine, so the test counts the flags and
        // compares later instead of expecting a fixed number.
        available += d->available ? 1 : 0;
    }
    EXPECT_EQ(OpenGLRenderer::GetGLDriver(4), nullptr);
    EXPECT_EQ(OpenGLRenderer::GetGLDriver(-1), nullptr);
    // The available list keeps table order.
    OpenGLRenderer rs;
    ASSERT_EQ(OpenGLRenderer::NumAvailGLDrivers(), available);
    // next is kept between rounds and only moves forward. With entries 0 and 2 available it stops
    // at 0, then at 2; if the list gave 2 before 0, the search for 0 would run on to 4 and fail
    // the check below.
    int next = 0;
    for (int i = 0; i < available; ++i) {
        const GLDriver* d = OpenGLRenderer::GetAvailGLDriver(i);
        ASSERT_NE(d, nullptr);
        // When next reaches 4 the lookup runs once more and yields null, as checked above, and
        // then the bound ends the loop.
        while (OpenGLRenderer::GetGLDriver(next) != d && next < 4)
            ++next;
        EXPECT_LT(next, 4) << "out of table order at " << i;
        EXPECT_TRUE(d->available);
    }
    EXPECT_EQ(OpenGLRenderer::GetAvailGLDriver(available), nullptr);
    // The last index is expected to be accepted whatever its available flag says.
    EXPECT_TRUE(rs.SelectGLDriver(3));
    EXPECT_STREQ(OpenGLRenderer::ExtensionName(OpenGLRenderer::EXT_MULTITEXTURE), "GL_ARB_multitexture");
    EXPECT_STREQ(OpenGLRenderer::ExtensionName(OpenGLRenderer::Extension(99)), "");
}

TEST(RenderStates, InitSetsEveryStartingValue)
{
    SoftRenderer rs;
    // Unlike the OpenGL renderer, the software one accepts a null window, which lets these tests
    // run without a display.
    ASSERT_TRUE(rs.Init(nullptr));
    struct Case {
        RenderStateID id;
        int value; // bools as 0/1
    };
    const Case cases[] = {
        {RS_DEPTH_TEST, 1},   {RS_CULL_FACE, 1},     {RS_FRONT_CCW, 1},   {RS_LIGHTING, 0},
        {RS_TEXTURING0, 0},   {RS_BLENDING, 0},      {RS_LINE_SMOOTH, 0}, {RS_FOG, 0},
        {RS_POLYGON_MODE, 2}, {RS_POLYGON_LIMIT, 2}, {RS_SHADE_MODEL, 1}, {RS_FOG_MODE, 2},
        {RS_SRC_BLEND, 2},    {RS_DEST_BLEND, 3},
    };
    for (const Case& c : cases) {
        // Ids up to RS_TEXTURING3 are read as bools and later ones as ints, so this line depends
        // on the order of the enum. The cast lets one table hold both kinds.
        int got = c.id <= RS_TEXTURING3 ? int(rs.GetStateBool(c.id)) : rs.GetStateInt(c.id);
        EXPECT_EQ(got, c.value) << RenderSystem::StateLabel(c.id);
    }
    // The second component is 1/255, about 0.004, and not zero. PrintState shows it as 0.00
    // because it prints two decimals.
    EXPECT_EQ(rs.GetStateCol(RS_CLEAR_COLOR), AColorVexo(0, 1.0f / 255.0f, 0, 1));
    EXPECT_EQ(rs.GetStateCol(RS_AMBIENT_LIGHT), AColorVexo(0, 0, 0, 1));
}

TEST(RenderStates, StepRequestsAndOutOfRangeValues)
{
    SoftRenderer rs;
    ASSERT_TRUE(rs.Init(nullptr));

    // -1 steps the three-way states round, starting from their initial 2.
    for (RenderStateID id : {RS_POLYGON_MODE, RS_POLYGON_LIMIT, RS_FOG_MODE}) {
        int seen[3];
        for (int& value : seen) {
            rs.SetStateInt(id, -1);
            value = rs.GetStateInt(id);
        }
        // The first step goes from 2 past the end and wraps to 0; the next two give 1 and 2, so
        // each state ends the loop where it began.
        EXPECT_EQ(seen[0], 0) << RenderSystem::StateLabel(id);
        EXPECT_EQ(seen[1], 1) << RenderSystem::StateLabel(id);
        EXPECT_EQ(seen[2], 2) << RenderSystem::StateLabel(id);
    }

    // The shade model toggles between flat and smooth; 2 is stored as 1.
    rs.SetStateInt(RS_SHADE_MODEL, -1);
    EXPECT_EQ(rs.GetStateInt(RS_SHADE_MODEL), 0);
    rs.SetStateInt(RS_SHADE_MODEL, -1);
    EXPECT_EQ(rs.GetStateInt(RS_SHADE_MODEL), 1);
    // Storing 0 first makes the next check meaningful: the state already held 1, so a refused 2
    // would otherwise look the same as a 2 stored as 1.
    rs.SetStateInt(RS_SHADE_MODEL, 0);
    rs.SetStateInt(RS_SHADE_MODEL, 2);
    EXPECT_EQ(rs.GetStateInt(RS_SHADE_MODEL), 1);

    // Values that would index past the back end's tables are refused and the
    // stored value stays.
    struct Case {
        RenderStateID id;
        int value;
    };
    // The rows sit just outside the ranges, with one far beyond. -1 is a step request only for
    // some states: the destination blend and the active texture refuse it, and the polygon limit
    // refuses -2 although it accepts -1.
    const Case refused[] = {{RS_POLYGON_MODE, 3},   {RS_POLYGON_LIMIT, -2}, {RS_SRC_BLEND, 4},
                            {RS_DEST_BLEND, -1},    {RS_ACTIVE_TEXTURE, 4}, {RS_ACTIVE_TEXTURE, -1},
                            {RS_SRC_BLEND, 1000000}};
    for (const Case& c : refused) {
        const int before = rs.GetStateInt(c.id);
        rs.SetStateInt(c.id, c.value);
        EXPECT_EQ(rs.GetStateInt(c.id), before) << RenderSystem::StateLabel(c.id) << " = " << c.value;
    }
    // The edges of the ranges must still be accepted: 0 is the lowest blend value, and 3 is the
    // last texture unit before the refused 4.
    rs.SetStateInt(RS_SRC_BLEND, 0);
    rs.SetStateInt(RS_ACTIVE_TEXTURE, 3);
    EXPECT_EQ(rs.GetStateInt(RS_SRC_BLEND), 0);
    EXPECT_EQ(rs.GetStateInt(RS_ACTIVE_TEXTURE), 3);
}

TEST(RenderStates, PrintStateListsLabelsAndValues)
{
    SoftRenderer rs;
    ASSERT_TRUE(rs.Init(nullptr));
    rs.SetStateCol(RS_AMBIENT_LIGHT, AColorVexo(0.25f, 0.5f, 0.125f, 1));
    // The string starts with text in it to show that PrintState replaces the contents and does not
    // append.
    Str out("left over");

    rs.PrintState(out, RS_DEPTH_TEST);
    EXPECT_STREQ(out.data(), "Depth Test: 1\n");
    rs.PrintState(out, RS_SHADE_MODEL);
    EXPECT_STREQ(out.data(), "Shademode: 1\n");
    rs.PrintState(out, RS_AMBIENT_LIGHT);
    // 0.125 has an exact binary form, so two decimals is a true tie, which rounds to the even
    // digit and gives 0.12.
    EXPECT_STREQ(out.data(), "Ambientlight: 0.25 0.50 0.12 1.00\n");
    // An id outside the table leaves an empty string, so the line from the previous call must be
    // gone as well.
    rs.PrintState(out, RenderStateID(40));
    EXPECT_STREQ(out.data(), "");

    // Id 0 asks for the full listing and not for a single state.
    rs.PrintState(out, RenderStateID(0));
    std::string all = out.data();
    // rfind with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(all.rfind("Depth Test: 1\n", 0), 0u);
    // The leading newline ties the label to the start of a line, so it cannot match the tail of a
    // longer label.
    EXPECT_NE(all.find("\nClearcolor: 0.00 0.00 0.00 1.00\n"), std::string::npos);
    EXPECT_NE(all.find("\nLighting: 0\n"), std::string::npos);
    EXPECT_NE(all.find("\nFogmode: 2\n"), std::string::npos);
    EXPECT_NE(all.find("\nSrcblend: 2\nDestblend: 3\n"), std::string::npos);
    // One line per state, each with its own label.
    std::set<std::string> labels;
    int lines = 0;
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        ++lines;
        // The set drops repeated labels, so 21 entries from 21 lines means that no label occurs
        // twice.
        labels.insert(all.substr(start, all.find(':', start) - start));
    }
    EXPECT_EQ(lines, 21);
    EXPECT_EQ(labels.size(), 21u);
}

TEST(RendererScreenShot, NamesCountInSixDigitsUnderScreens)
{
    EXPECT_STREQ(RenderSystem::ScreenShotName(0).data(), "Screens/scr000000.bmp");
    EXPECT_STREQ(RenderSystem::ScreenShotName(4711).data(), "Screens/scr004711.bmp");
    EXPECT_STREQ(RenderSystem::ScreenShotName(999999).data(), "Screens/scr999999.bmp");
    // Numbers beyond either end are clamped, so the name keeps its length: 1234567 becomes 999999
    // and -3 becomes 000000.
    EXPECT_STREQ(RenderSystem::ScreenShotName(1234567).data(), "Screens/scr999999.bmp");
    EXPECT_STREQ(RenderSystem::ScreenShotName(-3).data(), "Screens/scr000000.bmp");
}

TEST(DebugDraw, CoordAxesOfABoxReachPastItsLargestExtent)
{
    SoftRenderer rs;
    // Reads the far end of the first line in the newest primitive. DrawCoordAxes is not handed a
    // renderer, yet its lines arrive in rs, so rs must exist before the call.
    auto xAxisEnd = [&] {
        const auto& lines = rs.primitives.back();
        return lines.vertices.at(1).pos.x;
    };
    Box3Vexo box(Point3Vexo(-1, -2, -3), Point3Vexo(1, 8, 0));
    DrawCoordAxes(&box);
    // The box measures 2 by 10 by 3, so the longest side is 10 and the axis has to reach beyond
    // it, to 25.
    EXPECT_FLOAT_EQ(xAxisEnd(), 25.0f);
    // The smallest x of 1 lies above the largest of -1. Such a box gives the same length of 15 as
    // passing no box.
    Box3Vexo inverted(Point3Vexo(1, 0, 0), Point3Vexo(-1, 5, 5));
    DrawCoordAxes(&inverted);
    EXPECT_FLOAT_EQ(xAxisEnd(), 15.0f);
    DrawCoordAxes(static_cast<const Box3Vexo*>(nullptr));
    EXPECT_FLOAT_EQ(xAxisEnd(), 15.0f);
}

TEST(DebugDraw, LightMarkersForOmniAndSpotLightsOnly)
{
    SoftRenderer rs;
    // Both states get known values that the marker drawing must put back; the checks at the end
    // compare with exactly these.
    rs.SetStateInt(RS_POLYGON_MODE, 1);
    rs.SetStateBool(RS_TEXTURING0, true);

    LightVexo sun;
    rs.DrawLight(&sun, nullptr);
    rs.DrawLight(nullptr, nullptr);
    EXPECT_TRUE(rs.primitives.empty()) << "directional lights have no place to mark";

    XForm holder;
    holder.SetPos(10, 0, 0);
    OmniLight omni(AColorVexo(1, 1, 1, 1), Point3Vexo(0, 2, 0));
    omni.color = AColorVexo(1, 0.5f, 0, 1);
    // The holder's offset of 10 in x and the light's own 2 in y put the centre at (10, 2, 0), so
    // the cube spans 9.5 to 10.5 in x and 1.5 to 2.5 in y.
    rs.DrawLight(&omni, &holder);
    ASSERT_EQ(rs.primitives.size(), 1u);
    const auto& cube = rs.primitives[0];
    EXPECT_EQ(cube.type, PRIM_QUADS);
    EXPECT_FALSE(cube.lit);
    // Texturing was switched on above, so an untextured cube shows that DrawLight turned it off
    // for the marker.
    EXPECT_FALSE(cube.textured);
    // Six faces with four corners each; corners are not shared between quads.
    ASSERT_EQ(cube.vertices.size(), 24u);
    // The bounds start inside out, so the first vertex replaces both of them.
    Point3Vexo low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const auto& v : cube.vertices) {
        EXPECT_EQ(v.colour, omni.color);
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], v.pos[i]);
            high[i] = std::max(high[i], v.pos[i]);
        }
    }
    // Half a unit around the light's position in its holder's frame.
    EXPECT_FLOAT_EQ(low.x, 9.5f);
    EXPECT_FLOAT_EQ(high.y, 2.5f);
    EXPECT_FLOAT_EQ(high.z, 0.5f);

    SpotLight spot(AColorVexo::white, Point3Vexo(0, 0, 0), Point3Vexo(0, 0, -1), 30, 0);
    rs.DrawLight(&spot, nullptr);
    // The spot light adds two primitives to the omni light's one, and the ray is the last of them.
    ASSERT_EQ(rs.primitives.size(), 3u);
    const auto& ray = rs.primitives[2];
    EXPECT_EQ(ray.type, PRIM_LINES);
    ASSERT_EQ(ray.vertices.size(), 2u);
    // The light sits at the origin and points along -z, so an end at -2 means a ray two units
    // long.
    EXPECT_FLOAT_EQ(ray.vertices[1].pos.z, -2.0f);

    // Everything it changed is back.
    EXPECT_EQ(rs.GetStateInt(RS_POLYGON_MODE), 1);
    EXPECT_TRUE(rs.GetStateBool(RS_TEXTURING0));
    // The two empty stacks report differently: the first returns a count, the second the index of
    // its top entry, which is -1 when there is none.
    EXPECT_EQ(rs.StateStackSize(), 0);
    EXPECT_EQ(rs.XFormStackTop(), -1);
}
