// The system timer's period that the process asks for while it runs, so that
// a sleep of a few milliseconds lasts that long rather than up to the
// system's default tick of 15.6 ms. The calls come from winmm.dll, loaded
// when asked for, so the program's imports stay the system's core DLLs.
#pragma once

#include "base/base_types.h"

#include <windows.h>

// The two calls of the multimedia timer (timeBeginPeriod, timeEndPeriod) and
// the period that is held. Tests hand in calls of their own.
typedef UINT(WINAPI *Win32TimerPeriodCall)(UINT period_ms);
struct Win32TimerPeriod {
    Win32TimerPeriodCall begin;
    Win32TimerPeriodCall end;
    u32 held_ms; // 0 while no period is held
};

// The period the frame loop's sleeps need.
static const u32 WIN32_TIMER_PERIOD_MS = 1;

// The system's calls, or none when winmm.dll or its calls are missing.
Win32TimerPeriod win32_load_timer_period();
// Asks for the period once; true when it is held (also when it already was).
bool win32_begin_timer_period(Win32TimerPeriod *timer, u32 period_ms);
// Gives a held period back.
void win32_end_timer_period(Win32TimerPeriod *timer);

// The process's own: asked for by os_init_process, given back as the process
// exits (or when released earlier). The period it holds, 0 when none.
void win32_hold_process_timer_period();
void win32_release_process_timer_period();
u32 win32_get_process_timer_period();
