/*
 * Turns a scene that Assimp has read into one engine model file. Gather flattens the meshes into a
 * list of turned triangles, Scale resizes that list in place, MakeMaterial converts the texture to
 * a file and names it in the material, and Build hands the triangles to a MeshBuilder, which
 * writes the model. ImportModel runs these in that order and stops at the first that returns
 * false, with the reason in `error`. BuildScene takes a scene already in memory through the same
 * steps with default options and no files, and ConvertTexture uses the picture half alone.
 */
#include "ModelImport.h"

#include <Vexo/Image.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/TexFormat.h>
#include <Vexo/Texture.h>
#include <Utils/Point.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace vexoimport {

namespace {

namespace fs = std::filesystem;

// Gather depends on these steps. Pre-transforming bakes the node transforms into the vertices, so
// the flat mesh list can be read without walking the node tree. Sorting by primitive type puts
// points and lines into meshes of their own, which Gather skips.
constexpr unsigned kReadSteps = aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                aiProcess_SortByPType | aiProcess_ValidateDataStructure;
// More triangles than this cannot be indexed before welding.
constexpr int kMaxTriangles = Model::kMaxVerts / 3;

// Takes exactly a sign and a lower-case letter: "-x" gives (-1, 0, 0), while "x" and "+X" are
// refused. `axis` is left as it was on refusal.
bool ParseAxis(const std::string& text, Point3Vexo& axis)
{
    if (text.size() != 2 || (text[0] != '+' && text[0] != '-'))
        return false;
    const float sign = text[0] == '-' ? -1.0f : 1.0f;
    switch (text[1]) {
    case 'x':
        axis = Point3Vexo(sign, 0, 0);
        return true;
    case 'y':
        axis = Point3Vexo(0, sign, 0);
        return true;
    case 'z':
        axis = Point3Vexo(0, 0, sign);
        return true;
    default:
        return false;
    }
}

// The turn that takes the source's forward to +y and its up to +z.
struct Turn {
    // Unit vectors at right angles to each other once MakeTurn has returned true; Apply relies on
    // that to keep lengths unchanged.
    Point3Vexo right, forward, up;
    Point3Vexo Apply(const aiVector3D& p) const
    {
        // Each dot product is the point's coordinate along one axis of the turn. With forward +z
        // and up +y, the source point (1, 2, 3) gets y = 3 and z = 2.
        const Point3Vexo q(p.x, p.y, p.z);
        return Point3Vexo(DotProd(q, right), DotProd(q, forward), DotProd(q, up));
    }
};

bool MakeTurn(const ImportOptions& options, Turn& turn, std::string& error)
{
    if (!ParseAxis(options.forward, turn.forward) || !ParseAxis(options.up, turn.up)) {
        error = "an axis is one of +x, -x, +y, -y, +z, -z";
        return false;
    }
    // Both vectors lie along a main axis, so the product is 0 for different axes and 1 or -1 for
    // the same one; 0.5 separates the cases. Two parallel axes would give a zero cross product and
    // flatten the model's x.
    if (std::fabs(DotProd(turn.forward, turn.up)) > 0.5f) {
        error = "the forward and up axes must differ and not be opposite";
        return false;
    }
    // Derived instead of asked for, so that each accepted pair of axes gives a rotation and not a
    // mirror image, which would flip the triangles' winding.
    turn.right = CrossProd(turn.forward, turn.up);
    return true;
}

// The triangles of every mesh, turned; the material used by most of them.
struct Gathered {
    // Entry i here and entry i of `uvs` belong to the same triangle; Build reads them by one
    // index, so both must grow together.
    std::vector<std::array<Point3Vexo, 3>> points;
    std::vector<std::array<Point2Vexo, 3>> uvs;
    // An index into the scene's materials, taken from the mesh unchecked; it must be compared with
    // mNumMaterials before use.
    unsigned material = 0;
    int meshes = 0;
    std::string warnings;
};

// Appends to `out`, so it expects a fresh Gathered. It checks pointers, face sizes and indices
// itself, because BuildScene passes scenes that have not been through kReadSteps.
bool Gather(const aiScene& scene, const Turn& turn, Gathered& out, std::string& error)
{
    std::map<unsigned, int> trianglesOf;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        // The primitive types are a bit mask, so a mesh that mixes triangles with lines still
        // passes here; the face size test below drops its other faces.
        if (!mesh || !(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        ++out.meshes;
        const aiVector3D* uv = mesh->HasTextureCoords(0) ? mesh->mTextureCoords[0] : nullptr;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            std::array<Point3Vexo, 3> p;
            std::array<Point2Vexo, 3> t;
            // Turns false at the first index beyond the mesh's vertices, before that vertex is
            // read. The whole triangle is then left out, and neither list nor the material count
            // sees it.
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const unsigned i = face.mIndices[k];
                inside = inside && i < mesh->mNumVertices;
                if (!inside)
                    break;
                p[k] = turn.Apply(mesh->mVertices[i]);
                // Assimp gives v = 0 at the picture's bottom edge, as the
                // engine draws it.
                t[k] = uv ? Point2Vexo(uv[i].x, uv[i].y) : Point2Vexo(0, 0);
            }
            if (!inside)
                continue;
            out.points.push_back(p);
            out.uvs.push_back(t);
            ++trianglesOf[mesh->mMaterialIndex];
        }
    }
    if (out.points.empty()) {
        error = "the scene has no triangles";
        return false;
    }
    if (static_cast<int>(out.points.size()) > kMaxTriangles) {
        error = "the scene has " + std::to_string(out.points.size()) + " triangles; a model holds at most " +
                std::to_string(kMaxTriangles);
        return false;
    }
    // The map runs in rising order of index and only a larger count replaces the choice, so a tie
    // goes to the lower index: counts of 5, 9 and 9 for materials 0, 2 and 3 choose 2.
    int most = -1;
    for (const auto& [material, count] : trianglesOf)
        if (count > most) {
            most = count;
            out.material = material;
        }
    if (trianglesOf.size() > 1)
        out.warnings += "the meshes use " + std::to_string(trianglesOf.size()) +
                        " materials; the model takes the one most triangles use\n";
    return true;
}

