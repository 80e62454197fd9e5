// Event delivery, the per-button double-click memory, the drop buffer, the
// list of open windows and the rules for folding queued messages: the parts
// of message translation every backend shares.
#include "os/os_shared.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <stdlib.h>
#include <string.h>

WindowList window_list;
DropBuffer drop_buffer;

static Event event_record;
static EventCallback event_callback;

// Last single press of one button. `armed` is cleared by a completed
// double-click so that a third quick press counts as a single click again.
struct ButtonPressMemory {
    i16 x, y;
    u32 time_ms;
    bool armed;
};
static ButtonPressMemory button_presses[3]; // left, middle, right

void os_set_event_callback(EventCallback callback) {
    event_callback = callback;
}

Event *event_begin(Window *window, EventKind kind) {
    event_record.window = window;
    event_record.kind = kind;
    return &event_record;
}

void event_deliver() {
    if (event_callback) event_callback(&event_record);
}

u8 double_click_register(u16 button, i32 x, i32 y, u32 time_ms, DoubleClickRule rule) {
    ButtonPressMemory *memory = &button_presses[(button - MOUSE_BUTTON_LEFT) % 3];
    // The press point is a signed 16-bit client coordinate on every system.
    i16 press_x = (i16)x, press_y = (i16)y;
    // NOTE: the elapsed time is an unsigned difference, so a press just after
    // the millisecond clock wraps still compares correctly with one before it.
    u32 elapsed = time_ms - memory->time_ms;
    bool double_click = memory->armed && elapsed < rule.time_ms &&
                        abs(memory->x - press_x) < rule.width &&
                        abs(memory->y - press_y) < rule.height;
    if (double_click) {
        memory->armed = false;
        return 2;
    }
    memory->x = press_x;
    memory->y = press_y;
    memory->time_ms = time_ms;
    memory->armed = true;
    return 1;
}

bool queued_message_dropped(QueuedKind kind, QueuedKind next, bool close_behind) {
    switch (kind) {
    case QUEUED_MOTION:
    case QUEUED_EXPOSURE: return close_behind || next == kind;
    case QUEUED_GEOMETRY: return next == kind;
    case QUEUED_INPUT: return close_behind;
    case QUEUED_NONE:
    case QUEUED_CLOSE:
    case QUEUED_OTHER: return false;
    }
    return false;
}

char *drop_buffer_fill(const char *const *paths, i32 count) {
    u64 needed = 1;
    for (i32 i = 0; i < count; i++) {
        needed += (u64)utf8_to_utf16(paths[i], nullptr, 0) * 4 + 2;
    }
    if (needed > UINT32_MAX) return nullptr;
    if (!drop_buffer.bytes) {
        drop_buffer.bytes = (char *)os_alloc((u32)needed);
        drop_buffer.capacity = (u32)needed;
    } else if (drop_buffer.capacity < needed) {
        drop_buffer.bytes = (char *)os_realloc(drop_buffer.bytes, (u32)needed);
        drop_buffer.capacity = (u32)needed;
    }
    char *at = drop_buffer.bytes;
    for (i32 i = 0; i < count; i++) {
        size_t length = strlen(paths[i]);
        memcpy(at, paths[i], length + 1);
        at += length + 1;
    }
    *at = 0;
    return drop_buffer.bytes;
}

void window_list_add(Window *window) {
    if (window_list.count == window_list.capacity) {
        i32 capacity = window_list.capacity ? window_list.capacity * 2 : 4;
        u32 bytes = (u32)capacity * (u32)sizeof(Window *);
        window_list.windows = window_list.windows
                                  ? (Window **)os_realloc(window_list.windows, bytes)
                                  : (Window **)os_alloc(bytes);
        window_list.capacity = capacity;
    }
    window_list.windows[window_list.count++] = window;
}

Window *window_list_find(void *handle) {
    for (i32 i = 0; i < window_list.count; i++) {
        if (window_list.windows[i]->handle == handle) return window_list.windows[i];
    }
    return nullptr;
}

void window_list_remove(Window *window) {
    for (i32 i = 0; i < window_list.count; i++) {
        if (window_list.windows[i] != window) continue;
        memmove(&window_list.windows[i], &window_list.windows[i + 1],
                (size_t)(window_list.count - i - 1) * sizeof(Window *));
        window_list.count--;
        return;
    }
}
