// The crash handler on Win32: the process's unhandled-exception filter.
#include "os/os_console.h"

#include <windows.h>

struct Win32CrashState {
    volatile LONG reporting_thread; // the thread whose crash is being reported, 0 before
};
static Win32CrashState win32_crash;

// Room the system keeps for the filter once a thread has used up its stack.
static const ULONG CRASH_STACK_GUARANTEE = 64 * 1024;

static LONG WINAPI os_crash_filter(EXCEPTION_POINTERS *pointers) {
    // One report: a fault inside the callback ends the process at once, and a
    // second thread that crashes meanwhile waits for the first report to end it.
    LONG self = (LONG)GetCurrentThreadId();
    LONG reporting = InterlockedCompareExchange(&win32_crash.reporting_thread, self, 0);
    if (reporting == self) return EXCEPTION_EXECUTE_HANDLER;
    if (reporting != 0) Sleep(INFINITE);
    CrashCallback callback = crash_callback;
    if (callback) callback(1, crash_description(pointers->ExceptionRecord->ExceptionCode));
    return EXCEPTION_EXECUTE_HANDLER;
}

// The filter stays for the life of the process: with no callback stored a
// crash ends the process without a report.
void os_set_crash_callback(CrashCallback callback) {
    if (!crash_callback) {
        ULONG guarantee = CRASH_STACK_GUARANTEE;
        SetThreadStackGuarantee(&guarantee);
        SetUnhandledExceptionFilter(os_crash_filter);
    }
    crash_callback = callback;
}
