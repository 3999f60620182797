/*
 * Maps class IDs to factories, so that an object can be created from an ID alone. Registration
 * tables go through AddClass into one global list, which allocates its map on first use; creation
 * and the yes-or-no queries look the ID up with FindClass. LoadClass opens a file and lets the
 * stream build the object found there.
 */
#include <Utils/ClassList.h>
#include <Utils/FileLib.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>
#include <Utils/Tree.h>

// constinit sets the list up before any dynamic initialiser runs, so static registrations in other
// source files can use it whatever their order.
constinit ClassList theClassList;

ClassInfo::ClassInfo(const Str& className, const Str& libName, ClassFactory factory, bool saveable)
    : className(className), libName(libName), factory(factory), saveable(saveable)
{
}

Base* ClassInfo::CreateInstanceVexo(void* a, void* b) const
{
    return factory ? factory(a, b) : nullptr;
}

ClassList::~ClassList()
{
    delete entries;
    entries = nullptr;
}

bool ClassList::AddClass(const ClassReg& reg)
{
    if (!entries)
        entries = new std::map<ClassID, ClassInfo>();
    if (entries->count(reg.id)) {
        const char letters[4] = {static_cast<char>(reg.id & 0xFF), static_cast<char>((reg.id >> 8) & 0xFF),
                                 static_cast<char>((reg.id >> 16) & 0xFF), 0};
        LogPrint("Class %3s:%d already registered\n", letters, static_cast<int>(ClassIDNumber(reg.id)));
        return false;
    }
    entries->emplace(reg.id, ClassInfo(reg.className, reg.libName, reg.factory, reg.saveable));
    return true;
}

const ClassInfo* ClassList::FindClass(ClassID id) const
{
    if (!entries)
        return nullptr;
    auto it = entries->find(id);
    // A std::map doesn't move its nodes, so the pointer stays valid as long as the entry exists.
    return it == entries->end() ? nullptr : &it->second;
}

Base* ClassList::CreateInstanceVexo(ClassID id, void* a, void* b) const
{
    const ClassInfo* info = FindClass(id);
    return info ? info->CreateInstanceVexo(a, b) : nullptr;
}

bool ClassList::HasClass(ClassID id) const
{
    return FindClass(id) != nullptr;
}

bool ClassList::IsSaveable(ClassID id) const
{
    const ClassInfo* info = FindClass(id);
    // A class without a factory doesn't count as saveable, whatever its flag says.
    return info && info->saveable && info->factory;
}

int ClassList::NumClasses() const
{
    return entries ? static_cast<int>(entries->size()) : 0;
}

bool RegisterClasses(const ClassReg* table, int count)
{
    if (!table && count > 0)
        return false;
    for (int i = 0; i < count; ++i) {
        // Stops at the first refusal; classes added before it stay registered.
        if (!theClassList.AddClass(table[i]))
            return false;
    }
    return true;
}

Saveable* LoadClass(const Str& fileName)
{
    FileStreamVexo stream(fileName);
    if (!stream.Open())
        return nullptr;
    Saveable* object = stream.LoadClass();
    stream.Close();
    return object;
}

namespace {

// The classes of this library that files may name.
bool RegisterUtilsClasses()
{
    const ClassReg table[] = {
        ClassRegOf<Tree>(MakeClassID("TRE", 0), "Tree", "Utils"),
        ClassRegOf<FileLib>(MakeClassID("FLB", 0), "FileLib", "Utils"),
    };
    return RegisterClasses(table, static_cast<int>(sizeof(table) / sizeof(table[0])));
}

[[maybe_unused]] const bool utilsClassesRegistered = RegisterUtilsClasses();

} // namespace
