/*
 * Checks a 3D model class from three sides: its chunked binary record, its editing and copying
 * operations, and its drawing. The record tests build byte strings from (chunk id, payload) pairs
 * or from a fully equipped test model, read them back, and compare fields or whole records. One
 * table of malformed records must be refused, with the file name in the log. The drawing tests put
 * a recording render system in place and compare the lists of draws, array bindings and events it
 * collected. That render system is reached through a global instance, so it has to exist before a
 * model is drawn.
 */
#include "Vexo/ModelHelpers.h"
#include "Vexo/XFormHelpers.h"

#include <Vexo/Animation.h>
#include <Vexo/Collider.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/ModelTree.h>
#include <Vexo/XForm.h>
#include <Utils/ClassList.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using modeltest::Bytes;
using modeltest::ChannelPayload;
using modeltest::ModelRecord;
using modeltest::ReadModel;
using modeltest::RecordOf;
using modeltest::TopologyPayload;
using xformtest::PutF32;
using xformtest::PutU16;
using xformtest::PutU32;
using xformtest::PutU8;

// Goes through the unsigned type so that negative counts can be written too: I32(-1) becomes four
// bytes of 0xFF. It serves both as a whole chunk payload and as the count in front of a list.
Bytes I32(int32_t v)
{
    Bytes b;
    PutU32(b, static_cast<uint32_t>(v));
    return b;
}

// Joins the parts in argument order with nothing between them, so the caller supplies any count or
// size byte itself. An empty part adds nothing.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Model, RegisteredAsEngineClass)
{
    EXPECT_EQ(ID_MODEL, 0x004C444Du);
    EXPECT_TRUE(theClassList.IsSaveable(ID_MODEL));
    std::unique_ptr<Base> made(theClassList.CreateInstanceVexo(ID_MODEL));
    // Has to stop the test on null, because the next line dereferences the pointer.
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(ID_MODEL));
}

TEST(Model, BuiltModelRoundTripsFieldByField)
{
    auto model = modeltest::BuildTestModel();
    const Bytes bytes = RecordOf(*model);
    ASSERT_FALSE(bytes.empty());
    // Pins both the set of chunks and their order. A chunk that is dropped, doubled or moved fails
    // here, before the field comparison makes the cause harder to see.
    EXPECT_EQ(xformtest::ChunkIds(bytes),
              (std::vector<unsigned char>{1, 20, 21, 22, 23, 24, 25, 40, 41, 50, 51, 80, 90, 100, 110, 111,
                                          120, 150, 151}));
    EXPECT_EQ(xformtest::ChunkPayload(bytes, 1), (Bytes{100, 0}));
    // Chunk 20 holds the vertex count, which is 6 for the test model.
    EXPECT_EQ(xformtest::ChunkPayload(bytes, 20), I32(6));

    auto back = ReadModel(bytes);
    ASSERT_NE(back, nullptr);
    modeltest::ExpectModelsEqual(*model, *back);
    // Writing the read model gives the same bytes again.
    EXPECT_EQ(RecordOf(*back), bytes);

    // Recreated by class id from a stream as well.
    auto loaded = xformtest::LoadRecord(bytes);
    // Both assertions guard the static_cast below, which checks nothing itself: the loader returns
    // a general object, and treating another class as a Model would be undefined.
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsA(ID_MODEL));
    modeltest::ExpectModelsEqual(*model, static_cast<Model&>(*loaded));
}

TEST(Model, FileOnDiskRoundTrips)
{
    // Declared before the models, so it is destroyed after them and the directory outlives both.
    texturetest::TempDir dir;
    auto model = modeltest::BuildTestModel();
    // Save takes no path and uses the name stored in the model, so the name has to be set first.
    model->SetFileName(dir.File("ship.mdl").c_str());
    ASSERT_TRUE(model->Save());
    Model back(dir.File("ship.mdl").c_str());
    ASSERT_TRUE(back.Load());
    modeltest::ExpectModelsEqual(*model, back);
}

TEST(Model, WithBonesTheFileKeepsTheBindPose)
{
    auto model = modeltest::BuildTestModel();
    // A copy by value, taken before the deformation, so later changes to the model cannot alter
    // the reference. It is flat, three floats to a vertex: vertex v starts at index 3 * v, which
    // makes bind[3] the x of vertex 1.
    const std::vector<float> bind = model->GetBindVerts();
    // Move the skeleton: a deformed pose must not reach the file.
    BoneXForm* bones = model->GetBones();
    XFormTree* tree = bones->GetSubXForms();
    for (unsigned short n = 0; n < tree->NumSubNodes(); ++n)
        static_cast<BoneXForm*>((*tree)[n])->applyTM.SetTranslation(Point3Vexo(5.0f, 0.0f, 0.0f));
    model->BoneDeform(bones);
    // Shows that the deformation really moved something. If the pose had stayed the same, the
    // comparisons below would pass whichever pose was written.
    EXPECT_NE(model->GetVerts().P3(1).x, bind[3]);
    auto back = ReadModel(RecordOf(*model));
    ASSERT_NE(back, nullptr);
    // Checked in two places: the stored bind pose, and the current positions, which after reading
    // must start out equal to it.
    EXPECT_EQ(back->GetBindVerts(), bind);
    for (int v = 0; v < back->NumVerts(); ++v)
        EXPECT_EQ(back->GetVerts().P3(v), Point3Vexo(bind[3 * v], bind[3 * v + 1], bind[3 * v + 2]));
}

