// The calendar record made from the fields every system's clock reports.
#include "os/os_console.h"

DateTime date_time_from_fields(u16 year, u16 month, u16 day, u16 system_weekday, u16 hour,
                               u16 minute, u16 second, u16 milliseconds) {
    DateTime time = {};
    time.year = year;
    time.month = (u8)month;
    time.day = (u8)day;
    time.weekday = (u8)(system_weekday == 0 ? 7 : system_weekday); // Sunday last, Monday 1
    time.hour = (u8)hour;
    time.minute = (u8)minute;
    time.second = (u8)second;
    time.microsecond = (u32)milliseconds * 1000;
    return time;
}
