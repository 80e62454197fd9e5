// Backend-independent pieces of the window layer that every backend calls:
// event delivery, the double-click memory, the drop buffer, the window and
// monitor lists, the raw mouse's bookkeeping, and the placement arithmetic.
#pragma once

#include "os/os.h"

// --- events (os_events.cpp) ----------------------------------------------------
// The one reusable event record: stores window and kind and returns the record
// so the caller can write the payload; the other payload bytes keep their values.
Event *event_begin(Window *window, EventKind kind);
// Hands the record to the installed callback, if there is one.
void event_deliver();

// Double-click rule of one system: a press completes a double-click when it
// comes less than time_ms after the remembered press of the same button and
// lies less than width/height client pixels away from it.
struct DoubleClickRule {
    u32 time_ms;
    i32 width, height;
};
// Clicks (1 or 2) of a press of button (260 to 262) at client pixels (x, y),
// message time in milliseconds; updates the button's memory.
u8 double_click_register(u16 button, i32 x, i32 y, u32 time_ms, DoubleClickRule rule);

// Process-wide drop buffer, reused from drop to drop.
struct DropBuffer {
    char *bytes;
    u32 capacity;
};
extern DropBuffer drop_buffer;
// Fills the drop buffer with count NUL-terminated UTF-8 paths (already with '/'
// separators): each path and a NUL, then one more NUL. Sized by
// 1 + sum(UTF-16 units * 4 + 2), growing when too small. Returns the bytes.
char *drop_buffer_fill(const char *const *paths, i32 count);

// What a queued system message is to the pump. Each backend sorts its own
// messages into these; the rules below are the same everywhere.
enum QueuedKind : u8 {
    QUEUED_NONE,     // no message (nothing queued behind, or none for that window)
    QUEUED_INPUT,    // a key, button or wheel turn: each one counts, one a frame
    QUEUED_MOTION,   // the pointer moved; where to is read when it is handled
    QUEUED_GEOMETRY, // moved, resized, shown or hidden; the rectangles are read when handled
    QUEUED_EXPOSURE, // the window's picture must be shown again
    QUEUED_CLOSE,    // the window is asked to close, or is gone
    QUEUED_OTHER,    // protocol traffic answered in order (focus, drops, clipboard)
};
// Whether the pump drops a queued message of `kind` without spending a frame
// on it. `next` is the message queued right behind it for the same window;
// `close_behind` tells that a close request of that window waits further
// back. A message that only says "something changed" (motion, geometry,
// exposure) is dropped when the next one says the same, so only the last of
// a pile counts; in front of a close, input no frame will read is dropped
// too, while moves and resizes (their last) and protocol traffic still go
// through so that the window's last rectangle is the one remembered.
bool queued_message_dropped(QueuedKind kind, QueuedKind next, bool close_behind);

// window_list: room for 4 at first, doubling when full.
void window_list_add(Window *window);
Window *window_list_find(void *handle);      // null when no open window has it
void window_list_remove(Window *window);     // later entries move down, order kept

// --- the raw mouse (os_raw_mouse.cpp) ------------------------------------------------
// Per OS: asks the system for the process-wide raw mouse registration on behalf
// of `window`, or with `wanted` false drops it; true when the system took it.
bool raw_mouse_register(Window *window, bool wanted);
// Takes the registration for an open window that wants it and marks it active.
void raw_mouse_take(Window *window);
// Drops the registration that `window` holds, for every window.
void raw_mouse_release(Window *window);
// A focus change: the window's focused flag, and the raw mouse following it.
void window_focus_changed(Window *window, bool gained);

// --- monitors and placement (os_window_common.cpp) -----------------------------------
// Allocates monitor_list's storage (8 records) when it has none.
void monitor_list_reserve();
// Appends a zero-filled record, doubling the capacity when full.
Monitor *monitor_list_add();
// The fallback when a monitor's information cannot be read: work area (x, y, 0, 0).
void monitor_info_unavailable(Monitor *monitor);
// The refresh-rate and size fallbacks, given the monitor's rectangle size.
void monitor_apply_fallbacks(Monitor *monitor, i32 rect_width, i32 rect_height);
// Top-left outer position that centres an outer size on a work area of the
// given size (the work area's own origin is not added).
void center_position(i32 work_width, i32 work_height, i32 outer_width, i32 outer_height,
                     i32 *x, i32 *y);
// Where os_center_window puts an open window: its outer position centred on
// the first monitor's work area. False (nothing to move) for a null or closed
// window or when no monitor is known.
bool window_center_target(const Window *window, i32 *x, i32 *y);
