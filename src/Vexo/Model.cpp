/*
 * Holds a mesh with its materials, transforms, animations, bones and colliders, and moves it
 * between chunked files, memory and the render system. ReadChunk fills the members one chunk at a
 * time, then Validate checks them against each other; writing passes the same check first. The
 * vertex count ties channels, collapse arrays, bone influences and bind pose together, so they
 * must change in step. Ownership flags tell whether the base topology and the material are the
 * model's to delete. Render picks topology and material, and RenderVertArray hands over the arrays
 * and draws.
 */
#include <Vexo/Model.h>

#include <Vexo/LOD.h>
#include <Vexo/Animation.h>
#include <Vexo/Collider.h>
#include <Vexo/Material.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/ModelTree.h>
#include <Vexo/RendSys.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <Utils/ClassList.h>
#include <Utils/Log.h>
#include <Utils/Profiler.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// These values are stored in files: WriteChunks writes them and ReadChunk switches on them, so
// renumbering one breaks the reading of models already saved.
enum ModelChunk : unsigned char {
    CHUNK_VERSION = 1,
    CHUNK_NUMVERTS = 20,
    CHUNK_VERTS = 21,
    CHUNK_NORMALS = 22,
    CHUNK_COLORS = 23,
    CHUNK_TEXCOORDS = 24, // 24 to 27
    CHUNK_LOD_TARGETS = 40,
    CHUNK_LOD_ORDER = 41,
    CHUNK_BASE_TOPO = 50,
    CHUNK_LOD_TOPOS = 51,
    CHUNK_SUBMODELS = 80,
    CHUNK_XFORM = 90,
    CHUNK_HIER_ANIMS = 100,
    CHUNK_BONES = 110,
    CHUNK_BONE_ANIMS = 111,
    CHUNK_COLLIDERS = 120,
    CHUNK_TEXNAME = 150,
    CHUNK_MATERIAL = 151,
};

constexpr uint16_t kFileVersion = 100;
// The smallest embedded object record: class id and the closing zero.
constexpr int64_t kMinRecord = 5;
// The smallest topology record: three counts.
constexpr int64_t kMinTopoRecord = 12;

// Null until SetLODTopoFunc installs a function. Render then draws the base topology, as it also
// does when the function returns null.
LODTopoFunc lodTopoFunc = nullptr;

// Loads the next record only when its class id names the expected family and
// the object made is of the expected kind, so that a model file cannot make
// the engine construct anything else in place of a transform, animation or
// collider.
template <class T> T* LoadExpected(Stream* s, ClassID kind)
{
    // The id is only peeked at and the stream set back, because LoadClass has to start at the
    // beginning of the record. The comparison covers the letters alone, so ids of one family with
    // different numbers pass here and IsA decides on the object made.
    const int pos = s->GetPos();
    uint32_t id = 0;
    if (!s->ReadValue(id))
        return nullptr;
    if (!s->RawSeek(pos, Stream::SeekBegin))
        return nullptr;
    if (ClassIDLetters(id) != ClassIDLetters(kind))
        return nullptr;
    Saveable* object = s->LoadClass();
    if (object && !object->IsA(kind)) {
        delete object;
        return nullptr;
    }
    return dynamic_cast<T*>(object);
}

// The list is emptied after the deletes, so a second call does nothing. Null entries need no test,
// as delete ignores them.
template <class T> void DeleteAll(std::vector<T*>& list)
{
    for (T* p : list)
        delete p;
    list.clear();
}

// The count leaves out null entries because the reader loads exactly that many records: three
// entries with one null give a count of 2 and two objects. An empty list writes no chunk and still
// counts as success.
template <class T> bool WriteObjectList(Stream* s, unsigned char chunk, const std::vector<T*>& list)
{
    if (list.empty())
        return true;
    int32_t count = 0;
    for (const T* p : list)
        if (p)
            ++count;
    if (!s->BeginChunk(chunk) || !s->WriteValue(count))
        return false;
    for (const T* p : list)
        if (p && !p->Write(s))
            return false;
    return s->EndChunk();
}

// Writes two bytes per value, so 100 vertices give 200 bytes, which is what ReadChunk expects. A
// count larger than the array fails before anything is read past its end.
bool WriteShorts(Stream* s, const std::vector<unsigned short>& values, int count)
{
    return count >= 0 && static_cast<size_t>(count) <= values.size() &&
           s->WriteBytes(values.data(), count * 2);
}

// Lays out the point count, the element count 3 and then the raw floats. ReadChannel reads this
// back through PointChannel::Read, so the layout has to stay the one that class understands.
bool WriteFloatRecord(Stream* s, const std::vector<float>& values, int points)
{
    return s->WriteValue(static_cast<int32_t>(points)) && s->WriteValue(static_cast<int32_t>(3)) &&
           s->WriteBytes(values.data(), static_cast<int>(values.size() * sizeof(float)));
}

// Checks a collapse-target array: every entry names a vertex or is 65535, and
// following targets always ends at a vertex that does not collapse.
bool ValuesBelow(const std::vector<unsigned short>& values, int count)
{
    // kNoCollapse is let through since it marks the absence of a vertex. With a count of 8, the
    // values 0 to 7 and kNoCollapse pass and 8 fails.
    for (unsigned short v : values)
        if (v != Model::kNoCollapse && v >= count)
            return false;
    return true;
}

} // namespace

void SetLODTopoFunc(LODTopoFunc func)
{
    lodTopoFunc = func;
}

Model::Model(const Str& name) : DataFile(name) {}

Model::~Model()
{
    FreeThis();
}

ClassID Model::GetClassID() const
{
    return ID_MODEL;
}

bool Model::IsA(ClassID id) const
{
    return id == ID_MODEL;
}

Base* Model::Clone() const
{
    Model* m = new Model(fileName);
    m->Copy(this);
    return m;
}

void Model::FreeAll()
{
    FreeThis();
}

// Does the work for both FreeAll and the destructor. Afterwards pointers are null, the vertex
// count is zero and both ownership flags are true again, so the model can be filled anew. The
// model's own file name is left alone.
void Model::FreeThis()
{
    // Batches go first, because freeing them walks the base and level-of-detail topologies that
    // are deleted further down.
    FreeRendBatches();
    verts.FreeAll();
    normals.FreeAll();
    colors.FreeAll();
    DeleteAll(texCoords);
    SetBaseTopo(nullptr);
    // SetBaseTopo returns early when there is no base topology, which would leave the flag false
    // after ShareBaseTopo was given null.
    ownsBaseTopo = true;
    DeleteAll(lodTopos);
    delete subModels;
    subModels = nullptr;
    delete xform;
    xform = nullptr;
    // A material the library has taken over is only forgotten here, since other models may be
    // using it.
    if (ownsMtl)
        delete mtl;
    mtl = nullptr;
    ownsMtl = true;
    FreeSmoothLOD();
    FreeHierAnims();
    FreeBoneAnims();
    FreeBones();
    FreeColliders();
    texFileName.Empty();
    numVerts = 0;
    detailDone = false;
}

// ---------------------------------------------------------------------------
// Reading and writing

bool Model::Read(Stream* stream)
{
    if (!DataFile::Read(stream)) {
        LogPrint("Model::Read(): Could not read model '%s'\n", stream->GetFileName().data());
        return false;
    }
    // While chunks arrive, each can be checked only against what came before it, so the checks
    // across members wait until the whole file is in. A refused model is emptied, so that no index
    // out of range is left for drawing or deforming.
    if (!Validate(stream, "Model::Read()")) {
        FreeAll();
        return false;
    }
    // The box is measured from the positions, so this has to follow validation. Colliders that
    // came with the file are kept.
    if (colliders.empty())
        MakeOBBCollider();
    return true;
}

