// X11 windows: opening, the rectangles read back from the server, the close
// handling, centring and the run-time frame and always-on-top switches.
#include "os/x11/x11_private.h"

#include "base/base_memory.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

// The system's wait for a new window to appear.
static const u64 X11_MAP_TIMEOUT_US = 2000000;
// The largest side a window can have: its far edge must fit a 16-bit coordinate.
static const i32 X11_MAX_WINDOW_SIDE = 32767;

enum : long {
    MOTIF_HINTS_DECORATIONS = 2,
    NET_WM_STATE_REMOVE = 0,
    NET_WM_STATE_ADD = 1,
    NET_WM_SOURCE_APPLICATION = 1,
};

static const long X11_WINDOW_EVENTS =
    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
    EnterWindowMask | LeaveWindowMask | FocusChangeMask | ExposureMask | StructureNotifyMask |
    PropertyChangeMask;

static void x11_set_decorations(X11Window id, bool decorated) {
    long hints[5] = {MOTIF_HINTS_DECORATIONS, 0, decorated ? 1 : 0, 0, 0};
    XChangeProperty(x11.display, id, x11.atoms[ATOM_MOTIF_WM_HINTS],
                    x11.atoms[ATOM_MOTIF_WM_HINTS], 32, PropModeReplace,
                    (unsigned char *)hints, 5);
}

static void x11_set_title(X11Window id, Str title) {
    // The caption shows the title's bytes as they are.
    Str text = title.len > 0 ? title : STR_LIT("Window");
    XChangeProperty(x11.display, id, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    (unsigned char *)text.data, (int)text.len);
    XChangeProperty(x11.display, id, x11.atoms[ATOM_NET_WM_NAME], x11.atoms[ATOM_UTF8_STRING],
                    8, PropModeReplace, (unsigned char *)text.data, (int)text.len);
}

static void x11_set_hints(X11Window id, i32 width, i32 height, u32 flags) {
    XSizeHints *size = XAllocSizeHints();
    size->flags = PSize | PWinGravity;
    size->width = width;
    size->height = height;
    // Positions given to the server then name the client area itself, so a
    // window keeps its client area in place when its frame changes.
    size->win_gravity = StaticGravity;
    if (flags & WINDOW_POPUP) size->flags |= PPosition | USPosition;
    if (flags & WINDOW_FIXED_SIZE) {
        size->flags |= PMinSize | PMaxSize;
        size->min_width = size->max_width = width;
        size->min_height = size->max_height = height;
    }
    XSetWMNormalHints(x11.display, id, size);
    XFree(size);

    XWMHints *wm = XAllocWMHints();
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XSetWMHints(x11.display, id, wm);
    XFree(wm);

    Atom protocols[2] = {x11.atoms[ATOM_WM_DELETE_WINDOW], x11.atoms[ATOM_NET_WM_PING]};
    XSetWMProtocols(x11.display, id, protocols, 2);

    long xdnd_version = 5;
    XChangeProperty(x11.display, id, x11.atoms[ATOM_XDND_AWARE], XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)&xdnd_version, 1);

    if (flags & (WINDOW_POPUP | WINDOW_BORDERLESS)) x11_set_decorations(id, false);
    if (flags & WINDOW_TOPMOST) {
        Atom above = x11.atoms[ATOM_NET_WM_STATE_ABOVE];
        XChangeProperty(x11.display, id, x11.atoms[ATOM_NET_WM_STATE], XA_ATOM, 32,
                        PropModeReplace, (unsigned char *)&above, 1);
    }
}

// The backend's own clock, so that waits are bounded before os_init_process too.
static u64 x11_now_microseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (u64)now.tv_sec * 1000000 + (u64)now.tv_nsec / 1000;
}

// Waits, bounded, for the window's MapNotify; other events stay queued.
static void x11_wait_until_mapped(X11Window id) {
    u64 deadline = x11_now_microseconds() + X11_MAP_TIMEOUT_US;
    XEvent event;
    while (!XCheckTypedWindowEvent(x11.display, id, MapNotify, &event)) {
        u64 now = x11_now_microseconds();
        if (now >= deadline) return;
        pollfd connection = {ConnectionNumber(x11.display), POLLIN, 0};
        poll(&connection, 1, (int)((deadline - now) / 1000 + 1));
    }
}

// True when the running window manager says it publishes frame extents.
static bool x11_manager_publishes_frame_extents() {
    long supported[256];
    i32 count = x11_read_longs(x11.root, x11.atoms[ATOM_NET_SUPPORTED], supported, 256);
    for (i32 i = 0; i < count; i++) {
        if ((Atom)supported[i] == x11.atoms[ATOM_NET_FRAME_EXTENTS]) return true;
    }
    return false;
}

