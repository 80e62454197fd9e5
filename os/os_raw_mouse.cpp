// The raw mouse's bookkeeping that every backend shares: a window that wants
// it takes the process-wide registration while it has the focus and gives it
// up when the focus leaves; the system call is the backend's
// (raw_mouse_register).
#include "os/os_input.h"
#include "os/os_shared.h"

void raw_mouse_take(Window *window) {
    if (!window_is_open(window) || !(window->raw_mouse & RAW_MOUSE_WANTED)) return;
    // NOTE: only a registration the system accepted counts as in place, so a
    // refused one is tried again at the next focus gain.
    if (!(window->raw_mouse & RAW_MOUSE_REGISTERED) && raw_mouse_register(window, true)) {
        window->raw_mouse |= RAW_MOUSE_REGISTERED;
    }
    window->raw_mouse |= RAW_MOUSE_ACTIVE;
}

void raw_mouse_release(Window *window) {
    window->raw_mouse &= (u8)~RAW_MOUSE_ACTIVE;
    raw_mouse_register(window, false);
    // The registration is process-wide: no window holds it any more.
    for (i32 i = 0; i < window_list.count; i++) {
        window_list.windows[i]->raw_mouse &= (u8)~RAW_MOUSE_REGISTERED;
    }
}

void window_focus_changed(Window *window, bool gained) {
    if (gained) {
        window->flags |= WINDOW_FOCUSED;
        raw_mouse_take(window);
    } else {
        window->flags &= (u16)~WINDOW_FOCUSED;
        if ((window->flags & WINDOW_OPEN) && (window->raw_mouse & RAW_MOUSE_ACTIVE)) raw_mouse_release(window);
    }
}

void os_enable_raw_mouse(Window *window) {
    if (!window_is_open(window)) return;
    window->raw_mouse |= RAW_MOUSE_WANTED;
    raw_mouse_take(window);
}

void os_disable_raw_mouse(Window *window) {
    if (!window_is_open(window)) return;
    window->raw_mouse &= (u8)~RAW_MOUSE_WANTED;
    if (window->raw_mouse & RAW_MOUSE_ACTIVE) raw_mouse_release(window);
}
