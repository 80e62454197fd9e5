// The calendar time from the Win32 clock, in UTC and in local time.
#include "os/os_console.h"

#include <windows.h>

static DateTime win32_date_time(const SYSTEMTIME &time) {
    return date_time_from_fields(time.wYear, time.wMonth, time.wDay, time.wDayOfWeek, time.wHour, time.wMinute,
                                 time.wSecond, time.wMilliseconds);
}

DateTime os_get_utc_time() {
    SYSTEMTIME time = {};
    GetSystemTime(&time);
    return win32_date_time(time);
}

DateTime os_get_local_time() {
    SYSTEMTIME time = {};
    GetLocalTime(&time);
    return win32_date_time(time);
}
