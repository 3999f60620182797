#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Str.h>

#include <cstdint>

// File-name helpers. Every path uses '/' as the directory separator; a path
// that comes from the operating system goes through Str::toDirSeparator first.

// One result of a directory search.
struct UTILS_API FileInfo {
    FileInfo();

    Str name; // without the directory
    bool isDir;
    bool isHidden;   // the name starts with '.'
    bool isReadOnly; // the process may not write the entry
    uint32_t sizeHigh;
    uint32_t sizeLow;
    int handleIndex; // slot in the search table, -1 when no search is open
};

// Path, name and extension of a full path; each non-null output gets its part.
// The extension runs from the last '.' of the whole string (with the '.'),
// even when that '.' lies in a directory name.
UTILS_API void SplitFilename(const Str& full, Str* path, Str* name, Str* ext);
// Directory and file parts; path is left unchanged when there is no '/'.
UTILS_API void Split2PathFile(const Str& full, Str* path, Str* file);
// out = the path of `to` relative to the directory `from` (both relative to
// one base): "../" for every component of `from` after the common leading
// components, then the rest of `to`.
UTILS_API void RelPath(const Str& from, const Str& to, Str& out);
// Pointer into the string just after its last '.', or null.
UTILS_API const char* GetExt(const Str& name);

// Directory search. The last path component of the pattern may hold shell
// wildcards (* ? [...]); a name equal to it also matches. Every entry of the
// directory is a candidate, "." and ".." and hidden ones included. At most
// kMaxFileSearches searches are open at once.
constexpr int kMaxFileSearches = 10;
UTILS_API bool FindFirst(const Str& pattern, FileInfo& info);
// Next match; at the end the search is closed (FindEnd) and false returned.
UTILS_API bool FindNext(FileInfo& info);
UTILS_API bool FindEnd(FileInfo& info);
// First match of the pattern exists and is a file / a directory.
UTILS_API bool ExistsFile(const Str& pattern);
UTILS_API bool ExistsDir(const Str& pattern);

// Creates the directory and every missing parent ("a/b/c" makes a, a/b and
// a/b/c). True when the directory exists afterwards; false when a part of the
// path is a file or cannot be created.
UTILS_API bool MakeDirs(const Str& dir);
// Creates the directories a file is to be written into ("Screens/scr1.bmp"
// makes "Screens"); true when there are none to make.
UTILS_API bool MakeDirsFor(const Str& fileName);

// The process's working directory when the library was loaded.
UTILS_API const char* GetStartDir();

// A list of NUL-terminated strings ended by an empty string (pairs of
// description and pattern for file dialogs).
class UTILS_API FilterListVexo {
public:
    static constexpr int kSize = 2048;

    FilterListVexo();
    // Adds s when it fits with room for the closing empty string; otherwise s
    // is dropped.
    void Append(const char* s);

    char buffer[kSize];
    int pos;
};
