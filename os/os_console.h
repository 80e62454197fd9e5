// The text console beside the program, the calendar time and crash reports.
// "per OS" marks what each backend owes (os/posix/, os/win32/); "once" what is
// written a single time in os/ and shared.
//
// On a POSIX terminal the console colours are the terminal's own colour codes
// and the console window is the terminal's window, as far as the terminal
// answers its window requests.
#pragma once

#include "base/base_types.h"

// --- console colours ---------------------------------------------------------------
// Console text attributes: blue 1, green 2, red 4, intensity 8, on a black background.
enum : u16 {
    CONSOLE_BLUE = 0x01,
    CONSOLE_GREEN = 0x02,
    CONSOLE_RED = 0x04,
    CONSOLE_INTENSITY = 0x08,
};

// Once: each sets the colour of text written to standard output from then on;
// false when standard output is not a console (nothing is written then).
bool os_set_console_color_red();     // 0x0C
bool os_set_console_color_green();   // 0x0A
bool os_set_console_color_blue();    // 0x09
bool os_set_console_color_yellow();  // 0x0E
bool os_set_console_color_cyan();    // 0x0B
bool os_set_console_color_magenta(); // 0x0D
bool os_set_console_color_default(); // 0x07, the console's usual text colour
bool os_set_console_color_white();   // 0x0F

// Per OS: the attribute behind the eight operations above.
bool os_set_console_attribute(u16 attribute);

// --- console window (per OS) ----------------------------------------------------------
// The window that shows the console, in screen pixels. Without one (or on a
// terminal that does not answer) the rectangle is zero and the operations fail.
bool os_move_console(int x, int y);         // size kept
bool os_set_console_height(int height);     // position and width kept
Rect os_get_console_rect();
bool os_flash_console();                    // until the window comes to the foreground

// --- console input and cursor -------------------------------------------------------------
// Once: one line of standard input into buffer (at most size - 1 bytes and a
// zero byte); its line feed is dropped unless the line is a line feed alone.
// The buffer holds the empty text when nothing could be read.
void os_read_console_line(int size, char *buffer);
// Per OS: waits for one console input event; the character of a pressed key
// (the low byte of its UTF-16 unit, as a signed byte), or 0 for other events,
// keys without a character, and when standard input is not a console.
i16 os_read_console_key();
// Per OS: moves the cursor dx columns (not past the first) and dy rows.
void os_move_console_cursor(int dx, int dy);
// Per OS: visible columns of the console, or -1 when there is no console.
int os_get_console_width();

// --- calendar time ------------------------------------------------------------------------
struct DateTime {
    u16 year;
    u8 month;   // 1 to 12
    u8 day;     // 1 to 31
    u8 weekday; // 1 Monday ... 7 Sunday
    u8 hour;
    u8 minute;
    u8 second;
    u32 microsecond; // whole milliseconds times 1000
};

DateTime os_get_utc_time();   // per OS
DateTime os_get_local_time(); // per OS
// Once: the record for the system's fields; system_weekday counts from 0 for
// Sunday, which becomes 7.
DateTime date_time_from_fields(u16 year, u16 month, u16 day, u16 system_weekday, u16 hour,
                               u16 minute, u16 second, u16 milliseconds);

// --- crash reports ------------------------------------------------------------------------
// Called once on the faulting thread with 1 and the description of the fault,
// after which the process ends.
typedef void (*CrashCallback)(int always_one, const char *description);

// Per OS: stores the callback (null too); a call made while none is stored
// installs the crash handler, which stays, so that with null stored a later
// crash ends the process without a report.
void os_set_crash_callback(CrashCallback callback);

// Once: the stored callback (null at start) and the description of an
// exception code (the Win32 codes; POSIX signals are mapped onto them),
// "UNKNOWN" for a code outside the table.
extern CrashCallback crash_callback;
const char *crash_description(u32 exception_code);

// The exception codes the POSIX backend maps its fault signals onto.
enum : u32 {
    EXCEPTION_CODE_DATATYPE_MISALIGNMENT = 0x80000002,
    EXCEPTION_CODE_BREAKPOINT = 0x80000003,
    EXCEPTION_CODE_SINGLE_STEP = 0x80000004,
    EXCEPTION_CODE_ACCESS_VIOLATION = 0xC0000005,
    EXCEPTION_CODE_IN_PAGE_ERROR = 0xC0000006,
    EXCEPTION_CODE_ILLEGAL_INSTRUCTION = 0xC000001D,
    EXCEPTION_CODE_ARRAY_BOUNDS_EXCEEDED = 0xC000008C,
    EXCEPTION_CODE_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    EXCEPTION_CODE_FLT_INEXACT_RESULT = 0xC000008F,
    EXCEPTION_CODE_FLT_INVALID_OPERATION = 0xC0000090,
    EXCEPTION_CODE_FLT_OVERFLOW = 0xC0000091,
    EXCEPTION_CODE_FLT_UNDERFLOW = 0xC0000093,
    EXCEPTION_CODE_INT_DIVIDE_BY_ZERO = 0xC0000094,
    EXCEPTION_CODE_INT_OVERFLOW = 0xC0000095,
    EXCEPTION_CODE_PRIV_INSTRUCTION = 0xC0000096,
    EXCEPTION_CODE_STACK_OVERFLOW = 0xC00000FD,
};
