#pragma once

#include <Utils/Str.h>
#include <Utils/UtilsApi.h>
#include <Utils/WindowSystem.h>

// Resources, dialogs and module names beside the window system.
//
// Resources are files found through the data search path:
//   string resources  "Resources/Strings.txt", one "<id> <text>" per line
//                     (the first space or tab ends the id);
//   custom resources  "Resources/<type>/<id>", the whole file.
// The instance handle arguments are kept for callers that pass one; the
// resources do not depend on it.

// The text of string resource id in one static buffer of 500 characters
// (longer texts are cut), or null when there is none. The next call
// overwrites the buffer.
UTILS_API const char* GetString(void* instance, int id);

// The bytes of custom resource id of the given type (a plain name: no path
// separators, no ".."), or null. The data stays valid until the process ends;
// size, when not null, receives the byte count.
UTILS_API const void* GetCustomResource(void* instance, int id, const char* type, unsigned* size);

// A file type of the file dialogs. A list ends at an entry whose description
// or pattern is null.
struct FileTypeDesc {
    const char* description;
    const char* pattern;
};

// File dialogs. No dialog is shown on this platform: the functions check
// their arguments and report that no file was chosen (false), leaving
// fileName (500 characters, in and out) unchanged.
UTILS_API bool GetLoadFileSpec(WindowHandle owner, char* fileName, Str& title, const FileTypeDesc* types);
UTILS_API bool GetSaveFileSpec(WindowHandle owner, char* fileName, Str& title, const FileTypeDesc* types);

// Writes base followed by ".so" into out; when out is null, into a new
// buffer of strlen(base) + 9 bytes that the caller frees with delete[].
// Returns the buffer, or null for a null base.
UTILS_API char* MakeModuleName(const char* base, char* out);
