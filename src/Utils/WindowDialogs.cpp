/*
 * Stands in for module resources and file dialogs with plain data files. Strings are looked up by
 * number in one text file, and custom resources are read whole from a file per type and id, then
 * kept in memory. Both find their files through ResolveDataFile and return null when nothing fits.
 * The file dialogs report that no file was chosen.
 */
#include <Utils/WindowDialogs.h>
#include <Utils/DataPath.h>
#include <Utils/FileName.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kStringBufferSize = 500;

// Accepts a single path component only, because the name becomes one directory level in the
// resource path.
bool PlainName(const char* name)
{
    if (!name || !name[0] || std::strchr(name, '/') || std::strchr(name, '\\'))
        return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Filter list of the file dialogs: description and pattern of every type.
int CountTypes(const FileTypeDesc* types, FilterListVexo& filter)
{
    // The list ends at the first entry lacking a description or a pattern; a null list counts as
    // 0.
    int count = 0;
    for (; types && types[count].description && types[count].pattern; ++count) {
        filter.Append(types[count].description);
        filter.Append(types[count].pattern);
    }
    return count;
}

bool FileDialog(char* fileName, const FileTypeDesc* types)
{
    FilterListVexo filter;
    if (!fileName || CountTypes(types, filter) == 0)
        return false;
    // Nothing to show the filter in: no file is chosen.
    return false;
}

} // namespace

// The result points to a static buffer that the next successful call overwrites, so copy it to
// keep it. The file is read again on each call and the first line with a matching number wins.
const char* GetString(void*, int id)
{
    static char buffer[kStringBufferSize];
    Str path;
    if (!ResolveDataFile("Resources/Strings.txt", path))
        return nullptr;
    std::ifstream in(path.data());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The number ends at the first space or tab: "12", a tab and "Hello world" give key "12"
        // and text "Hello world".
        const size_t end = line.find_first_of(" \t");
        const std::string key = line.substr(0, end);
        char* rest = nullptr;
        const long value = std::strtol(key.c_str(), &rest, 10);
        // strtol turns an empty key into 0, so without the empty check a blank line would match id
        // 0. The check on rest rejects keys such as "12abc".
        if (key.empty() || *rest != '\0' || value != id)
            continue;
        // A line holding just a number yields an empty string, not null.
        const std::string text = end == std::string::npos ? std::string() : line.substr(end + 1);
        const size_t length = std::min(text.size(), static_cast<size_t>(kStringBufferSize - 1));
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        return buffer;
    }
    return nullptr;
}

// Returned pointers stay valid after later calls, since map entries do not move and none is erased
// or changed. A failed load is not remembered, so the next call tries the file again.
const void* GetCustomResource(void*, int id, const char* type, unsigned* size)
{
    if (!PlainName(type))
        return nullptr;
    // Loaded once and kept, like resources of a loaded module.
    static std::map<std::pair<std::string, int>, std::vector<char>> loaded;
    const auto key = std::make_pair(std::string(type), id);
    auto it = loaded.find(key);
    if (it == loaded.end()) {
        Str path;
        const std::string name = "Resources/" + key.first + "/" + std::to_string(id);
        if (!ResolveDataFile(name.c_str(), path))
            return nullptr;
        std::ifstream in(path.data(), std::ios::binary);
        if (!in)
            return nullptr;
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > 0xFFFFFFFFu)
            return nullptr;
        it = loaded.emplace(key, std::move(bytes)).first;
    }
    if (size)
        *size = static_cast<unsigned>(it->second.size());
    // A non-null pointer even for an empty file.
    static const char empty = 0;
    return it->second.empty() ? &empty : it->second.data();
}

bool GetLoadFileSpec(WindowHandle, char* fileName, Str&, const FileTypeDesc* types)
{
    return FileDialog(fileName, types);
}

bool GetSaveFileSpec(WindowHandle, char* fileName, Str&, const FileTypeDesc* types)
{
    return FileDialog(fileName, types);
}

// With a null out the name goes into a new[] array that the caller must release with delete[]. A
// buffer passed in needs room for the base name plus 4 bytes.
char* MakeModuleName(const char* base, char* out)
{
    if (!base)
        return nullptr;
    const size_t length = std::strlen(base);
    if (!out)
        out = new char[length + 9];
    std::memcpy(out, base, length);
    // The 4 bytes include the terminating zero.
    std::memcpy(out + length, ".so", 4);
    return out;
}
