#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Saveable.h>
#include <Utils/Str.h>

// A Saveable that knows its file and loads and saves itself as one object
// record there. Loading goes through the data search path (DataPath.h).
class UTILS_API DataFile : public Saveable {
public:
    explicit DataFile(const Str& fileName = Str());

    // Reads the object from its file; false when the file cannot be opened or
    // the record does not read.
    virtual bool Load();
    // Creates (or truncates) the file and writes the object into it.
    virtual bool Save() const;

    void SetFileName(const Str& name) { fileName = name; }
    const Str& GetFileName() const { return fileName; }

protected:
    Str fileName;
};