// A window manager publishes the frame only once it has framed the window;
// waiting for it (bounded) keeps the outer rectangle, and so the centring,
// right from the start.
static void x11_wait_for_frame_extents(X11Window id) {
    if (!x11_manager_publishes_frame_extents()) return;
    u64 deadline = x11_now_microseconds() + X11_MAP_TIMEOUT_US;
    long frame[4];
    while (x11_read_longs(id, x11.atoms[ATOM_NET_FRAME_EXTENTS], frame, 4) != 4) {
        if (x11_now_microseconds() >= deadline) return;
        timespec pause = {0, 5000000};
        nanosleep(&pause, nullptr);
    }
}

Window *os_open_window(i32 width, i32 height, Str title, u32 flags) {
    os_load_cursors();
    Display *display = x11_display();
    if (!display) {
        printf("* ERROR * Window open fail %i\n", 0);
        return nullptr;
    }
    i32 x = 0, y = 0;
    if (flags & WINDOW_POPUP) {
        width = 100;
        height = 100;
    }
    // The server refuses empty windows, and none can be wider or higher than
    // a 16-bit coordinate reaches; a side beyond that is limited to the
    // screen, as Windows limits a window to its largest tracking size.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (width > X11_MAX_WINDOW_SIDE) width = DisplayWidth(display, x11.screen);
    if (height > X11_MAX_WINDOW_SIDE) height = DisplayHeight(display, x11.screen);

    XSetWindowAttributes attributes = {};
    attributes.colormap = x11.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = X11_WINDOW_EVENTS;
    x11_trap_errors();
    X11Window id = XCreateWindow(display, x11.root, x, y, (unsigned)width, (unsigned)height, 0,
                                 x11.depth, InputOutput, x11.visual,
                                 CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask,
                                 &attributes);
    x11_set_title(id, title);
    x11_set_hints(id, width, height, flags);
    x11_apply_window_flags(id, flags);
    x11_set_desktop_properties(id);
    GC gc = XCreateGC(display, id, 0, nullptr);
    int error = x11_untrap_errors();
    if (error) {
        // Nothing of a window that failed to open stays on the server.
        x11_trap_errors();
        XFreeGC(display, gc);
        XDestroyWindow(display, id);
        x11_untrap_errors();
        printf("* ERROR * Window open fail %i\n", error);
        return nullptr;
    }
    x11_create_input_context(id, X11_WINDOW_EVENTS);

    Window *window = (Window *)os_alloc_zeroed(sizeof(Window));
    window->handle = (void *)(uintptr_t)id;
    window->device_context = (void *)gc;
    window->flags = (u16)(flags | WINDOW_OPEN | WINDOW_FOCUSED);

    // Asked before mapping so the frame size is known once the window shows.
    x11_send_client_message(x11.root, id, x11.atoms[ATOM_NET_REQUEST_FRAME_EXTENTS],
                            SubstructureRedirectMask | SubstructureNotifyMask, 0, 0, 0, 0, 0);
    if (!(flags & WINDOW_HIDDEN)) {
        XMapWindow(display, id);
        x11_wait_until_mapped(id);
        x11_wait_for_frame_extents(id);
    }
    x11_refresh_rectangles(window);

    // Events for the window start here: the pump finds it from now on.
    window_list_add(window);
    x11_apply_cursor(window);
    if (flags & WINDOW_BACK_BUFFER) os_create_back_buffer(window);
    return window;
}

static bool x11_is_minimised(X11Window id) {
    long state = 0;
    if (x11_read_longs(id, x11.atoms[ATOM_WM_STATE], &state, 1) == 1 && state == IconicState) {
        return true;
    }
    long net_states[32];
    i32 count = x11_read_longs(id, x11.atoms[ATOM_NET_WM_STATE], net_states, 32);
    for (i32 i = 0; i < count; i++) {
        if ((Atom)net_states[i] == x11.atoms[ATOM_NET_WM_STATE_HIDDEN]) return true;
    }
    return false;
}

void x11_refresh_rectangles(Window *window) {
    X11Window id = x11_window_id(window);
    X11Window root, child;
    int x, y, client_x, client_y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(x11.display, id, &root, &x, &y, &width, &height, &border, &depth)) return;
    XTranslateCoordinates(x11.display, id, x11.root, 0, 0, &client_x, &client_y, &child);

    // left, right, top, bottom; all 0 without a window manager.
    long frame[4] = {};
    x11_read_longs(id, x11.atoms[ATOM_NET_FRAME_EXTENTS], frame, 4);

    window->client_x = client_x;
    window->client_y = client_y;
    window->client_width = (i32)width;
    window->client_height = (i32)height;
    window->outer_x = client_x - (i32)frame[0];
    window->outer_y = client_y - (i32)frame[2];
    window->outer_width = (i32)width + (i32)(frame[0] + frame[1]);
    window->outer_height = (i32)height + (i32)(frame[2] + frame[3]);
    // A minimised window's client area is empty, as on the other platform.
    if (x11_is_minimised(id)) {
        window->client_width = 0;
        window->client_height = 0;
    }
}

