// The calendar record: the weekday rule and both clocks against the C runtime's.
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "os/os_console.h"

namespace {

TEST(DateTime, FieldsAndWeekdayRule) {
    struct Case {
        const char *what;
        u16 year, month, day, system_weekday, hour, minute, second, milliseconds;
        u8 weekday;
        u32 microsecond;
    } cases[] = {
        {"Sunday is the last day", 2024, 3, 10, 0, 14, 5, 9, 250, 7, 250000},
        {"Monday is the first", 2024, 3, 11, 1, 14, 5, 9, 250, 1, 250000},
        {"Saturday keeps its number", 2024, 3, 16, 6, 23, 59, 59, 999, 6, 999000},
        {"midnight of new year", 2000, 1, 1, 6, 0, 0, 0, 0, 6, 0},
    };
    for (const Case &c : cases) {
        DateTime time = date_time_from_fields(c.year, c.month, c.day, c.system_weekday, c.hour, c.minute,
                                              c.second, c.milliseconds);
        EXPECT_EQ(c.year, time.year) << c.what;
        EXPECT_EQ(c.month, time.month) << c.what;
        EXPECT_EQ(c.day, time.day) << c.what;
        EXPECT_EQ(c.weekday, time.weekday) << c.what;
        EXPECT_EQ(c.hour, time.hour) << c.what;
        EXPECT_EQ(c.minute, time.minute) << c.what;
        EXPECT_EQ(c.second, time.second) << c.what;
        EXPECT_EQ(c.microsecond, time.microsecond) << c.what;
    }
}

// Seconds since 1970 of a calendar record, its weekday checked against the date.
i64 seconds_since_1970(const DateTime &time) {
    // Days from the civil date (proleptic Gregorian), March-based years.
    i64 year = time.year - (time.month <= 2 ? 1 : 0);
    i64 era = (year >= 0 ? year : year - 399) / 400;
    i64 year_of_era = year - era * 400;
    i64 day_of_year = (153 * (time.month + (time.month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
    i64 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    i64 days = era * 146097 + day_of_era - 719468;
    i64 monday_based = ((days + 3) % 7 + 7) % 7 + 1; // 1 January 1970 was a Thursday
    EXPECT_EQ(monday_based, time.weekday) << "weekday of " << time.year << "-" << (int)time.month << "-"
                                          << (int)time.day;
    return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

TEST(DateTime, UtcTimeIsTheSystemClock) {
    time_t before = time(nullptr);
    DateTime now = os_get_utc_time();
    time_t after = time(nullptr);
    i64 seconds = seconds_since_1970(now);
    EXPECT_GE(seconds, (i64)before);
    // time() may read a coarser clock, which ticks over a little later.
    EXPECT_LE(seconds, (i64)after + 1);
    EXPECT_EQ(0u, now.microsecond % 1000) << "whole milliseconds";
    EXPECT_LT(now.microsecond, 1000000u);
}

TEST(DateTime, LocalTimeIsTheRuntimesLocalTime) {
    // The runtime's time() may read a coarser clock than the backend, one
    // that ticks over to the next second a little later, so the fields are
    // those of a second from before the call up to one past the one after it.
    time_t before = time(nullptr);
    DateTime local = os_get_local_time();
    time_t after = time(nullptr);
    std::string seen;
    for (time_t second = before; second <= after + 1; second++) {
        tm expected = *localtime(&second);
        if (expected.tm_year + 1900 == local.year && expected.tm_mon + 1 == local.month &&
            expected.tm_mday == local.day && (expected.tm_wday == 0 ? 7 : expected.tm_wday) == local.weekday &&
            expected.tm_hour == local.hour && expected.tm_min == local.minute && expected.tm_sec == local.second) {
            return;
        }
        char text[64];
        strftime(text, sizeof(text), "%Y-%m-%d (weekday %w) %H:%M:%S", &expected);
        seen += std::string(" ") + text;
    }
    ADD_FAILURE() << "local time " << (int)local.year << "-" << (int)local.month << "-" << (int)local.day
                  << " (weekday " << (int)local.weekday << ") " << (int)local.hour << ":" << (int)local.minute << ":"
                  << (int)local.second << " is none of the runtime's:" << seen;
}

} // namespace
