// Private state and helpers of the X11 window backend: the one state record
// (display connection, atoms, shared-memory image, drop session, cursors).
#pragma once

#include "os/os_back_buffer.h"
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
    ATOM_NET_WM_PID,
    ATOM_NET_WM_ICON,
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
    ATOM_CLIPBOARD,
    ATOM_TARGETS,
    ATOM_TIMESTAMP,
    ATOM_TEXT,
    ATOM_INCR,
    ATOM_IMAGE_PNG,
    ATOM_IMAGE_BMP,
    ATOM_CLIPBOARD_PROPERTY, // where the clipboard's owner delivers what we asked for
    ATOM_NET_ACTIVE_WINDOW,
    ATOM_NET_WM_STATE_DEMANDS_ATTENTION,
    ATOM_NET_WM_STATE_SKIP_TASKBAR,
    ATOM_NET_WM_WINDOW_TYPE,
    ATOM_NET_WM_WINDOW_TYPE_NORMAL,
    ATOM_NET_WM_WINDOW_TYPE_UTILITY,
    ATOM_CLIPBOARD_MANAGER, // owned by the desktop's clipboard manager, when one runs
    ATOM_SAVE_TARGETS,      // asks the manager to copy what we hold before we go
    ATOM_MULTIPLE,          // several targets asked for in one request, as managers ask
    ATOM_ATOM_PAIR,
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

// One INCR transfer to a requestor: each deletion of its property asks for
// the next piece (x11_clipboard.cpp).
struct X11ClipboardTransfer {
    X11Window requestor;
    Atom property;
    Atom type;
    char *bytes; // the data being sent; null for a free slot
    i64 size;
    i64 offset;  // bytes sent so far
};

// The CLIPBOARD selection while we own it, and the window that owns it and
// receives the answers to our own requests.
struct X11Clipboard {
    X11Window window;
    char *bytes; // what we offer; null when we do not own the selection
    i64 size;
    bool is_picture; // a PNG file (image/png) rather than UTF-8 text
    Time owned_since;
    X11ClipboardTransfer transfers[8];
};

// Catches the X errors of the requests made while it is set, instead of
// reporting them (x11_trap_errors, x11_untrap_errors).
struct X11ErrorTrap {
    bool active;
    unsigned long first_serial; // the first request whose errors it catches
    int code;                   // of the first error caught; 0 for none
};

// A back buffer's pixels in a segment shared with the server, so that a
// present is a put without a copy, and the image that describes them at the
// buffer's current size (made at the first present of that size).
struct X11SharedPixels {
    void *pixels; // null for a free record
    XShmSegmentInfo segment; // NOTE: the image points at it, so records never move
    XImage *image;
};
const i32 X11_SHARED_PIXELS = 8; // more back buffers than this live on the heap

struct X11State {
    Display *display;
    int screen;
    X11Window root;
    Visual *visual; // 24-bit TrueColor, red mask 0xff0000
    int depth;
    Colormap colormap;
    Atom atoms[ATOM_COUNT];
    X11ErrorTrap error_trap;

    bool keys_down[256];      // by keycode: tells a held key's repeats apart
    Time key_press_time[256]; // by keycode: the last press delivered, to know an input method's copy of it
    u16 position_keys[256];   // by keycode: the virtual key of the key's place on the keyboard
    bool position_keys_loaded;
    u16 pending_text[32];     // character units still to deliver, one per pump
    i32 pending_text_count;
    Window *pending_text_window;

    XIM input_method;        // null when none could be opened: text then comes from the key's symbol
    XContext input_contexts; // each window's XIC, by X window id
    bool input_method_took_last; // so a key of code 0 handled now is the input method's own

    // Back buffers whose pixels live in segments shared with the server.
    X11SharedPixels shared_pixels[X11_SHARED_PIXELS];
    bool shm_checked;   // the extension has been looked for
    bool shm_usable;    // the extension exists and attaching has not been refused

    Cursor *cursors;    // CURSOR_TABLE_SIZE slots, 0 for an empty slot
    Cursor blank_cursor;
    u32 shown_cursor;   // kind last applied to the windows; CURSOR_TABLE_SIZE when none

