// Local time follows the time zone of the process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "os/os_console.h"

namespace {

i64 minutes_of_day(const DateTime &time) { return time.hour * 60 + time.minute; }

TEST(PosixTime, LocalTimeFollowsTheTimeZone) {
    const char *old = getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "TVT-5:45", 1); // 5 hours 45 minutes east of UTC, no summer time
    tzset();
    DateTime utc = os_get_utc_time();
    DateTime local = os_get_local_time();
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    i64 difference = (minutes_of_day(local) - minutes_of_day(utc) + 24 * 60) % (24 * 60);
    // Allow the minute to turn between the two readings.
    EXPECT_TRUE(difference == 345 || difference == 346) << difference << " minutes";
}

} // namespace
