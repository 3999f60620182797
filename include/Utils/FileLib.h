#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/DataFile.h>
#include <Utils/Str.h>

#include <cstdint>
#include <deque>
#include <vector>

class Saveable;

// A library of files under a base directory, each referred to by a small
// integer id (its index), each with the object loaded from it (owned, null
// until loaded). The engine's model, texture and material libraries and the
// sound and music libraries derive from it.
//
// Library file chunks: 1 holds the directory count, the file count, the base
// directory and the directory names; 2 the directory id of every file (255 =
// directly in the base directory) and the file names; 3 (only when
// saveObjects is set) one loaded object, as its 32-bit file id and its record.
//
// Marks bracket the files of one game: Mark() before, Release(mark) after
// drops every file added in between, with its object.
class UTILS_API FileLib : public DataFile {
public:
    static constexpr int kMaxDirs = 255;
    static constexpr unsigned char kNoDir = 255;

    explicit FileLib(const Str& fileName = Str());
    ~FileLib() override;
    FileLib(const FileLib&) = delete;
    FileLib& operator=(const FileLib&) = delete;

    void FreeAll() override;
    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    // Reads the library and checks that the tables agree with the counts.
    bool Read(Stream* stream) override;
    bool ReadChunk(Stream* stream, unsigned char id) override;
    bool WriteChunks(Stream* stream) const override;

    // Deletes the object of a file id (if any); the entry stays.
    virtual void UnloadFile(int id);

    // Empties the directory and file tables and unloads every object; the
    // base directory and the marks stay.
    void FreeThis() override;

    // Sets the base directory, adding a trailing '/' when missing.
    void SetBaseDir(const Str& dir);
    const Str& GetBaseDir() const { return baseDir; }

    // The id of a file given as "dir/name" (relative to the base directory),
    // or -1.
    int GetFileId(const Str& name) const;
    // The id of the file, added when new (nothing is loaded); -1 for an empty
    // name or when a 256th directory would be needed. With `makeRelative` the
    // name is first made relative to the base directory.
    int AddFile(const Str& name, bool makeRelative = false);

    // Base directory + directory + name; a directory that is absolute (starts
    // with '/' or holds a drive colon) replaces the base directory. The base
    // directory "/" of a new library stands for the data root and adds nothing.
    Str GetFullFileName(int id) const;
    // Finds the file through the data search path; false (name = the full file
    // name) when it does not exist or the entry was refused when read.
    bool GetExistingFileName(int id, Str& name) const;

    // Pushes the current file count; returns the mark's handle.
    int Mark();
    // Drops every file added after the mark with handle h (0 <= h <= number
    // of marks) and every mark from h on; false for any other h. Directories
    // stay.
    bool Release(int h);

    int NumFiles() const { return fileCount; }
    int NumDirs() const { return dirCount; }
    int NumMarks() const { return static_cast<int>(marks.size()); }
    // The loaded object of a file id, or null (also for an id out of range).
    Saveable* GetObject(int id) const;
    void SetSaveObjects(bool save) { saveObjects = save; }
    bool GetSaveObjects() const { return saveObjects; }

protected:
    // Loads the object of a file id (replacing any loaded one) with the
    // generic LoadClass; derived libraries load their own kind of file.
    virtual bool LoadFile(int id);

    // 255 for an empty name, else the id of the directory (with a trailing '/'
    // added when missing), or -1.
    int GetDirId(const Str& dir) const;
    // Appends a directory; -1 when 255 exist.
    int AddDir(const Str& dir);

    uint16_t dirCount;
    uint16_t fileCount;
    Str baseDir;
    std::vector<Str> dirs;
    std::vector<Str> fileNames;
    std::vector<unsigned char> fileDirs;
    std::vector<Saveable*> objects;
    bool saveObjects;
    std::deque<uint16_t> marks;

private:
    // Entries read from a library file whose path is absolute or climbs out
    // with ".."; they are kept (ids stay stable) but never loaded.
    std::vector<bool> refused;
};