    X11DropSession drop;
    X11Clipboard clipboard;
    int cursor_display_count; // os_show_cursor, os_hide_cursor: hidden below 0

    bool icon_loaded; // the icon file has been read (whether or not it held an icon)
    long *icon;       // _NET_WM_ICON items: width, height, ARGB pixels, per image
    i32 icon_items;
};
extern X11State x11;

// The display, opened with everything the backend needs on first call; null
// when no display can be reached.
Display *x11_display();

// Back-buffer memory in segments shared with the server where it accepts
// them, else on the heap (x11_present.cpp); installed when the display opens.
extern const BackBufferMemory X11_BACK_BUFFER_MEMORY;
// The record of shared pixels that starts at pixels; null for heap memory.
X11SharedPixels *x11_find_shared_pixels(const void *pixels);

// From the next request on, X errors are caught for the caller instead of
// being printed: an earlier request's error that arrives meanwhile does not
// count. x11_untrap_errors waits for the server, stops catching and gives the
// first error code caught, 0 when there was none.
void x11_trap_errors();
int x11_untrap_errors();

// Sets the window's class, process, machine and icon for the desktop.
void x11_set_desktop_properties(X11Window id);
// Reads the uncompressed 32-bit images of an ICO file into out, in the layout
// of _NET_WM_ICON (width, height, then 0xAARRGGBB pixels row by row from the
// top, per image), at most capacity items. Returns the items written; images
// it cannot read, or that do not fit, are passed over.
i32 x11_icon_from_ico(const u8 *bytes, i64 size, long *out, i32 capacity);

// Reads client and outer rectangles back from the server (client size 0 x 0
// while the window is minimised).
void x11_refresh_rectangles(Window *window);
// Rectangles refreshed, then EVENT_WINDOW_MOVED / EVENT_WINDOW_RESIZED for what
// changed, the back buffer following a size change.
void x11_update_geometry(Window *window);
// The close handling: runs once per window and ends with EVENT_WINDOW_CLOSED.
// `destroyed` tells that the X window is already gone.
void x11_close_window(Window *window, bool destroyed);
// Handles one event; `filtered` tells that the input method has taken it.
void x11_handle_event(XEvent *event, bool filtered);

// Virtual-key code of a keysym; 0 for keys the layer does not name.
u16 x11_key_from_keysym(u32 keysym);
// Virtual-key code of a key's place on the keyboard, by its XKB name ("AD04"
// is where R is on a US keyboard): letters, digits and punctuation keep their
// codes on layouts whose symbols are not Latin, as on the other platform.
// 0 for other keys.
u16 x11_key_from_key_name(const char *name);
// Fills position_keys from the keyboard's key names.
void x11_load_key_positions();

// The input method, opened with the display when the locale has one.
void x11_open_input_method(Display *display);
// A window's input context, made with the window (event_mask is what the
// window selects); its focus follows the window's.
void x11_create_input_context(X11Window id, long event_mask);
XIC x11_input_context(X11Window id); // null without one
void x11_destroy_input_context(X11Window id);
void x11_focus_input_context(X11Window id, bool focused);
// The text of a key press through the input context, as UTF-16 units (at
// most capacity); 0 when the press makes none.
i32 x11_lookup_text(XIC context, XKeyEvent *key, u16 *units, i32 capacity);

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

// Serves the clipboard's events (requests while we own CLIPBOARD, losing it,
// INCR transfers under way); false for events that are not the clipboard's.
bool x11_handle_clipboard_event(XEvent *event);
// The PNG file of the window's client area, or of the screen for null; the
// empty Str when it cannot be read. Owned by the caller.
Str x11_png_of_window(Window *window);

// WINDOW_CLICK_THROUGH, WINDOW_TOOL and WINDOW_APP on a window not yet mapped.
void x11_apply_window_flags(X11Window id, u32 flags);
// WINDOW_COLOR_KEY: the window's shape becomes the pixels of the presented
// width x height of the back buffer that are not black.
void x11_shape_color_key(Window *window, i32 width, i32 height);

