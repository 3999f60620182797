/*
 * Takes path strings apart, searches directories by wildcard pattern and creates missing
 * directories. Searches live in a fixed table shared by the whole process: FindFirst claims a slot
 * and stores its index in the caller's FileInfo, and FindNext and FindEnd go back to the slot
 * through that index. A search holds its slot until FindNext runs out of matches or FindEnd is
 * called. The existence checks are short searches built on the same calls. The working directory
 * is captured separately, during static initialisation.
 */
#include <Utils/FileName.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

FileInfo::FileInfo()
    : isDir(false), isHidden(false), isReadOnly(false), sizeHigh(0), sizeLow(0), handleIndex(-1)
{
}

void SplitFilename(const Str& full, Str* path, Str* name, Str* ext)
{
    // For "a/b.txt" the length is 7, the dot is at 3 and the slash at 1, giving path "a", name "b"
    // and extension ".txt". The extension keeps its dot, unlike the result of GetExt.
    int length = full.Length();
    int dot = full.last('.');
    int nameEnd = dot >= 0 ? dot : length;
    int slash = full.last('/');

    // Outputs may alias the input: build every part before assigning any.
    Str extPart = dot >= 0 ? full.Substr(dot, length - dot) : Str();
    Str pathPart;
    Str namePart;
    if (slash >= 0) {
        pathPart = full.Substr(0, slash);
        namePart = full.Substr(slash + 1, nameEnd - slash - 1);
    } else {
        namePart = full.Substr(0, nameEnd);
    }
    if (path)
        *path = pathPart;
    if (name)
        *name = namePart;
    if (ext)
        *ext = extPart;
}

// The file part is built before path is assigned, so path may be the same object as full. Without
// a '/' path is left untouched rather than cleared, and file receives the whole input.
void Split2PathFile(const Str& full, Str* path, Str* file)
{
    int slash = full.last('/');
    Str filePart = slash >= 0 ? full.Substr(slash + 1, full.Length() - slash - 1) : Str(full);
    if (slash >= 0 && path)
        *path = full.Substr(0, slash);
    if (file)
        *file = filePart;
}

namespace {

// Start offsets and lengths of the '/'-separated components; a trailing '/'
// does not open a further component.
std::vector<std::pair<int, int>> Components(const char* s)
{
    // A leading '/' yields an empty first component, so two absolute paths have at least that one
    // in common.
    std::vector<std::pair<int, int>> parts;
    int length = static_cast<int>(std::strlen(s));
    int start = 0;
    while (start < length) {
        const char* slash = std::strchr(s + start, '/');
        int end = slash ? static_cast<int>(slash - s) : length;
        parts.emplace_back(start, end - start);
        start = end + 1;
    }
    return parts;
}

} // namespace

// Each component of from past the shared prefix becomes one "../", then the rest of to is appended
// as written. From "a/b/c" to "a/d" one component is shared, two remain, and the result is
// "../../d". Equal paths give an empty string.
void RelPath(const Str& from, const Str& to, Str& out)
{
    const char* fromText = from.data();
    const char* toText = to.data();
    auto fromParts = Components(fromText);
    auto toParts = Components(toText);

    size_t common = 0;
    while (common < fromParts.size() && common < toParts.size()) {
        auto [fromStart, fromLength] = fromParts[common];
        auto [toStart, toLength] = toParts[common];
        if (fromLength != toLength || std::memcmp(fromText + fromStart, toText + toStart, fromLength) != 0)
            break;
        ++common;
    }

    std::string result;
    for (size_t i = common; i < fromParts.size(); ++i)
        result += "../";
    if (common < toParts.size())
        result += toText + toParts[common].first;
    // Assigned last, because fromText and toText point into the inputs and out may be one of them.
    out = result.c_str();
}

// Returns a pointer into name's own text, so it must not be used after name changes or is
// destroyed. A name without a dot gives null, one ending in a dot an empty string.
const char* GetExt(const Str& name)
{
    const char* dot = std::strrchr(name.data(), '.');
    return dot ? dot + 1 : nullptr;
}

namespace {

struct Search {
    // Null marks the slot as free; FindFirst and SearchOf both rely on this.
    DIR* dir = nullptr;
    std::string directory; // with a trailing '/', or empty for the working directory
    std::string pattern;
};

std::array<Search, kMaxFileSearches> searches;

// Only one permission class is consulted, the first that applies: a file with mode 0464 owned by
// this user is read-only even though its group may write.
bool IsReadOnly(const struct stat& st)
{
    // Judged by the permission bits, like a file attribute: a privileged
    // process that could write anyway still sees a protected file as read-only.
    if (st.st_uid == geteuid())
        return !(st.st_mode & S_IWUSR);
    if (st.st_gid == getegid())
        return !(st.st_mode & S_IWGRP);
    return !(st.st_mode & S_IWOTH);
}

// With no flags, '*' also matches a leading dot, so the pattern "*" returns hidden entries as well
// as "." and "..".
bool Matches(const std::string& pattern, const char* name)
{
    // An exact name also matches, so that names holding '[' are found as
    // written.
    return fnmatch(pattern.c_str(), name, 0) == 0 || pattern == name;
}

// Advances the search to its next match and fills info from it.
bool NextMatch(Search& search, FileInfo& info)
{
    while (dirent* entry = readdir(search.dir)) {
        if (!Matches(search.pattern, entry->d_name))
            continue;
        std::string fullName = search.directory + entry->d_name;
        struct stat st {};
        // An entry that cannot be examined, such as a dangling symbolic link, is still reported,
        // as a writable non-directory of size 0.
        bool haveStat = stat(fullName.c_str(), &st) == 0;
        info.name = entry->d_name;
        info.isDir = haveStat && S_ISDIR(st.st_mode);
        info.isHidden = entry->d_name[0] == '.';
        info.isReadOnly = haveStat && IsReadOnly(st);
        uint64_t size = haveStat && !info.isDir ? static_cast<uint64_t>(st.st_size) : 0;
        // The 64-bit size is split in two halves: 5 GiB is 0x140000000, stored as high 1 and low
        // 0x40000000.
        info.sizeHigh = static_cast<uint32_t>(size >> 32);
        info.sizeLow = static_cast<uint32_t>(size & 0xFFFFFFFFu);
        return true;
    }
    return false;
}

Search* SearchOf(const FileInfo& info)
{
    // An index of -1, or one whose slot has been closed, gives null, which makes FindNext and
    // FindEnd return false without touching the table.
    if (info.handleIndex < 0 || info.handleIndex >= kMaxFileSearches)
        return nullptr;
    Search& search = searches[info.handleIndex];
    return search.dir ? &search : nullptr;
}

} // namespace