bool Model::Validate(const Stream* stream, const char* where) const
{
    const char* problem = nullptr;
    // An empty channel passes, as a model may lack it. Otherwise it needs one point per vertex and
    // an element count within the limits: colors with 3 or 4 elements pass, colors with 2 do not.
    auto channelOk = [this](const PointChannel& c, int minElems, int maxElems) {
        return !c.HasPoints() ||
               (c.NumPoints() == numVerts && c.NumElems() >= minElems && c.NumElems() <= maxElems);
    };
    if (numVerts < 0 || numVerts > kMaxVerts)
        problem = "vertex count out of range";
    else if (!channelOk(verts, 3, 3) || !channelOk(normals, 3, 3) || !channelOk(colors, 3, 4))
        problem = "channel size differs from the vertex count";
    if (!problem) {
        for (const PointChannel* c : texCoords)
            if (c && !channelOk(*c, 1, 4))
                problem = "texture channel size differs from the vertex count";
    }
    if (!problem && baseTopo && !baseTopo->IndicesBelow(numVerts))
        problem = "index beyond the vertex count";
    if (!problem) {
        for (const Topology* t : lodTopos)
            if (t && !t->IndicesBelow(numVerts))
                problem = "level-of-detail index beyond the vertex count";
    }
    // Readers size their tables from a topology's counts.
    const auto countsFit = [this](const Topology* t) {
        return !t || (t->NumTopoVerts() >= 0 && t->NumTopoVerts() <= numVerts && t->NumUsedVerts() >= 0 &&
                      t->NumUsedVerts() <= numVerts);
    };
    if (!problem && !countsFit(baseTopo))
        problem = "topology vertex count beyond the model's";
    if (!problem && !std::all_of(lodTopos.begin(), lodTopos.end(), countsFit))
        problem = "level-of-detail topology vertex count beyond the model's";
    // The size test must come first, because CollapseTargetsAreSound gets a bare pointer and the
    // vertex count and can't see how long the array is.
    if (!problem && hasLodTargets &&
        (static_cast<int>(lodTargets.size()) != numVerts ||
         !CollapseTargetsAreSound(lodTargets.data(), numVerts)))
        problem = "collapse targets beyond the vertex count or in a cycle";
    if (!problem && hasLodOrder &&
        (static_cast<int>(lodOrder.size()) != numVerts || !ValuesBelow(lodOrder, numVerts)))
        problem = "collapse order beyond the vertex count";
    if (!problem && bones) {
        const int boneNodes = bones->NumSubXForms();
        // The table holds one record of boneInfSize bytes per vertex, so records of 7 bytes and
        // 100 vertices need 700 bytes. The loop below reads records only when these sizes are
        // right.
        if (boneInfs.size() != static_cast<size_t>(boneInfSize) * static_cast<size_t>(numVerts) ||
            bindVerts.size() != static_cast<size_t>(numVerts) * 3 ||
            bindNormals.size() != static_cast<size_t>(numVerts) * 3)
            problem = "bone influences or bind pose differ from the vertex count";
        for (int v = 0; !problem && boneInfSize > 0 && v < numVerts; ++v) {
            const VertBoneInf inf = GetBoneInf(v);
            // A record takes one byte plus three for each influence. Two influences fit in 7
            // bytes, while three need 10 and would run into the record of the next vertex.
            if (3 * inf.NumInfs() + 1 > boneInfSize) {
                problem = "influence count beyond its record";
                break;
            }
            for (int i = 0; i < inf.NumInfs(); ++i) {
                const unsigned short b = inf.GetBone(i);
                // kModelBone is a marker and not a node index, so it is exempt from the range
                // test. The break leaves just the inner loop; the outer one ends because problem
                // is set.
                if (b != VertBoneInf::kModelBone && b >= boneNodes) {
                    problem = "bone index beyond the bone tree";
                    break;
                }
            }
        }
    }
    if (!problem)
        return true;
    LogPrint("%s: Model '%s' refused: %s\n", where, stream ? stream->GetFileName().data() : fileName.data(),
             problem);
    return false;
}

bool Model::ReadChannel(Stream* stream, PointChannel& channel)
{
    // Reading into a local channel leaves the model's present one as it was if the record fails.
    PointChannel read;
    if (!read.Read(stream) || read.NumPoints() > kMaxVerts)
        return false;
    // The first channel may set the vertex count if no count has come before it, and later ones
    // must agree. After 100 positions, a channel of 99 normals fails.
    if (numVerts > 0 && read.NumPoints() != numVerts)
        return false;
    numVerts = read.NumPoints();
    channel = std::move(read);
    return true;
}

bool Model::ReadAnims(Stream* stream, std::vector<Animation*>& list)
{
    int32_t count;
    // A count that the remaining bytes can't hold is refused before anything is loaded: 1000
    // records need at least 5000 bytes. kMinRecord is a 64-bit value, which keeps the product from
    // overflowing.
    if (!stream->ReadValue(count) || count < 0 || count * kMinRecord > stream->BytesLeft())
        return false;
    DeleteAll(list);
    for (int i = 0; i < count; ++i) {
        Animation* a = LoadExpected<Animation>(stream, ID_ANIMATION);
        // Animations loaded before a failure stay in the list, which belongs to the model and is
        // freed with it.
        if (!a)
            return false;
        list.push_back(a);
    }
    return true;
}

