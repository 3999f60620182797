/*
 * Keeps a numbered table of files, each with a directory index and, once loaded, the object made
 * from it, and stores the table as chunks. fileNames, fileDirs, objects and refused run in
 * parallel and must change together, because a file's id indexes all four. AddFile splits a name
 * into these tables, GetFullFileName joins it again, and LoadFile resolves the result on disk
 * before creating the object. On reading, chunk 1 brings the directories and counts, chunk 2 needs
 * those for the file table, and chunk 3 puts objects into that table.
 */
#include <Utils/FileLib.h>
#include <Utils/ClassList.h>
#include <Utils/DataPath.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <vector>

namespace {

constexpr ClassID kFileLibClassID = MakeClassID("FLB", 0);

Str WithSlash(const Str& dir)
{
    Str copy(dir);
    copy.appendDirSeparator();
    return copy;
}

} // namespace

FileLib::FileLib(const Str& fileName)
    : DataFile(fileName), dirCount(0), fileCount(0), baseDir("/"), saveObjects(false)
{
}

FileLib::~FileLib()
{
    // The qualified name spells out what happens in a destructor anyway: this class's version
    // runs, not an override.
    FileLib::FreeThis();
}

void FileLib::FreeAll()
{
    FreeThis();
}

// Deletes the objects the library owns and empties its tables. baseDir and marks are kept, so a
// mark may outlive the files it counted.
void FileLib::FreeThis()
{
    dirs.clear();
    fileNames.clear();
    fileDirs.clear();
    for (Saveable*& object : objects) {
        delete object;
        object = nullptr;
    }
    objects.clear();
    refused.clear();
    dirCount = 0;
    fileCount = 0;
}

ClassID FileLib::GetClassID() const
{
    return kFileLibClassID;
}

bool FileLib::IsA(ClassID id) const
{
    return id == kFileLibClassID;
}

void FileLib::SetBaseDir(const Str& dir)
{
    baseDir = dir;
    baseDir.appendDirSeparator();
    // GetFullFileName treats "/" as no prefix at all.
    if (baseDir.IsEmpty())
        baseDir = "/";
}

