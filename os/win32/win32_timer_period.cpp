// The system timer's period held for the life of the process, through winmm's
// calls loaded at start-up.
#include "os/win32/win32_timer_period.h"

#include <stdlib.h>

// TIMERR_NOERROR of the multimedia timer.
static const UINT WIN32_TIMER_NO_ERROR = 0;

static Win32TimerPeriod win32_process_timer;

Win32TimerPeriod win32_load_timer_period() {
    Win32TimerPeriod timer = {};
    // Loaded for the process's life: the period ends with the process.
    HMODULE winmm = LoadLibraryW(L"winmm.dll");
    if (!winmm) return timer;
    timer.begin = (Win32TimerPeriodCall)(void *)GetProcAddress(winmm, "timeBeginPeriod");
    timer.end = (Win32TimerPeriodCall)(void *)GetProcAddress(winmm, "timeEndPeriod");
    if (!timer.begin || !timer.end) timer = Win32TimerPeriod{};
    return timer;
}

bool win32_begin_timer_period(Win32TimerPeriod *timer, u32 period_ms) {
    if (timer->held_ms) return true;
    if (!timer->begin || period_ms == 0 || timer->begin(period_ms) != WIN32_TIMER_NO_ERROR) return false;
    timer->held_ms = period_ms;
    return true;
}

void win32_end_timer_period(Win32TimerPeriod *timer) {
    if (!timer->held_ms) return;
    timer->end(timer->held_ms);
    timer->held_ms = 0;
}

void win32_release_process_timer_period() { win32_end_timer_period(&win32_process_timer); }

void win32_hold_process_timer_period() {
    if (win32_process_timer.held_ms) return;
    if (!win32_process_timer.begin) win32_process_timer = win32_load_timer_period();
    if (win32_begin_timer_period(&win32_process_timer, WIN32_TIMER_PERIOD_MS))
        atexit(win32_release_process_timer_period);
}

u32 win32_get_process_timer_period() { return win32_process_timer.held_ms; }
