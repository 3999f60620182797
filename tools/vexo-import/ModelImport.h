// Reading a model of another format (anything Assimp reads: OBJ, glTF,
// FBX, Collada, ...) into the engine's model file: every mesh of the scene
// merged into one, turned nose first and scaled, welded, with its level of
// detail, its colliders and one material whose texture is converted to the
// engine's texture file.
#pragma once

#include "MeshBuilder.h"

#include <cstddef>
#include <string>

struct aiScene;

namespace vexoimport {

struct ImportOptions {
    // The source's axes that become the model's forward (+y, the nose) and
    // up (+z): "+x", "-x", "+y", "-y", "+z" or "-z".
    std::string forward = "+z";
    std::string up = "+y";
    float scale = 1.0f;  // after turning
    float length = 0.0f; // > 0: scaled so that the model is this long nose to tail
    bool centre = false; // moves the middle of its box to the origin
    content::ColliderChoice colliders;
    std::string textureDir; // where the texture file goes; "" beside the model
};

struct ImportResult {
    int meshes = 0;
    int triangles = 0;
    std::string texture;  // the engine texture written ("" for none)
    std::string material; // the material's name
    std::string warnings; // one line each
};

// Imports `source` into the model file `model`. False with the reason in
// `error`.
bool ImportModel(const std::string& source, const std::string& model, const ImportOptions& options,
                 ImportResult& result, std::string& error);

// Builds the model of a scene as ImportModel does (its triangles gathered,
// turned, scaled and welded into a mesh, the chosen material's embedded
// texture decoded) without writing anything: what the fuzz target runs on
// scenes made from its bytes, since a scene's arrays come from outside.
bool BuildScene(const aiScene& scene, std::string& error);

// Converts a TGA or PNG picture to an engine texture file. False with the
// reason in `error`.
bool ConvertTexture(const std::string& picture, const std::string& texture, std::string& error);

} // namespace vexoimport
