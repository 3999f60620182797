/*
 * Builds a fully populated model in code, writes and reads model records in memory, compares two
 * models, and logs renderer calls into vectors that tests can inspect. The usual path is build a
 * model, turn it into bytes, read those bytes into a second model, then compare the two.
 * Hand-assembled records enter the same reading path, which lets a test choose counts and indices
 * freely. Model parts are allocated with new and handed over as raw pointers, so the model has to
 * be fully wired before it is returned. The renderer overrides draw nothing.
 */
#include "Vexo/ModelHelpers.h"
#include "Vexo/XFormHelpers.h"

#include <Vexo/Animation.h>
#include <Vexo/Collider.h>
#include <Vexo/ModelTree.h>
#include <Vexo/XForm.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <cstring>

namespace modeltest {

namespace {

// Vertex slots are filled in list order, and the slot count comes from the list itself, so the two
// cannot disagree. The caller receives a raw pointer and has to pass it on; here each one goes
// straight into AddPrim.
PrimitiveVexo* MakePrim(PrimTypeID type, std::initializer_list<unsigned short> indices, FrontFaceID front,
                        unsigned char subMtl = 0)
{
    PrimitiveVexo* p = new PrimitiveVexo(type, front, static_cast<int>(indices.size()));
    int i = 0;
    for (unsigned short v : indices)
        p->SetVert(i++, v);
    p->subMtlID = subMtl;
    return p;
}

// The offset shifts the triangle along x, so offset 10 gives x values 10, 11 and 10. Sub-models
// built with different offsets have different vertices, which lets a comparison notice two nodes
// that changed places.
std::unique_ptr<Model> SmallSubModel(const char* name, float offset)
{
    auto m = std::make_unique<Model>(name);
    m->SetNumVerts(3, false, Model::CHANNEL_VERTS);
    const float p[3][3] = {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}};
    for (int i = 0; i < 3; ++i)
        m->SetVert(i, p[i]);
    Topology* t = new Topology();
    t->AddPrim(MakePrim(PRIM_TRIANGLES, {0, 1, 2}, FRONT_CCW));
    t->SetTopoVerts(3);
    t->SetUsedVerts(3);
    m->SetBaseTopo(t);
    // Read models without colliders get a box; this one has it already, so
    // its record reads back to the same bytes.
    m->MakeOBBCollider();
    return m;
}

} // namespace

