/*
 * Checks the system queries in two ways: fixed inputs with known text for OS_Info::Print, and live
 * readings compared with what the running system reports. The live tests need a Linux kernel,
 * since they take uname as the reference and expect platform 3. Priority changes affect the whole
 * process, so the one test that really lowers it does so in a child process.
 */
#include <Utils/OSInfo.h>
#include <Utils/Str.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/utsname.h>

TEST(OSInfo, PrintNamesEveryPlatformAndVersion)
{
    // The platform number picks the family, and within the two Windows families the version picks
    // the name. A version without a name still keeps the family, as in "Microsoft Windows
    // Unknown", while a platform outside 0 to 3 gives plain "Unknown".
    struct Case {
        int platform, major, minor, build;
        bool unicode;
        const char* expected;
    };
    const Case cases[] = {
        {-1, 0, 0, 0, false, "Unknown, Version 0.0 (build 0), Unicode: no"},
        {1, 4, 0, 1381, true, "Microsoft Windows NT, Version 4.0 (build 1381), Unicode: yes"},
        {1, 5, 0, 2195, true, "Microsoft Windows 2000, Version 5.0 (build 2195), Unicode: yes"},
        {1, 5, 1, 2600, true, "Microsoft Windows XP, Version 5.1 (build 2600), Unicode: yes"},
        {1, 6, 0, 6000, true, "Microsoft Windows Unknown, Version 6.0 (build 6000), Unicode: yes"},
        {0, 4, 0, 950, false, "Microsoft Windows 95, Version 4.0 (build 950), Unicode: no"},
        {0, 4, 10, 1998, false, "Microsoft Windows 98, Version 4.10 (build 1998), Unicode: no"},
        {0, 4, 90, 3000, false, "Microsoft Windows ME, Version 4.90 (build 3000), Unicode: no"},
        {0, 4, 3, 1, false, "Microsoft Windows Unknown, Version 4.3 (build 1), Unicode: no"},
        {2, 10, 2, 0, false, "MAC OS, Version 10.2 (build 0), Unicode: no"},
        {3, 6, 1, 0, true, "Linux, Version 6.1 (build 0), Unicode: yes"},
        {7, 1, 2, 3, false, "Unknown, Version 1.2 (build 3), Unicode: no"},
    };
    for (const Case& c : cases) {
        OS_Info info;
        info.platform = c.platform;
        info.majorVersion = c.major;
        info.minorVersion = c.minor;
        info.buildNumber = c.build;
        info.unicode = c.unicode;
        Str out;
        info.Print(out);
        EXPECT_STREQ(out.data(), c.expected);
    }
    OS_Info unfilled;
    Str out;
    unfilled.Print(out);
    EXPECT_STREQ(out.data(), "Unknown, Version 0.0 (build 0), Unicode: no");
}

TEST(OSInfo, GetOSInfoReportsTheRunningKernel)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    OS_Info info;
    info.buildNumber = 12345; // must be overwritten
    GetOSInfo(info);
    EXPECT_EQ(info.platform, 3);
    EXPECT_EQ(info.majorVersion, std::atoi(names.release));
    const std::string release = names.release;
    // Compares the text up to and including the second dot, so that minor version 1 cannot pass
    // for 10. A release starting "6.1.0" has its second dot at index 3, which leaves "6.1." to
    // compare.
    EXPECT_EQ(std::to_string(info.majorVersion) + "." + std::to_string(info.minorVersion) + ".",
              release.substr(0, release.find('.', release.find('.') + 1) + 1));
    EXPECT_NE(info.buildNumber, 12345);
    Str out;
    info.Print(out);
    EXPECT_EQ(std::string(out.data()).rfind("Linux, Version ", 0), 0u) << out.data();
}

TEST(OSInfo, PriorityAboveRealtimeIsRefusedWithoutChange)
{
    const PriorityClass before = GetPriority();
    EXPECT_FALSE(SetPriority(static_cast<PriorityClass>(4)));
    EXPECT_FALSE(SetPriority(static_cast<PriorityClass>(-1)));
    EXPECT_EQ(GetPriority(), before);
}

// The child's exit code names the failed step: 2 for going idle, 3 when SetPriority disagrees with
// CanRestorePriority, 4 when the old class did not come back. Raising the priority again may need
// a privilege, so the test accepts a refusal as long as it was predicted.
TEST(OSInfoDeathTest, PriorityRoundTripsWhereTheSystemAllows)
{
    // In a child: the test process keeps its priority whatever happens.
    EXPECT_EXIT(
        {
            const PriorityClass before = GetPriority();
            if (!SetPriority(PRIORITY_IDLE) || GetPriority() != PRIORITY_IDLE)
                std::_Exit(2);
            const bool canReturn = CanRestorePriority(before);
            if (SetPriority(before) != canReturn)
                std::_Exit(3);
            if (canReturn && GetPriority() != before)
                std::_Exit(4);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OSInfo, DateAndTimeAreOneConsistentLocalReading)
{
    // The start values are out of range, so a field that is not written fails its check.
    unsigned year = 0, month = 0, day = 0, weekDay = 9, hour = 99, minute = 99, second = 99;
    GetDate(year, month, day, weekDay);
    GetTime(hour, minute, second);
    EXPECT_GE(year, 2020u);
    EXPECT_GE(month, 1u);
    EXPECT_LE(month, 12u);
    EXPECT_GE(day, 1u);
    EXPECT_LE(day, 31u);
    EXPECT_LE(hour, 23u);
    EXPECT_LE(minute, 59u);
    EXPECT_LE(second, 60u);
    // The week day belongs to that date (Sakamoto's rule, 0 = Sunday).
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count toward the previous year, which puts the leap day last: month 2
    // of 2024 gives y = 2023.
    int y = static_cast<int>(year) - (month < 3 ? 1 : 0);
    const int expected = (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + static_cast<int>(day)) % 7;
    EXPECT_EQ(static_cast<int>(weekDay), expected);
}