// An influence record starts with the number of influences, followed by three bytes for each: the
// bone index first and the weight, out of 255, last. Index 254 means the model itself instead of a
// bone. The weights of each vertex here add up to 255, so the blend neither shrinks nor stretches
// the position.
TEST(Model, BoneDeformBlendsBindPoseByWeights)
{
    Model m;
    m.SetNumVerts(2, false, Model::CHANNEL_VERTS | Model::CHANNEL_NORMALS);
    const float p0[3] = {1.5f, -2.25f, 3.0f}, p1[3] = {2.0f, 0.0f, 0.0f};
    const float n0[3] = {0.0f, 1.0f, 0.0f};
    m.SetVert(0, p0);
    m.SetVert(1, p1);
    m.SetNormal(0, n0);
    m.SetNormal(1, n0);
    BoneXForm* bones = new BoneXForm(0.0f, 0.0f, 0.0f);
    XFormTree* tree = new XFormTree(bones);
    BoneXForm* node = new BoneXForm(0.0f, 0.0f, 0.0f);
    // The bone moves by 10 along y alone, so the y of a blended vertex shows directly how much
    // weight the bone had.
    node->applyTM.SetTranslation(Point3Vexo(0.0f, 10.0f, 0.0f));
    tree->AddNode(node, Tree::kRootID);
    bones->SetSubXForms(tree);
    m.SetBones(bones);
    m.AllocBoneInfs(2);
    // Vertex 0: the model itself with full weight reproduces the bind pose.
    unsigned char* r0 = m.GetBoneInfData(0);
    r0[0] = 1;
    r0[1] = 254;
    r0[2] = 0;
    r0[3] = 255;
    // Vertex 1: half bone 0 (moved up 10), half the model itself.
    unsigned char* r1 = m.GetBoneInfData(1);
    r1[0] = 2;
    r1[1] = 0;
    r1[2] = 0;
    // The weights are 51 / 255 = 0.2 for the bone and 204 / 255 = 0.8 for the model itself. Vertex
    // 1 starts at y = 0, so it ends at 0.2 * 10 + 0.8 * 0 = 2, while x stays at 2.
    r1[3] = 51;
    r1[4] = 254;
    r1[5] = 0;
    r1[6] = 204;
    m.BoneDeform(bones);
    // Compared exactly, since one influence at full weight must give back the bind values
    // unchanged. Vertex 1 is compared with a tolerance because 0.2 and 0.8 have no exact binary
    // form.
    EXPECT_EQ(m.GetVerts().P3(0), Point3Vexo(1.5f, -2.25f, 3.0f));
    EXPECT_EQ(m.GetNormals().P3(0), Point3Vexo(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(xformtest::Near(m.GetVerts().P3(1), Point3Vexo(2.0f, 2.0f, 0.0f)))
        << xformtest::ToString(m.GetVerts().P3(1));
    EXPECT_EQ(m.NumBones(), 2);
}

TEST(Model, ReadingRulesForChannelsAndUnknownChunks)
{
    // Without chunk 20 the first channel sets the vertex count.
    auto m = ReadModel(ModelRecord({{21, ChannelPayload(4, 3)}, {24, ChannelPayload(4, 2)}}));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->NumVerts(), 4);
    EXPECT_EQ(m->NumTexChannels(), 1);

    // Unknown ids are skipped; a fifth texture channel (chunk 28) is lost.
    m = ReadModel(ModelRecord({{20, I32(2)},
                               {2, Bytes{1, 2, 3}},
                               {21, ChannelPayload(2, 3)},
                               {27, ChannelPayload(2, 2)},
                               {28, ChannelPayload(2, 2)},
                               {99, Bytes{}}}));
    ASSERT_NE(m, nullptr);
    // Texture channels start at chunk 24, so chunk 27 is channel 3 and the count becomes 4.
    // Channels 0 to 2 then exist but hold no points, as the next check shows for channel 0.
    EXPECT_EQ(m->NumTexChannels(), 4);
    EXPECT_FALSE(m->GetTexCoords(0)->HasPoints());
    EXPECT_TRUE(m->GetTexCoords(3)->HasPoints());

    // A model without colliders gets one box around its positions.
    Bytes verts;
    PutU32(verts, 2);
    PutU32(verts, 3);
    for (float f : {-1.0f, 2.0f, 0.0f, 3.0f, 4.0f, 5.0f})
        PutF32(verts, f);
    m = ReadModel(ModelRecord({{21, verts}}));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->NumColliders(), 1);
    const ColliderOBB* box = dynamic_cast<const ColliderOBB*>(m->GetCollider(0));
    ASSERT_NE(box, nullptr);
    // The collider refers back to the model it was made for, so this link has to be set for the
    // generated box as well.
    EXPECT_EQ(box->GetObj(), m.get());
    // The points are (-1, 2, 0) and (3, 4, 5). The corner is the smallest value on each axis, and
    // the axes are full edge lengths, not half extents: 3 - (-1) = 4, 4 - 2 = 2 and 5 - 0 = 5.
    EXPECT_EQ(box->GetCorner(), Point3Vexo(-1.0f, 2.0f, 0.0f));
    EXPECT_EQ(box->GetAxis(0), Point3Vexo(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(box->GetAxis(1), Point3Vexo(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(box->GetAxis(2), Point3Vexo(0.0f, 0.0f, 5.0f));

    // An empty model's box is a point at the origin, not a 1e30 box.
    m = ReadModel(ModelRecord({}));
    ASSERT_NE(m, nullptr);
    box = dynamic_cast<const ColliderOBB*>(m->GetCollider(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCorner(), Point3Vexo());
}

TEST(Model, BoxOfFarApartPositionsStaysFiniteAndReadable)
{
    // The extent of -3e38 .. 3e38 overflows a float: the box collider must
    // still be written and read again.
    Bytes verts;
    PutU32(verts, 2);
    PutU32(verts, 3);
    for (float f : {-3e38f, 0.0f, 0.0f, 3e38f, 1.0f, 1.0f})
        PutF32(verts, f);
    auto m = ReadModel(ModelRecord({{21, verts}}));
    ASSERT_NE(m, nullptr);
    const ColliderOBB* box = dynamic_cast<const ColliderOBB*>(m->GetCollider(0));
    ASSERT_NE(box, nullptr);
    // 3e38 - (-3e38) is 6e38, above the largest float of about 3.4e38, so a plain subtraction
    // would give infinity.
    EXPECT_TRUE(std::isfinite(box->GetAxis(0).x));
    auto again = ReadModel(RecordOf(*m));
    ASSERT_NE(again, nullptr);
    // Comparing whole records also covers the box: a changed extent or a second generated box
    // would alter the bytes.
    EXPECT_EQ(RecordOf(*again), RecordOf(*m));
}

// Takes a const reference so that temporaries can be passed directly. The bytes come back by value
// and outlive the object they were written from.
Bytes RecordOfClass(const Saveable& s)
{
    return RecordOf(s);
}

// The description is printed when a case fails, since the bytes alone would not tell which rule
// was broken.
struct HostileCase {
    const char* what;
    Bytes record;
};

// Builds complete records of several classes first, then puts them into chunks where they do not
// belong. Those records are well formed in themselves, so a refusal must come from checking the
// class found against the class the chunk expects.
std::vector<HostileCase> HostileModels()
{
    const Bytes xformRecord = RecordOfClass(HPRXForm(1, 2, 3));
    const Bytes plainXForm = RecordOfClass(XForm());
    Model sub;
    sub.MakeQuad();
    const Bytes modelRecord = RecordOfClass(sub);
    const Bytes colliderRecord = RecordOfClass(ColliderSphere(Point3Vexo(), 1.0f));
    KeyAnimation anim("a");
    anim.MakeTestAnim();
    const Bytes animRecord = RecordOfClass(anim);
    BoneXForm bones;
    const Bytes bonesRecord = RecordOfClass(bones);
    Tree plainTree;
    const Bytes treeRecord = RecordOfClass(plainTree);

    // One point of three elements whose y is not a number. The sizes are right, so only a check of
    // the values can refuse it.
    Bytes nanVerts;
    PutU32(nanVerts, 1);
    PutU32(nanVerts, 3);
    PutF32(nanVerts, 0.0f);
    PutF32(nanVerts, std::nanf(""));
    PutF32(nanVerts, 0.0f);

    // Layout of the bones chunk: one byte with the record size per vertex, the influence records,
    // then the bones' own record. A size of 4 leaves room for one influence, 1 + 3 bytes. A record
    // that claims two influences would need 7.
    auto boneChunk = [&](unsigned char size, Bytes infs) { return Concat({Bytes{size}, infs, bonesRecord}); };

    // The tree below the root bone gets a single node, so 0 is its one valid bone index. The case
    // that uses this record names bone 1, the first index out of range.
    BoneXForm twoBones;
    XFormTree* boneTree = new XFormTree(&twoBones);
    boneTree->AddNode(new BoneXForm(), Tree::kRootID);
    twoBones.SetSubXForms(boneTree);
    const Bytes twoBonesRecord = RecordOfClass(twoBones);

    Bytes treeOfXForms;
    {
        // A tree record is valid in itself; what makes it wrong as a sub-model tree is that its
        // node is a transform. The inner scope ends the tree once its bytes are taken.
        Tree t;
        t.AddNode(new HPRXForm(), Tree::kRootID);
        treeOfXForms = RecordOfClass(t);
    }

    // A list count with no entries behind it. It must be refused by comparing it with the bytes
    // left in the chunk, before memory is reserved for it.
    Bytes lodTopoHuge = I32(0x7FFFFFFF);
    Bytes lodCycle, lodBeyond, orderBeyond;
    // One 16-bit target per vertex. Vertex 0 collapses to 1 and vertex 1 back to 0, so following
    // the targets would not end.
    for (unsigned short v : {1, 0, 65535})
        PutU16(lodCycle, v);
    // With three vertices the valid targets are 0 to 2, which puts 7 out of range.
    for (unsigned short v : {65535, 7, 0})
        PutU16(lodBeyond, v);
    // The last entry is 3, one past the highest index of a three-vertex model, so a comparison
    // that is off by one would let it through.
    for (unsigned short v : {2, 1, 3})
        PutU16(orderBeyond, v);

    // Many cases sit right at a limit, such as index 3 with 3 vertices. Several depend on chunk
    // order: indices may come before the vertex count, so they have to be checked again once it is
    // known, and a count may not change after channels of another size were read. The overflow
    // case claims 0x40000000 points of 4 elements; their product is 2^32, which wraps to 0 in 32
    // bits and would then seem to fit the chunk.
    return {
        {"index beyond the vertex count",
         ModelRecord({{20, I32(3)}, {21, ChannelPayload(3, 3)}, {50, TopologyPayload(4, {0, 1, 3})}})},
        {"indices read before a smaller vertex count",
         ModelRecord({{50, TopologyPayload(4, {0, 1, 5})}, {21, ChannelPayload(3, 3)}})},
        {"topology vertex count beyond the model's",
         ModelRecord({{21, ChannelPayload(3, 3)}, {50, TopologyPayload(4, {0, 1, 2}, 0x7FFFFFFF, 3)}})},
        {"topology used vertex count beyond the model's",
         ModelRecord({{21, ChannelPayload(3, 3)}, {50, TopologyPayload(4, {0, 1, 2}, 3, 4)}})},
        {"negative topology vertex count",
         ModelRecord({{21, ChannelPayload(3, 3)}, {50, TopologyPayload(4, {0, 1, 2}, -1, 3)}})},
        {"level-of-detail topology vertex count beyond the model's",
         ModelRecord({{21, ChannelPayload(3, 3)},
                      {50, TopologyPayload(4, {0, 1, 2}, 3, 3)},
                      {51, Concat({I32(1), TopologyPayload(4, {0, 1, 2}, 1000000000, 3)})}})},
        {"level-of-detail topology index beyond the vertex count",
         ModelRecord({{21, ChannelPayload(3, 3)}, {51, Concat({I32(1), TopologyPayload(4, {0, 9, 1})})}})},
        {"positions with another count than chunk 20",
         ModelRecord({{20, I32(4)}, {21, ChannelPayload(3, 3)}})},
        {"vertex count raised after the channels", ModelRecord({{21, ChannelPayload(3, 3)}, {20, I32(9)}})},
        {"texture channel of another count",
         ModelRecord({{21, ChannelPayload(3, 3)}, {24, ChannelPayload(2, 2)}})},
        {"texture channel before any vertex count", ModelRecord({{24, ChannelPayload(2, 2)}})},
        {"channel with no points", ModelRecord({{21, ChannelPayload(0, 3)}})},
        {"channel with no elements", ModelRecord({{21, ChannelPayload(3, 0)}})},
        {"positions of two elements", ModelRecord({{21, ChannelPayload(3, 2)}})},
        {"colours of five elements", ModelRecord({{23, ChannelPayload(3, 5)}})},
        {"channel whose floats overflow the chunk", ModelRecord({{21, Concat({I32(0x40000000), I32(4)})}})},
        {"non-finite position", ModelRecord({{21, nanVerts}})},
        {"negative vertex count", ModelRecord({{20, I32(-1)}})},
        {"vertex count beyond 16-bit indices", ModelRecord({{20, I32(70000)}})},
        {"collapse targets before the vertex count", ModelRecord({{40, Bytes{0, 0}}})},
        {"collapse targets in a cycle", ModelRecord({{21, ChannelPayload(3, 3)}, {40, lodCycle}})},
        {"collapse target beyond the vertex count",
         ModelRecord({{21, ChannelPayload(3, 3)}, {40, lodBeyond}})},
        {"collapse order beyond the vertex count",
         ModelRecord({{21, ChannelPayload(3, 3)}, {41, orderBeyond}})},
        {"level-of-detail count beyond the chunk", ModelRecord({{51, lodTopoHuge}})},
        {"sub-models holding a transform record", ModelRecord({{80, xformRecord}})},
        {"sub-model tree whose nodes are transforms", ModelRecord({{80, treeOfXForms}})},
        {"transform chunk holding a model", ModelRecord({{90, modelRecord}})},
        {"transform chunk holding a tree", ModelRecord({{90, treeRecord}})},
        {"transform chunk holding a collider", ModelRecord({{90, colliderRecord}})},
        {"animation list holding a collider", ModelRecord({{100, Concat({I32(1), colliderRecord})}})},
        {"animation count beyond the chunk", ModelRecord({{100, Concat({I32(1000000), animRecord})}})},
        {"bone animation list holding a transform", ModelRecord({{111, Concat({I32(1), xformRecord})}})},
        {"collider list holding a transform", ModelRecord({{120, Concat({I32(1), xformRecord})}})},
        {"collider count beyond the chunk", ModelRecord({{120, Concat({I32(0x10000000), colliderRecord})}})},
        {"bones that are a plain transform",
         ModelRecord({{21, ChannelPayload(1, 3)}, {110, Concat({Bytes{4, 0, 0, 0, 0}, plainXForm})}})},
        {"bones before the positions", ModelRecord({{20, I32(1)}, {110, boneChunk(4, {0, 0, 0, 0})}})},
        {"influence data beyond the chunk",
         ModelRecord({{21, ChannelPayload(3, 3)}, {110, Bytes{200, 1, 2}}})},
        {"influence count beyond its record",
         ModelRecord({{21, ChannelPayload(1, 3)}, {110, boneChunk(4, {2, 254, 0, 255})}})},
        {"bone index beyond the bone tree",
         ModelRecord({{21, ChannelPayload(1, 3)}, {110, Concat({Bytes{4, 1, 1, 0, 255}, twoBonesRecord})}})},
        {"material chunk holding a transform", ModelRecord({{151, xformRecord}})},
    };
}

TEST(Model, HostileFilesAreRefusedWithTheFileNamed)
{
    for (const HostileCase& c : HostileModels()) {
        // A new capture for each case, so a file name logged by an earlier case cannot satisfy the
        // check for this one.
        texturetest::LogCapture log;
        auto m = ReadModel(c.record, "hostile.mdl");
        // Does not stop the loop, so one run reports every case that fails.
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_NE(log.Text().find("hostile.mdl"), std::string::npos) << c.what << "\n" << log.Text();
    }
}

TEST(Model, RefusedFileLeavesTheModelEmpty)
{
    // Starts from a full model, so the empty state checked below must come from the failed read
    // and not from construction.
    auto model = modeltest::BuildTestModel();
    // The positions are valid and come first; the failure lies in the topology, where index 3 is
    // out of range for 3 vertices. The reader has therefore already taken in data when it gives
    // up, and must drop that as well as the old contents.
    Bytes bad = ModelRecord({{21, ChannelPayload(3, 3)}, {50, TopologyPayload(4, {0, 1, 3})}});
    MemStream stream(static_cast<int>(bad.size()), bad.data());
    stream.Open();
    texturetest::LogCapture log;
    EXPECT_FALSE(model->Read(&stream));
    EXPECT_EQ(model->NumVerts(), 0);
    EXPECT_EQ(model->GetBaseTopo(), nullptr);
    EXPECT_EQ(model->NumColliders(), 0);
    EXPECT_EQ(model->GetMtl(), nullptr);
}

TEST(Model, CutRecordsNeverReadPastTheirBytes)
{
    // Every prefix of a full record either reads or fails; the sanitizer
    // build checks that nothing is read beyond the bytes.
    const Bytes full = RecordOf(*modeltest::BuildTestModel());
    texturetest::LogCapture log;
    for (size_t n = 0; n < full.size(); n += 7) {
        // Copies the prefix into its own vector, so the rest of the record does not lie behind it.
        // A view into the full record would hide a read past the cut. Lengths start at 0, the
        // empty record, and grow by 7, which puts the cuts at varied places inside chunks.
        Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        auto m = ReadModel(cut);
        if (m) {
            // A cut record may still be accepted, but it cannot hold more vertices than the 6 of
            // the full one.
            EXPECT_LE(m->NumVerts(), 6);
        }
    }
}

TEST(Model, BuiltInShapes)
{
    Model cube("cube");
    cube.MakeCube();
    // Building the shape must keep the name given to the constructor.
    EXPECT_EQ(std::string(cube.GetFileName()), "cube");
    ASSERT_EQ(cube.NumVerts(), 8);
    EXPECT_EQ(cube.GetVerts().P3(2), Point3Vexo(1, -1, -1));
    EXPECT_EQ(cube.GetVerts().P3(7), Point3Vexo(-1, 1, -1));
    ASSERT_EQ(cube.GetBaseTopo()->NumPrims(), 3);
    // The side strip has 10 indices and so 10 - 2 = 8 triangles; the two ends have 4 vertices each
    // and add 2 triangles apiece.
    EXPECT_EQ(cube.MaxFaces(), 8 + 2 + 2);
    EXPECT_EQ(cube.GetBaseTopo()->GetPrim(2)->GetVert(0), 7);
    EXPECT_EQ(cube.GetBaseTopo()->NumTopoVerts(), 8);
    EXPECT_EQ(cube.GetBaseTopo()->NumUsedVerts(), 8);

    Model quad;
    quad.MakeQuad();
    EXPECT_EQ(quad.NumVerts(), 4);
    EXPECT_EQ(quad.GetVerts().P3(3), Point3Vexo(1, 0, 1));
    EXPECT_EQ(quad.GetBaseTopo()->GetPrim(0)->primType, PRIM_TRIANGLES);
    EXPECT_EQ(quad.MaxFaces(), 2);

    Model lines;
    lines.MakeLines();
    ASSERT_EQ(lines.NumVerts(), 9);
    EXPECT_EQ(lines.GetVerts().P3(0), Point3Vexo(0, 0, 0));
    EXPECT_EQ(lines.GetVerts().P3(1), Point3Vexo(-1, 2, -1));
    EXPECT_EQ(lines.GetVerts().P3(5), Point3Vexo(1, 2, 0));
    EXPECT_EQ(lines.GetVerts().P3(8), Point3Vexo(1, 2, 1));
    const PrimitiveVexo* p = lines.GetBaseTopo()->GetPrim(0);
    // Eight separate lines with two indices each. Every line starts at vertex 0, the origin, and
    // ends at vertex i + 1, which accounts for all 9 vertices.
    ASSERT_EQ(p->NumVerts(), 16);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p->GetVert(2 * i), 0);
        EXPECT_EQ(p->GetVert(2 * i + 1), i + 1);
    }
}

// The quad 0, 1, 2, 3 is split into the triangles 0-1-2 and 0-2-3, and the separate triangle 3-1-2
// makes the third. The colliders end up in reverse order, so index 2 holds the first triangle and
// index 0 the last. Code that maps a collider index to a face has to count from the end.
TEST(Model, FaceCollidersOnePerTriangleFirstFaceLast)
{
    Model m;
    m.SetNumVerts(4, false, Model::CHANNEL_VERTS);
    const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        m.SetVert(i, pts[i]);
    Topology* t = new Topology();
    PrimitiveVexo* quad = new PrimitiveVexo(PRIM_QUADS, FRONT_CCW, 4);
    for (int i = 0; i < 4; ++i)
        quad->SetVert(i, static_cast<unsigned short>(i));
    PrimitiveVexo* tri = new PrimitiveVexo(PRIM_TRIANGLES, FRONT_CCW, 3);
    tri->SetVert(0, 3);
    tri->SetVert(1, 1);
    tri->SetVert(2, 2);
    t->AddPrim(quad);
    t->AddPrim(tri);
    m.SetBaseTopo(t);
    MaterialVexo* mtl = new MaterialVexo("two-sided");
    // Set before the colliders are made, because they take their two-sided flag from the model's
    // material.
    mtl->Set2Sided(1);
    m.SetMtl(mtl);

    m.MakeFaceColliders();
    ASSERT_EQ(m.NumColliders(), 3);
    auto corners = [&](int i) {
        const Collider* c = m.GetCollider(i);
        return std::vector<Point3Vexo>{c->GetPoint(0), c->GetPoint(1), c->GetPoint(2)};
    };
    EXPECT_EQ(corners(2), (std::vector<Point3Vexo>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(corners(1), (std::vector<Point3Vexo>{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(corners(0), (std::vector<Point3Vexo>{{0, 1, 0}, {1, 0, 0}, {1, 1, 0}}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m.GetCollider(i)->IsA(ID_COLLIDERFACE));
        EXPECT_TRUE(m.GetCollider(i)->Get2Sided());
        EXPECT_EQ(m.GetCollider(i)->GetObj(), &m);
    }
}

// Sets just the two counts that matter for sorting; the single primitive is filler. The result is
// a raw pointer meant to be handed to a model at once.
Topology* TopoWithUsed(int used, int topoVerts = 10)
{
    Topology* t = new Topology(1, PRIM_TRIANGLES);
    t->SetUsedVerts(used);
    t->SetTopoVerts(topoVerts);
    return t;
}

// The list runs from the most used vertices to the fewest: 8, 5, 5. With equal counts the earlier
// one stays in front, so a comes before c. Comparing pointers also shows that the model holds the
// very objects it was given.
TEST(Model, LevelOfDetailTopologiesStaySortedByUsedVertices)
{
    Model m;
    m.SetBaseTopo(TopoWithUsed(10));
    Topology* a = TopoWithUsed(5);
    Topology* b = TopoWithUsed(8);
    Topology* c = TopoWithUsed(5);
    m.AddLODTopo(a);
    m.AddLODTopo(b);
    m.AddLODTopo(c);
    m.AddLODTopo(TopoWithUsed(11)); // more than the base was built from: ignored
    ASSERT_EQ(m.NumLODTopos(), 3);
    EXPECT_EQ(m.GetLODTopo(0), b);
    EXPECT_EQ(m.GetLODTopo(1), a);
    EXPECT_EQ(m.GetLODTopo(2), c);

    // AddTopo with the base's used count replaces the base.
    Topology* newBase = TopoWithUsed(10);
    m.AddTopo(newBase);
    EXPECT_EQ(m.GetBaseTopo(), newBase);
    // Two used vertices differ from the base's 10, so this one joins the detail list instead of
    // replacing the base.
    m.AddTopo(TopoWithUsed(2));
    EXPECT_EQ(m.NumLODTopos(), 4);

    m.RemoveLODTopo(a);
    EXPECT_EQ(m.NumLODTopos(), 3);
    m.RemoveLODTopo(newBase); // the base is never removed this way
    EXPECT_EQ(m.GetBaseTopo(), newBase);
}

TEST(Model, SharedBaseTopologyIsNeitherFreedNorWrittenNorCopied)
{
    // Declared first and so destroyed last: the borrowed topology must outlive the two models that
    // point to it.
    Model owner;
    owner.MakeQuad();
    Model sharer;
    sharer.SetNumVerts(4, false, Model::CHANNEL_VERTS);
    sharer.ShareBaseTopo(owner.GetBaseTopo());
    EXPECT_FALSE(sharer.OwnsBaseTopo());
    const Bytes bytes = RecordOf(sharer);
    const auto ids = xformtest::ChunkIds(bytes);
    // Chunk 50 is the base topology. A model that only borrows one leaves the chunk out of its
    // record.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 50), 0);

    Model copy;
    copy.Copy(&sharer);
    // The copy borrows the same object and does not own it either. If it took ownership, freeing
    // the copy would delete the topology under its owner.
    EXPECT_EQ(copy.GetBaseTopo(), owner.GetBaseTopo());
    EXPECT_FALSE(copy.OwnsBaseTopo());
    sharer.FreeAll();
    copy.FreeAll();
    EXPECT_EQ(owner.GetBaseTopo()->NumPrims(), 1); // still alive (ASan would tell)
}

TEST(Model, CopyIsDeep)
{
    auto model = modeltest::BuildTestModel();
    std::unique_ptr<Model> copy(static_cast<Model*>(model->Clone()));
    modeltest::ExpectModelsEqual(*model, *copy);
    EXPECT_NE(copy->GetBaseTopo(), model->GetBaseTopo());
    EXPECT_NE(copy->GetMtl(), model->GetMtl());
    EXPECT_NE(copy->GetXForm(), model->GetXForm());
    EXPECT_NE(copy->GetSubModel(0), model->GetSubModel(0));
    // The copied tree must have the copy as its root. A root still pointing at the source would
    // dangle once the source is gone.
    EXPECT_EQ(copy->GetSubModels()->GetRoot(), copy.get());
    const float moved[3] = {9, 9, 9};
    // Changes the copy and then looks at the source, which finds shared arrays that the pointer
    // comparisons above do not cover.
    copy->SetVert(0, moved);
    copy->GetBaseTopo()->GetPrim(0)->SetVert(0, 5);
    EXPECT_NE(model->GetVerts().P3(0), Point3Vexo(9, 9, 9));
    EXPECT_EQ(model->GetBaseTopo()->GetPrim(0)->GetVert(0), 0);
    model.reset(); // the copy survives its source
    // Writing the record walks through the copy's parts, so a pointer left into the deleted source
    // would be followed here.
    EXPECT_NE(RecordOf(*copy).size(), 0u);
}

// The model itself counts as the node kSelfNode, above the nodes of its sub-model tree, and is its
// own parent. Code that climbs by GetParent must therefore stop at kSelfNode, since it will not
// reach kNoNode from there. A node that does not exist, such as 7, gives kNoNode.
TEST(Model, SubModelLinksAndSelfNode)
{
    auto model = modeltest::BuildTestModel();
    EXPECT_EQ(model->GetParent(Model::kSelfNode), Model::kSelfNode);
    EXPECT_EQ(model->GetChild(Model::kSelfNode), 0);
    EXPECT_EQ(model->GetSibling(Model::kSelfNode), Model::kNoNode);
    EXPECT_EQ(model->GetParent(0), Model::kSelfNode);
    EXPECT_EQ(model->GetChild(0), 1);
    EXPECT_EQ(model->GetParent(1), 0);
    EXPECT_EQ(model->GetChild(1), Model::kNoNode);
    EXPECT_EQ(model->GetParent(7), Model::kNoNode);
    EXPECT_EQ(model->GetSubModel(Model::kSelfNode), model.get());
    EXPECT_EQ(std::string(model->GetSubModel(1)->GetFileName()), "Barrel");
    Model plain;
    EXPECT_EQ(plain.GetChild(Model::kSelfNode), Model::kNoNode);
}

TEST(Model, TransformsForGameObjects)
{
    auto model = modeltest::BuildTestModel();
    std::unique_ptr<XForm> x(model->CloneXForm());
    EXPECT_EQ(RecordOf(*x), RecordOf(*model->GetXForm()));
    Model plain;
    // A model without a transform still yields one, placed at the origin, so callers need no null
    // check here. Bones are different: without them CloneBonesXForm returns null. The caller owns
    // the clones in either case.
    std::unique_ptr<XForm> ident(plain.CloneXForm());
    EXPECT_TRUE(ident->IsA(ID_HPRXFORM));
    EXPECT_EQ(ident->GetPos(), Point3Vexo());

    HPRXForm target;
    model->SetInitialXForm(&target);
    EXPECT_EQ(target.GetPos(), Point3Vexo(1, 2, 3));

    std::unique_ptr<BoneXForm> bones(model->CloneBonesXForm());
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(bones->NumSubXForms(), 2);
    EXPECT_EQ(plain.CloneBonesXForm(), nullptr);
}

TEST(Model, SetNumVertsResizesChosenChannels)
{
    Model m;
    m.SetNumVerts(2, false, Model::CHANNEL_VERTS | Model::CHANNEL_COLORS);
    // Gives the colours four elements before the resize, to check that a resize keeps the element
    // count a channel already has.
    m.GetColors().SetNumPointsAndElems(2, 4, false);
    const float p[3] = {1, 2, 3};
    m.SetVert(1, p);
    // The flag asks to keep the old values: vertex 1 survives and the added vertex 2 is zero.
    // Shifting CHANNEL_TEX0 by 2 selects the third texture channel, so the channel count becomes 3
    // while channel 0, which was not asked for, stays null.
    m.SetNumVerts(3, true, Model::CHANNEL_VERTS | Model::CHANNEL_COLORS | (Model::CHANNEL_TEX0 << 2));
    EXPECT_EQ(m.GetVerts().NumPoints(), 3);
    EXPECT_EQ(m.GetVerts().P3(1), Point3Vexo(1, 2, 3));
    EXPECT_EQ(m.GetVerts().P3(2), Point3Vexo());
    EXPECT_EQ(m.GetColors().NumElems(), 4);
    EXPECT_EQ(m.NumTexChannels(), 3);
    EXPECT_EQ(m.GetTexCoords(0), nullptr);
    ASSERT_NE(m.GetTexCoords(2), nullptr);
    EXPECT_EQ(m.GetTexCoords(2)->NumElems(), 2);
    EXPECT_EQ(m.GetTexCoords(2)->NumPoints(), 3);
    // The vertex count is unchanged, yet channels missing from the mask lose their points. The
    // mask is the full list of channels to have afterwards, not a list of those to add. Texture
    // channel 2 remains as an object without points.
    m.SetNumVerts(3, true, Model::CHANNEL_VERTS);
    EXPECT_FALSE(m.GetColors().HasPoints());
    EXPECT_FALSE(m.GetTexCoords(2)->HasPoints());
    EXPECT_FALSE(m.GetNormals().HasPoints());
}

TEST(Model, DetailTexturingAddsScaledSecondChannelOnce)
{
    Model m;
    m.SetNumVerts(2, false, Model::CHANNEL_VERTS | Model::CHANNEL_TEX0);
    const float uv[2] = {0.5f, 0.25f};
    m.SetTexCoord(0, 1, uv);
    m.SetupDetailTexturing();
    ASSERT_EQ(m.NumTexChannels(), 2);
    EXPECT_TRUE(m.DetailTexturingDone());
    // The second channel is the first one times 12: 0.5 * 12 = 6 and 0.25 * 12 = 3.
    EXPECT_EQ(m.GetTexCoords(1)->P2(1), Point2Vexo(6.0f, 3.0f));
    m.SetTexCoord(0, 1, uv);
    // Marks the second channel with a value the scaling would not give. A second run that did the
    // work again would put (6, 3) back.
    m.GetTexCoords(1)->P2(1) = Point2Vexo(1, 1);
    m.SetupDetailTexturing(); // done once only
    EXPECT_EQ(m.GetTexCoords(1)->P2(1), Point2Vexo(1, 1));

    auto built = modeltest::BuildTestModel(); // already has a second channel
    // A copy by value, so it still holds the old coordinates if the call changes the channel.
    const PointChannel before = *built->GetTexCoords(1);
    built->SetupDetailTexturing();
    EXPECT_TRUE(*built->GetTexCoords(1) == before);
}

// Drawing through a render system that records its calls.
struct CameraStatsSink {
    // Static because the statistics hook is a plain function pointer and carries no object. The
    // values therefore last from one test to the next, and a test has to reset the total before it
    // counts.
    static RenderCounts total;
    static int calls;
    static void Add(CameraVexo*, const RenderCounts& c)
    {
        total += c;
        ++calls;
    }
};
RenderCounts CameraStatsSink::total;
int CameraStatsSink::calls = 0;

TEST(ModelRender, WithoutARenderSystemNothingHappens)
{
    // A precondition: a render system left over from another test would make the calls below draw,
    // and the test would prove nothing.
    ASSERT_EQ(RenderSystem::instance, nullptr);
    auto model = modeltest::BuildTestModel();
    model->Render(nullptr, nullptr, nullptr, nullptr, nullptr);
    model->Optimize();
    model->FreeRendBatches();
}

TEST(ModelRender, DrawsBaseTopologyWithSixteenBitIndices)
{
    modeltest::ModelRenderer rs;
    Model m;
    m.MakeCube();
    int cameraDummy = 0;
    // Just a non-null address with an int behind it, so nothing reached from this test may read
    // camera members through it. The statistics sink ignores the pointer.
    CameraVexo* camera = reinterpret_cast<CameraVexo*>(&cameraDummy);
    CameraStatsSink::total = RenderCounts();
    SetCameraStatsFunc(&CameraStatsSink::Add);
    m.Render(camera, nullptr, nullptr, nullptr, nullptr);
    // Removes the hook again, so that drawing in later tests does not go on counting.
    SetCameraStatsFunc(nullptr);

    ASSERT_EQ(rs.applied.size(), 1u);
    // With no material in the model or in the call, the default material is applied.
    EXPECT_EQ(rs.applied[0], &mtlDef);
    ASSERT_EQ(rs.draws.size(), 3u);
    EXPECT_EQ(rs.draws[0].type, PRIM_TRI_STRIP);
    EXPECT_EQ(rs.draws[0].bytesPerIndex, 2);
    EXPECT_EQ(rs.draws[0].indices, (std::vector<unsigned short>{4, 0, 5, 1, 6, 2, 7, 3, 4, 0}));
    EXPECT_TRUE(rs.draws[0].frontCCW);
    // Arrays: positions, normals, colours, texture unit 0; no more units
    // without multitexture; locked around the drawing.
    ASSERT_EQ(rs.arrays.size(), 4u);
    EXPECT_EQ(rs.arrays[0].type, COORD_VERTEX);
    EXPECT_EQ(rs.arrays[0].channel, &m.GetVerts());
    EXPECT_EQ(rs.arrays[3].type, COORD_TEXCOORD0);
    EXPECT_EQ(rs.arrays[3].channel, nullptr);
    EXPECT_EQ(rs.events, (std::vector<std::string>{"lock 0 8", "unlock"}));
    EXPECT_EQ(CameraStatsSink::total.tris, 12);
    EXPECT_EQ(CameraStatsSink::total.prims, 3);
    // Counts indices drawn, not distinct vertices: 10 for the strip and 4 for each end give 18,
    // although the cube has 8 vertices.
    EXPECT_EQ(CameraStatsSink::total.verts, 18);
}

TEST(ModelRender, TransformWithSubTransformsDrawsSubModelTree)
{
    modeltest::ModelRenderer rs;
    rs.multiTexture = true;
    auto model = modeltest::BuildTestModel();
    // Passing the model's own transform, which has sub-transforms, is what brings in the
    // sub-models. The next test passes a plain transform and gets the model's 3 draws alone.
    model->Render(nullptr, nullptr, model->GetXForm(), nullptr, nullptr);
    // Own topology (3 primitives), then node 0 and its child node 1.
    ASSERT_EQ(rs.draws.size(), 5u);
    EXPECT_EQ(rs.draws[3].indices, (std::vector<unsigned short>{0, 1, 2}));
    // Without per-primitive material changes only the model's material was
    // applied.
    ASSERT_EQ(rs.applied.size(), 1u);
    EXPECT_EQ(rs.applied[0], model->GetMtl());
    // Pushes: the model, node 0, node 1; all popped again.
    EXPECT_EQ(rs.XFormStackTop(), -1);
    EXPECT_EQ(rs.StackDepth(), 0);
    // With multitexture every texture channel is bound.
    int texArrays = 0;
    for (const auto& a : rs.arrays)
        if (a.type >= COORD_TEXCOORD0)
            ++texArrays;
    // Four texture arrays for the model and four for each of the two sub-models, 12 in all.
    EXPECT_EQ(texArrays, 4 + 2 * 4);
}

TEST(ModelRender, PlainTransformAppliesSubMaterialsPerPrimitive)
{
    modeltest::ModelRenderer rs;
    auto model = modeltest::BuildTestModel();
    HPRXForm x(1, 0, 0);
    model->Render(nullptr, nullptr, &x, nullptr, nullptr);
    ASSERT_EQ(rs.draws.size(), 3u);
    MaterialVexo* mtl = model->GetMtl();
    // The first primitive uses sub-material 0, the other two use sub-material 1. Each draw records
    // the material current at that moment, so a late switch would show up here.
    EXPECT_EQ(rs.draws[0].material, mtl->GetSubMtl(0));
    EXPECT_EQ(rs.draws[1].material, mtl->GetSubMtl(1));
    EXPECT_FALSE(rs.draws[1].frontCCW);
    EXPECT_EQ(rs.draws[2].material, mtl->GetSubMtl(1));
}

TEST(ModelRender, RenderBatchRecordedOnceThenReplayed)
{
    modeltest::ModelRenderer rs;
    rs.batches = true;
    Model m;
    m.MakeQuad();
    m.Render(nullptr, nullptr, nullptr, nullptr, nullptr);
    m.Render(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The first frame records batch 1 and then executes it; the second just executes it. Locking
    // surrounds both. The single draw in the list below is the one made while recording.
    EXPECT_EQ(rs.events, (std::vector<std::string>{"lock 0 4", "start 1", "end", "exec 1", "unlock",
                                                   "lock 0 4", "exec 1", "unlock"}));
    EXPECT_EQ(rs.draws.size(), 1u);
    m.FreeRendBatches();
    EXPECT_EQ(rs.events.back(), "free 1");
    // A batch number of 0 means that none exists. It has to be cleared on freeing, or the next
    // drawing would execute a freed batch.
    EXPECT_EQ(m.GetBaseTopo()->GetRendBatch(), 0u);
}

TEST(ModelRender, FailedBatchSwitchesBatchingOffAndDrawsDirectly)
{
    modeltest::ModelRenderer rs;
    rs.batches = true;
    rs.batchCreationWorks = false;
    Model m;
    m.MakeQuad();
    m.Render(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(rs.RendBatchesEnabled());
    // The frame in which batch creation fails must still show the model, hence one draw already.
    // Batching is then off for the render system, and the second frame adds another direct draw.
    EXPECT_EQ(rs.draws.size(), 1u);
    m.Render(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rs.draws.size(), 2u);
}

TEST(ModelRender, GivenTextureIsBoundForAnUntexturedMaterial)
{
    modeltest::ModelRenderer rs;
    Model m;
    m.MakeQuad();
    Texture tex("skin");
    m.Render(nullptr, nullptr, nullptr, &tex, nullptr);
    ASSERT_FALSE(rs.binds.empty());
    // Looks at the last binding, since that is the one in force when the quad is drawn.
    EXPECT_EQ(rs.binds.back().texture, &tex);
    EXPECT_EQ(rs.binds.back().unit, 0);
}

TEST(ModelRender, OptimizeCompilesBaseTopologyInImmediateMode)
{
    modeltest::ModelRenderer rs;
    rs.batches = true;
    Model m;
    m.MakeQuad();
    m.Optimize();
    // Compiles without executing and without locking arrays: the vertices are sent one by one, 6
    // for the two triangles, so corners shared by both are sent twice.
    EXPECT_EQ(rs.events, (std::vector<std::string>{"start 1", "end"}));
    ASSERT_EQ(rs.primitives.size(), 1u);
    EXPECT_EQ(rs.primitives[0].type, PRIM_TRIANGLES);
    EXPECT_EQ(rs.primitives[0].vertices.size(), 6u);
    EXPECT_EQ(rs.primitives[0].vertices[2].pos, Point3Vexo(1, 0, -1));
    m.FreeRendBatches();
    EXPECT_EQ(rs.events.back(), "free 1");
}

} // namespace