std::unique_ptr<Model> BuildTestModel()
{
    auto m = std::make_unique<Model>("Ships/Test.mdl");
    // Shifting CHANNEL_TEX0 left by one selects the second texture channel, which the
    // SetTexCoord(1, ...) calls below fill.
    m->SetNumVerts(6, false,
                   Model::CHANNEL_VERTS | Model::CHANNEL_NORMALS | Model::CHANNEL_COLORS |
                       Model::CHANNEL_TEX0 | (Model::CHANNEL_TEX0 << 1));
    // Colours are given four floats per point before the loop, because each SetColor call passes
    // an array that includes alpha.
    m->GetColors().SetNumPointsAndElems(6, 4, false);
    for (int i = 0; i < 6; ++i) {
        // Values depend on the vertex index so that a shifted or swapped vertex shows up: vertex 3
        // sits at (3, 4.5, -3). Some texture coordinates leave the 0 to 1 range on purpose of
        // coverage, as vertex 5 gets (1.25, -0.25) in channel 0 and 15 in channel 1.
        const float pos[3] = {float(i), float(i * i) * 0.5f, -float(i)};
        const float normal[3] = {0, 0, 1};
        const float colour[4] = {0.1f * i, 0.2f, 0.3f, 1.0f - 0.05f * i};
        const float uv0[2] = {0.25f * i, 1.0f - 0.25f * i};
        const float uv1[2] = {3.0f * i, 0.125f};
        m->SetVert(i, pos);
        m->SetNormal(i, normal);
        m->SetColor(i, colour);
        m->SetTexCoord(0, i, uv0);
        m->SetTexCoord(1, i, uv1);
    }

    Topology* base = new Topology();
    base->AddPrim(MakePrim(PRIM_TRI_STRIP, {0, 1, 2, 3}, FRONT_CCW, 0));
    // This primitive differs from the strip in type, winding and sub-material, so each of those
    // fields has more than one value in the record. Sub-material numbers 0 and 1 match the two
    // slots of the material set at the end.
    base->AddPrim(MakePrim(PRIM_TRIANGLES, {3, 4, 5}, FRONT_CW, 1));
    base->AddPrim(MakePrim(PRIM_QUADS, {0, 2, 4, 5}, FRONT_CCW, 1));
    base->SetTopoVerts(6);
    base->SetUsedVerts(6);
    m->SetBaseTopo(base);

    Topology* lod = new Topology();
    lod->AddPrim(MakePrim(PRIM_TRIANGLES, {0, 2, 4}, FRONT_CCW));
    // The used count differs from the vertex count here: the one triangle touches only vertices 0,
    // 2 and 4 out of six.
    lod->SetTopoVerts(6);
    lod->SetUsedVerts(3);
    m->AddLODTopo(lod);

    // The arrays have to be allocated before the copies below write into them. Each copy moves six
    // 16-bit entries, one per vertex, so changing the vertex count means changing both tables too.
    m->AllocSmoothLOD();
    const unsigned short targets[6] = {65535, 0, 1, 2, 3, 4};
    const unsigned short order[6] = {5, 4, 3, 2, 1, 65535};
    std::memcpy(m->GetLODTargets(), targets, sizeof targets);
    std::memcpy(m->GetLODOrder(), order, sizeof order);

    // The model itself is the root of its sub-model tree. The raw pointer stays valid after the
    // return, since moving the unique_ptr does not move the model. AddNode returns the new node's
    // number, which then serves as the parent for "Barrel", giving a tree two levels deep.
    ModelTree* subs = new ModelTree(m.get());
    const unsigned short first = subs->AddNode(SmallSubModel("Gun", 10.0f).release(), Tree::kRootID);
    subs->AddNode(SmallSubModel("Barrel", 20.0f).release(), first);
    m->SetSubModels(subs);

    HPRXForm* x = new HPRXForm(1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f);
    // As with the sub-models, the transform is the root of the tree that it is then given, and the
    // second child hangs under the first.
    XFormTree* xsubs = new XFormTree(x);
    const unsigned short xfirst = xsubs->AddNode(new HPRXForm(0.0f, 5.0f, 0.0f), Tree::kRootID);
    xsubs->AddNode(new HPRXForm(0.0f, 0.0f, 7.0f), xfirst);
    x->SetSubXForms(xsubs);
    m->SetXForm(x);

    KeyAnimation* hier = new KeyAnimation("Open");
    hier->MakeTestAnim();
    m->AddHierAnim(hier);
    KeyAnimation* boneAnim = new KeyAnimation("Wave");
    boneAnim->MakeTestAnim();
    m->AddBoneAnim(boneAnim);

    BoneXForm* bones = new BoneXForm(0.0f, 0.0f, 0.0f);
    XFormTree* boneTree = new XFormTree(bones);
    const unsigned short b0 = boneTree->AddNode(new BoneXForm(1.0f, 0.0f, 0.0f), Tree::kRootID);
    boneTree->AddNode(new BoneXForm(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 90.0f), b0);
    bones->SetSubXForms(boneTree);
    m->SetBones(bones);
    // Influence storage has to exist before the loop fetches a record for each vertex. The
    // argument 2 agrees with the 2 stored in the first byte of each record.
    m->AllocBoneInfs(2);
    for (int v = 0; v < 6; ++v) {
        unsigned char* r = m->GetBoneInfData(v);
        r[0] = 2;
        // Alternates 0 and 1 between neighbouring vertices, so records that end up on the wrong
        // neighbour compare unequal. Seven bytes are written per vertex, which the allocated
        // record must have room for.
        r[1] = static_cast<unsigned char>(v % 2);
        r[2] = 0;
        r[3] = 200;
        r[4] = 254;
        r[5] = 0;
        r[6] = 55;
    }

    m->AddCollider(new ColliderSphere(Point3Vexo(1, 2, 3), 4.0f));
    m->AddCollider(new ColliderFace(Point3Vexo(0, 0, 0), Point3Vexo(1, 0, 0), Point3Vexo(0, 1, 0), true));

    m->SetTexFileName("Hull.tga");
    MaterialVexo* mtl = new MaterialVexo("Hull");
    mtl->SetDiffuse(AColorVexo(0.5f, 0.25f, 0.125f, 1.0f));
    // The slot count is set before SetSubMtl fills slots 0 and 1.
    mtl->SetNumSubMtls(2);
    MaterialVexo* sub0 = new MaterialVexo("Paint");
    sub0->SetShininess(12.0f);
    MaterialVexo* sub1 = new MaterialVexo("Glass");
    sub1->SetDiffuse(AColorVexo(0.1f, 0.2f, 0.9f, 0.5f));
    sub1->Set2Sided(1);
    mtl->SetSubMtl(0, sub0);
    mtl->SetSubMtl(1, sub1);
    m->SetMtl(mtl);
    return m;
}

