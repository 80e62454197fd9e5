// Private state and helpers of the X11 window backend: the one state record
// (display connection, atoms, shared-memory image, drop session, cursors).
#pragma once

#include "os/os_shared.h"

// NOTE: Xlib names its window id `Window`, which is our window record; the
// X type is seen as X11Window in the backend.
#define Window X11Window
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#undef Window

// Atoms interned once when the display is opened; x11_atom_names lists them
// in the same order.
enum X11AtomId {
    ATOM_WM_PROTOCOLS,
    ATOM_WM_DELETE_WINDOW,
    ATOM_WM_STATE,
    ATOM_NET_WM_PING,
    ATOM_NET_WM_NAME,
    ATOM_UTF8_STRING,
    ATOM_NET_WM_STATE,
    ATOM_NET_WM_STATE_ABOVE,
    ATOM_NET_WM_STATE_HIDDEN,
    ATOM_NET_FRAME_EXTENTS,
    ATOM_NET_REQUEST_FRAME_EXTENTS,
    ATOM_NET_WORKAREA,
    ATOM_NET_CURRENT_DESKTOP,
    ATOM_NET_SUPPORTED,
    ATOM_MOTIF_WM_HINTS,
    ATOM_XDND_AWARE,
    ATOM_XDND_ENTER,
    ATOM_XDND_POSITION,
    ATOM_XDND_STATUS,
    ATOM_XDND_LEAVE,
    ATOM_XDND_DROP,
    ATOM_XDND_FINISHED,
    ATOM_XDND_SELECTION,
    ATOM_XDND_TYPE_LIST,
    ATOM_XDND_ACTION_COPY,
    ATOM_TEXT_URI_LIST,
    ATOM_DROP_PROPERTY, // where the dropped URI list is delivered
    ATOM_COUNT,
};

// The files being dragged over one of our windows (XDND).
struct X11DropSession {
    X11Window source;
    Window *target;
    int version;
    bool has_uri_list;
    i32 root_x, root_y; // last reported pointer position
};

struct X11State {
    Display *display;
    int screen;
    X11Window root;
    Visual *visual; // 24-bit TrueColor, red mask 0xff0000
    int depth;
    Colormap colormap;
    Atom atoms[ATOM_COUNT];
    int last_error_code; // of the latest X error reported to us

    bool keys_down[256]; // by keycode: tells a held key's repeats apart
    u16 pending_text[8];  // character units still to deliver, one per pump
    i32 pending_text_count;
    Window *pending_text_window;

    XImage *shm_image; // the shared-memory image the presents reuse
    XShmSegmentInfo shm_segment;
    bool shm_checked;   // the extension has been looked for
    bool shm_usable;    // the extension exists and attaching has not been refused

    Cursor *cursors;    // CURSOR_TABLE_SIZE slots, 0 for an empty slot
    Cursor blank_cursor;
    u32 shown_cursor;   // kind last applied to the windows; CURSOR_TABLE_SIZE when none

    X11DropSession drop;
};
extern X11State x11;

// The display, opened with everything the backend needs on first call; null
// when no display can be reached.
Display *x11_display();

// Reads client and outer rectangles back from the server (client size 0 x 0
// while the window is minimised).
void x11_refresh_rectangles(Window *window);
// Rectangles refreshed, then EVENT_WINDOW_MOVED / EVENT_WINDOW_RESIZED for what
// changed, the back buffer following a size change.
void x11_update_geometry(Window *window);
// The close handling: runs once per window and ends with EVENT_WINDOW_CLOSED.
// `destroyed` tells that the X window is already gone.
void x11_close_window(Window *window, bool destroyed);
void x11_handle_event(XEvent *event);

// Virtual-key code of a keysym; 0 for keys the layer does not name.
u16 x11_key_from_keysym(u32 keysym);

// Applies the shown cursor to a newly opened window.
void x11_apply_cursor(Window *window);

void x11_handle_drop_message(Window *window, XClientMessageEvent *message);
void x11_handle_drop_selection(Window *window, XSelectionEvent *selection);
// Decodes a text/uri-list in place: every file URI becomes a NUL-terminated,
// percent-decoded path stored in paths (at most max_paths). Returns the count.
i32 x11_decode_uri_list(char *text, i64 length, char **paths, i32 max_paths);

// Sends a 32-bit client message to `destination`.
void x11_send_client_message(X11Window destination, X11Window window, Atom type,
                             long mask, long l0, long l1, long l2, long l3, long l4);

// Reads up to max 32-bit items of a window property into out; returns how many
// were read (0 when the property is missing or has another format).
i32 x11_read_longs(X11Window window, Atom property, long *out, i32 max);
// The X window id kept in a record's handle.
X11Window x11_window_id(const Window *window);
