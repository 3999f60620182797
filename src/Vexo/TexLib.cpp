/*
 * Keeps textures in a file library, where an id names a file and the texture is loaded when first
 * needed. LoadTexture turns a name into an id, preferring a .tex version of the file, while
 * GetFile turns an id into a texture; both load through LoadFile, which fills the object slot of
 * that id. The setup functions then walk the ids to create or release the renderer's side of the
 * textures. A slot may be empty or hold another kind of object, so the type is checked before a
 * cast.
 */
#include <Vexo/TexLib.h>
#include <Utils/DataPath.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>

#include <memory>

TexLib texLib;

TexLib::TexLib(const Str& fileName)
    : FileLib(fileName), setupFlag(false), buildMipMaps(false), dropMipLevels(0)
{
    SetBaseDir("Textures");
}

TexLib::~TexLib() = default;

// Returns true when out names a .tex file. A name that already ends in .tex is accepted without
// looking for the file; for "walls/brick.tga" the .tex file of the same base name must be found,
// otherwise out is the name as given.
bool TexLib::NameConvert2Tex(const Str& name, Str& out) const
{
    Str path, base, ext;
    SplitFilename(name, &path, &base, &ext);
    ext.toLower();
    if (ext == ".tex") {
        out = name;
        return true;
    }
    Str candidate = path;
    candidate.appendDirSeparator();
    candidate += base;
    candidate += ".tex";
    // Looked up the way the library finds its files: under the base
    // directory unless the name is absolute ("/" stands for the data root).
    Str full = candidate;
    const bool absolute = candidate.first(':') >= 0 || (candidate.Length() > 0 && candidate[0] == '/');
    if (!absolute && GetBaseDir() != "/")
        full = GetBaseDir() + candidate;
    Str found;
    if (!IsUnsafeDataName(candidate) && ResolveDataFile(full, found)) {
        // The library name is handed out, not the resolved path, because LoadTexture uses it as
        // the key for GetFileId and AddFile.
        out = candidate;
        return true;
    }
    out = name;
    return false;
}

// Returns the id, or -1 on failure. The format matters only when this call loads the texture; one
// already in its slot keeps the format it has. An entry whose load fails stays in the library, so
// a later call tries again but does not repeat the message printed here.
int TexLib::LoadTexture(const Str& name, int format)
{
    if (name.IsEmpty())
        return -1;
    Str converted;
    NameConvert2Tex(name, converted);
    int id = GetFileId(converted);
    const bool added = id < 0;
    if (added) {
        id = AddFile(converted);
        if (id < 0) {
            LogPrint("TexLib::LoadTexture(): Could not load texture '%s'\n", converted.data());
            return -1;
        }
    }
    const bool loadedNow = !GetObject(id);
    if (loadedNow)
        LoadFile(id, format);
    Saveable* object = GetObject(id);
    Texture* texture = (object && object->IsA(ID_TEXTURE)) ? static_cast<Texture*>(object) : nullptr;
    if (!texture) {
        if (added)
            LogPrint("TexLib::LoadTexture(): Could not load texture '%s'\n", converted.data());
        return -1;
    }
    texture->SetFileName(name);
    if (converted.first(':') >= 0 || (converted.Length() > 0 && converted[0] == '/'))
        LogPrint("Warning: absolute filename: '%s'\n", converted.data());
    // Only a texture that has just been loaded is prepared; preparing it on
    // every look-up would drop its levels again each time.
    if (loadedNow) {
        // Levels are built before they are dropped, because DropMipLevels needs more levels than
        // it removes. A 256x256 texture gets 8 levels, and dropping one leaves a 128x128 image
        // with 7. A 256x64 texture is not reduced, since both sides must exceed 128.
        if (buildMipMaps && texture->NumMipMaps() == 0)
            texture->BuildMipMaps();
        if (dropMipLevels > 0 && texture->XSize() > 128 && texture->YSize() > 128)
            texture->DropMipLevels(dropMipLevels);
    }
    return id;
}

bool TexLib::LoadFile(int id)
{
    return LoadFile(id, TEXF_AUTO);
}

// Empties the slot first, so after a failure the id holds no texture, not even the earlier one.
// The unique_ptr keeps ownership until the import has succeeded, and only then is the pointer
// passed to the slot.
bool TexLib::LoadFile(int id, int format)
{
    if (id < 0 || id >= NumFiles())
        return false;
    UnloadFile(id);
    Str path;
    if (!GetExistingFileName(id, path))
        return false;
    auto texture = std::make_unique<Texture>(path);
    const ImageType type = GetImageTypeFromExt(path.data());
    bool ok;
    if (type == IMG_TEX)
        ok = texture->Import(path, IMG_TEX, format);
    else
        ok = texture->Import(path, IMG_AUTO, format);
    if (!ok)
        return false;
    objects[static_cast<size_t>(id)] = texture.release();
    return true;
}

Texture* TexLib::operator[](int id)
{
    return GetFile(id, TEXF_AUTO);
}

Texture* TexLib::GetFile(int id, int format)
{
    if (id < 0 || id >= NumFiles())
        return nullptr;
    if (!GetObject(id) && !LoadFile(id, format))
        return nullptr;
    Saveable* object = GetObject(id);
    return (object && object->IsA(ID_TEXTURE)) ? static_cast<Texture*>(object) : nullptr;
}

bool TexLib::SetupTexture(int id)
{
    Texture* texture = GetFile(id);
    return texture && texture->Setup();
}

// Loads files that are not loaded yet, unlike UnsetupTextures and Size. One texture that fails
// does not stop the loop or change the result; false only means that the library has no files.
bool TexLib::SetupTextures()
{
    if (NumFiles() == 0)
        return false;
    for (int id = 0; id < NumFiles(); ++id) {
        Texture* texture = GetFile(id);
        if (texture && !texture->IsSetup())
            texture->Setup();
    }
    if (RenderSystem::instance)
        RenderSystem::instance->SetTexture(nullptr, 0, nullptr);
    setupFlag = true;
    return true;
}

void TexLib::UnsetupTextures()
{
    // A file that is not loaded has nothing set up.
    for (int id = 0; id < NumFiles(); ++id) {
        Saveable* object = GetObject(id);
        if (object && object->IsA(ID_TEXTURE))
            static_cast<Texture*>(object)->Unsetup();
    }
    setupFlag = false;
}

// Adds up in 64 bits and caps the result, so a large library reports INT32_MAX instead of wrapping
// to a negative size. Textures that are loaded but not set up do not count.
int TexLib::Size() const
{
    int64_t total = 0;
    for (int id = 0; id < NumFiles(); ++id) {
        Saveable* object = GetObject(id);
        if (object && object->IsA(ID_TEXTURE) && static_cast<Texture*>(object)->IsSetup())
            total += static_cast<Texture*>(object)->Size();
    }
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}
