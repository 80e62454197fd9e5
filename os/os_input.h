// Acting on the desktop as a user would: the cursor and mouse buttons read
// back, synthetic presses, releases, moves and typed text; and the window
// operations the game does not need (raw mouse, cursor display, focus,
// minimise, restore, destroy, hide, show, flash, move and resize).
//
// Synthetic input enters the system's input stream and goes to whichever
// window has the focus. Every operation that takes a window does nothing
// unless the pointer is not null and the window is open.
//
// "per OS" marks what each backend owes (os/win32/, os/x11/); "once" what is
// written a single time in os/os_input_common.cpp and os/os_window_placement.cpp.
#pragma once

#include "os/os.h"

// --- synthetic input (per OS) ----------------------------------------------------
// The cursor in screen pixels; both -1 when the system cannot tell.
void os_get_cursor_position(i32 *x, i32 *y);
// For MOUSE_BUTTON_LEFT, _MIDDLE and _RIGHT: whether it is held; true for any
// other code.
bool os_is_mouse_button_down(u16 button);
void os_press_mouse_button(u16 button);   // other codes send nothing
void os_release_mouse_button(u16 button);
// Relative move; the system applies its pointer acceleration. Returns the
// records the system took (1, or 0 when it took none).
int os_move_mouse_by(i32 dx, i32 dy);
// Move to a point given on the scale 0 to 65535 across the primary screen.
int os_move_mouse_to(i32 x, i32 y);
// Keys of synthetic_key_accepted only; others send nothing.
void os_press_key(u16 key);
void os_release_key(u16 key);
// Types the NUL-terminated text by pressing the keys that produce it (the
// typing table below); no modifier is left held.
void os_type_text(const char *text);

// --- window operations (per OS) --------------------------------------------------
void os_enable_raw_mouse(Window *window);  // raw_mouse bits of the Window record
void os_disable_raw_mouse(Window *window);
int os_show_cursor(); // until the cursor display count is 0 or more; returns it
int os_hide_cursor(); // until the count is below 0; returns it
void os_focus_window(Window *window);
void os_minimize_window(Window *window);
void os_restore_window(Window *window);
void os_destroy_window(Window *window); // through the close handling: EVENT_WINDOW_CLOSED
void os_hide_window(Window *window);
void os_show_window(Window *window);
void os_flash_window(Window *window);   // asks for attention until the window is in front

// Moves and sizes the window's outer rectangle (frame included) in screen
// pixels, without repainting; the stored rectangles follow when the system
// reports the change.
void os_place_window_outer(Window *window, Rect outer);

// --- moving and resizing (once, through os_place_window_outer) -------------------
void os_set_window_rect(Window *window, i32 x, i32 y, i32 w, i32 h);        // outer rectangle
void os_set_window_client_rect(Window *window, i32 x, i32 y, i32 w, i32 h); // client rectangle
void os_move_window(Window *window, i32 x, i32 y);         // outer top-left corner
void os_move_window_client(Window *window, i32 x, i32 y);  // client top-left corner
void os_resize_window(Window *window, i32 w, i32 h);        // outer size
void os_resize_window_client(Window *window, i32 w, i32 h); // client size

// The outer rectangle each of the six asks for, from the window's rectangles
// as last refreshed.
enum WindowPlacement : u8 {
    PLACE_SET_RECT,
    PLACE_SET_CLIENT_RECT,
    PLACE_MOVE,
    PLACE_MOVE_CLIENT,
    PLACE_RESIZE,
    PLACE_RESIZE_CLIENT,
};
Rect window_placement_rect(const Window *window, WindowPlacement placement, i32 x, i32 y, i32 w,
                           i32 h);

// --- shared pieces (once) --------------------------------------------------------
void os_toggle_window_fullscreen(Window *window); // not built yet: prints a TODO line
// True for a window the operations act on: not null and open.
bool window_is_open(const Window *window);
// The keys os_press_key and os_release_key send.
bool synthetic_key_accepted(u16 key);
// A point on the 0 to 65535 scale as a pixel of a screen `size` pixels long
// starting at `origin`.
i32 absolute_to_pixel(i32 normalised, i32 origin, i32 size);

// How one byte of a typed text is made: `key` with the modifiers of `flags`.
enum : u8 {
    TYPING_SHIFT = 1,       // Shift held
    TYPING_ALTGR = 2,       // AltGr held (Control and Alt together where there is no AltGr key)
    TYPING_SPACE_AFTER = 4, // a dead key: a Space press after it gives the character itself
};
struct TypingKey {
    u16 key; // 0: the byte types nothing
    u8 flags;
};
// The typing table: key positions of the Swedish (and Finnish) layout as
// virtual-key codes.
TypingKey typing_table_key(u8 byte);

// One step of typing: the modifier, the key or the Space going down or up.
enum TypingStrokeKind : u8 { STROKE_SHIFT, STROKE_ALTGR, STROKE_KEY, STROKE_SPACE };
struct TypingStroke {
    TypingStrokeKind kind;
    bool down;
    u16 key; // for STROKE_KEY: the key that lookup gave
};
typedef TypingKey (*TypingLookup)(u8 byte, void *context);
typedef void (*TypingSend)(TypingStroke stroke, void *context);
// Walks the text up to its zero byte and sends the strokes that type it: each
// byte's modifiers as it needs them (kept held across bytes that share them),
// its key down and up, then Space and the release of every modifier after a
// dead key; at the end every modifier still held is released.
void typing_plan(const char *text, TypingLookup lookup, TypingSend send, void *context);