// Scales (and with a length, fits) the points.
void Scale(Gathered& g, const ImportOptions& options, bool centre)
{
    // The box starts inside out so that the first point sets both corners. Gather has already
    // refused a scene without triangles, so there is at least one.
    Point3Vexo lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const auto& tri : g.points)
        for (const Point3Vexo& p : tri) {
            lo = Point3Vexo(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Point3Vexo(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    // The points are turned by now, so the extent in y is the length from nose to tail. With y
    // from -2 to 6 and a length of 20, s = 20 / 8 = 2.5, whatever options.scale says. A model flat
    // in y keeps options.scale, which avoids a division by almost zero.
    float s = options.scale;
    if (options.length > 0.0f && hi.y - lo.y > 1e-6f)
        s = options.length / (hi.y - lo.y);
    // In unscaled units, hence subtracted before the multiplication. In the same example the
    // middle is 2, so y = 6 ends at (6 - 2) * 2.5 = 10; without centring it ends at 15.
    const Point3Vexo shift = centre ? (lo + hi) * 0.5f : Point3Vexo(0, 0, 0);
    for (auto& tri : g.points)
        for (Point3Vexo& p : tri)
            p = (p - shift) * s;
}

// The key, type and index are separate parameters because Assimp's AI_MATKEY_ macros expand to
// those three arguments. The source's alpha is dropped for 1.
AColorVexo Colour(const aiMaterial& m, const char* key, unsigned type, unsigned index, const AColorVexo& def)
{
    aiColor4D c;
    if (m.Get(key, type, index, c) != AI_SUCCESS)
        return def;
    return AColorVexo(c.r, c.g, c.b, 1.0f);
}

bool FillTexture(Texture& texture, const std::vector<png_byte>& rgba, int width, int height, bool alpha)
{
    if (!texture.New(alpha ? TEXF_RGB8A8 : TEXF_RGB8, width, height))
        return false;
    // Must agree with the format chosen above and with the one ReadPng asked libpng for, since it
    // sets both the row length and the offset of each row in `rgba`.
    const int bytes = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(texture.GetImage()->PixelAddr(0, y),
                    rgba.data() + static_cast<std::size_t>(y) * width * bytes,
                    static_cast<std::size_t>(width) * bytes);
    return true;
}

// A PNG read by libpng's simple interface from a file or from bytes.
bool ReadPng(png_image& image, Texture& texture, std::string& error)
{
    // The callers ignore what png_image_begin_read_* returns, because libpng also records a
    // failure in the image itself. The message is copied before the image is freed.
    if (PNG_IMAGE_FAILED(image)) {
        error = std::string("not a readable PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    // Checked from the header alone, before memory for the pixels is reserved; the first factor is
    // widened so that the product is taken in 64 bits.
    if (static_cast<int64_t>(image.width) * image.height > Image::kMaxImportPixels) {
        error = "the picture is larger than 8192 x 8192";
        png_image_free(&image);
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which works from the format. libpng converts grey, palette and
    // 16-bit pictures to these 8-bit layouts, so a 3 x 2 picture with alpha takes 3 * 2 * 4 = 24
    // bytes.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("not a readable PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return FillTexture(texture, pixels, static_cast<int>(image.width), static_cast<int>(image.height), alpha);
}

// Chooses the reader by the extension, not the content, and ignores its case, so "HULL.PNG" is
// read as a PNG.
bool LoadPicture(const std::string& picture, Texture& texture, std::string& error)
{
    std::string ext = fs::path(picture).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png") {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, picture.c_str());
        return ReadPng(image, texture, error);
    }
    if (ext == ".tga") {
        std::error_code ec;
        if (!fs::is_regular_file(picture, ec)) {
            error = "no such file";
            return false;
        }
        if (texture.Import(Str(picture.c_str()), IMG_TGA))
            return true;
        const char* why = Image::LastImportError();
        error = why && *why ? why : "not a readable TGA";
        return false;
    }
    error = "only TGA and PNG pictures are converted";
    return false;
}

// A texture embedded in the scene: compressed (PNG) or raw texels.
bool LoadEmbedded(const aiTexture& embedded, Texture& texture, std::string& error)
{
    // In Assimp a height of 0 marks a compressed picture, and the width is then its size in bytes:
    // 5000 x 0 is a 5000-byte file, not a row of texels.
    if (embedded.mHeight == 0) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, embedded.pcData, embedded.mWidth);
        return ReadPng(image, texture, error);
    }
    const int w = static_cast<int>(embedded.mWidth), h = static_cast<int>(embedded.mHeight);
    if (static_cast<int64_t>(w) * h > Image::kMaxImportPixels || !texture.New(TEXF_RGB8A8, w, h)) {
        error = "the embedded picture is too large";
        return false;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Texels are stored row by row, so x = 1, y = 2 in a picture 4 wide is number 9. The
            // channels are copied by name because aiTexel keeps blue first.
            const aiTexel& t = embedded.pcData[static_cast<std::size_t>(y) * w + x];
            unsigned char* p = texture.GetImage()->PixelAddr(x, y);
            p[0] = t.r, p[1] = t.g, p[2] = t.b, p[3] = t.a;
        }
    return true;
}

bool WriteTex(Texture& texture, const std::string& path, std::string& error)
{
    if (texture.Export(Str(path.c_str()), IMG_TEX))
        return true;
    error = "cannot write '" + path + "'";
    return false;
}

// The model's material, with its diffuse texture converted into `dir`.
MaterialVexo* MakeMaterial(const aiScene& scene, unsigned index, const fs::path& source, const fs::path& dir,
                           ImportResult& result, std::string& error)
{
    // Stays "Imported" when the scene gives no name. The caller gets a new material to release, or
    // nullptr with `error` set.
    aiString name("Imported");
    const aiMaterial* m = index < scene.mNumMaterials ? scene.mMaterials[index] : nullptr;
    if (m)
        m->Get(AI_MATKEY_NAME, name);
    auto* material = new MaterialVexo(Str(name.C_Str()));
    result.material = name.C_Str();
    material->SetAmbient(AColorVexo(0.7f, 0.7f, 0.7f, 1.0f));
    material->SetDiffuse(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetSpecular(AColorVexo(0.3f, 0.3f, 0.3f, 1.0f));
    material->SetShininess(16.0f);
    if (!m)
        return material;
    material->SetAmbient(Colour(*m, AI_MATKEY_COLOR_AMBIENT, AColorVexo(0.7f, 0.7f, 0.7f, 1.0f)));
    material->SetDiffuse(Colour(*m, AI_MATKEY_COLOR_DIFFUSE, AColorVexo(1.0f, 1.0f, 1.0f, 1.0f)));
    material->SetSpecular(Colour(*m, AI_MATKEY_COLOR_SPECULAR, AColorVexo(0.3f, 0.3f, 0.3f, 1.0f)));
    float shininess = 0.0f;
    // A missing or zero shininess keeps the 16 set above, and 500 becomes 128.
    if (m->Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS && shininess > 0.0f)
        material->SetShininess(std::min(shininess, 128.0f));
    // Having no texture in either slot is not an error: the material is returned without one and
    // result.texture stays empty.
    aiString path;
    if (m->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
        m->GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
        return material;

    Texture texture;
    std::string why;
    std::string base;
    bool loaded;
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(path.C_Str())) {
        // An embedded picture may have no file name, so its name comes from the source and the
        // material index: "ship.glb" with material 2 gives "ship_2".
        base = fs::path(source).stem().string() + "_" + std::to_string(index);
        loaded = LoadEmbedded(*embedded, texture, why);
    } else {
        std::string file = path.C_Str();
        // Scenes may hold Windows separators. With the source "models/ship.obj", "tex\hull.png"
        // becomes "models/tex/hull.png" and the base name "hull".
        std::replace(file.begin(), file.end(), '\\', '/');
        const fs::path picture = fs::path(file).is_absolute() ? fs::path(file) : source.parent_path() / file;
        base = picture.stem().string();
        loaded = LoadPicture(picture.string(), texture, why);
        if (!loaded)
            why = "texture '" + picture.string() + "': " + why;
    }
    if (!loaded) {
        error = why;
        delete material;
        return nullptr;
    }
    const std::string texName = base + ".tex";
    if (!WriteTex(texture, (dir / texName).string(), error)) {
        delete material;
        return nullptr;
    }
    // The model stores the bare file name, while the result reports the full path written.
    material->SetTexFileName(Str(texName.c_str()));
    result.texture = (dir / texName).string();
    return material;
}

void Build(const Gathered& g, content::MeshBuilder& mesh)
{
    for (std::size_t i = 0; i < g.points.size(); ++i)
        mesh.Triangle(g.points[i][0], g.points[i][1], g.points[i][2], g.uvs[i][0], g.uvs[i][1], g.uvs[i][2]);
}

} // namespace

bool ImportModel(const std::string& source, const std::string& model, const ImportOptions& options,
                 ImportResult& result, std::string& error)
{
    Turn turn;
    if (!MakeTurn(options, turn, error))
        return false;
    // Owns the scene, so it has to outlive each use of `scene` below, up to the embedded texture
    // read in MakeMaterial.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(source, kReadSteps);
    if (!scene || !scene->mRootNode) {
        error = "cannot read '" + source + "': " + importer.GetErrorString();
        return false;
    }
    Gathered g;
    if (!Gather(*scene, turn, g, error))
        return false;
    Scale(g, options, options.centre);
    result.meshes = g.meshes;
    result.triangles = static_cast<int>(g.points.size());
    result.warnings = g.warnings;

    const fs::path modelPath(model);
    const fs::path dir = options.textureDir.empty() ? modelPath.parent_path() : fs::path(options.textureDir);
    // Passing an error code keeps create_directories from throwing; a folder that could not be
    // made shows up later as a failed write.
    std::error_code ec;
    if (!dir.empty())
        fs::create_directories(dir, ec);
    if (!modelPath.parent_path().empty())
        fs::create_directories(modelPath.parent_path(), ec);
    MaterialVexo* material = MakeMaterial(*scene, g.material, fs::path(source), dir, result, error);
    if (!material)
        return false;
    content::MeshBuilder mesh;
    Build(g, mesh);
    if (mesh.NumTris() == 0) {
        delete material;
        error = "every triangle of the scene is degenerate";
        return false;
    }
    if (!mesh.WriteModel(Str(model.c_str()), material, options.colliders)) {
        error = "cannot write the model '" + model + "'";
        return false;
    }
    return true;
}

// Differs from ImportModel in centring the points, so that this branch of Scale runs too, and in
// looking only at an embedded texture in the diffuse slot, so no picture file is opened.
bool BuildScene(const aiScene& scene, std::string& error)
{
    Turn turn;
    if (!MakeTurn(ImportOptions(), turn, error))
        return false;
    Gathered g;
    if (!Gather(scene, turn, g, error))
        return false;
    Scale(g, ImportOptions(), true);
    content::MeshBuilder mesh;
    Build(g, mesh);
    const aiMaterial* m = g.material < scene.mNumMaterials ? scene.mMaterials[g.material] : nullptr;
    aiString path;
    if (m && m->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS)
        if (const aiTexture* embedded = scene.GetEmbeddedTexture(path.C_Str())) {
            Texture texture;
            return LoadEmbedded(*embedded, texture, error);
        }
    return true;
}

// The write runs only after a successful load, so an unreadable picture leaves an existing texture
// file untouched.
bool ConvertTexture(const std::string& picture, const std::string& texture, std::string& error)
{
    Texture t;
    return LoadPicture(picture, t, error) && WriteTex(t, texture, error);
}

} // namespace vexoimport
