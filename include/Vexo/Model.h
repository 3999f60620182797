#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/Geometry.h>
#include <Vexo/PointChannel.h>
#include <Vexo/RendSys.h>
#include <Vexo/Topology.h>
#include <Utils/DataFile.h>
#include <Utils/Str.h>

#include <vector>

class Animation;
class BoneXForm;
class CameraVexo;
class Collider;
class LODState;
class MaterialVexo;
class ModelTree;
class Stream;
class Texture;
class XForm;

constexpr ClassID ID_MODEL = MakeClassID("MDL", 0); // 0x004C444D
constexpr ClassID ID_TREE = MakeClassID("TRE", 0);  // 0x00455254

// The level-of-detail code tells Model::Render which topology a state wants
// drawn through this function, so that models do not depend on it; null (the
// default), or a null result, draws the base topology.
using LODTopoFunc = Topology* (*)(LODState* state);
VEXO_API void SetLODTopoFunc(LODTopoFunc func);

class Model;

// The common face of a model's two animation lists.
struct VEXO_API AnimInterface {
    void (Model::*FreeAll)();
    int (Model::*Num)() const;
    Animation* (Model::*Get)(int) const;
    void (Model::*Add)(Animation*);
};

// Renderable geometry: per-vertex channels, a base topology with optional
// coarser level-of-detail topologies, sub-models, a transform, animations,
// bones with per-vertex influences, colliders, a texture name and a material.
// Its file name is its name.
//
// A model read from a stream is checked as a whole: every channel has the
// vertex count of points, every index and level-of-detail target names an
// existing vertex, influences fit their records and name existing bones, and
// embedded objects are of the expected kind. A model that fails is emptied.
class VEXO_API Model : public DataFile {
public:
    // Vertex counts beyond what 16-bit indices can address are refused.
    static constexpr int kMaxVerts = 65536;
    static constexpr int kMaxTexChannels = 4;
    static constexpr unsigned short kSelfNode = 254;
    static constexpr unsigned short kNoNode = 255;
    static constexpr unsigned short kNoCollapse = 65535;
    static constexpr float kDetailScale = 12.0f;

    // SetNumVerts flags.
    enum {
        CHANNEL_VERTS = 1 << 0,
        CHANNEL_NORMALS = 1 << 1,
        CHANNEL_COLORS = 1 << 2,
        CHANNEL_TEX0 = 1 << 16, // texture channels 0 to 3 are bits 16 to 19
    };

    explicit Model(const Str& name = Str());
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    void FreeAll() override;
    // Reads the record, checks it, and gives a model without colliders one
    // box collider.
    bool Read(Stream* stream) override;
    bool ReadChunk(Stream* stream, unsigned char id) override;
    bool WriteChunks(Stream* stream) const override;
    int FileSize() const override;

    // A deep copy of every member of another model; a base topology the
    // source does not own is shared.
    virtual void Copy(const Base* source);
    virtual int NumVerts() const;
    // Sets the vertex count and resizes the channels chosen by `flags`
    // (CHANNEL_*); unchosen position, normal and colour channels are freed.
    virtual void SetNumVerts(int count, bool keep, int flags);
    virtual int NumTexChannels() const;
    virtual void GetVert(int i, float* v) const;
    virtual void GetNormal(int i, float* v) const;
    virtual void GetColor(int i, float* v) const;
    virtual void GetTexCoord(int channel, int i, float* v) const;
    virtual void SetVert(int i, const float* v);
    virtual void SetNormal(int i, const float* v);
    virtual void SetColor(int i, const float* v);
    virtual void SetTexCoord(int channel, int i, const float* v);
    // Replaces the base topology; the old one is freed only when the model
    // owns it. The model owns the new one.
    virtual void SetBaseTopo(Topology* t);
    virtual int MaxFaces() const;
    virtual void MakeOBBox(Box3Vexo& box) const;
    virtual void Render(CameraVexo* camera, LODState* lod, XForm* xform, const Texture* texture,
                        MaterialVexo* material);

    // Channels.
    PointChannel& GetVerts() { return verts; }
    PointChannel& GetNormals() { return normals; }
    PointChannel& GetColors() { return colors; }
    const PointChannel& GetVerts() const { return verts; }
    const PointChannel& GetNormals() const { return normals; }
    const PointChannel& GetColors() const { return colors; }
    // Texture channel i, or null.
    PointChannel* GetTexCoords(int i) const;

    // Topologies.
    Topology* GetBaseTopo() const { return baseTopo; }
    bool OwnsBaseTopo() const { return ownsBaseTopo; }
    // Shares t: the model will neither free nor write it.
    void ShareBaseTopo(Topology* t);
    void AddTopo(Topology* t);
    void AddLODTopo(Topology* t);
    void RemoveLODTopo(Topology* t);
    int NumLODTopos() const { return static_cast<int>(lodTopos.size()); }
    Topology* GetLODTopo(int i) const;

