#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Str.h>

#include <vector>

// The data search path: where game data read by a relative name is looked
// for. The working directory comes first, then the directories added with
// AddDataDir (the launcher's --data options) in order, then the entries of the
// environment variable ZENDRAK_DATA (':'-separated, read on every lookup).
//
// In each place the exact name is tried first; when it does not exist, every
// path component is matched without regard to case, since content names are
// mixed case and Linux file names are not.
//
// A name that is absolute or has a ".." component is never searched: it is
// used as given. Files the game writes always go to the working directory and
// do not use this.

UTILS_API void AddDataDir(const Str& dir);
UTILS_API void ClearDataDirs();
UTILS_API int NumDataDirs();
UTILS_API Str GetDataDir(int index);

// The data a program was installed with: "../share/zendrak" beside its
// binary (as /usr/bin/zendrak has /usr/share/zendrak), "" when that is not a
// directory. `program` is the binary's path ("" for the running program's,
// read from /proc/self/exe).
UTILS_API Str InstalledDataDir(const Str& program = Str());
// Adds the default data directories after the ones already added: the
// installed data when there is any, else `buildDataDir` (the data root of
// the build the program came from, so a fresh build runs as is).
UTILS_API void AddDefaultDataDirs(const char* buildDataDir);

// True for "/x", for a first component with a drive colon ("C:/x"), and for a
// name with a ".." component.
UTILS_API bool IsUnsafeDataName(const Str& name);

// Finds an existing regular file for `name`. True with its path in `found`;
// false (found = name) when there is none.
UTILS_API bool ResolveDataFile(const Str& name, Str& found);
// The same search without the working directory: a file of the data
// directories only (the defaults a file in the working directory overrides).
UTILS_API bool ResolveDataDirFile(const Str& name, Str& found);

// True when `name` is a regular file somewhere on the search path (for an
// absolute name or one with "..": that file as given).
UTILS_API bool DataFileExists(const Str& name);

// The names (without `extension`) of the regular files ending in `extension`
// directly in `folder` of every place on the search path (the working
// directory too), each name once, sorted: what a lookup of
// "<folder>/<name><extension>" finds.
UTILS_API std::vector<Str> ListDataFiles(const Str& folder, const char* extension);
