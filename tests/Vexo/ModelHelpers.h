#pragma once

// A small model built in code with every part a model file can hold, a
// field-by-field comparison of models, and a render system that records the
// drawing calls of models and materials.

#include "Vexo/TextureHelpers.h"

#include <Vexo/Material.h>
#include <Vexo/Model.h>

#include <memory>
#include <string>
#include <vector>

namespace modeltest {

using Bytes = std::vector<unsigned char>;

// Six vertices with positions, normals, RGBA colours and two texture
// channels; a base topology of a tri strip, a triangles primitive and a quad;
// one level-of-detail topology; smooth level-of-detail arrays; two sub-models
// (the second under the first); a transform with two sub-transforms; one
// hierarchical and one bone animation; bones of two nodes with influences;
// a sphere and a face collider; a texture name; a material with two
// sub-materials.
std::unique_ptr<Model> BuildTestModel();

// Every field, embedded objects by their records.
void ExpectModelsEqual(const Model& a, const Model& b);

// The record of a saveable object (empty when writing fails) and the object
// read back from it.
Bytes RecordOf(const Saveable& s);
std::unique_ptr<Model> ReadModel(const Bytes& bytes, const char* name = "test.mdl");

// A model record from hand-made chunks: the class id, the chunks, the zero.
Bytes ModelRecord(const std::vector<std::pair<unsigned char, Bytes>>& chunks);
// The payload of a channel record of `points` points of `elems` floats.
Bytes ChannelPayload(int points, int elems, float value = 0.5f);
// The payload of a topology record holding one primitive.
Bytes TopologyPayload(unsigned char type, const std::vector<unsigned short>& indices, int topoVerts = 0,
                      int usedVerts = 0);

class ModelRenderer : public texturetest::TexRenderer {
public:
    struct ArrayCall {
        CoordinateArrayType type;
        const PointChannel* channel;
    };
    struct DrawCall {
        PrimTypeID type;
        int count;
        int bytesPerIndex;
        std::vector<unsigned short> indices;
        MaterialVexo* material; // current material when drawn
        bool frontCCW;
    };

    void ApplyMaterial(const MaterialVexo* m) override;
    bool HasMultiTexture() const override { return multiTexture; }
    void SetCoordArray(CoordinateArrayType type, const PointChannel* channel) override;
    void DrawIndexArray(PrimTypeID type, int count, int bytesPerIndex, const void* indices) override;
    bool CanLockArrays() const override { return true; }
    void LockVertexArrays(int first, int count) override;
    void UnlockVertexArrays() override;
    bool UseRendBatches() const override { return batches; }
    bool RendBatchIsEmpty(const RendBatchID& id) const override { return id == 0; }
    bool CreateRendBatch(RendBatchID& id) override;
    void StartRendBatch(const RendBatchID& id) override;
    void EndRendBatch() override;
    void ExecuteRendBatch(const RendBatchID& id) override;
    void FreeRendBatch(RendBatchID& id) override;

    bool multiTexture = false;
    bool batches = false;
    bool batchCreationWorks = true;
    std::vector<const MaterialVexo*> applied;
    std::vector<ArrayCall> arrays;
    std::vector<DrawCall> draws;
    std::vector<std::string> events; // "lock 0 6", "unlock", "start 1", "end", "exec 1", "free 1"
    RendBatchID nextBatch = 1;
};

} // namespace modeltest
