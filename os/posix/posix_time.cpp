// The calendar time on POSIX systems, in UTC and in the local time zone.
#include "os/os_console.h"

#include <time.h>

// The clock's fields at millisecond resolution, as every backend reports them.
static DateTime posix_date_time(bool local) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm fields = {};
    if (local) localtime_r(&now.tv_sec, &fields);
    else gmtime_r(&now.tv_sec, &fields);
    return date_time_from_fields((u16)(fields.tm_year + 1900), (u16)(fields.tm_mon + 1), (u16)fields.tm_mday,
                                 (u16)fields.tm_wday, (u16)fields.tm_hour, (u16)fields.tm_min,
                                 (u16)fields.tm_sec, (u16)(now.tv_nsec / 1000000));
}

DateTime os_get_utc_time() { return posix_date_time(false); }
DateTime os_get_local_time() { return posix_date_time(true); }
