// The platform window layer: process set-up, clock and sleeps, system facts,
// cursors, windows with their events, monitors and placement, the back buffer
// and its presentation, standard output and the fatal error.
//
// How to use it: call os_init_process first; open a window with
// os_open_window; install one EventCallback; call os_pump_messages once per
// frame (it handles at most one pending system message, a queued close
// first); draw into window->back_buffer and hand it over with os_present.
//
// "per OS" marks what each backend owes (os/posix/ for the process and clock
// parts on Linux, os/x11/ for windows; os/win32/ on Windows); "once" what is
// written a single time in os/ and shared by every backend.
#pragma once

#include "base/base_types.h"

// --- process, clock, sleeps, system facts (per OS) ---------------------------
void os_init_process(); // records the tick frequency; makes the process DPI-aware where that exists; holds a 1 ms system timer period where sleeps need one
u64 os_get_ticks();
u64 os_ticks_to_microseconds(u64 ticks);
u64 os_get_time_microseconds();
void os_sleep_microseconds(u32 duration); // sleeps duration / 1000 whole milliseconds
void os_sleep_milliseconds(i32 duration);
void os_sleep_seconds(i32 duration);
i32 os_get_cpu_core_count();   // logical processors
u64 os_get_installed_memory(); // bytes
void os_write_stdout(i64 length, const void *bytes); // failures are ignored
[[noreturn]] void os_fatal_error(const char *message);

// Once: ticks * 1000000 / frequency without overflowing 64 bits.
u64 ticks_to_microseconds(u64 ticks, u64 ticks_per_second);

// --- cursors (per OS) ----------------------------------------------------------
typedef u8 CursorKind;
enum : CursorKind {
    CURSOR_NONE = 0,
    CURSOR_ARROW = 1,
    CURSOR_HAND = 2,
    CURSOR_WAIT = 3,
    CURSOR_IBEAM = 4,
    CURSOR_CROSS = 5,
    CURSOR_NO = 6,
    CURSOR_HELP = 7,
    CURSOR_SIZE_ALL = 8,
    CURSOR_SIZE_WE = 9,
    CURSOR_SIZE_NS = 10,
    CURSOR_SIZE_NWSE = 11,
    CURSOR_SIZE_NESW = 12,
    CURSOR_TABLE_SIZE = 32, // kinds 13 to 31 are empty slots: no cursor shown
};
void os_load_cursors();
void os_set_cursor(u32 kind); // low 8 bits taken; 32 and above ignored

// --- windows -------------------------------------------------------------------
enum : u16 {
    WINDOW_OPEN = 0x0001,
    WINDOW_FOCUSED = 0x0002,
    WINDOW_POPUP = 0x0008,
    WINDOW_BACK_BUFFER = 0x0010,
    WINDOW_BORDERLESS = 0x0040,
    WINDOW_FIXED_SIZE = 0x0080,
    WINDOW_HIDDEN = 0x0100,
    WINDOW_COLOR_KEY = 0x0200,
    WINDOW_TOPMOST = 0x0400,
    WINDOW_APP = 0x0800,
    WINDOW_CLICK_THROUGH = 0x2000,
    WINDOW_TOOL = 0x8000,
};

enum : u8 {
    RAW_MOUSE_WANTED = 1,
    RAW_MOUSE_ACTIVE = 2,
    RAW_MOUSE_REGISTERED = 4,
};

// One top-level window; rectangles in screen pixels.
struct Window {
    u16 flags;
    i32 client_x, client_y;
    i32 client_width, client_height;
    i32 outer_x, outer_y, outer_width, outer_height;
    void *handle;         // the native window (HWND; the X window id on X11)
    void *device_context; // the window's own drawing context (HDC; the GC on X11)
    u8 raw_mouse;
    Bitmap back_buffer;
};

// The open windows; closing a window removes it but never frees the record (once).
struct WindowList {
    Window **windows;
    i32 count;
    i32 capacity;
};
extern WindowList window_list;

// --- events --------------------------------------------------------------------
typedef u8 EventKind;
enum : EventKind {
    EVENT_MOUSE_MOVE = 1,
    EVENT_MOUSE_BUTTON = 2,
    EVENT_MOUSE_WHEEL = 3,
    EVENT_KEY = 4,
    EVENT_KEY_REPEAT = 5,
    EVENT_TEXT = 6,
    EVENT_WINDOW_MOVED = 7,
    EVENT_WINDOW_RESIZED = 8,
    EVENT_FOCUS = 10,
    EVENT_FILES_DROPPED = 11,
    EVENT_WINDOW_CLOSED = 12,
};

// Mouse button numbers, shared with the input table.
enum : u16 {
    MOUSE_BUTTON_LEFT = 260,
    MOUSE_BUTTON_MIDDLE = 261,
    MOUSE_BUTTON_RIGHT = 262,
};

