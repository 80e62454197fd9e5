// What the Win32 window backend's files share: the window procedure, the
// rectangles read back from the system, the close handling and the raw mouse
// removal that both focus loss and closing use.
#pragma once

#include "os/os_shared.h"

#include <windows.h>

// The procedure of every window the layer opens.
LRESULT CALLBACK os_window_proc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

// The native window kept in a record's handle.
inline HWND win32_window_handle(const Window *window) { return (HWND)window->handle; }

// Outer rectangle, client size and client position, in screen pixels.
void win32_refresh_rectangles(Window *window);
// The close handling: runs once per window and ends with EVENT_WINDOW_CLOSED.
void win32_close_window(Window *window);
// Registers the raw mouse for an open window that wants it, unless the
// process-wide registration is in place, and marks the window active.
void win32_take_raw_mouse(Window *window);
// Drops the process-wide raw mouse registration that `window` holds.
void win32_release_raw_mouse(Window *window);
