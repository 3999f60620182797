/*
 * Reads, writes and checks demos, which are runs of records: a header with time, marker and
 * message id, then the message, whose length follows from its id. Reading works on a whole file in
 * memory, where DemoReadRecord frames one record at an offset and DemoCheck and DemoReadLevel
 * build on it. The append and write functions share one header layout and refuse incomplete
 * messages. The path functions at the end name demo files and move an earlier recording aside.
 */
#include <Game/Demo/DemoFile.h>
#include <Game/Net/NetMessages.h>
#include <Game/Net/NetReplication.h>
#include <Game/Core/GameEnums.h>
#include <Utils/FileName.h>

#include <cctype>
#include <cstring>
#include <string>
#include <filesystem>

namespace {

// Joins the bytes lowest first, so the result does not depend on the machine's byte order and p
// needs no alignment: 01 02 00 00 gives 513.
uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The length is derived from the id in the first byte, and no buffer size is passed, so the caller
// must supply as many bytes as that id calls for.
bool IsWholeMessage(const unsigned char* message)
{
    if (!message)
        return false;
    const int size = NetMessageSize(message[0]);
    // The size is tested for being positive before the cast, which would turn a negative one into
    // a huge length.
    return size > 0 && NetMessageIsWhole(message, static_cast<size_t>(size));
}

// Writes 12 bytes at offsets 0, 4 and 8, the same places DemoReadRecord takes them from.
void FillHeader(unsigned char* header, uint32_t time, int id)
{
    PutU32(header, time);
    PutU32(header + 4, kDemoRecordMarker);
    PutU32(header + 8, static_cast<uint32_t>(id));
}

// Index of the object a replication record names, or -1 for other records.
int CreatedIndex(const unsigned char* message)
{
    if (message[0] == NETMSG_CREATEOBJECT)
        return NetRecordFrom<NetPackCreate>(message).index.Get();
    if (message[0] == NETMSG_SHORTCREATE)
        return NetRecordFrom<NetPackCreateShort>(message).index.Get();
    return -1;
}

} // namespace

// The texts are literals, so DemoCheck and DemoPlayback can keep the pointer without copying.
const char* DemoReadStatusText(DemoReadStatus status)
{
    switch (status) {
    case DemoReadStatus::Record:
        return "record";
    case DemoReadStatus::End:
        return "end of the demo";
    case DemoReadStatus::Cut:
        return "record cut off by the end of the file";
    case DemoReadStatus::BadMarker:
        return "header does not hold the number 1";
    case DemoReadStatus::BadId:
        return "unknown message id";
    case DemoReadStatus::IdMismatch:
        return "message does not start with the header's id";
    case DemoReadStatus::BadTrailer:
        return "trailer differs from the message id";
    }
    return "unknown status";
}

DemoReadStatus DemoReadRecord(const unsigned char* bytes, size_t size, size_t offset, DemoRecord& out)
{
    // An offset equal to size is the regular end of a demo. Stopping here also keeps the unsigned
    // subtraction below from wrapping.
    if (offset >= size)
        return DemoReadStatus::End;
    const size_t left = size - offset;
    if (left < kDemoHeaderSize)
        return DemoReadStatus::Cut;
    const unsigned char* header = bytes + offset;
    const uint32_t id = ReadU32(header + 8);
    if (ReadU32(header + 4) != kDemoRecordMarker)
        return DemoReadStatus::BadMarker;
    // The id is compared as unsigned, before it is used to look up a size, so 0xFFFFFFFF is
    // refused instead of turning into -1.
    if (id < 1 || id > static_cast<uint32_t>(kNetMessageIdCount))
        return DemoReadStatus::BadId;
    const int messageSize = NetMessageSize(static_cast<int>(id));
    // left is known to cover the header by now, so this subtraction cannot wrap, whereas adding up
    // offsets might.
    if (left - kDemoHeaderSize < static_cast<size_t>(messageSize))
        return DemoReadStatus::Cut;
    const unsigned char* message = header + kDemoHeaderSize;
    if (message[0] != id)
        return DemoReadStatus::IdMismatch;
    // A message carries its id in both its first and last byte. The second comparison catches a
    // record whose length does not match its id.
    if (message[messageSize - 1] != id)
        return DemoReadStatus::BadTrailer;
    out.offset = offset;
    out.time = ReadU32(header);
    out.id = static_cast<int>(id);
    out.message = message;
    out.size = messageSize;
    return DemoReadStatus::Record;
}

