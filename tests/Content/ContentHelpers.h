#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The generated data as the build wrote it, and the search path pointed at
// it while a test runs.
namespace contenttest {

const std::filesystem::path& BuiltData();

// True when the data directory holds what the content generators write.
bool DataIsBuilt();

// Points the data search path at the built data for its lifetime.
class DataPathScope {
public:
    DataPathScope();
    ~DataPathScope();
    DataPathScope(const DataPathScope&) = delete;
    DataPathScope& operator=(const DataPathScope&) = delete;

private:
    std::vector<std::string> saved;
};

} // namespace contenttest
