// The model importer on scenes made from arbitrary bytes: the arrays a
// scene reader hands over (positions that are not numbers, faces whose
// indices run past the vertices, missing texture coordinates, material
// indices past the materials) and an embedded picture (PNG bytes or raw
// texels). The scene file parser itself is Assimp's.
#include "ModelImport.h"

#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Takes bytes off the front of the input; zeros once it is used up.
struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t Byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    uint16_t Short() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    float Float()
    {
        uint32_t v = static_cast<uint32_t>(Short()) | static_cast<uint32_t>(Short()) << 16;
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
};

aiMesh* MakeMesh(Input& in)
{
    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 1 + in.Byte() % 64;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    for (unsigned i = 0; i < mesh->mNumVertices; ++i)
        mesh->mVertices[i] = aiVector3D(in.Float(), in.Float(), in.Float());
    if (in.Byte() & 1) {
        mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
        mesh->mNumUVComponents[0] = 2;
        for (unsigned i = 0; i < mesh->mNumVertices; ++i)
            mesh->mTextureCoords[0][i] = aiVector3D(in.Float(), in.Float(), 0);
    }
    mesh->mNumFaces = in.Byte() % 48;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 1 + in.Byte() % 4;
        face.mIndices = new unsigned[face.mNumIndices];
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            face.mIndices[k] = in.Byte() % 80;
    }
    mesh->mMaterialIndex = in.Byte() % 3;
    return mesh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    Input in{data, size};
    aiScene scene;
    scene.mRootNode = new aiNode();
    scene.mNumMeshes = 1 + in.Byte() % 3;
    scene.mMeshes = new aiMesh*[scene.mNumMeshes];
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        scene.mMeshes[m] = MakeMesh(in);
    scene.mNumMaterials = 2;
    scene.mMaterials = new aiMaterial*[2];
    for (unsigned m = 0; m < 2; ++m) {
        scene.mMaterials[m] = new aiMaterial();
        const aiString name("*0");
        scene.mMaterials[m]->AddProperty(&name, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
    // The rest of the input is the embedded picture: PNG bytes, or texels.
    scene.mNumTextures = 1;
    scene.mTextures = new aiTexture*[1];
    auto* texture = new aiTexture();
    if (in.Byte() & 1) {
        texture->mWidth = static_cast<unsigned>(in.size);
        texture->mHeight = 0;
        // Compressed data is mWidth bytes held in texels.
        texture->pcData = new aiTexel[in.size / sizeof(aiTexel) + 1];
        std::memcpy(texture->pcData, in.data, in.size);
    } else {
        texture->mWidth = 1 + in.Byte() % 16;
        texture->mHeight = 1 + in.Byte() % 16;
        const size_t texels = size_t(texture->mWidth) * texture->mHeight;
        texture->pcData = new aiTexel[texels];
        for (size_t i = 0; i < texels; ++i)
            texture->pcData[i] = aiTexel{in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    }
    scene.mTextures[0] = texture;
    std::string error;
    vexoimport::BuildScene(scene, error);
    return 0;
}