bool Model::ReadChunk(Stream* stream, unsigned char id)
{
    switch (id) {
    case CHUNK_VERSION: {
        uint16_t version;
        return stream->ReadValue(version);
    }
    case CHUNK_NUMVERTS: {
        int32_t n;
        if (!stream->ReadValue(n) || n < 0 || n > kMaxVerts)
            return false;
        numVerts = n;
        return true;
    }
    case CHUNK_VERTS:
        return ReadChannel(stream, verts);
    case CHUNK_NORMALS:
        return ReadChannel(stream, normals);
    case CHUNK_COLORS:
        return ReadChannel(stream, colors);
    case CHUNK_TEXCOORDS:
    case CHUNK_TEXCOORDS + 1:
    case CHUNK_TEXCOORDS + 2:
    case CHUNK_TEXCOORDS + 3: {
        // The chunk id carries the channel number, so 26 gives index 2. Channels below it that are
        // not there yet are added empty to keep index and number equal. Unlike ReadChannel, this
        // case doesn't set the vertex count, which must be known by now.
        const size_t index = id - CHUNK_TEXCOORDS;
        PointChannel read;
        if (!read.Read(stream) || read.NumPoints() != numVerts)
            return false;
        while (texCoords.size() <= index)
            texCoords.push_back(new PointChannel());
        if (!texCoords[index])
            texCoords[index] = new PointChannel();
        *texCoords[index] = std::move(read);
        return true;
    }
    case CHUNK_LOD_TARGETS:
    case CHUNK_LOD_ORDER: {
        // Both arrays hold one two-byte value per vertex and no count of their own, so the vertex
        // count has to come earlier in the file. The length is tested before memory is taken for
        // it.
        if (numVerts <= 0 || static_cast<int64_t>(numVerts) * 2 > stream->BytesLeft())
            return false;
        std::vector<unsigned short> values(static_cast<size_t>(numVerts));
        if (!stream->ReadBytes(values.data(), numVerts * 2))
            return false;
        if (id == CHUNK_LOD_TARGETS) {
            lodTargets = std::move(values);
            hasLodTargets = true;
        } else {
            lodOrder = std::move(values);
            hasLodOrder = true;
        }
        return true;
    }
    case CHUNK_BASE_TOPO: {
        Topology* t = new Topology();
        // The topology is read completely before it is handed over, so a bad record leaves the
        // present base topology in place.
        if (!t->Read(stream)) {
            delete t;
            return false;
        }
        SetBaseTopo(t);
        return true;
    }
    case CHUNK_LOD_TOPOS: {
        int32_t count;
        if (!stream->ReadValue(count) || count < 0 || count * kMinTopoRecord > stream->BytesLeft())
            return false;
        DeleteAll(lodTopos);
        for (int i = 0; i < count; ++i) {
            Topology* t = new Topology();
            if (!t->Read(stream)) {
                delete t;
                return false;
            }
            lodTopos.push_back(t);
        }
        return true;
    }
    case CHUNK_SUBMODELS: {
        // Read straight into a model tree: a record of another class fails
        // its class check, and the tree refuses nodes that are not models.
        ModelTree* tree = new ModelTree(this);
        if (!tree->Read(stream)) {
            delete tree;
            return false;
        }
        delete subModels;
        subModels = tree;
        return true;
    }
    case CHUNK_XFORM: {
        XForm* x = LoadExpected<XForm>(stream, ID_XFORM);
        if (!x)
            return false;
        delete xform;
        xform = x;
        return true;
    }
    case CHUNK_HIER_ANIMS:
        return ReadAnims(stream, hierAnims);
    case CHUNK_BONE_ANIMS:
        return ReadAnims(stream, boneAnims);
    case CHUNK_BONES: {
        unsigned char size;
        if (!stream->ReadValue(size))
            return false;
        // With 7-byte records and 100 vertices this is 700 bytes, followed by the bone tree. Both
        // are held in locals until the tree has loaded, so a failure leaves the model's present
        // bones untouched.
        const int64_t bytes = static_cast<int64_t>(size) * numVerts;
        if (bytes > stream->BytesLeft())
            return false;
        std::vector<unsigned char> infs(static_cast<size_t>(bytes));
        if (!stream->ReadBytes(infs.data(), static_cast<int>(bytes)))
            return false;
        BoneXForm* b = LoadExpected<BoneXForm>(stream, ID_BONEXFORM);
        if (!b)
            return false;
        // The bind pose is taken from the positions and normals read before.
        if (!verts.HasPoints() || verts.NumPoints() != numVerts || verts.NumElems() != 3) {
            delete b;
            return false;
        }
        // FreeBones clears the record size and the influence table, so it must run before they are
        // set. SetBones then finds the table at its full length and its resize keeps the contents.
        FreeBones();
        boneInfSize = size;
        boneInfs = std::move(infs);
        SetBones(b);
        return true;
    }
    case CHUNK_COLLIDERS: {
        int32_t count;
        if (!stream->ReadValue(count) || count < 0 || count * kMinRecord > stream->BytesLeft())
            return false;
        FreeColliders();
        for (int i = 0; i < count; ++i) {
            Collider* c = LoadExpected<Collider>(stream, ID_COLLIDER);
            if (!c)
                return false;
            AddCollider(c);
        }
        return true;
    }
    case CHUNK_TEXNAME:
        return texFileName.Read(stream);
    case CHUNK_MATERIAL:
        if (!mtl) {
            mtl = new MaterialVexo();
            ownsMtl = true;
        }
        return mtl->Read(stream);
    // An id that is not known here is no error, and nothing is taken from the stream for it.
    default:
        return true;
    }
}

bool Model::WriteChunks(Stream* stream) const
{
    // Checking before the first chunk means that a model Read would refuse is not written at all.
    if (!Validate(stream, "Model::Write()"))
        return false;
    if (!stream->BeginChunk(CHUNK_VERSION) || !stream->WriteValue(kFileVersion) || !stream->EndChunk())
        return false;
    // The count goes ahead of the parts that depend on it: ReadChunk refuses collapse arrays while
    // it is zero and compares texture channels with it.
    if (!stream->BeginChunk(CHUNK_NUMVERTS) || !stream->WriteValue(static_cast<int32_t>(numVerts)) ||
        !stream->EndChunk())
        return false;
    // With bones the channels hold a deformed pose; the file keeps the bind
    // pose that the influences refer to.
    if (verts.HasPoints()) {
        if (!stream->BeginChunk(CHUNK_VERTS) ||
            !(bones ? WriteFloatRecord(stream, bindVerts, numVerts) : verts.Write(stream)) ||
            !stream->EndChunk())
            return false;
    }
    if (normals.HasPoints()) {
        if (!stream->BeginChunk(CHUNK_NORMALS) ||
            !(bones ? WriteFloatRecord(stream, bindNormals, numVerts) : normals.Write(stream)) ||
            !stream->EndChunk())
            return false;
    }
    if (colors.HasPoints()) {
        if (!stream->BeginChunk(CHUNK_COLORS) || !colors.Write(stream) || !stream->EndChunk())
            return false;
    }
    // Empty channels are left out without shifting the rest, because the id comes from the channel
    // number: channel 2 is written as 26 even if channel 1 is missing.
    for (int i = 0; i < kMaxTexChannels && i < static_cast<int>(texCoords.size()); ++i) {
        const PointChannel* c = texCoords[static_cast<size_t>(i)];
        if (!c || !c->HasPoints())
            continue;
        if (!stream->BeginChunk(static_cast<unsigned char>(CHUNK_TEXCOORDS + i)) || !c->Write(stream) ||
            !stream->EndChunk())
            return false;
    }
    if (hasLodTargets && (!stream->BeginChunk(CHUNK_LOD_TARGETS) ||
                          !WriteShorts(stream, lodTargets, numVerts) || !stream->EndChunk()))
        return false;
    if (hasLodOrder && (!stream->BeginChunk(CHUNK_LOD_ORDER) || !WriteShorts(stream, lodOrder, numVerts) ||
                        !stream->EndChunk()))
        return false;
    // A shared base topology is not written with the model, so a new model read from this file has
    // none until one is set or shared.
    if (ownsBaseTopo && baseTopo &&
        (!stream->BeginChunk(CHUNK_BASE_TOPO) || !baseTopo->Write(stream) || !stream->EndChunk()))
        return false;
    if (!lodTopos.empty()) {
        int32_t count = 0;
        for (const Topology* t : lodTopos)
            if (t)
                ++count;
        if (!stream->BeginChunk(CHUNK_LOD_TOPOS) || !stream->WriteValue(count))
            return false;
        for (const Topology* t : lodTopos)
            if (t && !t->Write(stream))
                return false;
        if (!stream->EndChunk())
            return false;
    }
    if (subModels &&
        (!stream->BeginChunk(CHUNK_SUBMODELS) || !subModels->Write(stream) || !stream->EndChunk()))
        return false;
    if (xform && (!stream->BeginChunk(CHUNK_XFORM) || !xform->Write(stream) || !stream->EndChunk()))
        return false;
    if (!WriteObjectList(stream, CHUNK_HIER_ANIMS, hierAnims))
        return false;
    // This must stay behind the positions and normals, which ReadChunk takes the bind pose from.
    // The order inside the chunk is fixed as well: record size, influences, bone tree.
    if (bones) {
        if (!stream->BeginChunk(CHUNK_BONES) || !stream->WriteValue(boneInfSize) ||
            !stream->WriteBytes(boneInfs.data(), static_cast<int>(boneInfs.size())) ||
            !bones->Write(stream) || !stream->EndChunk())
            return false;
    }
    if (!WriteObjectList(stream, CHUNK_BONE_ANIMS, boneAnims))
        return false;
    if (!WriteObjectList(stream, CHUNK_COLLIDERS, colliders))
        return false;
    if (!texFileName.IsEmpty() &&
        (!stream->BeginChunk(CHUNK_TEXNAME) || !texFileName.Write(stream) || !stream->EndChunk()))
        return false;
    if (mtl && (!stream->BeginChunk(CHUNK_MATERIAL) || !mtl->Write(stream) || !stream->EndChunk()))
        return false;
    return true;
}

