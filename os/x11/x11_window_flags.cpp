// The creation flags that other systems take as extended window styles, made
// with X11 means: a click-through window has an empty input shape, a tool
// window is a utility window that skips the task bar, an app window always
// has a task bar entry, and a colour-keyed window's shape leaves out the
// black pixels of the picture last presented.
#include "os/x11/x11_private.h"

#include "base/base_memory.h"

#include <X11/Xatom.h>

#define Window X11Window
#include <X11/extensions/shape.h>
#undef Window

static bool x11_has_shape() {
    int event_base, error_base;
    return XShapeQueryExtension(x11.display, &event_base, &error_base);
}

void x11_apply_window_flags(X11Window id, u32 flags) {
    if ((flags & WINDOW_CLICK_THROUGH) && x11_has_shape()) {
        // No input region: pointer events go to whatever lies below.
        XShapeCombineRectangles(x11.display, id, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
    if (flags & (WINDOW_TOOL | WINDOW_APP)) {
        Atom type = x11.atoms[(flags & WINDOW_TOOL) ? ATOM_NET_WM_WINDOW_TYPE_UTILITY
                                                    : ATOM_NET_WM_WINDOW_TYPE_NORMAL];
        XChangeProperty(x11.display, id, x11.atoms[ATOM_NET_WM_WINDOW_TYPE], XA_ATOM, 32,
                        PropModeReplace, (unsigned char *)&type, 1);
    }
    // An app window keeps its task bar entry even as a tool window.
    if ((flags & WINDOW_TOOL) && !(flags & WINDOW_APP)) {
        Atom skip = x11.atoms[ATOM_NET_WM_STATE_SKIP_TASKBAR];
        // Appended: the state may already hold other entries.
        XChangeProperty(x11.display, id, x11.atoms[ATOM_NET_WM_STATE], XA_ATOM, 32, PropModeAppend,
                        (unsigned char *)&skip, 1);
    }
}

void x11_shape_color_key(Window *window, i32 width, i32 height) {
    if (!x11_has_shape()) return;
    // One rectangle per run of pixels that are not black, row by row.
    const Bitmap &buffer = window->back_buffer;
    i32 capacity = 64, count = 0;
    XRectangle *runs = (XRectangle *)os_alloc((u32)capacity * sizeof(XRectangle));
    for (i32 y = 0; runs && y < height; y++) {
        const u32 *row = buffer.pixels + (size_t)y * (size_t)buffer.width;
        for (i32 x = 0; x < width;) {
            if ((row[x] & 0xFFFFFF) == 0) {
                x++;
                continue;
            }
            i32 start = x;
            while (x < width && (row[x] & 0xFFFFFF) != 0) x++;
            if (count == capacity) {
                capacity *= 2;
                XRectangle *grown = (XRectangle *)os_realloc(runs, (u32)capacity * sizeof(XRectangle));
                if (!grown) break;
                runs = grown;
            }
            runs[count++] = XRectangle{(short)start, (short)y, (unsigned short)(x - start), 1};
        }
    }
    if (!runs) return;
    XShapeCombineRectangles(x11.display, x11_window_id(window), ShapeBounding, 0, 0, runs, count,
                            ShapeSet, YXBanded);
    os_free(runs);
}