Bytes RecordOf(const Saveable& s)
{
    return xformtest::WriteRecord(s);
}

// Works on a private copy because the stream is given a non-const pointer. The copy is declared
// before the stream and so outlives it. A failed read returns null and discards whatever had been
// filled in; empty input reaches the stream as a null pointer with size 0.
std::unique_ptr<Model> ReadModel(const Bytes& bytes, const char* name)
{
    Bytes copy(bytes);
    MemStream stream(static_cast<int>(copy.size()), copy.empty() ? nullptr : copy.data(), 64, name);
    stream.Open();
    auto m = std::make_unique<Model>();
    if (!m->Read(&stream))
        return nullptr;
    return m;
}

// Chunks are written in the order given, with no check for duplicates or unknown ids, so a test
// can produce odd records deliberately. An empty list yields just the class id and the closing
// zero.
Bytes ModelRecord(const std::vector<std::pair<unsigned char, Bytes>>& chunks)
{
    Bytes b;
    xformtest::PutU32(b, ID_MODEL);
    for (const auto& [id, payload] : chunks)
        xformtest::PutChunk(b, id, payload);
    b.push_back(0);
    return b;
}

Bytes ChannelPayload(int points, int elems, float value)
{
    Bytes b;
    xformtest::PutU32(b, static_cast<uint32_t>(points));
    xformtest::PutU32(b, static_cast<uint32_t>(elems));
    // The product is computed in 64 bits so large counts cannot overflow, and the data stops at a
    // million floats. With 100000 points of 100 elements the header still announces those counts,
    // but only 1000000 of the 10000000 values follow. A product of zero or less writes none.
    for (int64_t i = 0; i < int64_t(points) * elems && i < 1000000; ++i)
        xformtest::PutF32(b, value);
    return b;
}

// The index count is taken from the vector and always matches the indices that follow. Both vertex
// counts are written exactly as passed, so they may contradict the indices.
Bytes TopologyPayload(unsigned char type, const std::vector<unsigned short>& indices, int topoVerts,
                      int usedVerts)
{
    Bytes b;
    xformtest::PutU32(b, 1);
    xformtest::PutU32(b, static_cast<uint32_t>(topoVerts));
    xformtest::PutU32(b, static_cast<uint32_t>(usedVerts));
    xformtest::PutU8(b, 0);
    xformtest::PutU8(b, type);
    xformtest::PutU8(b, 0);
    xformtest::PutU8(b, 2);
    xformtest::PutU32(b, static_cast<uint32_t>(indices.size()));
    for (unsigned short v : indices)
        xformtest::PutU16(b, v);
    return b;
}