static void x11_deliver_moved(Window *window) {
    Event *event = event_begin(window, EVENT_WINDOW_MOVED);
    event->window_moved.x = window->client_x;
    event->window_moved.y = window->client_y;
    event_deliver();
}

void x11_update_geometry(Window *window) {
    i32 old_x = window->client_x, old_y = window->client_y;
    i32 old_width = window->client_width, old_height = window->client_height;
    x11_refresh_rectangles(window);
    if (window->client_x != old_x || window->client_y != old_y) x11_deliver_moved(window);
    if (window->client_width != old_width || window->client_height != old_height) {
        // NOTE: only a window that owns a back buffer gets its storage resized;
        // resizing a missing one would allocate pixels nobody frees.
        if (window->flags & WINDOW_BACK_BUFFER) os_resize_back_buffer(window);
        Event *event = event_begin(window, EVENT_WINDOW_RESIZED);
        event->window_resized.width = window->client_width;
        event->window_resized.height = window->client_height;
        event_deliver();
    }
}

void x11_close_window(Window *window, bool destroyed) {
    if (!(window->flags & WINDOW_OPEN)) return;
    window->flags &= (u16)~WINDOW_OPEN;
    if (window->flags & WINDOW_BACK_BUFFER) os_free_back_buffer(window);
    if (window->device_context) XFreeGC(x11.display, (GC)window->device_context);
    x11_destroy_input_context(x11_window_id(window));
    if (window->handle && !destroyed) XDestroyWindow(x11.display, x11_window_id(window));
    XFlush(x11.display);
    if (window->raw_mouse & RAW_MOUSE_ACTIVE) raw_mouse_release(window);
    window_list_remove(window);
    if (x11.drop.target == window) x11.drop = X11DropSession{};
    if (x11.pending_text_window == window) x11.pending_text_count = 0;
    event_begin(window, EVENT_WINDOW_CLOSED);
    event_deliver();
}

void os_center_window(Window *window) {
    i32 x, y;
    if (!window_center_target(window, &x, &y)) return;
    if (x == window->outer_x && y == window->outer_y) return;
    window->client_x += x - window->outer_x;
    window->client_y += y - window->outer_y;
    window->outer_x = x;
    window->outer_y = y;
    // Static gravity: the position asked for is the client area's.
    XMoveWindow(x11.display, x11_window_id(window), window->client_x, window->client_y);
    XFlush(x11.display);
    // The system reports the move at once on the other platform; so do we.
    x11_deliver_moved(window);
}

void os_set_window_bordered(Window *window, bool bordered) {
    if (!window || !(window->flags & WINDOW_OPEN)) return;
    bool borderless = window->flags & WINDOW_BORDERLESS;
    if (bordered != borderless) return;
    window->flags ^= WINDOW_BORDERLESS;
    X11Window id = x11_window_id(window);
    x11_set_decorations(id, bordered && !(window->flags & WINDOW_POPUP));
    // With static gravity the client area keeps its place and size through the
    // frame change; the rectangles follow from the ConfigureNotify this brings.
    if (window->client_width > 0 && window->client_height > 0) {
        XMoveResizeWindow(x11.display, id, window->client_x, window->client_y,
                          (unsigned)window->client_width, (unsigned)window->client_height);
    }
    XFlush(x11.display);
}

void os_set_window_topmost(Window *window, bool topmost) {
    if (!window || !(window->flags & WINDOW_OPEN)) return;
    if (topmost == ((window->flags & WINDOW_TOPMOST) != 0)) return;
    window->flags ^= WINDOW_TOPMOST;
    X11Window id = x11_window_id(window);
    Atom above = x11.atoms[ATOM_NET_WM_STATE_ABOVE];
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x11.display, id, &attributes) && attributes.map_state == IsUnmapped) {
        // The window manager reads the state of a window that is not shown
        // from the property when the window is mapped.
        XChangeProperty(x11.display, id, x11.atoms[ATOM_NET_WM_STATE], XA_ATOM, 32,
                        PropModeReplace, (unsigned char *)&above, topmost ? 1 : 0);
    } else {
        x11_send_client_message(x11.root, id, x11.atoms[ATOM_NET_WM_STATE],
                                SubstructureRedirectMask | SubstructureNotifyMask,
                                topmost ? NET_WM_STATE_ADD : NET_WM_STATE_REMOVE, (long)above, 0,
                                NET_WM_SOURCE_APPLICATION, 0);
    }
    XFlush(x11.display);
}