// Virtual-key codes the layer can name beyond letters and digits (which are
// their upper-case ASCII codes).
enum : u16 {
    KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_SHIFT = 16, KEY_CONTROL = 17,
    KEY_ALT = 18, KEY_PAUSE = 19, KEY_CAPS_LOCK = 20, KEY_ESCAPE = 27, KEY_SPACE = 32,
    KEY_PAGE_UP = 33, KEY_PAGE_DOWN = 34, KEY_END = 35, KEY_HOME = 36, KEY_LEFT = 37,
    KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40, KEY_PRINT_SCREEN = 44, KEY_INSERT = 45,
    KEY_DELETE = 46, KEY_LEFT_WINDOWS = 91, KEY_RIGHT_WINDOWS = 92, KEY_MENU = 93,
    KEY_NUMPAD_0 = 96, KEY_MULTIPLY = 106, KEY_ADD = 107, KEY_SUBTRACT = 109,
    KEY_DECIMAL = 110, KEY_DIVIDE = 111, KEY_F1 = 112, KEY_F24 = 135, KEY_NUM_LOCK = 144,
    KEY_SCROLL_LOCK = 145, KEY_LEFT_SHIFT = 160, KEY_RIGHT_SHIFT = 161,
    KEY_LEFT_CONTROL = 162, KEY_RIGHT_CONTROL = 163, KEY_LEFT_ALT = 164, KEY_RIGHT_ALT = 165,
    KEY_SEMICOLON = 186, KEY_EQUALS = 187, KEY_COMMA = 188, KEY_MINUS = 189,
    KEY_PERIOD = 190, KEY_SLASH = 191, KEY_GRAVE = 192, KEY_LEFT_BRACKET = 219,
    KEY_BACKSLASH = 220, KEY_RIGHT_BRACKET = 221, KEY_APOSTROPHE = 222,
};

struct EventMouseMove { i32 x, y; };                          // screen pixels
struct EventMouseButton { u16 button; i32 x, y; u8 clicks; }; // clicks: 0 release, 1 press, 2 double-click
struct EventMouseWheel { i32 x, y, delta; };                  // delta: whole notches, + away from the user
struct EventKey { u16 key; u8 down; };
struct EventText { u32 code; };                               // one UTF-16 unit
struct EventWindowMoved { i32 x, y; };                        // client area's screen position
struct EventWindowResized { i32 width, height; };             // client size
struct EventFocus { u8 gained; };
struct EventFilesDropped { i32 x, y; char *paths; i32 path_count; }; // client pixels; NUL-separated, NUL-ended

// The one reusable event record; bytes of other kinds keep what earlier events left.
struct Event {
    EventKind kind;
    Window *window;
    union {
        EventMouseMove mouse_move;
        EventMouseButton mouse_button;
        EventMouseWheel mouse_wheel;
        EventKey key;
        EventText text;
        EventWindowMoved window_moved;
        EventWindowResized window_resized;
        EventFocus focus;
        EventFilesDropped files_dropped;
    };
};
typedef int (*EventCallback)(Event *event); // the result is ignored

Window *os_open_window(i32 width, i32 height, Str title, u32 flags); // per OS; null on failure
void os_set_event_callback(EventCallback callback);                  // once
// Per OS; handles at most one pending message: 1 if one was handled, else 0.
// A close request is looked for through the whole queue and taken first,
// together with the moves and resizes of its window queued before it, so a
// backlog of input cannot hold it up; messages that only say something
// changed (motions, exposures, geometry) fold into the last of a run.
int os_pump_messages();

// --- back buffer -----------------------------------------------------------------
void os_create_back_buffer(Window *window); // once
void os_resize_back_buffer(Window *window); // once; to the client size
// Once: the back buffer takes width x height, its storage growing when needed.
void os_size_back_buffer(Window *window, i32 width, i32 height);
void os_free_back_buffer(Window *window);   // once
void os_present(Window *window);            // per OS

// --- monitors and placement -------------------------------------------------------
enum : u8 { MONITOR_PRIMARY = 1 };

struct Monitor {
    u8 flags;
    i32 work_x, work_y, work_width, work_height;
    i32 x, y;
    i32 width, height;
    i32 refresh_rate; // Hz
    Str name;
    void *handle;
};

struct MonitorList {
    Monitor *monitors;
    i32 count;
    i32 capacity;
};
extern MonitorList monitor_list;

void os_enumerate_monitors(i32 *count, Monitor **list); // per OS; appends to monitor_list
Monitor *os_get_monitors();                             // once; enumerates on first use
// Per OS: the screen's density in dots per inch as the system gives it (the X
// resources' Xft.dpi, else a clearly dense monitor's physical size; the
// system DPI on Windows), 96 when it gives none.
i32 os_get_screen_dpi();
void os_center_window(Window *window);                  // per OS
void os_set_window_bordered(Window *window, bool bordered); // per OS
void os_set_window_topmost(Window *window, bool topmost);   // per OS
// Once: the system window style and extended style for a window's flags
// (numeric values of the Win32 styles; other backends read the same bits).
void os_window_style_from_flags(u16 flags, u32 *style, u32 *extended_style);