// Appends header and message together or nothing at all. message must not point into out, because
// the first insert may move the buffer.
bool DemoAppendRecord(std::vector<unsigned char>& out, uint32_t time, const unsigned char* message)
{
    if (!IsWholeMessage(message))
        return false;
    const int size = NetMessageSize(message[0]);
    unsigned char header[kDemoHeaderSize];
    FillHeader(header, time, message[0]);
    out.insert(out.end(), header, header + kDemoHeaderSize);
    out.insert(out.end(), message, message + size);
    return true;
}

// A false result can also come from a short write, in which case part of the record may already be
// in the file.
bool DemoWriteRecord(FILE* file, uint32_t time, const unsigned char* message)
{
    if (!file || !IsWholeMessage(message))
        return false;
    const size_t size = static_cast<size_t>(NetMessageSize(message[0]));
    unsigned char header[kDemoHeaderSize];
    FillHeader(header, time, message[0]);
    return std::fwrite(header, 1, kDemoHeaderSize, file) == kDemoHeaderSize &&
           std::fwrite(message, 1, size, file) == size;
}

// Returns nullptr when the time fits, and equal times do. Going back is tested first, so the
// unsigned difference cannot wrap.
const char* DemoTimeFault(uint32_t lastTime, uint32_t time)
{
    if (time < lastTime)
        return "time goes back";
    if (time - lastTime > kDemoMaxTimeStep)
        return "time jumps more than an hour ahead";
    return nullptr;
}

// Walks the demo to its first fault and reports that record's offset and the reason. A negative
// levelObjects means the level's object count is not known, and then kNetNoIndex serves as a fixed
// list size.
DemoCheckResult DemoCheck(const unsigned char* bytes, size_t size, int levelObjects)
{
    DemoCheckResult result;
    const bool trackList = levelObjects >= 0;
    int listSize = trackList ? levelObjects : static_cast<int>(kNetNoIndex);
    uint32_t lastTime = 0;
    size_t offset = 0;
    for (;;) {
        DemoRecord record;
        const DemoReadStatus status = DemoReadRecord(bytes, size, offset, record);
        if (status == DemoReadStatus::End)
            return result;
        // The record's fields are set only on success, so its time, and further down its message,
        // are looked at only after framing worked.
        const char* reason = status != DemoReadStatus::Record ? DemoReadStatusText(status)
                                                              : DemoTimeFault(lastTime, record.time);
        if (!reason)
            reason = NetCheckMessageBytes(record.message, listSize);
        if (reason) {
            result.sound = false;
            result.badOffset = offset;
            result.reason = reason;
            return result;
        }
        // The list grows only when a record creates the object just past its end: with 40 objects,
        // index 40 makes it 41, while index 12 leaves it at 40. This follows the check, so a
        // record is judged by the list as it was before it.
        if (trackList && CreatedIndex(record.message) == listSize)
            ++listSize;
        lastTime = record.time;
        ++result.records;
        offset = record.End();
    }
}

namespace {

// Only the last extension is cut, so a file named "a.b.c" is recorded as "a.b".
NetPackGameName LevelRecord(const Str& levelPath, int gameType)
{
    Str name;
    Split2PathFile(levelPath, nullptr, &name);
    if (const char* dot = std::strrchr(name.data(), '.'))
        name = Str(std::string(name.data(), static_cast<size_t>(dot - name.data())).c_str());
    NetPackGameName record;
    NetCopyName(record.name, NetPackGameName::kNameField, name.data());
    record.gameType = static_cast<uint16_t>(gameType);
    return record;
}

// Slashes and dots are refused along with other punctuation, so a name read from a demo cannot
// carry a folder or an extension.
bool IsPlainLevelName(const char* text, int length)
{
    if (length <= 0)
        return false;
    for (int i = 0; i < length; ++i) {
        // std::isalnum is undefined for negative values other than EOF, which a plain char can
        // hold.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '_' && c != '-')
            return false;
    }
    return true;
}

} // namespace