int Model::FileSize() const
{
    int64_t size = verts.FileSize();
    if (hasLodTargets)
        size += 2 * static_cast<int64_t>(numVerts);
    if (hasLodOrder)
        size += 2 * static_cast<int64_t>(numVerts);
    for (const Topology* t : lodTopos)
        if (t)
            size += t->FileSize();
    if (subModels)
        size += subModels->FileSize();
    if (xform)
        size += xform->FileSize();
    for (const Animation* a : hierAnims)
        if (a)
            size += a->FileSize();
    for (const Animation* a : boneAnims)
        if (a)
            size += a->FileSize();
    if (bones)
        size += bones->FileSize() + static_cast<int64_t>(boneInfs.size());
    for (const Collider* c : colliders)
        if (c)
            size += c->FileSize();
    if (mtl)
        size += mtl->FileSize();
    // The sum is kept in 64 bits and capped at 2147483647, so a large total can't wrap to a
    // negative number.
    return static_cast<int>(std::min<int64_t>(size, 0x7FFFFFFF));
}

// ---------------------------------------------------------------------------
// Copying

void Model::Copy(const Base* source)
{
    // A null source or one that is not a Model changes nothing. Copying a model to itself has to
    // stop here too, since FreeAll would destroy the source before it is read.
    const Model* m = dynamic_cast<const Model*>(source);
    if (!m || m == this)
        return;
    FreeAll();
    fileName = m->fileName;
    numVerts = m->numVerts;
    verts = m->verts;
    normals = m->normals;
    colors = m->colors;
    for (const PointChannel* c : m->texCoords)
        texCoords.push_back(c ? new PointChannel(*c) : nullptr);
    // An owned base topology is duplicated, while a shared one stays shared. In the second case
    // the copy doesn't delete it and needs it to stay alive for as long as the source does.
    if (m->baseTopo) {
        if (m->ownsBaseTopo) {
            baseTopo = new Topology(*m->baseTopo);
        } else {
            baseTopo = m->baseTopo;
            ownsBaseTopo = false;
        }
    }
    hasLodTargets = m->hasLodTargets;
    hasLodOrder = m->hasLodOrder;
    lodTargets = m->lodTargets;
    lodOrder = m->lodOrder;
    for (const Topology* t : m->lodTopos)
        lodTopos.push_back(t ? new Topology(*t) : nullptr);
    if (m->subModels) {
        subModels = static_cast<ModelTree*>(m->subModels->Clone());
        // The tree was cloned from another model's, so it has to be attached to this one as its
        // root.
        subModels->SetRoot(this);
    }
    if (m->xform)
        xform = static_cast<XForm*>(m->xform->Clone());
    // A clone of an animation is unnamed; the model's copy keeps the names.
    auto cloneAnim = [](const Animation* a) -> Animation* {
        if (!a)
            return nullptr;
        Animation* c = static_cast<Animation*>(a->Clone());
        c->SetName(a->GetName());
        return c;
    };
    for (const Animation* a : m->hierAnims)
        hierAnims.push_back(cloneAnim(a));
    for (const Animation* a : m->boneAnims)
        boneAnims.push_back(cloneAnim(a));
    // The fields are copied one by one and not through SetBones, which would take the channels as
    // the bind pose. After BoneDeform those hold a deformed pose.
    if (m->bones) {
        bones = static_cast<BoneXForm*>(m->bones->Clone());
        boneInfSize = m->boneInfSize;
        boneInfs = m->boneInfs;
        bindVerts = m->bindVerts;
        bindNormals = m->bindNormals;
    }
    texFileName = m->texFileName;
    // The copy owns its material even if the source uses one from the library. SyncMtlWithLib can
    // make it shared again.
    if (m->mtl) {
        mtl = new MaterialVexo(m->mtl->GetFileName());
        mtl->CopyFrom(*m->mtl);
        ownsMtl = true;
    }
    for (const Collider* c : m->colliders) {
        if (!c)
            continue;
        // Going through AddCollider makes the clone refer to this model and not to the source.
        Collider* copy = static_cast<Collider*>(c->Clone());
        if (copy)
            AddCollider(copy);
    }
    detailDone = m->detailDone;
}

// ---------------------------------------------------------------------------
// Channels

int Model::NumVerts() const
{
    return numVerts;
}

void Model::SetNumVerts(int count, bool keep, int flags)
{
    // Counts out of range are clamped and not refused: -5 becomes 0, and anything above kMaxVerts
    // becomes kMaxVerts.
    count = std::clamp(count, 0, kMaxVerts);
    numVerts = count;
    auto resize = [count, keep](PointChannel& c, bool selected, int defaultElems) {
        // The flags name the full set of channels to have, so a channel left out loses its data
        // even when keep is set. A channel that already has an element count keeps it: colors with
        // four elements stay that way, and the default serves new channels.
        if (!selected) {
            c.FreeAll();
            return;
        }
        c.SetNumPointsAndElems(count, c.NumElems() > 0 ? c.NumElems() : defaultElems, keep);
    };
    resize(verts, flags & CHANNEL_VERTS, 3);
    resize(normals, flags & CHANNEL_NORMALS, 3);
    resize(colors, flags & CHANNEL_COLORS, 3);
    for (int i = 0; i < kMaxTexChannels; ++i) {
        // Each texture channel has its own bit, starting at CHANNEL_TEX0. Selecting channel 2
        // alone on a model without texture channels gives two null slots and one allocated
        // channel, so GetTexCoords can return null for an index below NumTexChannels.
        const bool selected = (flags & (CHANNEL_TEX0 << i)) != 0;
        if (selected) {
            while (static_cast<int>(texCoords.size()) <= i)
                texCoords.push_back(nullptr);
            if (!texCoords[static_cast<size_t>(i)])
                texCoords[static_cast<size_t>(i)] = new PointChannel();
        }
        if (i < static_cast<int>(texCoords.size()) && texCoords[static_cast<size_t>(i)])
            resize(*texCoords[static_cast<size_t>(i)], selected, 2);
    }
    // Per-vertex arrays follow the count so the model stays consistent.
    if (hasLodTargets)
        lodTargets.resize(static_cast<size_t>(count), kNoCollapse);
    if (hasLodOrder)
        lodOrder.resize(static_cast<size_t>(count), kNoCollapse);
    // Vertices added by a larger count start with a zeroed influence record and a zero bind pose,
    // which the caller has to fill in.
    if (bones) {
        boneInfs.resize(static_cast<size_t>(boneInfSize) * count, 0);
        bindVerts.resize(static_cast<size_t>(count) * 3, 0.0f);
        bindNormals.resize(static_cast<size_t>(count) * 3, 0.0f);
    }
}

int Model::NumTexChannels() const
{
    return static_cast<int>(texCoords.size());
}

PointChannel* Model::GetTexCoords(int i) const
{
    return i >= 0 && i < static_cast<int>(texCoords.size()) ? texCoords[static_cast<size_t>(i)] : nullptr;
}

