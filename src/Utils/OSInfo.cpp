/*
 * Reports the operating system version, maps four priority classes to nice values and reads the
 * local date and time. GetOSInfo fills the record that Print turns into text. The priority
 * functions share one table, so reading, testing and setting a class agree on its nice value.
 */
#include <Utils/OSInfo.h>
#include <Utils/Str.h>

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// Indexed by PriorityClass; a lower nice value means a higher priority.
constexpr int kNiceOfClass[4] = {19, 0, -10, -20};

// Returns the family name and sets suffix to the release: platform 1 with version 5.1 gives
// "Microsoft Windows" and " XP".
const char* PlatformName(const OS_Info& info, const char*& suffix)
{
    suffix = "";
    switch (info.platform) {
    case 0:
        if (info.minorVersion == 0)
            suffix = " 95";
        else if (info.minorVersion == 10)
            suffix = " 98";
        else if (info.minorVersion == 90)
            suffix = " ME";
        else
            suffix = " Unknown";
        return "Microsoft Windows";
    case 1:
        if (info.majorVersion == 3 || info.majorVersion == 4)
            suffix = " NT";
        else if (info.majorVersion == 5 && info.minorVersion == 0)
            suffix = " 2000";
        else if (info.majorVersion == 5 && info.minorVersion == 1)
            suffix = " XP";
        else
            suffix = " Unknown";
        return "Microsoft Windows";
    case 2:
        return "MAC OS";
    case 3:
        return "Linux";
    default:
        return "Unknown";
    }
}

void LocalNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    // The zeroed time makes GetDate report year 1900, month 1, day 0.
    if (!localtime_r(&now, &out))
        out = std::tm{};
}

} // namespace

void OS_Info::Print(Str& out) const
{
    const char* suffix = "";
    const char* name = PlatformName(*this, suffix);
    char fullName[64];
    std::snprintf(fullName, sizeof fullName, "%s%s", name, suffix);
    out.printf("%s, Version %d.%d (build %d), Unicode: %s", fullName, majorVersion, minorVersion, buildNumber,
               unicode ? "yes" : "no");
}

void GetOSInfo(OS_Info& info)
{
    info = OS_Info{};
    utsname names{};
    if (uname(&names) != 0)
        return;
    // Parts that are not parsed stay 0, so "6.1-rc" gives 6, 1 and build 0.
    int numbers[3] = {0, 0, 0};
    // "6.1.0-18-amd64": the leading dotted numbers; anything else stops the scan.
    std::sscanf(names.release, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    info.platform = 3;
    info.majorVersion = numbers[0];
    info.minorVersion = numbers[1];
    info.buildNumber = numbers[2];
    // The X server fixes the colour depth for its lifetime.
    info.canChangeDepth = false;
    info.unicode = true;
}

PriorityClass GetPriority()
{
    // -1 is also a valid nice value, so only errno, cleared beforehand, can reveal a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        return PRIORITY_NORMAL;
    for (int p = 0; p < 4; ++p) {
        // Needs an exact match; a nice value of 5, for example, is reported as normal.
        if (kNiceOfClass[p] == nice)
            return static_cast<PriorityClass>(p);
    }
    return PRIORITY_NORMAL;
}

bool CanRestorePriority(PriorityClass p)
{
    // The unsigned cast turns negative values into large ones, so one comparison guards both ends
    // of the table.
    if (static_cast<unsigned>(p) > 3)
        return false;
    const int wanted = kNiceOfClass[p];
    if (wanted >= kNiceOfClass[PRIORITY_IDLE] || geteuid() == 0)
        return true;
    // RLIMIT_NICE lets an unprivileged process go down to 20 - limit.
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return false;
    if (limit.rlim_cur == RLIM_INFINITY)
        return true;
    // A limit of 30 allows nice values down to -10, so the class at -10 passes and the one at -20
    // does not.
    return wanted >= 20 - static_cast<long long>(limit.rlim_cur);
}

bool SetPriority(PriorityClass p)
{
    if (static_cast<unsigned>(p) > 3)
        return false;
    // The 0 stands for the caller itself. Lowering the nice value can be refused, which
    // CanRestorePriority can tell beforehand.
    return setpriority(PRIO_PROCESS, 0, kNiceOfClass[p]) == 0;
}

void GetDate(unsigned& year, unsigned& month, unsigned& day, unsigned& weekDay)
{
    std::tm now{};
    LocalNow(now);
    // tm_year counts from 1900 and tm_mon from 0, while tm_wday is passed on unchanged with 0 for
    // Sunday.
    year = static_cast<unsigned>(now.tm_year + 1900);
    month = static_cast<unsigned>(now.tm_mon + 1);
    day = static_cast<unsigned>(now.tm_mday);
    weekDay = static_cast<unsigned>(now.tm_wday);
}

// Reads the clock separately from GetDate, so a pair of calls around midnight can combine one
// day's date with the next day's time.
void GetTime(unsigned& hour, unsigned& minute, unsigned& second)
{
    std::tm now{};
    LocalNow(now);
    hour = static_cast<unsigned>(now.tm_hour);
    minute = static_cast<unsigned>(now.tm_min);
    second = static_cast<unsigned>(now.tm_sec);
}
