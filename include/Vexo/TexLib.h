#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/Texture.h>
#include <Utils/FileLib.h>
#include <Utils/Str.h>

// The library of textures by file id. Names are relative to the base
// directory ("Textures" for texLib) and found through the data search path;
// an image whose ".tex" twin exists loads the ".tex" instead.
class VEXO_API TexLib : public FileLib {
public:
    explicit TexLib(const Str& fileName = Str());
    ~TexLib() override;

    // The file id of the texture, loading it on first use; -1 for an empty
    // name or when it cannot be loaded (logged once per new name, the entry
    // stays).
    int LoadTexture(const Str& name, int format = TEXF_AUTO);
    // out = the ".tex" twin of name when it exists (true), else name (false;
    // true when name is a ".tex" itself).
    bool NameConvert2Tex(const Str& name, Str& out) const;

    bool LoadFile(int id) override;
    bool LoadFile(int id, int format);
    // The texture of a file id, loaded on first access; null for a bad id.
    Texture* operator[](int id);
    Texture* GetFile(int id, int format = TEXF_AUTO);

    bool SetupTexture(int id);
    // Loads and sets up every texture; false for an empty library.
    bool SetupTextures();
    void UnsetupTextures();
    // Bytes of every set-up texture.
    int Size() const;

    // Mip maps for textures that load without them.
    void SetBuildMipMaps(bool on) { buildMipMaps = on; }
    bool GetBuildMipMaps() const { return buildMipMaps; }
    // The texture size setting: mip levels dropped from textures larger
    // than 128 x 128 when they load (0 keeps them whole).
    void SetDropMipLevels(int n) { dropMipLevels = n < 0 ? 0 : n; }
    int GetDropMipLevels() const { return dropMipLevels; }
    bool IsSetup() const { return setupFlag; }

private:
    bool setupFlag;
    bool buildMipMaps;
    int dropMipLevels;
};

VEXO_API extern TexLib texLib;