// The arguments are not interchangeable: b is the copy whose internal back pointers are checked.
// Presence and counts use ASSERT, which leaves this function before a null pointer or a missing
// element is touched, while plain value differences use EXPECT and let the comparison go on. An
// ASSERT failure does not stop the calling test.
void ExpectModelsEqual(const Model& a, const Model& b)
{
    EXPECT_EQ(a.NumVerts(), b.NumVerts());
    EXPECT_TRUE(a.GetVerts() == b.GetVerts());
    EXPECT_TRUE(a.GetNormals() == b.GetNormals());
    EXPECT_TRUE(a.GetColors() == b.GetColors());
    EXPECT_EQ(a.GetColors().NumElems(), b.GetColors().NumElems());
    ASSERT_EQ(a.NumTexChannels(), b.NumTexChannels());
    for (int i = 0; i < a.NumTexChannels(); ++i) {
        ASSERT_EQ(a.GetTexCoords(i) != nullptr, b.GetTexCoords(i) != nullptr) << "texture channel " << i;
        if (a.GetTexCoords(i)) {
            EXPECT_TRUE(*a.GetTexCoords(i) == *b.GetTexCoords(i)) << "texture channel " << i;
        }
    }
    ASSERT_EQ(a.GetBaseTopo() != nullptr, b.GetBaseTopo() != nullptr);
    if (a.GetBaseTopo()) {
        EXPECT_TRUE(*a.GetBaseTopo() == *b.GetBaseTopo());
    }
    ASSERT_EQ(a.NumLODTopos(), b.NumLODTopos());
    for (int i = 0; i < a.NumLODTopos(); ++i)
        EXPECT_TRUE(*a.GetLODTopo(i) == *b.GetLODTopo(i)) << "level of detail " << i;
    // The level-of-detail arrays are fetched through non-const references; they are only read
    // here. Their size is two bytes per vertex, 12 bytes for six vertices.
    Model& ma = const_cast<Model&>(a);
    Model& mb = const_cast<Model&>(b);
    ASSERT_EQ(a.HasSmoothLOD(), b.HasSmoothLOD());
    if (a.HasSmoothLOD()) {
        EXPECT_EQ(0, std::memcmp(ma.GetLODTargets(), mb.GetLODTargets(), 2 * a.NumVerts()));
        EXPECT_EQ(0, std::memcmp(ma.GetLODOrder(), mb.GetLODOrder(), 2 * a.NumVerts()));
    }
    ASSERT_EQ(a.GetSubModels() != nullptr, b.GetSubModels() != nullptr);
    if (a.GetSubModels()) {
        EXPECT_TRUE(a.GetSubModels()->EqualStructure(b.GetSubModels()));
        // Beyond equal shape, the tree in b must be rooted at b itself and not at the model it was
        // written from.
        EXPECT_EQ(b.GetSubModels()->GetRoot(), &b);
        for (unsigned short n = 0; n < a.GetSubModels()->NumSubNodes(); ++n) {
            const Model* sa = a.GetSubModel(n);
            const Model* sb = b.GetSubModel(n);
            ASSERT_TRUE(sa && sb) << "sub-model " << n;
            EXPECT_TRUE(sa->GetVerts() == sb->GetVerts()) << "sub-model " << n;
            EXPECT_TRUE(*sa->GetBaseTopo() == *sb->GetBaseTopo()) << "sub-model " << n;
        }
    }
    ASSERT_EQ(a.GetXForm() != nullptr, b.GetXForm() != nullptr);
    if (a.GetXForm()) {
        EXPECT_EQ(RecordOf(*a.GetXForm()), RecordOf(*b.GetXForm()));
    }
    ASSERT_EQ(a.NumHierAnims(), b.NumHierAnims());
    for (int i = 0; i < a.NumHierAnims(); ++i)
        EXPECT_EQ(RecordOf(*a.GetHierAnim(i)), RecordOf(*b.GetHierAnim(i)));
    ASSERT_EQ(a.NumBoneAnims(), b.NumBoneAnims());
    for (int i = 0; i < a.NumBoneAnims(); ++i)
        EXPECT_EQ(RecordOf(*a.GetBoneAnim(i)), RecordOf(*b.GetBoneAnim(i)));
    ASSERT_EQ(a.GetBones() != nullptr, b.GetBones() != nullptr);
    if (a.GetBones()) {
        EXPECT_EQ(RecordOf(*a.GetBones()), RecordOf(*b.GetBones()));
        EXPECT_EQ(a.GetBoneInfSize(), b.GetBoneInfSize());
        for (int v = 0; v < a.NumVerts(); ++v)
            EXPECT_EQ(0, std::memcmp(a.GetBoneInf(v).record, b.GetBoneInf(v).record, a.GetBoneInfSize()));
        EXPECT_EQ(a.GetBindVerts(), b.GetBindVerts());
        EXPECT_EQ(a.GetBindNormals(), b.GetBindNormals());
    }
    ASSERT_EQ(a.NumColliders(), b.NumColliders());
    for (int i = 0; i < a.NumColliders(); ++i) {
        EXPECT_EQ(RecordOf(*a.GetCollider(i)), RecordOf(*b.GetCollider(i)));
        // Each collider has to point back to the model that holds it.
        EXPECT_EQ(b.GetCollider(i)->GetObj(), &b);
    }
    EXPECT_EQ(std::string(a.GetTexFileName()), std::string(b.GetTexFileName()));
    ASSERT_EQ(a.GetMtl() != nullptr, b.GetMtl() != nullptr);
    if (a.GetMtl()) {
        EXPECT_TRUE(*a.GetMtl() == *b.GetMtl());
        EXPECT_EQ(RecordOf(*a.GetMtl()), RecordOf(*b.GetMtl()));
    }
}

