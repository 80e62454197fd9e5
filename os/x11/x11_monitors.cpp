// X11 monitors from XRandR (one per active crtc), with the work area the
// window manager publishes and the screen itself as the last fallback.
#include "os/x11/x11_private.h"

#include "base/base_str.h"

#include <string.h>

// Fills the shared monitor_list afresh from the X server. Each active crtc gives one monitor, with
// its position, mode, refresh rate and name, and if none can be added the whole screen stands in
// as one. Both routes then set a work area, clipped from the window manager's published rectangle,
// and end in monitor_apply_fallbacks. Positions and sizes are in root window coordinates, which
// lets the two rectangles be intersected directly.
struct X11Rect {
    i32 x, y, width, height;
};

// The current desktop's work area from _NET_WORKAREA, if the window manager
// publishes one.
static bool x11_read_work_area(X11Rect *area) {
    // Stays 0, the first desktop, when the property cannot be read.
    long desktop = 0;
    x11_read_longs(x11.root, x11.atoms[ATOM_NET_CURRENT_DESKTOP], &desktop, 1);
    // Keeps the index within the 64 rectangles that the buffer below can hold.
    if (desktop < 0 || desktop > 63) desktop = 0;
    long values[4 * 64];
    // The property holds four longs per desktop, so only those up to the current one are
    // requested: desktop 2 needs 12 values and its rectangle starts at values[8].
    i32 count = x11_read_longs(x11.root, x11.atoms[ATOM_NET_WORKAREA], values,
                               (i32)(4 * (desktop + 1)));
    if (count < 4 * (desktop + 1)) return false;
    const long *rect = &values[4 * desktop];
    *area = X11Rect{(i32)rect[0], (i32)rect[1], (i32)rect[2], (i32)rect[3]};
    return true;
}

// The work area is the published one clipped to the monitor, else the monitor.
static void x11_set_work_area(Monitor *monitor, i32 width, i32 height) {
    X11Rect work = {monitor->x, monitor->y, width, height};
    X11Rect area;
    if (x11_read_work_area(&area)) {
        // The intersection of both rectangles. A monitor at 1920,0 of 1920x1080 and an area at
        // 0,27 of 3840x1053 give 1920,27 with 1920x1053.
        i32 left = area.x > work.x ? area.x : work.x;
        i32 top = area.y > work.y ? area.y : work.y;
        i32 right = area.x + area.width < work.x + width ? area.x + area.width : work.x + width;
        i32 bottom =
            area.y + area.height < work.y + height ? area.y + area.height : work.y + height;
        // An area that misses this monitor leaves an empty intersection, and the full monitor is
        // kept.
        if (right > left && bottom > top) work = X11Rect{left, top, right - left, bottom - top};
    }
    monitor->work_x = work.x;
    monitor->work_y = work.y;
    monitor->work_width = work.width;
    monitor->work_height = work.height;
}

// Dot clock / (htotal * vtotal), rounded; 0 when the mode does not say.
static i32 x11_refresh_rate(const XRRModeInfo *mode) {
    if (mode->dotClock == 0 || mode->hTotal == 0 || mode->vTotal == 0) return 0;
    // For example, 148500000 / (2200 * 1125) is 60. Adding 0.5 before the cast rounds 59.94 up to
    // 60 instead of cutting it to 59.
    return (i32)((f64)mode->dotClock / ((f64)mode->hTotal * (f64)mode->vTotal) + 0.5);
}

// The caller guarantees at least one output, since outputs[0] is read unconditionally. The
// position must be stored before x11_set_work_area, which reads it from the monitor.
static void x11_add_crtc_monitor(Display *display, XRRScreenResources *resources,
                                 XRRCrtcInfo *crtc, RRCrtc id, RROutput primary) {
    Monitor *monitor = monitor_list_add();
    monitor->x = crtc->x;
    monitor->y = crtc->y;
    monitor->handle = (void *)(uintptr_t)id;

    XRROutputInfo *output = XRRGetOutputInfo(display, resources, crtc->outputs[0]);
    if (output) {
        // Mirrored outputs share a crtc, so any of them may be the primary one, though the name
        // comes from the first.
        for (int i = 0; i < crtc->noutput; i++) {
            if (crtc->outputs[i] == primary) monitor->flags |= MONITOR_PRIMARY;
        }
        x11_set_work_area(monitor, (i32)crtc->width, (i32)crtc->height);
        // Copied because XRRFreeOutputInfo releases the original name.
        monitor->name = str_copy(output->name, output->nameLen);
        XRRFreeOutputInfo(output);
    } else {
        monitor_info_unavailable(monitor);
    }

    for (int i = 0; i < resources->nmode; i++) {
        const XRRModeInfo *mode = &resources->modes[i];
        if (mode->id != crtc->mode) continue;
        // A mode's size is given unrotated: 1920x1080 turned by 90 degrees is reported as
        // 1080x1920. The crtc's own size already includes the rotation.
        bool sideways = crtc->rotation & (RR_Rotate_90 | RR_Rotate_270);
        monitor->width = (i32)(sideways ? mode->height : mode->width);
        monitor->height = (i32)(sideways ? mode->width : mode->height);
        monitor->refresh_rate = x11_refresh_rate(mode);
    }
    monitor_apply_fallbacks(monitor, (i32)crtc->width, (i32)crtc->height);
}

// Appends one monitor per active crtc; returns how many were added.
static i32 x11_add_randr_monitors(Display *display) {
    int event_base, error_base, major = 0, minor = 0;
    // XRRGetScreenResourcesCurrent and XRRGetOutputPrimary need RandR 1.3; older servers take the
    // whole-screen route.
    if (!XRRQueryExtension(display, &event_base, &error_base) ||
        !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 3)) {
        return 0;
    }
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, x11.root);
    if (!resources) return 0;
    RROutput primary = XRRGetOutputPrimary(display, x11.root);
    i32 added = 0;
    for (int i = 0; i < resources->ncrtc; i++) {
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!crtc) continue;
        // A crtc without a mode or outputs shows nothing and is not counted, so a result of 0
        // brings in the screen monitor.
        if (crtc->mode != None && crtc->noutput > 0) {
            x11_add_crtc_monitor(display, resources, crtc, resources->crtcs[i], primary);
            added++;
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return added;
}

// Without RandR or active outputs the whole screen is the one monitor.
static void x11_add_screen_monitor(Display *display) {
    Monitor *monitor = monitor_list_add();
    monitor->flags = MONITOR_PRIMARY;
    monitor->width = DisplayWidth(display, x11.screen);
    monitor->height = DisplayHeight(display, x11.screen);
    x11_set_work_area(monitor, monitor->width, monitor->height);
    monitor_apply_fallbacks(monitor, monitor->width, monitor->height);
}

// Either pointer may be null. The list handed out is the shared array itself, not a copy, and
// without a display no monitor is added.
void os_enumerate_monitors(i32 *count, Monitor **list) {
    monitor_list_reserve();
    Display *display = x11_display();
    if (display && x11_add_randr_monitors(display) == 0) x11_add_screen_monitor(display);
    if (count) *count = monitor_list.count;
    if (list) *list = monitor_list.monitors;
}