namespace {

void GetPoint(const PointChannel& c, int i, float* v)
{
    // An index out of range leaves v as it was, so a caller that may pass one should give v a
    // value first.
    if (i >= 0 && i < c.NumPoints())
        c.Get(i, v);
}

void SetPoint(PointChannel& c, int i, const float* v)
{
    // Writing past the end is ignored and doesn't enlarge the channel; SetNumVerts has to give it
    // its size beforehand.
    if (i >= 0 && i < c.NumPoints())
        c.Set(i, v);
}

} // namespace

void Model::GetVert(int i, float* v) const
{
    GetPoint(verts, i, v);
}

void Model::GetNormal(int i, float* v) const
{
    GetPoint(normals, i, v);
}

void Model::GetColor(int i, float* v) const
{
    GetPoint(colors, i, v);
}

void Model::GetTexCoord(int channel, int i, float* v) const
{
    if (const PointChannel* c = GetTexCoords(channel))
        GetPoint(*c, i, v);
}

void Model::SetVert(int i, const float* v)
{
    SetPoint(verts, i, v);
}

void Model::SetNormal(int i, const float* v)
{
    SetPoint(normals, i, v);
}

void Model::SetColor(int i, const float* v)
{
    SetPoint(colors, i, v);
}

void Model::SetTexCoord(int channel, int i, const float* v)
{
    if (PointChannel* c = GetTexCoords(channel))
        SetPoint(*c, i, v);
}

// ---------------------------------------------------------------------------
// Topologies

void Model::SetBaseTopo(Topology* t)
{
    // Setting the topology that is already in place takes ownership of it if it was shared, and
    // must not delete it. Any other pointer replaces the old topology, which is deleted if the
    // model owned it.
    if (t == baseTopo) {
        if (t)
            ownsBaseTopo = true;
        return;
    }
    if (ownsBaseTopo)
        delete baseTopo;
    baseTopo = t;
    ownsBaseTopo = true;
}

void Model::ShareBaseTopo(Topology* t)
{
    // Sharing the topology the model already owns only gives up ownership, so from then on
    // somebody else has to delete it.
    if (ownsBaseTopo && baseTopo != t)
        delete baseTopo;
    baseTopo = t;
    ownsBaseTopo = false;
}

int Model::MaxFaces() const
{
    return baseTopo ? baseTopo->NumFaces() : 0;
}

// Takes ownership of t. If it uses as many vertices as the base topology it replaces that one;
// otherwise AddLODTopo sorts it in or deletes it, so the caller can't rely on the pointer
// afterwards.
void Model::AddTopo(Topology* t)
{
    if (!t)
        return;
    if (baseTopo && t->NumUsedVerts() == baseTopo->NumUsedVerts())
        SetBaseTopo(t);
    else
        AddLODTopo(t);
}

void Model::AddLODTopo(Topology* t)
{
    // The same pointer stored twice would be deleted twice by DeleteAll, so a repeated one is
    // ignored.
    if (!t || std::find(lodTopos.begin(), lodTopos.end(), t) != lodTopos.end())
        return;
    // Without a base topology there is nothing a level of detail can reduce.
    if (!baseTopo || t->NumUsedVerts() > baseTopo->NumTopoVerts()) {
        delete t;
        return;
    }
    // The list runs from most to fewest used vertices, with a new entry placed after its equals:
    // adding 200 to 500, 200, 100 gives 500, 200, 200, 100. Null entries are stepped over.
    auto at = std::find_if(lodTopos.begin(), lodTopos.end(),
                           [t](const Topology* o) { return o && o->NumUsedVerts() < t->NumUsedVerts(); });
    lodTopos.insert(at, t);
}

void Model::RemoveLODTopo(Topology* t)
{
    if (!t || t == baseTopo)
        return;
    // The pointer is looked up before it is deleted, so a topology that is not in the list is left
    // alone.
    auto at = std::find(lodTopos.begin(), lodTopos.end(), t);
    if (at == lodTopos.end())
        return;
    delete *at;
    lodTopos.erase(at);
}

Topology* Model::GetLODTopo(int i) const
{
    return i >= 0 && i < NumLODTopos() ? lodTopos[static_cast<size_t>(i)] : nullptr;
}

void Model::FreeSmoothLOD()
{
    lodTargets.clear();
    lodOrder.clear();
    hasLodTargets = false;
    hasLodOrder = false;
}

// Gives each vertex the value kNoCollapse in both arrays, which means that nothing collapses until
// they are filled in. Earlier contents are overwritten.
void Model::AllocSmoothLOD()
{
    lodTargets.assign(static_cast<size_t>(numVerts), kNoCollapse);
    lodOrder.assign(static_cast<size_t>(numVerts), kNoCollapse);
    hasLodTargets = true;
    hasLodOrder = true;
}

// ---------------------------------------------------------------------------
// Sub-models and transforms

Model* Model::GetSubModel(unsigned short id) const
{
    // kSelfNode stands for the model itself, so a walk through the hierarchy can start there even
    // without a tree. The cast is needed because this const method hands out a model that may be
    // changed.
    if (id == kSelfNode)
        return const_cast<Model*>(this);
    if (!subModels || id >= subModels->NumSubNodes())
        return nullptr;
    return (*subModels)[id];
}

unsigned short Model::GetParent(unsigned short id) const
{
    if (id == kSelfNode)
        return kSelfNode;
    if (!subModels || id >= subModels->NumSubNodes())
        return kNoNode;
    return subModels->GetParent(id);
}

unsigned short Model::GetChild(unsigned short id) const
{
    // The tree holds the nodes below the model, so the model's own first child is node 0.
    if (id == kSelfNode)
        return subModels && subModels->NumSubNodes() > 0 ? 0 : kNoNode;
    if (!subModels || id >= subModels->NumSubNodes())
        return kNoNode;
    return subModels->GetChild(id);
}

unsigned short Model::GetSibling(unsigned short id) const
{
    if (!subModels || id >= subModels->NumSubNodes())
        return kNoNode;
    return subModels->GetSibling(id);
}

XForm* Model::CloneXForm() const
{
    // The caller owns the result. A model without a transform gives a default HPRXForm, so the
    // caller gets one to work with either way.
    if (xform)
        return static_cast<XForm*>(xform->Clone());
    return new HPRXForm();
}

void Model::SetInitialXForm(XForm* x) const
{
    // If the model has no transform, x keeps its values and is not reset.
    if (x && xform && x != xform)
        x->Copy(xform);
}

BoneXForm* Model::CloneBonesXForm() const
{
    return bones ? static_cast<BoneXForm*>(bones->Clone()) : nullptr;
}

void Model::SetInitialBonesXForm(BoneXForm* b) const
{
    if (!b || !bones || b == bones)
        return;
    b->Copy(bones);
    // BoneDeform reads the applyTM of the nodes, so these are brought up to date as soon as the
    // pose has been replaced.
    if (b->NumSubXForms() > 0)
        b->UpdateApplyTMs();
}

// ---------------------------------------------------------------------------
// Animations

void Model::AddHierAnim(Animation* a)
{
    // The list owns the animation from here on, and FreeHierAnims deletes it. Null is not stored,
    // so the list gets no holes from this method.
    if (a)
        hierAnims.push_back(a);
}

void Model::AddBoneAnim(Animation* a)
{
    if (a)
        boneAnims.push_back(a);
}

Animation* Model::GetHierAnim(int i) const
{
    return i >= 0 && i < NumHierAnims() ? hierAnims[static_cast<size_t>(i)] : nullptr;
}

Animation* Model::GetBoneAnim(int i) const
{
    return i >= 0 && i < NumBoneAnims() ? boneAnims[static_cast<size_t>(i)] : nullptr;
}

void Model::FreeHierAnims()
{
    DeleteAll(hierAnims);
}

