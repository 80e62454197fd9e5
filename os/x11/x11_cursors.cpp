// X11 cursors: the cursor table filled from the X cursor font, and showing a
// kind over every open window.
#include "os/x11/x11_private.h"

#include "base/base_memory.h"

#include <X11/cursorfont.h>

struct X11CursorShape {
    CursorKind kind;
    unsigned shape;
};

static const X11CursorShape x11_cursor_shapes[] = {
    {CURSOR_ARROW, XC_left_ptr},
    {CURSOR_HAND, XC_hand2},
    {CURSOR_WAIT, XC_watch},
    {CURSOR_IBEAM, XC_xterm},
    {CURSOR_CROSS, XC_crosshair},
    {CURSOR_NO, XC_X_cursor},
    {CURSOR_HELP, XC_question_arrow},
    {CURSOR_SIZE_ALL, XC_fleur},
    {CURSOR_SIZE_WE, XC_sb_h_double_arrow},
    {CURSOR_SIZE_NS, XC_sb_v_double_arrow},
    {CURSOR_SIZE_NWSE, XC_bottom_right_corner},
    {CURSOR_SIZE_NESW, XC_bottom_left_corner},
};

// NOTE: the table is built once per process. Font cursors are server
// resources, so a fresh table per window would leak twelve of them each time.
void os_load_cursors() {
    if (x11.cursors) return;
    Display *display = x11_display();
    if (!display) return;
    x11.cursors = (Cursor *)os_alloc_zeroed(CURSOR_TABLE_SIZE * sizeof(Cursor));
    for (const X11CursorShape &entry : x11_cursor_shapes) {
        x11.cursors[entry.kind] = XCreateFontCursor(display, entry.shape);
    }
    // Empty slots show this cursor of one transparent pixel.
    char empty = 0;
    Pixmap blank = XCreateBitmapFromData(display, x11.root, &empty, 1, 1);
    XColor black = {};
    x11.blank_cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);
}

static Cursor x11_cursor_of(u32 kind) {
    return x11.cursors[kind] ? x11.cursors[kind] : x11.blank_cursor;
}

void x11_apply_cursor(Window *window) {
    if (!x11.cursors || x11.shown_cursor >= CURSOR_TABLE_SIZE) return;
    XDefineCursor(x11.display, x11_window_id(window), x11_cursor_of(x11.shown_cursor));
}

void os_set_cursor(u32 kind) {
    os_load_cursors();
    kind &= 0xff;
    // The frame loop asks every frame: only a change reaches the server.
    if (!x11.cursors || kind >= CURSOR_TABLE_SIZE || kind == x11.shown_cursor) return;
    x11.shown_cursor = kind;
    for (i32 i = 0; i < window_list.count; i++) x11_apply_cursor(window_list.windows[i]);
}
