// The window procedure: system messages of our windows become the window
// layer's events, after the record has been brought up to date.
#include "os/win32/win32_private.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <shellapi.h>

// The raw input device of a mouse: generic desktop page, mouse usage.
static const USHORT RAW_USAGE_PAGE_GENERIC = 1;
static const USHORT RAW_USAGE_MOUSE = 2;

// DragQueryFileW's index that asks for the number of files.
static const UINT DROP_FILE_COUNT = 0xFFFFFFFF;
// UTF-16 units read of each dropped path, terminator included.
static const UINT DROP_PATH_UNITS = 1024;

// The mouse's raw input goes to the window even when it is in the background.
bool raw_mouse_register(Window *window, bool wanted) {
    RAWINPUTDEVICE device = {RAW_USAGE_PAGE_GENERIC, RAW_USAGE_MOUSE, RIDEV_REMOVE, nullptr};
    if (wanted) {
        device.dwFlags = RIDEV_INPUTSINK;
        device.hwndTarget = win32_window_handle(window);
    }
    return RegisterRawInputDevices(&device, 1, sizeof(device));
}

static void win32_deliver_focus(Window *window, bool gained) {
    window_focus_changed(window, gained);
    Event *event = event_begin(window, EVENT_FOCUS);
    event->focus.gained = gained ? 1 : 0;
    event_deliver();
}

static void win32_deliver_key(Window *window, EventKind kind, WPARAM key, u8 down) {
    Event *event = event_begin(window, kind);
    event->key.key = (u16)key;
    event->key.down = down;
    event_deliver();
}

// Bit 30 of a key-down message: the key was already down, an auto-repeat.
static void win32_deliver_key_down(Window *window, WPARAM key, LPARAM lparam) {
    bool repeat = (lparam >> 30) & 1;
    win32_deliver_key(window, repeat ? EVENT_KEY_REPEAT : EVENT_KEY, key, 1);
}

static bool win32_is_arrow(WPARAM key) {
    return key >= KEY_LEFT && key <= KEY_DOWN;
}

static void win32_cursor_position(i32 *x, i32 *y) {
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    *x = cursor.x;
    *y = cursor.y;
}

static void win32_deliver_button(Window *window, u16 button, bool pressed, LPARAM lparam) {
    u8 clicks = 0;
    if (pressed) {
        SetCapture(win32_window_handle(window));
        DoubleClickRule rule = {GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK),
                                GetSystemMetrics(SM_CYDOUBLECLK)};
        // The press point as the message carries it: signed 16-bit client pixels.
        clicks = double_click_register(button, (i16)LOWORD(lparam), (i16)HIWORD(lparam),
                                       (u32)GetMessageTime(), rule);
    } else {
        ReleaseCapture();
    }
    Event *event = event_begin(window, EVENT_MOUSE_BUTTON);
    event->mouse_button.button = button;
    win32_cursor_position(&event->mouse_button.x, &event->mouse_button.y);
    event->mouse_button.clicks = clicks;
    event_deliver();
}

// The dropped paths, each read into DROP_PATH_UNITS units (longer ones are
// cut), in UTF-8 with '/' separators, go into the shared drop buffer.
static void win32_deliver_drop(Window *window, HDROP drop) {
    POINT point = {0, 0};
    DragQueryPoint(drop, &point);
    UINT files = DragQueryFileW(drop, DROP_FILE_COUNT, nullptr, 0);
    // Each file's UTF-8 text and the pointer the drop buffer reads it from.
    u64 scratch_bytes = (u64)files * (sizeof(Str) + sizeof(char *));
    Str *texts = files > 0 && scratch_bytes <= UINT32_MAX
                     ? (Str *)os_alloc_zeroed((u32)scratch_bytes)
                     : nullptr;
    i32 count = texts ? (i32)files : 0;
    const char **paths = (const char **)(texts + count);
    for (i32 i = 0; i < count; i++) {
        wchar_t path[DROP_PATH_UNITS];
        UINT units = DragQueryFileW(drop, (UINT)i, path, DROP_PATH_UNITS);
        path[units < DROP_PATH_UNITS ? units : DROP_PATH_UNITS - 1] = 0;
        texts[i] = os_utf16_to_utf8((const u16 *)path);
        str_use_forward_slashes(texts[i]);
        paths[i] = texts[i].data ? texts[i].data : "";
    }
    DragFinish(drop);
    char *list = drop_buffer_fill(paths, count);
    for (i32 i = 0; i < count; i++) os_free_str(&texts[i]);
    os_free(texts);

    Event *event = event_begin(window, EVENT_FILES_DROPPED);
    event->files_dropped.x = point.x;
    event->files_dropped.y = point.y;
    event->files_dropped.paths = list;
    event->files_dropped.path_count = list ? count : 0;
    event_deliver();
}

