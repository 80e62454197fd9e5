// What the Win32 window backend's files share: the window procedure, the
// rectangles read back from the system, the close handling, the program's
// icon and the raw mouse removal that both focus loss and closing use.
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
// Gives the window the program's icon resource, at the system's large and
// small icon sizes; a program without one keeps the system's default icon.
void win32_set_program_icon(HWND handle);
