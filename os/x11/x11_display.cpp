// The X display connection: opened on first need with its atoms, visual,
// error handler and keyboard settings.
#include "os/x11/x11_private.h"

#include <stdio.h>

// Opens the X connection on the first call to x11_display and keeps it, with the screen, atoms,
// visual and colormap, in the one state the X11 files share. Later calls return the same
// connection. The helpers for trapping errors, sending messages and reading properties use that
// stored connection directly, so x11_display must have succeeded before them. Request errors reach
// the handler some time after the request, and it either files them in the active trap or prints
// them.
X11State x11;

// XInternAtoms fills x11.atoms by position, so these names must stand in the order of the ATOM_
// constants that index it.
static const char *x11_atom_names[ATOM_COUNT] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "_NET_WM_PING",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_FRAME_EXTENTS",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
    "_NET_SUPPORTED",
    "_MOTIF_WM_HINTS",
    "XdndAware",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndLeave",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndTypeList",
    "XdndActionCopy",
    "text/uri-list",
    "TARVISH_DROP",
    "CLIPBOARD",
    "TARGETS",
    "TIMESTAMP",
    "TEXT",
    "INCR",
    "image/png",
    "image/bmp",
    "TARVISH_CLIPBOARD",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_STATE_DEMANDS_ATTENTION",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "CLIPBOARD_MANAGER",
    "SAVE_TARGETS",
    "MULTIPLE",
    "ATOM_PAIR",
};

// The default handler ends the program; a failed request is reported and the
// program goes on (the caller sees the failure in its own results), unless a
// trap catches it for the caller.
static int x11_error_handler(Display *display, XErrorEvent *error) {
    X11ErrorTrap *trap = &x11.error_trap;
    // An error from a request sent before the trap was set has a lower serial and is still
    // printed, not blamed on the trapped code.
    if (trap->active && error->serial >= trap->first_serial) {
        // Only the first error is kept; later ones are swallowed.
        if (!trap->code) trap->code = error->error_code;
        return 0;
    }
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof(text));
    printf("* ERROR * X request %i failed: %s\n", error->request_code, text);
    return 0;
}

// There is a single trap: setting another before x11_untrap_errors discards the first one's code.
void x11_trap_errors() {
    x11.error_trap = X11ErrorTrap{true, NextRequest(x11.display), 0};
}

int x11_untrap_errors() {
    // Requests are buffered and answered late, so this waits until the server has handled them all
    // and their errors have reached the handler. Without it the code could still read 0.
    XSync(x11.display, False);
    int code = x11.error_trap.code;
    x11.error_trap = X11ErrorTrap{};
    return code;
}

Display *x11_display() {
    if (x11.display) return x11.display;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        printf("* ERROR * Cannot open the X display\n");
        return nullptr;
    }
    XSetErrorHandler(x11_error_handler);
    x11.screen = DefaultScreen(display);
    x11.root = RootWindow(display, x11.screen);
    XInternAtoms(display, (char **)x11_atom_names, ATOM_COUNT, False, x11.atoms);

    // The back buffer's 0xAARRGGBB pixels are this visual's 32-bit ZPixmap.
    XVisualInfo info;
    if (!XMatchVisualInfo(display, x11.screen, 24, TrueColor, &info) ||
        info.red_mask != 0xff0000 || info.green_mask != 0xff00 || info.blue_mask != 0xff) {
        printf("* ERROR * The X display has no 24-bit RGB visual\n");
        XCloseDisplay(display);
        return nullptr;
    }
    x11.visual = info.visual;
    x11.depth = info.depth;
    // A window whose visual differs from its parent's needs a colormap made for that visual.
    x11.colormap = XCreateColormap(display, x11.root, x11.visual, AllocNone);

    // A held key then repeats presses without the fake releases between them.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    x11_open_input_method(display);

    // One past the last kind, so x11_apply_cursor does nothing until os_set_cursor picks a kind,
    // and the first valid kind counts as a change.
    x11.shown_cursor = CURSOR_TABLE_SIZE;
    // Stored only after every step that can fail, so a failed opening is tried again by the next
    // call.
    x11.display = display;
    back_buffer_memory = &X11_BACK_BUFFER_MEMORY;
    return display;
}

void x11_send_client_message(X11Window destination, X11Window window, Atom type,
                             long mask, long l0, long l1, long l2, long l3, long l4) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(x11.display, destination, False, mask, &event);
}

// Returns how many items were copied, at most max; a missing property or one not of format 32
// gives 0, and items past max are left out.
i32 x11_read_longs(X11Window window, Atom property, long *out, i32 max) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x11.display, window, property, 0, max, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success) {
        return 0;
    }
    i32 read = 0;
    if (data && format == 32) {
        // Format-32 items arrive as longs whatever the size of a long.
        for (; read < (i32)count && read < max; read++) out[read] = ((long *)data)[read];
    }
    if (data) XFree(data);
    return read;
}

// The handle holds the X id itself, not a pointer to it.
X11Window x11_window_id(const Window *window) {
    return (X11Window)(uintptr_t)window->handle;
}