LRESULT CALLBACK os_window_proc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    Window *window = window_list_find(handle);
    // Creation messages come here too, so the 8-bit default handler sets the caption.
    if (!window) return DefWindowProcA(handle, message, wparam, lparam);

    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_NCDESTROY:
        win32_close_window(window);
        break;
    case WM_MOVE: {
        if (window->flags & WINDOW_OPEN) win32_refresh_rectangles(window);
        Event *event = event_begin(window, EVENT_WINDOW_MOVED);
        event->window_moved.x = (i16)LOWORD(lparam);
        event->window_moved.y = (i16)HIWORD(lparam);
        event_deliver();
        break;
    }
    case WM_SIZE: {
        if (window->flags & WINDOW_OPEN) win32_refresh_rectangles(window);
        // NOTE: only a window that owns a back buffer gets its storage resized;
        // resizing a missing one would allocate pixels nobody frees.
        if (window->flags & WINDOW_BACK_BUFFER) os_resize_back_buffer(window);
        Event *event = event_begin(window, EVENT_WINDOW_RESIZED);
        event->window_resized.width = LOWORD(lparam);
        event->window_resized.height = HIWORD(lparam);
        event_deliver();
        break;
    }
    case WM_SETFOCUS: win32_deliver_focus(window, true); break;
    case WM_KILLFOCUS: win32_deliver_focus(window, false); break;
    case WM_KEYDOWN: win32_deliver_key_down(window, wparam, lparam); break;
    case WM_KEYUP: win32_deliver_key(window, EVENT_KEY, wparam, 0); break;
    case WM_CHAR: {
        if (wparam == KEY_BACKSPACE) break; // a key, not text
        Event *event = event_begin(window, EVENT_TEXT);
        event->text.code = wparam == '\r' ? '\n' : (u32)wparam;
        event_deliver();
        break;
    }
    // NOTE: a lone Alt skips the default handling, which would open the
    // system menu; Alt with any other key (Alt+F4) still reaches it.
    case WM_SYSKEYDOWN:
        if (wparam != KEY_ALT && !win32_is_arrow(wparam)) break;
        win32_deliver_key_down(window, wparam, lparam);
        if (wparam == KEY_ALT) return 0;
        break;
    case WM_SYSKEYUP:
        if (wparam != KEY_CONTROL && wparam != KEY_ALT && !win32_is_arrow(wparam)) break;
        win32_deliver_key(window, EVENT_KEY, wparam, 0);
        if (wparam == KEY_ALT) return 0;
        break;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
        Event *event = event_begin(window, EVENT_MOUSE_MOVE);
        win32_cursor_position(&event->mouse_move.x, &event->mouse_move.y);
        event_deliver();
        break;
    }
    case WM_LBUTTONDOWN: win32_deliver_button(window, MOUSE_BUTTON_LEFT, true, lparam); break;
    case WM_RBUTTONDOWN: win32_deliver_button(window, MOUSE_BUTTON_RIGHT, true, lparam); break;
    case WM_MBUTTONDOWN: win32_deliver_button(window, MOUSE_BUTTON_MIDDLE, true, lparam); break;
    case WM_LBUTTONUP: win32_deliver_button(window, MOUSE_BUTTON_LEFT, false, lparam); break;
    case WM_RBUTTONUP: win32_deliver_button(window, MOUSE_BUTTON_RIGHT, false, lparam); break;
    case WM_MBUTTONUP: win32_deliver_button(window, MOUSE_BUTTON_MIDDLE, false, lparam); break;
    case WM_MOUSEWHEEL: {
        Event *event = event_begin(window, EVENT_MOUSE_WHEEL);
        win32_cursor_position(&event->mouse_wheel.x, &event->mouse_wheel.y);
        // Whole notches, truncated toward zero: half a notch is none.
        event->mouse_wheel.delta = (i32)(GET_WHEEL_DELTA_WPARAM(wparam) / (f64)WHEEL_DELTA);
        event_deliver();
        break;
    }
    case WM_DROPFILES: win32_deliver_drop(window, (HDROP)wparam); break;
    default: break;
    }
    return DefWindowProcA(handle, message, wparam, lparam);
}
