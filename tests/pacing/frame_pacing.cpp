// frame_pacing: frames paced as the game's frame loop paces them (the clock
// update, about 2 ms of work, then a sleep for what is left of a 60 Hz
// frame), and the frame times they took, printed. On Windows it runs once
// with the 1 ms timer period the process holds and once with the period
// given back, which shows what the system's default tick does to the loop.
// A figure to read, not a test.
//
//   frame_pacing [FRAMES]     (default 240 per run)
#include "app/frame_loop.h"
#include "os/os.h"
#ifdef _WIN32
#include "os/win32/win32_timer_period.h"
#endif

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

static const i32 PACING_REFRESH_RATE = 60;
static const u64 PACING_WORK_US = 2000;

static void run_frames(const char *what, int frames) {
    FrameClock clock = {};
    clock.frame_us = frame_us_for_refresh_rate(PACING_REFRESH_RATE);
    clock.current_ticks = os_get_ticks();
    std::vector<i32> times;
    for (int frame = 0; frame <= frames; frame++) {
        frame_clock_update(&clock, os_get_ticks());
        if (frame > 0) times.push_back(clock.delta_us);
        u64 work_start = os_get_time_microseconds();
        while (os_get_time_microseconds() - work_start < PACING_WORK_US) {
        }
        i64 remaining = frame_time_remaining(&clock, os_get_ticks());
        if (remaining > 0) os_sleep_microseconds((u32)remaining);
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (i32 t : times) sum += t;
    double mean = sum / (double)times.size();
    printf("%-34s frames %d, frame time median %.2f ms, 95th percentile %.2f ms, max %.2f ms, %.1f frames/s "
           "(the monitor's frame: %.2f ms)\n",
           what, (int)times.size(), times[times.size() / 2] / 1000.0, times[times.size() * 95 / 100] / 1000.0,
           times.back() / 1000.0, 1e6 / mean, clock.frame_us / 1000.0);
}

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 240;
    if (frames < 1) frames = 240;
    os_init_process();
#ifdef _WIN32
    printf("timer period held: %u ms\n", (unsigned)win32_get_process_timer_period());
    run_frames("with the 1 ms timer period", frames);
    win32_release_process_timer_period();
    run_frames("with the system's default period", frames);
#else
    run_frames("the frame loop's pacing", frames);
#endif
    return 0;
}
