/*
 * Finds the generated data by a path fixed at compile time, takes three sample files as proof that
 * it was built, and lets a scope object swap the global data directories for it.
 */
#include "ContentHelpers.h"

#include <Utils/DataPath.h>

#ifndef ZENDRAK_BUILT_DATA_DIR
#define ZENDRAK_BUILT_DATA_DIR ""
#endif

namespace contenttest {

const std::filesystem::path& BuiltData()
{
    static const std::filesystem::path dir = ZENDRAK_BUILT_DATA_DIR;
    return dir;
}

bool DataIsBuilt()
{
    const auto& d = BuiltData();
    return !d.empty() && std::filesystem::exists(d / "Textures" / "Menu_00.tga") &&
           std::filesystem::exists(d / "Models" / "Scenery" / "Station.mdl") &&
           std::filesystem::exists(d / "Sounds" / "message.wav");
}

DataPathScope::DataPathScope()
{
    // The names are copied first, because the destructor needs them after the list is cleared.
    for (int i = 0; i < NumDataDirs(); ++i)
        saved.push_back(std::string(GetDataDir(i).data()));
    ClearDataDirs();
    AddDataDir(BuiltData().c_str());
}

DataPathScope::~DataPathScope()
{
    ClearDataDirs();
    for (const std::string& d : saved)
        AddDataDir(d.c_str());
}

} // namespace contenttest