bool FindFirst(const Str& pattern, FileInfo& info)
{
    // Cleared before anything can fail, so that a later FindEnd on this info cannot close another
    // caller's search.
    info.handleIndex = -1;
    int slot = 0;
    while (slot < kMaxFileSearches && searches[slot].dir)
        ++slot;
    if (slot == kMaxFileSearches)
        return false;

    std::string full = pattern.data();
    size_t slash = full.rfind('/');
    Search search;
    if (slash == std::string::npos) {
        search.pattern = full;
    } else {
        search.directory = full.substr(0, slash + 1);
        search.pattern = full.substr(slash + 1);
    }
    // Only the name passed to opendir becomes "."; directory itself stays empty so that the names
    // built for stat carry no prefix.
    std::string openName = search.directory.empty() ? std::string(1, '.') : search.directory;
    // A pattern that ends in '/' names no entry and finds nothing.
    if (search.pattern.empty())
        return false;
    search.dir = opendir(openName.c_str());
    if (!search.dir)
        return false;
    // The slot is filled only after a first match, so a search without results has just its local
    // directory handle to close.
    if (!NextMatch(search, info)) {
        closedir(search.dir);
        return false;
    }
    searches[slot] = std::move(search);
    info.handleIndex = slot;
    return true;
}

bool FindNext(FileInfo& info)
{
    Search* search = SearchOf(info);
    if (!search)
        return false;
    if (NextMatch(*search, info))
        return true;
    // Reaching the end releases the slot, so only a caller that stops early has to call FindEnd
    // itself.
    FindEnd(info);
    return false;
}

bool FindEnd(FileInfo& info)
{
    Search* search = SearchOf(info);
    if (!search)
        return false;
    closedir(search->dir);
    *search = Search();
    info.handleIndex = -1;
    return true;
}

bool ExistsFile(const Str& pattern)
{
    // With wildcards only the first match counts, in directory order. FindEnd resets just the
    // handle index, so isDir is still valid after it.
    FileInfo info;
    if (!FindFirst(pattern, info))
        return false;
    FindEnd(info);
    return !info.isDir;
}

bool ExistsDir(const Str& pattern)
{
    FileInfo info;
    if (!FindFirst(pattern, info))
        return false;
    FindEnd(info);
    return info.isDir;
}

bool MakeDirs(const Str& dir)
{
    Str copy(dir);
    copy.toDirSeparator();
    std::string path(copy.data());
    // Trailing separators are dropped, but a lone "/" is kept as the root.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return false;
    // Every prefix that ends before a separator, then the whole path.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        struct stat info;
        if (stat(part.c_str(), &info) != 0) {
            // EEXIST is accepted because another process may create the directory between stat and
            // mkdir.
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        } else if (!S_ISDIR(info.st_mode)) {
            return false;
        }
        if (at == std::string::npos)
            break;
    }
    // Checked once more, since EEXIST does not tell whether the existing entry is a directory.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name without a directory part, or directly under the root, needs nothing created and counts as
// success.
bool MakeDirsFor(const Str& fileName)
{
    Str copy(fileName);
    copy.toDirSeparator();
    const char* slash = std::strrchr(copy.data(), '/');
    if (!slash)
        return true;
    std::string dir(copy.data(), static_cast<size_t>(slash - copy.data()));
    return dir.empty() || MakeDirs(Str(dir.c_str()));
}

namespace {

constexpr int kStartDirSize = 500;
char startDir[kStartDirSize];

// Records the working directory while the library loads, before any code can
// change it.
struct StartDirRecorder {
    StartDirRecorder()
    {
        // getcwd fails if the path and its terminator do not fit in the buffer; GetStartDir then
        // returns an empty string.
        if (!getcwd(startDir, sizeof startDir))
            startDir[0] = '\0';
    }
} startDirRecorder;

} // namespace

const char* GetStartDir()
{
    return startDir;
}

FilterListVexo::FilterListVexo() : buffer{}, pos(0) {}

// Keeps the strings back to back, each with its terminator, plus one more null closing the list:
// "a" then "bc" leaves a\0bc\0\0 and pos 5, where the next string overwrites the closing null. A
// string that does not fit is dropped whole.
void FilterListVexo::Append(const char* s)
{
    if (!s)
        return;
    size_t length = std::strlen(s);
    if (static_cast<size_t>(pos) + length + 2 >= kSize)
        return;
    std::memcpy(buffer + pos, s, length + 1);
    pos += static_cast<int>(length) + 1;
    buffer[pos] = '\0';
}
