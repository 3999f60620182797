#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/FileLib.h>
#include <Utils/Str.h>

class Model;

// The file library of models (base directory "Models"). Only model records
// are read from its files.
class VEXO_API ModelLib : public FileLib {
public:
    explicit ModelLib(const Str& fileName = Str());
    ~ModelLib() override;

    // The file id of the named model, loading it on first use; 0 for an
    // empty name or when the name cannot be added. A model that does not
    // load is logged and leaves its id without a model.
    int LoadModel(const Str& name);
    // The model of a file id, loaded on first access; null when it does not
    // load or the id is out of range.
    Model* operator[](int id);

    bool LoadFile(int id) override;
};

VEXO_API extern ModelLib modelLib;
