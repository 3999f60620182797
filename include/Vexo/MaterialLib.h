#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/FileLib.h>
#include <Utils/Str.h>

class MaterialVexo;
class Stream;

constexpr ClassID ID_MTLLIB = MakeClassID("MLB", 0); // 0x00424C4D

// The library of named materials. Its file holds the materials themselves,
// one per file entry named after the material; single entries cannot be
// loaded from files of their own. The library owns every material in it.
class VEXO_API MtlLibVexo : public FileLib {
public:
    explicit MtlLibVexo(const Str& fileName = Str());
    ~MtlLibVexo() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    // Entries must be materials; any other record fails the library.
    bool ReadChunk(Stream* stream, unsigned char id) override;

    // The index of the first loaded material equal to m, or -1.
    int FindMaterial(const MaterialVexo& m) const;
    // Adds m (owned from then on) under its name and returns its id; -1 (m
    // not taken) for an empty name or a name that already holds another
    // material.
    int AddMaterial(MaterialVexo* m);
    MaterialVexo* operator[](int id);

protected:
    // Materials exist only through the library file or by being added.
    bool LoadFile(int id) override;
};

VEXO_API extern MtlLibVexo mtlLib;
