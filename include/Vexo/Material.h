#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/DataFile.h>
#include <Utils/Matrix.h>
#include <Utils/Point.h>
#include <Utils/Str.h>

#include <vector>

class Stream;
class TexLib;
class Texture;

constexpr ClassID ID_MATERIAL = MakeClassID("MTL", 0); // 0x004C544D

// How a surface is lit and textured: four colours, shininess, the two-sided,
// flat-shaded and wire-frame switches, a texture with its tiling and an
// optional texture-coordinate transform. A material with sub-materials is a
// multi-material: primitives pick one of them by their sub-material id and
// its own colours and texture are not drawn.
//
// Its file name is its name. A material cannot be cloned.
class VEXO_API MaterialVexo : public DataFile {
public:
    static constexpr float kEqualTolerance = 0.001f;

    explicit MaterialVexo(const Str& name = Str());
    ~MaterialVexo() override;
    MaterialVexo(const MaterialVexo&) = delete;
    MaterialVexo& operator=(const MaterialVexo&) = delete;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    void FreeAll() override;
    bool ReadChunk(Stream* stream, unsigned char id) override;
    bool WriteChunks(Stream* stream) const override;
    // 188 plus the size of every sub-material.
    int FileSize() const override;

    // Copies every stored field (colours, switches, tiling, transform,
    // texture name, deep copies of the sub-materials) from m; the set-up
    // state and textures are not copied.
    void CopyFrom(const MaterialVexo& m);

    void SetAmbient(const AColorVexo& c) { ambient = c; }
    void SetDiffuse(const AColorVexo& c) { diffuse = c; }
    void SetSpecular(const AColorVexo& c) { specular = c; }
    void SetEmitted(const AColorVexo& c) { emitted = c; }
    const AColorVexo& GetAmbient() const { return ambient; }
    const AColorVexo& GetDiffuse() const { return diffuse; }
    const AColorVexo& GetSpecular() const { return specular; }
    const AColorVexo& GetEmitted() const { return emitted; }
    void SetShininess(float s) { shininess = s; }
    float GetShininess() const { return shininess; }

    // A negative value toggles the switch; otherwise it becomes value != 0.
    void Set2Sided(int v);
    void SetFlatShade(int v);
    void SetWire(int v);
    void SetFlags(int twoSidedValue, int flatValue, int wireValue);
    bool Get2Sided() const { return twoSided; }
    bool GetFlatShade() const { return flatShade; }
    bool GetWire() const { return wire; }

    void SetTiling(bool u, bool v);
    void GetTiling(bool& u, bool& v) const;
    bool GetTileU() const { return tileU; }
    bool GetTileV() const { return tileV; }

    // Copies m and sets the has-transform flag; null clears the flag.
    void SetUVTransform(const Matrix* m);
    bool HasUVTransform() const { return hasUVTransform; }
    const Matrix& GetUVTransform() const { return uvTransform; }

    void SetTexFileName(const Str& name) { texFileName = name; }
    const Str& GetTexFileName() const { return texFileName; }
    // The library the texture is loaded from; null makes the material load
    // and own its texture itself.
    void SetTexLib(TexLib* lib);
    TexLib* GetTexLib() const { return texLib; }
    Texture* GetTexture() const;
    // Loads and uploads the texture once; later calls do nothing.
    void TexSetup();
    bool IsTexSetup() const { return texSetup; }
    bool HasAnimatedTexture() const;
    bool HasDetailTexture() const;
    bool IsTransparent() const;
    void UpdateAnimTextures(float t);

    int NumSubMtls() const { return static_cast<int>(subMtls.size()); }
    MaterialVexo* GetSubMtl(int i) const;
    // Stores m (owned) at i, freeing the previous entry; i out of range
    // frees m.
    void SetSubMtl(int i, MaterialVexo* m);
    // Frees the entries beyond n; new entries are null.
    void SetNumSubMtls(int n);

    bool operator==(const MaterialVexo& m) const;
    bool operator!=(const MaterialVexo& m) const { return !(*this == m); }

private:
    void FreeThis() override;

    AColorVexo ambient;
    AColorVexo diffuse;
    AColorVexo specular;
    AColorVexo emitted;
    float shininess = 0.0f;
    bool twoSided = false;
    bool flatShade = false;
    bool wire = false;
    bool hasUVTransform = false;
    bool tileU = true;
    bool tileV = true;
    Matrix uvTransform;
    Str texFileName;
    std::vector<MaterialVexo*> subMtls;
    TexLib* texLib;
    Texture* ownTexture = nullptr;
    bool ownsTexture = false;
    bool texSetup = false;
    mutable int texID = -1;
};

// "Default": every field at its default. Used wherever no material is given.
VEXO_API extern MaterialVexo mtlDef;
// "Default Specular": the default with white specular light and shininess 50.
VEXO_API extern MaterialVexo mtlSpec;
