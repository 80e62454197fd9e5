// Virtual X displays for end-to-end tests: a private Xvfb server per test,
// optionally with a window manager running on it.
#pragma once

// No Xlib header here on purpose: Xlib's `Window` typedef clashes with the
// platform layer's struct Window, and this header is meant to sit beside both.

struct VirtualDisplay {
    int number;             // the N of ":N", chosen by the server itself
    int server_pid;         // the Xvfb process, 0 when not running
    int window_manager_pid; // openbox, 0 when started without one
    char name[32];          // ":N", or "127.0.0.1:N" when listening on TCP
};

// Starts Xvfb with one screen of width x height x 24 on a free display number,
// waits until it accepts connections, optionally starts openbox and waits until
// it manages the screen, and sets DISPLAY of this process to display->name.
// Returns false (with nothing left running) when any step fails.
bool start_virtual_display(VirtualDisplay *display, int width, int height,
                           bool window_manager, bool listen_tcp);

// Stops the window manager and the server and reaps both; safe to call twice.
void stop_virtual_display(VirtualDisplay *display);
