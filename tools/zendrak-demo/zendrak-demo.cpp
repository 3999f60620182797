// zendrak-demo: lists the records of a demo file and checks it.
#include <Game/Demo/DemoFile.h>
#include <Game/Net/NetMessages.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks a demo file held whole in memory, then prints its records and a verdict. The options are
// parsed first, and a usage error or the help text ends the run before any file is opened. The
// check runs before the listing because its result tells the listing where to stop. The verdict
// comes last and sets the exit status.
const char* const kUsage = "Usage: zendrak-demo [--check] [--objects N] FILE\n"
                           "Lists the records of a demo file (offset, time in ticks since the game's\n"
                           "start, message id, message name, size) and checks every record the way a\n"
                           "client checks a message from the server.\n"
                           "  --check      only check, list nothing\n"
                           "  --objects N  also check object indices, against an object list that\n"
                           "               starts with the N objects of the level\n"
                           "  --help       shows this text\n"
                           "Exit status: 0 the demo is sound, 1 it is not (the first bad record's\n"
                           "offset is printed) or cannot be read, 2 bad usage.\n";

struct Options {
    bool listRecords = true;
    // -1 stands for no --objects given, since 0 is itself a valid count; the check receives the
    // value as it is.
    int levelObjects = -1;
    std::string file;
};

bool ParseCount(const char* text, int& out)
{
    // strtol turns empty text into 0 with end at the terminator, which would pass the tests below
    // as a real count.
    if (!text || !*text)
        return false;
    // strtol sets errno on overflow but never clears it, so a stale value would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // "12x" stops at the x and fails; "65535" passes and "65536" does not. On failure out keeps
    // its old value.
    if (errno != 0 || *end != '\0' || value < 0 || value > 65535)
        return false;
    out = static_cast<int>(value);
    return true;
}

// 0: run; 1: --help shown; 2: bad usage (reported).
int ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 1;
        }
        if (arg == "--check") {
            options.listRecords = false;
        } else if (arg == "--objects") {
            if (i + 1 >= argc || !ParseCount(argv[i + 1], options.levelObjects)) {
                std::fprintf(stderr, "zendrak-demo: --objects needs a count from 0 to 65535\n");
                return 2;
            }
            // Steps over the count; otherwise the 20 in "--objects 20" would be taken as the demo
            // file.
            ++i;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "zendrak-demo: unknown option %s\n", arg.c_str());
            return 2;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            std::fprintf(stderr, "zendrak-demo: only one demo file at a time\n");
            return 2;
        }
    }
    if (options.file.empty()) {
        std::fprintf(stderr, "zendrak-demo: no demo file given\n%s", kUsage);
        return 2;
    }
    return 0;
}

// Walks from record to record, each starting where the last one ended. It ends at upTo or at the
// first read that yields no record.
void ListRecords(const std::vector<unsigned char>& bytes, size_t upTo)
{
    std::printf("%10s %10s %3s %-24s %4s\n", "offset", "time", "id", "message", "size");
    DemoRecord record;
    for (size_t at = 0;
         at < upTo && DemoReadRecord(bytes.data(), bytes.size(), at, record) == DemoReadStatus::Record;
         at = record.End())
        std::printf("%10zu %10u %3d %-24s %4d\n", record.offset, record.time, record.id,
                    NetMessageName(record.id), record.size);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const int parsed = ParseOptions(argc, argv, options);
    if (parsed == 1)
        return 0;
    if (parsed == 2)
        return 2;

    std::vector<unsigned char> bytes;
    if (!DemoReadFile(Str(options.file.c_str()), bytes)) {
        std::fprintf(stderr, "zendrak-demo: cannot read %s\n", options.file.c_str());
        return 1;
    }
    const DemoCheckResult check = DemoCheck(bytes.data(), bytes.size(), options.levelObjects);
    // With a bad record the listing covers only the offsets before it, so the verdict follows
    // directly after the last good record.
    if (options.listRecords)
        ListRecords(bytes, check.sound ? bytes.size() : check.badOffset);
    if (!check.sound) {
        std::printf("%s: bad record at offset %zu: %s (after %zu good records)\n", options.file.c_str(),
                    check.badOffset, check.reason.data(), check.records);
        return 1;
    }
    std::printf("%s: sound, %zu records, %zu bytes\n", options.file.c_str(), check.records, bytes.size());
    return 0;
}