    // Smooth level of detail: collapse targets and collapse order.
    bool HasSmoothLOD() const { return hasLodTargets && hasLodOrder; }
    void FreeSmoothLOD();
    // Allocates both arrays for the vertex count, every entry 65535.
    void AllocSmoothLOD();
    unsigned short* GetLODTargets() { return hasLodTargets ? lodTargets.data() : nullptr; }
    unsigned short* GetLODOrder() { return hasLodOrder ? lodOrder.data() : nullptr; }

    // Sub-models.
    ModelTree* GetSubModels() const { return subModels; }
    void SetSubModels(ModelTree* t) { subModels = t; }
    Model* GetSubModel(unsigned short id) const;
    unsigned short GetParent(unsigned short id) const;
    unsigned short GetChild(unsigned short id) const;
    unsigned short GetSibling(unsigned short id) const;

    // Transform.
    XForm* GetXForm() const { return xform; }
    void SetXForm(XForm* x) { xform = x; }
    XForm* CloneXForm() const;
    void SetInitialXForm(XForm* x) const;
    BoneXForm* CloneBonesXForm() const;
    void SetInitialBonesXForm(BoneXForm* b) const;

    // Animations.
    void AddHierAnim(Animation* a);
    void AddBoneAnim(Animation* a);
    int NumHierAnims() const { return static_cast<int>(hierAnims.size()); }
    int NumBoneAnims() const { return static_cast<int>(boneAnims.size()); }
    Animation* GetHierAnim(int i) const;
    Animation* GetBoneAnim(int i) const;
    void FreeHierAnims();
    void FreeBoneAnims();
    AnimInterface GetHierAnimInterface() const;
    AnimInterface GetBoneAnimInterface() const;

    // Bones. SetBones takes b (owned) and copies the current positions and
    // normals as the bind pose; null frees the bones.
    void FreeBones();
    void SetBones(BoneXForm* b);
    BoneXForm* GetBones() const { return bones; }
    int NumBones() const;
    // Influence records of up to maxInfluences bones for every vertex, all
    // with no influence.
    void AllocBoneInfs(int maxInfluences);
    VertBoneInf GetBoneInf(int vertex) const;
    unsigned char* GetBoneInfData(int vertex);
    int GetBoneInfSize() const { return boneInfSize; }
    const std::vector<float>& GetBindVerts() const { return bindVerts; }
    const std::vector<float>& GetBindNormals() const { return bindNormals; }
    // Positions and normals from the bind pose and the bones' global
    // matrices.
    void BoneDeform(BoneXForm* b);

    // Colliders; each collider's object is the model.
    void AddCollider(Collider* c);
    int NumColliders() const { return static_cast<int>(colliders.size()); }
    Collider* GetCollider(int i) const;
    void FreeColliders();
    void MakeOBBCollider();
    void MakeFaceColliders();

    // Texture and material. A material the model shares with the material
    // library belongs to the library; one of its own the model frees.
    void SetTexFileName(const Str& name) { texFileName = name; }
    const Str& GetTexFileName() const { return texFileName; }
    // Stores m as the model's own material; the previous one is not freed.
    void SetMtl(MaterialVexo* m);
    MaterialVexo* GetMtl() const { return mtl; }
    bool OwnsMtl() const { return ownsMtl; }
    // Shares the model's material with the material library; true when the
    // model's material pointer changed.
    bool SyncMtlWithLib();

    void SetupDetailTexturing();
    bool DetailTexturingDone() const { return detailDone; }

    void Optimize();
    void FreeRendBatches();

    void MakeCube();
    void MakeQuad();
    void MakeLines();

protected:
    void FreeThis() override;
    // Checks the whole model (after reading, before writing); logs what is
    // wrong with the stream's file name, prefixed by `where`.
    bool Validate(const Stream* stream, const char* where) const;
    bool ReadChannel(Stream* stream, PointChannel& channel);
    bool ReadAnims(Stream* stream, std::vector<Animation*>& list);
    void RenderVertArray(CameraVexo* camera, Topology* topo, MaterialVexo* material);
    void RenderSubTree(CameraVexo* camera, XForm* xform, unsigned short node);
    void InstallShape(const float* points, int count, Topology* topo);

    int numVerts = 0;
    PointChannel verts;
    PointChannel normals;
    PointChannel colors;
    std::vector<PointChannel*> texCoords;
    bool ownsBaseTopo = true;
    Topology* baseTopo = nullptr;
    bool hasLodTargets = false;
    bool hasLodOrder = false;
    std::vector<unsigned short> lodTargets;
    std::vector<unsigned short> lodOrder;
    std::vector<Topology*> lodTopos;
    ModelTree* subModels = nullptr;
    XForm* xform = nullptr;
    std::vector<Animation*> hierAnims;
    std::vector<Animation*> boneAnims;
    unsigned char boneInfSize = 0;
    std::vector<unsigned char> boneInfs;
    BoneXForm* bones = nullptr;
    std::vector<float> bindVerts;
    std::vector<float> bindNormals;
    Str texFileName;
    MaterialVexo* mtl = nullptr;
    bool ownsMtl = true;
    std::vector<Collider*> colliders;
    RendBatchID rendBatch = 0;
    bool detailDone = false;
};