// Keeps the pointer, not a copy, so the material must still exist when a test looks into it. The
// current material is not changed here.
void ModelRenderer::ApplyMaterial(const MaterialVexo* m)
{
    applied.push_back(m);
}

void ModelRenderer::SetCoordArray(CoordinateArrayType type, const PointChannel* channel)
{
    arrays.push_back({type, channel});
}

// Indices are copied into the record, so it stays valid if the caller's buffer changes. They are
// read as 16-bit values whatever bytesPerIndex says. Material and winding are captured at the
// moment of the call, since later state changes would otherwise hide them.
void ModelRenderer::DrawIndexArray(PrimTypeID type, int count, int bytesPerIndex, const void* indices)
{
    DrawCall d{type, count, bytesPerIndex, {}, curMaterial, GetStateBool(RS_FRONT_CCW)};
    const auto* v = static_cast<const unsigned short*>(indices);
    d.indices.assign(v, v + count);
    draws.push_back(d);
}

// Locks and batch calls share one event list, which preserves their order relative to each other.
// Draws go to a separate list, so their position among these events is not recorded.
void ModelRenderer::LockVertexArrays(int first, int count)
{
    events.push_back("lock " + std::to_string(first) + " " + std::to_string(count));
}

void ModelRenderer::UnlockVertexArrays()
{
    events.push_back("unlock");
}

bool ModelRenderer::CreateRendBatch(RendBatchID& id)
{
    // Id 0 means an empty batch, which is why numbering starts at 1. A simulated failure yields 0
    // and uses up no number.
    id = batchCreationWorks ? nextBatch++ : 0;
    return id != 0;
}

void ModelRenderer::StartRendBatch(const RendBatchID& id)
{
    events.push_back("start " + std::to_string(id));
}

void ModelRenderer::EndRendBatch()
{
    events.push_back("end");
}

void ModelRenderer::ExecuteRendBatch(const RendBatchID& id)
{
    events.push_back("exec " + std::to_string(id));
}

void ModelRenderer::FreeRendBatch(RendBatchID& id)
{
    // The event is logged before the id is cleared, so it names the batch that was freed;
    // afterwards RendBatchIsEmpty reports true for it.
    events.push_back("free " + std::to_string(id));
    id = 0;
}

} // namespace modeltest