// The record has time 0 and belongs at the very start: DemoReadLevel looks only at offset 0, and
// DemoTimeFault rejects a 0 after any later time.
bool DemoAppendLevelRecord(std::vector<unsigned char>& out, const Str& levelPath, int gameType)
{
    NetPackGameName record = LevelRecord(levelPath, gameType);
    return DemoAppendRecord(out, 0, NetRecordBytes(record));
}

bool DemoWriteLevelRecord(FILE* file, const Str& levelPath, int gameType)
{
    NetPackGameName record = LevelRecord(levelPath, gameType);
    return DemoWriteRecord(file, 0, NetRecordBytes(record));
}

// level and gameType change only when the first record names a plain level and a known mode, so
// callers can set their fallbacks beforehand.
bool DemoReadLevel(const unsigned char* bytes, size_t size, Str& level, int& gameType)
{
    DemoRecord record;
    if (DemoReadRecord(bytes, size, 0, record) != DemoReadStatus::Record || record.id != NETMSG_GAMENAME)
        return false;
    const NetPackGameName named = NetRecordFrom<NetPackGameName>(record.message);
    const int length = NetNameLength(named.name, NetPackGameName::kNameField);
    const int mode = named.gameType.Get();
    if (!IsPlainLevelName(named.name, length) || mode < GAMETYPE_SINGLE || mode > GAMETYPE_DOWNLOAD)
        return false;
    level = Str(std::string(named.name, static_cast<size_t>(length)).c_str());
    gameType = mode;
    return true;
}

// Reads until nothing more comes instead of asking for the size first. An empty file counts as
// success, and a failure leaves out empty.
bool DemoReadFile(const Str& path, std::vector<unsigned char>& out)
{
    out.clear();
    FILE* file = std::fopen(path.data(), "rb");
    if (!file)
        return false;
    bool ok = true;
    unsigned char chunk[65536];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0)
            break;
        // Tested before the insert, so out never grows beyond kDemoMaxFileSize.
        if (out.size() + got > kDemoMaxFileSize) {
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    // fread returns 0 at the end and on an error alike. Only ferror tells them apart, and it needs
    // the file still open.
    if (std::ferror(file))
        ok = false;
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

Str DemoSamplePath(int gameType)
{
    Str path;
    path.printf("Samples/Sample-%d.frd", gameType);
    return path;
}

// Puts the time between stem and extension: "match.frd" with tm_year 100, tm_mon 0, tm_mday 2 and
// 03:04:05 becomes "match-20000102-030405.frd".
Str DemoDatedPath(const Str& path, const std::tm& when)
{
    const char* text = path.data();
    const char* dot = std::strrchr(text, '.');
    const char* slash = std::strrchr(text, '/');
    // A dot before the last slash belongs to a folder, so "a.b/demo" has no extension and the
    // stamp goes at its end.
    if (dot && slash && dot < slash)
        dot = nullptr;
    const size_t stemLength = dot ? static_cast<size_t>(dot - text) : std::strlen(text);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    Str dated;
    dated.printf("%.*s%s%s", static_cast<int>(stemLength), text, stamp, dot ? dot : "");
    return dated;
}

// Returns true when path is free for a new recording, either because nothing was there or because
// the old file was renamed. keptAs is written only in the second case.
bool DemoKeepPrevious(const Str& path, const std::tm& when, Str* keptAs)
{
    std::error_code error;
    if (!std::filesystem::exists(path.data(), error))
        return true;
    const Str dated = DemoDatedPath(path, when);
    Str target = dated;
    // Tries the dated name, then the same with -2, -3 and so on up to -1000. Each candidate is
    // built from dated, so the suffixes do not pile up.
    for (int n = 2; std::filesystem::exists(target.data(), error); ++n) {
        if (n > 1000)
            return false;
        const char* text = dated.data();
        const char* dot = std::strrchr(text, '.');
        const int stem = dot ? static_cast<int>(dot - text) : static_cast<int>(std::strlen(text));
        target.Empty();
        target.printf("%.*s-%d%s", stem, text, n, dot ? dot : "");
    }
    if (std::rename(path.data(), target.data()) != 0)
        return false;
    if (keptAs)
        *keptAs = target;
    return true;
}
