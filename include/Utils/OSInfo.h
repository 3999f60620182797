#pragma once

#include <Utils/UtilsApi.h>

class Str;

// What GetOSInfo found out about the operating system.
struct UTILS_API OS_Info {
    // -1 unknown, 0 Windows 95/98/ME family, 1 Windows NT family, 2 MAC OS, 3 Linux
    int platform = -1;
    int majorVersion = 0;
    int minorVersion = 0;
    int buildNumber = 0;
    bool canChangeDepth = false; // the display colour depth can change without a restart
    bool unicode = false;

    // out = "<name>, Version <major>.<minor> (build <build>), Unicode: yes|no"
    void Print(Str& out) const;
};

// Fills info from uname: platform 3, the kernel's major, minor and patch
// numbers as version and build. Leaves the "unknown" values when uname fails.
UTILS_API void GetOSInfo(OS_Info& info);

// Process priority classes; on Linux nice values 19, 0, -10 and -20.
enum PriorityClass { PRIORITY_IDLE = 0, PRIORITY_NORMAL = 1, PRIORITY_HIGH = 2, PRIORITY_REALTIME = 3 };

// The class of the current process; a nice value that is none of the four
// reads as normal.
UTILS_API PriorityClass GetPriority();
// Sets the class of the current process; false when the system refuses (an
// unprivileged process may not lower its nice value) or p is above 3.
UTILS_API bool SetPriority(PriorityClass p);
// True when this process, once dropped to idle, would be allowed to return to
// p (lowering the nice value needs privilege or RLIMIT_NICE).
UTILS_API bool CanRestorePriority(PriorityClass p);

// Local date: year, month 1-12, day of the month, day of the week (0 Sunday).
UTILS_API void GetDate(unsigned& year, unsigned& month, unsigned& day, unsigned& weekDay);
// Local time of day.
UTILS_API void GetTime(unsigned& hour, unsigned& minute, unsigned& second);