void Model::FreeBoneAnims()
{
    DeleteAll(boneAnims);
}

AnimInterface Model::GetHierAnimInterface() const
{
    // The member function pointers let the same code work on either animation list. They must keep
    // the order free, count, get, add.
    return AnimInterface{&Model::FreeHierAnims, &Model::NumHierAnims, &Model::GetHierAnim,
                         &Model::AddHierAnim};
}

AnimInterface Model::GetBoneAnimInterface() const
{
    return AnimInterface{&Model::FreeBoneAnims, &Model::NumBoneAnims, &Model::GetBoneAnim,
                         &Model::AddBoneAnim};
}

// ---------------------------------------------------------------------------
// Bones

void Model::FreeBones()
{
    // The influences and the bind pose go with the bones, but the channels are not set back: the
    // vertices stay in the pose they were last given.
    delete bones;
    bones = nullptr;
    boneInfSize = 0;
    boneInfs.clear();
    bindVerts.clear();
    bindNormals.clear();
}

void Model::SetBones(BoneXForm* b)
{
    // Passing the present tree changes nothing, so it is neither deleted nor given a new bind
    // pose. Any other tree becomes the model's property.
    if (b == bones)
        return;
    delete bones;
    bones = b;
    if (!b) {
        FreeBones();
        return;
    }
    // The bind pose is the current pose; missing channels give zeros.
    bindVerts.assign(static_cast<size_t>(numVerts) * 3, 0.0f);
    bindNormals.assign(static_cast<size_t>(numVerts) * 3, 0.0f);
    for (int v = 0; v < numVerts; ++v) {
        if (v < verts.NumPoints() && verts.NumElems() >= 3)
            std::copy_n(verts.GetPoint(v), 3, &bindVerts[static_cast<size_t>(v) * 3]);
        if (v < normals.NumPoints() && normals.NumElems() >= 3)
            std::copy_n(normals.GetPoint(v), 3, &bindNormals[static_cast<size_t>(v) * 3]);
    }
    // Influences already stored are kept and missing ones are added as zeros, so AllocBoneInfs can
    // run before this or after it.
    boneInfs.resize(static_cast<size_t>(boneInfSize) * numVerts, 0);
}

int Model::NumBones() const
{
    // Gives one more than the number of nodes in the tree: 12 nodes give 13. Without bones the
    // result is 0 and not 1.
    return bones ? bones->NumSubXForms() + 1 : 0;
}

void Model::AllocBoneInfs(int maxInfluences)
{
    maxInfluences = std::clamp(maxInfluences, 0, 84); // 3 * 84 + 1 fits a byte
    // Room for 4 influences gives records of 13 bytes, and room for none gives no records.
    // Existing influences are wiped, since the layout of the table changes with the record size.
    boneInfSize = static_cast<unsigned char>(maxInfluences > 0 ? 3 * maxInfluences + 1 : 0);
    boneInfs.assign(static_cast<size_t>(boneInfSize) * numVerts, 0);
}

VertBoneInf Model::GetBoneInf(int vertex) const
{
    VertBoneInf inf;
    // The result points into boneInfs and is valid only until that vector is resized or cleared.
    // With records of 13 bytes, vertex 2 starts at byte 26 and the table must hold at least 39.
    if (boneInfSize > 0 && vertex >= 0 && vertex < numVerts &&
        boneInfs.size() >= static_cast<size_t>(boneInfSize) * (vertex + 1))
        inf.record = &boneInfs[static_cast<size_t>(boneInfSize) * vertex];
    return inf;
}

unsigned char* Model::GetBoneInfData(int vertex)
{
    return const_cast<unsigned char*>(GetBoneInf(vertex).record);
}

