// Start-up (banner, machine facts, the window, its callback, centring, back
// buffer, frame time) and the frame loop that drives the frame functions.
#include "app/frame_loop.h"

#include "app/input.h"
#include "app/log.h"
#include "app/window_state.h"
#include "base/base_str.h"

// Opens the main window, then repeats frames until something ends the loop. In each pass the clock
// advances, old input marks are cleared, events are pumped, the current frame function runs, and
// the rest of the frame is slept off. The frame_function slot steers the loop: app_main fills it,
// the event callback empties it on close, and a null slot stops the run. Start-up must succeed
// first, because run_frame reads main_window and the clock divides by frame_us.
FrameFunction frame_function;
Window *main_window;
FrameClock frame_clock;
i32 frame_exit_code;

void log_banner(Str program_file_name) {
    log_message("---------- %s (%s) ----------\n", program_file_name.data, "64 bit");
}

void log_machine_facts(Str directory, Str command_line, u64 memory_bytes, i32 cpu_cores) {
    // The shift counts whole units of 2^30 bytes and drops the rest: 17000000000 bytes print as
    // 15.
    log_message("Path: (%s)\nCMD:  (%s)\nMemory: %lli GB\nCPU cores: %i\n", directory.data,
                command_line.data, (long long)(memory_bytes >> 30), cpu_cores);
}

void log_monitors(const Monitor *monitors, i32 count) {
    for (i32 i = 0; i < count; i++) {
        const Monitor *m = &monitors[i];
        log_message("Monitor %i = %ihz, Size %ix%i, Pos %i %i, Primary: %i, Name (%s)\n", i,
                    m->refresh_rate, m->width, m->height, m->x, m->y,
                    (m->flags & MONITOR_PRIMARY) ? 1 : 0, m->name.data ? m->name.data : "");
    }
}

i32 frame_us_for_refresh_rate(i32 refresh_rate) {
    // Keeps the division below from meeting zero; a rate of 0 is taken as 60 and yields 16666.
    if (refresh_rate <= 0) refresh_rate = 60; // the monitor list never gives less than 2
    return (i32)(1000000.0 / refresh_rate);
}

void frame_clock_update(FrameClock *clock, u64 now_ticks) {
    clock->previous_ticks = clock->current_ticks;
    clock->current_ticks = now_ticks;
    clock->delta_us = (i32)os_ticks_to_microseconds(clock->current_ticks - clock->previous_ticks);
    clock->previous_total_us = clock->total_us;
    clock->total_us += (u64)(i64)clock->delta_us;
    clock->previous_total_ms = clock->total_ms;
    // Milliseconds come from the running total, so rounding never piles up: frames of 16666 us
    // give totals of 16, 33 and 49 ms, hence deltas of 16, 17 and 16.
    clock->total_ms = clock->total_us / 1000;
    clock->delta_ms = (i32)(clock->total_ms - clock->previous_total_ms);
    clock->delta_ratio = (f64)clock->delta_us / clock->frame_us;
}

i64 frame_time_remaining(const FrameClock *clock, u64 now_ticks) {
    u64 elapsed = os_ticks_to_microseconds(now_ticks - clock->current_ticks);
    // Both sides are signed before subtracting, so an overrun turns negative: 16666 - 20000 =
    // -3334.
    return (i64)clock->frame_us - (i64)elapsed;
}

bool point_over_client(const Window *window, i32 x, i32 y) {
    return window->client_x <= x && x <= window->client_x + window->client_width &&
           window->client_y <= y && y <= window->client_y + window->client_height;
}

// Start-up up to the first frame; false when the window cannot be opened.
static bool main_init() {
    os_init_process();
    log_banner(os_get_program_file_name());
    log_machine_facts(os_get_program_directory(), os_get_command_line(), os_get_installed_memory(),
                      os_get_cpu_core_count());

    i32 monitor_count = 0;
    Monitor *monitors = nullptr;
    os_enumerate_monitors(&monitor_count, &monitors);
    log_monitors(monitors, monitor_count);
    log_message("---------- %s ----------\n", "Start");

    load_window_state();
    Str title = STR_LIT("Tarvish Solitaire  |  0.8");
    main_window = os_open_window(window_state.width, window_state.height, title, 0);
    // A remembered size the system will not make must not keep every later
    // start from opening.
    if (!main_window && (window_state.width != WINDOW_STATE_DEFAULT_WIDTH ||
                         window_state.height != WINDOW_STATE_DEFAULT_HEIGHT))
        main_window = os_open_window(WINDOW_STATE_DEFAULT_WIDTH, WINDOW_STATE_DEFAULT_HEIGHT, title, 0);
    if (!main_window) {
        log_message("[%s:%i] ", "main_init", 319);
        log_message("WTF failed to open window!\n");
        return false;
    }
    os_set_event_callback(app_event_callback);
    os_center_window(main_window);
    os_create_back_buffer(main_window);

    frame_clock.frame_us = frame_us_for_refresh_rate(os_get_monitors()->refresh_rate);
    // Seeds the clock so that the first delta covers only the time since here, not since tick
    // zero.
    frame_clock.current_ticks = os_get_ticks();
    return true;
}

bool run_frame() {
    if (!input_state) input_create();
    // Must come before the pump, or the marks set by newly delivered events would be wiped before
    // the frame function sees them.
    input_begin_frame();
    os_pump_messages();
    if (!(main_window->flags & WINDOW_OPEN)) return false;

    const InputRecord *mouse = &input_state->records[INPUT_MOUSE_POSITION];
    if (point_over_client(main_window, (i32)mouse->value[0], (i32)mouse->value[1])) os_set_cursor(CURSOR_ARROW);

    // Tested after the pump because a close event empties the slot there.
    if (!frame_function) return false;
    i32 result = frame_function();
    if (result != 0) {
        frame_exit_code = result;
        return false;
    }
    // A frame function may end the loop by emptying the slot itself; the exit code is then left as
    // it was.
    return frame_function != nullptr;
}

int app_main(FrameFunction first_frame) {
    frame_function = first_frame;
    if (!main_init()) return 1;
    for (;;) {
        frame_clock_update(&frame_clock, os_get_ticks());
        if (!run_frame()) return frame_exit_code;
        i64 remaining = frame_time_remaining(&frame_clock, os_get_ticks());
        // Without the test, an overrun of -1 would become 4294967295 as a u32, a sleep of over an
        // hour.
        if (remaining > 0) os_sleep_microseconds((u32)remaining);
    }
}
