// Start-up and the frame loop: the frame-function slot, the main window and
// the frame clock.
#pragma once

#include "base/base_types.h"
#include "os/os.h"

typedef int (*FrameFunction)();

struct FrameClock {
    u64 previous_ticks;
    u64 current_ticks;
    u64 previous_total_us;
    u64 total_us;
    i32 delta_us;
    u64 previous_total_ms;
    u64 total_ms;
    i32 delta_ms;
    f64 delta_ratio;
    i32 frame_us;
};

extern FrameFunction frame_function;
extern Window *main_window;
extern FrameClock frame_clock;
// The process exit code once the loop ends: the nonzero result of the frame
// function that ended it (a start that cannot go on), else 0.
extern i32 frame_exit_code;

// The whole program: start-up, then frames from first_frame on until one of
// the exits; the result is the process exit code (1 when the window cannot be
// opened, else frame_exit_code). The entry point names the first frame
// function, so the loop itself knows nothing of what it drives.
int app_main(FrameFunction first_frame);

// Start-up's log lines, split out so their formats can be checked alone.
void log_banner(Str program_file_name);
void log_machine_facts(Str directory, Str command_line, u64 memory_bytes, i32 cpu_cores);
void log_monitors(const Monitor *monitors, i32 count);

// 1000000 / refresh rate, truncated.
i32 frame_us_for_refresh_rate(i32 refresh_rate);
// Starts a new frame at now_ticks: advances every field of the clock.
void frame_clock_update(FrameClock *clock, u64 now_ticks);
// Microseconds left of the frame that started at clock->current_ticks; <= 0 when overrun.
i64 frame_time_remaining(const FrameClock *clock, u64 now_ticks);
// True when the screen point (x, y) lies on the client area, edges included.
bool point_over_client(const Window *window, i32 x, i32 y);
// One pass of the loop after the clock: input reset, one message, cursor,
// frame function. Returns false when the loop must end.
bool run_frame();