int FileLib::GetDirId(const Str& dir) const
{
    // A bare file name has no entry in dirs. kNoDir keeps that case apart from −1, which means an
    // unknown directory.
    if (dir.IsEmpty())
        return kNoDir;
    // AddDir stores directories in this form, so the comparison needs it too.
    const Str wanted = WithSlash(dir);
    for (size_t i = 0; i < dirs.size(); ++i) {
        if (dirs[i] == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

int FileLib::AddDir(const Str& dir)
{
    // Each file holds its directory index in a single byte, so the number of directories is
    // limited.
    if (dirs.size() >= static_cast<size_t>(kMaxDirs))
        return -1;
    dirs.push_back(WithSlash(dir));
    dirCount = static_cast<uint16_t>(dirs.size());
    return static_cast<int>(dirs.size()) - 1;
}

int FileLib::GetFileId(const Str& name) const
{
    if (name.IsEmpty())
        return -1;
    Str dir, file;
    Split2PathFile(name, &dir, &file);
    const int dirId = GetDirId(dir);
    if (dirId < 0)
        return -1;
    for (size_t i = 0; i < fileNames.size(); ++i) {
        // Both parts must match, because the same file name may occur in several directories.
        if (fileDirs[i] == dirId && fileNames[i] == file)
            return static_cast<int>(i);
    }
    return -1;
}

int FileLib::AddFile(const Str& name, bool makeRelative)
{
    if (name.IsEmpty())
        return -1;
    // Adding a known name changes nothing and returns the id it already has.
    int id = GetFileId(name);
    if (id >= 0)
        return id;

    Str relative(name);
    if (makeRelative) {
        RelPath(baseDir, name, relative);
        // The same file added once before by its relative name keeps its id.
        id = GetFileId(relative);
        if (id >= 0)
            return id;
    }

    Str dir, file;
    Split2PathFile(relative, &dir, &file);
    // A name ending in '/' names no file; the 16-bit file count is full.
    if (file.IsEmpty() || fileNames.size() >= 0xFFFF)
        return -1;
    int dirId = GetDirId(dir);
    // If the directory can't be added, the file tables are still untouched.
    if (dirId < 0) {
        dirId = AddDir(dir);
        if (dirId < 0)
            return -1;
    }
    // One entry goes into each parallel table, and the new id is the last index.
    fileNames.push_back(file);
    fileDirs.push_back(static_cast<unsigned char>(dirId));
    objects.push_back(nullptr);
    refused.push_back(false);
    fileCount = static_cast<uint16_t>(fileNames.size());
    return fileCount - 1;
}

Str FileLib::GetFullFileName(int id) const
{
    if (id < 0 || id >= static_cast<int>(fileNames.size()))
        return Str();
    // "/" is the base directory of a new library: the data root itself, not
    // the root of the file system.
    const Str base = baseDir == "/" ? Str() : baseDir;
    const unsigned char dirId = fileDirs[id];
    if (dirId == kNoDir || dirId >= dirs.size())
        return base + fileNames[id];
    const Str& dir = dirs[dirId];
    // A directory with a colon or a leading slash stands on its own. With base "data/", directory
    // "gfx/" and file "a.x" give "data/gfx/a.x", but directory "/gfx/" gives "/gfx/a.x".
    if (dir.first(':') >= 0 || (dir.Length() > 0 && dir[0] == '/'))
        return dir + fileNames[id];
    return base + dir + fileNames[id];
}

bool FileLib::GetExistingFileName(int id, Str& name) const
{
    // Set even when the call fails: name then holds the unresolved path, or is empty for an
    // invalid id. Refused entries never reach the lookup on disk.
    name = GetFullFileName(id);
    if (id < 0 || id >= static_cast<int>(fileNames.size()) || refused[id])
        return false;
    Str found;
    if (!ResolveDataFile(name, found))
        return false;
    name = found;
    return true;
}

bool FileLib::LoadFile(int id)
{
    if (id < 0 || id >= static_cast<int>(objects.size()))
        return false;
    // The old object goes first, so a failed load leaves null in the slot and pointers obtained
    // earlier become invalid.
    UnloadFile(id);
    Str found;
    if (!GetExistingFileName(id, found))
        return false;
    objects[id] = ::LoadClass(found);
    return objects[id] != nullptr;
}

void FileLib::UnloadFile(int id)
{
    if (id < 0 || id >= static_cast<int>(objects.size()))
        return;
    delete objects[id];
    objects[id] = nullptr;
}

// The library keeps ownership; the pointer dies when the file is unloaded, reloaded or released,
// or the library is emptied.
Saveable* FileLib::GetObject(int id) const
{
    if (id < 0 || id >= static_cast<int>(objects.size()))
        return nullptr;
    return objects[id];
}

// Records the current file count and returns its position in marks, for Release to go back to.
int FileLib::Mark()
{
    marks.push_back(fileCount);
    return static_cast<int>(marks.size()) - 1;
}

bool FileLib::Release(int h)
{
    if (h < 0 || h > static_cast<int>(marks.size()))
        return false;
    int newCount = fileCount;
    // Undoes this mark and all later ones. With marks 2, 5 and 9, h = 1 pops 9 and then 5, so
    // files from id 5 up go. If h equals the number of marks, nothing is removed.
    while (static_cast<int>(marks.size()) > h) {
        newCount = marks.back();
        marks.pop_back();
    }
    // The library may have been emptied since the mark was taken; a release
    // never makes up entries.
    newCount = std::min(newCount, static_cast<int>(fileNames.size()));
    // Objects must be deleted before the resize below drops their pointers. Directories added
    // since the mark stay in dirs.
    for (int id = static_cast<int>(objects.size()) - 1; id >= newCount; --id)
        UnloadFile(id);
    fileNames.resize(newCount);
    fileDirs.resize(newCount);
    objects.resize(newCount);
    refused.resize(newCount);
    fileCount = static_cast<uint16_t>(newCount);
    return true;
}

bool FileLib::Read(Stream* stream)
{
    if (!Saveable::Read(stream))
        return false;
    // A library whose file table never arrived (or arrived short) would
    // index past its tables.
    if (fileNames.size() != fileCount || dirs.size() != dirCount) {
        FreeAll();
        return false;
    }
    return true;
}

bool FileLib::ReadChunk(Stream* stream, unsigned char id)
{
    switch (id) {
    case 1: {
        uint16_t newDirCount, newFileCount;
        if (!stream->ReadValue(newDirCount) || !stream->ReadValue(newFileCount))
            return false;
        if (newDirCount > kMaxDirs)
            return false;
        Str newBase;
        if (!newBase.Read(stream))
            return false;
        // Every name takes at least its three framing bytes.
        if (static_cast<int64_t>(newDirCount) * 3 > stream->BytesLeft())
            return false;
        // The old contents go only now, so a header rejected above leaves them as they were.
        FreeThis();
        for (int i = 0; i < newDirCount; ++i) {
            Str dir;
            if (!dir.Read(stream)) {
                FreeThis();
                return false;
            }
            dirs.push_back(WithSlash(dir));
        }
        baseDir = newBase.IsEmpty() ? Str("/") : WithSlash(newBase);
        // Set after FreeThis, which zeroes both. Until chunk 2 arrives fileCount is ahead of the
        // empty tables, which Read checks for at the end.
        dirCount = newDirCount;
        fileCount = newFileCount;
        return true;
    }
    case 2: {
        if (!fileNames.empty())
            return false; // a second file table
        // One directory byte and at least three name bytes per file.
        if (static_cast<int64_t>(fileCount) * 4 > stream->BytesLeft())
            return false;
        // Everything is read into local tables first, so a failure halfway leaves the members
        // empty rather than of unequal length.
        std::vector<unsigned char> newDirs(fileCount);
        if (!stream->ReadBytes(newDirs.data(), fileCount))
            return false;
        for (unsigned char dirId : newDirs) {
            if (dirId != kNoDir && dirId >= dirCount)
                return false;
        }
        std::vector<Str> newNames(fileCount);
        for (Str& name : newNames) {
            if (!name.Read(stream))
                return false;
        }
        fileDirs = std::move(newDirs);
        fileNames = std::move(newNames);
        objects.assign(fileCount, nullptr);
        refused.assign(fileCount, false);
        for (int i = 0; i < fileCount; ++i) {
            const Str full = GetFullFileName(i);
            // The bare name is tested as well, because a directory in front can hide its leading
            // slash: "a/" and "/x" join to "a//x".
            if (IsUnsafeDataName(full) || IsUnsafeDataName(fileNames[i])) {
                // The entry keeps its place, so the ids of later files don't shift.
                refused[i] = true;
                LogPrint("FileLib::ReadChunk(): Refused file name '%s'\n", full.data());
            }
        }
        return true;
    }
    case 3: {
        uint32_t fileId;
        if (!stream->ReadValue(fileId))
            return false;
        // Before chunk 2 objects is empty, so any id fails here. A second object for the same file
        // is refused too, as storing it would leak the first.
        if (fileId >= objects.size() || objects[fileId])
            return false;
        Saveable* object = stream->LoadClass();
        if (!object)
            return false;
        objects[fileId] = object;
        return true;
    }
    default:
        // An unknown chunk isn't an error.
        return true;
    }
}

bool FileLib::WriteChunks(Stream* stream) const
{
    // The order must mirror ReadChunk: both counts, the base directory, then the directories.
    if (!stream->BeginChunk(1) || !stream->WriteValue(dirCount) || !stream->WriteValue(fileCount) ||
        !baseDir.Write(stream))
        return false;
    for (const Str& dir : dirs) {
        if (!dir.Write(stream))
            return false;
    }
    if (!stream->EndChunk())
        return false;

    // All directory bytes come before the names. No count is written, since chunk 1 already
    // carries it.
    if (!stream->BeginChunk(2) || !stream->WriteBytes(fileDirs.data(), static_cast<int>(fileDirs.size())))
        return false;
    for (const Str& name : fileNames) {
        if (!name.Write(stream))
            return false;
    }
    if (!stream->EndChunk())
        return false;

    if (saveObjects) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!objects[i])
                continue;
            // The id goes in front of each object, so files without one can be left out.
            if (!stream->BeginChunk(3) || !stream->WriteValue(static_cast<uint32_t>(i)) ||
                !objects[i]->Write(stream) || !stream->EndChunk())
                return false;
        }
    }
    return true;
}
