/*
 * Turns relative data names into paths of existing files by trying a list of base directories in
 * order, falling back to a match without regard to case where the exact spelling is missing. The
 * added directories live in one process-wide list; SearchBases builds the full order from it anew
 * for each lookup, so a directory has to be added before the lookups that should see it. Resolve
 * stops at the first base that has the file, while ListDataFiles visits all of them and merges the
 * names.
 */
#include <Utils/DataPath.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string>& DataDirs()
{
    // Function-local, so the list is constructed on first use, even when that happens during
    // another file's static initialisation.
    static std::vector<std::string> dirs;
    return dirs;
}

bool IsRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    // An empty path stands for the working directory, the same convention WithSlash and the base
    // lists follow.
    return stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> SplitPath(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (!part.empty())
            parts.emplace_back(part);
        // Stepping past the separator also ends the loop: for "a/b" start goes 0, 2, 4, and 4
        // exceeds the size 3. Empty parts are dropped above, so "a//b/" gives just "a" and "b".
        start = end + 1;
    }
    return parts;
}

std::string WithSlash(std::string dir)
{
    // An empty dir stays empty; a slash added to it would turn the working directory into the
    // root.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

// The entry of `dir` whose name equals `component` without regard to case;
// of several, the smallest name, so the choice does not depend on the order
// the directory lists them in.
bool MatchComponent(const std::string& dir, const std::string& component, std::string& match)
{
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle)
        return false;
    bool found = false;
    while (dirent* entry = readdir(handle)) {
        if (strcasecmp(entry->d_name, component.c_str()) != 0)
            continue;
        // The comparison is by byte value, so of "data" and "Data" the latter is chosen.
        if (!found || match > entry->d_name)
            match = entry->d_name;
        found = true;
    }
    closedir(handle);
    return found;
}

// Looks for `parts` below `base` ("" for the working directory), taking each
// component as it is when it exists and else its case-insensitive match.
bool FindBelow(const std::string& base, const std::vector<std::string>& parts, std::string& found)
{
    std::string path = WithSlash(base);
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string& part = parts[i];
        std::string candidate = path + part;
        // Only the last component has to be a file; those before it have to be directories to
        // descend into.
        bool ok = last ? IsRegularFile(candidate) : IsDirectory(candidate);
        if (!ok) {
            std::string match;
            if (!MatchComponent(path, part, match))
                return false;
            // The path is rebuilt with the spelling on disk, so the result can be opened on a
            // case-sensitive file system.
            candidate = path + match;
            ok = last ? IsRegularFile(candidate) : IsDirectory(candidate);
            if (!ok)
                return false;
        }
        path = last ? candidate : candidate + '/';
    }
    found = path;
    return true;
}

} // namespace

void AddDataDir(const Str& dir)
{
    // An empty entry would mean the working directory to the search, so it is not added.
    if (dir.IsEmpty())
        return;
    Str copy(dir);
    copy.toDirSeparator();
    DataDirs().emplace_back(copy.data());
}

void ClearDataDirs()
{
    DataDirs().clear();
}

int NumDataDirs()
{
    return static_cast<int>(DataDirs().size());
}

Str GetDataDir(int index)
{
    if (index < 0 || index >= NumDataDirs())
        return Str();
    return Str(DataDirs()[index].c_str());
}

Str InstalledDataDir(const Str& program)
{
    std::string path(program.IsEmpty() ? "" : program.data());
    if (path.empty()) {
        char buffer[4096];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length <= 0)
            return Str();
        // readlink writes no terminating zero, so the length it returned sets the end of the
        // string.
        path.assign(buffer, static_cast<size_t>(length));
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return Str();
    // The data is expected beside the program's own directory: a program in /usr/bin is paired
    // with a directory below /usr/share. realpath later removes the ".." from the result.
    const std::string dir = path.substr(0, slash + 1) + "../share/zendrak";
    if (!IsDirectory(dir))
        return Str();
    char resolved[4096];
    return Str(realpath(dir.c_str(), resolved) ? resolved : dir.c_str());
}

void AddDefaultDataDirs(const char* buildDataDir)
{
    const Str installed = InstalledDataDir();
    if (!installed.IsEmpty())
        AddDataDir(installed);
    else if (buildDataDir)
        AddDataDir(Str(buildDataDir));
}

// True for a name that is not plainly relative to a base: one with a leading slash, a colon in its
// first component, or a ".." component anywhere. "a/../b" is caught although it stays inside,
// while "a..b" is not, since whole components are compared.
bool IsUnsafeDataName(const Str& name)
{
    Str copy(name);
    copy.toDirSeparator();
    std::string_view text(copy.data());
    if (text.empty())
        return false;
    if (text.front() == '/')
        return true;
    std::vector<std::string> parts = SplitPath(text, '/');
    if (!parts.empty() && parts.front().find(':') != std::string::npos)
        return true;
    return std::any_of(parts.begin(), parts.end(), [](const std::string& part) { return part == ".."; });
}

