// Window operations on Win32: the cursor display count, focus, minimise and
// restore, destroy, hide and show, flashing and placing the outer rectangle.
// Each is one system call on the window's handle.
#include "os/os_input.h"

#include "os/win32/win32_private.h"

int os_show_cursor() {
    int count;
    do count = ShowCursor(TRUE);
    while (count < 0);
    return count;
}

int os_hide_cursor() {
    int count;
    do count = ShowCursor(FALSE);
    while (count >= 0);
    return count;
}

void os_focus_window(Window *window) {
    if (!window_is_open(window)) return;
    window->flags |= WINDOW_FOCUSED;
    SetForegroundWindow(win32_window_handle(window));
    SetFocus(win32_window_handle(window));
}

void os_minimize_window(Window *window) {
    if (window_is_open(window)) CloseWindow(win32_window_handle(window));
}

void os_restore_window(Window *window) {
    if (window_is_open(window)) OpenIcon(win32_window_handle(window));
}

// NOTE: the close handling itself destroys the native window, after marking
// the record closed, so the messages of the destruction find it closed and
// the window still gives exactly one EVENT_WINDOW_CLOSED.
void os_destroy_window(Window *window) {
    if (window_is_open(window)) win32_close_window(window);
}

void os_hide_window(Window *window) {
    if (window_is_open(window)) ShowWindow(win32_window_handle(window), SW_HIDE);
}

void os_show_window(Window *window) {
    if (window_is_open(window)) ShowWindow(win32_window_handle(window), SW_SHOW);
}

void os_flash_window(Window *window) {
    if (!window_is_open(window)) return;
    FLASHWINFO flash = {};
    flash.cbSize = sizeof(flash);
    flash.hwnd = win32_window_handle(window);
    flash.dwFlags = FLASHW_TIMERNOFG;
    flash.uCount = 1;
    flash.dwTimeout = 0;
    FlashWindowEx(&flash);
}

void os_place_window_outer(Window *window, Rect outer) {
    if (!window_is_open(window)) return;
    MoveWindow(win32_window_handle(window), outer.x, outer.y, outer.w, outer.h, FALSE);
}