void Model::BoneDeform(BoneXForm* b)
{
    // Each call starts from the bind pose and overwrites the channels, so repeated calls don't add
    // up. If the bind pose or the positions don't match the vertex count, nothing is changed.
    if (!b || bindVerts.size() != static_cast<size_t>(numVerts) * 3 || verts.NumPoints() != numVerts ||
        verts.NumElems() < 3)
        return;
    const XFormTree* tree = b->GetSubXForms();
    const int nodes = tree ? tree->NumSubNodes() : 0;
    const bool withNormals = normals.NumPoints() == numVerts && normals.NumElems() >= 3 &&
                             bindNormals.size() == static_cast<size_t>(numVerts) * 3;
    for (int v = 0; v < numVerts; ++v) {
        const Point3Vexo bindPos(bindVerts[3 * v], bindVerts[3 * v + 1], bindVerts[3 * v + 2]);
        const Point3Vexo bindNormal =
            withNormals ? Point3Vexo(bindNormals[3 * v], bindNormals[3 * v + 1], bindNormals[3 * v + 2])
                        : Point3Vexo();
        Point3Vexo pos, normal;
        const VertBoneInf inf = GetBoneInf(v);
        for (int i = inf.NumInfs() - 1; i >= 0; --i) {
            // Influence i ends 3 * i + 4 bytes into the record. A 7-byte record has room for
            // influences 0 and 1, and a higher one is skipped so as not to read the next vertex's
            // bytes.
            if (3 * i + 4 > boneInfSize)
                continue;
            // Weights are bytes out of 255, so 204 and 51 become 0.8 and 0.2. The sum is not
            // rescaled, so the weights of a vertex have to add up to 255 for it to keep its full
            // position.
            const float w = inf.GetWeight(i) / 255.0f;
            const unsigned short bone = inf.GetBone(i);
            if (bone == VertBoneInf::kModelBone) {
                pos += bindPos * w;
                normal += bindNormal * w;
                continue;
            }
            const BoneXForm* node = bone < nodes ? dynamic_cast<const BoneXForm*>((*tree)[bone]) : nullptr;
            if (!node)
                continue;
            Point3Vexo p, n;
            // The position is transformed as a point and the normal as a vector, since moving a
            // bone must not shift a direction.
            node->applyTM.XFormPoint(bindPos, p);
            node->applyTM.XFormVector(bindNormal, n);
            pos += p * w;
            normal += n * w;
        }
        verts.P3(v) = pos;
        if (withNormals) {
            // Blended normals come out shorter than one, so they are scaled back to unit length.
            // Opposite ones can cancel to zero, and a fixed direction then avoids a division by
            // zero.
            const float len = normal.Length();
            normals.P3(v) = len > 0.0f ? normal / len : Point3Vexo(1.0f, 0.0f, 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// Colliders

void Model::AddCollider(Collider* c)
{
    if (!c)
        return;
    // The collider refers back to this model, which owns it from now on and deletes it in
    // FreeColliders.
    c->SetObj(this);
    colliders.push_back(c);
}

Collider* Model::GetCollider(int i) const
{
    return i >= 0 && i < NumColliders() ? colliders[static_cast<size_t>(i)] : nullptr;
}

void Model::FreeColliders()
{
    DeleteAll(colliders);
}

void Model::MakeOBBox(Box3Vexo& box) const
{
    // Init leaves the box inverted, and it stays so when there are no positions to add. Callers
    // have to test IsEmpty before using its corners.
    box.Init();
    if (verts.NumElems() < 3)
        return;
    for (int v = 0; v < verts.NumPoints(); ++v)
        box += verts.P3(v);
}

void Model::MakeOBBCollider()
{
    FreeColliders();
    Box3Vexo box;
    MakeOBBox(box);
    // A model without positions gets a point box at its origin rather than
    // the inverted box of 1e30 extent.
    if (box.IsEmpty())
        box.Init(Point3Vexo());
    // Extents of far-apart finite positions can exceed the float range; the
    // box is kept finite so that the collider stays writable and readable.
    auto extent = [](float lo, float hi) {
        // The subtraction is done in double because 3e38 minus -3e38 is 6e38, which is beyond what
        // a float can hold. The result is then cut to the largest float.
        const double d = static_cast<double>(hi) - static_cast<double>(lo);
        return static_cast<float>(std::min(d, static_cast<double>(std::numeric_limits<float>::max())));
    };
    const Point3Vexo size(extent(box.min.x, box.max.x), extent(box.min.y, box.max.y),
                          extent(box.min.z, box.max.z));
    // The box is given by a corner and three edges. For min (-1, -1, -1) and max (1, 1, 1) the
    // edges are (2, 0, 0), (0, 2, 0) and (0, 0, 2).
    ColliderOBB* c = new ColliderOBB(box.min, Point3Vexo(size.x, 0.0f, 0.0f), Point3Vexo(0.0f, size.y, 0.0f),
                                     Point3Vexo(0.0f, 0.0f, size.z));
    if (mtl && mtl->Get2Sided())
        c->Set2Sided(1);
    AddCollider(c);
}

void Model::MakeFaceColliders()
{
    // The old colliders go even if there is no base topology or position to build new ones from,
    // so the model can end up with none.
    FreeColliders();
    if (!baseTopo || verts.NumElems() < 3)
        return;
    const bool twoSided = mtl && mtl->Get2Sided();
    std::vector<Collider*> made;
    auto add = [&](unsigned short a, unsigned short b, unsigned short c) {
        if (a >= verts.NumPoints() || b >= verts.NumPoints() || c >= verts.NumPoints())
            return;
        made.push_back(new ColliderFace(verts.P3(a), verts.P3(b), verts.P3(c), twoSided));
    };
    const int faces = baseTopo->NumFaces();
    for (int f = 0; f < faces; ++f) {
        unsigned short face[4];
        // GetNextFace moves on to the next face by itself and returns the number of corners, so it
        // is called once per face. A quad is split along the diagonal from corner 0 to corner 2,
        // and faces with other corner counts make no collider.
        const int n = baseTopo->GetNextFace(face);
        if (n == 3) {
            add(face[0], face[1], face[2]);
        } else if (n == 4) {
            add(face[0], face[1], face[2]);
            add(face[0], face[2], face[3]);
        }
    }
    // The list is filled from its end: the first face's colliders come last.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        AddCollider(*it);
}

// ---------------------------------------------------------------------------
// Material, texturing

void Model::SetMtl(MaterialVexo* m)
{
    mtl = m;
    ownsMtl = true;
}

bool Model::SyncMtlWithLib()
{
    // The result is true only if the model has switched to an equal material from the library.
    // When the library takes over the model's own material the pointer stays the same, so the
    // result is false.
    if (!mtl)
        return false;
    const int id = mtlLib.FindMaterial(*mtl);
    if (id < 0) {
        // The library takes the material over; the model keeps using it.
        if (ownsMtl && mtlLib.AddMaterial(mtl) >= 0)
            ownsMtl = false;
        return false;
    }
    MaterialVexo* shared = mtlLib[id];
    // If the library entry is the very material in use, it is already shared, and deleting it
    // below would leave the library with a dangling pointer.
    if (!shared || shared == mtl)
        return false;
    if (ownsMtl)
        delete mtl;
    mtl = shared;
    ownsMtl = false;
    return true;
}

void Model::SetupDetailTexturing()
{
    // The flag keeps this to one run until the model is freed. A second channel that already
    // exists is left alone, as its coordinates may have come from the file.
    if (detailDone)
        return;
    PointChannel* first = GetTexCoords(0);
    if (!first || !first->HasPoints() || first->NumElems() < 2 || GetTexCoords(1))
        return;
    PointChannel* second = new PointChannel(first->NumPoints(), 2);
    for (int i = 0; i < first->NumPoints(); ++i)
        second->P2(i) = first->P2(i) * kDetailScale;
    while (texCoords.size() < 2)
        texCoords.push_back(nullptr);
    texCoords[1] = second;
    detailDone = true;
}

// ---------------------------------------------------------------------------
// Drawing

void Model::Render(CameraVexo* camera, LODState* lod, XForm* x, const Texture* texture,
                   MaterialVexo* material)
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Model", __LINE__, "Model::Render");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    Topology* topo = lod && lodTopoFunc ? lodTopoFunc(lod) : nullptr;
    if (!topo)
        topo = baseTopo;
    // A material passed in goes before the model's own, and mtlDef serves when there is neither,
    // so m is not null from here on.
    MaterialVexo* m = material ? material : mtl ? mtl : &mtlDef;

    // A given texture dresses a plain material. A material with a texture of
    // its own, or with sub-materials that bring theirs, draws with that, so
    // its texture is loaded before asking whether it has one (a material
    // that has not been drawn yet has not loaded it).
    m->TexSetup();
    const bool dressed = texture && m->NumSubMtls() == 0 && !m->GetTexture();
    rs->SetMaterial(m, 255, dressed);
    if (dressed)
        rs->SetTexture(texture, 0, nullptr);

    // The hierarchy is drawn only when both the transform and the model have nodes. The model's
    // own vertices come first under x alone, then each top-level node with everything below it.
    if (x && x->NumSubXForms() > 0 && subModels && subModels->NumSubNodes() > 0) {
        rs->PushXForm(x);
        RenderVertArray(camera, topo, nullptr);
        for (unsigned short node = 0; node < subModels->NumSubNodes() && node != kNoNode;
             node = subModels->GetSibling(node))
            RenderSubTree(camera, x, node);
        rs->PopXForm();
    } else if (x) {
        rs->PushXForm(x);
        RenderVertArray(camera, topo, m);
        rs->PopXForm();
    } else {
        RenderVertArray(camera, topo, nullptr);
    }
}

void Model::RenderSubTree(CameraVexo* camera, XForm* x, unsigned short node)
{
    RenderSystem* rs = RenderSystem::instance;
    const XFormTree* xforms = x->GetSubXForms();
    // Transforms and sub-models are matched by index, so node 3 of one tree moves node 3 of the
    // other. The push happens even if there is no transform for the node, which keeps it paired
    // with the pop at the end.
    XForm* nodeXForm = xforms && node < xforms->NumSubNodes() ? (*xforms)[node] : nullptr;
    rs->PushXForm(nodeXForm);
    Model* sub = (*subModels)[node];
    // A node without a topology of its own draws nothing, but its children still follow, inside
    // its transform.
    if (sub && sub->baseTopo)
        sub->RenderVertArray(camera, sub->baseTopo, nullptr);
    for (unsigned short child = subModels->GetChild(node); child < subModels->NumSubNodes();
         child = subModels->GetSibling(child))
        RenderSubTree(camera, x, child);
    rs->PopXForm();
}

void Model::RenderVertArray(CameraVexo* camera, Topology* topo, MaterialVexo* material)
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Model", __LINE__, "Model::RenderVertArray");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !topo)
        return;
    bool locked = false;
    if (verts.HasPoints()) {
        rs->SetCoordArray(COORD_VERTEX, &verts);
        // Normals, colors and texture coordinates are passed even when they are empty or null, so
        // that arrays set for the previous model don't stay in use for this one.
        rs->SetCoordArray(COORD_NORMAL, &normals);
        rs->SetCoordArray(COORD_COLOR, &colors);
        rs->SetCoordArray(COORD_TEXCOORD0, GetTexCoords(0));
        if (rs->HasMultiTexture()) {
            for (int i = 1; i < kMaxTexChannels; ++i)
                rs->SetCoordArray(static_cast<CoordinateArrayType>(COORD_TEXCOORD0 + i), GetTexCoords(i));
        }
        if (rs->CanLockArrays()) {
            // The arrays have to be set before the lock and left unchanged until drawing is over.
            // The flag makes sure that the unlock happens only after a lock.
            rs->LockVertexArrays(0, numVerts);
            locked = true;
        }
    }
    // The batch path needs batches to be both in use and switched on. A material with an animated
    // texture is drawn the direct way, though a null material doesn't prevent a batch.
    if (rs->UseRendBatches() && rs->RendBatchesEnabled() && (!material || !material->HasAnimatedTexture()))
        topo->RenderBatch(camera, material);
    else
        topo->Render(camera, material);
    if (locked)
        rs->UnlockVertexArrays();
}

void Model::Optimize()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !rs->UseRendBatches() || !rs->RendBatchesEnabled() || !baseTopo)
        return;
    // An earlier batch is freed first, so the method can be called again after the mesh has
    // changed.
    if (!rs->RendBatchIsEmpty(rendBatch))
        rs->FreeRendBatch(rendBatch);
    if (!rs->CreateRendBatch(rendBatch) || rs->RendBatchIsEmpty(rendBatch))
        return;
    rs->StartRendBatch(rendBatch);
    MaterialVexo* m = mtl ? mtl : &mtlDef;
    rs->SetMaterial(m, 255, false);
    const AColorVexo white(1.0f, 1.0f, 1.0f, 1.0f);
    for (int p = 0; p < baseTopo->NumPrims(); ++p) {
        const PrimitiveVexo* prim = baseTopo->GetPrim(p);
        if (!prim)
            continue;
        // Each primitive can name its own sub-material, so the material is set again before each
        // one is drawn.
        rs->SetMaterial(m, prim->subMtlID, false);
        rs->BeginDraw(prim->primType);
        for (int i = 0; i < prim->NumVerts(); ++i) {
            const int v = prim->GetVert(i);
            // Each channel is tested against the index, so a missing or shorter channel is skipped
            // instead of being read past its end. The position is sent last, after the values that
            // belong to it.
            if (v < normals.NumPoints() && normals.NumElems() >= 3)
                rs->Normal3(normals.GetPoint(v));
            if (v < colors.NumPoints() && colors.NumElems() >= 3) {
                const float* c = colors.GetPoint(v);
                rs->Color(AColorVexo(c[0], c[1], c[2], 1.0f));
            } else {
                // Without this, a vertex that has no color could take the one sent for a vertex
                // before it.
                rs->Color(white);
            }
            for (const PointChannel* t : texCoords)
                if (t && v < t->NumPoints() && t->NumElems() >= 2)
                    rs->TexCoord2(t->GetPoint(v));
            if (v < verts.NumPoints() && verts.NumElems() >= 3)
                rs->Vertex3(verts.GetPoint(v));
        }
        rs->EndDraw();
    }
    rs->EndRendBatch();
}