namespace {

// The working directory (""), the added directories, then ZENDRAK_DATA's.
std::vector<std::string> SearchBases(bool withWorkDir)
{
    std::vector<std::string> bases;
    if (withWorkDir)
        bases.emplace_back();
    for (const std::string& dir : DataDirs())
        bases.push_back(dir);
    if (const char* env = std::getenv("ZENDRAK_DATA")) {
        // SplitPath drops empty entries, so a doubled or trailing colon does not bring in the
        // working directory.
        for (std::string& dir : SplitPath(env, ':'))
            bases.push_back(std::move(dir));
    }
    return bases;
}

// `parts` below `base` as directories, each component as it is or else its
// case-insensitive match.
bool FindDirBelow(const std::string& base, const std::vector<std::string>& parts, std::string& found)
{
    std::string path = WithSlash(base);
    for (const std::string& part : parts) {
        std::string match = part;
        if (!IsDirectory(path + part) && !(MatchComponent(path, part, match) && IsDirectory(path + match)))
            return false;
        path += match + '/';
    }
    // The path ends in a slash, or is empty for the working directory with no parts, so a caller
    // can append a file name directly.
    found = path;
    return true;
}

bool HasSuffix(const std::string& name, const std::string& suffix)
{
    // The name has to be longer than the suffix, so cutting the suffix off leaves at least one
    // character.
    return name.size() > suffix.size() &&
           strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0;
}

bool Resolve(const Str& name, Str& found, bool withWorkDir)
{
    // On failure the caller still gets the name it asked for.
    found = name;
    if (name.IsEmpty())
        return false;
    Str copy(name);
    copy.toDirSeparator();
    const std::string wanted(copy.data());

    // Such a name is tested as a plain path, without going through the bases.
    if (IsUnsafeDataName(copy))
        return IsRegularFile(wanted);

    // "./a//b" and "a/b" name the same file.
    std::vector<std::string> parts;
    for (std::string& part : SplitPath(wanted, '/')) {
        if (part != ".")
            parts.push_back(std::move(part));
    }
    // Names like "." leave no component, and FindBelow would then report the base directory itself
    // as the file.
    if (parts.empty())
        return false;

    // Both attempts are made in one base before the next is tried, so "Map.txt" in an earlier base
    // wins over an exact "map.txt" in a later one.
    for (const std::string& base : SearchBases(withWorkDir)) {
        std::string exact = WithSlash(base) + wanted;
        if (IsRegularFile(exact)) {
            found = exact.c_str();
            return true;
        }
        std::string match;
        if (FindBelow(base, parts, match)) {
            found = match.c_str();
            return true;
        }
    }
    return false;
}

} // namespace

bool ResolveDataFile(const Str& name, Str& found)
{
    return Resolve(name, found, true);
}

bool ResolveDataDirFile(const Str& name, Str& found)
{
    // Without the working directory among the bases, a file lying there does not hide one of the
    // same name in the added directories.
    return Resolve(name, found, false);
}

bool DataFileExists(const Str& name)
{
    Str found;
    return ResolveDataFile(name, found);
}

std::vector<Str> ListDataFiles(const Str& folder, const char* extension)
{
    Str copy(folder);
    copy.toDirSeparator();
    const std::string suffix(extension ? extension : "");
    std::vector<std::string> names;
    // Unlike Resolve, which tests such a name directly, listing gives an empty result.
    if (IsUnsafeDataName(copy))
        return {};
    std::vector<std::string> parts;
    for (std::string& part : SplitPath(copy.data(), '/'))
        if (part != ".")
            parts.push_back(std::move(part));
    for (const std::string& base : SearchBases(true)) {
        std::string dir;
        if (!FindDirBelow(base, parts, dir))
            continue;
        DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
        if (!handle)
            continue;
        while (dirent* entry = readdir(handle)) {
            const std::string name = entry->d_name;
            // The suffix is cut off exactly as passed: ".map" turns "one.map" into "one", while
            // "map" would leave "one.". Entries starting with a dot are skipped.
            if (name[0] != '.' && HasSuffix(name, suffix) && IsRegularFile(dir + name))
                names.push_back(name.substr(0, name.size() - suffix.size()));
        }
        closedir(handle);
    }
    // unique removes only neighbouring duplicates, so the sort has to come first. A name found in
    // several bases is then listed once, but names differing in case stay separate.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<Str> result;
    for (const std::string& name : names)
        result.emplace_back(name.c_str());
    return result;
}
