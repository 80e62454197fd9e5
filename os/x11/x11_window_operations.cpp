// Window operations on X11: raw mouse motion through XInput2, the cursor
// display count through XFixes, and focus, minimise, restore, destroy, hide,
// show, flash and placement through the window manager's protocols.
#include "os/os_input.h"

#include "os/x11/x11_private.h"

#include <X11/Xatom.h>

#define Window X11Window
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#undef Window

enum : long {
    NET_WM_STATE_ADD = 1,
    NET_SOURCE_APPLICATION = 1,
};

// Selects raw motion on the root window (the registration is the process's,
// whichever window asks) or, with `wanted` false, drops it; true when the
// server took the request.
bool raw_mouse_register(Window *, bool wanted) {
    int opcode, event_base, error_base, major = 2, minor = 0;
    if (!XQueryExtension(x11.display, "XInputExtension", &opcode, &event_base, &error_base) ||
        XIQueryVersion(x11.display, &major, &minor) != Success) {
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (wanted) XISetMask(bits, XI_RawMotion);
    XIEventMask mask = {XIAllMasterDevices, (int)sizeof(bits), bits};
    x11_trap_errors();
    XISelectEvents(x11.display, x11.root, &mask, 1);
    return x11_untrap_errors() == 0;
}

// The cursor display count of the other platform: shown from 0 up, hidden
// below 0; the server hides the cursor while the count is negative.
static int x11_change_cursor_count(int step) {
    int before = x11.cursor_display_count;
    x11.cursor_display_count += step;
    if (x11_display()) {
        int event_base, error_base;
        bool fixes = XFixesQueryExtension(x11.display, &event_base, &error_base);
        if (fixes && before >= 0 && x11.cursor_display_count < 0) XFixesHideCursor(x11.display, x11.root);
        if (fixes && before < 0 && x11.cursor_display_count >= 0) XFixesShowCursor(x11.display, x11.root);
        XFlush(x11.display);
    }
    return x11.cursor_display_count;
}

int os_show_cursor() {
    int count;
    do count = x11_change_cursor_count(1);
    while (count < 0);
    return count;
}

int os_hide_cursor() {
    int count;
    do count = x11_change_cursor_count(-1);
    while (count >= 0);
    return count;
}

// True when the running window manager says it handles the protocol.
static bool x11_manager_supports(Atom protocol) {
    long supported[256];
    i32 count = x11_read_longs(x11.root, x11.atoms[ATOM_NET_SUPPORTED], supported, 256);
    for (i32 i = 0; i < count; i++) {
        if ((Atom)supported[i] == protocol) return true;
    }
    return false;
}

static void x11_send_to_manager(Window *window, Atom type, long l0, long l1, long l2) {
    x11_send_client_message(x11.root, x11_window_id(window), type,
                            SubstructureRedirectMask | SubstructureNotifyMask, l0, l1, l2, 0, 0);
}

// Raises and focuses the window: through the window manager where one runs,
// else directly.
static void x11_activate(Window *window) {
    X11Window id = x11_window_id(window);
    if (x11_manager_supports(x11.atoms[ATOM_NET_ACTIVE_WINDOW])) {
        x11_send_to_manager(window, x11.atoms[ATOM_NET_ACTIVE_WINDOW], NET_SOURCE_APPLICATION,
                            CurrentTime, 0);
    } else {
        XRaiseWindow(x11.display, id);
        x11_trap_errors();
        XSetInputFocus(x11.display, id, RevertToParent, CurrentTime);
        x11_untrap_errors();
    }
    XFlush(x11.display);
}

void os_focus_window(Window *window) {
    if (!window_is_open(window)) return;
    window->flags |= WINDOW_FOCUSED;
    x11_activate(window);
}

void os_minimize_window(Window *window) {
    if (!window_is_open(window)) return;
    XIconifyWindow(x11.display, x11_window_id(window), x11.screen);
    XFlush(x11.display);
}

void os_restore_window(Window *window) {
    if (!window_is_open(window)) return;
    // Mapping an iconified window asks the window manager to show it again.
    XMapRaised(x11.display, x11_window_id(window));
    x11_activate(window);
}

void os_destroy_window(Window *window) {
    if (window_is_open(window)) x11_close_window(window, false);
}

void os_hide_window(Window *window) {
    if (!window_is_open(window)) return;
    XWithdrawWindow(x11.display, x11_window_id(window), x11.screen);
    XFlush(x11.display);
}

void os_show_window(Window *window) {
    if (!window_is_open(window)) return;
    XMapWindow(x11.display, x11_window_id(window));
    XFlush(x11.display);
}

// The window manager shows that the window wants attention until it is focused.
void os_flash_window(Window *window) {
    if (!window_is_open(window)) return;
    x11_send_to_manager(window, x11.atoms[ATOM_NET_WM_STATE], NET_WM_STATE_ADD,
                        (long)x11.atoms[ATOM_NET_WM_STATE_DEMANDS_ATTENTION], 0);
    XFlush(x11.display);
}

void os_place_window_outer(Window *window, Rect outer) {
    if (!window_is_open(window)) return;
    // The X window is the client area, placed by its own corner (static
    // gravity); the frame keeps its size around it.
    i32 frame_left = window->client_x - window->outer_x;
    i32 frame_top = window->client_y - window->outer_y;
    i32 width = outer.w - (window->outer_width - window->client_width);
    i32 height = outer.h - (window->outer_height - window->client_height);
    XMoveResizeWindow(x11.display, x11_window_id(window), outer.x + frame_left, outer.y + frame_top,
                      (unsigned)(width > 1 ? width : 1), (unsigned)(height > 1 ? height : 1));
    XFlush(x11.display);
}
