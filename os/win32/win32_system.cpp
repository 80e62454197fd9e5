// Process set-up, the performance counter, sleeps, system facts, standard
// output and the fatal error on Windows.
#include "os/os.h"

#include "base/base_memory.h"
#include "base/base_str.h"
#include "os/win32/win32_timer_period.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

// Ticks per second of the performance counter; 0 until os_init_process.
static u64 tick_frequency;

void os_init_process() {
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency)) tick_frequency = (u64)frequency.QuadPart;
    // The layer's printf lines and the log's direct writes to the handle share
    // standard output. The C runtime buffers a redirected stdout fully (it has
    // no line buffering), so it writes unbuffered to keep the order, and in
    // binary mode, so that its lines end in "\n" as the direct writes do.
    setvbuf(stdout, nullptr, _IONBF, 0);
    _setmode(_fileno(stdout), _O_BINARY);
    if (!SetProcessDPIAware()) printf("Error: failed to set DPI awareness\n");
    // The frame loop sleeps in milliseconds between frames.
    win32_hold_process_timer_period();
}

u64 os_get_ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (u64)now.QuadPart;
}

u64 os_ticks_to_microseconds(u64 ticks) { return ticks_to_microseconds(ticks, tick_frequency); }

u64 os_get_time_microseconds() { return os_ticks_to_microseconds(os_get_ticks()); }

// One alertable sleep, as fine as the timer period the process holds. A
// negative duration sleeps 0 ms instead of forever, and the longest sleep
// stops short of INFINITE.
static void win32_sleep_ms(i64 milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    if (milliseconds >= (i64)INFINITE) milliseconds = (i64)INFINITE - 1;
    SleepEx((DWORD)milliseconds, TRUE);
}

void os_sleep_microseconds(u32 duration) { win32_sleep_ms(duration / 1000); }
void os_sleep_milliseconds(i32 duration) { win32_sleep_ms(duration); }
void os_sleep_seconds(i32 duration) { win32_sleep_ms((i64)duration * 1000); }

i32 os_get_cpu_core_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return (i32)info.dwNumberOfProcessors;
}

u64 os_get_installed_memory() {
    ULONGLONG kibibytes = 0;
    if (GetPhysicallyInstalledSystemMemory(&kibibytes)) return (u64)kibibytes * 1024;
    // NOTE: some systems (virtual machines, Wine) have no firmware table to
    // read; the memory the system manages is then the best answer.
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? (u64)status.ullTotalPhys : 0;
}

void os_write_stdout(i64 length, const void *bytes) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // A GUI process started without a console or redirection has no handle.
    if (!output || output == INVALID_HANDLE_VALUE) return;
    const u8 *at = (const u8 *)bytes;
    while (length > 0) {
        DWORD piece = length > 0x40000000 ? 0x40000000 : (DWORD)length;
        DWORD written = 0;
        if (!WriteFile(output, at, piece, &written, nullptr) || written == 0) return;
        at += written;
        length -= written;
    }
}

void os_fatal_error(const char *message) {
    wchar_t *text = (wchar_t *)os_utf8_to_utf16(message ? message : "", nullptr);
    wchar_t *caption = (wchar_t *)os_utf8_to_utf16("YA FUCKED UP", nullptr);
    MessageBoxW(nullptr, text, caption, MB_OK);
    abort();
}
