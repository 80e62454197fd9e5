// Backend-independent window and monitor pieces: the style table, the monitor
// list with its fallbacks, and the centring arithmetic.
#include "os/os_shared.h"

#include "base/base_memory.h"

#include <stdio.h>
#include <string.h>

// Turns window flags into Win32-style bits, keeps the process-wide list of monitors and works out
// where a centred window goes. The list is one growing array: monitor_list_add hands out a blank
// record to fill in, and the two fallback functions patch what the system did not report. Centring
// fetches the list first, then measures the window against its first entry.
MonitorList monitor_list;

// Numeric values of the system's window styles; other backends read the same bits.
enum : u32 {
    STYLE_POPUP = 0x80000000,
    STYLE_VISIBLE = 0x10000000,
    // Equals the overlapped style without bit 0x00040000, the sizing border.
    STYLE_FIXED_SIZE_WINDOW = 0x00CB0000,
    STYLE_OVERLAPPED_WINDOW = 0x00CF0000,
    EXTENDED_STYLE_TOPMOST = 0x8,
    EXTENDED_STYLE_TRANSPARENT = 0x20,
    EXTENDED_STYLE_TOOL_WINDOW = 0x80,
    EXTENDED_STYLE_APP_WINDOW = 0x40000,
    EXTENDED_STYLE_LAYERED = 0x80000,
};

// Popup and borderless win over fixed size. *style is overwritten, but *extended_style only gains
// bits, so the caller must initialise it.
void os_window_style_from_flags(u16 flags, u32 *style, u32 *extended_style) {
    if (flags & (WINDOW_POPUP | WINDOW_BORDERLESS)) {
        *style = STYLE_POPUP;
    } else if (flags & WINDOW_FIXED_SIZE) {
        *style = STYLE_FIXED_SIZE_WINDOW;
    } else {
        *style = STYLE_OVERLAPPED_WINDOW;
    }
    if (!(flags & WINDOW_HIDDEN)) *style |= STYLE_VISIBLE;

    if (flags & WINDOW_TOPMOST) *extended_style |= EXTENDED_STYLE_TOPMOST;
    if (flags & WINDOW_APP) *extended_style |= EXTENDED_STYLE_APP_WINDOW;
    if (flags & WINDOW_TOOL) *extended_style |= EXTENDED_STYLE_TOOL_WINDOW;
    if (flags & WINDOW_COLOR_KEY) *extended_style |= EXTENDED_STYLE_LAYERED;
    if (flags & WINDOW_CLICK_THROUGH) *extended_style |= EXTENDED_STYLE_TRANSPARENT;
}

void monitor_list_reserve() {
    if (monitor_list.monitors) return;
    monitor_list.capacity = 8;
    monitor_list.monitors = (Monitor *)os_alloc((u32)(monitor_list.capacity * sizeof(Monitor)));
}

// Growing may move the array, so a record pointer must not be kept across another add.
Monitor *monitor_list_add() {
    monitor_list_reserve();
    if (monitor_list.count == monitor_list.capacity) {
        monitor_list.capacity *= 2;
        monitor_list.monitors = (Monitor *)os_realloc(
            monitor_list.monitors, (u32)(monitor_list.capacity * sizeof(Monitor)));
    }
    Monitor *monitor = &monitor_list.monitors[monitor_list.count++];
    // A field left unfilled then reads 0, which monitor_apply_fallbacks treats as missing for the
    // rate and size.
    memset(monitor, 0, sizeof(*monitor));
    return monitor;
}

void monitor_info_unavailable(Monitor *monitor) {
    monitor->work_x = monitor->x;
    monitor->work_y = monitor->y;
    monitor->work_width = 0;
    monitor->work_height = 0;
    printf("* WARNING * Failed to get monitor info (name, inner bounds, primary status).\n");
}

void monitor_apply_fallbacks(Monitor *monitor, i32 rect_width, i32 rect_height) {
    // Win32 reports 0 or 1 for the hardware's default rate, not a real frequency.
    if (monitor->refresh_rate < 2) {
        printf("* WARNING * Failed to get monitor refresh rate. Defaulting to 60.\n");
        monitor->refresh_rate = 60;
    }
    // One bad dimension replaces both, so width and height come from the same source.
    if (monitor->width <= 0 || monitor->height <= 0) {
        monitor->width = rect_width;
        monitor->height = rect_height;
        if (monitor->width <= 0 || monitor->height <= 0) {
            printf("* WARNING * Failed to get monitor size.\n");
        }
    }
}

Monitor *os_get_monitors() {
    // Enumerates only while no storage exists; later calls return the stored list as it is.
    if (!monitor_list.monitors) os_enumerate_monitors(nullptr, nullptr);
    return monitor_list.monitors;
}

// An outer size larger than the work area gives a negative position: width 800 and outer 1000 give
// 400 - 500 = -100.
void center_position(i32 work_width, i32 work_height, i32 outer_width, i32 outer_height,
                     i32 *x, i32 *y) {
    *x = work_width / 2 - outer_width / 2;
    *y = work_height / 2 - outer_height / 2;
}

bool window_center_target(const Window *window, i32 *x, i32 *y) {
    // Called for its side effect: the list must be filled before count is tested.
    os_get_monitors();
    if (!window || !(window->flags & WINDOW_OPEN) || monitor_list.count == 0) return false;
    const Monitor *first = &monitor_list.monitors[0];
    center_position(first->work_width, first->work_height, window->outer_width,
                    window->outer_height, x, y);
    return true;
}
