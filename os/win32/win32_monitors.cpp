// Win32 monitors (one record per monitor the system enumerates, with the
// shared fallbacks), the screen's density, and window placement: centring,
// the frame switch and the always-on-top switch.
#include "os/win32/win32_private.h"

#include "base/base_str.h"

// The record sizes the system is asked with.
static_assert(sizeof(MONITORINFOEXW) == 104, "monitor information with the device name");
static_assert(sizeof(DEVMODEW) == 220, "display mode record");

// Runs inside EnumDisplayMonitors, once per monitor, and appends one record to the shared list
// each time.
static BOOL CALLBACK win32_add_monitor(HMONITOR handle, HDC, LPRECT rect, LPARAM) {
    Monitor *monitor = monitor_list_add();
    monitor->x = rect->left;
    monitor->y = rect->top;
    monitor->handle = handle;

    MONITORINFOEXW info = {};
    // The size must be set before the call: it tells the system that the longer record, with
    // szDevice, is wanted.
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(handle, &info)) {
        if (info.dwFlags & MONITORINFOF_PRIMARY) monitor->flags |= MONITOR_PRIMARY;
        monitor->work_x = info.rcWork.left;
        monitor->work_y = info.rcWork.top;
        monitor->work_width = info.rcWork.right - info.rcWork.left;
        monitor->work_height = info.rcWork.bottom - info.rcWork.top;
        monitor->name = os_utf16_to_utf8((const u16 *)info.szDevice);
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        // When this fails, size and refresh rate stay as monitor_list_add left them, and the
        // fallbacks below get the rectangle's size to work with.
        if (EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
            monitor->width = (i32)mode.dmPelsWidth;
            monitor->height = (i32)mode.dmPelsHeight;
            monitor->refresh_rate = (i32)mode.dmDisplayFrequency;
        }
    } else {
        monitor_info_unavailable(monitor);
    }
    monitor_apply_fallbacks(monitor, rect->right - rect->left, rect->bottom - rect->top);
    return TRUE; // every monitor, never stopping early
}

void os_enumerate_monitors(i32 *count, Monitor **list) {
    monitor_list_reserve();
    EnumDisplayMonitors(nullptr, nullptr, win32_add_monitor, 0);
    // Either out pointer may be null. The list handed out is the shared array itself, not a copy.
    if (count) *count = monitor_list.count;
    if (list) *list = monitor_list.monitors;
}

void os_center_window(Window *window) {
    i32 x, y;
    if (!window_center_target(window, &x, &y)) return;
    // The move message refreshes the rectangles.
    MoveWindow(win32_window_handle(window), x, y, window->outer_width, window->outer_height,
               FALSE);
}

void os_set_window_bordered(Window *window, bool bordered) {
    if (!window || !(window->flags & WINDOW_OPEN)) return;
    bool borderless = window->flags & WINDOW_BORDERLESS;
    // Equal values mean a change is due: asking for a border (true) on a borderless window (true)
    // goes on, while true against false is already as asked.
    if (bordered != borderless) return;
    window->flags ^= WINDOW_BORDERLESS;

    // Saved first, because the messages sent during SetWindowPos overwrite these fields before the
    // window is placed again.
    i32 client_x = window->client_x, client_y = window->client_y;
    i32 client_width = window->client_width, client_height = window->client_height;
    i32 outer_x = window->outer_x, outer_y = window->outer_y;

    HWND handle = win32_window_handle(window);
    u32 style = 0, extended_style = 0;
    os_window_style_from_flags(window->flags, &style, &extended_style);
    // The system caches the frame, so the new style takes effect there only with SWP_FRAMECHANGED
    // below.
    SetWindowLongPtrA(handle, GWL_STYLE, (LONG_PTR)style);
    // The move and size messages this brings refresh the rectangles.
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);

    if (bordered) {
        // The frame goes around the client area where it was.
        RECT outer = {0, 0, client_width, client_height};
        // Grows the client rectangle by the frame: with 8 pixels on each side, a width of 800
        // becomes -8 to 808, so 816.
        AdjustWindowRectEx(&outer, style, FALSE, extended_style);
        // The refreshed client_x less the old outer_x is the left frame width. With both old
        // positions at 100 and the client now at 108, x is 100 + 100 - 108 = 92, which puts the
        // client area back at 100.
        MoveWindow(handle, client_x + outer_x - window->client_x,
                   client_y + outer_y - window->client_y, outer.right - outer.left,
                   outer.bottom - outer.top, FALSE);
    } else {
        // Without a frame the outer rectangle is the client area, so the saved client values serve
        // directly.
        MoveWindow(handle, client_x, client_y, client_width, client_height, FALSE);
    }
}

void os_set_window_topmost(Window *window, bool topmost) {
    if (!window || !(window->flags & WINDOW_OPEN)) return;
    if (topmost == ((window->flags & WINDOW_TOPMOST) != 0)) return;
    window->flags ^= WINDOW_TOPMOST;
    // SWP_NOZORDER is left out here, since the z-order is what changes; the zero position and size
    // are ignored.
    SetWindowPos(win32_window_handle(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE);
}

// The process is DPI-aware from start-up, so the screen's device context gives
// the system DPI rather than 96.
i32 os_get_screen_dpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi >= 24 && dpi <= 960 ? dpi : 96;
}
