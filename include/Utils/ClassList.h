#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Base.h>
#include <Utils/Saveable.h>
#include <Utils/Str.h>

#include <map>
#include <type_traits>

// Makes a new, default-constructed object of a registered class. The two
// pointers are passed through unchanged from CreateInstanceVexo.
using ClassFactory = Base* (*)(void*, void*);

// One row of a library's class table.
//
// `saveable` tells whether the class derives from Saveable: Stream::LoadClass
// creates only such classes, so that a record naming, say, a renderer cannot
// construct one. Build rows with ClassRegOf<T>(), which fills in the factory
// and the flag from the type.
struct UTILS_API ClassReg {
    ClassID id = 0;
    Str className;
    Str libName;
    ClassFactory factory = nullptr;
    bool saveable = false;
};

// The factory for a default-constructible class.
template <class T> Base* CreateClassVexo(void*, void*)
{
    return new T();
}

template <class T> ClassReg ClassRegOf(ClassID id, const char* className, const char* libName)
{
    ClassReg reg;
    reg.id = id;
    reg.className = className;
    reg.libName = libName;
    reg.factory = &CreateClassVexo<T>;
    reg.saveable = std::is_base_of_v<Saveable, T>;
    return reg;
}

class UTILS_API ClassInfo {
public:
    ClassInfo() = default;
    ClassInfo(const Str& className, const Str& libName, ClassFactory factory, bool saveable);

    // The factory's result, or null when there is no factory.
    Base* CreateInstanceVexo(void* a, void* b) const;

    Str className;
    Str libName;
    ClassFactory factory = nullptr;
    bool saveable = false;
};

// The process-wide map from class id to factory. Entries are never removed.
//
// The map is made on first use, so libraries may register from their static
// initialisers in any order relative to this object's own construction.
class UTILS_API ClassList {
public:
    constexpr ClassList() = default;
    ~ClassList();
    ClassList(const ClassList&) = delete;
    ClassList& operator=(const ClassList&) = delete;

    // Logs "Class %3s:%d already registered\n" and returns false when the id
    // is present (the first registration stays).
    bool AddClass(const ClassReg& reg);
    // A new object of the class, or null when the id is unknown or has no
    // factory. The caller owns the result.
    Base* CreateInstanceVexo(ClassID id, void* a = nullptr, void* b = nullptr) const;

    bool HasClass(ClassID id) const;
    // True when the id is registered as a Saveable class with a factory.
    bool IsSaveable(ClassID id) const;
    int NumClasses() const;

private:
    const ClassInfo* FindClass(ClassID id) const;

    std::map<ClassID, ClassInfo>* entries = nullptr;
};

UTILS_API extern ClassList theClassList;

// Adds the rows in order; stops at the first refused row and returns false.
UTILS_API bool RegisterClasses(const ClassReg* table, int count);

// Opens the named file (through the data search path) and reads one object of
// any registered Saveable class from it; null when the file cannot be opened
// or holds no readable record. The caller owns the object.
UTILS_API Saveable* LoadClass(const Str& fileName);