void Model::FreeRendBatches()
{
    if (rendBatch != 0 && RenderSystem::instance)
        RenderSystem::instance->FreeRendBatch(rendBatch);
    // The handle is cleared even if there was no render system to free it, so it is not used
    // again.
    rendBatch = 0;
    // A shared base topology keeps its batch, since its owner may still draw with it.
    if (baseTopo && ownsBaseTopo)
        baseTopo->FreeRendBatch();
    for (Topology* t : lodTopos)
        if (t)
            t->FreeRendBatch();
}

// ---------------------------------------------------------------------------
// Built-in shapes

void Model::InstallShape(const float* points, int count, Topology* topo)
{
    // The name is copied before everything is freed and then put back, so a built-in shape
    // replaces the model's contents but not its name.
    const Str name = fileName;
    FreeAll();
    fileName = name;
    SetNumVerts(count, false, CHANNEL_VERTS);
    for (int i = 0; i < count; ++i)
        verts.Set(i, points + 3 * i);
    // A shape uses all of its points, so both counts equal the vertex count, which also keeps them
    // within the limits Validate sets. The topology is handed over only after FreeAll, and the
    // model owns it from then on.
    topo->SetTopoVerts(count);
    topo->SetUsedVerts(count);
    SetBaseTopo(topo);
}

void Model::MakeCube()
{
    static const float corners[8 * 3] = {-1, -1, 1, 1, -1, 1, 1, -1, -1, -1, -1, -1,
                                         -1, 1,  1, 1, 1,  1, 1, 1,  -1, -1, 1,  -1};
    // The first strip runs round the four sides and repeats its first two corners to close the
    // ring, so its 10 indices make 8 triangles. The two short strips are the bottom and the top
    // with 2 triangles each, which gives 12 in all.
    static const unsigned short strips[3][10] = {{4, 0, 5, 1, 6, 2, 7, 3, 4, 0}, {0, 3, 1, 2}, {7, 4, 6, 5}};
    static const int lengths[3] = {10, 4, 4};
    Topology* t = new Topology(3, PRIM_TRI_STRIP, FRONT_CCW);
    for (int s = 0; s < 3; ++s) {
        PrimitiveVexo* p = t->GetPrim(s);
        p->SetNumVerts(lengths[s]);
        for (int i = 0; i < lengths[s]; ++i)
            p->SetVert(i, strips[s][i]);
    }
    // The primitives were filled directly and not through the topology, so any counts it has kept
    // must be worked out again.
    t->InvalidateCounts();
    InstallShape(corners, 8, t);
}

void Model::MakeQuad()
{
    static const float corners[4 * 3] = {-1, 0, 1, -1, 0, -1, 1, 0, -1, 1, 0, 1};
    // The two triangles share the diagonal from corner 0 to corner 2. The quad lies at height 0
    // and runs from -1 to 1 in x and z.
    static const unsigned short tris[6] = {0, 1, 2, 0, 2, 3};
    Topology* t = new Topology(1, PRIM_TRIANGLES, FRONT_CCW);
    PrimitiveVexo* p = t->GetPrim(0);
    p->SetNumVerts(6);
    for (int i = 0; i < 6; ++i)
        p->SetVert(i, tris[i]);
    t->InvalidateCounts();
    InstallShape(corners, 4, t);
}

void Model::MakeLines()
{
    // Point 0 is the origin, and the other eight lie at height 2 around the edge of a square whose
    // centre is left out. The first pass of the loop sets point 1 to (-1, 2, -1).
    float points[9 * 3] = {0, 0, 0};
    static const int xz[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int i = 0; i < 8; ++i) {
        points[3 * (i + 1)] = static_cast<float>(xz[i][0]);
        points[3 * (i + 1) + 1] = 2.0f;
        points[3 * (i + 1) + 2] = static_cast<float>(xz[i][1]);
    }
    Topology* t = new Topology(1, PRIM_LINES, FRONT_CCW);
    PrimitiveVexo* p = t->GetPrim(0);
    p->SetNumVerts(16);
    for (int i = 0; i < 8; ++i) {
        p->SetVert(2 * i, 0);
        p->SetVert(2 * i + 1, static_cast<unsigned short>(i + 1));
    }
    t->InvalidateCounts();
    InstallShape(points, 9, t);
}

// ---------------------------------------------------------------------------
// Registration with the class list when the library is loaded.

namespace {

// The bool is there so that its initializer runs the registration before the program asks for a
// model by class id. The second argument is the length of the table and has to grow with it.
const bool modelClassesRegistered = [] {
    const ClassReg table[] = {
        ClassRegOf<Model>(ID_MODEL, "Model", "Vexo"),
    };
    return RegisterClasses(table, 1);
}();

} // namespace
